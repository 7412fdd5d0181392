#include "SFTP/FLXSocketStream.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

FLXSocketError systemError(const char* method, int number)
{
    return FLXSocketError{number, QStringLiteral("%1: %2").arg(QLatin1String(method), QString::fromLocal8Bit(std::strerror(number)))};
}

void report(std::optional<FLXSocketError>* slot, const char* method, int number)
{
    if (slot && number != 0)
        *slot = systemError(method, number);
}

bool setNonBlocking(int socket, bool nonBlocking)
{
    const int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return false;
    return ::fcntl(socket, F_SETFL, nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

// Waits for `events` on `socket`; `seconds` 0 looks once, below 0 waits without a bound.
bool pollFor(int socket, short events, double seconds)
{
    if (socket < 0)
        return false;
    const QDeadlineTimer deadline = seconds < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                : QDeadlineTimer(qint64(seconds * 1000));
    for (;;) {
        pollfd descriptor{socket, events, 0};
        const qint64 left = deadline.isForever() ? -1 : deadline.remainingTime();
        const int ready = ::poll(&descriptor, 1, left < 0 ? -1 : int(std::min<qint64>(left, 1 << 30)));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

sockaddr_in inetAddress(quint32 address, quint16 port)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(address);
    return where;
}

} // namespace

FLXSocketStream::FLXSocketStream(int socket, double timeout, bool isListening)
    : m_socket(socket)
    , m_buffer(FLXSocketStreamDefaultBufferSize, Qt::Uninitialized)
    , m_timeout(timeout)
    , m_isBlocking(timeout > 0)
    , m_isListening(isListening)
{
}

FLXSocketStream::~FLXSocketStream() { close(); }

std::unique_ptr<FLXSocketStream> FLXSocketStream::listenOnAnyPort() { return listenOnPort(0); }

std::unique_ptr<FLXSocketStream> FLXSocketStream::listenOnPort(quint16 port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return nullptr;
    const int on = 1;
    const sockaddr_in where = inetAddress(INADDR_ANY, port);
    if (::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || ::bind(socket, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 || ::listen(socket, 5) != 0) {
        ::close(socket);
        return nullptr;
    }
    return std::make_unique<FLXSocketStream>(socket, 0, true);
}

std::unique_ptr<FLXSocketStream> FLXSocketStream::connectToAddress(quint32 address, quint16 port, double timeout)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return nullptr;
    // Made without blocking, so that a host that never answers costs the time-out, not the
    // system's minutes.
    const sockaddr_in where = inetAddress(address, port);
    bool connected = setNonBlocking(socket, true);
    if (connected && ::connect(socket, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        connected = errno == EINPROGRESS && pollFor(socket, POLLOUT, timeout > 0 ? timeout : -1);
        int failure = 0;
        socklen_t length = sizeof failure;
        if (connected && (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0))
            connected = false;
    }
    if (connected && timeout > 0)
        connected = setNonBlocking(socket, false);
    if (!connected) {
        ::close(socket);
        return nullptr;
    }
    return std::make_unique<FLXSocketStream>(socket, timeout, false);
}

std::unique_ptr<FLXSocketStream> FLXSocketStream::connectToHost(const QString& host, quint16 port, double timeout)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.isEmpty() || ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0 || !found)
        return nullptr;
    const quint32 address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return connectToAddress(address, port, timeout);
}

void FLXSocketStream::close()
{
    for (auto& accepted : m_accepted)
        accepted->close();
    m_accepted.clear();
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

void FLXSocketStream::setBufferSize(qsizetype size)
{
    if (size > 0)
        m_buffer.resize(size);
}

quint32 FLXSocketStream::localAddress() const
{
    sockaddr_in where{};
    socklen_t length = sizeof where;
    return ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&where), &length) == 0 ? ntohl(where.sin_addr.s_addr) : 0;
}

quint16 FLXSocketStream::localPort() const
{
    sockaddr_in where{};
    socklen_t length = sizeof where;
    return ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&where), &length) == 0 ? ntohs(where.sin_port) : 0;
}

quint32 FLXSocketStream::peerAddress() const
{
    sockaddr_in where{};
    socklen_t length = sizeof where;
    return ::getpeername(m_socket, reinterpret_cast<sockaddr*>(&where), &length) == 0 ? ntohl(where.sin_addr.s_addr) : 0;
}

bool FLXSocketStream::waitFor(short events, double seconds) const { return pollFor(m_socket, events, seconds); }

bool FLXSocketStream::isReadable() const { return waitFor(POLLIN, m_timeout); }

bool FLXSocketStream::isWritable() const { return waitFor(POLLOUT, m_timeout); }

quint64 FLXSocketStream::readDataAppend(QByteArray& destination, std::optional<FLXSocketError>* error)
{
    if (m_socket < 0) {
        report(error, "readDataAppend", EBADF);
        return 0;
    }
    // Bounded by the time-out, so a server that stops talking ends the wait.
    if (m_isBlocking && !isReadable()) {
        report(error, "readDataAppend", ETIMEDOUT);
        return 0;
    }
    ssize_t got;
    do
        got = ::recv(m_socket, m_buffer.data(), size_t(m_buffer.size()), 0);
    while (got < 0 && errno == EINTR);
    if (got > 0) {
        destination.append(m_buffer.constData(), got);
        return quint64(got);
    }
    if (got < 0 && !(errno == EAGAIN || errno == EWOULDBLOCK))
        report(error, "readDataAppend", errno);
    return 0;
}

bool FLXSocketStream::writeData(const QByteArray& data, std::optional<FLXSocketError>* error)
{
    if (!isWritable())
        return false;
    const char* next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // A peer that closed must not end the program with SIGPIPE.
        const ssize_t sent = ::send(m_socket, next, size_t(left), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(POLLOUT, m_isBlocking ? m_timeout : 0))
                continue;
            report(error, "writeData", errno);
            return false;
        }
        next += sent;
        left -= sent;
    }
    return true;
}

FLXSocketStream* FLXSocketStream::acceptConnection(std::optional<quint32> onlyFrom, double wait)
{
    if (!m_isListening || m_socket < 0)
        return nullptr;
    const QDeadlineTimer deadline = wait < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(wait * 1000));
    for (;;) {
        const qint64 left = deadline.isForever() ? -1 : deadline.remainingTime();
        if (!waitFor(POLLIN, left < 0 ? -1 : double(left) / 1000))
            return nullptr;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const int socket = ::accept4(m_socket, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return nullptr;
        }
        // A data connection from anyone but the server would let a third party feed or read it.
        if (onlyFrom && ntohl(from.sin_addr.s_addr) != *onlyFrom) {
            ::close(socket);
            continue;
        }
        m_accepted.push_back(std::make_unique<FLXSocketStream>(socket, m_timeout, false));
        return m_accepted.back().get();
    }
}
