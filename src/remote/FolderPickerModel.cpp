#include "remote/FolderPickerModel.h"

#include <QTimer>

namespace remote {

namespace {

// A listed entry the picker may walk into. A name that is empty, "." or ".." would lead to
// the folder itself or above it, whatever the ".." rule says, so a server's such entry is no
// row.
bool isListedFolder(const Entry& entry)
{
    if (!entry.isFolder() || entry.isUpRow())
        return false;
    const QString name = entry.displayName();
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

FolderPickerModel::FolderPickerModel(std::unique_ptr<Backend> backend, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
{
}

FolderPickerModel::~FolderPickerModel() = default;

void FolderPickerModel::setUrlString(const QString& folderAddress)
{
    m_urlString = m_backend->folderAddress(folderAddress);
}

void FolderPickerModel::setDirEntries(const QList<Entry>& rows)
{
    m_dirEntries.clear();
    for (const Entry& row : rows)
        if (row.isFolder())
            m_dirEntries.append(row);
}

QString FolderPickerModel::addressOf(const Entry& row) const
{
    if (row.isUpRow())
        return m_backend->folderAddress(row.url);
    return m_backend->folderAddress(m_backend->entryAddress(m_urlString, row.href));
}

void FolderPickerModel::open(const Entry& row)
{
    const QString folder = addressOf(row);
    const quint64 generation = ++m_generation;
    m_request.reset();
    m_request = m_backend->list(folder, [this, generation, folder](Result<QList<Entry>> result) {
        if (generation != m_generation)
            return;
        // The request may be on the stack of its own callback: let it go on a later turn.
        QTimer::singleShot(0, this, [done = std::shared_ptr<Request>(std::move(m_request))] {});
        if (!result) {
            emit failed(result.error().text);
            return;
        }
        listingArrived(folder, *result);
    });
}

void FolderPickerModel::cancel()
{
    ++m_generation;
    m_request.reset();
}

void FolderPickerModel::listingArrived(const QString& folder, const QList<Entry>& entries)
{
    m_urlString = folder;
    m_dirEntries.clear();
    if (const std::optional<QString> parent = m_backend->parentAddress(folder))
        m_dirEntries.append(Entry{QStringLiteral(".."), QString(), QString(), *parent});
    for (const Entry& entry : entries)
        if (isListedFolder(entry))
            m_dirEntries.append(entry);
    emit listed();
}

} // namespace remote
