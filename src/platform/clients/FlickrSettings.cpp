#include "platform/clients/FlickrSettings.h"

#include "platform/clients/ClientSettings.h"

namespace clients::FlickrSettings {

const QString kRestAddressKey = QStringLiteral("FlickrRESTAddress");
const QString kAuthAddressKey = QStringLiteral("FlickrAuthAddress");
const QString kApiKeyKey = QStringLiteral("FlickrAPIKey");
const QString kSharedSecretKey = QStringLiteral("FlickrSharedSecret");

namespace {

// The one place that holds the service's addresses and the program's key and secret.
const ClientSettingsTable& settings()
{
    static const ClientSettingsTable table({
        {kRestAddressKey, QStringLiteral("https://api.flickr.com/services/rest/")},
        {kAuthAddressKey, QStringLiteral("https://www.flickr.com/services/auth/")},
        {kApiKeyKey, QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0")},
        {kSharedSecretKey, QStringLiteral("a1b2c3d4e5f60718")},
    });
    return table;
}

} // namespace

void registerDefaults() { settings().registerDefaults(); }

QUrl restAddress() { return QUrl(settings().read(kRestAddressKey)); }
QUrl authAddress() { return QUrl(settings().read(kAuthAddressKey)); }
QString apiKey() { return settings().read(kApiKeyKey); }
QString sharedSecret() { return settings().read(kSharedSecretKey); }

void setRestAddress(const QUrl& address) { settings().write(kRestAddressKey, address.toString()); }
void setAuthAddress(const QUrl& address) { settings().write(kAuthAddressKey, address.toString()); }
void setApiKey(const QString& key) { settings().write(kApiKeyKey, key); }
void setSharedSecret(const QString& secret) { settings().write(kSharedSecretKey, secret); }

} // namespace clients::FlickrSettings
