#include "platform/foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <ftw.h>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace foundation {

QString canonicalAbsolutePath(const QString& path)
{
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    // Resolve the longest part that exists; the rest is appended as written.
    QString existing = absolute;
    while (!existing.isEmpty()) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty())
            return QDir::cleanPath(canonical + QLatin1Char('/') + absolute.mid(existing.size()));
        existing.truncate(existing.lastIndexOf(QLatin1Char('/')));
    }
    return QDir::cleanPath(absolute);
}

QString homeDirectory()
{
    // Read each time: tests point it elsewhere for every case. Resolving costs a few system
    // calls, and every path of the library goes through here, so the answer is kept while the
    // spelling stays the same and the home exists.
    struct Resolved {
        QString spelling;
        QString workingDirectory;
        QString home;
    };
    thread_local Resolved last;
    QString spelling = qEnvironmentVariable("TESSADRIVE_HOME");
    if (spelling.isEmpty())
        spelling = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tessadrive");
    const QString workingDirectory = QDir::isAbsolutePath(spelling) ? QString() : QDir::currentPath();
    if (!last.home.isEmpty() && last.spelling == spelling && last.workingDirectory == workingDirectory)
        return last.home;
    const QString home = canonicalAbsolutePath(spelling);
    last = QFileInfo(home).isDir() ? Resolved{spelling, workingDirectory, home} : Resolved{};
    return home;
}

QString documentsDirectory() { return homeDirectory() + QStringLiteral("/Documents"); }
QString inboxDirectory() { return documentsDirectory() + QStringLiteral("/Inbox"); }
QString libraryDirectory() { return homeDirectory() + QStringLiteral("/Library"); }
QString applicationSupportDirectory() { return libraryDirectory() + QStringLiteral("/Application Support"); }
QString cachesDirectory() { return libraryDirectory() + QStringLiteral("/Caches"); }
QString preferencesDirectory() { return libraryDirectory() + QStringLiteral("/Preferences"); }
QString temporaryDirectory() { return homeDirectory() + QStringLiteral("/tmp"); }

namespace {
mode_t g_desktopUmask = 022;
bool g_restricted = false;
} // namespace

void restrictNewFilesToOwner()
{
    const mode_t before = ::umask(S_IRWXG | S_IRWXO);
    if (!g_restricted)
        g_desktopUmask = before;
    g_restricted = true;
}

unsigned desktopUmask()
{
    if (g_restricted)
        return g_desktopUmask;
    const mode_t now = ::umask(0);
    ::umask(now);
    return now;
}

namespace {

int narrowEntry(const char* path, const struct stat* status, int type, FTW*)
{
    // Links are left as they are: the program never follows one in its home, and chmod would.
    if (type == FTW_SL || type == FTW_SLN)
        return 0;
    if (status->st_mode & (S_IRWXG | S_IRWXO))
        ::chmod(path, status->st_mode & ~mode_t(S_IRWXG | S_IRWXO) & 07777);
    return 0;
}

// Homes made before the program kept its files to their owner let every local user read the
// library, the store with its accounts and the thumbnails. Such a home is known by its own
// mode, so the walk over every document runs once, not at every start.
void narrowOpenHome(const QString& home)
{
    struct stat status {};
    const QByteArray native = QFile::encodeName(home);
    if (::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode)
        || !(status.st_mode & (S_IRWXG | S_IRWXO)))
        return;
    ::nftw(native.constData(), narrowEntry, 32, FTW_PHYS);
}

} // namespace

bool createHomeLayout()
{
    narrowOpenHome(homeDirectory());
    bool ok = true;
    // Parents before children, each made for its owner alone whatever the umask.
    for (const QString& dir : {homeDirectory(), documentsDirectory(), inboxDirectory(), libraryDirectory(),
                               applicationSupportDirectory(), cachesDirectory(), preferencesDirectory(),
                               temporaryDirectory()}) {
        if (QFileInfo(dir).isDir())
            continue;
        ok = QDir().mkpath(dir) && ::chmod(QFile::encodeName(dir).constData(), S_IRWXU) == 0 && ok;
    }
    return ok;
}

namespace {
std::mutex g_resetMutex;
std::vector<void (*)()>& resets()
{
    static std::vector<void (*)()> list;
    return list;
}
} // namespace

void registerSharedStateReset(void (*reset)())
{
    std::lock_guard lock(g_resetMutex);
    for (auto* r : resets())
        if (r == reset)
            return;
    resets().push_back(reset);
}

void resetSharedState()
{
    std::vector<void (*)()> copy;
    {
        std::lock_guard lock(g_resetMutex);
        copy = resets();
    }
    for (auto* r : copy)
        r();
}

} // namespace foundation
