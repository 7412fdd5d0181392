#include "platform/keychain/Keychain.h"

#include "platform/foundation/Paths.h"

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace keychain {
namespace {

// Long enough for a busy desktop bus, short enough that a dead or silent bus does not hold up
// the first use of a credential.
constexpr std::chrono::milliseconds kProbeBudget{1000};

// Cancels a GCancellable when the budget runs out, so that every blocking GDBus step of the
// probe (connecting, authenticating, each call) ends by then.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds budget)
        : m_cancellable(g_cancellable_new())
        , m_end(std::chrono::steady_clock::now() + budget)
        , m_watchdog([this] {
            std::unique_lock lock(m_mutex);
            if (!m_wake.wait_until(lock, m_end, [this] { return m_finished; }))
                g_cancellable_cancel(m_cancellable);
        })
    {
    }

    ~Deadline()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_wake.notify_all();
        m_watchdog.join();
        g_object_unref(m_cancellable);
    }

    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return m_cancellable; }

    int remainingMs() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_end - std::chrono::steady_clock::now());
        return std::max<int>(1, static_cast<int>(left.count()));
    }

private:
    GCancellable* m_cancellable;
    std::chrono::steady_clock::time_point m_end;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_finished = false;
    std::thread m_watchdog;
};

GVariant* callBus(GDBusConnection* bus, const char* method, GVariant* parameters, const char* replyType,
                  const Deadline& deadline)
{
    return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       method, parameters, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE,
                                       deadline.remainingMs(), deadline.cancellable(), nullptr);
}

// True when something owns the Secret Service's bus name or the bus can start it. A private
// connection, not the shared session one, so that a probe cut short leaves nothing half-made
// behind for libsecret.
bool secretServiceAnswers()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        return false;

    Deadline deadline(kProbeBudget);
    // Without the message-bus flag the connection does not send its greeting with an unbounded
    // wait of its own; we send it below under the deadline.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.constData(), G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, deadline.cancellable(), nullptr);
    if (!bus)
        return false;

    bool answers = false;
    if (GVariant* hello = callBus(bus, "Hello", nullptr, "(s)", deadline)) {
        g_variant_unref(hello);
        constexpr const char* kName = "org.freedesktop.secrets";
        if (GVariant* owned = callBus(bus, "NameHasOwner", g_variant_new("(s)", kName), "(b)", deadline)) {
            gboolean hasOwner = FALSE;
            g_variant_get(owned, "(b)", &hasOwner);
            g_variant_unref(owned);
            answers = hasOwner;
        }
        if (!answers) {
            if (GVariant* names = callBus(bus, "ListActivatableNames", nullptr, "(as)", deadline)) {
                GVariantIter* iter = nullptr;
                g_variant_get(names, "(as)", &iter);
                const gchar* name = nullptr;
                while (!answers && g_variant_iter_loop(iter, "&s", &name))
                    answers = g_strcmp0(name, kName) == 0;
                g_variant_iter_free(iter);
                g_variant_unref(names);
            }
        }
    }
    g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
    g_object_unref(bus);
    return answers;
}

Backend chooseBackend()
{
    const QString forced = qEnvironmentVariable("TESSADRIVE_KEYCHAIN");
    if (forced == QLatin1String("file"))
        return Backend::File;
    if (forced == QLatin1String("secret-service"))
        return Backend::SecretService;
    if (!forced.isEmpty())
        qWarning().noquote() << QStringLiteral("TESSADRIVE_KEYCHAIN must be \"file\" or \"secret-service\", not \"%1\"; "
                                               "choosing by what the session offers").arg(forced);
    return secretServiceAnswers() ? Backend::SecretService : Backend::File;
}

std::mutex g_sharedMutex;
std::unique_ptr<Keychain> g_shared;

void dropShared()
{
    std::unique_ptr<Keychain> dropped;
    {
        std::lock_guard lock(g_sharedMutex);
        dropped = std::move(g_shared);
    }
}

} // namespace

Keychain& Keychain::shared()
{
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared) {
        foundation::registerSharedStateReset(&dropShared);
        if (chooseBackend() == Backend::SecretService)
            g_shared = makeSecretServiceKeychain();
        else
            g_shared = makeFileKeychain(foundation::preferencesDirectory() + QStringLiteral("/Credentials.json"));
    }
    return *g_shared;
}

} // namespace keychain
