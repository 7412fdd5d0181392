// Two pickers in one process over loopback, as two programs on one machine: one connects to
// the other by address, whose user accepts or declines.
#include "PeerTestSupport.h"

#include "platform/peers/PeerPickerController.h"
#include "platform/peers/PeerSession.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/EventLoop.h"
#include "support/ScopedEnv.h"
#include "support/TestHome.h"
#include "support/Touch.h"

#include <QApplication>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

using namespace peers;
using peerstest::SessionLog;
using testsupport::waitUntil;

struct PickerLog : PeerPickerControllerDelegate {
    std::unique_ptr<PeerSession> session;
    QString peerID;
    int connects = 0;
    int cancels = 0;
    void peerPickerControllerDidConnectPeer(PeerPickerController& picker, const QString& id,
                                            std::unique_ptr<PeerSession> s) override
    {
        ++connects;
        peerID = id;
        session = std::move(s);
        picker.dismiss(); // as the exchange screen does
    }
    void peerPickerControllerDidCancel(PeerPickerController&) override { ++cancels; }
};

QList<ui::AlertView*> alertsOnScreen()
{
    QList<ui::AlertView*> shown;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* alert = qobject_cast<ui::AlertView*>(w); alert && alert->isVisible())
            shown.append(alert);
    return shown;
}

void tapAlertButton(ui::AlertView& alert, const QString& title)
{
    for (ui::View* v : alert.subviews())
        if (ui::isAlertButton(v) && static_cast<ui::AlertButton*>(v)->title() == title) {
            testsupport::tap(v);
            return;
        }
    ADD_FAILURE() << "no button " << title.toStdString();
}

class PeerPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::View::setAnimationsInstant(true);
        window = std::make_unique<ui::Window>(ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
        presenterA = new ui::ViewController;
        window->setRootViewController(presenterA);
        window->makeKeyAndVisible();
        presenterB = std::make_unique<ui::ViewController>();
        pickerA.setDisplayName("Alice's desk");
        pickerB.setDisplayName("Bob's laptop");
        pickerA.setDelegate(&logA);
        pickerB.setDelegate(&logB);
        pickerA.show(*presenterA);
        pickerB.show(*presenterB);
        testsupport::processEvents();
        ASSERT_NE(pickerB.listeningPort(), 0);
    }
    void TearDown() override
    {
        pickerA.setDelegate(nullptr);
        pickerB.setDelegate(nullptr);
        pickerA.dismiss();
        pickerB.dismiss();
        window.reset();
        presenterB.reset();
        testsupport::processEvents();
        ui::View::setAnimationsInstant(false);
    }

    // No daemon for listing programs nearby: a bus where none listens.
    testsupport::ScopedEnv noBus{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + peerstest::privateSystemBusPath()};
    std::unique_ptr<ui::Window> window;
    ui::ViewController* presenterA = nullptr;
    std::unique_ptr<ui::ViewController> presenterB;
    PeerPickerController pickerA, pickerB;
    PickerLog logA, logB;
};

TEST_F(PeerPickerTest, AcceptedRequestGivesBothSidesAConnectedSession)
{
    EXPECT_TRUE(pickerA.discoveryMessage().startsWith("Programs nearby cannot be listed: "));
    EXPECT_TRUE(pickerA.discoveryMessage().endsWith(". Connect by address."));

    pickerA.connectToAddress("127.0.0.1", pickerB.listeningPort());
    ASSERT_TRUE(waitUntil([] { return alertsOnScreen().size() == 1; }));
    ui::AlertView* prompt = alertsOnScreen().first();
    EXPECT_EQ(prompt->title(), "Alice's desk wants to connect");
    EXPECT_EQ(logA.connects + logB.connects, 0) << "nobody is connected before the user answers";
    tapAlertButton(*prompt, "Accept");

    ASSERT_TRUE(waitUntil([&] { return logA.connects == 1 && logB.connects == 1; }));
    EXPECT_EQ(logA.session->displayNameForPeer(logA.peerID), "Bob's laptop");
    EXPECT_EQ(logB.session->displayNameForPeer(logB.peerID), "Alice's desk");
    EXPECT_EQ(logA.session->peerID(), logA.peerID);
    EXPECT_FALSE(pickerA.isShowing());
    EXPECT_FALSE(pickerB.isShowing());

    SessionLog a, b;
    a.attach(*logA.session);
    b.attach(*logB.session);
    ASSERT_TRUE(logA.session->sendDataToAllPeers("header").has_value());
    ASSERT_TRUE(waitUntil([&] { return b.messages.size() == 1; }));
    ASSERT_TRUE(logB.session->sendDataToAllPeers("m").has_value());
    ASSERT_TRUE(waitUntil([&] { return a.messages.size() == 1; }));
    EXPECT_EQ(b.messages.first(), "header");
    EXPECT_EQ(a.states.first(), PeerConnectionState::Connected);
}

TEST_F(PeerPickerTest, AcceptingWithoutAskingAndSpeakingAtOnceLosesNothing)
{
    pickerB.setAcceptsIncomingWithoutAsking(true);
    // The accepting side speaks the moment it has the session: its first message may ride on
    // the same read as its answer to the request.
    struct SpeakAtOnce : PickerLog {
        void peerPickerControllerDidConnectPeer(PeerPickerController& picker, const QString& id,
                                                std::unique_ptr<PeerSession> s) override
        {
            (void)s->sendDataToAllPeers("first");
            PickerLog::peerPickerControllerDidConnectPeer(picker, id, std::move(s));
        }
    } eager;
    pickerB.setDelegate(&eager);
    pickerA.connectToAddress("localhost", pickerB.listeningPort());
    ASSERT_TRUE(waitUntil([&] { return logA.connects == 1 && eager.connects == 1; }));
    EXPECT_TRUE(alertsOnScreen().isEmpty());
    SessionLog a;
    a.attach(*logA.session);
    ASSERT_TRUE(waitUntil([&] { return a.messages.size() == 1; }));
    EXPECT_EQ(a.messages.first(), "first");
    eager.session->disconnectFromAllPeers();
    ASSERT_TRUE(waitUntil([&] { return a.states.size() == 2; }));
    EXPECT_EQ(a.states.last(), PeerConnectionState::Disconnected);
}

