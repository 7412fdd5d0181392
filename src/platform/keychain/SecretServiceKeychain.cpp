// The desktop's keyring through libsecret. Every item carries the application home it belongs
// to, so two homes (two users' test runs, a copy of the home) never see each other's secrets.
#include "platform/keychain/Keychain.h"

#include "platform/foundation/Paths.h"

#include <QFileInfo>

#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <mutex>

namespace keychain {
namespace {

const SecretSchema* credentialSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "org.tessadrive.Credential";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"home", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

Error takeError(GError* error, const char* what)
{
    Error result{QStringLiteral("%1: %2").arg(QLatin1String(what),
                                              error ? QString::fromUtf8(error->message) : QStringLiteral("unknown failure"))};
    if (error)
        g_error_free(error);
    return result;
}

class SecretServiceKeychain final : public Keychain {
public:
    SecretServiceKeychain()
        : m_home(QFileInfo(foundation::homeDirectory()).absoluteFilePath().toUtf8())
    {
    }

    Backend backend() const override { return Backend::SecretService; }

    std::expected<std::optional<QString>, Error> stringForKey(const QString& key) override
    {
        const QByteArray keyBytes = key.toUtf8();
        std::lock_guard lock(m_mutex);
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(credentialSchema(), nullptr, &error, "home", m_home.constData(),
                                                    "key", keyBytes.constData(), nullptr);
        if (error)
            return std::unexpected(takeError(error, "Cannot read from the keyring"));
        if (!secret)
            return std::optional<QString>();
        QString value = QString::fromUtf8(secret);
        secret_password_free(secret);
        return std::optional<QString>(std::move(value));
    }

    std::expected<void, Error> setString(const QString& value, const QString& key) override
    {
        const QByteArray keyBytes = key.toUtf8();
        const QByteArray label = QStringLiteral("Tessadrive: %1").arg(key).toUtf8();
        const QByteArray secret = value.toUtf8();
        std::lock_guard lock(m_mutex);
        GError* error = nullptr;
        if (!secret_password_store_sync(credentialSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.constData(),
                                        nullptr, &error, "home", m_home.constData(), "key", keyBytes.constData(), nullptr))
            return std::unexpected(takeError(error, "Cannot store in the keyring"));
        return {};
    }

    std::expected<void, Error> removeKey(const QString& key) override
    {
        const QByteArray keyBytes = key.toUtf8();
        std::lock_guard lock(m_mutex);
        GError* error = nullptr;
        // FALSE without an error only means nothing was stored under the key.
        secret_password_clear_sync(credentialSchema(), nullptr, &error, "home", m_home.constData(), "key",
                                   keyBytes.constData(), nullptr);
        if (error)
            return std::unexpected(takeError(error, "Cannot remove from the keyring"));
        return {};
    }

private:
    const QByteArray m_home;
    // libsecret's synchronous calls each spin a main context of their own; one at a time keeps
    // its shared service object out of races between our threads.
    std::mutex m_mutex;
};

} // namespace

std::unique_ptr<Keychain> makeSecretServiceKeychain()
{
    return std::make_unique<SecretServiceKeychain>();
}

} // namespace keychain
