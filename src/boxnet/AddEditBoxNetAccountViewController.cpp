/*
 * Adapts the shared account form to Box.net: it sets the theme and title, hides the password and
 * address fields, and gives placeholders to a new account. It also supplies the service name for
 * the record.
 */
#include "boxnet/AddEditBoxNetAccountViewController.h"

#include "app/ThemedScreen.h"
#include "core/Entities.h"
#include "platform/foundation/Localization.h"

using foundation::localizedString;

AddEditBoxNetAccountViewController::AddEditBoxNetAccountViewController() = default;
AddEditBoxNetAccountViewController::~AddEditBoxNetAccountViewController() = default;

void AddEditBoxNetAccountViewController::viewDidLoad()
{
    AccountFormViewController::viewDidLoad();
    applyGoogleTheme(screen(), localizedString("Box.net Account"));
    // The fields still carry the record's password and address, so a save writes them back
    // as they were.
    form().password->setHidden(true);
    form().address->setHidden(true);
    showAccountOrPreset();
    // Hints are for a new account only; an existing one has an alias and login of its own to show.
    if (!account()) {
        form().alias->setPlaceholder(localizedString("<alias>"));
        form().login->setPlaceholder(localizedString("<login>"));
    }
}

void AddEditBoxNetAccountViewController::writeServiceFields(Accounts& record)
{
    record.setServiceName(QStringLiteral("Box.net"));
}
