#pragma once
// The settings keys of one subsystem; their texts are stored in users' settings files.
// Web sharing.
#include <QString>

namespace SettingsKeys {

// The web-sharing server's password; empty: no password asked.
inline const QString WebSharingPasswordKey = QStringLiteral("WebSharingPasswordKey"); // secret
// The network interface whose address web sharing shows; empty: the first one up.
inline const QString WebSharingInterfaceKey = QStringLiteral("WebSharingInterfaceKey");

} // namespace SettingsKeys
