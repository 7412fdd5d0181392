#include "hub/AddEditAccountViewController.h"

#include "app/StoreContext.h"
#include "app/TessadriveAppDelegate.h"
#include "core/AccountServiceRule.h"
#include "core/Entities.h"
#include "core/StoreFailure.h"
#include "app/ThemedScreen.h"
#include "hub/HubScreens.h"
#include "platform/foundation/Localization.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Toolbar.h"

#include <QPointer>

using foundation::localizedString;

struct AddEditAccountViewController::Private {
    ThemedScreen screen;
    ui::BarButtonItemRef save;
    AccountFormFields form;
    store::RecordRef<Accounts> account;
    int numberOfAccounts = 0;
    QString addressString;
};

AddEditAccountViewController::AddEditAccountViewController()
    : d(std::make_unique<Private>())
{
}

AddEditAccountViewController::~AddEditAccountViewController()
{
    for (ui::TextField* field : d->form.fields())
        field->setDelegate(nullptr);
}

Accounts* AddEditAccountViewController::account() const { return d->account.get(); }
void AddEditAccountViewController::setAccount(Accounts* account) { d->account.set(account); }
int AddEditAccountViewController::numberOfAccounts() const { return d->numberOfAccounts; }
void AddEditAccountViewController::setNumberOfAccounts(int number) { d->numberOfAccounts = number; }
QString AddEditAccountViewController::addressString() const { return d->addressString; }
void AddEditAccountViewController::setAddressString(const QString& address) { d->addressString = address; }
ui::TextField* AddEditAccountViewController::aliasTextField() const { return d->form.alias; }
ui::TextField* AddEditAccountViewController::loginTextField() const { return d->form.login; }
ui::TextField* AddEditAccountViewController::passwordTextField() const { return d->form.password; }
ui::TextField* AddEditAccountViewController::addressTextField() const { return d->form.address; }
ui::Label* AddEditAccountViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef AddEditAccountViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef AddEditAccountViewController::mbBarButtonSave() const { return d->save; }
ui::Toolbar* AddEditAccountViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::ScrollView* AddEditAccountViewController::mScrollView() const { return d->form.scroll; }
ui::ImageView* AddEditAccountViewController::miv_theme() const { return d->screen.theme; }

QString AddEditAccountViewController::titleForAddress(const QString& address)
{
    // The same prefixes as the service's name, but a form for SFTP addresses is still this
    // WebDAV form until it is saved.
    for (const AccountServiceRule::Prefix& p : AccountServiceRule::prefixes())
        if (p.serviceName != QLatin1String("SFTP") && !p.prefix.isEmpty() && address.startsWith(p.prefix))
            return localizedString(p.serviceName + QStringLiteral(" Account"));
    return localizedString(QString::fromLatin1(AccountServiceRule::kOtherWebDav) + QStringLiteral(" Account"));
}

void AddEditAccountViewController::loadView()
{
    d->save = ui::BarButtonItem::withTitle(localizedString("Save"), ui::BarButtonItemStyle::Done, this,
                                           [this](ui::BarButtonItem&) { save(); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { back(); }, d->save);
    d->form = addAccountFormFields(*d->screen.root, this);
    setView(d->screen.root);
}

void AddEditAccountViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    d->form.alias->setPlaceholder(localizedString("<alias>"));
    d->form.login->setPlaceholder(localizedString("<login>"));
    d->form.password->setPlaceholder(localizedString("<password>"));
    if (const Accounts* record = account()) {
        hub::applyRemoteServiceTheme(d->screen, titleForAddress(record->address()));
        d->form.alias->setText(record->alias());
        d->form.password->setText(record->password());
        d->form.login->setText(record->login());
        d->form.address->setText(record->address());
    } else {
        hub::applyRemoteServiceTheme(d->screen, titleForAddress(d->addressString));
        d->form.address->setText(d->addressString);
    }
    if (ui::Application::sharedApplication().layout() == ui::UserInterfaceLayout::Phone) {
        const ui::Rect screen = ui::Screen::mainScreen().bounds();
        d->form.scroll->setContentSize(ui::Size(screen.width(), screen.height() - 160));
    }
}

void AddEditAccountViewController::save()
{
    store::ManagedObjectContext* context = applicationContext();
    ui::NavigationController* navigation = navigationController();
    if (!context || !d->form.alias)
        return;
    Accounts* record = account();
    const bool isNew = !d->account.isSet();
    if (!record && !isNew)
        return; // deleted while the form was up: nothing left to write into
    if (isNew) {
        record = context->insertNewObject<Accounts>();
        record->setOrderedBy(d->numberOfAccounts);
        record->setSelected(0);
    }
    record->setAlias(d->form.alias->text());
    record->setLogin(d->form.login->text());
    record->setPassword(d->form.password->text());
    record->setAddress(d->form.address->text());
    record->setServiceName(AccountServiceRule::serviceNameForAddress(record->address()));
    saveOrExit(*context);
    if (!navigation)
        return;
    const QList<ui::ViewController*> stack = navigation->viewControllers();
    if (isNew && stack.size() >= 3)
        navigation->popToViewController(stack.at(stack.size() - 3), true);
    else
        navigation->popViewControllerAnimated(true);
}

void AddEditAccountViewController::back()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

bool AddEditAccountViewController::textFieldShouldReturn(ui::TextField& field)
{
    field.resignFirstResponder();
    return false;
}
