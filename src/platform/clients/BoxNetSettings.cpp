#include "platform/clients/BoxNetSettings.h"

#include "platform/clients/ClientSettings.h"

namespace clients::BoxNetSettings {

const QString kRestAddressKey = QStringLiteral("BoxNetRESTAddress");
const QString kUploadAddressKey = QStringLiteral("BoxNetUploadAddress");
const QString kApiKeyKey = QStringLiteral("BoxNetAPIKey");

namespace {

// The one place that holds the service's addresses and the program's key. The key is a stand-in
// of the service's form (32 lower-case letters and digits): the real one is set at run time.
const ClientSettingsTable& settings()
{
    static const ClientSettingsTable table({
        {kRestAddressKey, QStringLiteral("https://www.box.net")},
        {kUploadAddressKey, QStringLiteral("https://upload.box.net")},
        {kApiKeyKey, QStringLiteral("0123456789abcdefghijklmnopqrstuv")},
    });
    return table;
}

} // namespace

void registerDefaults() { settings().registerDefaults(); }

QUrl restAddress() { return QUrl(settings().read(kRestAddressKey)); }
QUrl uploadAddress() { return QUrl(settings().read(kUploadAddressKey)); }
QString apiKey() { return settings().read(kApiKeyKey); }

void setRestAddress(const QUrl& address) { settings().write(kRestAddressKey, address.toString()); }
void setUploadAddress(const QUrl& address) { settings().write(kUploadAddressKey, address.toString()); }
void setApiKey(const QString& key) { settings().write(kApiKeyKey, key); }

} // namespace clients::BoxNetSettings
