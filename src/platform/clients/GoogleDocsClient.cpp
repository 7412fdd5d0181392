/*
 * Turns document-list operations into requests of the shared Google Data layer, and the Atom
 * replies into entries. Addresses are built below the service address held in d, and each
 * operation hands d, an address and, where an answer is parsed, a reader to a helper of that
 * layer. Listings, inserts, updates and uploads all parse entries through entryOf, so they yield
 * the same fields. entryAtom is its counterpart for sending and writes far fewer of them. An
 * update depends on the edit link and ETag that an earlier read left in the entry.
 */
#include "platform/clients/GoogleDocsClient.h"

#include "platform/clients/GDataAtom.h"
#include "platform/clients/GDataSession.h"
#include "platform/clients/GoogleDocsSettings.h"

#include <QUrlQuery>

#include <libxml/tree.h>

#include <cstring>
#include <utility>

namespace clients {

using namespace gdata;
using http::Reply;

namespace {

constexpr char kLabelsScheme[] = "http://schemas.google.com/g/2005/labels";
constexpr char kStarredTerm[] = "http://schemas.google.com/g/2005/labels#starred";
// Ends in "#" so that a kind can be appended directly: "folder" gives the complete category term,
// both when reading and when writing.
constexpr char kDocsKindPrefix[] = "http://schemas.google.com/docs/2007#";
constexpr char kParentRel[] = "http://schemas.google.com/docs/2007#parent";
constexpr char kThumbnailRel[] = "http://schemas.google.com/docs/2007/thumbnail";

// --- Atom --------------------------------------------------------------------------------------

std::expected<GoogleDocsEntry, GoogleDocsError> entryOf(xmlNodePtr node, const QUrl& base)
{
    GoogleDocsEntry entry;
    // Stays in place when no category of the kind scheme turns up; entryAtom recognises this word
    // and leaves the category out.
    entry.kind = QStringLiteral("unknown");
    bool hasKind = false;
    entry.etag = attribute(node, "etag", kGdNs).value_or(QString());
    for (xmlNodePtr child = node->children; child; child = child->next) {
        const char* name = nameOf(child);
        if (inNamespace(child, kGdNs)) {
            if (std::strcmp(name, "resourceId") == 0)
                entry.resourceId = textOf(child).trimmed();
            else if (std::strcmp(name, "quotaBytesUsed") == 0)
                entry.quotaBytesUsed = countOf(child);
            continue;
        }
        // The gd: children are dealt with above, so what passes here is plain Atom; elements of
        // any other namespace are skipped, even when their local name is "link" or "category".
        if (!inNamespace(child, kAtomNs))
            continue;
        if (std::strcmp(name, "link") == 0) {
            const xmlChar* rel = rawAttribute(child, "rel");
            // An entry can have several alternates, and only an HTML one is a page to open. The
            // type is matched by its beginning, so "text/html; charset=UTF-8" counts too.
            const bool wanted = equal(rel, "edit") || equal(rel, kParentRel) || equal(rel, kThumbnailRel)
                || (equal(rel, "alternate") && attribute(child, "type").value_or(QString()).startsWith(u"text/html"));
            // An unwanted link and one without a usable address both end up empty and are skipped,
            // so neither can overwrite a good link read earlier. Of several usable edit links the
            // last one wins, while parent links accumulate.
            const QUrl href = wanted ? linkOf(child, base) : QUrl();
            if (href.isEmpty())
                continue;
            if (equal(rel, "edit"))
                entry.editLink = href;
            else if (equal(rel, kParentRel))
                entry.parentLinks.append({href, attribute(child, "title").value_or(QString())});
            else if (equal(rel, kThumbnailRel))
                entry.thumbnailLink = href;
            else
                entry.alternateLink = href;
        } else if (std::strcmp(name, "category") == 0) {
            const xmlChar* scheme = rawAttribute(child, "scheme");
            const QString term = attribute(child, "term").value_or(QString());
            // Only the first category of the kind scheme counts; a later one changes neither the
            // kind nor the folder flag.
            if (equal(scheme, kKindScheme) && !hasKind) {
                hasKind = true;
                // The folder test uses the term and not the label, because the label is display
                // text. With a term ending in "#folder" and no label attribute, section takes the
                // part after the last "#", so kind becomes "folder". A label that is present but
                // empty gives "unknown".
                entry.isFolder = term == QLatin1String(kDocsKindPrefix) + QLatin1String("folder");
                entry.kind = attribute(child, "label").value_or(term.section(u'#', -1));
                if (entry.kind.isEmpty())
                    entry.kind = QStringLiteral("unknown");
            } else if (equal(scheme, kLabelsScheme) && term == QLatin1String(kStarredTerm)) {
                entry.starred = true;
            }
        } else {
            // The id and title are set nowhere else in this function, so the id check after the
            // loop depends on this call.
            readAtomField(entry, child, base);
        }
    }
    // Checked after the loop because the children may come in any order. The title goes into the
    // error so that the reason can tell which entry was at fault.
    if (entry.id.isEmpty())
        return std::unexpected(entryWithoutId(entry.title));
    return entry;
}

using Page = FeedPage<GoogleDocsFeed>;

std::expected<Page, GoogleDocsError> readPage(const QByteArray& atom, const QUrl& base)
{
    // entryOf handles the entries, while the lambda sees the links of the feed itself and picks
    // out the post link. A feed without one leaves postLink empty, which insertEntry later
    // receives as its address.
    return readFeedPage<GoogleDocsFeed>(atom, base, entryOf,
                                        [&](GoogleDocsFeed& feed, const xmlChar* rel, xmlNodePtr link) {
                                            if (equal(rel, kPostRel))
                                                feed.postLink = linkOf(link, base);
                                        });
}

// Binds entryOf to the two-argument form that uploadEntry takes as its reader; readEntry uses it
// as well.
std::expected<GoogleDocsEntry, GoogleDocsError> readEntryAt(const QByteArray& atom, const QUrl& base)
{
    return readEntryDocument(atom, base, entryOf);
}

} // namespace

// --- the entry and the client ------------------------------------------------------------------

GoogleDocsEntry GoogleDocsEntry::newFolder(const QString& title)
{
    GoogleDocsEntry entry;
    entry.title = title;
    // The kind is what reaches the service, since entryAtom builds the category from it and never
    // looks at isFolder. The flag below only keeps the local entry consistent, so both have to be
    // set.
    entry.kind = QStringLiteral("folder");
    entry.isFolder = true;
    return entry;
}

GoogleDocsClient::Endpoints GoogleDocsClient::endpointsFromSettings()
{
    // The order follows the members of Endpoints, sign-in first. Both are QUrl, so a swap would
    // still compile.
    return {GoogleDocsSettings::loginAddress(), GoogleDocsSettings::feedAddress()};
}

GoogleDocsClient::GoogleDocsClient()
    : GoogleDocsClient(endpointsFromSettings())
{
}

GoogleDocsClient::GoogleDocsClient(Endpoints endpoints, QString serviceName)
    // Content sources and thumbnails may be kept on other servers of the service.
    : GDataClient(makeAccount(std::move(endpoints.login), std::move(endpoints.feeds), std::move(serviceName), "3.0",
                              TokenReach::ServiceOrTls))
{
}

GoogleDocsClient::~GoogleDocsClient() = default;

QUrl GoogleDocsClient::contentsFeedURL(const QString& folderId) const
{
    QUrl url = below(d->serviceAddress, QStringLiteral("default/private/full/") + escaped(folderId)
                                            + QStringLiteral("/contents"));
    // The limit applies to one page and not to the folder: a larger folder continues through
    // "next" links, which fetchFeed follows.
    url.setQuery(QStringLiteral("max-results=1000&showfolders=true"));
    return url;
}

QUrl GoogleDocsClient::entryURL(const QString& resourceId) const
{
    return below(d->serviceAddress, QStringLiteral("default/private/full/") + escaped(resourceId));
}

QUrl GoogleDocsClient::folderMembershipURL(const GoogleDocsLink& parent, const QString& resourceId)
{
    QUrl url = below(parent.href, QStringLiteral("contents/") + escaped(resourceId));
    // A null string removes the query altogether, whereas an empty but non-null one would leave a
    // bare "?". Whatever query or fragment the parent link carried must not end up in the
    // membership address.
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QUrl GoogleDocsClient::uploadSessionURL() const
{
    return below(d->serviceAddress, QStringLiteral("upload/create-session/default/private/full"));
}

QUrl GoogleDocsClient::exportURL(const QUrl& contentSrc, const QString& format)
{
    QUrl url = contentSrc;
    QUrlQuery query(url);
    // Each key is removed before it is added, so no old value survives beside the new one. For
    // "pdf", a query "id=7&format=html" first becomes "id=7&format=html&exportFormat=pdf" and then
    // "id=7&exportFormat=pdf&format=pdf". The value is escaped first because QUrlQuery takes
    // percent sequences in it as already encoded.
    for (const QString& key : {QStringLiteral("exportFormat"), QStringLiteral("format")}) {
        query.removeAllQueryItems(key);
        query.addQueryItem(key, escaped(format));
    }
    url.setQuery(query);
    return url;
}

std::unique_ptr<GoogleDocsClient> GoogleDocsClient::spreadsheetsClient() const
{
    // The addresses come from this client and not from the settings, so a client made for other
    // endpoints passes those on. The constructor takes nothing but endpoints and a service name;
    // the credentials, user agent and time-out therefore have to be copied one by one below.
    auto client = std::make_unique<GoogleDocsClient>(Endpoints{d->loginAddress, d->serviceAddress},
                                                     kSpreadsheetsService);
    client->setUserCredentials(d->login, d->password);
    client->setUserAgent(d->userAgent);
    client->setTimeout(d->timeout);
    return client;
}

std::unique_ptr<GoogleDocsCall> GoogleDocsClient::fetchFeed(const QUrl& feedURL, GoogleDocsDone<GoogleDocsFeed> done)
{
    return fetchEveryPage<GoogleDocsFeed>(d, feedURL, readPage, std::move(done));
}

std::unique_ptr<GoogleDocsCall> GoogleDocsClient::fetchDocList(const QString& folderId,
                                                               GoogleDocsDone<GoogleDocsFeed> done)
{
    return fetchFeed(contentsFeedURL(folderId), std::move(done));
}

std::unique_ptr<GoogleDocsCall> GoogleDocsClient::insertEntry(const QUrl& feedURL, const GoogleDocsEntry& entry,
                                                              GoogleDocsDone<GoogleDocsEntry> done)
{
    // A new entry has no earlier state to match, hence the empty ETag. The feed's address is used
    // twice, as the destination and as the base for links in the reply.
    return sendEntry<GoogleDocsEntry>(d, "POST", feedURL, {}, entryAtom(entry), entryReader(feedURL, entryOf),
                                      QStringLiteral("The feed has no address to insert into."), std::move(done));
}

std::unique_ptr<GoogleDocsCall> GoogleDocsClient::updateEntry(const GoogleDocsEntry& entry,
                                                              GoogleDocsDone<GoogleDocsEntry> done)
{
    // The body is built from the entry right here, so the caller may change or drop the entry once
    // this returns. Changes to fields that entryAtom doesn't write, such as the parent links, are
    // not sent.
    return sendEntry<GoogleDocsEntry>(d, "PUT", entry.editLink, entry.etag, entryAtom(entry),
                                      entryReader(entry.editLink, entryOf),
                                      QStringLiteral("The entry \"%1\" has no edit link.").arg(entry.title),
                                      std::move(done));
}

std::unique_ptr<GoogleDocsCall> GoogleDocsClient::deleteResource(const QUrl& url, const QString& etag,
                                                                 GoogleDocsDone<void> done)
{
    // The address alone decides what goes: one from entryURL names the entry itself, one from
    // folderMembershipURL just its place in a folder.
    return deleteAt(d, url, etag, QStringLiteral("There is no address to delete."), std::move(done));
}

std::unique_ptr<GoogleDocsCall> GoogleDocsClient::fetchData(const QUrl& url, GoogleDocsDone<QByteArray> done)
{
    Send request;
    request.url = url;
    // The reader passes the body on unparsed. It is held in memory as a whole, so large content
    // belongs in fetchFile.
    return gdata::request<QByteArray>(
        d, std::move(request), [](const Reply& reply) { return GoogleDocsResult<QByteArray>(reply.body); },
        std::move(done));
}

std::unique_ptr<GoogleDocsCall> GoogleDocsClient::fetchFile(const QUrl& url, const QString& targetPath,
                                                            GoogleDocsProgress progress, GoogleDocsDone<void> done)
{
    return fetchInto(d, url, targetPath, std::move(progress), false, false, std::move(done));
}

std::unique_ptr<GoogleDocsCall> GoogleDocsClient::uploadFile(const GoogleDocsUpload& upload, GoogleDocsProgress progress,
                                                             GoogleDocsDone<GoogleDocsEntry> done)
{
    GoogleDocsEntry entry;
    entry.title = upload.title;
    entry.kind = upload.kind;
    // Built in the member order of UploadPlan. The path, MIME type and slug are all strings, so
    // exchanging them would compile and send wrong headers. The temporary entry has no id or ETag,
    // as it doesn't exist at the service yet.
    UploadPlan plan{uploadSessionURL(), entryAtom(entry), upload.filePath, upload.mimeType, upload.slug};
    setEscapedQuery(plan.sessionURL, upload.query);
    return uploadEntry<GoogleDocsEntry>(d, std::move(plan), std::move(progress), readEntryAt, std::move(done));
}

// There is no request address here, so links are read against an empty base.
GoogleDocsResult<GoogleDocsFeed> GoogleDocsClient::readFeed(const QByteArray& atom) { return feedOf(readPage(atom, {})); }

GoogleDocsResult<GoogleDocsEntry> GoogleDocsClient::readEntry(const QByteArray& atom) { return readEntryAt(atom, {}); }

QByteArray GoogleDocsClient::entryAtom(const GoogleDocsEntry& entry)
{
    EntryWriter writer(entry.etag, entry.id, entry.title);
    if (!entry.kind.isEmpty() && entry.kind != u"unknown")
        writer.addCategory(kKindScheme, QLatin1String(kDocsKindPrefix) + entry.kind, entry.kind);
    // Removing a star is expressed by leaving this category out; nothing is written for an
    // unstarred entry.
    if (entry.starred)
        writer.addCategory(kLabelsScheme, QLatin1String(kStarredTerm), QStringLiteral("starred"));
    return writer.bytes();
}

} // namespace clients
