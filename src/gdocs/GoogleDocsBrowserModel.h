#pragma once
// The rules of the Google Docs browser, apart from its views: the level shown (the folder path
// from the top level down), its folders and documents as the selected sort orders them, the rows
// of the table (a ".." row inside a folder, the "Add New Folder" row while editing), and the
// action queue through which every request to the service runs, one at a time.
//
// The queue holds numbered actions, first one next; each sends one request and, when it ends
// well, starts the next; any failure empties the queue and says why. The entry points append
// their sequences: a new folder (the request at once, then 9), an update (10, 9), a delete
// (6, 9), a move into a folder (4, 5, 11, 9) or to the top level (4, 11, 9), the translation of
// a remote document (7, 8, then 5 inside a folder, 9), and the opening (9 in browse mode; with a
// document or an asset 3, 1, 2, 4, 5, 9). Actions 3, 7 and 8 (the transfers) run through the
// TransferActions the screen gives; a model without one fails them, saying so.
//
// A move files the entry into its target and then takes it out of the folder it came from (the
// first of its parent folders other than the target), so that it ends in one folder; an entry
// that had no parent folder has nothing to leave, which counts as done. A listing error says
// "Authentication error ..." only when the service refused the sign-in; any other names its
// reason. Destroying the model cancels what is in flight: nothing arrives after that.
#include "gdocs/DocListService.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace gdocs {

// Destroys what may be on the stack of its own answer (a call, or the service that made it) on a
// later turn of the event loop.
template <typename T>
void retireLater(std::unique_ptr<T>& owned)
{
    if (!owned)
        return;
    std::shared_ptr<T> gone(std::move(owned));
    QTimer::singleShot(0, [gone] {});
}

// The table's rows, by what they stand for.
enum class RowKind { None, Up, Folder, AddFolder, Document };

struct Row {
    RowKind kind = RowKind::None;
    const GoogleDocsEntry* entry = nullptr; // folders and documents only
};

// The three segments of the sort control.
enum class SortSegment { Date = 0, Name = 1, Type = 2 };

// What the browser was opened for: browsing, or sending a document or a photo as it is, for
// text recognition or for translation.
enum class Mode { Browse, Upload, OCR, Translate };

// The name of the top-level folder a mode files into.
QString modeFolderName(Mode mode);

// Sorts in place by the segment's comparisons: for folders by date or by title, for documents
// by date, title or kind. Dates newest first (an entry without one last), titles ascending
// without regard to case, kinds in plain character order.
void sortFolders(QList<GoogleDocsEntry>& folders, SortSegment segment);
void sortDocuments(QList<GoogleDocsEntry>& documents, SortSegment segment);

// What a failed listing tells the user: the authentication text when the service refused the
// sign-in, else "Listing failed: " with the reason.
QString listingFailureText(const GoogleDocsError& error);

// The first of an entry's parent folders other than `target` (any, when there is no target).
std::optional<GoogleDocsLink> parentToLeave(const GoogleDocsEntry& entry, const GoogleDocsEntry* target);

// Actions 3, 7 and 8, each answering once through `done`: no failure, and the queue goes on, or
// the failure's message; an empty message ends the queue without one (there was nothing to
// send). The uploads replace importDoc with the new entry through setImportDoc.
class TransferActions {
public:
    using Done = std::function<void(std::optional<QString> failure)>;
    virtual ~TransferActions() = default;
    virtual void uploadFileAtPath(Done done) = 0;
    virtual void downloadDocument(Done done) = 0;
    virtual void translateDocument(Done done) = 0;
};

class GoogleDocsBrowserModel : public QObject {
    Q_OBJECT
public:
    enum Action {
        IsFolderExist = 1,
        CreateFolder = 2,
        UploadFile = 3,
        OpenFolderDoc = 4,
        FileIntoFolder = 5,
        DeleteFile = 6,
        DownloadForTranslation = 7,
        TranslateDocument = 8,
        GetDocList = 9,
        UpdateDocument = 10,
        RemoveDocFromFolder = 11,
    };

