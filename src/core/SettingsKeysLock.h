#pragma once
// The settings keys of one subsystem; their texts are stored in users' settings files.
// The lock over the window.
#include <QString>

namespace SettingsKeys {

inline const QString IsLockEnabled = QStringLiteral("IsLockEnabled");
inline const QString LockPassword = QStringLiteral("LockPassword"); // secret
inline const QString LockHints = QStringLiteral("LockHints");
inline const QString LockAttempts = QStringLiteral("LockAttempts");
inline const QString LockTimeout = QStringLiteral("LockTimeout");
inline const QString LockTillDate = QStringLiteral("LockTillDate");
// Wrong lock passwords since the last lock-out; kept beside LockTillDate so that quitting and
// starting again does not hand out fresh attempts.
inline const QString LockFailedAttempts = QStringLiteral("LockFailedAttempts");

} // namespace SettingsKeys