TEST_F(PeerPickerTest, DeclinedRequestLeavesBothPickersOpen)
{
    pickerA.connectToAddress("127.0.0.1", pickerB.listeningPort());
    ASSERT_TRUE(waitUntil([] { return alertsOnScreen().size() == 1; }));
    tapAlertButton(*alertsOnScreen().first(), "Decline");
    ASSERT_TRUE(waitUntil([&] { return pickerA.message().contains("declined"); }));
    EXPECT_EQ(pickerA.message(), "Bob's laptop declined the connection.");
    testsupport::processEvents(10);
    EXPECT_EQ(logA.connects + logB.connects, 0);
    EXPECT_TRUE(pickerA.isShowing());
    EXPECT_TRUE(pickerB.isShowing());
    EXPECT_TRUE(alertsOnScreen().isEmpty());

    // A second try is asked again, and may be accepted.
    pickerA.connectToAddress("127.0.0.1", pickerB.listeningPort());
    ASSERT_TRUE(waitUntil([] { return alertsOnScreen().size() == 1; }));
    tapAlertButton(*alertsOnScreen().first(), "Accept");
    ASSERT_TRUE(waitUntil([&] { return logA.connects == 1 && logB.connects == 1; }));
}

TEST_F(PeerPickerTest, ACallerThatGivesUpTakesTheQuestionAway)
{
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, pickerB.listeningPort());
    ASSERT_TRUE(raw.waitForConnected(10'000));
    raw.write(peerstest::greeting("Mallory"));
    ASSERT_TRUE(waitUntil([] { return alertsOnScreen().size() == 1; }));
    raw.disconnectFromHost();
    ASSERT_TRUE(waitUntil([] { return alertsOnScreen().isEmpty(); }));
    EXPECT_TRUE(pickerB.message().contains("Mallory"));
    EXPECT_TRUE(pickerB.isShowing());
    EXPECT_EQ(logB.connects, 0);
}

// What knocks on the port without speaking our greeting is let go, and the picker stays.
TEST_F(PeerPickerTest, StrangersAndOtherVersionsAreTurnedAway)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray answer; // what the stranger reads back after our own greeting
    };
    const QList<Case> cases{
        {"an HTTP request", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", {}},
        {"a huge frame", QByteArray("\x7f\xff\xff\xff", 4) + QByteArray(64, 'x'), {}},
        {"a later version", peerstest::greeting("Future", 2), peerstest::framed("V")},
    };
    pickerB.setAcceptsIncomingWithoutAsking(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, pickerB.listeningPort());
        ASSERT_TRUE(raw.waitForConnected(10'000));
        raw.write(c.bytes);
        QByteArray received;
        ASSERT_TRUE(waitUntil([&] {
            received += raw.readAll();
            return raw.state() == QAbstractSocket::UnconnectedState;
        }));
        received += raw.readAll();
        EXPECT_TRUE(received.startsWith(peerstest::greeting("Bob's laptop")));
        EXPECT_EQ(received.mid(peerstest::greeting("Bob's laptop").size()), c.answer);
        EXPECT_EQ(logB.connects, 0);
        EXPECT_TRUE(pickerB.isShowing());
    }
}

TEST_F(PeerPickerTest, AClosedPortOrABadAddressIsToldToTheUser)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    pickerA.connectToAddress("127.0.0.1", port);
    ASSERT_TRUE(waitUntil([&] { return pickerA.message().startsWith("Could not connect"); }));
    EXPECT_TRUE(pickerA.message().contains(QString("127.0.0.1:%1").arg(port))) << pickerA.message().toStdString();
    EXPECT_TRUE(pickerA.isShowing());
    EXPECT_EQ(logA.connects, 0);
}

// The picked side answers in a way this program cannot take: no session, and the user is told why.
TEST_F(PeerPickerTest, AnswersThatCannotBeTakenAreExplained)
{
    struct Case {
        const char* name;
        QByteArray reply;
        const char* told;
    };
    const QList<Case> cases{
        {"a later version's greeting", peerstest::greeting("Future", 2), "another version"},
        {"a refusal of our version", peerstest::greeting("Past") + peerstest::framed("V"), "Past uses another version"},
        {"an unknown answer", peerstest::greeting("Odd") + peerstest::framed("?"), "does not understand"},
        {"a web server", "HTTP/1.1 400 Bad Request\r\n\r\n", "not a Tessadrive program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, [&] { server.nextPendingConnection()->write(c.reply); });
        pickerA.connectToAddress("127.0.0.1", server.serverPort());
        ASSERT_TRUE(waitUntil([&] { return pickerA.message().contains(c.told); })) << pickerA.message().toStdString();
        EXPECT_EQ(logA.connects, 0);
        EXPECT_TRUE(pickerA.isShowing());
    }
}

TEST_F(PeerPickerTest, CancelClosesThePickerAndStopsListening)
{
    const quint16 port = pickerA.listeningPort();
    pickerA.dismiss();
    EXPECT_FALSE(pickerA.isShowing());
    EXPECT_EQ(pickerA.listeningPort(), 0);
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(raw.waitForConnected(5'000));
}

} // namespace
