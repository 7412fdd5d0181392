/*
 * Takes a folder name in one field and passes it to a delegate. loadView builds the bar, its
 * buttons and the field, and viewDidLoad then fills in a default name and asks for the keyboard.
 * Save and the return key both end in save(), which reports the name before leave() pops the
 * screen; Back goes straight to leave().
 */
#include "remote/NewWebDavFolderViewController.h"

#include "app/ThemedScreen.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"

#include <QPointer>

namespace {

// Only the blank (U+0020) is replaced: what else the server takes in a name is the browser's
// and its server's to judge, so every other character reaches the delegate as typed.
QString withUnderscores(QString name) { return name.replace(QLatin1Char(' '), QLatin1Char('_')); }

} // namespace

struct NewWebDavFolderViewController::Private {
    NewWebDavFolderDelegate* delegate = nullptr;
    // Set when the delegate is a QObject, so that a delegate gone meanwhile is never called.
    QPointer<QObject> delegateObject;
    // Tells the two meanings of a null delegateObject apart: a delegate that never was a QObject,
    // and one that was and has been destroyed.
    bool delegateIsObject = false;

    ThemedScreen screen;
    ui::BarButtonItemRef save;
    QPointer<ui::TextField> field;
};

NewWebDavFolderViewController::NewWebDavFolderViewController()
    : d(std::make_unique<Private>())
{
}

NewWebDavFolderViewController::~NewWebDavFolderViewController()
{
    // Detached first, so that a field outliving this controller has no pointer back to it.
    if (d->field)
        d->field->setDelegate(nullptr);
}

NewWebDavFolderDelegate* NewWebDavFolderViewController::delegate() const
{
    // A destroyed QObject delegate gives true and a null guard, hence nullptr. For a plain
    // delegate the flag is false and the raw pointer is returned, so its owner must call
    // setDelegate(nullptr) before destroying it.
    return d->delegateIsObject && !d->delegateObject ? nullptr : d->delegate;
}

void NewWebDavFolderViewController::setDelegate(NewWebDavFolderDelegate* delegate)
{
    d->delegate = delegate;
    // The cast gives null for a null delegate too, so clearing leaves the flag false and
    // delegate() returns the null pointer.
    d->delegateObject = dynamic_cast<QObject*>(delegate);
    d->delegateIsObject = d->delegateObject != nullptr;
}

ui::TextField* NewWebDavFolderViewController::instructionsText() const { return d->field; }
ui::Toolbar* NewWebDavFolderViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::ImageView* NewWebDavFolderViewController::miv_theme() const { return d->screen.theme; }
ui::Label* NewWebDavFolderViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef NewWebDavFolderViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef NewWebDavFolderViewController::saveButton() const { return d->save; }

void NewWebDavFolderViewController::loadView()
{
    d->save = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Save, this,
                                                [this](ui::BarButtonItem& sender) { save(&sender); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancel(&sender); }, d->save);
    d->field = addNameField(*d->screen.root, this);
    setView(d->screen.root);
}

void NewWebDavFolderViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyGoogleTheme(d->screen, foundation::localizedString(QStringLiteral("New Folder Name")));
    // The default passes through the same replacement as typed text: "New Folder" is shown as
    // "New_Folder".
    d->field->setText(withUnderscores(foundation::localizedString(QStringLiteral("New Folder"))));
    d->field->becomeFirstResponder();
}

void NewWebDavFolderViewController::viewDidUnload()
{
    ui::ViewController::viewDidUnload();
    if (d->field)
        d->field->setDelegate(nullptr);
    d->field = nullptr;
}

void NewWebDavFolderViewController::save(QObject*)
{
    // Only the empty string is held back; a single blank counts as a name and goes out as "_".
    if (d->field && !d->field->text().isEmpty()) {
        d->field->setText(withUnderscores(d->field->text()));
        if (NewWebDavFolderDelegate* target = delegate())
            target->createNewFolder(d->field->text());
    }
    leave();
}

bool NewWebDavFolderViewController::textFieldShouldReturn(ui::TextField&)
{
    save();
    return true;
}

void NewWebDavFolderViewController::cancel(QObject*) { leave(); }

void NewWebDavFolderViewController::leave()
{
    if (d->field)
        d->field->resignFirstResponder();
    // Outside a navigation controller there is nothing to pop, and only the keyboard goes.
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
