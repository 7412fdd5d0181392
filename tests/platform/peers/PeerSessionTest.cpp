// Sessions over loopback TCP: whole messages in order, and the disconnected state told once.
#include "PeerTestSupport.h"

#include "platform/peers/PeerSession.h"
#include "support/EventLoop.h"

#include <QTcpServer>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

using namespace peers;
using peerstest::SessionLog;
using testsupport::waitUntil;

// Starts each test with two connected sessions in one process, each reporting to its own log.
class PeerSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::tie(a, b) = PeerSession::connectedPair();
        // Making the pair can fail; stopping here keeps attach() from using a null session.
        ASSERT_TRUE(a && b);
        aLog.attach(*a);
        bLog.attach(*b);
        // Both logs hold exactly one state, Connected, when a test starts. The tests count from
        // there and wait for a second one to see a close.
        ASSERT_TRUE(waitUntil([&] { return aLog.states.size() == 1 && bLog.states.size() == 1; }));
    }
    std::unique_ptr<PeerSession> a, b;
    SessionLog aLog, bLog;
};

TEST_F(PeerSessionTest, MessagesArriveWholeAndInOrderBothWays)
{
    EXPECT_EQ(aLog.states, QList<PeerConnectionState>{PeerConnectionState::Connected});
    EXPECT_EQ(a->displayNameForPeer(a->peerID()), "Loopback B");
    // The first five are filled with a letter by position: the empty one would get a, the single
    // byte is b, the megabyte is d. In the burst leftJustified() pads but does not cut: 5 becomes
    // "5....", 600 has width 0 and stays "600", and 1000 is padded to 400 bytes.
    QList<QByteArray> sent;
    for (qsizetype size : {0, 1, 512, 1024 * 1024, 7})
        sent << QByteArray(size, char('a' + sent.size()));
    // A burst: the receiver sees many messages per read, and messages cut across reads.
    for (int i = 0; i < 2000; ++i)
        sent << QByteArray::number(i).leftJustified(i % 600, '.');
    // Both directions are filled before the event loop runs again, so the sessions have to queue
    // 2005 messages each way and accept every send at once.
    for (const QByteArray& message : sent) {
        ASSERT_TRUE(a->sendDataToAllPeers(message).has_value());
        ASSERT_TRUE(b->sendDataToAllPeers(message).has_value());
    }
    ASSERT_TRUE(waitUntil([&] { return bLog.messages.size() == sent.size() && aLog.messages.size() == sent.size(); }));
    // Compared inside EXPECT_TRUE, so a failure does not print a megabyte of data.
    EXPECT_TRUE(bLog.messages == sent);
    EXPECT_TRUE(aLog.messages == sent);
    EXPECT_EQ(bLog.peerIDs.size(), 1) << "every message names the one peer";
}

// Each side closes once, in a round of its own, because closing works the same whichever end of
// the pair does it.
TEST_F(PeerSessionTest, ClosingEitherSideTellsTheOtherOnceAndStopsSending)
{
    for (bool closeA : {true, false}) {
        SCOPED_TRACE(closeA ? "A closes" : "B closes");
        if (!closeA) {
            // The first round closed its pair, so the second needs a new one. The old sessions are
            // replaced before the logs are cleared, so nothing they still report stays in the
            // logs.
            std::tie(a, b) = PeerSession::connectedPair();
            aLog = {}, bLog = {};
            aLog.attach(*a);
            bLog.attach(*b);
        }
        // Bound only after the pair may have been replaced; taken earlier, these would refer to
        // deleted sessions.
        PeerSession& closing = closeA ? *a : *b;
        PeerSession& other = closeA ? *b : *a;
        SessionLog& closingLog = closeA ? aLog : bLog;
        SessionLog& otherLog = closeA ? bLog : aLog;
        ASSERT_TRUE(waitUntil([&] { return otherLog.states.size() == 1; }));
        // What was queued before the close still arrives, ahead of the close.
        ASSERT_TRUE(closing.sendDataToAllPeers("last words").has_value());
        closing.disconnectFromAllPeers();
        // The closing side counts as closed at once, before the event loop runs, although its
        // queued message is still to be delivered.
        EXPECT_FALSE(closing.isConnected());
        EXPECT_FALSE(closing.sendDataToAllPeers("more").has_value());
        ASSERT_TRUE(waitUntil([&] { return otherLog.states.size() == 2; }));
        // Leaves time for a second Disconnected to arrive, which the exact list below would show.
        testsupport::processEvents(10);
        EXPECT_EQ(otherLog.states, (QList<PeerConnectionState>{PeerConnectionState::Connected, PeerConnectionState::Disconnected}));
        EXPECT_EQ(otherLog.messages, QList<QByteArray>{"last words"});
        EXPECT_EQ(closingLog.states.size(), 1) << "the side that closes hears nothing of its own close";
        EXPECT_FALSE(other.isConnected());
        // Sending on a session that the peer has closed returns an error with a text, and does not
        // drop the message silently.
        const auto refused = other.sendDataToAllPeers("x");
        ASSERT_FALSE(refused.has_value());
        EXPECT_FALSE(refused.error().message.isEmpty());
    }
}

