#pragma once
// The Box.net REST client (interface version 1.0, XML replies). One class answers every call the
// Box.net screens make, in two forms:
//  - blocking calls, for a worker thread (`foundation::runInBackground`): the browser's and the
//    folder picker's sign-in and one-level listing (`refreshDirectoryContentsThread`);
//  - asynchronous calls, for the main thread: each answers once, later, on the thread that
//    started it, and destroying the returned call cancels it (nothing is reported after that).
//    The browser's changes (new folder, delete, rename, move) and its transfer queues use these,
//    one call at a time behind the busy alert.
// The addresses are built here too, so that a screen can hand the download address of a file to
// the previewer or the printer (`downloadURL`).
//
// A client is a small value (addresses, key, time-out): a screen copies it into the work it hands
// a worker, and calls of one client may run on several threads at once. The screens use it so:
//  - sign-in (`getAuthToken`) and one-level listing (`_startReceive`, the picker's
//    `refreshDirectoryContentsThread`): `authorization` then `getAccountTree` on a worker through
//    `foundation::runInBackground`, with the account's login, password and token copied on the
//    main thread first; `listingResponseCode` gives the picker its 0, 1 or 2;
//  - new folder, delete, rename, move (`createNewFolder:`, `deleteDocument:`, `removeDirectory:`,
//    `updateTarget:boxTargetId:newName:`, `moveTarget:fromTargetId:toTargetId:` and the delete
//    and move queues): `startCreateFolder`, `startDeleteNode`, `startRename`, `startMove`;
//  - the upload and download queues: `startUpload` from the library file (or an item's file),
//    `startDownload` to a fresh temporary file, with their progress for the busy alert.
//
// The token is the caller's: it lives in the credential store through `Accounts.authToken`, and
// every call that needs it takes it. Neither the token nor the password appears in a failure's
// reason or anywhere this client writes.
//
// What counts as success:
//  - `authorization`: status "logged" with a token; "invalid_login" is told apart.
//  - `get_account_tree`: status "listing_ok" and the listed folder in the reply.
//  - `create_folder`, `delete`, `rename`, `move`: the status is the action's marker ("create_ok",
//    "s_delete_node", "s_rename_node", "s_move_node").
//  - upload: an HTTP 2xx answer (whose status, when it has one, is "upload_ok").
//  - download: HTTP 200 and every byte the reply stated; the file appears at its target only
//    then (it is written aside and renamed when whole).
// Every other answer is a failure with a reason that can be shown as it stands. "not_logged_in"
// (`BoxNetError::NotLoggedIn`) means the service no longer takes the token: the screens clear it
// and sign in again.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace clients {

struct BoxNetError {
    enum Kind {
        Network,      // no answer: the host could not be reached, the connection broke, TLS failed
        TimedOut,     // the service fell silent for longer than the client's time-out
        NotLoggedIn,  // "not_logged_in": the token is no longer accepted
        InvalidLogin, // "invalid_login": the sign-in was refused
        Refused,      // another status than the call's marker (a refusal, an unknown status)
        BadReply,     // a reply that is not the XML expected (malformed, or without its parts)
        HTTPStatus,   // an error page: a status other than 2xx (other than 200 for a download)
        Incomplete,   // a download that ended before the length its reply stated
        File,         // a local file could not be read or written
    };
    Kind kind = Network;
    QString reason;
    // The status element of the reply when there was one ("e_delete_node"), else empty.
    QString status;
};

template <typename T>
using BoxNetResult = std::expected<T, BoxNetError>;

// One entry of a one-level listing.
struct BoxNetEntry {
    bool isFolder = false;
    qint64 id = 0;
    QString name;
    std::optional<qint64> size;
    std::optional<QDateTime> created; // UTC
    std::optional<QDateTime> updated; // UTC
    int fileCount = 0;                // folders only
    QString largeThumbnail;           // files only; empty when the reply has none
};

struct BoxNetListing {
    qint64 folderId = 0;
    QList<BoxNetEntry> entries; // in the reply's order, folders and files as they come
};

// The response code of a listing as the screens count it: 0 for "listing_ok", 1 for
// "not_logged_in", 2 for anything else.
int listingResponseCode(const BoxNetResult<BoxNetListing>& result);

enum class BoxNetTarget { File, Folder };
// "file" or "folder", as the requests and the details sheet's delegate calls name them.
QString boxNetTargetName(BoxNetTarget target);

// Bytes done and the whole (-1 when the whole is not known).
using BoxNetProgress = std::function<void(qint64 done, qint64 total)>;
template <typename T>
using BoxNetDone = std::function<void(BoxNetResult<T>)>;

// A call in flight; destroying it cancels the call.
class BoxNetCall {
public:
    virtual ~BoxNetCall() = default;
};

class BoxNetClient {
public:
    struct Endpoints {
        QUrl rest;   // base of the REST host: the REST path and the downloads are there
        QUrl upload; // base of the upload host
        QString apiKey;
    };
    // The addresses and key of BoxNetSettings.
    static Endpoints endpointsFromSettings();

    BoxNetClient();
    explicit BoxNetClient(Endpoints endpoints);

