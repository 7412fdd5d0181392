/*
 * Lists one remote folder and carries out the user's changes and transfers in it, one user request
 * at a time, through an asynchronous backend. Starting an operation drops the request in flight
 * and bumps m_generation; the callbacks compare the number they were given with it and report
 * nothing once something newer has begun. A queue repeats this per item: nextQueueItem() announces
 * the item, startQueueItem() makes its request, and the callback returns to nextQueueItem() or
 * stops the queue. A successful change starts the m_relist timer, which lists the folder again
 * through listDir(). Downloads land in temporary files that remove themselves unless handed on.
 */
#include "remote/RemoteBrowserModel.h"

#include "platform/foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <algorithm>
#include <utility>

namespace remote {

namespace {

// The comparison is three-way, negative when a comes first. Entries it calls equal keep the order
// they had, so ties under a new key stay in the previous order.
void sortSection(QList<Entry>& entries, EntryComparison comparison)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [comparison](const Entry& a, const Entry& b) { return comparison(a, b) < 0; });
}

// A download's file until the library takes it or a screen is handed it: it goes with the
// request's callback, so a download cancelled (its screen closed) or failed leaves nothing.
struct TemporaryFile {
    QString path;
    ~TemporaryFile()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
    // Hands the path over and empties it, so the destructor, run when the last callback holding
    // this object goes, leaves the file to its receiver.
    QString release() { return std::exchange(path, QString()); }
};

