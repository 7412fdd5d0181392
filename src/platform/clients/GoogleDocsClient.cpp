#include "platform/clients/GoogleDocsClient.h"

#include "platform/clients/GoogleDocsSettings.h"
#include "platform/clients/HttpExchange.h"
#include "platform/foundation/URLConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimeZone>
#include <QTimer>
#include <QUrlQuery>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <cstring>
#include <utility>

namespace clients {

using foundation::URLRequest;

struct GoogleDocsClient::State {
    Endpoints endpoints;
    QString serviceName;
    QString login;
    QString password;
    QString userAgent = QStringLiteral("Tessadrive-GData/1.0");
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    QString token;

    bool hasCredentials() const { return !login.isEmpty() && !password.isEmpty(); }
};

namespace {

// A feed whose "next" links never end is not a document list.
constexpr int kMaxPages = 10000;
// The bytes of an upload sent in one request: each chunk costs a round trip and a new request,
// and costs no memory, since it is streamed from the file.
constexpr qint64 kUploadChunkBytes = GoogleDocsClient::kUploadChunkBytes;
constexpr char kAtomNs[] = "http://www.w3.org/2005/Atom";
constexpr char kGdNs[] = "http://schemas.google.com/g/2005";
constexpr char kKindScheme[] = "http://schemas.google.com/g/2005#kind";
constexpr char kLabelsScheme[] = "http://schemas.google.com/g/2005/labels";
constexpr char kStarredTerm[] = "http://schemas.google.com/g/2005/labels#starred";
constexpr char kDocsKindPrefix[] = "http://schemas.google.com/docs/2007#";
constexpr char kParentRel[] = "http://schemas.google.com/docs/2007#parent";
constexpr char kThumbnailRel[] = "http://schemas.google.com/docs/2007/thumbnail";
constexpr char kPostRel[] = "http://schemas.google.com/g/2005#post";

GoogleDocsError failure(GoogleDocsError::Kind kind, QString reason, int status = 0)
{
    return GoogleDocsError{kind, status, std::move(reason)};
}

GoogleDocsError badReply(const QString& why) { return failure(GoogleDocsError::BadReply, why); }

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(-1) == b.port(-1);
}

// --- Atom --------------------------------------------------------------------------------------

const xmlChar* x(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

bool isAtom(xmlNodePtr node, const char* name, const char* ns = kAtomNs)
{
    return node && node->type == XML_ELEMENT_NODE && node->ns && xmlStrcmp(node->ns->href, x(ns)) == 0
        && xmlStrcmp(node->name, x(name)) == 0;
}

using http::XmlDocument;

std::expected<XmlDocument, GoogleDocsError> parseXml(const QByteArray& bytes)
{
    XmlDocument document(bytes);
    if (!document.root())
        return std::unexpected(badReply(QStringLiteral("The service's reply is not readable XML.")));
    return document;
}

QString utf8(const xmlChar* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }

// An element's text. Most hold one text node, read where it lies; a feed of thousands of entries
// would otherwise copy every text once more.
QString textOf(xmlNodePtr node)
{
    if (node->children && !node->children->next && node->children->type == XML_TEXT_NODE)
        return utf8(node->children->content);
    xmlChar* content = xmlNodeGetContent(node);
    const QString text = utf8(content);
    xmlFree(content);
    return text;
}

xmlAttrPtr attributeNode(xmlNodePtr node, const char* name, const char* ns = nullptr)
{
    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
        const bool inNamespace = ns ? attr->ns && xmlStrEqual(attr->ns->href, x(ns)) : !attr->ns;
        if (inNamespace && xmlStrEqual(attr->name, x(name)))
            return attr;
    }
    return nullptr;
}

// An attribute's value where it lies, when it is one plain text (as nearly every one is).
const xmlChar* rawAttribute(xmlNodePtr node, const char* name)
{
    const xmlAttrPtr attr = attributeNode(node, name);
    if (!attr || !attr->children || attr->children->next || attr->children->type != XML_TEXT_NODE)
        return nullptr;
    return attr->children->content;
}

std::optional<QString> attribute(xmlNodePtr node, const char* name, const char* ns = nullptr)
{
    const xmlAttrPtr attr = attributeNode(node, name, ns);
    if (!attr)
        return std::nullopt;
    if (!attr->children)
        return QString();
    if (!attr->children->next && attr->children->type == XML_TEXT_NODE)
        return utf8(attr->children->content);
    xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
    QString text = utf8(value);
    xmlFree(value);
    return text;
}

// The fixed form the service writes ("2011-02-03T04:05:06.789Z") read at once: a large feed has
// two in every entry. Any other form of the standard goes through the general reader.
std::optional<QDateTime> dateOf(xmlNodePtr node)
{
    const QString text = textOf(node).trimmed();
    if (text.size() == 24 && text[4] == u'-' && text[7] == u'-' && text[10] == u'T' && text[13] == u':'
        && text[16] == u':' && text[19] == u'.' && text[23] == u'Z') {
        const auto n = [&](qsizetype from, qsizetype length) { return QStringView(text).mid(from, length).toInt(); };
        const QDate date(n(0, 4), n(5, 2), n(8, 2));
        const QTime time(n(11, 2), n(14, 2), n(17, 2), n(20, 3));
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? std::optional(time.toUTC()) : std::nullopt;
}

// An address a reply names, read against the address the reply came from. Tolerant: the service's
// own addresses are well formed, and the strict reading costs twice as much over a large feed.
QUrl addressOf(const QString& text, const QUrl& base)
{
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.isEmpty())
        return {};
    return base.isEmpty() || !url.isRelative() ? url : base.resolved(url);
}

QUrl linkOf(xmlNodePtr node, const QUrl& base) { return addressOf(attribute(node, "href").value_or(QString()), base); }

bool equal(const xmlChar* text, const char* what) { return text && xmlStrEqual(text, x(what)); }

std::expected<GoogleDocsEntry, GoogleDocsError> entryOf(xmlNodePtr node, const QUrl& base)
{
    GoogleDocsEntry entry;
    entry.kind = QStringLiteral("unknown");
    bool hasKind = false;
    bool hasId = false;
    entry.etag = attribute(node, "etag", kGdNs).value_or(QString());
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || !child->ns)
            continue;
        const char* name = reinterpret_cast<const char*>(child->name);
        if (xmlStrEqual(child->ns->href, x(kGdNs))) {
            if (std::strcmp(name, "resourceId") == 0) {
                entry.resourceId = textOf(child).trimmed();
            } else if (std::strcmp(name, "quotaBytesUsed") == 0) {
                bool ok = false;
                const qint64 bytes = textOf(child).trimmed().toLongLong(&ok);
                if (ok && bytes >= 0)
                    entry.quotaBytesUsed = bytes;
            }
            continue;
        }
        if (!xmlStrEqual(child->ns->href, x(kAtomNs)))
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
        return std::unexpected(badReply(
            QStringLiteral("The service sent an entry without an id%1.")
                .arg(entry.title.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(entry.title.left(80)))));
    return entry;
}