    // `service` outlives the model.
    explicit GoogleDocsBrowserModel(DocListService& service, QObject* parent = nullptr);
    ~GoogleDocsBrowserModel() override;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }
    void setTransferActions(TransferActions* transfers) { m_transfers = transfers; }

    // The level shown.
    const QList<GoogleDocsEntry>& foldersLevelArray() const { return m_levels; }
    const QList<GoogleDocsEntry>& googleFoldersArray() const { return m_folders; }
    const QList<GoogleDocsEntry>& googleDocsArray() const { return m_documents; }
    // "Google Docs" at the top level, else the title of the folder shown.
    QString title() const;
    bool isTopLevel() const { return m_levels.isEmpty(); }

    // The table: section 0 the folders, section 1 the documents.
    SortSegment sortSegment() const { return m_segment; }
    // Any other segment only reloads.
    void setSortSegment(int segment);
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing);
    int numberOfRowsInSection(int section) const;
    Row rowAt(int section, int row) const;
    // The "Add New Folder" row's index in section 0 (while editing).
    int addFolderRow() const;

    // The queue.
    const QList<int>& actionsArray() const { return m_actions; }
    const std::optional<GoogleDocsEntry>& importDoc() const { return m_importDoc; }
    void setImportDoc(std::optional<GoogleDocsEntry> entry) { m_importDoc = std::move(entry); }
    const std::optional<GoogleDocsEntry>& folderDoc() const { return m_folderDoc; }
    // The post link of the feed listed last, where folders and filed entries go.
    QUrl postLink() const { return m_feedPostLink; }
    bool isBusy() const;

    // Appends codes and runs the next one when none runs.
    void queueActions(const QList<int>& codes);
    // Runs the first queued action; an empty queue reports idle().
    void nextAction();

    // Listings outside the queue: the level shown again, a folder of the level entered, the
    // ".." row. Each shows the busy alert "Getting document list".
    void refresh();
    void enterFolder(const GoogleDocsEntry& folder);
    void goUp();

    // The entry points.
    void createNewFolder(const QString& name);
    void updateDocument(const GoogleDocsEntry& entry);
    void deleteDocument(const GoogleDocsEntry& entry);
    // The folder of a committed delete becomes importDoc; confirmDeleteFolder queues its delete.
    void askDeleteFolder(const GoogleDocsEntry& folder);
    void confirmDeleteFolder();
    // `folder` none: the top level. `level`: the target folder's parents, top level first.
    void moveDocToFolder(const std::optional<GoogleDocsEntry>& folder, const GoogleDocsEntry& entry,
                         const QList<GoogleDocsEntry>& level);
    // The entry exported, uploaded again for translation, filed into the folder shown (none at
    // the top level), and the level listed again.
    void downloadAndTranslateDocument(const GoogleDocsEntry& entry);
    // The browse mode's opening; an opening with a document or an asset (its transfer first).
    void open();
    void openForTransfer();

signals:
    // The table's rows changed (a listing, a sort, editing).
    void reloaded();
    void titleChanged(const QString& title);
    // A listing started by navigation arrived: 3 curl up, 4 curl down.
    void transition(int animation);
    // Show the busy alert with this title (it does nothing when one is up).
    void busy(const QString& title);
    // The queue is empty: hide the busy alert.
    void idle();
    // A failure: the busy alert is hidden, the queue emptied; show the message.
    void failed(const QString& message);

private:
    void startAction(int code);
    void fail(const QString& message);
    // The running action ended: the next one starts, or the failure step runs.
    void finished(std::optional<QString> failure = std::nullopt);
    // A listing of the folder (or "root"); `asAction` it is the running action's; `levels` the
    // path that becomes the level shown once it arrived (none: the path stays).
    void fetchListing(const QString& folderId, int animation, bool asAction,
                      std::optional<QList<GoogleDocsEntry>> levels = std::nullopt);
    void listingArrived(clients::GoogleDocsResult<GoogleDocsFeed> result, int animation, bool asAction,
                        const std::optional<QList<GoogleDocsEntry>>& levels);
    // The busy alert's title, localised and filled with `value`.
    void showBusy(const char* format, const QString& value = QString());
    // The id of the level shown: "root" or the last folder's resource id.
    QString levelId() const;
    void folderCreated(clients::GoogleDocsResult<GoogleDocsEntry> result);
    void actionIsFolderExist();
    void actionCreateFolder();
    void actionFileIntoFolder();
    void actionDeleteFile();
    void actionUpdateDocument();
    void actionRemoveDocFromFolder();
    void runTransfer(int code);
    // Without importDoc: ends the queue quietly and answers true.
    bool stopWithoutEntry();
    void stopQuietly();
    void resort();
    // What a failed request says: "<format>" with the service's reason.
    static QString failureText(const char* format, const GoogleDocsError& error);

    DocListService& m_service;
    Mode m_mode = Mode::Browse;
    TransferActions* m_transfers = nullptr;
    SortSegment m_segment = SortSegment::Date;
    bool m_editing = false;
    QList<GoogleDocsEntry> m_levels;
    QList<GoogleDocsEntry> m_folders;
    QList<GoogleDocsEntry> m_documents;
    QList<int> m_actions;
    std::optional<GoogleDocsEntry> m_importDoc;
    std::optional<GoogleDocsEntry> m_folderDoc;
    QUrl m_feedPostLink;
    // The listing in flight, and the one other request in flight.
    CallHandle m_listing;
    CallHandle m_request;
    // Set while an action runs, so that queueing does not start a second one.
    bool m_running = false;
    // Each transfer's answer is taken only while the model still waits for it.
    int m_transferGeneration = 0;
};

} // namespace gdocs
