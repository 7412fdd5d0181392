#pragma once
// The credential store: the desktop's Secret Service where one answers, else an owner-only
// file in the application home. One interface for both; safe from any thread.
#include <QString>
#include <expected>
#include <memory>
#include <optional>

namespace keychain {

enum class Backend { SecretService, File };

struct Error {
    QString message;
};

class Keychain {
public:
    // Chooses the backend once per home: $TESSADRIVE_KEYCHAIN ("secret-service" or "file")
    // forces one; otherwise the Secret Service when its bus name answers, else the file.
    static Keychain& shared();

    virtual ~Keychain() = default;
    virtual Backend backend() const = 0;

    // nullopt when nothing is kept under the key.
    [[nodiscard]] virtual std::expected<std::optional<QString>, Error> stringForKey(const QString& key) = 0;
    [[nodiscard]] virtual std::expected<void, Error> setString(const QString& value, const QString& key) = 0;
    // Removing a key that holds nothing succeeds.
    [[nodiscard]] virtual std::expected<void, Error> removeKey(const QString& key) = 0;
};

// Backends, for tests that need one in particular.
std::unique_ptr<Keychain> makeFileKeychain(const QString& filePath);
std::unique_ptr<Keychain> makeSecretServiceKeychain();

} // namespace keychain