struct Page {
    GoogleDocsFeed feed;
    QUrl next;
};

std::expected<Page, GoogleDocsError> readPage(const QByteArray& atom, const QUrl& base)
{
    auto document = parseXml(atom);
    if (!document)
        return std::unexpected(document.error());
    if (!isAtom(document->root(), "feed"))
        return std::unexpected(badReply(QStringLiteral("The service's reply is not an Atom feed.")));
    Page page;
    page.feed.pages = 1;
    page.feed.entries.reserve(qsizetype(xmlChildElementCount(document->root())));
    for (xmlNodePtr child = document->root()->children; child; child = child->next) {
        if (isAtom(child, "entry")) {
            auto entry = entryOf(child, base);
            if (!entry)
                return std::unexpected(entry.error());
            page.feed.entries.append(std::move(*entry));
        } else if (isAtom(child, "link")) {
            const QString rel = attribute(child, "rel").value_or(QString());
            if (rel == u"next" && page.next.isEmpty())
                page.next = linkOf(child, base);
            else if (rel == QLatin1String(kPostRel))
                page.feed.postLink = linkOf(child, base);
        }
    }
    return page;
}

std::expected<GoogleDocsEntry, GoogleDocsError> readEntryAt(const QByteArray& atom, const QUrl& base)
{
    auto document = parseXml(atom);
    if (!document)
        return std::unexpected(document.error());
    if (!isAtom(document->root(), "entry"))
        return std::unexpected(badReply(QStringLiteral("The service's reply is not an Atom entry.")));
    return entryOf(document->root(), base);
}

// What XML 1.0 can carry: a control character in a title would make the whole entry unreadable.
QByteArray xmlText(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 0x20 ? c.unicode() < 0xFFFE : (c == u'\t' || c == u'\n' || c == u'\r'))
            kept.append(c);
    return kept.toUtf8();
}

// --- one request -------------------------------------------------------------------------------

using http::Reply;
using Outcome = std::expected<Reply, GoogleDocsError>;
using http::scrubbed;

GoogleDocsError statusError(const Reply& reply, const QStringList& secrets)
{
    return failure(GoogleDocsError::HTTPStatus, http::statusReason(reply, secrets), reply.response.statusCode);
}

