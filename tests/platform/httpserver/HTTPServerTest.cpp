// The listening server: its port, its start and stop, and connections that misbehave.
#include "ServerFixture.h"
#include "platform/foundation/Clock.h"
#include "support/EventLoop.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

using namespace httptest;
using namespace std::chrono_literals;

namespace {

class HTTPServerTest : public ServerTest {};

TEST(HTTPServerPortTest, AnyConfiguredPortGives8080UnlessTheTestSettingSaysOtherwise)
{
    httpserver::HTTPServer server;
    server.setPort(1234);
    // Another run may hold the port for a moment; it is the port that matters here.
    testsupport::waitUntil([&] { return server.start().has_value(); }, 30s);
    ASSERT_TRUE(server.isRunning());
    EXPECT_EQ(server.port(), 8080);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, 8080);
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.connectionCount() == 1; }));
    server.stop();

    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 chosen = probe.serverPort();
    probe.close();
    foundation::UserDefaults::standardUserDefaults().setInteger(chosen, QStringLiteral("WebServerTestPort"));
    server.setPort(1234);
    ASSERT_TRUE(server.start().has_value());
    EXPECT_EQ(server.port(), chosen);
}

TEST(HTTPServerPortTest, APortInUseIsReportedAndNothingListens)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any));
    foundation::UserDefaults::standardUserDefaults().setInteger(holder.serverPort(), QStringLiteral("WebServerTestPort"));
    httpserver::HTTPServer server;
    const auto started = server.start();
    ASSERT_FALSE(started.has_value());
    EXPECT_TRUE(started.error().message.startsWith("Could not start server. Error: ")) << qPrintable(started.error().message);
    EXPECT_FALSE(started.error().message.endsWith(": "));
    EXPECT_FALSE(server.isRunning());
}

TEST_F(HTTPServerTest, StopClosesOpenConnectionsAndAStartAfterItServes)
{
    putFile("a.bin", 10);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.connectionCount() == 1; }));
    server.stop();
    EXPECT_FALSE(server.isRunning());
    EXPECT_TRUE(testsupport::waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    ASSERT_TRUE(server.start().has_value());
    EXPECT_EQ(curl({"-o", "/dev/null", "-w", "%{http_code}", url("/a.bin")}).out, "200");
}

TEST_F(HTTPServerTest, AHookMayStopTheServer)
{
    putFile("a.bin", 10);
    probe.stopServer = true;
    const RawReply reply = rawRequest("GET /a.bin HTTP/1.1\r\n\r\n", 10);
    EXPECT_TRUE(reply.closed);
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(HTTPServerTest, TwoHundredIdleConnectionsDoNotKeepANewClientWaiting)
{
    const QByteArray bytes = putFile("a.bin", 4096);
    // From ten addresses, each within its share.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 200; ++i)
        idle.push_back(connectFrom(QStringLiteral("127.0.1.%1").arg(i % 10 + 1).toLatin1()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.connectionCount() == 200; })) << server.connectionCount();
    // Half of them in the middle of a head.
    for (int i = 0; i < 100; ++i)
        idle[size_t(i)]->write("GET /a.bin HTTP/1.1\r\nHost:");
    EXPECT_EQ(curl({url("/a.bin")}).out, bytes);
    EXPECT_EQ(server.connectionCount(), 200);
}

TEST_F(HTTPServerTest, ConnectionsBeyondTheCapsAreClosedAtOnceUnread)
{
    using httpserver::HTTPServer;
    putFile("a.bin", 10);
    const auto fetchFrom = [&](const char* address) {
        return curl({"--interface", address, "-o", "/dev/null", "-w", "%{http_code}", url("/a.bin")}).out;
    };
    const auto refused = [&](const char* address) {
        auto extra = connectFrom(address);
        extra->write("GET /a.bin HTTP/1.1\r\n\r\n");
        const bool closed = testsupport::waitUntil([&] { return extra->state() == QAbstractSocket::UnconnectedState; });
        return closed && extra->readAll().isEmpty();
    };
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < HTTPServer::maxConnectionsPerAddress; ++i)
        held.push_back(connectFrom("127.0.0.2"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.connectionCount() == HTTPServer::maxConnectionsPerAddress; }));
    EXPECT_TRUE(refused("127.0.0.2")) << "one more from a full address";
    EXPECT_EQ(fetchFrom("127.0.0.3"), "200") << "another address is served meanwhile";

    // Further addresses fill the server; then nobody new gets in until somebody leaves.
    for (int i = HTTPServer::maxConnectionsPerAddress; i < HTTPServer::maxConnections; ++i)
        held.push_back(connectFrom(QStringLiteral("127.0.2.%1").arg(i / HTTPServer::maxConnectionsPerAddress).toLatin1()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.connectionCount() == HTTPServer::maxConnections; }));
    EXPECT_TRUE(refused("127.0.0.4"));
    EXPECT_EQ(server.connectionCount(), HTTPServer::maxConnections);
    held.front()->abort();
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.connectionCount() == HTTPServer::maxConnections - 1; }));
    EXPECT_EQ(fetchFrom("127.0.0.4"), "200");
}

