/*
 * Builds a small form with two text fields and a segmented control, and passes what the user
 * entered to a delegate. loadView creates the controls, then viewDidLoad themes them and fills in
 * the default texts, so it relies on every control existing. Saving reads the controls back, calls
 * the delegate and pops the form, while cancelling only pops it. The views are held through weak
 * pointers, which is why the code that runs after loading checks them for null.
 */
#include "photos/NewAlbumViewController.h"

#include "app/TessadriveAlert.h"
#include "app/ThemedScreen.h"
#include "core/MyStringsExpThemes.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"

#include <QDateTime>
#include <QPointer>

using foundation::localizedString;

namespace {

// The position of a title is the access number the delegate receives, so reordering or inserting
// titles changes what a saved choice means. The strings stay untranslated here and are localized
// in viewDidLoad.
const QStringList kAccessTitles{QStringLiteral("Private"), QStringLiteral("Protected"), QStringLiteral("Public"),
                                QStringLiteral("All")};

} // namespace

struct NewAlbumViewController::Private {
    NewAlbumViewControllerDelegate* delegate = nullptr;
    // Set when the delegate is a QObject, so that a delegate gone meanwhile is never called.
    QPointer<QObject> delegateObject;
    // Tells a delegate that was never a QObject from one that has been destroyed, since
    // delegateObject is null in both cases.
    bool delegateIsObject = false;

    ThemedScreen screen;
    ui::BarButtonItemRef save;
    QPointer<ui::TextField> name;
    QPointer<ui::TextField> description;
    QPointer<ui::SegmentedControl> access;
};

NewAlbumViewController::NewAlbumViewController()
    : d(std::make_unique<Private>())
{
}

// The fields were given this form when they were made and may outlive it, so those still alive are
// detached first.
NewAlbumViewController::~NewAlbumViewController()
{
    for (ui::TextField* field : {d->name.data(), d->description.data()})
        if (field)
            field->setDelegate(nullptr);
}

NewAlbumViewControllerDelegate* NewAlbumViewController::delegate() const
{
    // A destroyed QObject delegate yields null here, while a plain one is returned as it is and
    // must be cleared by its owner before it goes.
    return d->delegateIsObject && !d->delegateObject ? nullptr : d->delegate;
}

void NewAlbumViewController::setDelegate(NewAlbumViewControllerDelegate* delegate)
{
    d->delegate = delegate;
    // The cast gives null for a plain delegate and for a null one, and both leave the flag false.
    d->delegateObject = dynamic_cast<QObject*>(delegate);
    d->delegateIsObject = d->delegateObject != nullptr;
}

ui::TextField* NewAlbumViewController::albumNameTextField() const { return d->name; }
ui::TextField* NewAlbumViewController::albumDescriptionTextField() const { return d->description; }
ui::SegmentedControl* NewAlbumViewController::accessSegmControl() const { return d->access; }
ui::ImageView* NewAlbumViewController::miv_theme() const { return d->screen.theme; }
ui::Label* NewAlbumViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef NewAlbumViewController::mbBarButtonBack() const { return d->screen.back; }
ui::Toolbar* NewAlbumViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::BarButtonItemRef NewAlbumViewController::saveButton() const { return d->save; }

void NewAlbumViewController::loadView()
{
    // The Save item has to exist before makeThemedScreen, which takes it as an argument.
    d->save = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Save, this,
                                                [this](ui::BarButtonItem& sender) { save(&sender); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancel(&sender); }, d->save);
    ui::View& root = *d->screen.root;
    d->name = addNameField(root, this);
    d->description = addNameField(root, this);
    d->description->setFrame(d->name->frame().translated(0, 44));
    d->description->setAutocapitalizationType(ui::TextAutocapitalizationType::Sentences);
    // The control starts 50 below the top of the description field, which is 44 below the name
    // field, so 94 below the name.
    const ui::Rect below = d->description->frame().translated(0, 50);
    d->access = new ui::SegmentedControl(kAccessTitles, ui::RectMake(below.x(), below.y(), below.width(), 32));
    d->access->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    d->access->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
    d->access->setSelectedSegmentIndex(0);
    root.addSubview(d->access);
    setView(d->screen.root);
}

void NewAlbumViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyGoogleTheme(d->screen, localizedString(QStringLiteral("New Album")));
    const auto barStyle = ui::BarStyle(MyStringsExp::getCurrentGoogleThemeBarStyle());
    // An invalid QColor stands for no tint of its own under the default bar style.
    d->access->setTintColor(barStyle != ui::BarStyle::Default ? QColor(Qt::darkGray) : QColor());
    d->name->setText(localizedString(QStringLiteral("New Album")));
    d->description->setText(foundation::filledFormat(localizedString(QStringLiteral("Created %@")),
                                                     {QDateTime::currentDateTime().toString()}));
    for (int segment = 0; segment < kAccessTitles.size(); ++segment)
        d->access->setTitle(localizedString(kAccessTitles.at(segment)), segment);
}

void NewAlbumViewController::viewDidUnload()
{
    ui::ViewController::viewDidUnload();
    // Detaching must come before the pointers are cleared, because the destructor can no longer
    // reach these fields afterwards.
    for (ui::TextField* field : {d->name.data(), d->description.data()})
        if (field)
            field->setDelegate(nullptr);
    d->name = nullptr;
    d->description = nullptr;
    d->access = nullptr;
}

void NewAlbumViewController::giveUpKeyboard()
{
    for (ui::TextField* field : {d->name.data(), d->description.data()})
        if (field && field->isFirstResponder())
            field->resignFirstResponder();
}

void NewAlbumViewController::save(QObject*)
{
    giveUpKeyboard();
    const QString name = d->name ? d->name->text() : QString();
    if (name.isEmpty()) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString(QStringLiteral("Name is empty!")));
        return;
    }
    // Without a delegate the form still goes back. The clamp matters for a negative index: -1
    // would turn into 4294967295 as a quint32, but is sent as 0.
    if (NewAlbumViewControllerDelegate* target = delegate())
        target->newAlbumNamed(name, d->description ? d->description->text() : QString(),
                              quint32(std::max(0, d->access ? d->access->selectedSegmentIndex() : 0)));
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void NewAlbumViewController::cancel(QObject*)
{
    giveUpKeyboard();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Return only closes the keyboard; it does not save.
bool NewAlbumViewController::textFieldShouldReturn(ui::TextField& textField)
{
    textField.resignFirstResponder();
    return true;
}
