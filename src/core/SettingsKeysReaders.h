#pragma once
// The settings keys of one subsystem; their texts are stored in users' settings files.
// Archives.
#include <QString>

namespace SettingsKeys {

inline const QString IsRememberLastPassword = QStringLiteral("IsRememberLastPassword");
inline const QString ZipPassword = QStringLiteral("ZipPassword"); // secret

} // namespace SettingsKeys
