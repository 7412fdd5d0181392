/*
 * Makes one folder record from the name the user types and saves it at once. viewDidLoad offers a
 * ready name in the field; done either refuses the typed name and stays, or makes the folder and
 * goes back one screen.
 */
#include "library/NewFolderViewController.h"

#include "core/Entities.h"
#include "core/StoreFailure.h"
#include "platform/foundation/Localization.h"
#include "platform/store/ManagedObjectContext.h"

#include <QDateTime>

NewFolderViewController::NewFolderViewController(store::ManagedObjectContext& context)
    : NameFieldViewController(ui::BarButtonSystemItem::Save)
    , m_context(context)
{
}

void NewFolderViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    showName(foundation::localizedString("New Folder Name"), foundation::localizedString("New Folder"));
}

void NewFolderViewController::makeFolder()
{
    auto* folder = m_context.insertNewObject<Folder>();
    folder->setChecked(false);
    // An existing folder's name is a name too: folders are told apart by their records.
    folder->setName(typedName());
    folder->setOrderedBy(0);
    // Stored in UTC; the folder picker converts it to local time for display.
    folder->setCreated(QDateTime::currentDateTimeUtc());
    saveOrExit(m_context);
}

void NewFolderViewController::done(QObject*)
{
    if (refusedName(typedName(), foundation::localizedString("Folder not made.")))
        return;
    makeFolder();
    leave();
}

void NewFolderViewController::cancel(QObject*) { leave(); }
