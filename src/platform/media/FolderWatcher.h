#pragma once
// Watches a folder and the folders below it (to a depth) and reports changes once they have
// settled: a copy of many files is one change, not one per file.
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <functional>

namespace media {

class FolderWatcher : public QObject {
    Q_OBJECT
public:
    // `root` is asked again after every change, so a setting that moves the folder is followed.
    // Depth 0 watches the root only; -1 every folder below it.
    FolderWatcher(std::function<QString()> root, int depth, std::function<void()> changed, QObject* parent = nullptr);

private:
    void watchFolders();

    std::function<QString()> m_root;
    int m_depth;
    std::function<void()> m_changed;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};

} // namespace media
