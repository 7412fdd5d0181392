/*
 * Builds the requests of the photo service and turns its Atom replies into PicasaEntry and
 * PicasaFeed values. The public methods pick an address, a body and a reader, and leave the
 * sending to the gdata helpers, which get the account d that the requests share. A reply runs
 * through readPage or readEntryAt into entryOf, which hands each child element to a reader chosen
 * by its namespace. entryAtom goes the other way and writes the body for new, changed and uploaded
 * entries. Results and refusals reach the caller through done, while the call itself is returned
 * for the caller to own.
 */
#include "platform/clients/PicasaClient.h"

#include "platform/clients/GDataAtom.h"
#include "platform/clients/GDataSession.h"
#include "platform/clients/GoogleDocsSettings.h"
#include "platform/clients/PicasaSettings.h"

#include <QTimeZone>

#include <libxml/tree.h>

#include <cstring>
#include <limits>
#include <utility>

namespace clients {

using namespace gdata;
using http::Reply;

namespace {

constexpr char kPhotosNs[] = "http://schemas.google.com/photos/2007";
constexpr char kMediaNs[] = "http://search.yahoo.com/mrss/";
// The photo namespace with a closing #: a category term is this prefix followed by album or photo,
// as readAtom compares it and kindTerm builds it.
constexpr char kKindPrefix[] = "http://schemas.google.com/photos/2007#";
constexpr char kFeedRel[] = "http://schemas.google.com/g/2005#feed";
constexpr char kResumableRel[] = "http://schemas.google.com/g/2005#resumable-create-media";

// Zero stands for unknown: a missing, unreadable, negative or overflowing value all end there.
int dimensionOf(xmlNodePtr node, const char* name)
{
    const int value = attribute(node, name).value_or(QString()).toInt();
    return value > 0 ? value : 0;
}

PicasaMedia mediaOf(xmlNodePtr node, const QUrl& base)
{
    return {addressOf(attribute(node, "url").value_or(QString()), base), attribute(node, "type").value_or(QString()),
            dimensionOf(node, "width"), dimensionOf(node, "height")};
}

// A count the service states; one beyond what a picture or an album holds is none.
std::optional<int> smallCountOf(xmlNodePtr node)
{
    const auto count = countOf(node);
    // The range is checked before the cast, as 2147483648 would not fit an int; it gives no value
    // instead of a wrong one.
    return count && *count <= std::numeric_limits<int>::max() ? std::optional(int(*count)) : std::nullopt;
}

// gphoto:timestamp: milliseconds since 1970 (UTC); none for anything else.
std::optional<QDateTime> timestampOf(xmlNodePtr node)
{
    bool ok = false;
    const qint64 milliseconds = textOf(node).trimmed().toLongLong(&ok);
    // Zero is a valid time, the start of 1970, and 86400000 is midnight a day later; text that is
    // not a number, or one below zero, gives none.
    if (!ok || milliseconds < 0)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(milliseconds, QTimeZone::utc());
}

// Compares local names only, so the caller must have checked the namespace first; an Atom id would
// otherwise land in gphotoId. Elements with other names are passed over, and when one is repeated
// the last one counts.
void readGphoto(PicasaEntry& entry, xmlNodePtr child)
{
    const char* name = nameOf(child);
    if (std::strcmp(name, "id") == 0)
        entry.gphotoId = textOf(child).trimmed();
    else if (std::strcmp(name, "albumid") == 0)
        entry.albumId = textOf(child).trimmed();
    else if (std::strcmp(name, "access") == 0)
        entry.access = textOf(child).trimmed();
    else if (std::strcmp(name, "numphotos") == 0)
        entry.numPhotos = smallCountOf(child);
    else if (std::strcmp(name, "bytesUsed") == 0)
        entry.bytesUsed = countOf(child);
    else if (std::strcmp(name, "width") == 0)
        entry.width = smallCountOf(child);
    else if (std::strcmp(name, "height") == 0)
        entry.height = smallCountOf(child);
    else if (std::strcmp(name, "size") == 0)
        entry.size = countOf(child);
    else if (std::strcmp(name, "timestamp") == 0)
        entry.timestamp = timestampOf(child);
}

// The media:group's pictures, and its description for an entry without a summary.
void readMediaGroup(PicasaEntry& entry, xmlNodePtr group, const QUrl& base, QString& description)
{
    // Only direct children of the group are looked at. The description is handed back rather than
    // stored, because a summary may still follow the group in the entry.
    for (xmlNodePtr item = group->children; item; item = item->next) {
        if (!inNamespace(item, kMediaNs))
            continue;
        const char* name = nameOf(item);
        if (std::strcmp(name, "content") == 0)
            entry.contents.append(mediaOf(item, base));
        else if (std::strcmp(name, "thumbnail") == 0)
            entry.thumbnails.append(mediaOf(item, base));
        else if (std::strcmp(name, "description") == 0)
            description = textOf(item);
    }
}

// Handles the Atom elements that mean something particular for photos and leaves the rest to
// readAtomField. For repeated links the rule differs: the first alternate link that is not empty
// is kept, whereas a later edit or feed link replaces the earlier one.
void readAtom(PicasaEntry& entry, xmlNodePtr child, const QUrl& base, bool& hasSummary)
{
    const char* name = nameOf(child);
    if (std::strcmp(name, "link") == 0) {
        const xmlChar* rel = rawAttribute(child, "rel");
        if (equal(rel, "edit"))
            entry.editLink = linkOf(child, base);
        else if (equal(rel, "alternate") && entry.alternateLink.isEmpty())
            entry.alternateLink = linkOf(child, base);
        else if (equal(rel, kFeedRel))
            entry.feedLink = linkOf(child, base);
    } else if (std::strcmp(name, "category") == 0) {
        // Once a category has made the entry an album or a photo, later ones no longer change it.
        // A term that is neither leaves the kind at Other, so a following category can still set
        // it.
        if (!equal(rawAttribute(child, "scheme"), kKindScheme) || entry.kind != PicasaEntry::Kind::Other)
            return;
        const QString term = attribute(child, "term").value_or(QString());
        if (term == QLatin1String(kKindPrefix) + QLatin1String("album"))
            entry.kind = PicasaEntry::Kind::Album;
        else if (term == QLatin1String(kKindPrefix) + QLatin1String("photo"))
            entry.kind = PicasaEntry::Kind::Photo;
    } else if (std::strcmp(name, "summary") == 0) {
        entry.summary = textOf(child);
        // Set even when the summary is empty, so that entryOf keeps an empty summary instead of
        // replacing it with the media description.
        hasSummary = true;
    } else {
        readAtomField(entry, child, base);
    }
}

// Reads the children in whatever order they come and settles what depends on several of them after
// the loop.
std::expected<PicasaEntry, GDataError> entryOf(xmlNodePtr node, const QUrl& base)
{
    PicasaEntry entry;
    entry.etag = attribute(node, "etag", kGdNs).value_or(QString());
    bool hasSummary = false;
    QString description;
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (inNamespace(child, kAtomNs))
            readAtom(entry, child, base, hasSummary);
        else if (inNamespace(child, kPhotosNs))
            readGphoto(entry, child);
        else if (isElement(child, "group", kMediaNs))
            readMediaGroup(entry, child, base, description);
    }
    // Decided only now, since the summary and the media group can come in either order.
    if (!hasSummary)
        entry.summary = description;
    // An entry without an id is answered as an error, with its title in hand to tell which one it
    // was.
    if (entry.id.isEmpty())
        return std::unexpected(entryWithoutId(entry.title));
    return entry;
}

using Page = FeedPage<PicasaFeed>;

// Besides the entries, picks two addresses from the links of the feed: the one to post new entries
// to and the one that starts a resumable upload. Both are read against base, the address the feed
// came from.
std::expected<Page, GDataError> readPage(const QByteArray& atom, const QUrl& base)
{
    return readFeedPage<PicasaFeed>(atom, base, entryOf, [&](PicasaFeed& feed, const xmlChar* rel, xmlNodePtr link) {
        if (equal(rel, kPostRel))
            feed.postLink = linkOf(link, base);
        else if (equal(rel, kResumableRel))
            feed.resumableCreateMediaLink = linkOf(link, base);
    });
}

std::expected<PicasaEntry, GDataError> readEntryAt(const QByteArray& atom, const QUrl& base)
{
    return readEntryDocument(atom, base, entryOf);
}

QString noEditLink(const PicasaEntry& entry)
{
    return QStringLiteral("The entry \"%1\" has no edit link.").arg(entry.title);
}

// The counterpart of the category branch in readAtom. Other gives an empty term, on which
// entryAtom leaves the category out.
QString kindTerm(PicasaEntry::Kind kind)
{
    switch (kind) {
    case PicasaEntry::Kind::Album:
        return QLatin1String(kKindPrefix) + QLatin1String("album");
    case PicasaEntry::Kind::Photo:
        return QLatin1String(kKindPrefix) + QLatin1String("photo");
    case PicasaEntry::Kind::Other:
        break;
    }
    return {};
}

} // namespace