// What failed beneath the call: a time-out is told apart, every other failure is the network's
// or the file's.
GoogleDocsError failureOf(const http::Failure& failed)
{
    switch (failed.kind) {
    case http::Failure::TimedOut:
        return failure(GoogleDocsError::TimedOut, failed.reason);
    case http::Failure::CannotReadBody:
    case http::Failure::CannotWrite:
        return failure(GoogleDocsError::File, failed.reason);
    case http::Failure::TooLarge:
        return badReply(failed.reason);
    case http::Failure::Network:
    case http::Failure::Incomplete:
        break;
    }
    return failure(GoogleDocsError::Network, failed.reason);
}

// --- a call: sign-in, the request, the one repeat after an expired token -------------------------

struct Send {
    QByteArray method = "GET";
    QUrl url;
    QByteArray body;
    // When set, the body is these instead (a slice of a file), streamed.
    QList<foundation::URLBodyPiece> bodyPieces;
    foundation::HTTPHeaderFields headers;
    QByteArray contentType;
    QString etag; // for "If-Match"
    QString target;
    GoogleDocsProgress progress;
};

class Operation final : public GoogleDocsCall {
public:
    explicit Operation(std::shared_ptr<GoogleDocsClient::State> state)
        : m_state(std::move(state))
    {
    }

    // Sends the request, signed in first when a token is needed and none is held. A 401 is
    // answered here: a GET signs in once more and goes again; otherwise it is a refused sign-in.
    void send(Send request, std::function<void(Outcome)> answer)
    {
        if (mayCarryToken(request.url) && m_state->token.isEmpty() && m_state->hasCredentials()) {
            signIn([this, request = std::move(request), answer = std::move(answer)](
                       std::optional<GoogleDocsError> error) mutable {
                if (error)
                    return answer(std::unexpected(std::move(*error)));
                transmit(std::move(request), std::move(answer), false);
            });
            return;
        }
        transmit(std::move(request), std::move(answer), false);
    }

    // Nothing more is answered: the request in flight, if any, is dropped.
    void cancel() { m_exchange.reset(); }

    // The token goes to the feeds' own server, or elsewhere only over TLS: never in clear text to
    // an address a reply named.
    bool mayCarryToken(const QUrl& url) const
    {
        return sameOrigin(url, m_state->endpoints.feeds) || url.scheme() == u"https";
    }

    void signIn(std::function<void(std::optional<GoogleDocsError>)> then)
    {
        const GoogleDocsClient::State& state = *m_state;
        QUrl url = state.endpoints.login;
        url.setPath(trimmedPath(url) + QStringLiteral("/accounts/ClientLogin"));
        URLRequest request(url);
        request.httpMethod = "POST";
        request.timeoutInterval = state.timeout;
        request.cachePolicy = foundation::URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
        request.setValue("application/x-www-form-urlencoded", "Content-Type");
        request.setValue(state.userAgent.toUtf8(), "User-Agent");
        const QList<std::pair<const char*, QString>> form{{"accountType", QStringLiteral("HOSTED_OR_GOOGLE")},
                                                          {"Email", state.login},
                                                          {"Passwd", state.password},
                                                          {"service", state.serviceName},
                                                          {"source", state.userAgent}};
        for (const auto& [key, value] : form) {
            if (!request.httpBody.isEmpty())
                request.httpBody += '&';
            request.httpBody += QByteArray(key) + '=' + QUrl::toPercentEncoding(value);
        }
        run(std::move(request), {}, {}, [this, then = std::move(then)](Outcome outcome) {
            if (!outcome)
                return then(std::move(outcome.error()));
            auto token = readSignIn(*outcome);
            if (!token)
                return then(std::move(token.error()));
            m_state->token = std::move(*token);
            then(std::nullopt);
        });
    }

private:
    static QString trimmedPath(const QUrl& url)
    {
        QString path = url.path();
        while (path.endsWith(u'/'))
            path.chop(1);
        return path;
    }

    QStringList secrets() const { return {m_state->password, m_state->token}; }

    std::expected<QString, GoogleDocsError> readSignIn(const Reply& reply) const
    {
        const int status = reply.response.statusCode;
        QHash<QByteArray, QByteArray> fields;
        for (const QByteArray& line : reply.body.split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                fields.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
        }
        if (status == 200) {
            const QByteArray token = fields.value("Auth");
            if (token.isEmpty())
                return std::unexpected(badReply(QStringLiteral("The sign-in's reply holds no token.")));
            return QString::fromLatin1(token);
        }
        if (status == 403 || status == 401) {
            const QString why = QString::fromUtf8(fields.value("Error", "refused")).left(80);
            return std::unexpected(failure(GoogleDocsError::SignInRefused,
                                           QStringLiteral("The service refused the sign-in (%1 %2).")
                                               .arg(status)
                                               .arg(scrubbed(why, secrets())),
                                           status));
        }
        return std::unexpected(statusError(reply, secrets()));
    }

