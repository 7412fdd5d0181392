/*
 * Checks which backend the keychain picks, from an environment variable that forces it or from
 * what the session bus offers. Each case sets the environment, then chosenBackend resets the
 * shared state and asks anew. The buses are made for the test: a socket that never answers, and a
 * real dbus-daemon with its own configuration, so the desktop's own session has no influence on
 * the result.
 */
#include "ScopedEnv.h"

#include "platform/foundation/Paths.h"
#include "platform/keychain/Keychain.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

using keychain::Backend;
using keychain::Keychain;
using keychaintest::ScopedEnv;

namespace {

constexpr const char* kSecretsName = "org.freedesktop.secrets";

// The reset comes first so that the choice is made under the environment set just before, not
// carried over from an earlier case.
Backend chosenBackend()
{
    foundation::resetSharedState();
    return Keychain::shared().backend();
}

// A socket that takes connections and never says a word, as a wedged bus would.
class SilentBus {
public:
    explicit SilentBus(const QString& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        // The copy stops one byte short of the field, and the struct was zeroed, so the path
        // always ends in a zero byte.
        std::memcpy(address.sun_path, native.constData(), std::min<size_t>(native.size(), sizeof address.sun_path - 1));
        // Nothing ever calls accept: the kernel completes connections into the listen queue by
        // itself, so a client connects and then waits for a reply that never comes.
        m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::listen(m_fd, 8) == 0;
    }
    ~SilentBus()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
};

// A real session bus of our own, with no service folders of the desktop, so that only what a
// case puts there is activatable.
class PrivateBus {
public:
    // The folder holds the bus socket, its configuration and its service files. Any failure on the
    // way leaves the address empty, which callers must check.
    explicit PrivateBus(const QString& folder, bool secretsActivatable)
    {
        const QString services = folder + "/services";
        QDir().mkpath(services);
        if (secretsActivatable) {
            // The file object ends with this block, which flushes and closes it before the daemon
            // starts and reads the folder.
            QFile service(services + "/secrets.service");
            service.open(QIODevice::WriteOnly);
            // The program named would exit at once with a failure. The name is thus listed as
            // activatable though no service could come up, and the choice has to rest on the
            // listing alone.
            service.write(QByteArray("[D-BUS Service]\nName=") + kSecretsName + "\nExec=/bin/false\n");
        }
        QFile config(folder + "/bus.conf");
        config.open(QIODevice::WriteOnly);
        config.write(QString(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%2</servicedir>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
)").arg(folder, services).toUtf8());
        // Closing writes out the buffered text before the daemon opens the file.
        config.close();

        m_daemon.start("dbus-daemon", {"--nofork", "--print-address", "--config-file=" + config.fileName()});
        // The daemon prints its address on stdout once asked to by --print-address; the line's
        // trailing newline must go before the address is used.
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000))
            m_address = m_daemon.readLine().trimmed();
    }
    ~PrivateBus()
    {
        // The connection that owns the name is closed while the daemon still runs.
        if (m_owner) {
            g_dbus_connection_close_sync(m_owner, nullptr, nullptr);
            g_object_unref(m_owner);
        }
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    QByteArray address() const { return m_address; }

    // Takes the secrets name as a running service would, without answering any of its calls. The
    // bus keeps the name with this connection, so it stays owned until the destructor closes it.
    bool ownSecretsName()
    {
        // The message bus flag makes GLib send the opening Hello, which a bus demands before it
        // accepts other calls.
        m_owner = g_dbus_connection_new_for_address_sync(
            m_address.constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!m_owner)
            return false;
        GVariant* reply = g_dbus_connection_call_sync(m_owner, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", kSecretsName, 0u), G_VARIANT_TYPE("(u)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (!reply)
            return false;
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        return result == 1; // primary owner
    }

private:
    QProcess m_daemon;
    QByteArray m_address;
    GDBusConnection* m_owner = nullptr;
};

} // namespace

TEST(KeychainChoice, ForcedBackendIsTaken)
{
    {
        ScopedEnv forced("TESSADRIVE_KEYCHAIN", QByteArray("file"));
        EXPECT_EQ(chosenBackend(), Backend::File);
    }
    {
        ScopedEnv forced("TESSADRIVE_KEYCHAIN", QByteArray("secret-service"));
        // With no bus to ask, the forced choice must still hold and not fall back to the file.
        ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        EXPECT_EQ(chosenBackend(), Backend::SecretService);
    }
}

TEST(KeychainChoice, FileWhenNoBusAnswers)
{
    ScopedEnv unforced("TESSADRIVE_KEYCHAIN", std::nullopt);
    const QString home = testsupport::currentHome();
    // Has to outlive the loop, whose last case connects to its socket.
    SilentBus silent(home + "/silent-bus");
    ASSERT_TRUE(silent.ok());

    const std::vector<std::pair<const char*, std::optional<QByteArray>>> cases = {
        {"no session bus", std::nullopt},
        {"bus socket missing", ("unix:path=" + home + "/missing-bus").toUtf8()},
        {"bus that never speaks", ("unix:path=" + home + "/silent-bus").toUtf8()},
    };
    // The silent bus is the case that needs a time limit in the code under test; without one this
    // call would hang.
    for (const auto& [name, address] : cases) {
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address);
        EXPECT_EQ(chosenBackend(), Backend::File) << name;
    }
}

TEST(KeychainChoice, AskedOfARealBus)
{
    ScopedEnv unforced("TESSADRIVE_KEYCHAIN", std::nullopt);
    struct Case {
        const char* name;
        bool activatable;
        bool owned;
        Backend expected;
    };
    // One case offers the name without an owner and one has an owner without a service file, so
    // each is shown to be enough by itself.
    const Case cases[] = {
        {"nobody offers secrets", false, false, Backend::File},
        {"secrets can be started", true, false, Backend::SecretService},
        {"secrets are running", false, true, Backend::SecretService},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets a folder of its own; in a shared one the service file of the second case
        // would make the name activatable in the third as well.
        const QString folder = testsupport::currentHome() + QString("/bus%1").arg(index++);
        PrivateBus bus(folder, c.activatable);
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        if (c.owned) {
            ASSERT_TRUE(bus.ownSecretsName());
        }
        // Set after the bus is up, and undone before it goes, since locals are destroyed in
        // reverse order.
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
        EXPECT_EQ(chosenBackend(), c.expected) << c.name;
    }
}
