/*
 * Adapts the shared account form to services that are told apart by address alone. On load the
 * fields get their placeholders, the title is taken from the address, and the account or preset is
 * shown last. On saving, the address picks the service name that goes into the record.
 */
#include "hub/AddEditAccountViewController.h"

#include "app/ThemedScreen.h"
#include "core/AccountServiceRule.h"
#include "core/Entities.h"
#include "hub/HubScreens.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/TextField.h"

using foundation::localizedString;

// The first matching prefix wins. An empty prefix is passed over because every address starts with
// it.
QString AddEditAccountViewController::titleForAddress(const QString& address)
{
    // The same prefixes as the service's name, but a form for SFTP addresses is still this
    // WebDAV form until it is saved.
    for (const AccountServiceRule::Prefix& p : AccountServiceRule::prefixes())
        if (p.serviceName != QLatin1String("SFTP") && !p.prefix.isEmpty() && address.startsWith(p.prefix))
            return localizedString(p.serviceName + QStringLiteral(" Account"));
    return localizedString(QString::fromLatin1(AccountServiceRule::kOtherWebDav) + QStringLiteral(" Account"));
}

void AddEditAccountViewController::viewDidLoad()
{
    AccountFormViewController::viewDidLoad();
    form().alias->setPlaceholder(localizedString("<alias>"));
    form().login->setPlaceholder(localizedString("<login>"));
    form().password->setPlaceholder(localizedString("<password>"));
    // Without a record the title comes from the form's own address.
    const Accounts* record = account();
    hub::applyRemoteServiceTheme(screen(), titleForAddress(record ? record->address() : addressString()));
    showAccountOrPreset();
}

void AddEditAccountViewController::writeServiceFields(Accounts& record)
{
    // The record must already hold its new address here, since the service is read from it.
    record.setServiceName(AccountServiceRule::serviceNameForAddress(record.address()));
}