    void transmit(Send request, std::function<void(Outcome)> answer, bool repeated)
    {
        const GoogleDocsClient::State& state = *m_state;
        URLRequest http(request.url);
        http.httpMethod = request.method;
        http.timeoutInterval = state.timeout;
        http.cachePolicy = foundation::URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
        http.setValue("3.0", "GData-Version");
        http.setValue(state.userAgent.toUtf8(), "User-Agent");
        const QString tokenSent = mayCarryToken(request.url) ? state.token : QString();
        if (!tokenSent.isEmpty())
            http.setValue("GoogleLogin auth=" + tokenSent.toLatin1(), "Authorization");
        if (!request.etag.isEmpty() && !isWeakETag(request.etag))
            http.setValue(request.etag.toUtf8(), "If-Match");
        if (!request.contentType.isEmpty())
            http.setValue(request.contentType, "Content-Type");
        for (const auto& [field, value] : request.headers)
            http.setValue(value, field);
        http.httpBody = request.body;
        http.httpBodyPieces = request.bodyPieces;
        const QString target = request.target;
        GoogleDocsProgress progress = request.progress;
        run(std::move(http), target, std::move(progress),
            [this, request = std::move(request), answer = std::move(answer), repeated, tokenSent](
                Outcome outcome) mutable {
                if (!outcome || outcome->response.statusCode != 401)
                    return answer(std::move(outcome));
                // The token sent is spent; another call may have earned a new one meanwhile.
                if (!tokenSent.isEmpty() && m_state->token == tokenSent)
                    m_state->token.clear();
                if (request.method == "GET" && !repeated && m_state->hasCredentials()) {
                    auto again = [this, request = std::move(request), answer = std::move(answer)](
                                     std::optional<GoogleDocsError> error) mutable {
                        if (error)
                            return answer(std::unexpected(std::move(*error)));
                        transmit(std::move(request), std::move(answer), true);
                    };
                    if (m_state->token.isEmpty())
                        return signIn(std::move(again));
                    return again(std::nullopt);
                }
                GoogleDocsError refused = statusError(*outcome, secrets());
                refused.kind = GoogleDocsError::SignInRefused;
                refused.reason = tokenSent.isEmpty()
                    ? QStringLiteral("The service asks for a sign-in: %1").arg(refused.reason)
                    : QStringLiteral("The service no longer accepts the sign-in: %1").arg(refused.reason);
                answer(std::unexpected(std::move(refused)));
            });
    }

    void run(URLRequest request, const QString& target, GoogleDocsProgress progress,
             std::function<void(Outcome)> finished)
    {
        http::Plan plan{std::move(request), secrets(), target, std::move(progress), false};
        // Replacing the exchange from inside its own answer is allowed: finishing is the last
        // thing an exchange does.
        m_exchange = std::make_unique<http::Exchange>(std::move(plan), [finished = std::move(finished)](
                                                                           http::Outcome outcome) {
            if (!outcome)
                return finished(std::unexpected(failureOf(outcome.error())));
            finished(std::move(*outcome));
        });
        m_exchange->start();
    }

    std::shared_ptr<GoogleDocsClient::State> m_state;
    std::unique_ptr<http::Exchange> m_exchange;
};

// A failure known before anything is sent, answered on a later turn as every other.
class Refusal final : public GoogleDocsCall {
public:
    QObject context;
};

template <typename T>
std::unique_ptr<GoogleDocsCall> refuseLater(GoogleDocsError error, GoogleDocsDone<T> done)
{
    auto call = std::make_unique<Refusal>();
    QTimer::singleShot(0, &call->context,
                       [error = std::move(error), done = std::move(done)] { done(std::unexpected(error)); });
    return call;
}

bool succeeded(const Outcome& outcome) { return outcome && outcome->response.statusCode / 100 == 2; }

// The failure of an outcome that did not succeed.
GoogleDocsError unsuccessful(Outcome outcome, const std::shared_ptr<GoogleDocsClient::State>& state)
{
    if (!outcome)
        return std::move(outcome.error());
    return statusError(*outcome, {state->password, state->token});
}