// A new empty file of the temporary folder that no other download shares, named after nothing
// the server said but the extension (letters and digits only, in lower case as the type tables
// hold them), which players and printers go by.
std::shared_ptr<TemporaryFile> freshTemporaryFile(const Entry& entry)
{
    const QString name = entry.displayName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "Photo.JPG" gives "jpg" and "a.tar.gz" gives "gz". ".profile" has its dot at 0 and a name
    // without a dot gives -1, so neither gets a suffix.
    QString suffix = dot > 0 ? name.mid(dot + 1).left(16).toLower() : QString();
    // One character outside the plain set, such as a space or a slash, drops the whole suffix, not
    // just that character. An empty suffix passes and stays empty.
    const bool plain = std::all_of(suffix.cbegin(), suffix.cend(), [](QChar c) {
        return c.isLetterOrNumber() && c.unicode() < 128;
    });
    if (!plain)
        suffix.clear();
    // The home's own temporary folder: emptied at start-up, so a download cut short by a crash
    // goes then, and on the library's file system, so the library takes the file by a rename.
    const QString folder = foundation::temporaryDirectory();
    QDir().mkpath(folder);
    QTemporaryFile file(folder + QStringLiteral("/download-XXXXXX") +
                        (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
    // The QTemporaryFile ends with this function and would take the file with it; from here on the
    // TemporaryFile answers for the removal. Callers get null when the file could not be opened
    // and must report that themselves.
    file.setAutoRemove(false);
    if (!file.open())
        return nullptr;
    return std::make_shared<TemporaryFile>(file.fileName());
}

QString itemFailure(const QString& name, const QString& reason)
{
    return QStringLiteral("\u201C%1\u201D: %2").arg(name, reason);
}

} // namespace

RemoteBrowserModel::RemoteBrowserModel(std::unique_ptr<Backend> backend, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
{
    m_relist.setSingleShot(true);
    m_relist.setInterval(100);
    // The address is moved out before the call because listDir() clears m_relistAddress. An empty
    // one means the folder shown.
    connect(&m_relist, &QTimer::timeout, this, [this] {
        const QString address = std::exchange(m_relistAddress, QString());
        listDir(address.isEmpty() ? currentFolder() : address);
    });
}

RemoteBrowserModel::~RemoteBrowserModel()
{
    // The request goes before the backend that made it, which may be moved away below.
    m_request.reset(); // ends the transfer in flight
    if (!m_partialUpload || !m_backend)
        return;
    // The screen closed during an upload of a new file: what the server may have kept of it is
    // removed by a request that outlives the model and lets itself go when answered.
    std::shared_ptr<Backend> backend(std::move(m_backend));
    // The callback holds both the backend and the holder of its own request, which keeps them
    // alive without the model. Emptying the holder breaks that circle, and does so on a later turn
    // because the request may still be running its callback. The timer has no context object,
    // since the model is gone by then.
    auto holder = std::make_shared<std::unique_ptr<Request>>();
    *holder = backend->remove(*m_partialUpload, [backend, holder](Result<void>) {
        QTimer::singleShot(0, [backend, holder] { holder->reset(); });
    });
}

QString RemoteBrowserModel::currentFolder() const
{
    return m_listedAddress.isEmpty() ? m_requestedAddress : m_listedAddress;
}

bool RemoteBrowserModel::isChecked(const Entry& entry) const
{
    return m_checked.contains(entry);
}

void RemoteBrowserModel::setSortKey(SortKey key)
{
    m_sortKey = key;
    sortFetchedArrays();
    emit rowsChanged();
}

void RemoteBrowserModel::sortFetchedArrays()
{
    // The ".." row is sorted with the folders, so its place at the top depends on how the
    // backend's folder comparison treats it.
    sortSection(m_dirEntries, m_backend->folderComparison(m_sortKey));
    sortSection(m_listEntries, m_backend->fileComparison(m_sortKey));
}

QString RemoteBrowserModel::addressOf(const Entry& entry) const
{
    // The ".." row has no href; listingArrived() stored the parent's full address in its url
    // instead.
    if (entry.isUpRow())
        return entry.url;
    return m_backend->entryAddress(currentFolder(), entry.href);
}

QString RemoteBrowserModel::addressForFolderRow(const Entry& entry) const
{
    return m_backend->folderAddress(addressOf(entry));
}

void RemoteBrowserModel::start(std::unique_ptr<Request> request)
{
    // Only a request still in flight when its callback comes counts (see finish()).
    m_request = std::move(request);
}

void RemoteBrowserModel::finish()
{
    // The request object may be on the stack of its own callback: let it go on a later turn.
    if (m_request)
        QTimer::singleShot(0, this, [old = std::shared_ptr<Request>(std::move(m_request))] {});
}

void RemoteBrowserModel::listDir(const QString& address)
{
    m_relist.stop();
    m_relistAddress.clear();
    m_queue.reset();
    // Set before the answer is known, while m_listedAddress waits for success. After a failed
    // listing the two differ, and the old rows still resolve against the folder they came from.
    m_requestedAddress = m_backend->folderAddress(address);
    m_gop = kGopListing;
    const quint64 generation = ++m_generation;
    const QString folder = m_requestedAddress;
    m_request.reset();
    start(m_backend->list(folder, [this, generation, folder](Result<QList<Entry>> result) {
        if (generation != m_generation)
            return;
        finish();
        if (!result) {
            emit failed(Operation::List, result.error().text);
            return;
        }
        listingArrived(folder, std::move(*result));
    }));
}

void RemoteBrowserModel::relist()
{
    listDir(currentFolder());
}

void RemoteBrowserModel::listingArrived(const QString& address, QList<Entry> entries)
{
    m_listedAddress = address;
    m_checked.clear();
    m_dirEntries.clear();
    m_listEntries.clear();
    // A folder without a parent gets no ".." row. The address goes into the url field, where
    // addressOf() looks for it.
    if (const std::optional<QString> parent = m_backend->parentAddress(address))
        m_dirEntries.append(Entry{QStringLiteral(".."), QString(), QString(), *parent});
    for (Entry& entry : entries)
        (entry.isFolder() ? m_dirEntries : m_listEntries).append(std::move(entry));
    // Otherwise the order the backend delivered stays until the user picks a sort key.
    if (m_backend->sortsNewListings())
        sortFetchedArrays();
    emit listed();
}

Done<void> RemoteBrowserModel::changeDone(Operation operation)
{
    // The counter moves when the callback is made, so this must be called once per request, as an
    // argument of the backend call it belongs to. A failure starts no relist.
    const quint64 generation = ++m_generation;
    return [this, generation, operation](Result<void> result) {
        if (generation != m_generation)
            return;
        finish();
        if (!result) {
            emit failed(operation, result.error().text);
            return;
        }
        emit succeeded(operation);
        m_relist.start();
    };
}

void RemoteBrowserModel::createNewFolder(const QString& name)
{
    m_relist.stop();
    m_queue.reset();
    m_request.reset();
    // The name is joined to the current folder first, and the result is then turned into a folder
    // address, as makeFolder() is given one.
    const QString address = m_backend->entryAddress(currentFolder(), name);
    start(m_backend->makeFolder(m_backend->folderAddress(address), changeDone(Operation::MakeFolder)));
}

void RemoteBrowserModel::deleteEntry(const Entry& entry)
{
    if (!canDelete(entry))
        return;
    m_relist.stop();
    m_request.reset();
    m_queue.reset();
    m_gop = kGopDelete;
    start(m_backend->remove(addressOf(entry), changeDone(Operation::Delete)));
}

void RemoteBrowserModel::renameEntry(const Entry& entry, const QString& newName)
{
    // Refused without a signal, and before anything in flight is dropped.
    if (entry.isUpRow() || newName.isEmpty())
        return;
    m_relist.stop();
    m_request.reset();
    m_queue.reset();
    m_gop = kGopMove;
    const QString to = m_backend->entryAddress(currentFolder(), newName);
    start(m_backend->move(addressOf(entry), to, changeDone(Operation::Rename)));
}

void RemoteBrowserModel::moveEntry(const Entry& entry, const QString& folderAddress)
{
    if (entry.isUpRow())
        return;
    m_relist.stop();
    m_request.reset();
    m_queue.reset();
    m_gop = kGopMove;
    // The target is made a folder address before the href is joined to it; the entry keeps its
    // name.
    const QString to = m_backend->entryAddress(m_backend->folderAddress(folderAddress), entry.href);
    start(m_backend->move(addressOf(entry), to, changeDone(Operation::Move)));
}

void RemoteBrowserModel::fetchEntry(const Entry& entry, Operation purpose)
{
    if (entry.isFolder())
        return;
    m_relist.stop();
    m_request.reset();
    m_queue.reset();
    // Print has no code of its own and shares the preview's.
    m_gop = purpose == Operation::Download ? kGopDownload : kGopPreview;
    const quint64 generation = ++m_generation;
    std::shared_ptr<TemporaryFile> temporary = freshTemporaryFile(entry);
    if (!temporary) {
        // Reported on a later turn, like a backend's answer, so the caller has returned before
        // failed() arrives. The check drops it if another operation began in between.
        QTimer::singleShot(0, this, [this, generation, purpose] {
            if (generation == m_generation)
                emit failed(purpose, tr("No temporary file could be made for the download."));
        });
        return;
    }
    auto progressed = [this, generation](qint64 done, qint64 total) {
        if (generation == m_generation)
            emit progress(done, total);
    };
    const QString path = temporary->path;
    // The callback's copy of temporary keeps the file alive during the transfer. Dropping the
    // request before it finishes lets the callback go, and the file with it.
    start(m_backend->download(
        addressOf(entry), path, progressed, [this, generation, purpose, temporary, entry](Result<void> result) {
            if (generation != m_generation)
                return;
            finish();
            if (!result) {
                emit failed(purpose, result.error().text);
                return;
            }
            if (purpose != Operation::Download) {
                // After release() the file belongs to whoever receives the signal.
                emit fetched(purpose, temporary->release(), entry);
                return;
            }
            if (m_arrival) {
                // The arrival gets the path without a release: if it moves the file away, the
                // later removal finds nothing, and if it refuses, the file is cleaned up. A single
                // download counts as position 1.
                if (Result<void> entered = m_arrival(temporary->path, entry, 1); !entered) {
                    emit failed(purpose, entered.error().text);
                    return;
                }
            }
            emit succeeded(purpose);
        }));
}

void RemoteBrowserModel::uploadQueue(QList<UploadItem> items, const QString& folderAddress)
{
    m_queue = Queue{Operation::Upload, {}, std::move(items), m_backend->folderAddress(folderAddress), 0};
    startQueue(kGopUpload);
}

void RemoteBrowserModel::downloadChecked()
{
    // The queue works on a copy of the checks, so ticking or clearing rows while it runs does not
    // change what is fetched.
    m_queue = Queue{Operation::Download, m_checked, {}, {}, 0};
    startQueue(kGopDownloadQueue);
}

void RemoteBrowserModel::deleteChecked()
{
    m_queue = Queue{Operation::Delete, m_checked, {}, {}, 0};
    startQueue(kGopDeleteQueue);
}

void RemoteBrowserModel::moveChecked(const QString& targetFolder)
{
    // With nothing checked the queue path is taken instead, which ends in succeeded() without
    // sending a request. A failure of the joint request names no single entry.
    if (m_backend->movesTogether() && !m_checked.isEmpty()) {
        m_relist.stop();
        m_request.reset();
        m_queue.reset();
        m_gop = kGopMoveQueue;
        QStringList from;
        for (const Entry& entry : std::as_const(m_checked))
            from << addressOf(entry);
        start(m_backend->moveTogether(from, m_backend->folderAddress(targetFolder), changeDone(Operation::Move)));
        return;
    }
    m_queue = Queue{Operation::Move, m_checked, {}, m_backend->folderAddress(targetFolder), 0};
    startQueue(kGopMoveQueue);
}

void RemoteBrowserModel::startQueue(int gop)
{
    m_relist.stop();
    m_request.reset();
    m_gop = gop;
    // Bumped here as well as per item, so callbacks of the dropped request are already stale while
    // the first item waits for its turn.
    ++m_generation;
    // Always on a later turn, as every other outcome comes, so the screen has shown its alert.
    const quint64 generation = m_generation;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_generation)
            nextQueueItem();
    });
}

