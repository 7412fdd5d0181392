#pragma once
// The POSIX pieces under the hand-over socket. Qt's local sockets can neither say who is at
// the other end nor keep listening once the descriptors run out, so the socket is driven by hand.
#include "platform/system/HandOver.h"

#include <expected>
#include <sys/types.h>
#include <sys/un.h>
#include <utility>

namespace sys {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : m_fd(fd)
    {
    }
    UniqueFd(UniqueFd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    ~UniqueFd() { reset(); }
    int get() const { return m_fd; }
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

// `what`, followed by the reason the system call just made failed.
HandOverError systemError(const QString& what);

// `path` as a socket's address; an error when it is too long to be one.
[[nodiscard]] std::expected<sockaddr_un, HandOverError> socketAddress(const QString& path);

// The user at the other end of a connected local socket, as the kernel saw it connect.
[[nodiscard]] std::expected<uid_t, HandOverError> peerUser(int fd);

} // namespace sys
