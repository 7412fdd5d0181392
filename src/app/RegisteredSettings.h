#pragma once
// The defaults of every settings key, and the secrets among the settings, which live in the
// credential store and never in the settings file.
#include "platform/keychain/Keychain.h"

#include <QString>
#include <QVariantMap>
#include <expected>

namespace RegisteredSettings {

// Every key with its default; "LockTillDate" is one second before the call.
QVariantMap defaultValues();
// Registers defaultValues() with the standard user defaults.
void registerDefaults();

// The lock and archive passwords, the Flickr token and the legacy slot passwords.
bool isSecretKey(const QString& key);

// The credential store's value; else a value an earlier version left in the settings, else
// the registered default, else a null string.
QString secretForKey(const QString& key);
// Keeps the value in the credential store and removes any copy from the settings file.
[[nodiscard]] std::expected<void, keychain::Error> setSecret(const QString& value, const QString& key);
// Forgets the value everywhere; reads then give the registered default again.
[[nodiscard]] std::expected<void, keychain::Error> removeSecret(const QString& key);

} // namespace RegisteredSettings