    // How long a request may stay silent (nothing received or sent) before it fails with
    // TimedOut; 60 s unless set.
    void setTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds timeout() const;

    // Addresses. Query keys come in the service's order; every value is percent-escaped as
    // UTF-8, the characters !*'();:@&=+$,/?%#[] included.
    QUrl authorizationURL(const QString& login, const QString& password) const;
    QUrl accountTreeURL(const QString& token, qint64 folderId) const;
    QUrl createFolderURL(const QString& token, qint64 parentId, const QString& name) const;
    QUrl deleteURL(const QString& token, BoxNetTarget target, qint64 id) const;
    QUrl renameURL(const QString& token, BoxNetTarget target, qint64 id, const QString& newName) const;
    QUrl moveURL(const QString& token, BoxNetTarget target, qint64 id, qint64 destinationId) const;
    // The file's bytes, for a download, the previewer or the printer. It holds the token: show
    // it to no one.
    QUrl downloadURL(const QString& token, qint64 fileId) const;
    QUrl uploadURL(const QString& token, qint64 folderId) const;

    // Blocking calls: a worker thread only, never the main thread of a screen. They run an event
    // loop of their own on the calling thread.
    [[nodiscard]] BoxNetResult<QString> authorization(const QString& login, const QString& password) const;
    [[nodiscard]] BoxNetResult<BoxNetListing> getAccountTree(const QString& token, qint64 folderId) const;
    [[nodiscard]] BoxNetResult<void> createFolder(const QString& token, qint64 parentId, const QString& name) const;
    [[nodiscard]] BoxNetResult<void> deleteNode(const QString& token, BoxNetTarget target, qint64 id) const;
    [[nodiscard]] BoxNetResult<void> rename(const QString& token, BoxNetTarget target, qint64 id,
                                            const QString& newName) const;
    [[nodiscard]] BoxNetResult<void> move(const QString& token, BoxNetTarget target, qint64 id,
                                          qint64 destinationId) const;
    // The file's bytes to targetPath (replacing a file there only once the download is whole).
    [[nodiscard]] BoxNetResult<void> download(const QString& token, qint64 fileId, const QString& targetPath,
                                              BoxNetProgress progress = {}) const;
    // The file at sourcePath as the multipart form the service takes, streamed from the file,
    // under fileName (its `"`, CR and LF left out) with contentType.
    [[nodiscard]] BoxNetResult<void> upload(const QString& token, qint64 folderId, const QString& sourcePath,
                                            const QString& fileName, const QString& contentType,
                                            BoxNetProgress progress = {}) const;

    // The same calls, asynchronous: done runs once on the calling thread's event loop, unless the
    // returned call is destroyed first. progress reports bytes received (download) or sent
    // (upload).
    [[nodiscard]] std::unique_ptr<BoxNetCall> startAuthorization(const QString& login, const QString& password,
                                                                 BoxNetDone<QString> done) const;
    [[nodiscard]] std::unique_ptr<BoxNetCall> startGetAccountTree(const QString& token, qint64 folderId,
                                                                  BoxNetDone<BoxNetListing> done) const;
    [[nodiscard]] std::unique_ptr<BoxNetCall> startCreateFolder(const QString& token, qint64 parentId,
                                                                const QString& name, BoxNetDone<void> done) const;
    [[nodiscard]] std::unique_ptr<BoxNetCall> startDeleteNode(const QString& token, BoxNetTarget target, qint64 id,
                                                              BoxNetDone<void> done) const;
    [[nodiscard]] std::unique_ptr<BoxNetCall> startRename(const QString& token, BoxNetTarget target, qint64 id,
                                                          const QString& newName, BoxNetDone<void> done) const;
    [[nodiscard]] std::unique_ptr<BoxNetCall> startMove(const QString& token, BoxNetTarget target, qint64 id,
                                                        qint64 destinationId, BoxNetDone<void> done) const;
    [[nodiscard]] std::unique_ptr<BoxNetCall> startDownload(const QString& token, qint64 fileId,
                                                            const QString& targetPath, BoxNetProgress progress,
                                                            BoxNetDone<void> done) const;
    [[nodiscard]] std::unique_ptr<BoxNetCall> startUpload(const QString& token, qint64 folderId,
                                                          const QString& sourcePath, const QString& fileName,
                                                          const QString& contentType, BoxNetProgress progress,
                                                          BoxNetDone<void> done) const;
    // A file's picture, from the address its listing gave (`large_thumbnail`), to targetPath as a
    // download is; an address that is not http(s) fails without a request.
    [[nodiscard]] std::unique_ptr<BoxNetCall> startThumbnail(const QUrl& address, const QString& targetPath,
                                                             BoxNetDone<void> done) const;

    // The reply readers, for tests of replies no service sends on demand.
    [[nodiscard]] static BoxNetResult<QString> readAuthorization(const QByteArray& reply);
    [[nodiscard]] static BoxNetResult<BoxNetListing> readAccountTree(const QByteArray& reply, qint64 folderId);

private:
    Endpoints m_endpoints;
    std::chrono::milliseconds m_timeout = std::chrono::seconds(60);
};

} // namespace clients
