/*
 * Gives test fixtures the steps for running a real server: choose a port, launch, poll until it
 * accepts connections, talk to it, and stop it. The launch callback passed to launchOnAFreePort()
 * reports failure as text, and that text decides whether another attempt is made. Readiness is
 * probed with a throwaway LoopbackSocket, the same class that serves for exchanges. Waits on
 * sockets and processes are bounded, so a stuck server fails a test instead of hanging it.
 */
#include "support/ServerProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace testsupport {

namespace {
constexpr int kStartAttempts = 3;
}

LoopbackSocket::LoopbackSocket(quint16 port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    // On Linux the send time-out also bounds connect(), so both must be set before it.
    timeval guard{10, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

LoopbackSocket::~LoopbackSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The answer ends only when the peer closes, so the request has to make it do so. A peer that
// answers but keeps the connection open runs into the receive time-out and counts as a failure.
bool LoopbackSocket::exchange(const QByteArray& request)
{
    // MSG_NOSIGNAL turns a write to a closed peer into an error; SIGPIPE would otherwise end the
    // test process. A partial send fails too.
    if (!m_connected || ::send(m_fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
        return false;
    char buffer[4096];
    qint64 got = 0;
    for (ssize_t n; (n = ::recv(m_fd, buffer, sizeof buffer, 0)) != 0;) {
        if (n < 0)
            return false;
        got += n;
    }
    return got > 0;
}

QByteArray LoopbackSocket::greeting()
{
    QByteArray line;
    // A greeting is one short line; a peer that sends more without a line end is not ours.
    for (char c; m_connected && line.size() < 1024 && ::recv(m_fd, &c, 1, 0) == 1;) {
        if (c == '\n')
            return line.endsWith('\r') ? line.chopped(1) : line;
        line += c;
    }
    return QByteArray();
}

quint16 freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    // The port stays zero, which makes the kernel pick an unused one; getsockname() then tells
    // which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

void endsWithItsTest(QProcess& server)
{
    // The modifier runs in the child before it executes the program, so this must be called before
    // the server is started.
    server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

bool waitUntilAnswering(QProcess& server, quint16 port, const std::function<bool()>& ready)
{
    const QDeadlineTimer guard(kServerGuardMs);
    while (server.state() != QProcess::NotRunning && !guard.hasExpired()) {
        if (LoopbackSocket(port).connected() && (!ready || ready()))
            return true;
        // Serves as the pause between probes, and returns early if the server exits.
        server.waitForFinished(50);
    }
    return false;
}

void stopServer(QProcess& server)
{
    if (server.state() == QProcess::NotRunning)
        return;
    server.terminate();
    if (!server.waitForFinished(30000)) {
        server.kill();
        server.waitForFinished(30000);
    }
}

QString lastLines(const QString& path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Empty lines are dropped before counting: "a\n\nb\n" with two lines asked gives "a\nb".
    QStringList all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (all.size() > lines)
        all = all.mid(all.size() - lines);
    return all.join(QLatin1Char('\n'));
}

QString launchOnAFreePort(const std::function<QString()>& launch)
{
    QString failure;
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        failure = launch();
        // Success is an empty text, which lacks the phrase and so ends the loop like any other
        // failure does.
        if (!failure.contains(QLatin1String("address already in use"), Qt::CaseInsensitive))
            break;
    }
    return failure;
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace testsupport
