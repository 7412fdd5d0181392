/*
 * Plays a script of FTP steps against one client over loopback sockets. The constructor binds the
 * control listener and starts a thread, where run() accepts the client and hands each step to
 * runStep() until one fails or closes the connection. Socket waits go through waitFor(), which
 * watches the stop flag the destructor sets. A Passive step opens the data listener that later
 * data steps accept on. Results gather in members the thread writes, so the accessors join it
 * before reading them.
 */
#include "support/FakeFtpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Guards against a client that never comes or never closes; a test waits no longer.
constexpr int kGuardMs = 30000;
constexpr int kSliceMs = 100;

int listenOnLoopback(quint16& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The port stays 0, so the kernel picks a free one at bind and getsockname() reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Waits for `events` on fd in short slices so that a stopping server is not held up.
bool waitFor(int fd, short events, const std::atomic<bool>& stop)
{
    // The budget is per call, not per script: 30000 / 100 gives at most 300 slices, and a set stop
    // flag is noticed within about one slice.
    for (int waited = 0; waited < kGuardMs && !stop; waited += kSliceMs) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, kSliceMs);
        // A hang-up or socket error also counts as ready; the caller's own recv or send then
        // reports it.
        if (ready > 0)
            return true;
        if (ready < 0)
            return false;
    }
    return false;
}

int acceptOne(int listener, const std::atomic<bool>& stop)
{
    return waitFor(listener, POLLIN, stop) ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
}

bool sendAll(int fd, QByteArrayView bytes, const std::atomic<bool>& stop)
{
    while (!bytes.isEmpty()) {
        if (!waitFor(fd, POLLOUT, stop))
            return false;
        // MSG_NOSIGNAL turns a write to a departed client into an error return instead of a
        // SIGPIPE that would end the test process.
        const ssize_t sent = ::send(fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        // send() may take only part of the bytes, so the loop goes on with the remainder.
        bytes = bytes.sliced(sent);
    }
    return true;
}

// Appends what comes until the peer closes; false on a guard time-out.
bool readToEnd(int fd, QByteArray& into, const std::atomic<bool>& stop)
{
    char chunk[65536];
    for (;;) {
        if (!waitFor(fd, POLLIN, stop))
            return false;
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            return got == 0;
        into.append(chunk, got);
    }
}

} // namespace

FakeFtpServer::FakeFtpServer(QList<Step> script)
{
    // Listening starts before the thread does, so port() is final once the constructor returns and
    // an early client waits in the backlog.
    m_listener = listenOnLoopback(m_port);
    m_thread = std::thread([this, script = std::move(script)] { run(script); });
}

FakeFtpServer::~FakeFtpServer()
{
    // The flag comes first so that join() returns soon; the listeners are closed only after the
    // thread has stopped using them.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
    if (m_dataListener >= 0)
        ::close(m_dataListener);
}

QStringList FakeFtpServer::faults()
{
    // A later call finds the thread already joined and just returns the result.
    if (m_thread.joinable())
        m_thread.join();
    return m_faults;
}

QByteArray FakeFtpServer::received()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_received;
}

qsizetype FakeFtpServer::flooded()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_flooded;
}

void FakeFtpServer::run(QList<Step> script)
{
    const int control = m_listener >= 0 ? acceptOne(m_listener, m_stop) : -1;
    if (control < 0) {
        m_faults << QStringLiteral("no client connected");
        return;
    }
    bool open = true;
    for (const Step& step : script) {
        if (!runStep(control, step)) {
            open = false;
            break;
        }
        if (step.kind == Step::Close) {
            ::close(control);
            return;
        }
    }
    // Past the script the client may only close.
    QByteArray rest;
    if (open && !readToEnd(control, rest, m_stop))
        m_faults << QStringLiteral("the client did not close the control connection");
    if (!rest.isEmpty())
        m_faults << QStringLiteral("unexpected after the script: ") + QString::fromLatin1(rest);
    ::close(control);
}

bool FakeFtpServer::runStep(int control, const Step& step)
{
    switch (step.kind) {
    case Step::Send:
        return sendAll(control, step.bytes, m_stop);
    case Step::Expect: {
        // Byte by byte, so that nothing of a following command is taken early.
        QByteArray line;
        while (!line.endsWith("\r\n")) {
            char c = 0;
            if (!waitFor(control, POLLIN, m_stop) || ::recv(control, &c, 1, 0) != 1) {
                m_faults << QStringLiteral("expected \"%1\", the client sent \"%2\" and went").arg(QString::fromLatin1(step.bytes), QString::fromLatin1(line));
                return false;
            }
            line.append(c);
        }
        line.chop(2);
        // The match is exact, including case and spaces.
        if (line != step.bytes) {
            m_faults << QStringLiteral("expected \"%1\", got \"%2\"").arg(QString::fromLatin1(step.bytes), QString::fromLatin1(line));
            return false;
        }
        return true;
    }
    case Step::Passive: {
        quint16 port = 0;
        // A repeated Passive step replaces the earlier listener, so the next data step accepts on
        // the port announced last.
        if (m_dataListener >= 0)
            ::close(m_dataListener);
        m_dataListener = listenOnLoopback(port);
        QByteArray reply = step.bytes;
        // PASV splits the port into high and low bytes: 50000 becomes 195 and 80, as 195 * 256 +
        // 80 = 50000.
        reply.replace("{p1}", QByteArray::number(port >> 8)).replace("{p2}", QByteArray::number(port & 0xff));
        return m_dataListener >= 0 && sendAll(control, reply, m_stop);
    }
    case Step::DataSend:
    case Step::DataReceive:
    case Step::DataHold: {
        const int data = m_dataListener >= 0 ? acceptOne(m_dataListener, m_stop) : -1;
        if (data < 0) {
            m_faults << QStringLiteral("no data connection came");
            return false;
        }
        QByteArray got;
        const bool ok = step.kind == Step::DataSend ? sendAll(data, step.bytes, m_stop) : readToEnd(data, got, m_stop);
        // What arrives during a DataHold is dropped, so received() joins the bytes of DataReceive
        // steps only.
        if (step.kind == Step::DataHold)
            got.clear();
        ::close(data);
        std::lock_guard lock(m_mutex);
        m_received += got;
        return ok;
    }
    case Step::Flood: {
        const QByteArray chunk(64 * 1024, 'x');
        // Whole chunks are sent, so from zero a count of 100000 ends at 131072. A client that
        // leaves midway ends the loop but does not fail the step.
        while (m_flooded < step.count && sendAll(control, chunk, m_stop))
            m_flooded += chunk.size();
        return true;
    }
    case Step::Pause:
        // The pause is rounded up to whole slices: 250 ms sleeps three times, about 300 ms.
        for (qsizetype waited = 0; waited < step.count && !m_stop; waited += kSliceMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
        return !m_stop;
    case Step::Hold: {
        QByteArray rest;
        readToEnd(control, rest, m_stop);
        // Returning false ends the script without recording a fault, and run() then skips its
        // final read.
        return false;
    }
    case Step::Close:
        // run() closes the descriptor itself after this step.
        return true;
    }
    return false;
}

} // namespace testsupport
