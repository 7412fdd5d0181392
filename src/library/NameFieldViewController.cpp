/*
 * Builds a screen around one name field and decides whether a typed name will do. A subclass
 * chooses the kind of done button, fills the screen with showName, and gives done and cancel their
 * meaning; the button and Return both end in done, Back in cancel, and leave takes the screen off
 * the stack.
 */
#include "library/NameFieldViewController.h"

#include "app/TessadriveAlert.h"
#include "app/ThemedScreen.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"

#include <QPointer>

std::optional<QString> whyNotAName(const QString& name)
{
    // Trimmed for the test only: " a " passes and keeps its blanks.
    if (name.trimmed().isEmpty())
        return foundation::localizedString("A name cannot be empty.");
    // A "/" is refused anywhere in the name, the dots only as the whole name: "a.b" and "..a"
    // pass.
    if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return foundation::localizedString("A name cannot contain \"/\", nor be \".\" or \"..\".");
    return std::nullopt;
}

bool refusedName(const QString& name, const QString& title)
{
    const std::optional<QString> why = whyNotAName(name);
    if (why)
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(title, *why);
    return why.has_value();
}

struct NameFieldViewController::Private {
    ui::BarButtonSystemItem doneKind;
    ThemedScreen screen;
    QPointer<ui::TextField> nameField;
    ui::BarButtonItemRef doneItem;
};

NameFieldViewController::NameFieldViewController(ui::BarButtonSystemItem doneItem)
    : d(std::make_unique<Private>(Private{doneItem, {}, {}, {}}))
{
}

NameFieldViewController::~NameFieldViewController()
{
    if (d->nameField)
        d->nameField->setDelegate(nullptr);
}

ui::ImageView* NameFieldViewController::miv_theme() const { return d->screen.theme; }
ui::Label* NameFieldViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef NameFieldViewController::mbBarButtonBack() const { return d->screen.back; }
ui::Toolbar* NameFieldViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::TextField* NameFieldViewController::nameField() const { return d->nameField; }
ui::BarButtonItemRef NameFieldViewController::doneItem() const { return d->doneItem; }
QString NameFieldViewController::typedName() const { return d->nameField ? d->nameField->text() : QString(); }

void NameFieldViewController::loadView()
{
    // Made first, because makeThemedScreen takes the finished button for its toolbar.
    d->doneItem = ui::BarButtonItem::withSystemItem(d->doneKind, this, [this](ui::BarButtonItem& sender) { done(&sender); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancel(&sender); }, d->doneItem);
    d->nameField = addNameField(*d->screen.root, this);
    setView(d->screen.root);
}

void NameFieldViewController::viewDidUnload()
{
    ui::ViewController::viewDidUnload();
    if (d->nameField)
        d->nameField->setDelegate(nullptr);
    // From here typedName answers an empty string and leave skips the keyboard, until loadView
    // makes a new field.
    d->nameField = nullptr;
}

// Needs a loaded view, since the field must exist; NewFolderViewController calls it from
// viewDidLoad.
void NameFieldViewController::showName(const QString& title, const QString& text)
{
    applyTheme(d->screen, title);
    d->nameField->setText(text);
    d->nameField->becomeFirstResponder();
}

bool NameFieldViewController::textFieldShouldReturn(ui::TextField&)
{
    done();
    return true;
}

void NameFieldViewController::leave(bool toRoot)
{
    // The keyboard is put away even when there is no navigation controller to pop the screen.
    if (d->nameField)
        d->nameField->resignFirstResponder();
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    if (toRoot)
        navigation->popToRootViewControllerAnimated(true);
    else
        navigation->popViewControllerAnimated(true);
}
