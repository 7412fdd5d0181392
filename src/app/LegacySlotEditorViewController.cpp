/*
 * Shows the texts of one account slot in a themed form and writes them back through the slot
 * helpers. loadView builds the screen with this object as the fields' delegate, viewDidLoad fills
 * the fields from the slot, and after that a field that ends its editing is written on its own.
 * Save, Back and the Return key all end in leave, which pops the screen. The leaving flag, set
 * there and read in textFieldDidEndEditing, decides whether a late end of editing still reaches
 * the slot.
 */
#include "app/LegacySlotEditorViewController.h"

#include "app/ThemedScreen.h"
#include "core/CDeviceSupport.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Toolbar.h"

using foundation::localizedString;
using MyStringsExp::LegacyField;

namespace {

// A stored value shows as the field's text; an empty one leaves the field empty under its hint.
void show(ui::TextField& field, const QString& value, const QString& placeholder)
{
    // An empty value does not clear the text, so this expects a field that has none yet.
    if (value.isEmpty())
        field.setPlaceholder(placeholder);
    else
        field.setText(value);
}

} // namespace

struct LegacySlotEditorViewController::Private {
    MyStringsExp::LegacyService service;
    // Only the pointer is kept and viewDidLoad reads it later, so the text must live as long as
    // the controller; a string literal does.
    const char* title;
    int mCurSelected = 0;
    // Set once the editor is on its way out: a field that ends its editing as the screen goes
    // (Back while typing) is not written.
    bool leaving = false;
    ThemedScreen screen;
    ui::BarButtonItemRef save;
    AccountFormFields form;

    // Reads and writes both take the slot index at the time of the call. Changing the slot after
    // viewDidLoad would therefore write the texts shown from the old slot into the new one.
    QString value(LegacyField field) const { return MyStringsExp::legacySlotValue(service, field, mCurSelected); }
    void write(LegacyField field, const ui::TextField& from) const
    {
        MyStringsExp::setLegacySlotValue(service, field, from.text(), mCurSelected);
    }
};

LegacySlotEditorViewController::LegacySlotEditorViewController(MyStringsExp::LegacyService service, const char* title)
    : d(std::make_unique<Private>(Private{.service = service, .title = title}))
{
}

// The fields are widgets that may outlive this part of the object, so they must stop calling it as
// their delegate.
LegacySlotEditorViewController::~LegacySlotEditorViewController()
{
    for (ui::TextField* field : d->form.fields())
        field->setDelegate(nullptr);
}

int LegacySlotEditorViewController::mCurSelected() const { return d->mCurSelected; }
void LegacySlotEditorViewController::setMCurSelected(int slot) { d->mCurSelected = slot; }

ui::TextField* LegacySlotEditorViewController::aliasTextField() const { return d->form.alias; }
ui::TextField* LegacySlotEditorViewController::loginTextField() const { return d->form.login; }
ui::TextField* LegacySlotEditorViewController::passwordTextField() const { return d->form.password; }
ui::TextField* LegacySlotEditorViewController::addressTextField() const { return d->form.address; }
ui::ImageView* LegacySlotEditorViewController::miv_theme() const { return d->screen.theme; }
ui::Label* LegacySlotEditorViewController::lbTitle() const { return d->screen.title; }
ui::Toolbar* LegacySlotEditorViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::BarButtonItemRef LegacySlotEditorViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef LegacySlotEditorViewController::saveButton() const { return d->save; }
ui::ScrollView* LegacySlotEditorViewController::mScrollView() const { return d->form.scroll; }

void LegacySlotEditorViewController::loadView()
{
    // The button is made before the screen because makeThemedScreen takes it as an argument.
    d->save = ui::BarButtonItem::withTitle(localizedString("Save"), ui::BarButtonItemStyle::Done, this,
                                           [this](ui::BarButtonItem& sender) { save(&sender); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { back(&sender); }, d->save);
    d->form = addAccountFormFields(*d->screen.root, this);
    setView(d->screen.root);
}

void LegacySlotEditorViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyGoogleTheme(d->screen, localizedString(QString::fromLatin1(d->title)));
    show(*d->form.alias, d->value(LegacyField::Alias), localizedString("<alias>"));
    show(*d->form.login, d->value(LegacyField::Login), localizedString("<login>"));
    show(*d->form.password, d->value(LegacyField::Password), localizedString("<password>"));
    show(*d->form.address, d->value(LegacyField::Address), addressPlaceholder());
    // A service whose slots keep no address (Google) has no field for one.
    d->form.address->setHidden(MyStringsExp::legacySlotKey(d->service, LegacyField::Address, 0).isNull());
    if (!DeviceIsPad()) {
        // The content is 160 points shorter than the screen: a 320 by 480 screen gives 320 by 320.
        const ui::Rect screen = ui::Screen::mainScreen().bounds();
        d->form.scroll->setContentSize(ui::Size(screen.width(), screen.height() - 160));
    }
}

void LegacySlotEditorViewController::viewDidUnload()
{
    ui::ViewController::viewDidUnload();
    // The delegates are cleared while the form still knows its fields; after the reset below they
    // could no longer be reached from here.
    for (ui::TextField* field : d->form.fields())
        field->setDelegate(nullptr);
    d->form = AccountFormFields();
    d->screen = ThemedScreen();
}

void LegacySlotEditorViewController::textFieldDidEndEditing(ui::TextField& textField)
{
    if (d->leaving)
        return;
    // The field is recognised by its address, not by its content, so a text that ends its editing
    // goes to the matching part of the slot and an unknown field is ignored.
    if (&textField == d->form.alias)
        d->write(LegacyField::Alias, textField);
    else if (&textField == d->form.login)
        d->write(LegacyField::Login, textField);
    else if (&textField == d->form.password)
        d->write(LegacyField::Password, textField);
    else if (&textField == d->form.address)
        d->write(LegacyField::Address, textField);
}

bool LegacySlotEditorViewController::textFieldShouldReturn(ui::TextField& textField)
{
    // Giving up the focus comes before leave: the field ends its editing while leaving is still
    // false, so what was typed is written. In the other order it would be dropped as it is on
    // Back.
    textField.resignFirstResponder();
    leave();
    return false;
}

void LegacySlotEditorViewController::save(QObject*)
{
    // Without loaded fields there is nothing to write, and the screen is still asked to leave.
    if (d->form.alias) {
        d->write(LegacyField::Alias, *d->form.alias);
        d->write(LegacyField::Address, *d->form.address);
        d->write(LegacyField::Login, *d->form.login);
        d->write(LegacyField::Password, *d->form.password);
    }
    leave();
}

void LegacySlotEditorViewController::back(QObject*) { leave(); }

void LegacySlotEditorViewController::leave()
{
    ui::NavigationController* navigation = navigationController();
    // Outside a navigation controller the screen stays, so the flag must not be set: later edits
    // still have to be written.
    if (!navigation)
        return;
    // Set before the pop, because the pop itself may end the editing of the focused field.
    d->leaving = true;
    navigation->popViewControllerAnimated(true);
}
