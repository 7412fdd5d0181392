#include "remote/RemoteBrowserModel.h"

#include <algorithm>

namespace remote {

namespace {

void sortSection(QList<Entry>& entries, EntryComparison comparison)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [comparison](const Entry& a, const Entry& b) { return comparison(a, b) < 0; });
}

} // namespace

RemoteBrowserModel::RemoteBrowserModel(std::unique_ptr<Backend> backend, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
{
    m_relist.setSingleShot(true);
    m_relist.setInterval(100);
    connect(&m_relist, &QTimer::timeout, this, &RemoteBrowserModel::relist);
}

RemoteBrowserModel::~RemoteBrowserModel() = default;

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
    sortSection(m_dirEntries, m_backend->folderComparison(m_sortKey));
    sortSection(m_listEntries, m_backend->fileComparison(m_sortKey));
}

QString RemoteBrowserModel::addressOf(const Entry& entry) const
{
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
    if (const std::optional<QString> parent = m_backend->parentAddress(address))
        m_dirEntries.append(Entry{QStringLiteral(".."), QString(), QString(), *parent});
    for (Entry& entry : entries)
        (entry.isFolder() ? m_dirEntries : m_listEntries).append(std::move(entry));
    sortFetchedArrays();
    emit listed();
}

Done<void> RemoteBrowserModel::changeDone(Operation operation)
{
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
    m_request.reset();
    const QString address = m_backend->entryAddress(currentFolder(), name);
    start(m_backend->makeFolder(m_backend->folderAddress(address), changeDone(Operation::MakeFolder)));
}

void RemoteBrowserModel::deleteEntry(const Entry& entry)
{
    if (!canDelete(entry))
        return;
    m_relist.stop();
    m_request.reset();
    m_gop = kGopDelete;
    start(m_backend->remove(addressOf(entry), changeDone(Operation::Delete)));
}

void RemoteBrowserModel::toggleCheck(const Entry& entry)
{
    if (entry.isFolder())
        return;
    if (!m_checked.removeOne(entry))
        m_checked.append(entry);
    emit rowsChanged();
}

void RemoteBrowserModel::checkAllFiles()
{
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
