#pragma once
// The document-list client of the Google Data protocol (version 3.0, Atom feeds, client login):
// what the Google Docs browser, its action queue, its details screen and its folder picker ask of
// the service. One object is one "service" of the protocol: a login and password, the token its
// sign-in earned, a user agent and a time-out. The browser keeps one for the whole program, the
// folder picker one of its own with its own user agent; the spreadsheet exports sign in with a
// second object made for the service name "wise".
//
// What every client of the Google Data family does alike (threads, calls, the sign-in, the
// token's keeping) is told in GDataClient.h. Here the sign-in's service is "writely" (or "wise")
// and every request carries "GData-Version: 3.0". The token goes to the feed root's own server, or
// to another one over TLS only (a content source or thumbnail elsewhere); a redirect is not
// followed and fails with its status; a "next" page on another server fails the listing.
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
#include "platform/clients/GDataClient.h"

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

using GoogleDocsError = GDataError;
template <typename T>
using GoogleDocsResult = GDataResult<T>;
using GoogleDocsCall = GDataCall;
using GoogleDocsProgress = GDataProgress;
template <typename T>
using GoogleDocsDone = GDataDone<T>;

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

class GoogleDocsClient final : public GDataClient {
public:
    struct Endpoints {
        QUrl login; // base of the sign-in host: "accounts/ClientLogin" is below it
        QUrl feeds; // the feed root: "default/private/full/..." is below it
    };
    // The addresses of GoogleDocsSettings.
    static Endpoints endpointsFromSettings();

    static inline const QString kDocumentsService = QStringLiteral("writely");
    static inline const QString kSpreadsheetsService = QStringLiteral("wise");

    // Addresses from the settings, service "writely".
    GoogleDocsClient();
    explicit GoogleDocsClient(Endpoints endpoints, QString serviceName = kDocumentsService);
    ~GoogleDocsClient();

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
};

} // namespace clients
