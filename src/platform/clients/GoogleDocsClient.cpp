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
constexpr char kDocsKindPrefix[] = "http://schemas.google.com/docs/2007#";
constexpr char kParentRel[] = "http://schemas.google.com/docs/2007#parent";
constexpr char kThumbnailRel[] = "http://schemas.google.com/docs/2007/thumbnail";

// --- Atom --------------------------------------------------------------------------------------

std::expected<GoogleDocsEntry, GoogleDocsError> entryOf(xmlNodePtr node, const QUrl& base)
{
    GoogleDocsEntry entry;
    entry.kind = QStringLiteral("unknown");
    bool hasKind = false;
    bool hasId = false;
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
        if (!inNamespace(child, kAtomNs))
            continue;
        if (std::strcmp(name, "link") == 0) {
            const xmlChar* rel = rawAttribute(child, "rel");
            const bool wanted = equal(rel, "edit") || equal(rel, kParentRel) || equal(rel, kThumbnailRel)
                || (equal(rel, "alternate") && attribute(child, "type").value_or(QString()).startsWith(u"text/html"));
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
            if (equal(scheme, kKindScheme) && !hasKind) {
                hasKind = true;
                entry.isFolder = term == QLatin1String(kDocsKindPrefix) + QLatin1String("folder");
                entry.kind = attribute(child, "label").value_or(term.section(u'#', -1));
                if (entry.kind.isEmpty())
                    entry.kind = QStringLiteral("unknown");
            } else if (equal(scheme, kLabelsScheme) && term == QLatin1String(kStarredTerm)) {
                entry.starred = true;
            }
        } else if (std::strcmp(name, "id") == 0) {
            entry.id = textOf(child).trimmed();
            hasId = !entry.id.isEmpty();
        } else if (std::strcmp(name, "title") == 0) {
            entry.title = textOf(child);
        } else if (std::strcmp(name, "updated") == 0) {
            entry.updated = dateOf(child);
        } else if (std::strcmp(name, "published") == 0) {
            entry.published = dateOf(child);
        } else if (std::strcmp(name, "content") == 0) {
            entry.contentType = attribute(child, "type").value_or(QString());
            if (auto src = attribute(child, "src"))
                entry.contentSrc = addressOf(*src, base);
        }
    }
    if (!hasId)
        return std::unexpected(entryWithoutId(entry.title));
    return entry;
}

using Page = FeedPage<GoogleDocsFeed>;

std::expected<Page, GoogleDocsError> readPage(const QByteArray& atom, const QUrl& base)
{
    auto document = parseAtom(atom, "feed");
    if (!document)
        return std::unexpected(document.error());
    Page page;
    page.feed.pages = 1;
    page.feed.entries.reserve(qsizetype(xmlChildElementCount(document->root())));
    auto next = readFeed(
        document->root(), base,
        [&](xmlNodePtr node) -> std::optional<GoogleDocsError> {
            auto entry = entryOf(node, base);
            if (!entry)
                return std::move(entry.error());
            page.feed.entries.append(std::move(*entry));
            return std::nullopt;
        },
        [&](const xmlChar* rel, xmlNodePtr link) {
            if (equal(rel, kPostRel))
                page.feed.postLink = linkOf(link, base);
        });
    if (!next)
        return std::unexpected(std::move(next.error()));
    page.next = *next;
    return page;
}

std::expected<GoogleDocsEntry, GoogleDocsError> readEntryAt(const QByteArray& atom, const QUrl& base)
{
    auto document = parseAtom(atom, "entry");
    if (!document)
        return std::unexpected(document.error());
    return entryOf(document->root(), base);
}

std::function<GoogleDocsResult<GoogleDocsEntry>(const Reply&)> entryReader(QUrl base)
{
    return [base = std::move(base)](const Reply& reply) { return readEntryAt(reply.body, base); };
}

std::shared_ptr<Account> docsAccount(GoogleDocsClient::Endpoints endpoints, QString serviceName)
{
    auto account = std::make_shared<Account>();
    account->loginAddress = std::move(endpoints.login);
    account->serviceAddress = std::move(endpoints.feeds);
    account->serviceName = std::move(serviceName);
    account->version = "3.0";
    // Content sources and thumbnails may be kept on other servers of the service.
    account->reach = TokenReach::ServiceOrTls;
    return account;
}

} // namespace

// --- the entry and the client ------------------------------------------------------------------

GoogleDocsEntry GoogleDocsEntry::newFolder(const QString& title)
{
    GoogleDocsEntry entry;
    entry.title = title;
    entry.kind = QStringLiteral("folder");
    entry.isFolder = true;
    return entry;
}

