#pragma once
// The document-list client of the Google Data protocol (version 3.0, Atom feeds, client login):
// what the Google Docs browser, its action queue, its details screen and its folder picker ask of
// the service. One object is one "service" of the protocol: a login and password, the token its
// sign-in earned, a user agent and a time-out. The browser keeps one for the whole program, the
// folder picker one of its own with its own user agent; the spreadsheet exports sign in with a
// second object made for the service name "wise".
//
// Threads: an object and every call of it belong to the main thread. Every call is asynchronous:
// its `done` runs once, on a later turn of the main thread's event loop, unless the returned
// call is destroyed first (a screen that goes destroys what it holds, and nothing reaches it
// after that). Calls in flight keep what they need of the object, so destroying the object
// leaves them to finish or be cancelled on their own. A screen runs one call at a time.
//
// Sign-in: the first call that needs a token signs in first (POST of "accounts/ClientLogin" on
// the login host: "Email", "Passwd", "service", "accountType" "HOSTED_OR_GOOGLE", "source"), and
// every request then carries "Authorization: GoogleLogin auth=<token>" and "GData-Version: 3.0".
// A request the service answers with 401 (the token has expired) signs in once more and is sent
// again when it is a GET; a POST, PUT or DELETE fails instead, since the service may have done
// it. Without credentials (login or password empty) no sign-in is made and requests go without
// authorisation: the service refuses them, and the failure is a refused sign-in.
// The password and the token never appear in a failure's reason or anywhere this client writes.
// The token goes to the feed root's own server, or to another one over TLS only (a content source
// or thumbnail elsewhere); a redirect is not followed, since it would carry the token wherever it
// points, and fails with its status; a "next" page on another server fails the listing.
//
// How the screens use it:
//  - listing a level (`fetchDocListForFolderID:`, the browser's actions 1, 4, 9, refresh and
//    navigation, the picker's listing): `fetchDocList` with "root" or a folder's resource id;
//    every page is fetched (the "next" links followed) and the entries arrive in feed order,
//    with the first page's post link;
//  - a new folder (action 2, `createNewFolder:`): `insertEntry` of `GoogleDocsEntry::newFolder`
//    at the post link of the feed listed last; the service's entry for it comes back;
//  - filing an entry into a folder (action 5): `insertEntry` of the entry (its id is what counts)
//    at the post link of the folder's feed;
//  - rename and star (action 10, from the details screen): `updateEntry` with the changed entry;
//    it goes to the entry's edit link with "If-Match" its ETag (none for a weak "W/" ETag), and
//    the service's new entry comes back (a refused ETag fails with status 412);
//  - delete (action 6): `deleteResource` at `entryURL(resourceId)` with the entry's ETag;
//  - out of a folder (action 11): `deleteResource` at `folderMembershipURL(first parent link,
//    resourceId)` with the entry's ETag;
//  - a thumbnail for the row cell and the application's image cache: `fetchData` at the entry's
//    thumbnail link;
//  - the preview of a stored file (kinds other than document, presentation, spreadsheet):
//    `fetchFile` of the entry's content source into a temporary file, which the previewer then
//    opens locally, so that the token never reaches a web page or an address field.
//  - an upload of a library document, an asset, the OCR image or the translation's export:
//    `uploadFile` of a file the browser wrote or holds, with the mode's query; the service's
//    new entry comes back;
//  - an export ("Download As" of a document or presentation, the export for translation):
//    `fetchFile` at `exportURL(content source, format)`;
//  - a spreadsheet's export: `spreadsheetsClient()` makes the second service, `authenticate`
//    signs it in to "wise", then its `fetchFile` at `exportURL(content source, format)`.
//
// Failures: a kind (a refused sign-in, or what else went wrong) and a reason that can be shown
// as it stands: the HTTP status and the service's own text, or the system's words.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace clients {

struct GoogleDocsError {
    enum Kind {
        SignInRefused, // the login or password was refused, or a request went without a token
        Network,       // no answer: the host could not be reached, the connection broke, TLS failed
        TimedOut,      // the service fell silent for longer than the client's time-out
        HTTPStatus,    // another status than the call expects (404, 409, 412, 500 ...)
        BadReply,      // a reply that is not what the call expects: malformed Atom, an entry without id
        File,          // a local file could not be written
    };
    Kind kind = Network;
    // The HTTP status when the service answered with one, else 0.
    int status = 0;
    QString reason;

    bool isSignInRefused() const { return kind == SignInRefused; }
    // The ETag sent no longer matches: the entry changed on the service since it was listed.
    bool isPreconditionFailed() const { return kind == HTTPStatus && status == 412; }
};

template <typename T>
using GoogleDocsResult = std::expected<T, GoogleDocsError>;

// A link of an entry: its address and, for a parent link, the parent folder's title.
struct GoogleDocsLink {
    QUrl href;
    QString title;
};

