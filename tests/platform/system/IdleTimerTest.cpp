// The idle timer against a screen saver on a private session bus: a dbus-daemon of the test's
// own, with a stand-in for the desktop's screen-saver service registered on it.
#include "platform/system/IdleTimer.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Stands in for the desktop's service and records the calls it receives, so tests can compare
// counts and cookies. Q_OBJECT in a .cpp file needs the .moc include at the end.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    struct Inhibition {
        QString application;
        QString reason;
        uint cookie;
    };
    QList<Inhibition> inhibits;
    QList<uint> uninhibits;

public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        // Cookies differ from call to call: 1000 for the first, 1001 for the second. A release can
        // thus be matched to its inhibition.
        const uint cookie = 1000 + uint(inhibits.size());
        inhibits.append({application, reason, cookie});
        return cookie;
    }
    void UnInhibit(uint cookie) { uninhibits.append(cookie); }
};

using testsupport::waitUntil;

// Lets messages in flight arrive, to see that nothing more comes.
void settle() { waitUntil([] { return false; }, std::chrono::milliseconds(300)); }

class IdleTimerOnBus : public ::testing::Test {
protected:
    // Starts a private bus and opens two connections to it, one for the fake service and one for
    // the timer, so calls really travel through the daemon. A skip or failed assertion here keeps
    // the test body from running, but TearDown still runs.
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "dbus-daemon is missing (install dbus-daemon)";
        m_daemon.setProgram("dbus-daemon");
        // Without forking, the daemon stays the child process that TearDown can terminate. It
        // prints its address, which is new for each run, on standard output.
        m_daemon.setArguments({"--session", "--nofork", "--print-address"});
        m_daemon.start();
        ASSERT_TRUE(m_daemon.waitForStarted(5000));
        // Waits for a whole line, so that the address is not read half-written.
        ASSERT_TRUE(waitUntil([this] { return m_daemon.canReadLine(); }));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();

        m_serviceBus = QDBusConnection::connectToBus(m_address, "idle-timer-test-service");
        ASSERT_TRUE(m_serviceBus.isConnected()) << m_address.toStdString();
        // The object is in place before the service name is claimed, so whoever finds the name
        // also finds the object.
        ASSERT_TRUE(m_serviceBus.registerObject("/org/freedesktop/ScreenSaver", &m_saver,
                                                QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_serviceBus.registerService("org.freedesktop.ScreenSaver"));
        m_clientBus = QDBusConnection::connectToBus(m_address, "idle-timer-test-client");
        ASSERT_TRUE(m_clientBus.isConnected());
    }

    void TearDown() override
    {
        // Qt keeps connections by name and would return the old one for a name still in use.
        // Without this, the next test would get a connection to a daemon that has ended.
        QDBusConnection::disconnectFromBus("idle-timer-test-client");
        QDBusConnection::disconnectFromBus("idle-timer-test-service");
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(5000);
        }
    }

    QProcess m_daemon;
    QString m_address;
    // QDBusConnection has no default constructor; these are placeholders until SetUp assigns the
    // real connections.
    QDBusConnection m_serviceBus{QString()};
    QDBusConnection m_clientBus{QString()};
    FakeScreenSaver m_saver;
};

} // namespace

TEST_F(IdleTimerOnBus, InhibitsOnceForTwoOwnersAndReleasesWhenTheLastLeaves)
{
    QCoreApplication::setApplicationName("Tessadrive");
    sys::IdleTimer timer(m_clientBus);
    // Only the addresses matter, as keys that tell the owners apart; the values are not used.
    int alert = 0, sharing = 0;

    timer.setDisabled(&alert, true);
    timer.setDisabled(&sharing, true);
    // A repeated hold by the same owner must not count twice, or the single release below would
    // leave it held.
    timer.setDisabled(&alert, true);
    ASSERT_TRUE(waitUntil([&] { return m_saver.inhibits.size() == 1; }));
    EXPECT_EQ(m_saver.inhibits[0].application, "Tessadrive");
    EXPECT_FALSE(m_saver.inhibits[0].reason.isEmpty());

    // The alert's hide must not let the screen sleep under web sharing.
    timer.setDisabled(&alert, false);
    settle();
    EXPECT_TRUE(timer.isIdleTimerDisabled());
    EXPECT_TRUE(m_saver.uninhibits.isEmpty());

    timer.setDisabled(&sharing, false);
    ASSERT_TRUE(waitUntil([&] { return m_saver.uninhibits.size() == 1; }));
    EXPECT_EQ(m_saver.uninhibits[0], m_saver.inhibits[0].cookie);
    EXPECT_FALSE(timer.isIdleTimerDisabled());

    // Letting go again, or of a hold never taken, sends nothing.
    timer.setDisabled(&sharing, false);
    timer.setDisabled(&alert, false);
    settle();
    // Counted again after settling, this also catches a second Inhibit that arrived after the
    // first wait had ended.
    EXPECT_EQ(m_saver.inhibits.size(), 1);
    EXPECT_EQ(m_saver.uninhibits.size(), 1);
}

TEST_F(IdleTimerOnBus, ReleaseBeforeTheInhibitAnswersStillUninhibits)
{
    sys::IdleTimer timer(m_clientBus);
    int owner = 0;
    timer.setDisabled(&owner, true);
    // No events are processed between the two calls, so the cookie is not known yet. The release
    // has to wait for the answer and then use the cookie it brings.
    timer.setDisabled(&owner, false);
    ASSERT_TRUE(waitUntil([&] { return m_saver.uninhibits.size() == 1; }));
    EXPECT_EQ(m_saver.inhibits.size(), 1);
    EXPECT_EQ(m_saver.uninhibits[0], m_saver.inhibits[0].cookie);

    // A new hold after the release asks again.
    timer.setDisabled(&owner, true);
    ASSERT_TRUE(waitUntil([&] { return m_saver.inhibits.size() == 2; }));
    settle();
    // Still one: the earlier release must not carry over to the new hold, whose cookie is 1001.
    EXPECT_EQ(m_saver.uninhibits.size(), 1);
    EXPECT_TRUE(timer.isIdleTimerDisabled());
}

TEST_F(IdleTimerOnBus, WithoutAScreenSaverOnTheBusOnlyCounts)
{
    // The fake object stays registered, but nobody owns the name any more, so calls to it cannot
    // be delivered. Holds must still be counted by owner.
    ASSERT_TRUE(m_serviceBus.unregisterService("org.freedesktop.ScreenSaver"));
    sys::IdleTimer timer(m_clientBus);
    int owner = 0;
    timer.setDisabled(&owner, true);
    settle();
    EXPECT_TRUE(timer.isIdleTimerDisabled());
    EXPECT_TRUE(timer.isDisabledBy(&owner));
    timer.setDisabled(&owner, false);
    EXPECT_FALSE(timer.isIdleTimerDisabled());
    EXPECT_TRUE(m_saver.inhibits.isEmpty());
}

TEST(IdleTimer, WithoutABusCountsOwners)
{
    sys::IdleTimer timer;
    int a = 0, b = 0;
    EXPECT_FALSE(timer.isIdleTimerDisabled());
    timer.setDisabled(&a, true);
    timer.setDisabled(&b, true);
    // One owner leaving must clear only its own hold; the timer stays disabled until the other
    // leaves too.
    timer.setDisabled(&a, false);
    EXPECT_TRUE(timer.isIdleTimerDisabled());
    EXPECT_FALSE(timer.isDisabledBy(&a));
    timer.setDisabled(&b, false);
    EXPECT_FALSE(timer.isIdleTimerDisabled());
}

#include "IdleTimerTest.moc"
