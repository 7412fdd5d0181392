#include "core/NoFollow.h"

#include "platform/foundation/UserDefaults.h"

#include <QByteArrayList>
#include <QFile>
#include <QVariantMap>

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

// The links told of, by path, each with the identity it had then.
const auto kToldLinksKey = QStringLiteral("LinksToldKey");

// The link at `path` itself, unresolved: where it is kept, when it was made and what it points
// at. Empty when there is no link there.
QString linkIdentity(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return QString();
    return QStringLiteral("%1:%2:%3.%4:%5")
        .arg(quint64(info.st_dev))
        .arg(quint64(info.st_ino))
        .arg(qint64(info.st_ctim.tv_sec))
        .arg(qint64(info.st_ctim.tv_nsec))
        .arg(QFile::symLinkTarget(path));
}

} // namespace

QStringList linksNotToldYet(const QStringList& links)
{
    auto& settings = foundation::UserDefaults::standardUserDefaults();
    const QVariantMap before = settings.objectForKey(kToldLinksKey).toMap();
    QVariantMap told;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (const QString now = linkIdentity(it.key()); !now.isEmpty() && now == it.value().toString())
            told.insert(it.key(), now);
    QStringList untold;
    for (const QString& link : links) {
        const QString identity = linkIdentity(link);
        if (!identity.isEmpty() && told.value(link).toString() == identity)
            continue;
        untold << link;
        if (!identity.isEmpty())
            told.insert(link, identity);
    }
    if (told != before)
        settings.setObject(told, kToldLinksKey);
    return untold;
}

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
