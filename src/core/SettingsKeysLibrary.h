#pragma once
// The settings keys of one subsystem; their texts are stored in users' settings files.
// The library: its first launch, the images it makes.
#include <QString>

namespace SettingsKeys {

inline const QString FirstLaunchKey = QStringLiteral("FirstLaunchKey");
inline const QString CompressionSlider = QStringLiteral("CompressionSlider");

} // namespace SettingsKeys
