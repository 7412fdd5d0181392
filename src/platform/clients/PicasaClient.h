#pragma once
// The photo-album client of the Google Data protocol (version 2 feeds, Atom with the gphoto and
// media extensions, client login): what the photo screens ask of the service. One object is one
// "service" of the protocol (GDataClient.h tells what every one does alike: threads, calls that
// answer on a later turn unless destroyed, the sign-in, the token kept in memory only). Here the
// sign-in's service is "lh2" and every request to the service carries "GData-Version: 2".
//
// The token goes to the service's own server alone (the scheme, host and port of its base
// address): a media address, thumbnail or "next" page on any other server is fetched without it
// (a "next" page elsewhere fails the listing); a redirect is not followed and fails with its
// status; an upload session elsewhere is refused before the file is sent.
//
// How the screens use it:
//  - the albums of an account: `fetchFeed(userFeedURL(login))`; every page is fetched (the
//    "next" links followed) and the entries arrive in feed order, with the feed's post link;
//  - an album's photos: `fetchFeed` at the album's `feedLink`; the feed's
//    `resumableCreateMediaLink` is where uploads into it go;
//  - the search of every photo: `searchPhotos(text)`, one page of at most 500;
//  - a new album: `insertAlbum` of `PicasaEntry::newAlbum` at the user feed's `postLink`;
//  - rename, a new caption or access, a photo moved to another album (its `albumId` changed):
//    `updateEntry`; it goes to the entry's edit link with "If-Match" its ETag, and the
//    service's entry comes back (an entry changed on the service meanwhile fails with 412);
//  - delete: `deleteEntry` at its edit link with "If-Match" its ETag;
//  - an upload of a photo or video: `uploadMedia` at the album feed's resumable-create-media link;
//  - a photo's or video's bytes: `fetchFile` at a media content's address; a thumbnail:
//    `fetchThumbnail` (never signed: thumbnails are public and often elsewhere).
//
// Failures: a kind (a refused sign-in, or what else went wrong) and a reason that can be shown
// as it stands: the HTTP status and the service's own text, or the system's words.
#include "platform/clients/GDataClient.h"
#include "platform/foundation/URLConnection.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace clients {

// A picture of an entry: one of its media:group's thumbnails or contents.
struct PicasaMedia {
    QUrl url;
    QString type;   // a content's MIME type: "image/jpeg", "video/mpeg4"; a thumbnail's is empty
    int width = 0;  // 0 when not stated
    int height = 0;

    bool isVideo() const { return type.startsWith(u"video/"); }
};

// One entry of a feed: an album of a user feed, or a photo (or video) of an album feed or search.
struct PicasaEntry {
    enum class Kind { Album, Photo, Other };
    Kind kind = Kind::Other; // from the kind category's term
    QString id;              // the Atom id (an address)
    QString etag;            // gd:etag as sent, quotes included
    QString title;
    QString summary;         // the Atom summary, else the media:group's description
    QString gphotoId;        // gphoto:id
    std::optional<QDateTime> updated;   // UTC
    std::optional<QDateTime> published; // UTC
    std::optional<QDateTime> timestamp; // gphoto:timestamp (UTC): a photo's taking, an album's date
    QUrl editLink;                      // rel "edit": where updates and deletes go
    QUrl alternateLink;                 // rel "alternate": the entry's page on the service's web site
    QList<PicasaMedia> thumbnails;      // media:thumbnail, in the entry's order
    QList<PicasaMedia> contents;        // media:content, in the entry's order (a video: poster and video)

    // An album's.
    QString access;                 // gphoto:access: "private", "protected", "public" or "all"
    std::optional<int> numPhotos;   // gphoto:numphotos
    std::optional<qint64> bytesUsed; // gphoto:bytesUsed
    QUrl feedLink;                  // rel ".../2005#feed": the album's photo feed

    // A photo's.
    QString albumId;                // gphoto:albumid: an update with another one moves the photo
    std::optional<int> width;       // gphoto:width, gphoto:height, gphoto:size (bytes)
    std::optional<int> height;
    std::optional<qint64> size;
    QUrl contentSrc;                // the Atom content: the photo's own bytes
    QString contentType;

    // A new album as the service takes it: title, summary, access ("private", "protected",
    // "public", "all") and the album kind.
    static PicasaEntry newAlbum(const QString& title, const QString& summary, const QString& access);
};

// A feed read whole: every page's entries in order, and the first page's own links.
struct PicasaFeed {
    QList<PicasaEntry> entries;
    QUrl postLink;                 // rel ".../2005#post": where a user feed takes new albums
    QUrl resumableCreateMediaLink; // rel ".../2005#resumable-create-media": where an album takes uploads
    int pages = 0;
};

