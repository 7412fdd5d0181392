/*
 * Keeps a QFileSystemWatcher on a root folder and the folders below it, and calls a callback when
 * they change. Each directory signal restarts a single-shot timer; when it runs out, the set of
 * watched folders is brought up to date first and the callback runs after, so folders that have
 * just appeared are already watched.
 */
#include "platform/media/FolderWatcher.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace media {

namespace {
constexpr int kSettleMs = 100;
}

FolderWatcher::FolderWatcher(std::function<QString()> root, int depth, std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , m_root(std::move(root))
    , m_depth(depth)
    , m_changed(std::move(changed))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        watchFolders();
        m_changed();
    });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_settle.start(); });
    watchFolders();
}

void FolderWatcher::watchFolders()
{
    // The constructor calls this too, so the root function must be ready by then.
    const QString root = m_root();
    QSet<QString> wanted;
    // A root that is no folder leaves the set empty, and the old watches are removed.
    if (QFileInfo(root).isDir()) {
        wanted << root;
        if (m_depth != 0) {
            const auto flags = m_depth < 0 ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags;
            QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, flags);
            while (it.hasNext())
                wanted << it.next();
        }
    }
    const QStringList watchedList = m_watcher.directories();
    const QSet<QString> watched(watchedList.cbegin(), watchedList.cend());
    for (const QString& path : watched) {
        if (!wanted.contains(path))
            m_watcher.removePath(path);
    }
    for (const QString& path : std::as_const(wanted)) {
        if (!watched.contains(path))
            m_watcher.addPath(path);
    }
}

} // namespace media
