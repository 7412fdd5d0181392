#include "library/EditFolderViewController.h"

#include "core/Entities.h"
#include "core/StoreFailure.h"
#include "platform/foundation/Localization.h"
#include "platform/store/RecordRef.h"

struct EditFolderViewController::Private {
    store::RecordRef<Folder> folder;
};

EditFolderViewController::EditFolderViewController()
    : NameFieldViewController(ui::BarButtonSystemItem::Done)
    , d(std::make_unique<Private>())
{
}

EditFolderViewController::~EditFolderViewController() = default;

Folder* EditFolderViewController::folder() const { return d->folder.get(); }
void EditFolderViewController::setFolder(Folder* folder) { d->folder.set(folder); }

void EditFolderViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    Folder* f = folder();
    showName(foundation::localizedString("Edit Folder Name"), f ? f->name() : QString());
}

bool EditFolderViewController::storeName()
{
    Folder* f = folder();
    if (!f || !nameField())
        return true;
    // A name kept from before is not judged again: only a changed one can be refused.
    if (f->name() != typedName() && refusedName(typedName(), foundation::localizedString("Folder not renamed.")))
        return false;
    // Taken as typed: not trimmed, and another folder's name is a name too.
    f->setName(typedName());
    saveOrExit(*d->folder.context());
    return true;
}

void EditFolderViewController::done(QObject*)
{
    if (storeName())
        leave();
}

void EditFolderViewController::cancel(QObject*)
{
    Folder* f = folder();
    if (f && nameField() && f->name() != typedName() && !storeName())
        return;
    leave();
}
