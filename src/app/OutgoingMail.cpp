/*
 * Keeps no state of its own: each call works from the build settings, the stored settings or the
 * result passed in, so a changed server setting counts from the next call on.
 */
#include "app/OutgoingMail.h"

#include "core/BuildSettings.h"
#include "core/RegisteredSettings.h"
#include "core/SettingsKeysServices.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/MailComposeViewController.h"

using foundation::localizedString;

namespace OutgoingMail {

QString createdWithFooter()
{
    // The address is escaped because it stands inside a quoted attribute; the text goes in as
    // given, so it must already be valid HTML. Both markers are filled by one arg() call, so a
    // "%20" inside the address is not mistaken for a marker.
    const auto link = [](const QString& address, const QString& text) {
        return QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), text);
    };
    return localizedString(QStringLiteral("Created with ")).toHtmlEscaped() +
           link(BuildSettings::productPageAddress(), QStringLiteral("TD v4.9")) +
           localizedString(QStringLiteral(" by ")).toHtmlEscaped() +
           link(BuildSettings::makerSiteAddress(), QStringLiteral("Morwenlab")) + QLatin1Char('.');
}

clients::SmtpServer smtpServerFromSettings()
{
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    clients::SmtpServer server;
    // Host and sender lose stray spaces around them; login and password are passed on unchanged,
    // since a space may belong to them.
    server.host = defaults.stringForKey(SettingsKeys::SmtpServerKey).trimmed();
    server.port = static_cast<int>(defaults.integerForKey(SettingsKeys::SmtpPortKey));
    server.login = defaults.stringForKey(SettingsKeys::SmtpLoginKey);
    server.password = RegisteredSettings::secretForKey(SettingsKeys::SmtpPasswordKey);
    server.sender = defaults.stringForKey(SettingsKeys::SmtpSenderKey).trimmed();
    return server;
}

void showResultAlert(int result)
{
    // An empty title means no alert: cancelled and saved match none of the branches and leave it
    // empty.
    QString title;
    if (result == ui::MailComposeResultSent)
        title = QStringLiteral("Email sent!");
    else if (result == ui::MailComposeResultFailed)
        title = QStringLiteral("Email failed!");
    else if (result != ui::MailComposeResultCancelled && result != ui::MailComposeResultSaved)
        title = QStringLiteral("Email not sent!");
    if (!title.isEmpty())
        (new ui::AlertView(localizedString(title), QString(), nullptr, localizedString(QStringLiteral("OK"))))->show();
}

} // namespace OutgoingMail
