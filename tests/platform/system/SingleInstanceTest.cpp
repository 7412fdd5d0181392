// The running program's end of the hand-over socket and a second start's end of it, with
// peers that misbehave: silent, greedy, too many, or another user's.
#include "platform/system/HandOverWire.h"
#include "platform/system/InstancePlace.h"
#include "platform/system/LocalSocket.h"
#include "platform/system/SingleInstance.h"
#include "support/TestHome.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QString socketPathInHome() { return testsupport::currentHome() + "/hand-over.socket"; }

// An encoding failure becomes an empty array, so a test then fails on the missing answer.
QByteArray frame(const QStringList& arguments) { return sys::encodeHandOver(arguments).value_or(QByteArray()); }

// A peer that speaks to the socket byte by byte as the test says, never blocking the test's
// event loop, where the receiver runs.
class Peer {
public:
    explicit Peer(const QString& path)
        : m_socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))
    {
        const auto address = sys::socketAddress(path);
        // A non-blocking connect to a Unix socket succeeds or fails at once. It needs no accept
        // first: the connection waits in the listener's queue until the event loop runs.
        m_connected = address && ::connect(m_socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    }
    bool connected() const { return m_connected; }
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would end
    // the whole test program. A send that takes only part of the bytes fails the expectation.
    void send(QByteArrayView bytes) { EXPECT_EQ(::send(m_socket.get(), bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size()); }
    // What the receiver answered so far; reading also notices when it closed the connection.
    QByteArray answered()
    {
        char bytes[256];
        ssize_t got;
        while ((got = ::recv(m_socket.get(), bytes, sizeof bytes, 0)) > 0)
            m_answered.append(bytes, got);
        // The loop above ends in one of two ways: EAGAIN means open with nothing more to read,
        // while 0 or another error, such as a reset, means closed. The flag stays set and the
        // answer accumulates, so this can be polled repeatedly.
        m_closed = m_closed || got == 0 || (got < 0 && errno != EAGAIN);
        return m_answered;
    }
    bool closedByReceiver()
    {
        // A close shows only in the result of a read, so the flag is brought up to date first.
        answered();
        return m_closed;
    }

private:
    sys::UniqueFd m_socket;
    bool m_connected = false;
    bool m_closed = false;
    QByteArray m_answered;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    void listen(sys::SingleInstanceLimits limits = {})
    {
        m_instance = std::make_unique<sys::SingleInstance>(socketPathInHome(), limits);
        auto listening = m_instance->listen();
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(listening) << listening.error().message.toStdString();
        QObject::connect(m_instance.get(), &sys::SingleInstance::messageReceived,
                         [this](const QStringList& message) { m_received.append(message); });
    }

    // A second start's hand-over, from another thread while this one runs the receiver.
    std::expected<void, sys::HandOverError> handOver(const QStringList& arguments, std::chrono::milliseconds patience = 10s)
    {
        std::expected<void, sys::HandOverError> result;
        std::atomic<bool> done = false;
        // sendToRunning blocks until it is answered, and the answer comes from the receiver on
        // this thread's event loop, so sending from here would wait for itself. The result is
        // written before the atomic flag is set and read only after the join.
        std::thread sender([&] {
            result = sys::SingleInstance::sendToRunning(socketPathInHome(), arguments, patience);
            done = true;
        });
        // The loop is kept turning 5 s longer than the sender may try, 15 s by default, so the
        // sender reaches its own verdict first.
        testsupport::waitUntil([&] { return done.load(); }, patience + 5s);
        sender.join();
        testsupport::processEvents();
        return result;
    }

    std::unique_ptr<sys::SingleInstance> m_instance;
    QList<QStringList> m_received;
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsArgumentsToTheFirst)
{
    listen();
    const QStringList arguments{"/home/me", "td://auth?&frob=9", "b"};
    const auto delivered = handOver(arguments);
    ASSERT_TRUE(delivered) << delivered.error().message.toStdString();
    EXPECT_EQ(m_received, QList<QStringList>{arguments});
}

TEST_F(SingleInstanceTest, EveryMessageIsTakenHoweverItsBytesCome)
{
    listen();
    Peer both(socketPathInHome());
    ASSERT_TRUE(both.connected());
    // Two messages in one write: the receiver must split them and answer each with its own "ok",
    // hence "okok".
    both.send(frame({"/a", "one"}) + frame({"/b", "two"}));
    EXPECT_TRUE(testsupport::waitUntil([&] { return both.answered() == "okok"; }));

    Peer slow(socketPathInHome());
    const QByteArray trickled = frame({"/c", QString(4000, QLatin1Char('x'))});
    for (const char byte : trickled) {
        // With a turn of the loop after every byte, even the length at the front arrives in
        // pieces, and the receiver has to keep what it has between reads.
        slow.send(QByteArrayView(&byte, 1));
        testsupport::processEvents(1);
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return slow.answered() == "ok" && m_received.size() == 3; }));
    EXPECT_EQ(m_received, (QList<QStringList>{{"/a", "one"}, {"/b", "two"}, {"/c", QString(4000, QLatin1Char('x'))}}));
}