void RemoteBrowserModel::nextQueueItem()
{
    if (!m_queue)
        return;
    Queue& queue = *m_queue;
    // With three items next runs 0, 1, 2 and the fourth call finds 3 >= 3 and ends the queue. An
    // empty queue ends on its first call, as a success.
    if (queue.next >= queue.count()) {
        // Copied because queue refers into m_queue, which is emptied before the signal so that the
        // screen no longer sees a queue under way.
        const Operation operation = queue.operation;
        if (operation == Operation::Upload)
            m_relistAddress = queue.target;
        m_queue.reset();
        emit succeeded(operation);
        // Downloads leave the folder as it was; every other queue changed it.
        if (operation != Operation::Download)
            m_relist.start();
        return;
    }
    // Positions count from 1 for the screen, so the item itself is at position - 1.
    const int position = ++queue.next;
    const QString name = queue.operation == Operation::Upload ? queue.uploads.at(position - 1).remoteName
                                                              : queue.entries.at(position - 1).displayName();
    // A slot may start another operation or replace the queue. The queue reference may then dangle
    // and is not used after the signal.
    const quint64 before = m_generation;
    emit queueItemStarted(queue.operation, position, queue.count(), name);
    if (!m_queue || m_generation != before)
        return; // the screen began something else meanwhile
    // Bumped before startQueueItem() runs, because that reads m_generation for its progress
    // callback.
    const quint64 generation = ++m_generation;
    start(startQueueItem(position, [this, generation, position, name](Result<void> result) {
        if (generation != m_generation || !m_queue)
            return;
        // Must come before nextQueueItem(): start() would otherwise overwrite m_request and
        // destroy the request whose callback is still running.
        finish();
        if (!result) {
            queueItemFailed(name, result.error().text);
            return;
        }
        const Queue& queue = *m_queue;
        // The next upload waits only for this turn to end, so the alert has been retitled and
        // drawn; a fixed pause per file would make a thousand small files wait minutes.
        if (queue.operation == Operation::Upload)
            QTimer::singleShot(0, this, [this, generation = m_generation] {
                // Another operation may have begun while this turn was awaited; its request then
                // goes on and the queue does not.
                if (generation == m_generation)
                    nextQueueItem();
            });
        else
            nextQueueItem();
    }));
}

