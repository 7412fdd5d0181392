#pragma once
// The program cannot go on without its store: a failed fetch or save ends the process with
// status -1, as every screen of the library expects. Before it ends, the user is told what
// failed and where the store's file is: on the console always, and in a modal message when the
// screens' layer has installed one (it does at start-up, where there is a window system).
#include "platform/store/ManagedObjectContext.h"

#include <QList>
#include <QStringList>

namespace store {
struct OpenResult;
}

// Shows the user why the process is about to end and returns once the user has read it. Called
// on the main thread, at most once per process; the console line is written before it either way.
using StoreFailureNotice = void (*)(const QString& message);
void installStoreFailureNotice(StoreFailureNotice notice);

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

// What failed, in words a user can act on, the store's own words, and where the file is.
QString storeFailureMessage(const store::Error& error, const QString& storePath);

// What opening the store did that the user must hear of: a file set aside, secrets the
// credential store would not take.
QStringList storeOpenNotices(const store::OpenResult& result, const QString& storePath);
