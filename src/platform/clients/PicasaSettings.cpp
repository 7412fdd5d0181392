/*
 * Holds the address setting of one service: registration and reading share a single map of
 * defaults, so both fall back to the same value.
 */
#include "platform/clients/PicasaSettings.h"

#include "platform/clients/ServiceSettings.h"

namespace clients::PicasaSettings {

const QString kApiAddressKey = QStringLiteral("PicasaAPIAddress");

namespace {

// Built on the first call and shared by later ones.
const QVariantMap& defaults()
{
    static const QVariantMap values{{kApiAddressKey, QStringLiteral("https://picasaweb.google.com/data/")}};
    return values;
}

} // namespace

void registerDefaults() { ServiceSettings::registerDefaults(defaults()); }

QUrl apiAddress() { return QUrl(ServiceSettings::read(defaults(), kApiAddressKey)); }

void setApiAddress(const QUrl& address) { ServiceSettings::write(kApiAddressKey, address.toString()); }

} // namespace clients::PicasaSettings
