#pragma once
// The program cannot go on without its store: a failed fetch or save ends the process with
// status -1 (a line on stderr says why), as every screen of the library expects.
#include "platform/store/ManagedObjectContext.h"

#include <QList>

// Saves the context, or ends the process.
void saveOrExit(store::ManagedObjectContext& context);

// Ends the process with the message of the store's error.
[[noreturn]] void exitForStoreError(const store::Error& error);

template <typename T>
QList<T*> fetchOrExit(store::ManagedObjectContext& context, const store::FetchRequest& request)
{
    auto records = context.executeFetchRequestAs<T>(request);
    if (!records)
        exitForStoreError(records.error());
    return *records;
}
