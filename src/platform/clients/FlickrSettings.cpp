/*
 * Looks up the Flickr client's addresses and credentials by string key and writes replacements
 * under the same keys. The getters go through read(), which hands ServiceSettings the table of
 * defaults together with the key, so a value comes back even when registerDefaults() has not run.
 * Addresses are stored as text and parsed into a QUrl at each call, so nothing is cached here.
 */
#include "platform/clients/FlickrSettings.h"

#include "platform/clients/ServiceSettings.h"

#include <QVariantMap>

namespace clients::FlickrSettings {

const QString kRestAddressKey = QStringLiteral("FlickrRESTAddress");
const QString kAuthAddressKey = QStringLiteral("FlickrAuthAddress");
const QString kUploadAddressKey = QStringLiteral("FlickrUploadAddress");
const QString kStaticAddressKey = QStringLiteral("FlickrStaticAddress");
const QString kApiKeyKey = QStringLiteral("FlickrAPIKey");
const QString kSharedSecretKey = QStringLiteral("FlickrSharedSecret");

namespace {

// The one place that holds the service's addresses and the program's key and secret.
const QVariantMap& defaults()
{
    // Built once, on the first call, from the key constants above. Those must be initialised by
    // then, so a static initialiser in another source file must not call in here.
    static const QVariantMap values{
        {kRestAddressKey, QStringLiteral("https://api.flickr.com/services/rest/")},
        {kAuthAddressKey, QStringLiteral("https://www.flickr.com/services/auth/")},
        {kUploadAddressKey, QStringLiteral("https://up.flickr.com/services/upload/")},
        {kStaticAddressKey, QStringLiteral("https://static.flickr.com")},
        {kApiKeyKey, QStringLiteral("0fabf4db4fc9e28984e52b5d08b5f9df")},
        {kSharedSecretKey, QStringLiteral("a148faa8d76b100a")},
    };
    return values;
}

QString read(const QString& key) { return ServiceSettings::read(defaults(), key); }

} // namespace

void registerDefaults() { ServiceSettings::registerDefaults(defaults()); }

// Parsed anew at each call, so a later setRestAddress() affects the next request that asks, not a
// QUrl already handed out.
QUrl restAddress() { return QUrl(read(kRestAddressKey)); }
QUrl authAddress() { return QUrl(read(kAuthAddressKey)); }
QUrl uploadAddress() { return QUrl(read(kUploadAddressKey)); }
QUrl staticAddress() { return QUrl(read(kStaticAddressKey)); }
QString apiKey() { return read(kApiKeyKey); }
QString sharedSecret() { return read(kSharedSecretKey); }

// Written as a string because the getter reads a string back and parses it.
void setRestAddress(const QUrl& address) { ServiceSettings::write(kRestAddressKey, address.toString()); }
void setAuthAddress(const QUrl& address) { ServiceSettings::write(kAuthAddressKey, address.toString()); }
void setUploadAddress(const QUrl& address) { ServiceSettings::write(kUploadAddressKey, address.toString()); }
void setStaticAddress(const QUrl& address) { ServiceSettings::write(kStaticAddressKey, address.toString()); }
void setApiKey(const QString& key) { ServiceSettings::write(kApiKeyKey, key); }
void setSharedSecret(const QString& secret) { ServiceSettings::write(kSharedSecretKey, secret); }

} // namespace clients::FlickrSettings
