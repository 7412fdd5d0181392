#pragma once
// The settings keys of one subsystem; their texts are stored in users' settings files.
// The previewer and the reading screens: text views, encodings, the slide show, the screen
// lock of the readers.
#include <QString>

namespace SettingsKeys {

inline const QString kFontNameKey = QStringLiteral("kFontNameKey");
inline const QString kFontSizeKey = QStringLiteral("kFontSizeKey");
inline const QString kTextColorKey = QStringLiteral("kTextColorKey");
inline const QString kBackColorKey = QStringLiteral("kBackColorKey");
inline const QString RecentEncoding1 = QStringLiteral("RecentEncoding1");
inline const QString RecentEncoding2 = QStringLiteral("RecentEncoding2");
inline const QString RecentEncoding3 = QStringLiteral("RecentEncoding3");
inline const QString CurrentTransition = QStringLiteral("CurrentTransition");
inline const QString IsCurrentMusicEnabled = QStringLiteral("IsCurrentMusicEnabled");
inline const QString CurrentMusicItem = QStringLiteral("CurrentMusicItem");
inline const QString IsScreenLocked = QStringLiteral("IsScreenLocked");

} // namespace SettingsKeys
