/*
 * Prints the store's message to stderr, then leaves through std::exit, which runs atexit handlers
 * but destroys no objects on the stack.
 */
#include "app/StoreFailure.h"

#include <cstdio>
#include <cstdlib>

void exitForStoreError(const store::Error& error)
{
    std::fprintf(stderr, "tessadrive: the document store failed: %s\n", qPrintable(error.message));
    std::exit(-1);
}

void saveOrExit(store::ManagedObjectContext& context)
{
    if (auto saved = context.save(); !saved)
        exitForStoreError(saved.error());
}