// What `uploadMedia` sends: a new photo or video of a title and summary, its bytes from a file.
struct PicasaUpload {
    QUrl createMediaLink; // the album feed's resumableCreateMediaLink
    QString filePath;     // streamed from here in chunks, never read whole
    QString title;
    QString summary;
    QString mimeType;     // "X-Upload-Content-Type" of the session, "Content-Type" of every chunk
    QString slug;         // "Slug" of the session (the file's name)
};

class PicasaClient final : public GDataClient {
public:
    struct Endpoints {
        QUrl login; // base of the sign-in host: "accounts/ClientLogin" is below it
        QUrl api;   // the photo data API's base: "feed/api/..." is below it
    };
    // The sign-in address of GoogleDocsSettings and the API address of PicasaSettings.
    static Endpoints endpointsFromSettings();

    static inline const QString kPhotosService = QStringLiteral("lh2");
    // The photos one search answers with.
    static constexpr int kSearchResults = 500;

    // Addresses from the settings.
    PicasaClient();
    explicit PicasaClient(Endpoints endpoints);
    ~PicasaClient();

    // Addresses.
    // "<api>/feed/api/user/<user>", the user (the account's login) percent-encoded.
    QUrl userFeedURL(const QString& user) const;
    // "<api>/feed/api/all?kind=photo&max-results=500&q=<text>", the text percent-encoded.
    QUrl searchURL(const QString& text) const;

    // A feed at an address (a user's albums, an album's photos), every page of it.
    [[nodiscard]] std::unique_ptr<GDataCall> fetchFeed(const QUrl& feedURL, GDataDone<PicasaFeed> done);
    // The first page of the search of every photo for the text; "next" is not followed.
    [[nodiscard]] std::unique_ptr<GDataCall> searchPhotos(const QString& text, GDataDone<PicasaFeed> done);
    // POST of the album (title, summary, access) at a user feed's post link; the service's entry
    // (201) comes back.
    [[nodiscard]] std::unique_ptr<GDataCall> insertAlbum(const QUrl& postLink, const PicasaEntry& album,
                                                         GDataDone<PicasaEntry> done);
    // PUT of the entry (its id, title, summary and kind; an album's access, a photo's album id) at
    // its edit link, "If-Match" its ETag unless that is weak; the service's stored entry comes back.
    [[nodiscard]] std::unique_ptr<GDataCall> updateEntry(const PicasaEntry& entry, GDataDone<PicasaEntry> done);
    // DELETE at the entry's edit link, "If-Match" its ETag unless that is empty or weak.
    [[nodiscard]] std::unique_ptr<GDataCall> deleteEntry(const PicasaEntry& entry, GDataDone<void> done);

    // A new photo or video uploaded from a file by the resumable exchange (GDataSession.h's
    // `upload`): the session is opened at the album's create-media link with the entry's Atom
    // (title, summary, the photo kind), "Slug", "X-Upload-Content-Type" and
    // "X-Upload-Content-Length"; then the file goes in chunks of kUploadChunkBytes with
    // "Content-Range", each answered 308 but the last, which answers 201 with the new entry.
    // progress(sent, total) follows the bytes as they leave. Fails with File when the file cannot
    // be read, HTTPStatus when the session or a chunk is refused, BadReply for an answer out of
    // step or a malformed entry, Network for a chunk cut; a 401 is a refused sign-in. Destroying
    // the call stops it; the service then holds an unfinished session, no entry.
    [[nodiscard]] std::unique_ptr<GDataCall> uploadMedia(const PicasaUpload& upload, GDataProgress progress,
                                                         GDataDone<PicasaEntry> done);

    // A GET of an address of the service (a photo's or video's bytes), signed, into targetPath,
    // streamed through a work file beside it: targetPath holds the file only once a 2xx body has
    // arrived whole (as long as its Content-Length); an error status, a body cut short or a failed
    // write leaves nothing there and no work file. progress(received, stated length or -1).
    [[nodiscard]] std::unique_ptr<GDataCall> fetchFile(const QUrl& url, const QString& targetPath,
                                                       GDataProgress progress, GDataDone<void> done);
    // The same as a plain GET: no sign-in, no token, whatever server the address names.
    [[nodiscard]] std::unique_ptr<GDataCall> fetchThumbnail(const QUrl& url, const QString& targetPath,
                                                            GDataDone<void> done);

    // The headers with which something else (a web page) asks for the address as the account:
    // "Authorization" with the token (signing in first when none is held) when the address is the
    // service's own server over TLS; none for an address elsewhere or in clear text, or without
    // credentials. Fails only when the sign-in does.
    [[nodiscard]] std::unique_ptr<GDataCall> requestHeadersForURL(const QUrl& url,
                                                                  GDataDone<foundation::HTTPHeaderFields> done);

    // The Atom readers and writer, for tests of replies no service sends on demand.
    [[nodiscard]] static GDataResult<PicasaFeed> readFeed(const QByteArray& atom);
    [[nodiscard]] static GDataResult<PicasaEntry> readEntry(const QByteArray& atom);
    static QByteArray entryAtom(const PicasaEntry& entry);
};

} // namespace clients
