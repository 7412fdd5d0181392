#pragma once
// The settings keys of one subsystem; their texts are stored in users' settings files.
// The web browser, web mail, downloads of an address and the about page.
#include <QString>

namespace SettingsKeys {

inline const QString HttpAddressKey = QStringLiteral("HttpAddressKey");
// The web-mail site's host (and port), for a deployment or a test to point elsewhere.
inline const QString WebMailHost = QStringLiteral("WebMailHost");
// The about page of the Actions screen; its own page from the resources when it cannot be reached.
inline const QString AboutPageAddress = QStringLiteral("AboutPageAddress");
inline const QString DownloadAsKey = QStringLiteral("DownloadAsKey");
inline const QString IsPreviewKey = QStringLiteral("IsPreviewKey");

} // namespace SettingsKeys