TEST_F(SingleInstanceTest, APeerThatIsNoSecondStartIsCutOffAndOthersStillServed)
{
    QByteArray huge(4, '\0');
    // Announces 4294967294 bytes and sends none of them, so the peer must be dropped on the length
    // alone. The second case has a correct length of 3, but its content is no valid message.
    qToBigEndian(quint32(0xfffffffe), huge.data());
    const QByteArray cases[] = {huge, QByteArray::fromHex("00000003") + "abc"};
    // The idle limit is set as long as 60 s so that the cut-off comes from the bytes sent and not
    // from the peer's silence.
    listen({.maxConnections = 32, .idleTimeout = 60s});
    for (const QByteArray& bytes : cases) {
        Peer peer(socketPathInHome());
        peer.send(bytes);
        EXPECT_TRUE(testsupport::waitUntil([&] { return peer.closedByReceiver(); })) << bytes.toHex().toStdString();
        EXPECT_TRUE(peer.answered().isEmpty());
    }
    EXPECT_TRUE(m_received.isEmpty());
    EXPECT_TRUE(handOver({"/", "after"}));
    EXPECT_EQ(m_received, (QList<QStringList>{{"/", "after"}}));
}

TEST_F(SingleInstanceTest, SilentAndStalledPeersAreLetGo)
{
    listen({.maxConnections = 32, .idleTimeout = 100ms});
    Peer silent(socketPathInHome());
    Peer stalled(socketPathInHome());
    // Nine bytes end well inside the message, so the receiver is left waiting for the rest until
    // the idle limit of 100 ms lets the peer go.
    stalled.send(frame({"/", "never finished"}).first(9));
    EXPECT_TRUE(testsupport::waitUntil([&] { return silent.closedByReceiver() && stalled.closedByReceiver(); }));
    EXPECT_TRUE(m_received.isEmpty());
    EXPECT_TRUE(handOver({"/", "after"}));
}

// Holds `count` idle connections to `path` from a child process until the returned descriptor
// is closed; the child answers on `ready` once all are made.
pid_t holdConnections(const QString& path, int count, int& release)
{
    // Worked out before the fork, since the child may make only plain system calls.
    const auto address = sys::socketAddress(path);
    // The child reports through one pipe and waits on the other. Its read of "hold" ends when the
    // last write end is closed, which is why the child must first close its own copy of that end.
    int ready[2], hold[2];
    if (!address || ::pipe(ready) != 0 || ::pipe(hold) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        // Only plain system calls in the child of a threaded process.
        ::close(ready[0]);
        ::close(hold[1]);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
        }
        ::write(ready[1], "r", 1);
        char byte;
        ::read(hold[0], &byte, 1);
        ::_exit(0);
    }
    ::close(hold[0]);
    ::close(ready[1]);
    char byte;
    ::read(ready[0], &byte, 1);
    ::close(ready[0]);
    release = hold[1];
    return child;
}