namespace {

// The lowest descriptor limit that leaves `spare` descriptors free.
rlim_t limitLeaving(int spare)
{
    for (int fd = 0;; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && spare-- == 0)
            return rlim_t(fd);
}

// Descriptors on /dev/null in every gap below the highest one open, so that a limit counted by
// limitLeaving lies above all of them: with gaps low down it would fall below the number of
// descriptors the event loop polls, and poll() refuses to run at all (EINVAL) while it holds.
class GapsFilled {
public:
    GapsFilled()
    {
        int highest = -1;
        for (int fd = 0; fd < 4096; ++fd)
            if (fcntl(fd, F_GETFD) != -1)
                highest = fd;
        for (int fd = 0; fd < highest; ++fd)
            if (fcntl(fd, F_GETFD) == -1) {
                const int filler = open("/dev/null", O_RDONLY | O_CLOEXEC);
                if (filler >= 0)
                    m_fillers.push_back(filler);
            }
    }
    ~GapsFilled()
    {
        for (int fd : m_fillers)
            close(fd);
    }
    GapsFilled(const GapsFilled&) = delete;
    GapsFilled& operator=(const GapsFilled&) = delete;

private:
    std::vector<int> m_fillers;
};

} // namespace

TEST_F(HTTPServerTest, OutOfDescriptorsAcceptingPausesUntilAConnectionClosesOrAMomentHasPassed)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens a pipe to check an object's type: with no descriptor left
    // it reports every virtual call as one on a broken object.
    GTEST_SKIP() << "needs descriptors the sanitizer runtime takes";
#endif
    foundation::ManualClock clock;
    restartWith(clock);
    // Holds connections in a process of its own, whose descriptors do not count here.
    const QString script = QStringLiteral(R"py(
import socket, sys
held = []
for line in sys.stdin:
    word, *n = line.split()
    if word == "open":
        held += [socket.create_connection(("127.0.0.1", int(sys.argv[1]))) for _ in range(int(n[0]))]
    else:
        held.pop(0).close()
    print(word, flush=True)
)py");
    QProcess holder;
    holder.start("python3", {"-c", script, QString::number(server.port())});
    ASSERT_TRUE(holder.waitForStarted());
    const auto tell = [&](const char* command) {
        holder.write(command);
        EXPECT_TRUE(testsupport::waitUntil([&] { return holder.canReadLine(); }));
        holder.readLine();
    };
    rlimit normal{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &normal), 0);
    const auto restore = qScopeGuard([&] { setrlimit(RLIMIT_NOFILE, &normal); });
    const auto limitTo = [&](rlim_t limit) {
        rlimit low = normal;
        low.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    };

    // A loaded machine may deliver the waiting connections' notice a few turns late: the server
    // must have met the limit before it is lifted, or the test sees nothing of the pause.
    const auto settleWhileLimited = [] {
        testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    };

    // Room for two: the third accept fails, and the rest wait in the queue.
    const GapsFilled gapsFilled;
    limitTo(limitLeaving(2));
    tell("open 5\n");
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.connectionCount() == 2; }));
    settleWhileLimited();
    setrlimit(RLIMIT_NOFILE, &normal);
    testsupport::processEvents();
    EXPECT_EQ(server.connectionCount(), 2) << "nothing is accepted while paused";
    tell("close\n");
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.connectionCount() == 4; })) << server.connectionCount();

    // With no connection closing, it tries again after a moment.
    limitTo(limitLeaving(0));
    tell("open 2\n");
    settleWhileLimited();
    setrlimit(RLIMIT_NOFILE, &normal);
    testsupport::processEvents();
    EXPECT_EQ(server.connectionCount(), 4);
    clock.advance(httpserver::HTTPServer::acceptPause);
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.connectionCount() == 6; })) << server.connectionCount();
    holder.closeWriteChannel();
    holder.waitForFinished();
}