// Returns null when the item fails before a request can be made; done is then called on a later
// turn, after start() has stored the null. References into the queue serve only to build the
// request; what the callbacks need is copied.
std::unique_ptr<Request> RemoteBrowserModel::startQueueItem(int position, Done<void> done)
{
    const Queue& queue = *m_queue;
    const quint64 generation = m_generation;
    auto progressed = [this, generation](qint64 doneBytes, qint64 total) {
        if (generation == m_generation)
            emit progress(doneBytes, total);
    };
    switch (queue.operation) {
    case Operation::Upload: {
        const UploadItem& item = queue.uploads.at(position - 1);
        if (!item.unreadable.isEmpty()) {
            QTimer::singleShot(0, this, [done, why = item.unreadable] { done(std::unexpected(Failure{why})); });
            return nullptr;
        }
        const QString destination = m_backend->entryAddress(queue.target, item.remoteName);
        // A failed upload of a name the folder did not hold may have left part of a file; one
        // that was there (or in a folder not listed) is left alone.
        const bool wasThere = queue.target != m_listedAddress ||
                              std::any_of(m_listEntries.cbegin(), m_listEntries.cend(), [&item](const Entry& e) {
                                  return e.displayName() == item.remoteName;
                              });
        // Noted before the upload begins, so the destructor knows what to remove if the model goes
        // first.
        if (!wasThere)
            m_partialUpload = destination;
        Done<void> cleaned = [this, done, destination, wasThere](Result<void> result) {
            // Cleared first, since the outcome is known: a finished file must not be removed by
            // the destructor. The leftover's removal is begun before done reports the failure and
            // ends the queue.
            m_partialUpload.reset();
            if (!result && !wasThere)
                removeLeftover(destination);
            done(std::move(result));
        };
        if (!item.localPath.isEmpty())
            return m_backend->uploadFile(item.localPath, destination, progressed, cleaned);
        return m_backend->uploadData(item.data, destination, progressed, cleaned);
    }
    case Operation::Download: {
        const Entry entry = queue.entries.at(position - 1);
        std::shared_ptr<TemporaryFile> temporary = freshTemporaryFile(entry);
        if (!temporary) {
            QTimer::singleShot(0, this, [done] {
                done(std::unexpected(Failure{tr("No temporary file could be made for the download.")}));
            });
            return nullptr;
        }
        const QString path = temporary->path;
        return m_backend->download(addressOf(entry), path, progressed,
                                   [this, done, temporary, entry, position](Result<void> result) {
                                       // A file the arrival refuses counts as a failed item and
                                       // stops the queue, just as a failed transfer does.
                                       if (result && m_arrival)
                                           result = m_arrival(temporary->path, entry, position);
                                       done(std::move(result));
                                   });
    }
    case Operation::Delete:
        return m_backend->remove(addressOf(queue.entries.at(position - 1)), done);
    case Operation::Move: {
        const Entry& entry = queue.entries.at(position - 1);
        return m_backend->move(addressOf(entry), m_backend->entryAddress(queue.target, entry.href), done);
    }
    default:
        return nullptr;
    }
}

