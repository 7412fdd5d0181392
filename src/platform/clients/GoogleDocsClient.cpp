#include "platform/clients/GoogleDocsClient.h"

#include "platform/clients/GoogleDocsSettings.h"
#include "platform/clients/HttpExchange.h"
#include "platform/foundation/URLConnection.h"

#include <QSet>
#include <QTimeZone>
#include <QTimer>

#include <libxml/parser.h>
#include <libxml/tree.h>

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

QString textOf(xmlNodePtr node)
{
    xmlChar* content = xmlNodeGetContent(node);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

std::optional<QString> attribute(xmlNodePtr node, const char* name, const char* ns = nullptr)
{
    xmlChar* value = ns ? xmlGetNsProp(node, x(name), x(ns)) : xmlGetNoNsProp(node, x(name));
    if (!value)
        return std::nullopt;
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::optional<QDateTime> dateOf(xmlNodePtr node)
{
    const QDateTime time = QDateTime::fromString(textOf(node).trimmed(), Qt::ISODateWithMs);
    return time.isValid() ? std::optional(time.toUTC()) : std::nullopt;
}

// An address of a reply, read against the address the reply came from.
QUrl linkOf(xmlNodePtr node, const QUrl& base)
{
    const QUrl href(attribute(node, "href").value_or(QString()).trimmed(), QUrl::StrictMode);
    if (!href.isValid() || href.isEmpty())
        return {};
    return base.isEmpty() ? href : base.resolved(href);
}

std::expected<GoogleDocsEntry, GoogleDocsError> entryOf(xmlNodePtr node, const QUrl& base)
{
    GoogleDocsEntry entry;
    entry.kind = QStringLiteral("unknown");
    bool hasKind = false;
    bool hasId = false;
    entry.etag = attribute(node, "etag", kGdNs).value_or(QString());
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (isAtom(child, "id")) {
            entry.id = textOf(child).trimmed();
            hasId = !entry.id.isEmpty();
        } else if (isAtom(child, "title")) {
            entry.title = textOf(child);
        } else if (isAtom(child, "updated")) {
            entry.updated = dateOf(child);
        } else if (isAtom(child, "published")) {
            entry.published = dateOf(child);
        } else if (isAtom(child, "category")) {
            const QString scheme = attribute(child, "scheme").value_or(QString());
            const QString term = attribute(child, "term").value_or(QString());
            if (scheme == QLatin1String(kKindScheme) && !hasKind) {
                hasKind = true;
                entry.isFolder = term == QLatin1String(kDocsKindPrefix) + QLatin1String("folder");
                entry.kind = attribute(child, "label").value_or(term.section(u'#', -1));
                if (entry.kind.isEmpty())
                    entry.kind = QStringLiteral("unknown");
            } else if (scheme == QLatin1String(kLabelsScheme) && term == QLatin1String(kStarredTerm)) {
                entry.starred = true;
            }
        } else if (isAtom(child, "link")) {
            const QString rel = attribute(child, "rel").value_or(QString());
            const QUrl href = linkOf(child, base);
            if (href.isEmpty())
                continue;
            if (rel == u"edit")
                entry.editLink = href;
            else if (rel == QLatin1String(kParentRel))
                entry.parentLinks.append({href, attribute(child, "title").value_or(QString())});
            else if (rel == QLatin1String(kThumbnailRel))
                entry.thumbnailLink = href;
            else if (rel == u"alternate" && attribute(child, "type").value_or(QString()).startsWith(u"text/html"))
                entry.alternateLink = href;
        } else if (isAtom(child, "content")) {
            entry.contentType = attribute(child, "type").value_or(QString());
            if (auto src = attribute(child, "src")) {
                const QUrl url(src->trimmed(), QUrl::StrictMode);
                if (url.isValid() && !url.isEmpty())
                    entry.contentSrc = base.isEmpty() ? url : base.resolved(url);
            }
        } else if (isAtom(child, "resourceId", kGdNs)) {
            entry.resourceId = textOf(child).trimmed();
        } else if (isAtom(child, "quotaBytesUsed", kGdNs)) {
            bool ok = false;
            const qint64 bytes = textOf(child).trimmed().toLongLong(&ok);
            if (ok && bytes >= 0)
                entry.quotaBytesUsed = bytes;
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
    for (xmlNodePtr child = document->root()->children; child; child = child->next) {
        if (isAtom(child, "entry")) {
            auto entry = entryOf(child, base);
            if (!entry)
                return std::unexpected(entry.error());
            page.feed.entries.append(std::move(*entry));
        } else if (isAtom(child, "link")) {
            const QString rel = attribute(child, "rel").value_or(QString());
            if (rel == u"next")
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

    // The token goes to the feeds' own server, or elsewhere only over TLS: never in clear text to
    // an address a reply named.
    bool mayCarryToken(const QUrl& url) const
    {
        return sameOrigin(url, m_state->endpoints.feeds) || url.scheme() == u"https";
    }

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
        http.httpBody = request.body;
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

// Fetches one page, then the next, gathering every entry in order.
void fetchPages(Operation* op, const std::shared_ptr<GoogleDocsClient::State>& state, QUrl url,
                std::shared_ptr<GoogleDocsFeed> feed, std::shared_ptr<QSet<QUrl>> seen,
                GoogleDocsDone<GoogleDocsFeed> done)
{
    Send request;
    request.url = url;
    op->send(std::move(request), [op, state, url, feed, seen, done = std::move(done)](Outcome outcome) mutable {
        if (!succeeded(outcome))
            return done(std::unexpected(unsuccessful(std::move(outcome), state)));
        auto page = readPage(outcome->body, url);
        if (!page)
            return done(std::unexpected(std::move(page.error())));
        if (feed->pages == 0)
            feed->postLink = page->feed.postLink;
        feed->pages++;
        feed->entries.append(std::move(page->feed.entries));
        if (page->next.isEmpty())
            return done(std::move(*feed));
        seen->insert(url);
        if (!sameOrigin(page->next, url) || seen->contains(page->next) || feed->pages >= kMaxPages)
            return done(std::unexpected(
                badReply(QStringLiteral("The feed's next page is not one of the service's: %1")
                             .arg(page->next.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)))));
        fetchPages(op, state, page->next, feed, seen, std::move(done));
    });
}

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
    fetchPages(op.get(), d, feedURL, std::make_shared<GoogleDocsFeed>(), std::make_shared<QSet<QUrl>>(),
               std::move(done));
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
