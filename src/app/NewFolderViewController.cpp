/*
 * Lets the user name a folder and inserts a Folder record with that name into the app delegate's
 * object context. loadView() builds the views and keeps them in Private, and viewDidLoad() then
 * fills in texts and theme, so it relies on loadView() having run. Save and the keyboard's return
 * key both go through makeFolder() before the screen is popped; Back pops it without inserting
 * anything.
 */
#include "app/NewFolderViewController.h"

#include "app/Entities.h"
#include "app/MyStringsExpThemes.h"
#include "app/StoreFailure.h"
#include "app/TessadriveAppDelegate.h"
#include "app/UIImageOperations.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"

#include <QDateTime>
#include <QPointer>

namespace {

QString localized(const char* english) { return foundation::localizedString(QString::fromUtf8(english)); }

} // namespace

// The views are watched, not owned: each QPointer turns null by itself once its view is destroyed,
// so the view accessors return null before loading and after the views are gone.
struct NewFolderViewController::Private {
    QPointer<ui::TextField> instructionsText;
    QPointer<ui::ImageView> miv_theme;
    QPointer<ui::Label> lbTitle;
    ui::BarButtonItemRef mbBarButtonBack;
    ui::BarButtonItemRef saveButton;
    QPointer<ui::Toolbar> m_topToolBar;
};

NewFolderViewController::NewFolderViewController()
    : d(std::make_unique<Private>())
{
}

// A living field may still point to this object as its delegate, so that pointer is taken back
// before the object goes. A field already destroyed, or let go in viewDidUnload(), reads as null
// and is skipped.
NewFolderViewController::~NewFolderViewController()
{
    if (d->instructionsText)
        d->instructionsText->setDelegate(nullptr);
}

ui::TextField* NewFolderViewController::instructionsText() const { return d->instructionsText; }
ui::ImageView* NewFolderViewController::miv_theme() const { return d->miv_theme; }
ui::Label* NewFolderViewController::lbTitle() const { return d->lbTitle; }
ui::BarButtonItemRef NewFolderViewController::mbBarButtonBack() const { return d->mbBarButtonBack; }
ui::Toolbar* NewFolderViewController::m_topToolBar() const { return d->m_topToolBar; }
ui::BarButtonItemRef NewFolderViewController::saveButton() const { return d->saveButton; }

void NewFolderViewController::loadView()
{
    const ui::Rect frame = ui::Screen::mainScreen().applicationFrame();
    auto* root = new ui::View(frame);
    root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);

    auto* theme = new ui::ImageView(ui::RectMake(0, 0, frame.width(), frame.height()));
    theme->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->addSubview(theme);

    auto* toolbar = new ui::Toolbar(ui::RectMake(0, 0, frame.width(), 44));
    toolbar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    d->mbBarButtonBack = ui::BarButtonItem::withTitle(localized("Back"), ui::BarButtonItemStyle::Bordered, this,
                                                      [this](ui::BarButtonItem& sender) { cancel(&sender); });
    d->saveButton = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Save, this,
                                                      [this](ui::BarButtonItem& sender) { save(&sender); });
    toolbar->setItems({d->mbBarButtonBack,
                       ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {}),
                       d->saveButton});
    root->addSubview(toolbar);

    // Added after the toolbar, so it lies over it, with 80 units left free on both sides for the
    // buttons: a frame 320 wide gives a title from 80 to 240. Interaction is switched off so that
    // the label does not take touches meant for the toolbar.
    auto* title = new ui::Label(ui::RectMake(80, 0, frame.width() - 160, 44));
    title->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setFont(ui::boldSystemFontOfSize(17));
    title->setTextColor(Qt::white);
    title->setAdjustsFontSizeToFitWidth(true);
    title->setUserInteractionEnabled(false);
    root->addSubview(title);

    auto* field = new ui::TextField(ui::RectMake(20, 64, frame.width() - 40, 31));
    field->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    field->setReturnKeyType(ui::ReturnKeyType::Done);
    field->setAutocapitalizationType(ui::TextAutocapitalizationType::Words);
    field->setDelegate(this);
    root->addSubview(field);

    d->miv_theme = theme;
    d->m_topToolBar = toolbar;
    d->lbTitle = title;
    d->instructionsText = field;
    setView(root);
}

// The outlets are used here without null tests, so the view must have been built first. The field
// starts with a ready name and the keyboard focus, so a folder can be saved without typing.
void NewFolderViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    d->m_topToolBar->setBarStyle(ui::BarStyle(MyStringsExp::getCurrentThemeBarStyle()));
    d->miv_theme->setImage(Operations::getCurrentTheme());
    d->lbTitle->setText(localized("New Folder Name"));
    d->mbBarButtonBack->setTitle(localized("Back"));
    d->instructionsText->setText(localized("New Folder"));
    d->instructionsText->becomeFirstResponder();
}

// The delegate is cleared before the pointer is dropped: afterwards neither this object nor its
// destructor could reach the field to do it.
void NewFolderViewController::viewDidUnload()
{
    ui::ViewController::viewDidUnload();
    if (d->instructionsText)
        d->instructionsText->setDelegate(nullptr);
    d->instructionsText = nullptr;
}

// Shared by save() and textFieldShouldReturn(). Without an app delegate or a context no record is
// made, and both callers still leave the screen.
void NewFolderViewController::makeFolder()
{
    TessadriveAppDelegate* app = TessadriveAppDelegate::sharedDelegate();
    store::ManagedObjectContext* context = app ? app->managedObjectContext() : nullptr;
    if (!context)
        return;
    auto* folder = context->insertNewObject<Folder>();
    folder->setChecked(false);
    // Any text names a folder, the empty text and an existing folder's name included: folders
    // are told apart by their records.
    folder->setName(d->instructionsText ? d->instructionsText->text() : QString());
    folder->setOrderedBy(0);
    // Stored in UTC, so the moment does not depend on the device's time zone.
    folder->setCreated(QDateTime::currentDateTimeUtc());
    // Comes last, so that the fields set above are part of what is saved.
    saveOrExit(*context);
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

// Confirms the name just as save() does, so a change to what saving means belongs in both places
// or in makeFolder().
bool NewFolderViewController::textFieldShouldReturn(ui::TextField& textField)
{
    textField.resignFirstResponder();
    makeFolder();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    return true;
}
