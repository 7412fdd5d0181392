/*
 * Keeps one folder level as sorted lists of folders and documents, answers the table's questions
 * about rows, and works through a queue of action numbers. A queued number goes from queueActions
 * through nextAction to startAction, and its answer comes back to finished, which starts the next
 * number or gives up through fail. Actions pass results on in m_importDoc, m_folderDoc and
 * m_feedPostLink, so their order counts: a listing must have set the post link before anything is
 * inserted. Navigation listings run beside the queue but end in the same listingArrived as queued
 * ones.
 */
#include "gdocs/GoogleDocsBrowserModel.h"

#include "platform/foundation/Localization.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

using foundation::filledFormat;
using foundation::localizedString;

namespace gdocs {

namespace {

// Stands in for a resource id when m_levels is empty, since the top level has no folder entry to
// take one from.
const QString kRoot = QStringLiteral("root");
const char* const kAuthenticationError =
    "Authentication error.\nGo to <Actions>/<Google Accounts> to change the password.";

// Ignoring case puts "apple" before "Banana"; in plain character order the capital B would come
// first.
int compareTitles(const GoogleDocsEntry& a, const GoogleDocsEntry& b)
{
    return a.title.compare(b.title, Qt::CaseInsensitive);
}

// Newest first; an entry without a date after every dated one.
bool newerThan(const GoogleDocsEntry& a, const GoogleDocsEntry& b)
{
    // Two undated entries answer false both ways and so count as equal, which the sort needs for a
    // consistent order. The test also keeps the line below from reading an empty date.
    if (!a.updated || !b.updated)
        return a.updated.has_value() && !b.updated.has_value();
    return *a.updated > *b.updated;
}

bool titleBefore(const GoogleDocsEntry& a, const GoogleDocsEntry& b) { return compareTitles(a, b) < 0; }
bool kindBefore(const GoogleDocsEntry& a, const GoogleDocsEntry& b) { return a.kind < b.kind; }

// The last segment of a parent link's path, decoded: the folder's resource id.
QString linkedResourceId(const GoogleDocsLink& link)
{
    // A path ending in "/folder%3Aabc" gives "folder:abc", which can be compared with a
    // resourceId. Without a slash lastIndexOf returns -1, so mid(0) keeps the whole path.
    const QString path = link.href.path(QUrl::FullyDecoded);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

QString modeFolderName(Mode mode)
{
    switch (mode) {
    case Mode::Upload: return QStringLiteral("Tessadrive_Upload");
    case Mode::OCR: return QStringLiteral("Tessadrive_OCR");
    case Mode::Browse:
    case Mode::Translate: break;
    }
    // Browse and Translate both end here, so they share one folder.
    return QStringLiteral("Tessadrive_Translate");
}

void sortFolders(QList<GoogleDocsEntry>& folders, SortSegment segment)
{
    // Anything but Date sorts folders by title, so the Type segment does too.
    std::stable_sort(folders.begin(), folders.end(), segment == SortSegment::Date ? newerThan : titleBefore);
}

void sortDocuments(QList<GoogleDocsEntry>& documents, SortSegment segment)
{
    // The sorts are stable and work on the list in its present order: choosing Name and then Type
    // leaves the titles in order within each kind, until a new listing refills the list.
    switch (segment) {
    case SortSegment::Date: std::stable_sort(documents.begin(), documents.end(), newerThan); return;
    case SortSegment::Name: std::stable_sort(documents.begin(), documents.end(), titleBefore); return;
    case SortSegment::Type: std::stable_sort(documents.begin(), documents.end(), kindBefore); return;
    }
}

// With parents A and B and target A the answer is B; with no target it is A, the first. With A as
// the only parent and the target, there is none. A target with an empty resourceId excludes no
// parent.
std::optional<GoogleDocsLink> parentToLeave(const GoogleDocsEntry& entry, const GoogleDocsEntry* target)
{
    for (const GoogleDocsLink& link : entry.parentLinks)
        if (!target || target->resourceId.isEmpty() || linkedResourceId(link) != target->resourceId)
            return link;
    return std::nullopt;
}

GoogleDocsBrowserModel::GoogleDocsBrowserModel(DocListService& service, QObject* parent)
    : QObject(parent)
    , m_service(service)
{
}

// The calls in flight go with their handles: nothing answers a model that is gone.
GoogleDocsBrowserModel::~GoogleDocsBrowserModel() = default;

QString GoogleDocsBrowserModel::title() const
{
    return m_levels.isEmpty() ? localizedString(QStringLiteral("Google Docs")) : m_levels.last().title;
}

QString GoogleDocsBrowserModel::levelId() const { return m_levels.isEmpty() ? kRoot : m_levels.last().resourceId; }

// True from the start of an action until the queue has run out. Navigation listings set neither
// member, so they do not count here.
bool GoogleDocsBrowserModel::isBusy() const { return m_running || !m_actions.isEmpty(); }

void GoogleDocsBrowserModel::setSortSegment(int segment)
{
    // The range is checked before the cast because a value outside the enum would match no case in
    // sortDocuments.
    if (segment >= 0 && segment <= 2) {
        m_segment = static_cast<SortSegment>(segment);
        resort();
    }
    emit reloaded();
}

void GoogleDocsBrowserModel::setEditing(bool editing)
{
    if (m_editing == editing)
        return;
    m_editing = editing;
}

// Also the number of rows in section 0 without the "Add New Folder" row, as that row comes last:
// with three folders it is 3 at the top level and 4 inside a folder, where ".." takes row 0.
int GoogleDocsBrowserModel::addFolderRow() const { return int(m_folders.size()) + (m_levels.isEmpty() ? 0 : 1); }

int GoogleDocsBrowserModel::numberOfRowsInSection(int section) const
{
    if (section == 0)
        return addFolderRow() + (m_editing ? 1 : 0);
    return section == 1 ? int(m_documents.size()) : 0;
}

// The entry pointer leads into m_folders or m_documents, so use it at once: a listing or a sort
// can leave it dangling or on another entry. Rows out of range give RowKind::None.
Row GoogleDocsBrowserModel::rowAt(int section, int row) const
{
    if (row < 0)
        return {};
    if (section == 1)
        return row < m_documents.size() ? Row{RowKind::Document, &m_documents.at(row)} : Row{};
    if (section != 0)
        return {};
    // The shift caused by the ".." row. Inside a folder with two subfolders, row 0 is Up, rows 1
    // and 2 are folders 0 and 1, and row 3 is AddFolder while editing.
    const int d = m_levels.isEmpty() ? 0 : 1;
    if (d == 1 && row == 0)
        return {RowKind::Up, nullptr};
    if (row < m_folders.size() + d)
        return {RowKind::Folder, &m_folders.at(row - d)};
    if (m_editing && row == addFolderRow())
        return {RowKind::AddFolder, nullptr};
    return {};
}

void GoogleDocsBrowserModel::resort()
{
    sortFolders(m_folders, m_segment);
    sortDocuments(m_documents, m_segment);
}

void GoogleDocsBrowserModel::showBusy(const char* format, const QString& value)
{
    const QString title = localizedString(QString::fromLatin1(format));
    // Tests for null, not empty: an entry whose title is empty but not null still has its
    // placeholder filled.
    emit busy(value.isNull() ? title : filledFormat(title, {value}));
}

QString GoogleDocsBrowserModel::failureText(const char* format, const GoogleDocsError& error)
{
    return filledFormat(QString::fromLatin1(format), {error.reason});
}

QString listingFailureText(const GoogleDocsError& error)
{
    // Only a refused sign-in is the password's fault.
    if (error.isSignInRefused())
        return localizedString(QString::fromLatin1(kAuthenticationError));
    return filledFormat(localizedString(QStringLiteral("Listing failed: %@")), {error.reason});
}

// The queue.

void GoogleDocsBrowserModel::queueActions(const QList<int>& codes)
{
    // New codes go behind those already waiting. If an action is running, nextAction returns at
    // once and they wait for finished to reach them.
    m_actions << codes;
    nextAction();
}

void GoogleDocsBrowserModel::nextAction()
{
    if (m_running)
        return;
    if (m_actions.isEmpty()) {
        emit idle();
        return;
    }
    const int code = m_actions.takeFirst();
    // Must be set before startAction, because some actions finish without sending a request. Set
    // afterwards, it would stay true with nothing running and block the queue.
    m_running = true;
    startAction(code);
}

void GoogleDocsBrowserModel::finished(std::optional<QString> failure)
{
    // Cleared first, since nextAction does nothing while it is set.
    m_running = false;
    if (failure)
        fail(*failure);
    else
        nextAction();
}

void GoogleDocsBrowserModel::fail(const QString& message)
{
    // The state is reset before the signal goes out, so a directly connected slot that queues new
    // work finds the model free.
    m_running = false;
    m_actions.clear();
    emit failed(message);
}

// Every action started here has to end in finished, fail or stopQuietly; otherwise m_running stays
// set and the queue stands still.
void GoogleDocsBrowserModel::startAction(int code)
{
    switch (code) {
    case IsFolderExist: actionIsFolderExist(); return;
    case CreateFolder: actionCreateFolder(); return;
    case OpenFolderDoc:
        if (m_folderDoc) {
            // The path grows before the listing is sent, so m_levels must hold only the folder's
            // parents by now; moveDocToFolder sets it that way.
            m_levels.append(*m_folderDoc);
            emit titleChanged(title());
            fetchListing(m_folderDoc->resourceId, 0, true);
        } else {
            emit titleChanged(localizedString(QStringLiteral("Google Docs")));
            fetchListing(kRoot, 0, true);
        }
        return;
    case FileIntoFolder: actionFileIntoFolder(); return;
    case DeleteFile: actionDeleteFile(); return;
    case GetDocList:
        emit titleChanged(title());
        fetchListing(levelId(), 0, true);
        return;
    case UpdateDocument: actionUpdateDocument(); return;
    case RemoveDocFromFolder: actionRemoveDocFromFolder(); return;
    case UploadFile:
    case DownloadForTranslation:
    case TranslateDocument: runTransfer(code); return;
    default:
        // No such action: nothing to wait for.
        finished();
        return;
    }
}

void GoogleDocsBrowserModel::actionIsFolderExist()
{
    // Lists the top level whatever level is shown, as the mode's folder is looked for only there.
    m_request = m_service.fetchDocList(kRoot, [this](clients::GoogleDocsResult<GoogleDocsFeed> result) {
        // The handle may belong to the call that is running this callback, so it is not destroyed
        // on the spot. It is moved out before finished, because the next action may store its own
        // handle in m_request. The other callbacks do the same.
        retireLater(m_request);
        if (!result) {
            finished(listingFailureText(result.error()));
            return;
        }
        // Forgets an earlier folder, so that a search without a match leaves none and CreateFolder
        // runs.
        m_folderDoc.reset();
        const QString name = modeFolderName(m_mode);
        // Only a top-level folder is the mode's: one of that name inside another is not.
        for (const GoogleDocsEntry& entry : result->entries) {
            if (entry.isFolder && entry.parentLinks.isEmpty() && entry.title == name) {
                m_folderDoc = entry;
                break;
            }
        }
        // Relies on CreateFolder being the next code: 2, 4, 5, 9 becomes 4, 5, 9 when the folder
        // exists. A sequence using IsFolderExist must keep CreateFolder right behind it.
        if (m_folderDoc && !m_actions.isEmpty())
            m_actions.removeFirst();
        // The top level's post link, which CreateFolder uses next.
        m_feedPostLink = result->postLink;
        finished();
    });
}

void GoogleDocsBrowserModel::folderCreated(clients::GoogleDocsResult<GoogleDocsEntry> result)
{
    retireLater(m_request);
    if (!result) {
        finished(failureText("Folder create failed: %@", result.error()));
        return;
    }
    // OpenFolderDoc reads this next in the transfer sequence, so a created folder and a found one
    // are opened alike.
    m_folderDoc = *result;
    finished();
}

void GoogleDocsBrowserModel::actionCreateFolder()
{
    if (m_feedPostLink.isEmpty()) {
        finished(filledFormat(QStringLiteral("Folder create failed: %@"), {QStringLiteral("no folder list to add it to")}));
        return;
    }
    m_request = m_service.insertEntry(m_feedPostLink, GoogleDocsEntry::newFolder(modeFolderName(m_mode)),
                                      [this](auto result) { folderCreated(std::move(result)); });
}

// The target is not named here: the entry goes to the post link of the feed listed last. That is
// why OpenFolderDoc comes before this action when the target is not the level already shown.
void GoogleDocsBrowserModel::actionFileIntoFolder()
{
    if (!m_importDoc || m_feedPostLink.isEmpty()) {
        finished(filledFormat(QStringLiteral("Move to folder failed: %@"), {QStringLiteral("no folder to file into")}));
        return;
    }
    m_request = m_service.insertEntry(m_feedPostLink, *m_importDoc, [this](clients::GoogleDocsResult<GoogleDocsEntry> result) {
        retireLater(m_request);
        if (!result) {
            finished(failureText("Move to folder failed: %@", result.error()));
            return;
        }
        // Filing may change the entry's ETag; the parents it came from stay as listed, so that
        // it can still leave its former folder.
        if (m_importDoc && !result->etag.isEmpty())
            m_importDoc->etag = result->etag;
        finished();
    });
}

// Guards the actions that read m_importDoc. On true the queue has already been ended, so the
// caller must return without calling finished.
bool GoogleDocsBrowserModel::stopWithoutEntry()
{
    if (m_importDoc)
        return false;
    stopQuietly();
    return true;
}

void GoogleDocsBrowserModel::stopQuietly()
{
    // Nothing to work on: the busy alert goes and the queue is emptied, without a message.
    m_running = false;
    m_actions.clear();
    emit idle();
}

// Deletes the entry itself through its own URL. Folders come this way too, since
// confirmDeleteFolder queues the same action.
void GoogleDocsBrowserModel::actionDeleteFile()
{
    if (stopWithoutEntry())
        return;
    showBusy("Deleting file %@", m_importDoc->title);
    m_request = m_service.deleteResource(m_service.entryURL(m_importDoc->resourceId), m_importDoc->etag,
                                         [this](clients::GoogleDocsResult<void> result) {
                                             retireLater(m_request);
                                             finished(result ? std::nullopt
                                                             : std::optional(failureText("Delete failed: %@", result.error())));
                                         });
}

void GoogleDocsBrowserModel::actionUpdateDocument()
{
    if (stopWithoutEntry())
        return;
    m_request = m_service.updateEntry(*m_importDoc, [this](clients::GoogleDocsResult<GoogleDocsEntry> result) {
        retireLater(m_request);
        if (!result) {
            finished(failureText("Update failed: %@", result.error()));
            return;
        }
        // The service's answer replaces the entry sent, so later steps work with the returned
        // values.
        m_importDoc = *result;
        finished();
    });
}

void GoogleDocsBrowserModel::actionRemoveDocFromFolder()
{
    if (stopWithoutEntry())
        return;
    // After a move m_folderDoc is the target and is passed over; in a move to the top level it is
    // empty, and the first parent is the one to leave.
    const std::optional<GoogleDocsLink> parent = parentToLeave(*m_importDoc, m_folderDoc ? &*m_folderDoc : nullptr);
    if (!parent) {
        // In no folder (or only in the target): there is nothing to leave.
        finished();
        return;
    }
    // Addresses the entry's place in that one folder, not the entry, in contrast to
    // actionDeleteFile.
    const QUrl membership = clients::GoogleDocsClient::folderMembershipURL(*parent, m_importDoc->resourceId);
    m_request = m_service.deleteResource(membership, m_importDoc->etag, [this](clients::GoogleDocsResult<void> result) {
        retireLater(m_request);
        finished(result ? std::nullopt : std::optional(failureText("Delete failed: %@", result.error())));
    });
}

void GoogleDocsBrowserModel::runTransfer(int code)
{
    if (!m_transfers) {
        finished(localizedString(QStringLiteral("Uploads, exports and translations are not in this version.")));
        return;
    }
    // Numbers each transfer: once transfer 2 has begun, a late answer carrying 1 no longer matches
    // and is dropped.
    const int generation = ++m_transferGeneration;
    // The callback may be held elsewhere longer than the model lives; the QPointer then reads null
    // and the answer is ignored.
    QPointer<GoogleDocsBrowserModel> self(this);
    TransferActions::Done done = [self, generation](std::optional<QString> failure) {
        if (!self || !self->m_running || generation != self->m_transferGeneration)
            return;
        // Three outcomes: no value goes on with the queue, an empty text ends it silently, and any
        // other text ends it with that message.
        if (failure && failure->isEmpty()) {
            self->stopQuietly();
            return;
        }
        self->finished(std::move(failure));
    };
    if (code == UploadFile)
        m_transfers->uploadFileAtPath(std::move(done));
    else if (code == DownloadForTranslation)
        m_transfers->downloadDocument(std::move(done));
    else
        m_transfers->translateDocument(std::move(done));
}

// Listings.

void GoogleDocsBrowserModel::fetchListing(const QString& folderId, int animation, bool asAction,
                                          std::optional<QList<GoogleDocsEntry>> levels)
{
    // The new path travels with the callback instead of being set now, so m_levels still matches
    // the table while the request is under way.
    m_listing = m_service.fetchDocList(folderId, [this, animation, asAction, levels = std::move(levels)](
                                                     clients::GoogleDocsResult<GoogleDocsFeed> result) {
        retireLater(m_listing);
        listingArrived(std::move(result), animation, asAction, levels);
    });
}

void GoogleDocsBrowserModel::listingArrived(clients::GoogleDocsResult<GoogleDocsFeed> result, int animation,
                                            bool asAction, const std::optional<QList<GoogleDocsEntry>>& levels)
{
    // Queued listings and refresh pass 0, which stands for no transition.
    if (animation != 0)
        emit transition(animation);
    if (!result) {
        // The table stays as it was, and so does the level it shows.
        if (asAction) {
            finished(listingFailureText(result.error()));
        } else {
            // A navigation listing never set m_running, so it empties the queue itself and leaves
            // that flag alone.
            m_actions.clear();
            emit failed(listingFailureText(result.error()));
        }
        return;
    }
    if (levels) {
        // Has to precede the filtering below, which asks m_levels whether this is the top level.
        m_levels = *levels;
        emit titleChanged(title());
    }
    // Kept in step with the rows shown, so that a new folder is created in the level the user
    // sees.
    m_feedPostLink = result->postLink;
    m_folders.clear();
    m_documents.clear();
    const bool topLevel = m_levels.isEmpty();
    for (const GoogleDocsEntry& entry : result->entries) {
        // The top level shows only what lies in no folder.
        if (topLevel && !entry.parentLinks.isEmpty())
            continue;
        (entry.isFolder ? m_folders : m_documents).append(entry);
    }
    // The feed's order is replaced before reloaded is emitted, so views read sorted rows.
    resort();
    emit reloaded();
    // A navigation listing has no action to end; nextAction then emits idle if the queue is empty,
    // which takes the busy alert down.
    if (asAction)
        finished();
    else
        nextAction();
}

void GoogleDocsBrowserModel::refresh()
{
    if (isBusy())
        return;
    showBusy("Getting document list");
    // No path is passed, so the level stays the same.
    fetchListing(levelId(), 0, false);
}

void GoogleDocsBrowserModel::enterFolder(const GoogleDocsEntry& folder)
{
    if (isBusy())
        return;
    showBusy("Getting document list");
    // Works on a copy, so a failed listing leaves the user in the old folder.
    QList<GoogleDocsEntry> levels = m_levels;
    levels.append(folder);
    fetchListing(folder.resourceId, 3, false, levels);
}

// From A/B the copy becomes A and A is listed; from A it becomes empty and the root is listed.
void GoogleDocsBrowserModel::goUp()
{
    if (isBusy() || m_levels.isEmpty())
        return;
    showBusy("Getting document list");
    QList<GoogleDocsEntry> levels = m_levels;
    levels.removeLast();
    fetchListing(levels.isEmpty() ? kRoot : levels.last().resourceId, 4, false, levels);
}

// Entry points.

void GoogleDocsBrowserModel::open()
{
    // Entries left from earlier work must not be taken up by this opening's actions.
    m_importDoc.reset();
    m_folderDoc.reset();
    showBusy("Getting document list");
    queueActions({GetDocList});
}

void GoogleDocsBrowserModel::openForTransfer()
{
    m_importDoc.reset();
    m_folderDoc.reset();
    // The upload supplies m_importDoc. The next two find or create the mode's folder, opening it
    // sets the post link, and the entry is filed there. The last listing is needed because the one
    // made on opening came before the filing.
    queueActions({UploadFile, IsFolderExist, CreateFolder, OpenFolderDoc, FileIntoFolder, GetDocList});
}

void GoogleDocsBrowserModel::createNewFolder(const QString& name)
{
    if (m_running)
        return;
    showBusy("Creating Folder");
    // Queued before the request goes out, so that finished finds it when the folder is created; on
    // failure it is cleared with the queue.
    m_actions.append(GetDocList);
    if (m_feedPostLink.isEmpty()) {
        fail(filledFormat(QStringLiteral("Folder create failed: %@"), {QStringLiteral("no folder list to add it to")}));
        return;
    }
    // Sent at once, into the level shown; its answer is handled as the mode folder's.
    m_running = true;
    m_request = m_service.insertEntry(m_feedPostLink, GoogleDocsEntry::newFolder(name),
                                      [this](auto result) { folderCreated(std::move(result)); });
}

void GoogleDocsBrowserModel::updateDocument(const GoogleDocsEntry& entry)
{
    showBusy("Updating file %@", entry.title);
    // Set before queueing, because the first action can start inside queueActions and reads it.
    // The other entry points keep this order.
    m_importDoc = entry;
    queueActions({UpdateDocument, GetDocList});
}

void GoogleDocsBrowserModel::deleteDocument(const GoogleDocsEntry& entry)
{
    showBusy("Deleting file %@", entry.title);
    m_importDoc = entry;
    queueActions({DeleteFile, GetDocList});
}

void GoogleDocsBrowserModel::downloadAndTranslateDocument(const GoogleDocsEntry& entry)
{
    // Action 7 shows its own busy alert.
    m_importDoc = entry;
    QList<int> codes{DownloadForTranslation, TranslateDocument};
    // No OpenFolderDoc is needed: the post link still belongs to the folder shown. At the top
    // level there is no folder to file into.
    if (!m_levels.isEmpty())
        codes << FileIntoFolder;
    codes << GetDocList;
    queueActions(codes);
}

// Only remembers the folder; nothing is sent until confirmDeleteFolder, which deletes whatever
// m_importDoc holds by then.
void GoogleDocsBrowserModel::askDeleteFolder(const GoogleDocsEntry& folder) { m_importDoc = folder; }

void GoogleDocsBrowserModel::confirmDeleteFolder()
{
    if (!m_importDoc)
        return;
    showBusy("Deleting Folder %@", m_importDoc->title);
    queueActions({DeleteFile, GetDocList});
}

void GoogleDocsBrowserModel::moveDocToFolder(const std::optional<GoogleDocsEntry>& folder, const GoogleDocsEntry& entry,
                                             const QList<GoogleDocsEntry>& level)
{
    showBusy("Moving file %@", entry.title);
    m_importDoc = entry;
    // For a target C inside A/B this is [A, B], and OpenFolderDoc appends C. For the top level it
    // is empty, and OpenFolderDoc lists the root.
    m_levels = folder ? level : QList<GoogleDocsEntry>();
    // Filing comes before removal in the queue below, so a failed filing stops the sequence while
    // the entry is still in its old folder. A move to the top level files nothing: leaving the
    // parent folder is the whole move.
    m_folderDoc = folder;
    if (folder)
        queueActions({OpenFolderDoc, FileIntoFolder, RemoveDocFromFolder, GetDocList});
    else
        queueActions({OpenFolderDoc, RemoveDocFromFolder, GetDocList});
}

} // namespace gdocs
