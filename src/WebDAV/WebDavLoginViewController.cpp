#include "WebDAV/WebDavLoginViewController.h"

#include "app/ThemedScreen.h"
#include "core/BuildSettings.h"
#include "core/CDeviceSupport.h"
#include "core/MyStringsExpAccounts.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Toolbar.h"

using foundation::localizedString;

namespace {

// A stored value shows as the field's text; an empty one leaves the field empty under its hint.
void show(ui::TextField& field, const QString& value, const QString& placeholder)
{
    if (value.isEmpty())
        field.setPlaceholder(placeholder);
    else
        field.setText(value);
}

} // namespace

struct WebDavLoginViewController::Private {
    int mCurSelected = 0;
    // Set once the editor is on its way out: a field that ends its editing as the screen goes
    // (Back while typing) is not written.
    bool leaving = false;
    ThemedScreen screen;
    ui::BarButtonItemRef save;
    AccountFormFields form;
};

WebDavLoginViewController::WebDavLoginViewController()
    : d(std::make_unique<Private>())
{
}

WebDavLoginViewController::~WebDavLoginViewController()
{
    for (ui::TextField* field : d->form.fields())
        field->setDelegate(nullptr);
}

int WebDavLoginViewController::mCurSelected() const { return d->mCurSelected; }
void WebDavLoginViewController::setMCurSelected(int slot) { d->mCurSelected = slot; }

ui::TextField* WebDavLoginViewController::aliasTextField() const { return d->form.alias; }
ui::TextField* WebDavLoginViewController::loginTextField() const { return d->form.login; }
ui::TextField* WebDavLoginViewController::passwordTextField() const { return d->form.password; }
ui::TextField* WebDavLoginViewController::addressTextField() const { return d->form.address; }
ui::ImageView* WebDavLoginViewController::miv_theme() const { return d->screen.theme; }
ui::Label* WebDavLoginViewController::lbTitle() const { return d->screen.title; }
ui::Toolbar* WebDavLoginViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::BarButtonItemRef WebDavLoginViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef WebDavLoginViewController::saveButton() const { return d->save; }
ui::ScrollView* WebDavLoginViewController::mScrollView() const { return d->form.scroll; }

void WebDavLoginViewController::loadView()
{
    d->save = ui::BarButtonItem::withTitle(localizedString("Save"), ui::BarButtonItemStyle::Done, this,
                                           [this](ui::BarButtonItem& sender) { save(&sender); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { back(&sender); }, d->save);
    d->form = addAccountFormFields(*d->screen.root, this);
    setView(d->screen.root);
}

void WebDavLoginViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyGoogleTheme(d->screen, localizedString(QStringLiteral("iDisk Account")));
    const int slot = d->mCurSelected;
    show(*d->form.alias, MyStringsExp::getWebDavAliasForIndex(slot), localizedString("<alias>"));
    show(*d->form.login, MyStringsExp::getWebDavLoginForIndex(slot), localizedString("<login>"));
    show(*d->form.password, MyStringsExp::getWebDavPasswordForIndex(slot), localizedString("<password>"));
    // The hint is the first preset's address whichever slot this is, and is not translated.
    show(*d->form.address, MyStringsExp::getWebDavAddressForIndex(slot), BuildSettings::webDavPresetAddress(0));
    if (!DeviceIsPad()) {
        const ui::Rect screen = ui::Screen::mainScreen().bounds();
        d->form.scroll->setContentSize(ui::Size(screen.width(), screen.height() - 160));
    }
}

void WebDavLoginViewController::viewDidUnload()
{
    ui::ViewController::viewDidUnload();
    for (ui::TextField* field : d->form.fields())
        field->setDelegate(nullptr);
    d->form = AccountFormFields();
    d->screen = ThemedScreen();
}

void WebDavLoginViewController::writeField(ui::TextField& field)
{
    const int slot = d->mCurSelected;
    const QString text = field.text();
    if (&field == d->form.alias)
        MyStringsExp::setWebDavAlias(text, slot);
    else if (&field == d->form.login)
        MyStringsExp::setWebDavLogin(text, slot);
    else if (&field == d->form.password)
        MyStringsExp::setWebDavPassword(text, slot);
    else if (&field == d->form.address)
        MyStringsExp::setWebDavAddress(text, slot);
}

void WebDavLoginViewController::textFieldDidEndEditing(ui::TextField& textField)
{
    if (!d->leaving)
        writeField(textField);
}

bool WebDavLoginViewController::textFieldShouldReturn(ui::TextField& textField)
{
    textField.resignFirstResponder();
    leave();
    return false;
}

void WebDavLoginViewController::save(QObject*)
{
    if (d->form.alias) {
        const int slot = d->mCurSelected;
        MyStringsExp::setWebDavAlias(d->form.alias->text(), slot);
        MyStringsExp::setWebDavAddress(d->form.address->text(), slot);
        MyStringsExp::setWebDavLogin(d->form.login->text(), slot);
        MyStringsExp::setWebDavPassword(d->form.password->text(), slot);
    }
    leave();
}

void WebDavLoginViewController::back(QObject*) { leave(); }

void WebDavLoginViewController::leave()
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    d->leaving = true;
    navigation->popViewControllerAnimated(true);
}