GoogleDocsClient::Endpoints GoogleDocsClient::endpointsFromSettings()
{
    return {GoogleDocsSettings::loginAddress(), GoogleDocsSettings::feedAddress()};
}

GoogleDocsClient::GoogleDocsClient()
    : GoogleDocsClient(endpointsFromSettings())
{
}

GoogleDocsClient::GoogleDocsClient(Endpoints endpoints, QString serviceName)
    : GDataClient(docsAccount(std::move(endpoints), std::move(serviceName)))
{
}

GoogleDocsClient::~GoogleDocsClient() = default;

QUrl GoogleDocsClient::contentsFeedURL(const QString& folderId) const
{
    QUrl url = below(d->serviceAddress, QStringLiteral("default/private/full/") + escaped(folderId)
                                            + QStringLiteral("/contents"));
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
    for (const QString& key : {QStringLiteral("exportFormat"), QStringLiteral("format")}) {
        query.removeAllQueryItems(key);
        query.addQueryItem(key, escaped(format));
    }
    url.setQuery(query);
    return url;
}

std::unique_ptr<GoogleDocsClient> GoogleDocsClient::spreadsheetsClient() const
{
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
    if (feedURL.isEmpty())
        return refuseLater(badReply(QStringLiteral("The feed has no address to insert into.")), std::move(done));
    Send request;
    request.method = "POST";
    request.url = feedURL;
    request.contentType = "application/atom+xml";
    request.body = entryAtom(entry);
    return gdata::request<GoogleDocsEntry>(d, std::move(request), entryReader(feedURL), std::move(done));
}

std::unique_ptr<GoogleDocsCall> GoogleDocsClient::updateEntry(const GoogleDocsEntry& entry,
                                                              GoogleDocsDone<GoogleDocsEntry> done)
{
    if (entry.editLink.isEmpty())
        return refuseLater(badReply(QStringLiteral("The entry \"%1\" has no edit link.").arg(entry.title)),
                           std::move(done));
    Send request;
    request.method = "PUT";
    request.url = entry.editLink;
    request.contentType = "application/atom+xml";
    request.body = entryAtom(entry);
    request.etag = entry.etag;
    return gdata::request<GoogleDocsEntry>(d, std::move(request), entryReader(entry.editLink), std::move(done));
}

std::unique_ptr<GoogleDocsCall> GoogleDocsClient::deleteResource(const QUrl& url, const QString& etag,
                                                                 GoogleDocsDone<void> done)
{
    if (url.isEmpty())
        return refuseLater(badReply(QStringLiteral("There is no address to delete.")), std::move(done));
    Send request;
    request.method = "DELETE";
    request.url = url;
    request.etag = etag;
    return gdata::request<void>(
        d, std::move(request), [](const Reply&) { return GoogleDocsResult<void>{}; }, std::move(done));
}

std::unique_ptr<GoogleDocsCall> GoogleDocsClient::fetchData(const QUrl& url, GoogleDocsDone<QByteArray> done)
{
    Send request;
    request.url = url;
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
    UploadPlan plan{uploadSessionURL(), entryAtom(entry), upload.filePath, upload.mimeType, upload.slug};
    setEscapedQuery(plan.sessionURL, upload.query);
    return gdata::upload(d, std::move(plan), std::move(progress),
                         [done = std::move(done)](GDataResult<Uploaded> uploaded) {
                             if (!uploaded)
                                 return done(std::unexpected(std::move(uploaded.error())));
                             done(readEntryAt(uploaded->body, uploaded->session));
                         });
}

GoogleDocsResult<GoogleDocsFeed> GoogleDocsClient::readFeed(const QByteArray& atom)
{
    auto page = readPage(atom, {});
    if (!page)
        return std::unexpected(std::move(page.error()));
    return std::move(page->feed);
}

GoogleDocsResult<GoogleDocsEntry> GoogleDocsClient::readEntry(const QByteArray& atom) { return readEntryAt(atom, {}); }

QByteArray GoogleDocsClient::entryAtom(const GoogleDocsEntry& entry)
{
    EntryWriter writer;
    writer.setETag(entry.etag);
    if (!entry.id.isEmpty())
        writer.addText(writer.atom(), "id", entry.id);
    writer.addText(writer.atom(), "title", entry.title);
    if (!entry.kind.isEmpty() && entry.kind != u"unknown")
        writer.addCategory(kKindScheme, QLatin1String(kDocsKindPrefix) + entry.kind, entry.kind);
    if (entry.starred)
        writer.addCategory(kLabelsScheme, QLatin1String(kStarredTerm), QStringLiteral("starred"));
    return writer.bytes();
}

} // namespace clients