// The first "next" link of a feed's head, before its first entry, read without building the
// document: the service can make the next page while this one is read whole.
QUrl nextInHead(const QByteArray& body, const QUrl& base)
{
    xmlTextReaderPtr reader = xmlReaderForMemory(body.constData(), int(body.size()), nullptr, nullptr,
                                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader)
        return {};
    QUrl next;
    while (xmlTextReaderRead(reader) == 1) {
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT || xmlTextReaderDepth(reader) != 1)
            continue;
        if (xmlStrcmp(xmlTextReaderConstNamespaceUri(reader), x(kAtomNs)) != 0)
            continue;
        const xmlChar* name = xmlTextReaderConstLocalName(reader);
        if (xmlStrcmp(name, x("entry")) == 0)
            break;
        if (xmlStrcmp(name, x("link")) != 0)
            continue;
        xmlChar* rel = xmlTextReaderGetAttribute(reader, x("rel"));
        const bool isNext = rel && xmlStrcmp(rel, x("next")) == 0;
        xmlFree(rel);
        if (isNext) {
            xmlChar* href = xmlTextReaderGetAttribute(reader, x("href"));
            next = addressOf(utf8(href), base);
            xmlFree(href);
            break;
        }
    }
    xmlFreeTextReader(reader);
    return next;
}

// A feed gathered page by page, in order. The next page is asked for as soon as the head of the
// current one names it, and the current one is read while the service answers.
class FeedPages : public std::enable_shared_from_this<FeedPages> {
public:
    FeedPages(Operation* op, std::shared_ptr<GoogleDocsClient::State> state, GoogleDocsDone<GoogleDocsFeed> done)
        : m_op(op)
        , m_state(std::move(state))
        , m_done(std::move(done))
    {
    }

    void ask(const QUrl& url)
    {
        m_seen.insert(url);
        Send request;
        request.url = url;
        m_op->send(std::move(request),
                   [self = shared_from_this(), url](Outcome outcome) { self->arrived(url, std::move(outcome)); });
    }

private:
    bool acceptable(const QUrl& next, const QUrl& url) const
    {
        return sameOrigin(next, url) && !m_seen.contains(next) && m_pages.size() + 1 < kMaxPages;
    }

    void arrived(const QUrl& url, Outcome outcome)
    {
        if (!succeeded(outcome))
            return end(std::unexpected(unsuccessful(std::move(outcome), m_state)));
        const QUrl ahead = nextInHead(outcome->body, url);
        const bool askedAhead = !ahead.isEmpty() && acceptable(ahead, url);
        if (askedAhead)
            ask(ahead);
        auto page = readPage(outcome->body, url);
        if (!page)
            return end(std::unexpected(std::move(page.error())));
        if (m_pages.isEmpty())
            m_feed.postLink = page->feed.postLink;
        m_pages.append(std::move(page->feed.entries));
        if (page->next.isEmpty())
            return end(gathered());
        if (askedAhead)
            return;
        if (!acceptable(page->next, url))
            return end(std::unexpected(
                badReply(QStringLiteral("The feed's next page is not one of the service's: %1")
                             .arg(page->next.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)))));
        ask(page->next);
    }

    GoogleDocsFeed gathered()
    {
        qsizetype count = 0;
        for (const auto& entries : m_pages)
            count += entries.size();
        m_feed.entries.reserve(count);
        for (auto& entries : m_pages)
            for (GoogleDocsEntry& entry : entries)
                m_feed.entries.append(std::move(entry));
        m_feed.pages = int(m_pages.size());
        return std::move(m_feed);
    }

    // A page asked for ahead is not wanted after a failure; done may destroy the operation.
    void end(GoogleDocsResult<GoogleDocsFeed> result)
    {
        m_op->cancel();
        auto done = std::exchange(m_done, nullptr);
        if (done)
            done(std::move(result));
    }

    Operation* m_op;
    std::shared_ptr<GoogleDocsClient::State> m_state;
    GoogleDocsDone<GoogleDocsFeed> m_done;
    GoogleDocsFeed m_feed;
    QList<QList<GoogleDocsEntry>> m_pages;
    QSet<QUrl> m_seen;
};

// A resumable upload: the session, then the file's chunks in order, each acknowledged before the
// next goes. Every chunk is a slice of the file streamed as it is sent, so the memory a large
// upload takes is that of one buffer of the network layer, whatever the chunk's size.
class Upload : public std::enable_shared_from_this<Upload> {
public:
    Upload(Operation* op, std::shared_ptr<GoogleDocsClient::State> state, GoogleDocsUpload upload, qint64 total,
           GoogleDocsProgress progress, GoogleDocsDone<GoogleDocsEntry> done)
        : m_op(op)
        , m_state(std::move(state))
        , m_upload(std::move(upload))
        , m_total(total)
        , m_progress(std::move(progress))
        , m_done(std::move(done))
    {
    }

    void begin(const QUrl& sessionURL)
    {
        GoogleDocsEntry entry;
        entry.title = m_upload.title;
        entry.kind = m_upload.kind;
        Send request;
        request.method = "POST";
        request.url = sessionURL;
        QUrlQuery query;
        for (const auto& [key, value] : m_upload.query)
            query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(key)),
                               QString::fromLatin1(QUrl::toPercentEncoding(value)));
        request.url.setQuery(query);
        m_opening = request.url;
        request.contentType = "application/atom+xml";
        request.body = GoogleDocsClient::entryAtom(entry);
        request.headers = {{"Slug", slugField(m_upload.slug)},
                           {"X-Upload-Content-Type", m_upload.mimeType.toUtf8()},
                           {"X-Upload-Content-Length", QByteArray::number(m_total)}};
        m_op->send(std::move(request), [self = shared_from_this()](Outcome outcome) { self->opened(std::move(outcome)); });
    }