// One entry of the document list: a folder, a document, spreadsheet, presentation, PDF or other
// stored file, as every screen reads it.
struct GoogleDocsEntry {
    QString id;         // the Atom id (an address); what filing into a folder sends
    QString title;      // empty when the entry has none
    QString kind;       // label of the first category of the kind scheme; "unknown" without one
    bool isFolder = false; // the kind category's term is the document list's folder
    QString resourceId; // gd:resourceId, "document:abc", "folder:def"; empty when none
    QString etag;       // gd:etag as sent, quotes included; may be weak ("W/\"...\"")
    QUrl editLink;      // rel "edit": where an update goes
    QList<GoogleDocsLink> parentLinks; // the folders holding it, in the entry's order
    QUrl thumbnailLink; // empty when none
    QUrl alternateLink; // the HTML page (rel "alternate", type text/html); empty when none
    QUrl contentSrc;    // content src: the stored bytes, or the export source; empty when none
    QString contentType; // content type as sent
    std::optional<qint64> quotaBytesUsed;
    bool starred = false; // the "starred" label of the labels scheme
    std::optional<QDateTime> updated; // UTC
    std::optional<QDateTime> published; // UTC

    // A new folder as the service takes it: a title and the folder kind, nothing else.
    static GoogleDocsEntry newFolder(const QString& title);
};

// A feed read whole: every page's entries in order.
struct GoogleDocsFeed {
    QList<GoogleDocsEntry> entries;
    QUrl postLink; // the first page's rel ".../2005#post": where entries are inserted into it
    int pages = 0; // how many pages were fetched
};

// A weak ETag ("W/..."): the service does not compare it, so no "If-Match" is sent with it.
bool isWeakETag(const QString& etag);

// Bytes received and the whole (-1 when the whole is not known).
using GoogleDocsProgress = std::function<void(qint64 done, qint64 total)>;
template <typename T>
using GoogleDocsDone = std::function<void(GoogleDocsResult<T>)>;

// What `uploadFile` sends: a new entry of a kind and title, its bytes read from a file.
struct GoogleDocsUpload {
    QString filePath; // streamed from here in chunks, never read whole
    QString title;    // the new entry's title
    QString kind;     // the new entry's kind: "document", "spreadsheet", "presentation", "pdf"
    QString mimeType; // "X-Upload-Content-Type" of the session and "Content-Type" of every chunk
    QString slug;     // "Slug" of the session (the file's name)
    // Added to the session's address in this order ("ocr" "true", or "sourceLanguage" and
    // "targetLanguage"); the service converts to its own format unless told otherwise, so the
    // browser never passes "convert".
    QList<std::pair<QString, QString>> query;
};

// A call in flight; destroying it cancels the call.
class GoogleDocsCall {
public:
    virtual ~GoogleDocsCall() = default;
};

class GoogleDocsClient {
public:
    struct Endpoints {
        QUrl login; // base of the sign-in host: "accounts/ClientLogin" is below it
        QUrl feeds; // the feed root: "default/private/full/..." is below it
    };
    // The addresses of GoogleDocsSettings.
    static Endpoints endpointsFromSettings();

    // The bytes an upload sends in one request (the last one holds what is left).
    static constexpr qint64 kUploadChunkBytes = qint64(64) << 20;

    static inline const QString kDocumentsService = QStringLiteral("writely");
    static inline const QString kSpreadsheetsService = QStringLiteral("wise");

    // Addresses from the settings, service "writely".
    GoogleDocsClient();
    explicit GoogleDocsClient(Endpoints endpoints, QString serviceName = kDocumentsService);
    ~GoogleDocsClient();
    GoogleDocsClient(const GoogleDocsClient&) = delete;
    GoogleDocsClient& operator=(const GoogleDocsClient&) = delete;

    // When either is empty, both are none. A change forgets the token, so the next call signs in
    // with what was set.
    void setUserCredentials(const QString& login, const QString& password);
    QString login() const;
    // Sent as "User-Agent" and as the sign-in's "source"; the client's own unless set.
    void setUserAgent(const QString& userAgent);
    QString userAgent() const;
    // How long a request may stay silent (nothing received or sent) before it fails with
    // TimedOut; 60 s unless set. Applies to the calls started after it is set.
    void setTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds timeout() const;
    // Whether a sign-in has earned a token that no 401 has put in doubt yet.
    bool isSignedIn() const;

    // Addresses.
    // "<feeds>/default/private/full/<id>/contents?max-results=1000&showfolders=true", the id
    // ("root" or a resource id) percent-encoded.
    QUrl contentsFeedURL(const QString& folderId) const;
    // "<feeds>/default/private/full/<resource id>": where a delete of an entry goes.
    QUrl entryURL(const QString& resourceId) const;
    // "<parent link>/contents/<resource id>": the entry's place in that folder.
    static QUrl folderMembershipURL(const GoogleDocsLink& parent, const QString& resourceId);
    // "<feeds>/upload/create-session/default/private/full": where an upload's session is made.
    QUrl uploadSessionURL() const;
    // The content source with "exportFormat" and "format" both set to the format, after any
    // query it already has (a key of those two already there is replaced).
    static QUrl exportURL(const QUrl& contentSrc, const QString& format);

