/*
 * Gives the hand-over code an owning descriptor, error texts taken from errno, checked socket
 * addresses and the user id of a connected peer.
 */
#include "platform/system/LocalSocket.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace sys {

void UniqueFd::reset(int fd)
{
    // Passing the descriptor already held would close it and then keep its number, so `fd` must be
    // a different one or -1.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

HandOverError systemError(const QString& what)
{
    // Reads errno, so it must be called straight after the call that failed.
    return HandOverError{what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno))};
}

std::expected<sockaddr_un, HandOverError> socketAddress(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // The size must stay below the array's, so at least one byte of the zeroed address remains
    // after the path to end it. An empty path is refused too.
    if (native.isEmpty() || native.size() >= qsizetype(sizeof address.sun_path))
        return std::unexpected(HandOverError{QStringLiteral("%1 is too long for a socket").arg(path)});
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    return address;
}

std::expected<uid_t, HandOverError> peerUser(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::unexpected(systemError(QStringLiteral("cannot tell who is at the other end of the hand-over socket")));
    return credentials.uid;
}

} // namespace sys
