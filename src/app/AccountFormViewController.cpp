/*
 * Runs the form in which an account is made or edited, from building its fields to storing them.
 * loadView creates the widgets, showAccountOrPreset fills them from the record or the preset
 * address, and save copies them back into the record and leaves the screen. The fields exist from
 * loadView on, so filling and saving have to come after it. Subclasses join in through two hooks:
 * one writes further fields before the context is saved, the other runs after a new account has
 * been saved.
 */
#include "app/AccountFormViewController.h"

#include "app/StoreContext.h"
#include "app/ThemedScreen.h"
#include "core/Entities.h"
#include "core/StoreFailure.h"
#include "platform/foundation/Localization.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Toolbar.h"

namespace {

// A new account returns to the hub past the chooser that opened the form, which is the screen
// three places from the top; an edited one a screen back.
void leaveSavedForm(ui::NavigationController* navigation, bool isNewAccount)
{
    if (!navigation)
        return;
    // The form is the last on the stack and the chooser the one before it. With hub, chooser and
    // form the size is 3 and the target is index 0, the hub. A shorter stack has no such place and
    // goes back a single screen.
    const QList<ui::ViewController*> stack = navigation->viewControllers();
    if (isNewAccount && stack.size() >= 3)
        navigation->popToViewController(stack.at(stack.size() - 3), true);
    else
        navigation->popViewControllerAnimated(true);
}

} // namespace

struct AccountFormViewController::Private {
    PortField port = PortField::Without;
    ThemedScreen screen;
    ui::BarButtonItemRef save;
    AccountFormFields form;
    // A reference that is set may still give no record, once that record has been deleted. save()
    // relies on this difference.
    store::RecordRef<Accounts> account;
    int numberOfAccounts = 0;
    QString addressString;
};

AccountFormViewController::AccountFormViewController(PortField port)
    : d(std::make_unique<Private>())
{
    d->port = port;
}

AccountFormViewController::~AccountFormViewController()
{
    // Done while this class is still whole: a field that ends editing later in the destruction
    // must not call into a form that is partly gone.
    for (ui::TextField* field : d->form.fields())
        field->setDelegate(nullptr);
}

Accounts* AccountFormViewController::account() const { return d->account.get(); }
void AccountFormViewController::setAccount(Accounts* account) { d->account.set(account); }
int AccountFormViewController::numberOfAccounts() const { return d->numberOfAccounts; }
void AccountFormViewController::setNumberOfAccounts(int number) { d->numberOfAccounts = number; }
QString AccountFormViewController::addressString() const { return d->addressString; }
void AccountFormViewController::setAddressString(const QString& address) { d->addressString = address; }
ui::TextField* AccountFormViewController::aliasTextField() const { return d->form.alias; }
ui::TextField* AccountFormViewController::loginTextField() const { return d->form.login; }
ui::TextField* AccountFormViewController::passwordTextField() const { return d->form.password; }
ui::TextField* AccountFormViewController::addressTextField() const { return d->form.address; }
ui::Label* AccountFormViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef AccountFormViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef AccountFormViewController::mbBarButtonSave() const { return d->save; }
ui::Toolbar* AccountFormViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::ScrollView* AccountFormViewController::mScrollView() const { return d->form.scroll; }
ui::ImageView* AccountFormViewController::miv_theme() const { return d->screen.theme; }
const AccountFormFields& AccountFormViewController::form() const { return d->form; }
const ThemedScreen& AccountFormViewController::screen() const { return d->screen; }

void AccountFormViewController::loadView()
{
    // Made before the frame, because makeThemedScreen takes the button as an argument.
    d->save = ui::BarButtonItem::withTitle(foundation::localizedString("Save"), ui::BarButtonItemStyle::Done, this,
                                           [this](ui::BarButtonItem&) { save(); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { back(); }, d->save);
    // The fields go into the root made just above, and the port field is then added to the same
    // form, so this order must stay.
    d->form = addAccountFormFields(*d->screen.root, this);
    if (d->port == PortField::With)
        addAccountPortField(d->form, this);
    setView(d->screen.root);
}

void AccountFormViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    // On a phone the fields scroll above the keyboard.
    if (ui::Application::sharedApplication().layout() == ui::UserInterfaceLayout::Phone) {
        const ui::Rect bounds = ui::Screen::mainScreen().bounds();
        // A screen 480 points high with the default reserve of 160 gives a content height of 320.
        // The reserve is virtual and is asked here, not in the constructor, so a subclass's value
        // counts.
        d->form.scroll->setContentSize(ui::Size(bounds.width(), bounds.height() - keyboardReserve()));
    }
}

void AccountFormViewController::showAccountOrPreset()
{
    // A record deleted in the meantime gives null and ends in the preset branch as well; save()
    // then refuses to write.
    if (const Accounts* record = account()) {
        d->form.alias->setText(record->alias());
        d->form.password->setText(record->password());
        d->form.login->setText(record->login());
        d->form.address->setText(record->address());
    } else {
        d->form.address->setText(d->addressString);
    }
}

void AccountFormViewController::save()
{
    store::ManagedObjectContext* context = applicationContext();
    ui::NavigationController* navigation = navigationController();
    // The alias field is null until the view is loaded, and without the fields there is nothing to
    // copy.
    if (!context || !d->form.alias)
        return;
    Accounts* record = account();
    // Newness is judged by whether a record was ever set, not by the null pointer. Otherwise
    // saving the form of a deleted account would bring it back as a new one.
    const bool isNew = !d->account.isSet();
    if (!record && !isNew)
        return; // deleted while the form was up: nothing left to write into
    if (isNew) {
        record = context->insertNewObject<Accounts>();
        // With three accounts listed, the new one gets 3. An edited record skips this block and
        // keeps its place and selection.
        record->setOrderedBy(d->numberOfAccounts);
        record->setSelected(0);
    }
    record->setAlias(d->form.alias->text());
    record->setLogin(d->form.login->text());
    record->setPassword(d->form.password->text());
    record->setAddress(d->form.address->text());
    // Called before the save, so that the service's own fields are stored together with the four
    // shared ones.
    writeServiceFields(*record);
    saveOrExit(*context);
    // Runs after the record is stored and before the form leaves, so the hook can build on a saved
    // account.
    if (isNew)
        didSaveNewAccount(*context, *record);
    // Kept last: this takes the form off the stack, and no member is used after it.
    leaveSavedForm(navigation, isNew);
}

void AccountFormViewController::back()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

bool AccountFormViewController::textFieldShouldReturn(ui::TextField& field)
{
    // Return puts the keyboard away and saves nothing; that is left to the Save button.
    field.resignFirstResponder();
    return false;
}