// Sets only what a caller can choose; id, etag and links stay unset until the service answers
// insertAlbum with the stored entry.
PicasaEntry PicasaEntry::newAlbum(const QString& title, const QString& summary, const QString& access)
{
    PicasaEntry album;
    album.kind = Kind::Album;
    album.title = title;
    album.summary = summary;
    album.access = access;
    return album;
}

// The sign-in address comes from the documents settings, the service address from the photo
// settings.
PicasaClient::Endpoints PicasaClient::endpointsFromSettings()
{
    return {GoogleDocsSettings::loginAddress(), PicasaSettings::apiAddress()};
}

PicasaClient::PicasaClient()
    : PicasaClient(endpointsFromSettings())
{
}

PicasaClient::PicasaClient(Endpoints endpoints)
    : GDataClient(makeAccount(std::move(endpoints.login), std::move(endpoints.api), kPhotosService, "2",
                              TokenReach::ServiceOnly))
{
}

PicasaClient::~PicasaClient() = default;

// The user name is escaped before it joins the path, where a slash or question mark in it would
// change the address.
QUrl PicasaClient::userFeedURL(const QString& user) const
{
    return below(d->serviceAddress, QStringLiteral("feed/api/user/") + escaped(user));
}

// Asks for photos only and for at most kSearchResults of them; searchPhotos relies on that limit,
// as it reads a single page.
QUrl PicasaClient::searchURL(const QString& text) const
{
    QUrl url = below(d->serviceAddress, QStringLiteral("feed/api/all"));
    setEscapedQuery(url, {{QStringLiteral("kind"), QStringLiteral("photo")},
                          {QStringLiteral("max-results"), QString::number(kSearchResults)},
                          {QStringLiteral("q"), text}});
    return url;
}

