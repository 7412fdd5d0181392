/*
 * Holds the 4shared client's two base addresses and its service namespace as string settings with
 * built-in defaults. Getters pass the default table along with the key, so they do not depend on
 * registerDefaults() having run first; setters write under the same keys.
 */
#include "platform/clients/ForSharedSettings.h"

#include "platform/clients/ServiceSettings.h"

namespace clients::ForSharedSettings {

const QString kApiAddressKey = QStringLiteral("ForSharedAPIAddress");
const QString kWebAddressKey = QStringLiteral("ForSharedWebAddress");
const QString kServiceNamespaceKey = QStringLiteral("ForSharedServiceNamespace");

namespace {

// The one place that holds the service's addresses. Every request carries the password, so the
// API goes over https.
const QVariantMap& defaults()
{
    // Filled on the first call and shared by read() and registerDefaults(), so both give the same
    // defaults.
    static const QVariantMap values{
        {kApiAddressKey, QStringLiteral("https://api.4shared.com")},
        {kWebAddressKey, QStringLiteral("https://www.4shared.com")},
        {kServiceNamespaceKey, QStringLiteral("http://api.soap.shared.pmstation.com/")},
    };
    return values;
}

QString read(const QString& key) { return ServiceSettings::read(defaults(), key); }

} // namespace

void registerDefaults() { ServiceSettings::registerDefaults(defaults()); }

QUrl apiAddress() { return QUrl(read(kApiAddressKey)); }
QUrl webAddress() { return QUrl(read(kWebAddressKey)); }
// Returned as the stored string, not through QUrl, so no URL parsing can alter its spelling.
QString serviceNamespace() { return read(kServiceNamespaceKey); }

void setApiAddress(const QUrl& address) { ServiceSettings::write(kApiAddressKey, address.toString()); }
void setWebAddress(const QUrl& address) { ServiceSettings::write(kWebAddressKey, address.toString()); }
void setServiceNamespace(const QString& uri) { ServiceSettings::write(kServiceNamespaceKey, uri); }

} // namespace clients::ForSharedSettings