// The handlers close or delete the very session that is calling them, so the session must not
// touch itself after a callback that ended it.
TEST_F(PeerSessionTest, DroppingTheSessionInsideItsCallbacksIsSafe)
{
    // The exchange screen lets go of its session when told the peer has gone.
    bLog.onState = [&](PeerConnectionState state) {
        if (state == PeerConnectionState::Disconnected)
            b.reset();
    };
    // Closes on the first message. The second may already have been read together with it and must
    // still be held back.
    bLog.onMessage = [&](const QByteArray&) { b->disconnectFromAllPeers(); };
    ASSERT_TRUE(a->sendDataToAllPeers("one").has_value());
    ASSERT_TRUE(a->sendDataToAllPeers("two").has_value());
    // b closes from inside its handler, and a learns of it over the connection.
    ASSERT_TRUE(waitUntil([&] { return !a->isConnected(); }));
    EXPECT_EQ(bLog.messages, QList<QByteArray>{"one"}) << "nothing is delivered once this side closed";
    // Closing a session that the peer has already closed must do no harm, nor must deleting it
    // afterwards.
    a->disconnectFromAllPeers();
    a.reset();
    testsupport::processEvents();

    // The last message and the close may come in one read: the handler lets go on the message.
    std::tie(a, b) = PeerSession::connectedPair();
    SessionLog last;
    last.attach(*b);
    // Deletes b while it is still handing over a message, with the close possibly waiting in the
    // same read.
    last.onMessage = [&](const QByteArray&) { b.reset(); };
    ASSERT_TRUE(a->sendDataToAllPeers("bye").has_value());
    a->disconnectFromAllPeers();
    ASSERT_TRUE(waitUntil([&] { return !b; }));
    EXPECT_EQ(last.messages, QList<QByteArray>{"bye"});
}

TEST_F(PeerSessionTest, AMessageLargerThanAllowedIsRefusedBeforeSending)
{
    // One byte over the limit. The refusal happens on the sending side before anything is written,
    // so the connection stays usable.
    const auto refused = a->sendDataToAllPeers(QByteArray(PeerSession::maximumMessageSize + 1, 'x'));
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(a->isConnected());
}

// Does not use the fixture, whose setup attaches the logs at once; here b must stay without
// handlers for a while.
TEST(PeerSessionHandlers, MessagesWaitForAHandlerAndNoneIsLost)
{
    auto [a, b] = PeerSession::connectedPair();
    ASSERT_TRUE(a && b);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(a->sendDataToAllPeers(QByteArray::number(i)).has_value());
    a->disconnectFromAllPeers();
    // Lets b receive the five messages and the close while nobody listens.
    testsupport::processEvents(20);
    // The screen sets its handlers only after the picker handed the session over.
    SessionLog log;
    log.attach(*b);
    // The close is told after the held messages, so once the second state is there the messages
    // are complete.
    ASSERT_TRUE(waitUntil([&] { return log.states.size() == 2; }));
    EXPECT_EQ(log.messages, (QList<QByteArray>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(log.states.back(), PeerConnectionState::Disconnected);
}

// A peer that breaks the framing: the session ends, once, and nothing is delivered past it.
TEST(PeerSessionFraming, OversizedOrTruncatedFramesEndTheSession)
{
    // closeAfter tells who ends the connection: with false the session must do so itself because
    // of the bytes it read.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool closeAfter;
    };
    // The smallest length that is not allowed, in the big-endian form used on the wire.
    QByteArray hugeLength(4, Qt::Uninitialized);
    qToBigEndian<quint32>(PeerSession::maximumMessageSize + 1, hugeLength.data());
    // Each case starts with a whole frame, which must still be delivered. The last one announces
    // 16 bytes and sends 3. Its size is given as 7 because the text contains zero bytes, and the
    // literal is split because a, b and c would otherwise be read as part of the hex number.
    const QList<Case> cases{
        {"length above the maximum", peerstest::framed("ok") + hugeLength + QByteArray(100, 'x'), false},
        {"all ones", peerstest::framed("ok") + QByteArray(64, '\xff'), false},
        {"a frame cut short by the close", peerstest::framed("ok") + QByteArray("\0\0\0\x10" "abc", 7), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, server.serverPort());
        // Takes the connection without running the event loop, so the session can be built around
        // the accepted socket.
        ASSERT_TRUE(server.waitForNewConnection(10'000));
        PeerSession session(std::unique_ptr<QTcpSocket>(server.nextPendingConnection()), "raw");
        SessionLog log;
        log.attach(session);
        ASSERT_TRUE(raw.waitForConnected(10'000));
        raw.write(c.bytes);
        // Hands the bytes to the system before the possible close.
        raw.flush();
        if (c.closeAfter)
            raw.disconnectFromHost();
        ASSERT_TRUE(waitUntil([&] { return log.states.size() == 2; }));
        testsupport::processEvents(10);
        EXPECT_EQ(log.messages, QList<QByteArray>{"ok"});
        EXPECT_EQ(log.states, (QList<PeerConnectionState>{PeerConnectionState::Connected, PeerConnectionState::Disconnected}));
        EXPECT_FALSE(session.isConnected());
        // The raw side sees the connection end in all three cases, so a session that gives up on
        // its peer also closes the socket.
        EXPECT_TRUE(waitUntil([&] { return raw.state() == QAbstractSocket::UnconnectedState; }));
    }
}

} // namespace
