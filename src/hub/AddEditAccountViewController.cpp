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

namespace {

ui::TextField* addField(ui::View& parent, int index, bool secure, ui::TextFieldDelegate* delegate)
{
    auto* field = new ui::TextField(ui::RectMake(20, 20 + index * 44, parent.frame().width() - 40, 31));
    field->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    field->setAutocorrectionType(ui::TextAutocorrectionType::No);
    field->setSecureTextEntry(secure);
    field->setReturnKeyType(ui::ReturnKeyType::Done);
    field->setDelegate(delegate);
    parent.addSubview(field);
    return field;
}

} // namespace

struct AddEditAccountViewController::Private {
    ThemedScreen screen;
    ui::BarButtonItemRef save;
    QPointer<ui::ScrollView> scroll;
    QPointer<ui::TextField> alias, login, password, address;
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
    for (ui::TextField* field : {d->alias.data(), d->login.data(), d->password.data(), d->address.data()})
        if (field)
            field->setDelegate(nullptr);
}

Accounts* AddEditAccountViewController::account() const { return d->account.get(); }
void AddEditAccountViewController::setAccount(Accounts* account) { d->account.set(account); }
int AddEditAccountViewController::numberOfAccounts() const { return d->numberOfAccounts; }
void AddEditAccountViewController::setNumberOfAccounts(int number) { d->numberOfAccounts = number; }
QString AddEditAccountViewController::addressString() const { return d->addressString; }
void AddEditAccountViewController::setAddressString(const QString& address) { d->addressString = address; }
ui::TextField* AddEditAccountViewController::aliasTextField() const { return d->alias; }
ui::TextField* AddEditAccountViewController::loginTextField() const { return d->login; }
ui::TextField* AddEditAccountViewController::passwordTextField() const { return d->password; }
ui::TextField* AddEditAccountViewController::addressTextField() const { return d->address; }
ui::Label* AddEditAccountViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef AddEditAccountViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef AddEditAccountViewController::mbBarButtonSave() const { return d->save; }
ui::Toolbar* AddEditAccountViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::ScrollView* AddEditAccountViewController::mScrollView() const { return d->scroll; }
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
    const ui::Rect frame = d->screen.root->frame();
    d->scroll = new ui::ScrollView(ui::RectMake(0, 44, frame.width(), frame.height() - 44));
    d->scroll->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    d->scroll->setBackgroundColor(Qt::transparent);
    d->screen.root->addSubview(d->scroll);
    d->alias = addField(*d->scroll, 0, false, this);
    d->login = addField(*d->scroll, 1, false, this);
    d->password = addField(*d->scroll, 2, true, this);
    d->address = addField(*d->scroll, 3, false, this);
    d->address->setKeyboardType(ui::KeyboardType::URL);
    setView(d->screen.root);
}

void AddEditAccountViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    d->alias->setPlaceholder(localizedString("<alias>"));
    d->login->setPlaceholder(localizedString("<login>"));
    d->password->setPlaceholder(localizedString("<password>"));
    if (const Accounts* record = account()) {
        hub::applyRemoteServiceTheme(d->screen, titleForAddress(record->address()));
        d->alias->setText(record->alias());
        d->password->setText(record->password());
        d->login->setText(record->login());
        d->address->setText(record->address());
    } else {
        hub::applyRemoteServiceTheme(d->screen, titleForAddress(d->addressString));
        d->address->setText(d->addressString);
    }
    if (ui::Application::sharedApplication().layout() == ui::UserInterfaceLayout::Phone) {
        const ui::Rect screen = ui::Screen::mainScreen().bounds();
        d->scroll->setContentSize(ui::Size(screen.width(), screen.height() - 160));
    }
}

void AddEditAccountViewController::save()
{
    store::ManagedObjectContext* context = applicationContext();
    ui::NavigationController* navigation = navigationController();
    if (!context || !d->alias)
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
    record->setAlias(d->alias->text());
    record->setLogin(d->login->text());
    record->setPassword(d->password->text());
    record->setAddress(d->address->text());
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
