// Two pickers in one process over loopback, as two programs on one machine: Alice's sends a
// batch, Bob's receives; one connects to the other by address, and the users accept or decline.
#include "PeerTestSupport.h"

#include "platform/peers/PeerPickerController.h"
#include "platform/peers/PeerPickerScreen.h"
#include "platform/peers/PeerSession.h"
#include "platform/peers/ShownText.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Label.h"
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

// Counts what a picker reports and keeps the session and the peer's id. The counts let a test tell
// one report from two, and none from one.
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

// Searches the widgets of the whole application, so it finds the questions of both pickers
// together. The order of the result means nothing: look an alert up by its title unless there is
// just one.
QList<ui::AlertView*> alertsOnScreen()
{
    QList<ui::AlertView*> shown;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* alert = qobject_cast<ui::AlertView*>(w); alert && alert->isVisible())
            shown.append(alert);
    return shown;
}

// Sorted because the widgets come in no fixed order; a caller sorts its expected titles in the
// same way before comparing.
QStringList questionsOnScreen()
{
    QStringList titles;
    for (ui::AlertView* alert : alertsOnScreen())
        titles << alert->title();
    titles.sort();
    return titles;
}

// Looks through the alert's direct subviews and taps the first button with this title.
// isAlertButton() has to come before the cast, as an alert may have other subviews. A missing
// button is recorded as a failure but does not end the test, so the caller carries on.
void tapAlertButton(ui::AlertView& alert, const QString& title)
{
    for (ui::View* v : alert.subviews())
        if (ui::isAlertButton(v) && static_cast<ui::AlertButton*>(v)->title() == title) {
            testsupport::tap(v);
            return;
        }
    ADD_FAILURE() << "no button " << title.toStdString();
}

// Two pickers, both shown and listening, before each test: Alice's has a batch to send, Bob's has
// none and therefore receives.
class PeerPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::View::setAnimationsInstant(true);
        // Only presenterA is put into a window. Bob's picker is shown over a controller that has
        // none.
        window = std::make_unique<ui::Window>(ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
        presenterA = new ui::ViewController;
        window->setRootViewController(presenterA);
        window->makeKeyAndVisible();
        presenterB = std::make_unique<ui::ViewController>();
        pickerA.setDisplayName("Alice's desk");
        pickerB.setDisplayName("Bob's laptop");
        pickerA.setOutgoingBatch(kBatch);
        pickerA.setDelegate(&logA);
        pickerB.setDelegate(&logB);
        pickerA.show(*presenterA);
        pickerB.show(*presenterB);
        // Lets the pickers finish opening before a test uses them. Bob's port is checked here
        // because most tests connect to it, and zero means that he is not listening.
        testsupport::processEvents();
        ASSERT_NE(pickerB.listeningPort(), 0);
    }
    void TearDown() override
    {
        // Order matters. The delegates go first so that closing reports nothing to the logs, then
        // the pickers close while the controllers they are shown over still exist, and only then
        // do the window and presenterB go. A test may already have closed a picker, so dismiss()
        // is also called on one that is not showing.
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
    static constexpr PeerBatch kBatch{3, 1'234'567};
    // The size is shown in decimal units with one digit after the point: 1,234,567 bytes are
    // 1.234567 MB, shown as 1.2 MB.
    const QString kBatchQuestion = "Alice's desk wants to send 3 files (1.2 MB)";
    std::unique_ptr<ui::Window> window;
    ui::ViewController* presenterA = nullptr;
    std::unique_ptr<ui::ViewController> presenterB;
    // Members are built in the order they are declared, so noBus is already in force when the
    // pickers are made.
    PeerPickerController pickerA, pickerB;
    PickerLog logA, logB;
};