TEST_F(HTTPServerTest, AHeadNotInWithinThirtySecondsOrABodyThatStopsClosesTheConnection)
{
    foundation::ManualClock clock;
    restartWith(clock);
    putFile("a.bin", 10);

    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, server.port());
    slow.write("GET /a.bin HTTP/1.1\r\n");
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.connectionCount() == 1; }));
    testsupport::processEvents();
    slow.write("Host: x\r\n"); // trickling does not buy time
    clock.advance(29s);
    testsupport::processEvents();
    EXPECT_EQ(slow.state(), QAbstractSocket::ConnectedState);
    clock.advance(2s);
    EXPECT_TRUE(testsupport::waitUntil([&] { return slow.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(server.connectionCount(), 0);

    // A kept connection waits thirty seconds for its next request, counted from the answer.
    QTcpSocket kept;
    kept.connectToHost(QHostAddress::LocalHost, server.port());
    kept.write("GET /a.bin HTTP/1.1\r\n\r\n");
    QByteArray answer;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        answer += kept.readAll();
        return answer.size() == headOf(answer).size() + 2 + 10;
    }));
    clock.advance(29s);
    testsupport::processEvents();
    EXPECT_EQ(kept.state(), QAbstractSocket::ConnectedState);
    clock.advance(2s);
    EXPECT_TRUE(testsupport::waitUntil([&] { return kept.state() == QAbstractSocket::UnconnectedState; }));

    // A body is given thirty seconds between its pieces (pieces large enough to keep its rate).
    const QByteArray piece(40000, 'b');
    for (const QByteArray method : {"POST", "GET"}) {
        SCOPED_TRACE(method.constData());
        QTcpSocket uploader;
        uploader.connectToHost(QHostAddress::LocalHost, server.port());
        uploader.write(method + " /a.bin HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" + piece);
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.connectionCount() == 1; }));
        testsupport::waitUntil([] { return false; }, 300ms);
        clock.advance(20s);
        uploader.write(piece);
        // Long enough for the server to take the piece in.
        testsupport::waitUntil([] { return false; }, 300ms);
        clock.advance(20s);
        testsupport::processEvents();
        EXPECT_EQ(uploader.state(), QAbstractSocket::ConnectedState);
        clock.advance(11s);
        EXPECT_TRUE(testsupport::waitUntil([&] { return uploader.state() == QAbstractSocket::UnconnectedState; }));
    }
}

TEST_F(HTTPServerTest, ABodyThatTricklesIsCutWhileASlowUploadWithStallsGoesThrough)
{
    foundation::ManualClock clock;
    restartWith(clock);
    putFile("a.bin", 10);
    // An upload at 4 KiB/s that stalls for 25 s once, beside a body sent a byte every 8 s.
    constexpr int pieces = 30;
    const QByteArray piece(int(httpserver::HTTPConnection::postChunkSize), 'u');
    auto upload = connectFrom("127.0.0.2");
    auto trickle = connectFrom("127.0.0.3");
    upload->write("POST /a.bin HTTP/1.1\r\nContent-Length: " + QByteArray::number(pieces * piece.size()) + "\r\n\r\n");
    trickle->write("POST /a.bin HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n");
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.connectionCount() == 2; }));
    testsupport::processEvents();
    std::chrono::seconds elapsed{};
    const auto pass = [&](std::chrono::seconds time) {
        clock.advance(time);
        elapsed += time;
        testsupport::processEvents();
    };
    for (int i = 0; i < pieces; ++i) {
        upload->write(piece);
        ASSERT_TRUE(testsupport::waitUntil([&] { return probe.chunks.size() == i + 1; })) << "piece " << i;
        if (trickle->state() == QAbstractSocket::ConnectedState) {
            trickle->write("x");
            testsupport::waitUntil([&] { return trickle->bytesToWrite() == 0; });
            testsupport::processEvents();
        }
        pass(i == 10 ? std::chrono::seconds(25) : std::chrono::seconds(8));
        if (elapsed.count() >= 40) {
            EXPECT_EQ(trickle->state(), QAbstractSocket::UnconnectedState) << "still there after " << elapsed.count() << " s";
        }
        ASSERT_EQ(upload->state(), QAbstractSocket::ConnectedState) << "cut after " << elapsed.count() << " s";
    }
    QByteArray answer;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        answer += upload->readAll();
        return answer.contains("\r\n\r\n");
    }));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 ")) << answer.constData();
}

TEST_F(HTTPServerTest, AClientThatDoesNotReadHoldsLittleAndBlocksNoOther)
{
    putFile("small.bin", 100);
    // Reads the head, then nothing until told; then the rest, which it checks.
    const QString script = QStringLiteral(R"py(
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
s.sendall(b"GET /generated HTTP/1.1\r\n\r\n")
head = b""
while b"\r\n\r\n" not in head:
    head += s.recv(1)
print("head", flush=True)
sys.stdin.readline()
length = int([l for l in head.split(b"\r\n") if l.lower().startswith(b"content-length")][0].split(b":")[1])
got, ok = 0, True
while got < length:
    b = s.recv(1 << 20)
    if not b:
        break
    ok = ok and all(b[i] == (got + i) % 251 for i in range(0, len(b), 4099))
    got += len(b)
print(got, ok)
)py");
    QProcess slow;
    slow.start("python3", {"-c", script, QString::number(server.port())});
    ASSERT_TRUE(testsupport::waitUntil([&] { return slow.canReadLine(); }, 30s));
    // Let the server go as far as it will while the client reads nothing.
    testsupport::waitUntil([] { return false; }, 1s);
    EXPECT_LT(probe.generatedRead, 64ull << 20) << "the server stops reading when the socket stops draining";
    EXPECT_EQ(curl({"-o", "/dev/null", "-w", "%{http_code}", url("/small.bin")}).out, "200");

    slow.readLine();
    slow.write("go\n");
    ASSERT_TRUE(testsupport::waitUntil([&] { return slow.state() == QProcess::NotRunning; }, 120s));
    EXPECT_EQ(slow.readAll().trimmed(), QByteArray::number(probe.generatedLength) + " True");
    EXPECT_LE(probe.largestRead, httpserver::HTTPConnection::responsePieceSize);
}

} // namespace

