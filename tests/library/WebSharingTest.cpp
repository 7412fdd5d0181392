// The web-sharing switch's rules through its logic class: the sheet's buttons and modes, the
// server's settings, the bar's texts, the idle timer; against a stand-in server, and against
// the real one for what only sockets show.
#include "library/WebSharing.h"

#include "library/WebSharingServer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/IdleTimer.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// Kept outside the fake server and shared with it, because WebSharing owns each server and the
// tests still read the calls after a stop.
struct ServerLog {
    QList<WebSharing::ServerSettings> starts;
    int stops = 0;
};

// Stands in for the server without opening a socket: the failure and the published name are fixed
// when it is made, and every start and stop goes into the shared log.
class FakeServer : public WebSharing::Server {
public:
    FakeServer(std::shared_ptr<ServerLog> log, std::optional<QString> failure, QString published)
        : m_log(std::move(log))
        , m_failure(std::move(failure))
        , m_published(std::move(published))
    {
    }
    std::expected<void, QString> start(const WebSharing::ServerSettings& settings) override
    {
        // Logged before the failure is looked at, so a start that fails is recorded as well.
        m_log->starts.append(settings);
        if (m_failure)
            return std::unexpected(*m_failure);
        return {};
    }
    void stop() override { ++m_log->stops; }
    // Stays 8080 whatever port the settings carry; the labels expected below contain this number.
    quint16 port() const override { return 8080; }
    QString publishedName() const override { return m_published; }

private:
    std::shared_ptr<ServerLog> m_log;
    std::optional<QString> m_failure;
    QString m_published;
};

class WebSharingTest : public ::testing::Test {
protected:
    // Builds the surroundings WebSharing works in: how to find the address, how to make a server,
    // the shared folder, the host name and the idle timer.
    WebSharing::Platform platform()
    {
        // The lambdas hold the fixture and read its fields when called, so a test sets address,
        // failure or published before it calls start. The idle timer is passed by pointer and must
        // outlive the WebSharing object.
        return {[this] { return address; },
                [this]() -> std::unique_ptr<WebSharing::Server> {
                    // Counts the calls to the factory, which shows whether a start got as far as
                    // making a server and whether an old one was used again.
                    ++made;
                    return std::make_unique<FakeServer>(log, failure, published);
                },
                "/home/u/Documents", "deskhost", &idle};
    }

    QString address = "192.168.1.20";
    std::optional<QString> failure;
    QString published;
    int made = 0;
    std::shared_ptr<ServerLog> log = std::make_shared<ServerLog>();
    sys::IdleTimer idle;
};

TEST(WebSharingSheet, OffersThePhotoLibraryOnlyWithAlbums)
{
    EXPECT_EQ(WebSharing::sheetButtons(false), QStringList({"Share Selected Files", "Share All Files"}));
    EXPECT_EQ(WebSharing::sheetButtons(true),
              QStringList({"Share Selected Files", "Share All Files", "Share Photo Library"}));
}

