#pragma once
// Where the one full program of an application home is found: the home's lock decides who
// that program is, and its hand-over socket lies in a folder only its user can write.
#include "platform/system/HandOver.h"
#include "platform/system/LocalSocket.h"

#include <QString>
#include <expected>
#include <optional>

namespace sys {

// The same for every spelling of one home, different for different homes.
QString instanceKey(const QString& home);

// The socket the program of `home` listens on: in $XDG_RUNTIME_DIR/tessadrive/, else in
// <home>/Library/Caches/HandOver/, else (when those give too long a path) in
// /tmp/tessadrive-<uid>/. A folder is used only when it is a real folder of this user that
// nobody else may write in.
[[nodiscard]] std::expected<QString, HandOverError> handOverSocketPath(const QString& home);

// The lock on a home (an flock on <home>/Library/Tessadrive.lock), held for as long as this
// object lives. The kernel lets it go with the process, however that ends.
class HomeLock {
public:
    // The lock, or nullopt while another program holds it.
    [[nodiscard]] static std::expected<std::optional<HomeLock>, HandOverError> tryAcquire(const QString& home);

private:
    explicit HomeLock(UniqueFd file)
        : m_file(std::move(file))
    {
    }
    UniqueFd m_file;
};

} // namespace sys