int openDescriptors() { return int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()); }

TEST_F(SingleInstanceTest, ManyIdlePeersNeverStopItListening)
{
    listen({.maxConnections = 32, .idleTimeout = 60s});
    int release = -1;
    const pid_t holder = holdConnections(socketPathInHome(), 1100, release);
    ASSERT_GT(holder, 0);
    // A program with few descriptors to spare: running out of them must not end the listening.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    // The 48 spare descriptors cover the 32 connections the receiver may hold, with 16 over for
    // the rest, but come nowhere near the 1100 waiting. Only the soft limit is lowered, so it can
    // be raised again without privileges.
    tight.rlim_cur = rlim_t(openDescriptors() + 48);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    testsupport::processEvents();
    const auto delivered = handOver({"/", "still heard"});
    ::close(release);
    ::waitpid(holder, nullptr, 0);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    // Checked only after the holder is released and the limit restored, because a failed assertion
    // returns at once and would leave both behind for later tests.
    ASSERT_TRUE(delivered) << delivered.error().message.toStdString();
    EXPECT_EQ(m_received, (QList<QStringList>{{"/", "still heard"}}));
}

TEST_F(SingleInstanceTest, WhatAnEarlierRunLeftAtTheSocketPathIsReplaced)
{
    // An ordinary file stands in for the leftover. Binding to a path that exists fails, so
    // listen() has to clear it away first.
    QFile left(socketPathInHome());
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    listen();
    EXPECT_TRUE(handOver({"/", "x"}));
    m_instance.reset();
    EXPECT_FALSE(QFileInfo::exists(socketPathInHome())) << "the socket goes with the program";
}

TEST_F(SingleInstanceTest, WithNobodyListeningTheSecondStartFailsOnceItsPatienceEnds)
{
    // Called directly on this thread, since there is no receiver here whose event loop must run.
    // The first try finds nothing at the path, the second a file that is no socket; both must end
    // in an error.
    EXPECT_FALSE(sys::SingleInstance::sendToRunning(socketPathInHome(), {"/", "x"}, 300ms));
    QFile plain(socketPathInHome());
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const auto result = sys::SingleInstance::sendToRunning(socketPathInHome(), {"/", "x"}, 300ms);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.contains(socketPathInHome())) << result.error().message.toStdString();
}

TEST_F(SingleInstanceTest, AProgramStillStartingIsWaitedFor)
{
    // The timer can fire only once handOver turns the event loop, by which time the sender is
    // already under way. It has to keep trying for these 300 ms, well within its 10 s of patience.
    QTimer::singleShot(300, [this] { listen(); });
    EXPECT_TRUE(handOver({"/", "patient"}));
    EXPECT_EQ(m_received, (QList<QStringList>{{"/", "patient"}}));
}

// Another user, where the tests may become one: as root, a child turns into "nobody".
struct OtherUser {
    uid_t uid;
    gid_t gid;
};
std::optional<OtherUser> otherUser()
{
    // Changing user needs root, and the account must exist; without either the result is empty and
    // the tests that need it skip themselves.
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        return std::nullopt;
    return OtherUser{nobody->pw_uid, nobody->pw_gid};
}

// A folder every user may write in, for a socket another user reaches or makes.
QString sharedFolder()
{
    // The home is opened for others to pass through and the folder for them to create files in.
    // Both modes are set by chmod, which the umask does not affect.
    const QString folder = testsupport::currentHome() + "/shared";
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(testsupport::currentHome()).constData(), 0755);
    ::chmod(QFile::encodeName(folder).constData(), 0777);
    return folder;
}

