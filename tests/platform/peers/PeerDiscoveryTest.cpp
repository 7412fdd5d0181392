// Two pickers find each other through a real service daemon of their own: a private system
// bus and an avahi-daemon on the loopback only, so nothing leaves the machine.
#include "PeerTestSupport.h"

#include "platform/peers/PeerPickerController.h"
#include "platform/peers/PeerPickerScreen.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "support/EventLoop.h"
#include "support/ScopedEnv.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using namespace peers;
using testsupport::waitUntil;

// The daemon keeps its pid file and socket in /run: it gets a /run of its own (a mount
// namespace), so it neither meets nor disturbs a daemon of the machine.
class PrivateAvahi {
public:
    // Starts the bus first and then the daemon that needs it. A failure does not throw: it is kept
    // in m_error, and the caller must check error() before using address.
    explicit PrivateAvahi(const QString& dir)
    {
        const QString bus = peerstest::privateSystemBusPath();
        QDir().mkpath(QFileInfo(bus).path());
        QFile::remove(bus); // left by a bus that was killed
        // A bus of type system denies by default, so the policy must name what is allowed: without
        // the own rule the daemon could not claim org.freedesktop.Avahi, and without the send and
        // receive rules no picker could talk to it.
        writeFile(dir + "/bus.conf", QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="org.freedesktop.Avahi"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)").arg(bus));
        writeFile(dir + "/avahi.conf", QStringLiteral("[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\n"
                                                      "enable-dbus=yes\n[wide-area]\nenable-wide-area=no\n"
                                                      "[publish]\npublish-hinfo=no\npublish-workstation=no\n"));
        m_bus.start("dbus-daemon", {"--nofork", "--config-file=" + dir + "/bus.conf"});
        // waitForStarted() tells that the process runs, not that the bus listens, so the socket
        // file is awaited as well. That works because a leftover file was removed above: an old
        // one would end the wait too early.
        if (!m_bus.waitForStarted() || !waitUntil([&] { return QFile::exists(bus); }, std::chrono::seconds(20))) {
            m_error = "the private bus did not start: " + m_bus.errorString();
            return;
        }
        // Set only once the bus is up; after the early return above it stays empty.
        address = "unix:path=" + bus;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The daemon gets the address through its own environment, so the test process's
        // environment is left as it was.
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", address);
        m_daemon.setProcessEnvironment(env);
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        // The tmpfs covers /run only inside the new mount namespace. unshare and then the shell's
        // exec both replace themselves, so the process held by m_daemon ends up being avahi-daemon
        // itself, and terminate() reaches it directly.
        m_daemon.start("unshare", {"--mount", "sh", "-c",
                                   "mount -t tmpfs tmpfs /run && exec avahi-daemon --no-drop-root --no-chroot "
                                   "--no-rlimits -f '" + dir + "/avahi.conf'"});
        QByteArray log;
        // The output is gathered in log across polls, since the startup line may arrive in pieces.
        // A daemon that exits ends the wait too, instead of using up the 30 seconds.
        const bool up = waitUntil([&] {
            log += m_daemon.readAll();
            return log.contains("Server startup complete") || m_daemon.state() == QProcess::NotRunning;
        }, std::chrono::seconds(30));
        // The wait also succeeds when the daemon has exited, so the log is asked again which of
        // the two happened.
        if (!up || !log.contains("Server startup complete"))
            m_error = "avahi-daemon did not start: " + QString::fromLocal8Bit(log) + m_daemon.errorString();
    }
    ~PrivateAvahi()
    {
        // The daemon stops before the bus it is connected to. Each gets 10 seconds to end by
        // itself, is then killed, and is waited for once more so that the process is gone before
        // its files are removed.
        for (QProcess* p : {&m_daemon, &m_bus}) {
            p->terminate();
            if (!p->waitForFinished(10'000))
                p->kill();
            p->waitForFinished(5'000);
        }
        QFile::remove(peerstest::privateSystemBusPath());
        // rmdir removes only an empty directory, so the socket file has to go first.
        QDir().rmdir(QFileInfo(peerstest::privateSystemBusPath()).path());
    }
    QString error() const { return m_error; }
    QString address;

private:
    static void writeFile(const QString& path, const QString& text)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(text.toUtf8());
    }
    QProcess m_bus, m_daemon;
    QString m_error;
};

// Keeps the session it is handed, which therefore outlives the picker's dismissal in the same
// callback.
struct Connected : PeerPickerControllerDelegate {
    std::unique_ptr<PeerSession> session;
    void peerPickerControllerDidConnectPeer(PeerPickerController& picker, const QString&, std::unique_ptr<PeerSession> s) override
    {
        session = std::move(s);
        picker.dismiss();
    }
    void peerPickerControllerDidCancel(PeerPickerController&) override {}
};

// The picker's screen, shown over `presenter`.
PeerPickerScreen* pickerScreen(ui::ViewController& presenter)
{
    auto* navigation = qobject_cast<ui::NavigationController*>(presenter.modalViewController());
    return navigation ? dynamic_cast<PeerPickerScreen*>(navigation->topViewController()) : nullptr;
}

// Runs the whole path with a real daemon: both pickers announce themselves, each lists the other,
// and selecting a row connects them.
TEST(PeerDiscovery, TwoProgramsFindEachOtherButNotThemselvesAndConnectFromTheList)
{
    ui::View::setAnimationsInstant(true);
    PrivateAvahi avahi(testsupport::currentHome());
    ASSERT_TRUE(avahi.error().isEmpty()) << avahi.error().toStdString();
    // Must be in force before the pickers are shown, as that is when they look for the bus. Being
    // declared after avahi, it is undone before the daemon and the bus are stopped.
    testsupport::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", avahi.address);

    ui::ViewController presenterA, presenterB;
    PeerPickerController pickerA, pickerB;
    Connected logA, logB;
    pickerA.setDelegate(&logA);
    pickerB.setDelegate(&logB);
    pickerA.setDisplayName("Study");
    pickerB.setDisplayName("Kitchen");
    pickerA.setOutgoingBatch(PeerBatch{1, 1}); // one side sends, the other receives
    // With no question raised on this side, the test has no alert to answer before the sessions
    // arrive.
    pickerB.setAcceptsIncomingWithoutAsking(true);
    pickerA.show(presenterA);
    pickerB.show(presenterB);
    EXPECT_TRUE(pickerA.discoveryMessage().isEmpty()) << pickerA.discoveryMessage().toStdString();

    // The lists are compared whole, so a picker that listed itself, or listed the other twice,
    // would fail here, as one that found nobody would.
    ASSERT_TRUE(waitUntil([&] {
        return pickerA.nearbyNames() == QStringList{"Kitchen"} && pickerB.nearbyNames() == QStringList{"Study"};
    })) << pickerA.nearbyNames().join(",").toStdString() << " / " << pickerB.nearbyNames().join(",").toStdString();

    // The user picks the row, as a tap does.
    PeerPickerScreen* screen = pickerScreen(presenterA);
    ASSERT_NE(screen, nullptr);
    auto* table = screen->view()->findChild<ui::TableView*>();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->numberOfRowsInSection(0), 1);
    // Calls the screen's selection handler directly; the table is passed only as the argument the
    // handler expects.
    screen->tableViewDidSelectRowAtIndexPath(*table, ui::indexPathForRow(0, 0));
    ASSERT_TRUE(waitUntil([&] { return logA.session && logB.session; }, std::chrono::seconds(20))) << pickerA.message().toStdString();
    EXPECT_EQ(logA.session->displayNameForPeer(logA.session->peerID()), "Kitchen");

    // The logs are declared after the pickers and so are destroyed before them; clearing the
    // delegates keeps the pickers from calling a log that is gone.
    pickerA.setDelegate(nullptr);
    pickerB.setDelegate(nullptr);
    testsupport::processEvents();
    // The switch is static and would otherwise carry over into later tests of the same process.
    ui::View::setAnimationsInstant(false);
}

} // namespace