namespace {

// A client of a large file that reads the head, then nothing until it is told on its input,
// then the rest, or until the server closes. Prints "head" once it has the head, then what it
// got in all, whether it ended early, and the SHA-256 of the bytes.
const char* kPausingReader = R"py(
import hashlib, socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
s.sendall(("GET %s HTTP/1.1\r\n\r\n" % sys.argv[2]).encode())
data = b""
while b"\r\n\r\n" not in data:
    data += s.recv(1)
head, body = data.split(b"\r\n\r\n", 1)
print("head", flush=True)
if sys.stdin.readline().strip() == "leave":
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
    s.close()
    sys.exit(0)
length = int([l for l in head.split(b"\r\n") if l.lower().startswith(b"content-length")][0].split(b":")[1])
digest, got, cut = hashlib.sha256(body), len(body), False
while got < length:
    try:
        b = s.recv(1 << 20)
    except ConnectionResetError:
        b = b""
    if not b:
        cut = True
        break
    digest.update(b)
    got += len(b)
print(got, "cut" if cut else "whole", digest.hexdigest())
)py";

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

// A file far larger than the socket's buffers goes out in many waits for the client: each must
// resume where the last stopped, and none may hold up another connection.
TEST_F(HTTPServerTest, AFileForASlowClientArrivesWholeWhileOthersAreServed)
{
    const QByteArray big = putFile("big.bin", 48 << 20);
    putFile("small.bin", 100);
    QProcess slow;
    slow.start("python3", {"-c", kPausingReader, QString::number(server.port()), "/big.bin"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return slow.canReadLine(); }, 30s));
    slow.readLine();
    // While the first client reads nothing, its socket fills and the server waits on it.
    EXPECT_EQ(curl({"-o", "/dev/null", "-w", "%{http_code}", url("/small.bin")}).out, "200");
    slow.write("go\n");
    ASSERT_TRUE(testsupport::waitUntil([&] { return slow.state() == QProcess::NotRunning; }, 120s));
    EXPECT_EQ(slow.readAll().trimmed(), QByteArray::number(big.size()) + " whole " + sha256(big));
}

// The length is promised in the head: a file that shrinks meanwhile cannot keep it, and the
// client must see the answer cut, not a short body followed by the next answer.
TEST_F(HTTPServerTest, AFileThatShrinksMidAnswerCutsTheConnection)
{
    putFile("big.bin", 48 << 20);
    QProcess slow;
    slow.start("python3", {"-c", kPausingReader, QString::number(server.port()), "/big.bin"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return slow.canReadLine(); }, 30s));
    slow.readLine();
    ASSERT_TRUE(QFile::resize(QDir(root).filePath("big.bin"), 1 << 20));
    slow.write("go\n");
    ASSERT_TRUE(testsupport::waitUntil([&] { return slow.state() == QProcess::NotRunning; }, 120s));
    const QList<QByteArray> result = slow.readAll().trimmed().split(' ');
    ASSERT_EQ(result.size(), 3);
    EXPECT_LT(result[0].toLongLong(), 48 << 20);
    EXPECT_EQ(result[1], "cut");
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.connectionCount() == 0; }));
}

// A client that goes away in the middle of a file is forgotten; the server, and the program it
// runs in, go on.
TEST_F(HTTPServerTest, AClientThatLeavesMidFileIsForgotten)
{
    putFile("big.bin", 48 << 20);
    const QByteArray small = putFile("small.bin", 100);
    QProcess leaving;
    leaving.start("python3", {"-c", kPausingReader, QString::number(server.port()), "/big.bin"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return leaving.canReadLine(); }, 30s));
    leaving.readLine();
    leaving.write("leave\n");
    ASSERT_TRUE(testsupport::waitUntil([&] { return leaving.state() == QProcess::NotRunning; }, 30s));
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.connectionCount() == 0; }));
    EXPECT_EQ(curl({url("/small.bin")}).out, small);
}