// Goes through the whole feed page by page, using readPage for each. An empty address is refused
// through done, with no request made.
std::unique_ptr<GDataCall> PicasaClient::fetchFeed(const QUrl& feedURL, GDataDone<PicasaFeed> done)
{
    if (feedURL.isEmpty())
        return refuseLater(badReply(QStringLiteral("There is no feed to fetch.")), std::move(done));
    return fetchEveryPage<PicasaFeed>(d, feedURL, readPage, std::move(done));
}

std::unique_ptr<GDataCall> PicasaClient::searchPhotos(const QString& text, GDataDone<PicasaFeed> done)
{
    const QUrl url = searchURL(text);
    Send request;
    request.url = url;
    // Unlike fetchFeed, this takes the one page that comes back and does not go on to further
    // ones. The reader keeps its own copy of the address, because it runs after this method has
    // returned.
    return gdata::request<PicasaFeed>(
        d, std::move(request),
        [base = url](const Reply& reply) { return feedOf(readPage(reply.body, base)); },
        std::move(done));
}

std::unique_ptr<GDataCall> PicasaClient::insertAlbum(const QUrl& postLink, const PicasaEntry& album,
                                                     GDataDone<PicasaEntry> done)
{
    // The copy forces the kind, so entryAtom writes the album category and the access value even
    // if the caller left the kind at Other.
    PicasaEntry entry = album;
    entry.kind = PicasaEntry::Kind::Album;
    return sendEntry<PicasaEntry>(d, "POST", postLink, {}, entryAtom(entry), entryReader(postLink, entryOf),
                                  QStringLiteral("The feed has no address to add an album to."), std::move(done));
}

// Sends only what entryAtom writes: a changed title, summary or album access goes out, while a
// changed width or timestamp does not. The etag goes along with the entry, so pass one that was
// read from the service.
std::unique_ptr<GDataCall> PicasaClient::updateEntry(const PicasaEntry& entry, GDataDone<PicasaEntry> done)
{
    return sendEntry<PicasaEntry>(d, "PUT", entry.editLink, entry.etag, entryAtom(entry),
                                  entryReader(entry.editLink, entryOf), noEditLink(entry), std::move(done));
}