private:
    // A header carries Latin-1 at most: a name beyond it goes percent-encoded, as the service
    // reads a slug.
    static QByteArray slugField(const QString& slug)
    {
        for (QChar c : slug)
            if (c.unicode() < 0x20 || c.unicode() > 0x7e)
                return QUrl::toPercentEncoding(slug, " ");
        return slug.toLatin1();
    }

    void opened(Outcome outcome)
    {
        if (!outcome || outcome->response.statusCode != 200)
            return end(std::unexpected(unsuccessful(std::move(outcome), m_state)));
        const QByteArray location = outcome->response.valueForHTTPHeaderField("Location");
        const QUrl session = location.isEmpty() ? QUrl() : m_opening.resolved(QUrl::fromEncoded(location.trimmed()));
        if (session.isEmpty() || !session.isValid())
            return end(std::unexpected(badReply(QStringLiteral("The service opened no upload session."))));
        if (!m_op->mayCarryToken(session))
            return end(std::unexpected(
                badReply(QStringLiteral("The upload session is not on the service's own server: %1")
                             .arg(session.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)))));
        m_session = session;
        next();
    }

    void next()
    {
        const QFileInfo file(m_upload.filePath);
        if (file.size() != m_total || !file.isReadable())
            return end(std::unexpected(failure(
                GoogleDocsError::File, QStringLiteral("The file to send changed or went during the upload: %1")
                                           .arg(m_upload.filePath))));
        const qint64 length = std::min(kUploadChunkBytes, m_total - m_sent);
        Send request;
        request.method = "PUT";
        request.url = m_session;
        request.contentType = m_upload.mimeType.toUtf8();
        request.headers = {{"Content-Range", length == 0 ? QByteArray("bytes */0")
                                                         : "bytes " + QByteArray::number(m_sent) + '-'
                                                               + QByteArray::number(m_sent + length - 1) + '/'
                                                               + QByteArray::number(m_total)}};
        if (length > 0)
            request.bodyPieces = {foundation::URLBodyPiece{{}, m_upload.filePath, m_sent, length}};
        // Content-Length 0 is stated for the empty file's one chunk as well.
        else
            request.body = QByteArray("");
        if (m_progress)
            request.progress = [progress = m_progress, before = m_sent, total = m_total](qint64 sent, qint64) {
                progress(before + sent, total);
            };
        m_op->send(std::move(request), [self = shared_from_this(), length](Outcome outcome) {
            self->acknowledged(length, std::move(outcome));
        });
    }

    void acknowledged(qint64 length, Outcome outcome)
    {
        if (!outcome)
            return end(std::unexpected(std::move(outcome.error())));
        const int status = outcome->response.statusCode;
        const qint64 sent = m_sent + length;
        if (sent == m_total && (status == 201 || status == 200))
            return end(readEntryAt(outcome->body, m_session));
        if (status != 308)
            return end(std::unexpected(status / 100 == 2 ? badReply(QStringLiteral(
                                                               "The service ended the upload after %1 of %2 bytes.")
                                                                        .arg(sent)
                                                                        .arg(m_total))
                                                         : unsuccessful(std::move(outcome), m_state)));
        const QByteArray range = outcome->response.valueForHTTPHeaderField("Range").trimmed();
        const QByteArray expected = "bytes=0-" + QByteArray::number(sent - 1);
        if (sent == m_total || range != expected)
            return end(std::unexpected(failure(
                GoogleDocsError::BadReply,
                QStringLiteral("The service holds another part of the upload (%1) than was sent (%2 of %3 bytes).")
                    .arg(range.isEmpty() ? QStringLiteral("nothing") : QString::fromLatin1(range.left(80)))
                    .arg(sent)
                    .arg(m_total),
                status)));
        m_sent = sent;
        next();
    }

    void end(GoogleDocsResult<GoogleDocsEntry> result)
    {
        auto done = std::exchange(m_done, nullptr);
        if (done)
            done(std::move(result));
    }

    Operation* m_op;
    std::shared_ptr<GoogleDocsClient::State> m_state;
    GoogleDocsUpload m_upload;
    qint64 m_total;
    GoogleDocsProgress m_progress;
    GoogleDocsDone<GoogleDocsEntry> m_done;
    QUrl m_opening; // where the session was asked for: a relative Location is read against it
    QUrl m_session;
    qint64 m_sent = 0;
};

