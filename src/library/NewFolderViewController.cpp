#include "library/NewFolderViewController.h"

#include "app/Entities.h"
#include "app/StoreFailure.h"
#include "app/ThemedScreen.h"
#include "platform/foundation/Localization.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"

#include <QDateTime>
#include <QPointer>

struct NewFolderViewController::Private {
    explicit Private(store::ManagedObjectContext& context)
        : context(context)
    {
    }
    store::ManagedObjectContext& context;
    ThemedScreen screen;
    QPointer<ui::TextField> instructionsText;
    ui::BarButtonItemRef saveButton;
};

NewFolderViewController::NewFolderViewController(store::ManagedObjectContext& context)
    : d(std::make_unique<Private>(context))
{
}

NewFolderViewController::~NewFolderViewController()
{
    if (d->instructionsText)
        d->instructionsText->setDelegate(nullptr);
}

ui::TextField* NewFolderViewController::instructionsText() const { return d->instructionsText; }
ui::ImageView* NewFolderViewController::miv_theme() const { return d->screen.theme; }
ui::Label* NewFolderViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef NewFolderViewController::mbBarButtonBack() const { return d->screen.back; }
ui::Toolbar* NewFolderViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::BarButtonItemRef NewFolderViewController::saveButton() const { return d->saveButton; }

void NewFolderViewController::loadView()
{
    d->saveButton = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Save, this,
                                                      [this](ui::BarButtonItem& sender) { save(&sender); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancel(&sender); }, d->saveButton);
    d->instructionsText = addNameField(*d->screen.root, this);
    setView(d->screen.root);
}

void NewFolderViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, foundation::localizedString("New Folder Name"));
    d->instructionsText->setText(foundation::localizedString("New Folder"));
    d->instructionsText->becomeFirstResponder();
}

void NewFolderViewController::viewDidUnload()
{
    ui::ViewController::viewDidUnload();
    if (d->instructionsText)
        d->instructionsText->setDelegate(nullptr);
    d->instructionsText = nullptr;
}

void NewFolderViewController::makeFolder()
{
    auto* folder = d->context.insertNewObject<Folder>();
    folder->setChecked(false);
    // Any text names a folder, the empty text and an existing folder's name included: folders
    // are told apart by their records.
    folder->setName(d->instructionsText ? d->instructionsText->text() : QString());
    folder->setOrderedBy(0);
    folder->setCreated(QDateTime::currentDateTimeUtc());
    saveOrExit(d->context);
}

void NewFolderViewController::save(QObject*)
{
    makeFolder();
    if (d->instructionsText)
        d->instructionsText->resignFirstResponder();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void NewFolderViewController::cancel(QObject*)
{
    if (d->instructionsText)
        d->instructionsText->resignFirstResponder();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

bool NewFolderViewController::textFieldShouldReturn(ui::TextField& textField)
{
    textField.resignFirstResponder();
    makeFolder();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    return true;
}
