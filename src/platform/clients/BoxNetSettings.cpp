#include "platform/clients/BoxNetSettings.h"

#include "platform/clients/ServiceSettings.h"

namespace clients::BoxNetSettings {

const QString kRestAddressKey = QStringLiteral("BoxNetRESTAddress");
const QString kUploadAddressKey = QStringLiteral("BoxNetUploadAddress");
const QString kApiKeyKey = QStringLiteral("BoxNetAPIKey");

namespace {

// The one place that holds the service's addresses and the program's key. The key is a stand-in
// of the service's form (32 lower-case letters and digits): the real one is set at run time.
const QVariantMap& defaults()
{
    static const QVariantMap values{
        {kRestAddressKey, QStringLiteral("https://www.box.net")},
        {kUploadAddressKey, QStringLiteral("https://upload.box.net")},
        {kApiKeyKey, QStringLiteral("0123456789abcdefghijklmnopqrstuv")},
    };
    return values;
}

QString read(const QString& key) { return ServiceSettings::read(defaults(), key); }

} // namespace

void registerDefaults() { ServiceSettings::registerDefaults(defaults()); }

QUrl restAddress() { return QUrl(read(kRestAddressKey)); }
QUrl uploadAddress() { return QUrl(read(kUploadAddressKey)); }
QString apiKey() { return read(kApiKeyKey); }

void setRestAddress(const QUrl& address) { ServiceSettings::write(kRestAddressKey, address.toString()); }
void setUploadAddress(const QUrl& address) { ServiceSettings::write(kUploadAddressKey, address.toString()); }
void setApiKey(const QString& key) { ServiceSettings::write(kApiKeyKey, key); }

} // namespace clients::BoxNetSettings