// Needs only the edit link and etag of the entry; its title serves the message for a missing link.
std::unique_ptr<GDataCall> PicasaClient::deleteEntry(const PicasaEntry& entry, GDataDone<void> done)
{
    return deleteAt(d, entry.editLink, entry.etag, noEditLink(entry), std::move(done));
}

std::unique_ptr<GDataCall> PicasaClient::uploadMedia(const PicasaUpload& upload, GDataProgress progress,
                                                     GDataDone<PicasaEntry> done)
{
    if (upload.createMediaLink.isEmpty())
        return refuseLater(badReply(QStringLiteral("The album has no address to upload to.")), std::move(done));
    // The entry sent with the file carries title, summary and kind. It has no albumId, so
    // entryAtom writes none, and the album follows from createMediaLink alone.
    PicasaEntry entry;
    entry.kind = PicasaEntry::Kind::Photo;
    entry.title = upload.title;
    entry.summary = upload.summary;
    UploadPlan plan{upload.createMediaLink, entryAtom(entry), upload.filePath, upload.mimeType, upload.slug};
    return uploadEntry<PicasaEntry>(d, std::move(plan), std::move(progress), readEntryAt, std::move(done));
}

std::unique_ptr<GDataCall> PicasaClient::fetchFile(const QUrl& url, const QString& targetPath, GDataProgress progress,
                                                   GDataDone<void> done)
{
    return fetchInto(d, url, targetPath, std::move(progress), true, false, std::move(done));
}

// Differs from fetchFile in the last flag given to fetchInto and in reporting no progress.
std::unique_ptr<GDataCall> PicasaClient::fetchThumbnail(const QUrl& url, const QString& targetPath,
                                                        GDataDone<void> done)
{
    return fetchInto(d, url, targetPath, {}, true, true, std::move(done));
}

// Gives the headers with which a caller can load url by itself. There are three ways through:
// empty headers where the token may not or cannot go along, headers from the token at hand, or a
// sign-in first. A failed sign-in reaches done as an error, whereas empty headers count as
// success.
std::unique_ptr<GDataCall> PicasaClient::requestHeadersForURL(const QUrl& url,
                                                               GDataDone<foundation::HTTPHeaderFields> done)
{
    using Headers = foundation::HTTPHeaderFields;
    // A function rather than a finished value, because the token may only exist after the sign-in
    // below; it is read at the moment of the call.
    const auto headers = [account = d] {
        return Headers{{"Authorization", "GoogleLogin auth=" + account->token.toLatin1()}};
    };
    // The token goes only to https addresses that the account accepts for it; for others the
    // caller gets no authorisation header.
    if (url.scheme() != u"https" || !d->mayCarryToken(url) || !d->hasCredentials())
        return later([done] { done(Headers{}); });
    if (!d->token.isEmpty())
        return later([done, headers] { done(headers()); });
    return gdata::authenticate(d, [done, headers](GDataResult<void> signedIn) {
        if (!signedIn)
            return done(std::unexpected(std::move(signedIn.error())));
        done(headers());
    });
}

// Bytes given directly come without an address, so base is empty here and in readEntry, and
// relative links have nothing to be resolved against.
GDataResult<PicasaFeed> PicasaClient::readFeed(const QByteArray& atom) { return feedOf(readPage(atom, {})); }

GDataResult<PicasaEntry> PicasaClient::readEntry(const QByteArray& atom) { return readEntryAt(atom, {}); }

// Writes the fields a client may set, not everything an entry holds: counts, sizes, links and the
// timestamp are left out. Access is written only for albums and albumid only for photos, each when
// not empty.
QByteArray PicasaClient::entryAtom(const PicasaEntry& entry)
{
    EntryWriter writer(entry.etag, entry.id, entry.title);
    xmlNs* gphoto = writer.addNamespace(kPhotosNs, "gphoto");
    writer.addText(writer.atom(), "summary", entry.summary);
    if (const QString term = kindTerm(entry.kind); !term.isEmpty())
        writer.addCategory(kKindScheme, term);
    if (entry.kind == PicasaEntry::Kind::Album && !entry.access.isEmpty())
        writer.addText(gphoto, "access", entry.access);
    if (entry.kind == PicasaEntry::Kind::Photo && !entry.albumId.isEmpty())
        writer.addText(gphoto, "albumid", entry.albumId);
    return writer.bytes();
}

} // namespace clients
