#include "library/EditFolderViewController.h"

#include "app/Entities.h"
#include "app/StoreFailure.h"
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

void EditFolderViewController::storeName()
{
    Folder* f = folder();
    if (!f || !nameField())
        return;
    // Taken as typed: not trimmed, and the empty text or another folder's name is a name too.
    f->setName(typedName());
    saveOrExit(*d->folder.context());
}

void EditFolderViewController::done(QObject*)
{
    storeName();
    leave();
}

void EditFolderViewController::cancel(QObject*)
{
    Folder* f = folder();
    if (f && nameField() && f->name() != typedName())
        storeName();
    leave();
}
