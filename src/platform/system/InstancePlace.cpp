/*
 * Works out which socket path belongs to a home and takes the lock that makes one process the
 * home's program. handOverSocketPath tries up to three folders in turn, each through socketIn,
 * which checks the length of the path and then the ownership and mode of the folder. The file
 * names come from instanceKey, so programs started with different spellings of one home meet at
 * the same socket. The lock is independent of the socket and is tied to an open descriptor.
 */
#include "platform/system/InstancePlace.h"

#include "platform/foundation/Paths.h"
#include "platform/system/LocalSocket.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

// A socket in a folder others may write in can be replaced by theirs, and then every
// hand-over (paths, sign-in codes) goes to them.
std::expected<void, HandOverError> ensurePrivateFolder(const QString& folder)
{
    // mkdir makes one level only, so the parent must exist already. A folder that is there already
    // is accepted at this point and judged by the checks below like a new one.
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(systemError(QStringLiteral("cannot make %1").arg(folder)));
    struct stat status{};
    // lstat does not follow links, so a symbolic link planted under this name fails the folder
    // test even when it points to a proper folder.
    if (::lstat(native.constData(), &status) != 0)
        return std::unexpected(systemError(QStringLiteral("cannot look at %1").arg(folder)));
    if (!S_ISDIR(status.st_mode))
        return std::unexpected(HandOverError{QStringLiteral("%1 is not a folder").arg(folder)});
    if (status.st_uid != ::geteuid())
        return std::unexpected(HandOverError{QStringLiteral("%1 belongs to another user").arg(folder)});
    // Reading by others is tolerated, writing is not: mode 0755 passes, 0775 is refused.
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return std::unexpected(HandOverError{QStringLiteral("others may write in %1").arg(folder)});
    return {};
}

std::expected<QString, HandOverError> socketIn(const QString& folder, const QString& home)
{
    const QString path = folder + QLatin1Char('/') + instanceKey(home) + QStringLiteral(".socket");
    // The address is built just to learn whether the path fits. Doing this first means a path that
    // is too long leaves no new folder behind.
    if (auto address = socketAddress(path); !address)
        return std::unexpected(address.error());
    if (auto made = ensurePrivateFolder(folder); !made)
        return std::unexpected(made.error());
    return path;
}

} // namespace

QString instanceKey(const QString& home)
{
    const QByteArray canonical = foundation::canonicalAbsolutePath(home).toUtf8();
    // Sixteen hex digits are 64 bits of the hash. The fixed length keeps the socket path short
    // however deep the home lies: slash, key and ".socket" add 24 bytes to the folder.
    return QString::fromLatin1(QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toHex().left(16));
}

std::expected<QString, HandOverError> handOverSocketPath(const QString& home)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset or relative variable skips this candidate. Any failure here or in the caches
    // folder, not just a long path, moves on to the next one; the caller sees only the error of
    // the last.
    if (QDir::isAbsolutePath(runtime))
        if (auto path = socketIn(runtime + QStringLiteral("/tessadrive"), home))
            return path;
    const QString caches = foundation::canonicalAbsolutePath(home) + QStringLiteral("/Library/Caches");
    QDir().mkpath(caches);
    if (auto path = socketIn(caches + QStringLiteral("/HandOver"), home))
        return path;
    return socketIn(QStringLiteral("/tmp/tessadrive-%1").arg(::geteuid()), home);
}

std::expected<std::optional<HomeLock>, HandOverError> HomeLock::tryAcquire(const QString& home)
{
    const QString library = foundation::canonicalAbsolutePath(home) + QStringLiteral("/Library");
    QDir().mkpath(library);
    const QString path = library + QStringLiteral("/Tessadrive.lock");
    // An flock belongs to the open file, which a child process would inherit; O_CLOEXEC keeps a
    // program started from here from holding the lock after this one ends. O_NOFOLLOW refuses a
    // link in place of the lock file.
    UniqueFd file(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.get() < 0)
        return std::unexpected(systemError(QStringLiteral("cannot open the lock %1").arg(path)));
    int locked;
    do
        locked = ::flock(file.get(), LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0)
        return std::optional<HomeLock>(HomeLock(std::move(file)));
    // Held elsewhere is an ordinary answer, an empty optional, and so distinct from the error
    // below.
    if (errno == EWOULDBLOCK)
        return std::optional<HomeLock>();
    return std::unexpected(systemError(QStringLiteral("cannot lock %1").arg(path)));
}

} // namespace sys
