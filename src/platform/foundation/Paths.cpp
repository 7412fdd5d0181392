#include "platform/foundation/Paths.h"

#include <QDir>
#include <QStandardPaths>
#include <mutex>
#include <vector>

namespace foundation {

QString homeDirectory()
{
    // Read each time: tests point it elsewhere for every case, and it costs next to nothing.
    const QString fromEnv = qEnvironmentVariable("TESSADRIVE_HOME");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tessadrive");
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