template <typename T>
std::unique_ptr<GoogleDocsCall> sending(const std::shared_ptr<GoogleDocsClient::State>& state, Send request,
                                        std::function<GoogleDocsResult<T>(const Reply&)> read, GoogleDocsDone<T> done)
{
    auto op = std::make_unique<Operation>(state);
    op->send(std::move(request),
             [state, read = std::move(read), done = std::move(done)](Outcome outcome) {
                 if (!succeeded(outcome))
                     return done(std::unexpected(unsuccessful(std::move(outcome), state)));
                 done(read(*outcome));
             });
    return op;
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

bool isWeakETag(const QString& etag) { return etag.startsWith(QLatin1String("W/")); }

GoogleDocsClient::Endpoints GoogleDocsClient::endpointsFromSettings()
{
    return {GoogleDocsSettings::loginAddress(), GoogleDocsSettings::feedAddress()};
}

GoogleDocsClient::GoogleDocsClient()
    : GoogleDocsClient(endpointsFromSettings())
{
}

GoogleDocsClient::GoogleDocsClient(Endpoints endpoints, QString serviceName)
    : d(std::make_shared<State>())
{
    d->endpoints = std::move(endpoints);
    d->serviceName = std::move(serviceName);
}

GoogleDocsClient::~GoogleDocsClient() = default;

void GoogleDocsClient::setUserCredentials(const QString& login, const QString& password)
{
    const bool both = !login.isEmpty() && !password.isEmpty();
    const QString newLogin = both ? login : QString();
    const QString newPassword = both ? password : QString();
    if (newLogin != d->login || newPassword != d->password)
        d->token.clear();
    d->login = newLogin;
    d->password = newPassword;
}

QString GoogleDocsClient::login() const { return d->login; }
void GoogleDocsClient::setUserAgent(const QString& userAgent) { d->userAgent = userAgent; }
QString GoogleDocsClient::userAgent() const { return d->userAgent; }
void GoogleDocsClient::setTimeout(std::chrono::milliseconds timeout) { d->timeout = timeout; }
std::chrono::milliseconds GoogleDocsClient::timeout() const { return d->timeout; }
bool GoogleDocsClient::isSignedIn() const { return !d->token.isEmpty(); }

namespace {

QUrl belowFeeds(const QUrl& feeds, const QString& encodedPath)
{
    QUrl url = feeds;
    QString prefix = url.path(QUrl::FullyEncoded);
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    url.setPath(prefix + u'/' + encodedPath, QUrl::StrictMode);
    return url;
}

QString escapedSegment(const QString& segment) { return QString::fromLatin1(QUrl::toPercentEncoding(segment)); }

} // namespace

QUrl GoogleDocsClient::contentsFeedURL(const QString& folderId) const
{
    QUrl url = belowFeeds(d->endpoints.feeds,
                          QStringLiteral("default/private/full/") + escapedSegment(folderId) + QStringLiteral("/contents"));
    url.setQuery(QStringLiteral("max-results=1000&showfolders=true"));
    return url;
}

QUrl GoogleDocsClient::entryURL(const QString& resourceId) const
{
    return belowFeeds(d->endpoints.feeds, QStringLiteral("default/private/full/") + escapedSegment(resourceId));
}

QUrl GoogleDocsClient::folderMembershipURL(const GoogleDocsLink& parent, const QString& resourceId)
{
    QUrl url = parent.href;
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/contents/") + escapedSegment(resourceId), QUrl::StrictMode);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QUrl GoogleDocsClient::uploadSessionURL() const
{
    return belowFeeds(d->endpoints.feeds, QStringLiteral("upload/create-session/default/private/full"));
}

QUrl GoogleDocsClient::exportURL(const QUrl& contentSrc, const QString& format)
{
    QUrl url = contentSrc;
    QUrlQuery query(url);
    for (const QString& key : {QStringLiteral("exportFormat"), QStringLiteral("format")}) {
        query.removeAllQueryItems(key);
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(format)));
    }
    url.setQuery(query);
    return url;
}

std::unique_ptr<GoogleDocsClient> GoogleDocsClient::spreadsheetsClient() const
{
    auto client = std::make_unique<GoogleDocsClient>(d->endpoints, kSpreadsheetsService);
    client->setUserCredentials(d->login, d->password);
    client->setUserAgent(d->userAgent);
    client->setTimeout(d->timeout);
    return client;
}

std::unique_ptr<GoogleDocsCall> GoogleDocsClient::authenticate(GoogleDocsDone<void> done)
{
    auto op = std::make_unique<Operation>(d);
    op->signIn([done = std::move(done)](std::optional<GoogleDocsError> error) {
        if (error)
            return done(std::unexpected(std::move(*error)));
        done({});
    });
    return op;
}

