/*
 * Asks the shared delegate afresh on each call, so a null answer need not last.
 */
#include "app/StoreContext.h"

#include "app/TessadriveAppDelegate.h"

store::ManagedObjectContext* applicationContext()
{
    TessadriveAppDelegate* app = TessadriveAppDelegate::sharedDelegate();
    return app ? app->managedObjectContext() : nullptr;
}
