#pragma once
// The rules of a remote-folder browser without its widgets: the folder listed and its rows (a
// section of folders, with its ".." row, and one of files), the sort key, the checked files,
// and the one request in flight, driven through the service's backend. Every connector's
// browser screen keeps its views, alerts and navigation and tells this model what the user
// did; the model answers with its signals.
//
// The rows belong to the folder they were listed from, and every entry's address is made from
// that folder: an address the user is still typing, or one whose listing failed, never turns
// a delete or a move onto a same-named entry of another folder.
#include "remote/RemoteBackend.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace remote {

// One item of an upload queue: its name on the server and where its bytes are. An item that
// could not be read carries why and stops the queue there.
struct UploadItem {
    QString remoteName;
    QString localPath;
    QByteArray data; // sent when there is no local path
    QString unreadable;
};

class RemoteBrowserModel : public QObject {
    Q_OBJECT
public:
    // What a request was for; the screen picks its messages by it.
    enum class Operation { List, MakeFolder, Delete, Move, Rename, Upload, Download, Preview, Print };
    Q_ENUM(Operation)

    // The operation codes of the browsers ("gop"), kept as the screens know them.
    static constexpr int kGopListing = 0;
    static constexpr int kGopUpload = 3;
    static constexpr int kGopDownload = 4;
    static constexpr int kGopPreview = 5;
    static constexpr int kGopMove = 6;
    static constexpr int kGopDownloadQueue = 7;
    static constexpr int kGopDelete = 8;
    static constexpr int kGopDeleteQueue = 9;
    static constexpr int kGopMoveQueue = 10;

    // Takes a downloaded file, complete at a temporary path of its own, into the library; the
    // error is a sentence for the user. `position` counts from 1 within its queue.
    using Arrival = std::function<Result<void>(const QString& localPath, const Entry& entry, int position)>;

    explicit RemoteBrowserModel(std::unique_ptr<Backend> backend, QObject* parent = nullptr);
    ~RemoteBrowserModel() override;

    Backend& backend() const { return *m_backend; }

    // The folder the rows were listed from; empty until a listing succeeded.
    const QString& listedAddress() const { return m_listedAddress; }
    // The folder the last listing asked for (what the address field shows).
    const QString& requestedAddress() const { return m_requestedAddress; }
    // The folder new folders and uploads go into: the listed one, else the one asked for.
    QString currentFolder() const;

    const QList<Entry>& dirEntries() const { return m_dirEntries; }
    const QList<Entry>& listEntries() const { return m_listEntries; }
    // The checked files, in the order they were checked.
    const QList<Entry>& arrayFilesToGet() const { return m_checked; }
    bool isChecked(const Entry& entry) const;

    SortKey sortKey() const { return m_sortKey; }
    // Sorts both sections again without a request.
    void setSortKey(SortKey key);
    void sortFetchedArrays();

    // The operation code of the request in flight, or of the last one; a made folder leaves it.
    int gop() const { return m_gop; }
    bool isBusy() const { return m_request != nullptr; }
    // No request, queue or relist is under way or due.
    bool isIdle() const { return !m_request && !m_queue && !m_relist.isActive(); }

    // The address an entry of the listed folder has on the server.
    QString addressOf(const Entry& entry) const;
    // Where selecting a folder row leads: the ".." row's parent, or the folder inside the
    // listed one.
    QString addressForFolderRow(const Entry& entry) const;
    // Rows a swipe may delete: every one but "..".
    bool canDelete(const Entry& entry) const { return !entry.isUpRow(); }

    // Lists a folder (its folder address: a "/" is added where one is missing). A request in
    // flight is dropped: its result reaches nobody.
    void listDir(const QString& address);
    // Lists the folder shown again (or, before any listing succeeded, the one asked for).
    void relist();
    // Makes a folder of that name in the current folder; the folder is relisted after.
    void createNewFolder(const QString& name);
    // Deletes one row's entry; the folder is relisted after.
    void deleteEntry(const Entry& entry);