    // The second service of a spreadsheet export: the same addresses, credentials, user agent and
    // time-out, the service name "wise", not signed in yet (its `authenticate` does that, and its
    // `fetchFile` carries that sign-in's token).
    std::unique_ptr<GoogleDocsClient> spreadsheetsClient() const;

    // Signs in now (the calls below do it by themselves when they need to).
    [[nodiscard]] std::unique_ptr<GoogleDocsCall> authenticate(GoogleDocsDone<void> done);
    // A feed at an address, every page of it.
    [[nodiscard]] std::unique_ptr<GoogleDocsCall> fetchFeed(const QUrl& feedURL, GoogleDocsDone<GoogleDocsFeed> done);
    // The contents of a folder ("root" for the top level): fetchFeed at contentsFeedURL.
    [[nodiscard]] std::unique_ptr<GoogleDocsCall> fetchDocList(const QString& folderId,
                                                               GoogleDocsDone<GoogleDocsFeed> done);
    // POST of the entry to a feed's post link; the service's entry (201) comes back.
    [[nodiscard]] std::unique_ptr<GoogleDocsCall> insertEntry(const QUrl& feedURL, const GoogleDocsEntry& entry,
                                                              GoogleDocsDone<GoogleDocsEntry> done);
    // PUT of the entry (its id, title, kind and star) at its edit link, "If-Match" its ETag
    // unless that is weak; the service's entry comes back.
    [[nodiscard]] std::unique_ptr<GoogleDocsCall> updateEntry(const GoogleDocsEntry& entry,
                                                              GoogleDocsDone<GoogleDocsEntry> done);
    // DELETE at an address, "If-Match" the ETag unless it is empty or weak.
    [[nodiscard]] std::unique_ptr<GoogleDocsCall> deleteResource(const QUrl& url, const QString& etag,
                                                                 GoogleDocsDone<void> done);
    // An authorised GET of an address of the service (a thumbnail), its body whole in memory.
    [[nodiscard]] std::unique_ptr<GoogleDocsCall> fetchData(const QUrl& url, GoogleDocsDone<QByteArray> done);
    // An authorised GET of an address of the service (a content source, an export) into
    // targetPath, streamed through a work file beside it: targetPath holds the file only once the
    // whole body has arrived with status 200 (it replaces a file there then); an error status, a
    // body cut short of its stated length or a failed write leaves nothing there and no work
    // file. progress(received, stated length or -1).
    [[nodiscard]] std::unique_ptr<GoogleDocsCall> fetchFile(const QUrl& url, const QString& targetPath,
                                                            GoogleDocsProgress progress, GoogleDocsDone<void> done);

    // A new entry uploaded from a file by the resumable exchange:
    //  1. POST of `uploadSessionURL()` with the upload's query, the entry's Atom (title, kind) as
    //     body, "Slug", "X-Upload-Content-Type" and "X-Upload-Content-Length" (the file's size);
    //     the reply's (200) "Location" is the session;
    //  2. PUTs of the file's bytes to the session in chunks, each with "Content-Range: bytes
    //     a-b/total" (an empty file: one PUT "bytes */0"), streamed from the file; the service
    //     answers 308 with "Range: bytes=0-b" for all but the last, the last 201 with the entry.
    // progress(sent, total) follows the bytes of the file as they leave, for every chunk.
    // Fails with File when the file cannot be read (or changes size under the upload); with
    // HTTPStatus and the service's words when the session or a chunk is refused; with BadReply
    // when the session has no Location (or one that would carry the token in clear to another
    // server), when a 308's Range is not the bytes sent so far, or when the entry is malformed;
    // with Network when a chunk is cut. A 401 is a refused sign-in (none of these is sent again).
    // Destroying the call stops it; the service then holds an unfinished session, no entry.
    [[nodiscard]] std::unique_ptr<GoogleDocsCall> uploadFile(const GoogleDocsUpload& upload, GoogleDocsProgress progress,
                                                             GoogleDocsDone<GoogleDocsEntry> done);

    // The Atom readers and writer, for tests of replies no service sends on demand.
    [[nodiscard]] static GoogleDocsResult<GoogleDocsFeed> readFeed(const QByteArray& atom);
    [[nodiscard]] static GoogleDocsResult<GoogleDocsEntry> readEntry(const QByteArray& atom);
    static QByteArray entryAtom(const GoogleDocsEntry& entry);

    struct State;

private:
    std::shared_ptr<State> d;
};

} // namespace clients
