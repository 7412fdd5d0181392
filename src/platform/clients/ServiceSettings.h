#pragma once
// What the settings of every remote service share: a persisted value in the standard user
// defaults, else the service's default, which is also registered.
#include <QString>
#include <QVariantMap>

namespace clients::ServiceSettings {

void registerDefaults(const QVariantMap& defaults);
// The persisted value, else the default; the default also when nothing was registered.
QString read(const QVariantMap& defaults, const QString& key);
void write(const QString& key, const QString& value);

} // namespace clients::ServiceSettings