// The second argument is the number of buttons including Cancel, which is last. Index 2 is
// therefore Cancel on a sheet of three but the photo library on a sheet of four. An index of -1
// chooses nothing either.
TEST(WebSharingSheet, EachButtonChoosesItsModeAndCancelNone)
{
    struct Case {
        int index, buttons;
        std::optional<WebSharing::Mode> mode;
    };
    const Case cases[] = {
        {0, 3, WebSharing::ShareChecked}, {1, 3, WebSharing::ShareAll}, {2, 3, std::nullopt}, // Cancel, no albums
        {0, 4, WebSharing::ShareChecked}, {1, 4, WebSharing::ShareAll}, {2, 4, WebSharing::SharePhotos},
        {3, 4, std::nullopt}, {-1, 4, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebSharing::modeForButton(c.index, c.buttons), c.mode) << c.index << " of " << c.buttons;
}

// The mode goes in as a plain integer, so values outside the enum are possible; 7 gets the photo
// library text instead of an error.
TEST(WebSharingLabels, TheModeChoosesTheText)
{
    const std::pair<int, const char*> cases[] = {
        {WebSharing::ShareAll, "Sharing All @ http://10.0.0.5:8080/"},
        {WebSharing::ShareChecked, "Sharing Selected @ http://10.0.0.5:8080/"},
        {WebSharing::SharePhotos, "Sharing Photo Lib @ http://10.0.0.5:8080/"},
        {7, "Sharing Photo Lib @ http://10.0.0.5:8080/"}, // any other value
    };
    for (const auto& [mode, text] : cases)
        EXPECT_EQ(WebSharing::shareLabel(mode, "10.0.0.5", 8080), text) << mode;
}

// Each name must lead back to its own mode. The match is exact: "all" is known, while "ALL" and an
// empty name give no mode.
TEST(WebSharingLabels, CommandLineNamesOfTheModes)
{
    for (WebSharing::Mode mode : {WebSharing::ShareAll, WebSharing::ShareChecked, WebSharing::SharePhotos})
        EXPECT_EQ(WebSharing::modeNamed(WebSharing::modeName(mode)), mode);
    EXPECT_EQ(WebSharing::modeNamed("all"), WebSharing::ShareAll);
    EXPECT_EQ(WebSharing::modeNamed("ALL"), std::nullopt);
    EXPECT_EQ(WebSharing::modeNamed(""), std::nullopt);
}

TEST_F(WebSharingTest, EachStartMakesANewServerWithTheModesSettingsAndKeepsTheDesktopAwake)
{
    // One object goes through all three rounds, so each start also shows that the stop before it
    // left nothing behind.
    WebSharing sharing(platform());
    struct Case {
        WebSharing::Mode mode;
        QUrl root;
        const char* label;
    };
    // The two file modes share the same root and differ only in their label; the photo mode gets a
    // root made from no path, since it serves no folder.
    const Case cases[] = {
        {WebSharing::ShareAll, QUrl::fromLocalFile("/home/u/Documents"), "Sharing All @ http://192.168.1.20:8080/"},
        {WebSharing::ShareChecked, QUrl::fromLocalFile("/home/u/Documents"), "Sharing Selected @ http://192.168.1.20:8080/"},
        {WebSharing::SharePhotos, QUrl::fromLocalFile(QString()), "Sharing Photo Lib @ http://192.168.1.20:8080/"},
    };
    // Serves as the expected total for both servers made and stops: in round 2 the factory has
    // been called twice and, after the stop, two stops are logged.
    int round = 0;
    for (const Case& c : cases) {
        const auto labels = sharing.start(c.mode);
        ASSERT_TRUE(labels.has_value());
        ++round;
        EXPECT_EQ(made, round) << "a new server at every start";
        const WebSharing::ServerSettings& settings = log->starts.last();
        EXPECT_EQ(settings.type, "_http._tcp.");
        EXPECT_EQ(settings.documentRoot, c.root);
        EXPECT_EQ(settings.name, "deskhost");
        EXPECT_EQ(settings.port, 8080);
        EXPECT_EQ(labels->share, c.label);
        EXPECT_TRUE(labels->bonjour.isEmpty()) << "not published: no name to show";
        EXPECT_TRUE(sharing.isSharing());
        EXPECT_TRUE(idle.isIdleTimerDisabled());

        sharing.stop();
        EXPECT_EQ(log->stops, round);
        EXPECT_FALSE(sharing.isSharing());
        EXPECT_FALSE(idle.isIdleTimerDisabled());
    }
}

TEST_F(WebSharingTest, ThePublishedNameGivesTheSecondAddress)
{
    // Set before start, because the factory copies it into the server it makes. With the name left
    // empty, as in the test before, the second label stays empty.
    published = "deskhost.local";
    WebSharing sharing(platform());
    const auto labels = sharing.start(WebSharing::ShareAll);
    ASSERT_TRUE(labels.has_value());
    EXPECT_EQ(labels->bonjour, "Bonjour @ http://deskhost.local:8080/");
}

// Covers the two ways a start can fail: before a server exists, and inside the server's own start.
// Both must leave sharing off and the idle timer free.
TEST_F(WebSharingTest, NoAddressOrAFailedStartLeavesNothingRunningAndSaysWhy)
{
    // An empty address stands for no network. It is checked before the factory is called, so the
    // count of servers stays at zero.
    address.clear();
    {
        WebSharing sharing(platform());
        const auto started = sharing.start(WebSharing::ShareAll);
        ASSERT_FALSE(started.has_value());
        EXPECT_EQ(started.error().title, "Network Connection Error");
        EXPECT_FALSE(started.error().message.isEmpty());
        EXPECT_EQ(made, 0) << "no server without an address";
        EXPECT_FALSE(sharing.isSharing());
        EXPECT_FALSE(idle.isIdleTimerDisabled());
    }
    address = "192.168.1.20";
    // Now the address is there and the server is made, but its start returns this text. The text
    // must reach the user unchanged as the message, under a fixed title.
    failure = "Could not start server. Error: The bound address is already in use";
    WebSharing sharing(platform());
    const auto started = sharing.start(WebSharing::ShareChecked);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().title, "Could not start server");
    EXPECT_EQ(started.error().message, *failure);
    EXPECT_FALSE(sharing.isSharing());
    EXPECT_FALSE(idle.isIdleTimerDisabled()) << "the desktop may sleep when nothing is shared";
}