std::unique_ptr<GoogleDocsCall> GoogleDocsClient::fetchFeed(const QUrl& feedURL, GoogleDocsDone<GoogleDocsFeed> done)
{
    auto op = std::make_unique<Operation>(d);
    std::make_shared<FeedPages>(op.get(), d, std::move(done))->ask(feedURL);
    return op;
}

std::unique_ptr<GoogleDocsCall> GoogleDocsClient::fetchDocList(const QString& folderId,
                                                               GoogleDocsDone<GoogleDocsFeed> done)
{
    return fetchFeed(contentsFeedURL(folderId), std::move(done));
}

namespace {

std::function<GoogleDocsResult<GoogleDocsEntry>(const Reply&)> entryReader(QUrl base)
{
    return [base = std::move(base)](const Reply& reply) { return readEntryAt(reply.body, base); };
}

} // namespace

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
    return sending<GoogleDocsEntry>(d, std::move(request), entryReader(feedURL), std::move(done));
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
    return sending<GoogleDocsEntry>(d, std::move(request), entryReader(entry.editLink), std::move(done));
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
    return sending<void>(
        d, std::move(request), [](const Reply&) { return GoogleDocsResult<void>{}; }, std::move(done));
}

std::unique_ptr<GoogleDocsCall> GoogleDocsClient::fetchData(const QUrl& url, GoogleDocsDone<QByteArray> done)
{
    Send request;
    request.url = url;
    return sending<QByteArray>(
        d, std::move(request), [](const Reply& reply) { return GoogleDocsResult<QByteArray>(reply.body); },
        std::move(done));
}

std::unique_ptr<GoogleDocsCall> GoogleDocsClient::fetchFile(const QUrl& url, const QString& targetPath,
                                                            GoogleDocsProgress progress, GoogleDocsDone<void> done)
{
    Send request;
    request.url = url;
    request.target = targetPath;
    request.progress = std::move(progress);
    return sending<void>(
        d, std::move(request),
        [](const Reply& reply) -> GoogleDocsResult<void> {
            // Only a 200 is written to the target; any other success left it untouched.
            if (reply.response.statusCode != 200)
                return std::unexpected(statusError(reply, {}));
            return {};
        },
        std::move(done));
}

std::unique_ptr<GoogleDocsCall> GoogleDocsClient::uploadFile(const GoogleDocsUpload& upload, GoogleDocsProgress progress,
                                                             GoogleDocsDone<GoogleDocsEntry> done)
{
    QFile file(upload.filePath);
    if (!file.open(QIODevice::ReadOnly))
        return refuseLater(failure(GoogleDocsError::File, QStringLiteral("The file %1 cannot be read: %2")
                                                              .arg(upload.filePath, file.errorString())),
                           std::move(done));
    auto op = std::make_unique<Operation>(d);
    std::make_shared<Upload>(op.get(), d, upload, file.size(), std::move(progress), std::move(done))
        ->begin(uploadSessionURL());
    return op;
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
    xmlDocPtr doc = xmlNewDoc(x("1.0"));
    xmlNodePtr root = xmlNewNode(nullptr, x("entry"));
    xmlDocSetRootElement(doc, root);
    xmlNsPtr atom = xmlNewNs(root, x(kAtomNs), nullptr);
    xmlSetNs(root, atom);
    xmlNsPtr gd = xmlNewNs(root, x(kGdNs), x("gd"));
    if (!entry.etag.isEmpty())
        xmlSetNsProp(root, gd, x("etag"), x(xmlText(entry.etag).constData()));
    if (!entry.id.isEmpty())
        xmlNewTextChild(root, atom, x("id"), x(xmlText(entry.id).constData()));
    xmlNewTextChild(root, atom, x("title"), x(xmlText(entry.title).constData()));
    auto category = [&](const char* scheme, const QString& term, const QString& label) {
        xmlNodePtr node = xmlNewChild(root, atom, x("category"), nullptr);
        xmlSetProp(node, x("scheme"), x(scheme));
        xmlSetProp(node, x("term"), x(xmlText(term).constData()));
        xmlSetProp(node, x("label"), x(xmlText(label).constData()));
    };
    if (!entry.kind.isEmpty() && entry.kind != u"unknown")
        category(kKindScheme, QLatin1String(kDocsKindPrefix) + entry.kind, entry.kind);
    if (entry.starred)
        category(kLabelsScheme, QLatin1String(kStarredTerm), QStringLiteral("starred"));
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &text, &size, "UTF-8");
    QByteArray bytes(reinterpret_cast<const char*>(text), size);
    xmlFree(text);
    xmlFreeDoc(doc);
    return bytes;
}

} // namespace clients
