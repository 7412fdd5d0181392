#pragma once
// The settings of a service client (addresses, application keys) with their defaults: a value
// reads as persisted, else as the registered default, else (nothing registered yet) as that
// same default.
#include <QString>
#include <QVariantMap>

namespace clients {

class ClientSettingsTable {
public:
    explicit ClientSettingsTable(QVariantMap defaults);
    // Adds the defaults to the standard user defaults' registration domain.
    void registerDefaults() const;
    QString read(const QString& key) const;
    void write(const QString& key, const QString& value) const;

private:
    QVariantMap m_defaults;
};

} // namespace clients
