#include "app/NoFollow.h"

#include <QByteArrayList>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NoFollow {
namespace {

void removeAt(int folderFd, const char* name);

// The names are read before anything is removed, so that removing does not disturb reading.
QByteArrayList namesIn(int folderFd)
{
    QByteArrayList names;
    const int listFd = ::dup(folderFd); // fdopendir takes over the descriptor it is given
    if (listFd < 0)
        return names;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    return names;
}

void removeInside(int folderFd)
{
    for (const QByteArray& name : namesIn(folderFd))
        removeAt(folderFd, name.constData());
}

void removeAt(int folderFd, const char* name)
{
    // The test for a folder and the step into it are one call: a folder swapped for a link
    // in between is not entered, only unlinked.
    const int inner = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) {
        ::unlinkat(folderFd, name, 0);
        return;
    }
    removeInside(inner);
    ::close(inner);
    ::unlinkat(folderFd, name, AT_REMOVEDIR);
}

} // namespace

bool isLink(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

void remove(const QString& path) { removeAt(AT_FDCWD, QFile::encodeName(path).constData()); }

void removeContents(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    removeInside(fd);
    ::close(fd);
}

} // namespace NoFollow