// The receiving user sees the batch in its question whichever side calls; the side that was
// picked is asked too. Nobody is connected before every question is answered.
TEST_F(PeerPickerTest, TheReceiverIsAskedAboutTheBatchWhicheverSideCalls)
{
    // The reason stands between these two parts and depends on the system, so only the beginning
    // and the end are checked.
    EXPECT_TRUE(pickerA.discoveryMessage().startsWith("Programs nearby cannot be listed: "));
    EXPECT_TRUE(pickerA.discoveryMessage().endsWith(". Connect by address."));

    // The number of questions also tells who calls. When Alice calls, only Bob is asked, about the
    // batch. When Bob calls, Alice is asked whether he may connect, and Bob is still asked about
    // the batch.
    const struct {
        const char* caller;
        QStringList questions; // in the order the test answers them
    } cases[] = {
        {"the sender", {kBatchQuestion}},
        {"the receiver", {"Bob's laptop wants to connect", kBatchQuestion}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caller);
        // Both counts start again each round, since the waits below look for exactly one
        // connection per side.
        logA.connects = logB.connects = 0;
        // A successful round ends with both pickers dismissed, so they are shown again. Ports are
        // read after this, because a picker that is not showing has none.
        pickerA.show(*presenterA);
        pickerB.show(*presenterB);
        testsupport::processEvents();
        if (c.questions.size() == 1)
            pickerA.connectToAddress("127.0.0.1", pickerB.listeningPort());
        else
            pickerB.connectToAddress("127.0.0.1", pickerA.listeningPort());
        // Waits for the full number of questions before answering any, so the second case has both
        // alerts up at the same time.
        ASSERT_TRUE(waitUntil([&] { return alertsOnScreen().size() == c.questions.size(); }));
        QStringList expected = c.questions;
        expected.sort();
        EXPECT_EQ(questionsOnScreen(), expected);
        for (const QString& question : c.questions) {
            // In the second case this runs again after Alice has accepted and Bob has not: one
            // answer out of two must not connect anybody.
            EXPECT_EQ(logA.connects + logB.connects, 0) << "nobody is connected before the users answer";
            ui::AlertView* prompt = nullptr;
            // Looked up anew for each question, since answering the one before may have removed
            // its alert.
            for (ui::AlertView* alert : alertsOnScreen())
                if (alert->title() == question)
                    prompt = alert;
            ASSERT_NE(prompt, nullptr) << question.toStdString();
            tapAlertButton(*prompt, "Accept");
            testsupport::processEvents(10);
        }

        ASSERT_TRUE(waitUntil([&] { return logA.connects == 1 && logB.connects == 1; }));
        EXPECT_EQ(logA.session->displayNameForPeer(logA.peerID), "Bob's laptop");
        EXPECT_EQ(logB.session->displayNameForPeer(logB.peerID), "Alice's desk");
        // The receiver's session carries the batch announced by the sender: 3 files and 1,234,567
        // bytes. Bob announced none, so Alice's session has no value here, which is different from
        // a batch of zero files.
        EXPECT_EQ(logB.session->peerSends(), kBatch);
        EXPECT_EQ(logA.session->peerSends(), std::nullopt);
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
        // The log was attached after the connection was made and is still told Connected first, so
        // a late delegate does not miss the state.
        EXPECT_EQ(a.states.first(), PeerConnectionState::Connected);
        // The sessions go before the logs a and b leave scope, because they hold pointers to them.
        logA.session.reset();
        logB.session.reset();
    }
}