TEST(SingleInstancePeers, AnotherUsersPeerIsNeitherHeardNorAnswered)
{
    const auto other = otherUser();
    if (!other)
        GTEST_SKIP() << "only root can act as another user";
    const QString path = sharedFolder() + "/hand-over.socket";
    sys::SingleInstance instance(path);
    // The socket's mode is opened to everyone right after this, so the other user's connect
    // succeeds and the refusal has to come from the receiver looking at who is connected.
    ASSERT_TRUE(instance.listen());
    ::chmod(QFile::encodeName(path).constData(), 0666);
    QList<QStringList> received;
    QObject::connect(&instance, &sys::SingleInstance::messageReceived,
                     [&received](const QStringList& message) { received.append(message); });

    const QByteArray message = frame({"/", "/home/me/secret.pdf"});
    const auto address = sys::socketAddress(path);
    ASSERT_TRUE(address);
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first: once setuid has given up root, setgid would be refused. The
        // exit codes tell the failures apart: 10 for changing user, 11 for connecting, 12 for no
        // reaction in 5 s, 13 for being answered.
        if (::setgid(other->gid) != 0 || ::setuid(other->uid) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
            ::_exit(11);
        ::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
        pollfd answer{fd, POLLIN, 0};
        if (::poll(&answer, 1, 5000) != 1)
            ::_exit(12);
        char byte;
        ::_exit(::read(fd, &byte, 1) <= 0 ? 0 : 13); // closed (or reset) without a word
    }
    int status = 0;
    bool exited = false;
    // WNOHANG lets the event loop go on, which the receiver needs in order to drop the peer. The
    // flag remembers a reaped child, because a second waitpid for it would fail and look like one
    // still running.
    ASSERT_TRUE(testsupport::waitUntil([&] { return exited = exited || ::waitpid(child, &status, WNOHANG) == child; }));
    testsupport::processEvents();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(received.isEmpty());
}

TEST(SingleInstancePeers, NothingIsSentToAnotherUsersSocket)
{
    const auto other = otherUser();
    if (!other)
        GTEST_SKIP() << "only root can act as another user";
    const QString path = sharedFolder() + "/squatted.socket";
    const auto address = sys::socketAddress(path);
    ASSERT_TRUE(address);
    // "ready" tells the parent that the child is listening; "report" brings back the number of
    // bytes it was sent.
    int ready[2], report[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Listens as another user, answers "ok" to anything and reports how much it was told.
        if (::setgid(other->gid) != 0 || ::setuid(other->uid) != 0)
            ::_exit(10);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The bind runs after the change of user, so the socket file belongs to the other user.
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 || ::listen(listener, 4) != 0)
            ::_exit(11);
        ::write(ready[1], "r", 1);
        long told = 0;
        const int fd = ::accept(listener, nullptr, nullptr);
        char bytes[4096];
        // Ends on 3 s of quiet, which outlasts the sender's 2 s of patience, or on a closed
        // connection, where poll reports and read returns 0.
        for (pollfd in{fd, POLLIN, 0}; ::poll(&in, 1, 3000) == 1;) {
            const ssize_t got = ::read(fd, bytes, sizeof bytes);
            if (got <= 0)
                break;
            told += got;
            ::send(fd, "ok", 2, MSG_NOSIGNAL);
        }
        ::write(report[1], &told, sizeof told);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(report[1]);
    char byte;
    // The parent has closed its own write end, so if the child gives up early this read returns 0
    // and fails the test where it would otherwise hang.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    const auto sent = sys::SingleInstance::sendToRunning(path, {"/", "td://auth?&frob=72157"}, 2s);
    // Starts at -1 so that a report that never came is not taken for zero bytes.
    long told = -1;
    EXPECT_EQ(::read(report[0], &told, sizeof told), ssize_t(sizeof told));
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(report[0]);
    ASSERT_FALSE(sent);
    EXPECT_TRUE(sent.error().message.contains("another user")) << sent.error().message.toStdString();
    EXPECT_EQ(told, 0) << "not one byte for another user's program";
}

} // namespace
