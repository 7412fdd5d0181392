/*
 * Keeps services' string settings in the standard user defaults, with the fallback values supplied
 * by the caller.
 */
#include "platform/clients/ServiceSettings.h"

#include "platform/foundation/UserDefaults.h"

namespace clients::ServiceSettings {

void registerDefaults(const QVariantMap& defaults)
{
    foundation::UserDefaults::standardUserDefaults().registerDefaults(defaults);
}

QString read(const QVariantMap& defaults, const QString& key)
{
    const QString value = foundation::UserDefaults::standardUserDefaults().stringForKey(key);
    // Only a null string counts as unset; an empty but non-null one is returned as it stands.
    return value.isNull() ? defaults.value(key).toString() : value;
}

void write(const QString& key, const QString& value)
{
    foundation::UserDefaults::standardUserDefaults().setString(value, key);
}

} // namespace clients::ServiceSettings