// Covers a peer whose first message is sent before the other side has a handler, possibly before
// it has even been handed its session.
TEST_F(PeerPickerTest, AcceptingWithoutAskingAndSpeakingAtOnceLosesNothing)
{
    pickerB.setAcceptsIncomingWithoutAsking(true);
    // The accepting side speaks the moment it has the session: its first message may ride on
    // the same read as its answer to the request.
    struct SpeakAtOnce : PickerLog {
        // The send must come before the base class call: that call moves the session out of s and
        // dismisses the picker.
        void peerPickerControllerDidConnectPeer(PeerPickerController& picker, const QString& id,
                                                std::unique_ptr<PeerSession> s) override
        {
            (void)s->sendDataToAllPeers("first");
            PickerLog::peerPickerControllerDidConnectPeer(picker, id, std::move(s));
        }
    } eager;
    // Takes the place of logB for this test, so Bob's side is read from eager from here on.
    pickerB.setDelegate(&eager);
    // A host name instead of a numeric address, so this call also goes through name lookup.
    pickerA.connectToAddress("localhost", pickerB.listeningPort());
    ASSERT_TRUE(waitUntil([&] { return logA.connects == 1 && eager.connects == 1; }));
    EXPECT_TRUE(alertsOnScreen().isEmpty());
    SessionLog a;
    // By now the message may have been received with nobody to take it. The session holds it until
    // a handler is set, so the wait below still sees it.
    a.attach(*logA.session);
    ASSERT_TRUE(waitUntil([&] { return a.messages.size() == 1; }));
    EXPECT_EQ(a.messages.first(), "first");
    eager.session->disconnectFromAllPeers();
    // Two states are expected, Connected and then Disconnected, so the wait ends when the other
    // side's close has been noticed.
    ASSERT_TRUE(waitUntil([&] { return a.states.size() == 2; }));
    EXPECT_EQ(a.states.last(), PeerConnectionState::Disconnected);
}

