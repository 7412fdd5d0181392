/*
 * Keeps the sign-in and feed addresses as two string settings with built-in defaults. Registration
 * and reading draw on the same default map, so they can't disagree, and the setters store an
 * address as text that the getters parse again.
 */
#include "platform/clients/GoogleDocsSettings.h"

#include "platform/clients/ServiceSettings.h"

namespace clients::GoogleDocsSettings {

const QString kLoginAddressKey = QStringLiteral("GoogleLoginAddress");
const QString kFeedAddressKey = QStringLiteral("GoogleDocsFeedAddress");

namespace {

// The one place that holds the service's addresses.
const QVariantMap& defaults()
{
    // Built on the first call and shared from then on, so the returned reference stays valid for
    // later callers.
    static const QVariantMap values{
        {kLoginAddressKey, QStringLiteral("https://www.google.com")},
        {kFeedAddressKey, QStringLiteral("https://docs.google.com/feeds")},
    };
    return values;
}

QString read(const QString& key) { return ServiceSettings::read(defaults(), key); }

} // namespace

void registerDefaults() { ServiceSettings::registerDefaults(defaults()); }

QUrl loginAddress() { return QUrl(read(kLoginAddressKey)); }
QUrl feedAddress() { return QUrl(read(kFeedAddressKey)); }

void setLoginAddress(const QUrl& address) { ServiceSettings::write(kLoginAddressKey, address.toString()); }
void setFeedAddress(const QUrl& address) { ServiceSettings::write(kFeedAddressKey, address.toString()); }

} // namespace clients::GoogleDocsSettings
