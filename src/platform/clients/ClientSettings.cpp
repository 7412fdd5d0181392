/*
 * Reads and writes a service client's settings in the standard user defaults, falling back to the
 * table's own defaults when a read finds no value.
 */
#include "platform/clients/ClientSettings.h"

#include "platform/foundation/UserDefaults.h"

namespace clients {

ClientSettingsTable::ClientSettingsTable(QVariantMap defaults)
    : m_defaults(std::move(defaults))
{
}

void ClientSettingsTable::registerDefaults() const
{
    foundation::UserDefaults::standardUserDefaults().registerDefaults(m_defaults);
}

QString ClientSettingsTable::read(const QString& key) const
{
    const QString value = foundation::UserDefaults::standardUserDefaults().stringForKey(key);
    // Only a null string falls back to m_defaults; an empty one is returned as it stands.
    return value.isNull() ? m_defaults.value(key).toString() : value;
}

void ClientSettingsTable::write(const QString& key, const QString& value) const
{
    foundation::UserDefaults::standardUserDefaults().setString(value, key);
}

} // namespace clients
