/*
 * Lists a folder through one open descriptor, taking the folder's time from it first and then
 * reading its entries one by one. An entry's type comes from the directory record, with a stat of
 * the entry as the fallback. A failed system call on the folder itself is turned into text while
 * errno still holds its cause, and no partial listing is returned.
 */
#include "platform/foundation/DirectoryListing.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation {

namespace {

// Reads errno, so it has to run before another call, close() included, can overwrite it.
QString systemError(const QString& path)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

qint64 modifiedOf(const struct stat& info)
{
    // Widened to 64 bits before multiplying: 2 s and 5 ns give 2000000005.
    return qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

DirectoryEntry::Type typeOfMode(mode_t mode)
{
    if (S_ISLNK(mode))
        return DirectoryEntry::Type::Link;
    if (S_ISDIR(mode))
        return DirectoryEntry::Type::Directory;
    if (S_ISREG(mode))
        return DirectoryEntry::Type::File;
    return DirectoryEntry::Type::Other;
}

DirectoryEntry::Type typeOf(int folder, const dirent& entry)
{
    switch (entry.d_type) {
    case DT_REG: return DirectoryEntry::Type::File;
    case DT_DIR: return DirectoryEntry::Type::Directory;
    case DT_LNK: return DirectoryEntry::Type::Link;
    case DT_UNKNOWN: break; // some file systems do not say: ask the entry itself
    default: return DirectoryEntry::Type::Other;
    }
    struct stat info {};
    // Looked up relative to the open folder, so a folder renamed meanwhile does not matter. An
    // entry that has vanished since is still listed, as Other.
    if (::fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return DirectoryEntry::Type::Other;
    return typeOfMode(info.st_mode);
}

} // namespace

std::expected<DirectoryListing, QString> listDirectory(const QString& path, std::string_view namePrefix)
{
    const int folder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return std::unexpected(systemError(path));
    DirectoryListing listing;
    struct stat info {};
    if (::fstat(folder, &info) != 0) {
        const QString error = systemError(path);
        ::close(folder);
        return std::unexpected(error);
    }
    listing.modifiedNanoseconds = modifiedOf(info);
    // The stream takes over the descriptor it is given, so it gets a duplicate: closedir() closes
    // that one and `folder` remains to be closed here.
    DIR* dir = ::fdopendir(::dup(folder));
    if (!dir) {
        const QString error = systemError(path);
        ::close(folder);
        return std::unexpected(error);
    }
    for (;;) {
        errno = 0; // readdir's end and its failure differ only in errno
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (!std::string_view(entry->d_name).starts_with(namePrefix))
            continue;
        listing.entries.push_back({QFile::decodeName(entry->d_name), typeOf(folder, *entry)});
    }
    // Saved before the two closes, which may change errno.
    const bool failed = errno != 0;
    const QString error = failed ? systemError(path) : QString();
    ::closedir(dir);
    ::close(folder);
    if (failed)
        return std::unexpected(error);
    return listing;
}

std::expected<qint64, QString> directoryModifiedNanoseconds(const QString& path)
{
    struct stat info {};
    // Follows a link to a folder, as the open() in listDirectory does, so both give the time of
    // the same folder.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::unexpected(systemError(path));
    return modifiedOf(info);
}

} // namespace foundation