// A refusal ends the request, not the picker: the caller reads who declined, and both sides can
// try again without being reopened.
TEST_F(PeerPickerTest, DeclinedRequestLeavesBothPickersOpen)
{
    pickerA.connectToAddress("127.0.0.1", pickerB.listeningPort());
    ASSERT_TRUE(waitUntil([] { return alertsOnScreen().size() == 1; }));
    tapAlertButton(*alertsOnScreen().first(), "Decline");
    ASSERT_TRUE(waitUntil([&] { return pickerA.message().contains("declined"); }));
    EXPECT_EQ(pickerA.message(), "Bob's laptop declined the connection.");
    // Gives a late connection or a second question time to show up before the checks that there is
    // none.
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

// A caller that gives up, or that talks on before it is accepted (what it says would pile up
// while the user thinks), takes the question away.
TEST_F(PeerPickerTest, ACallerThatGivesUpOrTalksOnTakesTheQuestionAway)
{
    // Each case has what the caller does while the question is up, and words that the explanation
    // shown to Bob must contain.
    const struct {
        const char* what;
        std::function<void(QTcpSocket&)> act;
        const char* told;
    } cases[] = {
        {"gives up", [](QTcpSocket& raw) { raw.disconnectFromHost(); }, "closed"},
        {"talks on", [](QTcpSocket& raw) { raw.write(peerstest::framed("Y") + QByteArray(64 * 1024, 'x')); },
         "sent data before it was accepted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, pickerB.listeningPort());
        ASSERT_TRUE(raw.waitForConnected(10'000));
        // Greets as a sender with a batch of its own, which makes Bob's picker raise its question.
        raw.write(peerstest::greeting("Mallory", PeerBatch{1, 10}));
        ASSERT_TRUE(waitUntil([] { return alertsOnScreen().size() == 1; }));
        c.act(raw);
        // The alert must go away without anybody tapping it; Bob learns the reason from the
        // picker's message, which names the caller.
        ASSERT_TRUE(waitUntil([] { return alertsOnScreen().isEmpty(); }));
        EXPECT_TRUE(pickerB.message().contains("Mallory")) << pickerB.message().toStdString();
        EXPECT_TRUE(pickerB.message().contains(c.told)) << pickerB.message().toStdString();
        EXPECT_TRUE(pickerB.isShowing());
        EXPECT_EQ(logB.connects, 0);
    }
}

// Many callers at once raise one question: the others are told at once that it is busy, and
// let go. Once the question is answered, the next caller is asked.
TEST_F(PeerPickerTest, OneQuestionAtATimeAndTheOthersAreToldBusy)
{
    std::vector<std::unique_ptr<QTcpSocket>> callers;
    for (int i = 0; i < 6; ++i) {
        auto& raw = callers.emplace_back(std::make_unique<QTcpSocket>());
        raw->connectToHost(QHostAddress::LocalHost, pickerB.listeningPort());
        // waitForConnected() does not run the event loop, so Bob's picker handles none of the six
        // before all of them are connected.
        ASSERT_TRUE(raw->waitForConnected(10'000));
        raw->write(peerstest::greeting("Mallory " + QByteArray::number(i), PeerBatch{1, 10}));
    }
    // What each caller has read so far. It is kept between polls because an answer can arrive in
    // several pieces.
    QList<QByteArray> heard(callers.size());
    // Bob's greeting as a receiver, then the busy answer in a frame of its own.
    const QByteArray busy = peerstest::greeting("Bob's laptop") + peerstest::framed("B");
    const auto turnedAway = [&] {
        qsizetype count = 0;
        for (size_t i = 0; i < callers.size(); ++i) {
            heard[i] += callers[i]->readAll();
            // A caller counts once it is both disconnected and has read exactly the busy bytes.
            // The condition adds 1 or 0, and is worked out anew on each poll.
            count += callers[i]->state() == QAbstractSocket::UnconnectedState && heard[i] == busy;
        }
        return count;
    };
    // Five of the six must be turned away while the question is still unanswered.
    ASSERT_TRUE(waitUntil([&] { return turnedAway() == qsizetype(callers.size()) - 1; }));
    testsupport::processEvents(10);
    ASSERT_EQ(alertsOnScreen().size(), 1);
    const QString asked = alertsOnScreen().first()->title();
    // Which of the six is asked about is not fixed, so only the common start of their names is
    // checked.
    EXPECT_TRUE(asked.startsWith("Mallory ")) << asked.toStdString();

    tapAlertButton(*alertsOnScreen().first(), "Decline");
    QTcpSocket next;
    next.connectToHost(QHostAddress::LocalHost, pickerB.listeningPort());
    ASSERT_TRUE(next.waitForConnected(10'000));
    next.write(peerstest::greeting("Trent", PeerBatch{1, 10}));
    // The title is checked as well as the count, so the declined alert cannot be mistaken for the
    // new one if it is still on screen.
    ASSERT_TRUE(waitUntil([] { return alertsOnScreen().size() == 1 && alertsOnScreen().first()->title().startsWith("Trent"); }));
    EXPECT_EQ(logB.connects, 0);
}

// The question and the list show a peer's chosen name as it is shown everywhere.
TEST_F(PeerPickerTest, APeersChosenNameIsShownFitInTheQuestionAndTheList)
{
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, pickerB.listeningPort());
    ASSERT_TRUE(raw.waitForConnected(10'000));
    // Has markup, a line break, a character that reverses the direction of the text, and far more
    // letters than are shown.
    const QString chosen = "<i>Mallory</i>\n\u202E" + QString(200, u'y');
    raw.write(peerstest::greeting(chosen.toUtf8(), PeerBatch{2, 2048}));
    ASSERT_TRUE(waitUntil([] { return alertsOnScreen().size() == 1; }));
    // 2048 bytes are 2.048 kB in decimal units, shown as 2.0 kB.
    EXPECT_EQ(alertsOnScreen().first()->title().toStdString(), (shownText(chosen) + " wants to send 2 files (2.0 kB)").toStdString());
    EXPECT_EQ(shownText(chosen).size(), kShownNameLength);
    // The y follows the closing tag directly: the line break and the direction character are
    // dropped, while the markup stays as plain text.
    EXPECT_TRUE(shownText(chosen).startsWith("<i>Mallory</i>y"));

    // The screen asks these functions for what it shows, so it can be given one made-up peer
    // without a picker or a network.
    PeerPickerScreen::Model model;
    model.nearby = [&] { return QList<NearbyPeer>{{chosen, "127.0.0.1", 1}}; };
    model.discoveryProblem = model.message = model.ownAddress = [] { return QString(); };
    PeerPickerScreen screen(std::move(model));
    (void)screen.view();
    ui::TableView table;
    // The unique_ptr deletes the cell at the end of the test. It is declared after the table, so
    // the cell goes first.
    std::unique_ptr<ui::TableViewCell> cell(screen.tableViewCellForRowAtIndexPath(table, ui::indexPathForRow(0, 0)));
    EXPECT_EQ(cell->textLabel()->text(), shownText(chosen));
}

// What knocks on the port without speaking our greeting is let go, and the picker stays.
TEST_F(PeerPickerTest, StrangersAndOtherVersionsAreTurnedAway)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray answer; // what the stranger reads back after our own greeting
    };
    // Frames begin with a four-byte length. The letters "GET " read that way give 1,195,725,856,
    // and the second case claims 2,147,483,647 bytes but sends 64. Both must be turned away on the
    // length, as the rest would never come.
    const QList<Case> cases{
        {"an HTTP request", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", {}},
        {"a huge frame", QByteArray("\x7f\xff\xff\xff", 4) + QByteArray(64, 'x'), {}},
        {"a later version", peerstest::greeting("Future", PeerBatch{1, 1}, 3), peerstest::framed("V")},
        // The first version's greeting cannot say what a sender sends, so the receiver could not
        // ask about it: refused as another version, as the first version refuses ours.
        {"the first version", peerstest::greeting("Past", std::nullopt, 1), peerstest::framed("V")},
    };
    // With no question in the way, a stranger that passed the checks would connect at once and be
    // counted below.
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
        // The picker sends its own greeting to whoever connects, even to one that is then refused.
        // What follows differs: nothing for bytes that are no greeting, and the version answer for
        // a greeting of another version.
        EXPECT_TRUE(received.startsWith(peerstest::greeting("Bob's laptop")));
        EXPECT_EQ(received.mid(peerstest::greeting("Bob's laptop").size()), c.answer);
        EXPECT_EQ(logB.connects, 0);
        EXPECT_TRUE(pickerB.isShowing());
    }
}

TEST_F(PeerPickerTest, AClosedPortOrABadAddressIsToldToTheUser)
{
    // Listening and closing again yields a port number that was free a moment ago, so connecting
    // to it should be refused.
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
    // reply is all that the called side sends, and told is what Alice must be able to read.
    struct Case {
        const char* name;
        QByteArray reply;
        const char* told;
    };
    // In the sender case the other side accepts, yet its greeting carries a batch like Alice's:
    // two senders have nobody to receive, so the acceptance does not count.
    const QList<Case> cases{
        {"a later version's greeting", peerstest::greeting("Future", std::nullopt, 3), "another version"},
        {"a refusal of our version", peerstest::greeting("Past") + peerstest::framed("V"), "Past uses another version"},
        {"an unknown answer", peerstest::greeting("Odd") + peerstest::framed("?"), "does not understand"},
        {"a busy answer", peerstest::greeting("Carol") + peerstest::framed("B"), "Carol is answering another request"},
        {"another sender", peerstest::greeting("Twin", PeerBatch{1, 1}) + peerstest::framed("Y"), "Twin is sending too"},
        {"a web server", "HTTP/1.1 400 Bad Request\r\n\r\n", "not a Tessadrive program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        // Answers as soon as the connection arrives, without reading Alice's greeting. The
        // accepted socket belongs to the server and goes with it at the end of the round.
        QObject::connect(&server, &QTcpServer::newConnection, [&] { server.nextPendingConnection()->write(c.reply); });
        // The picker is not shown again between rounds, as a failed attempt leaves it open. The
        // expected words differ from case to case, so a message left from the round before cannot
        // end the wait.
        pickerA.connectToAddress("127.0.0.1", server.serverPort());
        ASSERT_TRUE(waitUntil([&] { return pickerA.message().contains(c.told); })) << pickerA.message().toStdString();
        EXPECT_EQ(logA.connects, 0);
        EXPECT_TRUE(pickerA.isShowing());
    }
}

TEST_F(PeerPickerTest, CancelClosesThePickerAndStopsListening)
{
    // Read before the picker closes, since the port is reported as zero afterwards.
    const quint16 port = pickerA.listeningPort();
    pickerA.dismiss();
    EXPECT_FALSE(pickerA.isShowing());
    EXPECT_EQ(pickerA.listeningPort(), 0);
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, port);
    // Connecting to the old number shows that the listening socket itself is closed, not just that
    // its number is no longer reported.
    EXPECT_FALSE(raw.waitForConnected(5'000));
}

} // namespace
