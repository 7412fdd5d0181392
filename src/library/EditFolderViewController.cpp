#include "library/EditFolderViewController.h"

#include "app/Entities.h"
#include "app/StoreFailure.h"
#include "app/ThemedScreen.h"
#include "platform/foundation/Localization.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"

#include <QPointer>

struct EditFolderViewController::Private {
    store::RecordRef<Folder> folder;
    ThemedScreen screen;
    QPointer<ui::TextField> mtfName;
    ui::BarButtonItemRef doneButton;
};

EditFolderViewController::EditFolderViewController()
    : d(std::make_unique<Private>())
{
}

EditFolderViewController::~EditFolderViewController()
{
    if (d->mtfName)
        d->mtfName->setDelegate(nullptr);
}

Folder* EditFolderViewController::folder() const { return d->folder.get(); }
void EditFolderViewController::setFolder(Folder* folder) { d->folder.set(folder); }

ui::TextField* EditFolderViewController::mtfName() const { return d->mtfName; }
ui::ImageView* EditFolderViewController::miv_theme() const { return d->screen.theme; }
ui::Label* EditFolderViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef EditFolderViewController::mbBarButtonBack() const { return d->screen.back; }
ui::Toolbar* EditFolderViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::BarButtonItemRef EditFolderViewController::doneButton() const { return d->doneButton; }

void EditFolderViewController::loadView()
{
    d->doneButton = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, this,
                                                      [this](ui::BarButtonItem& sender) { done(&sender); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancel(&sender); }, d->doneButton);
    d->mtfName = addNameField(*d->screen.root, this);
    setView(d->screen.root);
}

void EditFolderViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, foundation::localizedString("Edit Folder Name"));
    Folder* f = folder();
    d->mtfName->setText(f ? f->name() : QString());
    d->mtfName->becomeFirstResponder();
}

void EditFolderViewController::storeName()
{
    Folder* f = folder();
    if (!f || !d->mtfName)
        return;
    // Taken as typed: not trimmed, and the empty text or another folder's name is a name too.
    f->setName(d->mtfName->text());
    saveOrExit(*d->folder.context());
}

void EditFolderViewController::done(QObject*)
{
    storeName();
    if (d->mtfName)
        d->mtfName->resignFirstResponder();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void EditFolderViewController::cancel(QObject*)
{
    Folder* f = folder();
    if (f && d->mtfName && f->name() != d->mtfName->text())
        storeName();
    if (d->mtfName)
        d->mtfName->resignFirstResponder();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

bool EditFolderViewController::textFieldShouldReturn(ui::TextField& textField)
{
    textField.resignFirstResponder();
    storeName();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    return true;
}