void RemoteBrowserModel::queueItemFailed(const QString& name, const QString& reason)
{
    // Read before the reset, which destroys the queue it belongs to. The queue is gone before
    // failed() is emitted, so a slot can start a new one.
    const Operation operation = m_queue->operation;
    m_queue.reset();
    emit failed(operation, itemFailure(name, reason));
}

void RemoteBrowserModel::removeLeftover(const QString& address)
{
    // Kept apart from m_request, so the user's next operation, which drops that one, does not cut
    // the removal short. Its result is ignored: the upload's own failure is what the user hears
    // of.
    m_cleanup = m_backend->remove(address, [this](Result<void>) {
        QTimer::singleShot(0, this, [this] { m_cleanup.reset(); });
    });
}

void RemoteBrowserModel::toggleCheck(const Entry& entry)
{
    if (entry.isFolder())
        return;
    // removeOne() returns false when the entry was not checked, and it then goes to the end;
    // checking a file again therefore moves it last in the queue order.
    if (!m_checked.removeOne(entry))
        m_checked.append(entry);
    emit rowsChanged();
}

void RemoteBrowserModel::checkAllFiles()
{
    // Earlier checks are replaced, so the queues follow the order of the rows as now sorted.
    m_checked.clear();
    for (const Entry& entry : std::as_const(m_listEntries))
        if (!entry.isFolder())
            m_checked.append(entry);
    emit rowsChanged();
}

void RemoteBrowserModel::uncheckAll()
{
    m_checked.clear();
    emit rowsChanged();
}

} // namespace remote
