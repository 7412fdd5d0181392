#pragma once
// The settings keys of one subsystem; their texts are stored in users' settings files.
// Themes and the layout of the window.
#include <QString>

namespace SettingsKeys {

inline const QString CurrentThemeKey = QStringLiteral("CurrentThemeKey");
inline const QString CurrentGoogleThemeKey = QStringLiteral("CurrentGoogleThemeKey");
inline const QString CustomText1Color = QStringLiteral("CustomText1Color");
inline const QString CustomText2Color = QStringLiteral("CustomText2Color");
inline const QString CustomBackgroundColor = QStringLiteral("CustomBackgroundColor");
inline const QString CustomGoogleText1Color = QStringLiteral("CustomGoogleText1Color");
inline const QString CustomGoogleText2Color = QStringLiteral("CustomGoogleText2Color");
inline const QString CustomGoogleBackgroundColor = QStringLiteral("CustomGoogleBackgroundColor");
// The desktop's choice of screen: the tablet's 768 x 1024 layout instead of the phone's.
inline const QString TabletLayout = QStringLiteral("TabletLayout");

} // namespace SettingsKeys