    // One entry of the listed folder: renamed in its folder (the new name as typed), moved
    // into another folder of the account, or fetched for the library (Download, through the
    // arrival), a preview or a print (Preview, Print: fetched() gives the local copy).
    void renameEntry(const Entry& entry, const QString& newName);
    void moveEntry(const Entry& entry, const QString& folderAddress);
    void fetchEntry(const Entry& entry, Operation purpose);

    // The queues: one request at a time, each item begun by queueItemStarted. A failure stops
    // the queue with the item named; the items done stay done, and the checks
    // stay as they were.
    // Uploads go into `folderAddress`, which is then listed; the others work on the checked
    // files. A service that moves entries together moves the checked files in one request.
    void uploadQueue(QList<UploadItem> items, const QString& folderAddress);
    void downloadChecked();
    void deleteChecked();
    void moveChecked(const QString& targetFolder);
    void setArrival(Arrival arrival) { m_arrival = std::move(arrival); }

    // Checks: file rows only; a new listing clears them.
    void toggleCheck(const Entry& entry);
    void checkAllFiles();
    void uncheckAll();

    // How long after a change to the folder it is listed again, so the alert or screen that
    // closed meanwhile has finished.
    void setRelistDelay(int milliseconds) { m_relist.setInterval(milliseconds); }

signals:
    // A listing succeeded: the rows, the listed address and the checks are new.
    void listed();
    // The order or the checks changed; the rows are the same entries.
    void rowsChanged();
    // A request other than a listing succeeded (a relist follows where the tree changed).
    void succeeded(remote::RemoteBrowserModel::Operation operation);
    // A request failed; the rows, the checks and the listed folder stay as they were.
    void failed(remote::RemoteBrowserModel::Operation operation, const QString& reason);
    // Item `position` of `count` of a queue is on its way.
    void queueItemStarted(remote::RemoteBrowserModel::Operation operation, int position, int count,
                          const QString& name);
    // Bytes of the transfer in flight; `total` is -1 when not known.
    void progress(qint64 done, qint64 total);
    // A preview's or a print's local copy arrived; it is the screen's to use and remove.
    void fetched(remote::RemoteBrowserModel::Operation operation, const QString& localPath,
                 const remote::Entry& entry);

private:
    void start(std::unique_ptr<Request> request);
    void finish();
    void listingArrived(const QString& address, QList<Entry> entries);
    // The common end of a request that changes the folder's tree.
    Done<void> changeDone(Operation operation);
    void startQueue(int gop);
    void nextQueueItem();
    void queueItemFailed(const QString& name, const QString& reason);
    std::unique_ptr<Request> startQueueItem(int position, Done<void> done);
    // Removes what a failed upload may have left at `address` when nothing was there before.
    void removeLeftover(const QString& address);

    struct Queue {
        Operation operation = Operation::Upload;
        QList<Entry> entries;
        QList<UploadItem> uploads;
        QString target;
        int next = 0;
        int count() const { return int(operation == Operation::Upload ? uploads.size() : entries.size()); }
    };

    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<Request> m_request;
    QString m_listedAddress;
    QString m_requestedAddress;
    QList<Entry> m_dirEntries;
    QList<Entry> m_listEntries;
    QList<Entry> m_checked;
    SortKey m_sortKey = SortKey::Name;
    int m_gop = kGopListing;
    // Bumped per request, so a callback of a replaced request is recognised and dropped.
    quint64 m_generation = 0;
    QTimer m_relist;
    // What the relist lists when it is not the folder shown (the folder uploaded into).
    QString m_relistAddress;
    std::optional<Queue> m_queue;
    Arrival m_arrival;
    std::unique_ptr<Request> m_cleanup;
    // The address an upload in flight is writing where the folder held nothing of that name.
    std::optional<QString> m_partialUpload;
};

} // namespace remote
