#pragma once
// The defaults of every settings key, and the secrets among the settings, which live in the
// credential store and never in the settings file.
#include "platform/keychain/Keychain.h"
#include "platform/store/Error.h"

#include <QString>
#include <QVariantMap>
#include <expected>

namespace store {
class PersistentStore;
}

namespace RegisteredSettings {

// Every key with its default; "LockTillDate" is one second before the call.
QVariantMap defaultValues();
// Registers defaultValues() with the standard user defaults.
void registerDefaults();

// The lock, web-sharing and archive passwords, the Flickr token, the translation service's key
// and the legacy slot passwords.
bool isSecretKey(const QString& key);

// The credential store's value; else a value an earlier version left in the settings, else
// the registered default, else a null string.
QString secretForKey(const QString& key);
// Keeps the value in the credential store and removes any copy from the settings file.
[[nodiscard]] std::expected<void, keychain::Error> setSecret(const QString& value, const QString& key);
// Forgets the value everywhere; reads then give the registered default again.
[[nodiscard]] std::expected<void, keychain::Error> removeSecret(const QString& key);

// Moves every secret an earlier version left in the settings file into the credential store
// and writes the file without it. What the credential store refuses stays where it was: the
// error names those keys (never a value) and why.
[[nodiscard]] std::expected<void, keychain::Error> moveSecretsOutOfSettings();

// What the user should hear when the settings file could not be read at start-up; an empty
// string when it could.
QString settingsFileProblem();

// The first-launch mark ("FirstLaunchKey") is kept in the settings and in the store, so that a
// lost or damaged settings file does not run the first launch again: the larger of the two
// counts, and both are brought up to it.
[[nodiscard]] std::expected<int, store::Error> reconcileFirstLaunchMark(store::PersistentStore& store);
[[nodiscard]] std::expected<void, store::Error> setFirstLaunchMark(int mark, store::PersistentStore& store);

} // namespace RegisteredSettings
