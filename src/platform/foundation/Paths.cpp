#include "platform/foundation/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <mutex>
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

bool createHomeLayout()
{
    bool ok = true;
    for (const QString& dir : {documentsDirectory(), inboxDirectory(), applicationSupportDirectory(),
                               cachesDirectory(), preferencesDirectory(), temporaryDirectory()})
        ok = QDir().mkpath(dir) && ok;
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