TEST_F(WebSharingTest, AnotherHolderOfTheIdleTimerKeepsItsHoldWhenSharingStops)
{
    // Only the address of this variable is used, as the identity of a second holder; its value
    // plays no part.
    int busyAlert = 0;
    idle.setDisabled(&busyAlert, true);
    WebSharing sharing(platform());
    ASSERT_TRUE(sharing.start(WebSharing::ShareAll).has_value());
    // The timer stays disabled as long as one holder remains, so stopping must drop only the hold
    // that sharing took. The timer is free once the other holder lets go too.
    sharing.stop();
    EXPECT_TRUE(idle.isIdleTimerDisabled());
    idle.setDisabled(&busyAlert, false);
    EXPECT_FALSE(idle.isIdleTimerDisabled());
}

// ---------------------------------------------------------------------------------------------
// The real server

class WebSharingOnRealServer : public ::testing::Test {
protected:
    // Runs before each test of this fixture, so a port number written by one test does not carry
    // over to the next.
    void SetUp() override
    {
        // Any free port in place of 8080, which other tests and programs may hold.
        foundation::UserDefaults::standardUserDefaults().setInteger(0, "WebServerTestPort");
    }
    WebSharing::Platform platform()
    {
        // Starts from the platform the program itself uses, so the server is the real one, and
        // replaces only what depends on the machine: the address, the folder and the shared idle
        // timer.
        WebSharing::Platform p = webSharingPlatform();
        p.wifiAddress = [] { return QStringLiteral("127.0.0.1"); };
        p.documentsDirectory = QDir::tempPath();
        p.idleTimer = &idle;
        return p;
    }
    // Tries one connection to this machine and returns the reason when it fails. The enum has no
    // value for success, so UnknownSocketError takes that part.
    static QAbstractSocket::SocketError connectTo(quint16 port)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(5000))
            return QAbstractSocket::UnknownSocketError; // connected
        return socket.error();
    }
    sys::IdleTimer idle;
};

TEST_F(WebSharingOnRealServer, SwitchingOffRefusesNewConnections)
{
    WebSharing sharing(platform());
    const auto labels = sharing.start(WebSharing::ShareAll);
    ASSERT_TRUE(labels.has_value()) << labels.error().message.toStdString();
    // Port 0 lets the system choose, so the real number is known only after the start. It is
    // copied here because it is needed again after the stop.
    const quint16 port = sharing.httpServer()->port();
    ASSERT_NE(port, 0);
    EXPECT_EQ(labels->share, QString("Sharing All @ http://127.0.0.1:%1/").arg(port));
    EXPECT_EQ(connectTo(port), QAbstractSocket::UnknownSocketError) << "accepts while sharing";

    sharing.stop();
    // A refusal, unlike a timeout, means that nothing listens on the port any more.
    EXPECT_EQ(connectTo(port), QAbstractSocket::ConnectionRefusedError);
}

TEST_F(WebSharingOnRealServer, APortTakenFailsTheStartWithTheReason)
{
    // Takes a free port on all interfaces and keeps it until the test ends. Its number then
    // becomes the configured port, so the start must collide with it.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::Any, 0));
    foundation::UserDefaults::standardUserDefaults().setInteger(squatter.serverPort(), "WebServerTestPort");
    WebSharing sharing(platform());
    const auto started = sharing.start(WebSharing::ShareAll);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().title, "Could not start server");
    // The reason comes from the real server here, so the test asks only that there is one and
    // leaves the wording open.
    EXPECT_FALSE(started.error().message.isEmpty());
    EXPECT_FALSE(sharing.isSharing());
    EXPECT_FALSE(idle.isIdleTimerDisabled());
}

} // namespace
