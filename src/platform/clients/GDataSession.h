#pragma once
// Beneath the Google Data clients (GDataClient.h), for their sources only: the account a client
// holds, and the calls every client of the family makes the same way: one request with the
// sign-in before it and the one repeat after an expired token, a feed gathered over its "next"
// pages, a resumable upload streamed from a file, a download into a file, and a failure told on
// a later turn.
#include "platform/clients/GDataClient.h"
#include "platform/clients/HttpExchange.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

namespace clients::gdata {

// Where the token may go besides the service's own server (the scheme, host and port of its
// address); never in clear text to a server a reply named.
enum class TokenReach {
    ServiceOnly,
    ServiceOrTls, // also to another server over TLS: content the service keeps elsewhere
};

struct Account {
    QUrl loginAddress;   // base of the sign-in host: "accounts/ClientLogin" is below it
    QUrl serviceAddress; // the service's own address
    QString serviceName; // the sign-in's "service"
    QByteArray version;  // "GData-Version"
    TokenReach reach = TokenReach::ServiceOnly;
    QString login;
    QString password;
    QString userAgent = QStringLiteral("Tessadrive-GData/1.0");
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    QString token;

    bool hasCredentials() const { return !login.isEmpty() && !password.isEmpty(); }
    bool mayCarryToken(const QUrl& url) const;
    QStringList secrets() const { return {password, token}; }
};

// An account of a service at its address, signing in to serviceName, speaking the version.
std::shared_ptr<Account> makeAccount(QUrl loginAddress, QUrl serviceAddress, QString serviceName, QByteArray version,
                                     TokenReach reach);

GDataError failure(GDataError::Kind kind, QString reason, int status = 0);
GDataError badReply(const QString& why);
bool sameOrigin(const QUrl& a, const QUrl& b);

// The address with the encoded path below its own path.
QUrl below(const QUrl& base, const QString& encodedPath);
// One path segment or query value, every reserved character escaped.
QString escaped(const QString& text);
// The pairs as a query, in their order, each key and value escaped: "&", "#", "+" and text beyond
// ASCII reach the service as they stand.
void setEscapedQuery(QUrl& url, const QList<std::pair<QString, QString>>& pairs);

struct Send {
    QByteArray method = "GET";
    QUrl url;
    QByteArray body;
    // When set, the body is these instead (a slice of a file), streamed.
    QList<foundation::URLBodyPiece> bodyPieces;
    foundation::HTTPHeaderFields headers;
    QByteArray contentType;
    QString etag; // for "If-Match", unless weak
    QString target;
    // With a target: every 2xx body goes there, not only a 200's.
    bool anySuccessToTarget = false;
    GDataProgress progress;
    // A plain request: no sign-in, no token, no protocol headers, whoever the server is.
    bool plain = false;
};

// The reply of a 2xx, or the failure: the network's, the file's, or the status's with the
// service's words (a 401 being a refused sign-in).
using Answer = std::function<void(GDataResult<http::Reply>)>;

[[nodiscard]] std::unique_ptr<GDataCall> request(const std::shared_ptr<Account>& account, Send send, Answer answer);

template <typename T>
[[nodiscard]] std::unique_ptr<GDataCall> request(const std::shared_ptr<Account>& account, Send send,
                                                 std::function<GDataResult<T>(const http::Reply&)> read,
                                                 GDataDone<T> done)
{
    return request(account, std::move(send),
                   [read = std::move(read), done = std::move(done)](GDataResult<http::Reply> reply) {
                       if (!reply)
                           return done(std::unexpected(std::move(reply.error())));
                       done(read(*reply));
                   });
}

// POST (an insert) or PUT (an update, "If-Match" the ETag) of an entry's Atom at an address;
// read reads the service's entry from the reply. Without an address, the failure noAddress.
template <typename Entry>
[[nodiscard]] std::unique_ptr<GDataCall> sendEntry(const std::shared_ptr<Account>& account, QByteArray method,
                                                   const QUrl& url, const QString& etag, QByteArray atom,
                                                   std::function<GDataResult<Entry>(const http::Reply&)> read,
                                                   const QString& noAddress, GDataDone<Entry> done);

// DELETE at an address, "If-Match" the ETag unless it is empty or weak. Without an address, the
// failure noAddress.
[[nodiscard]] std::unique_ptr<GDataCall> deleteAt(const std::shared_ptr<Account>& account, const QUrl& url,
                                                  const QString& etag, const QString& noAddress,
                                                  GDataDone<void> done);

[[nodiscard]] std::unique_ptr<GDataCall> authenticate(const std::shared_ptr<Account>& account, GDataDone<void> done);

// The GET of an address into targetPath through a work file beside it: the file is there only
// once the whole body has arrived with a 200 (any 2xx when anySuccess); anything else leaves
// neither file nor work file. A plain one goes without the token to whatever server it names.
[[nodiscard]] std::unique_ptr<GDataCall> fetchInto(const std::shared_ptr<Account>& account, const QUrl& url,
                                                   const QString& targetPath, GDataProgress progress, bool anySuccess,
                                                   bool plain, GDataDone<void> done);

// A call that only answers, on a later turn, as every other does.
[[nodiscard]] std::unique_ptr<GDataCall> later(std::function<void()> answer);

template <typename T>
[[nodiscard]] std::unique_ptr<GDataCall> refuseLater(GDataError error, GDataDone<T> done)
{
    return later([error = std::move(error), done = std::move(done)] { done(std::unexpected(error)); });
}

template <typename Entry>
std::unique_ptr<GDataCall> sendEntry(const std::shared_ptr<Account>& account, QByteArray method, const QUrl& url,
                                     const QString& etag, QByteArray atom,
                                     std::function<GDataResult<Entry>(const http::Reply&)> read,
                                     const QString& noAddress, GDataDone<Entry> done)
{
    if (url.isEmpty())
        return refuseLater(badReply(noAddress), std::move(done));
    Send send;
    send.method = std::move(method);
    send.url = url;
    send.contentType = "application/atom+xml";
    send.body = std::move(atom);
    send.etag = etag;
    return request<Entry>(account, std::move(send), std::move(read), std::move(done));
}

// Reads one page into the caller's feed and gives its "next" link (empty on the last page).
using PageReader = std::function<std::expected<QUrl, GDataError>(const QByteArray& body, const QUrl& url)>;

// Every page of a feed from its first address, read in order; done gets the number of pages. The
// next page is asked for as soon as the head of the current one names it, and the current one
// is read while the service answers. A "next" page on another server fails the listing.
[[nodiscard]] std::unique_ptr<GDataCall> fetchPages(const std::shared_ptr<Account>& account, const QUrl& url,
                                                    PageReader read, GDataDone<int> done);

template <typename Feed>
struct FeedPage {
    Feed feed;
    QUrl next;
};

// A feed (a struct with `entries` and `pages`) gathered over every page: the first page's own
// links, every page's entries in order.
template <typename Feed>
[[nodiscard]] std::unique_ptr<GDataCall> fetchEveryPage(
    const std::shared_ptr<Account>& account, const QUrl& url,
    std::function<std::expected<FeedPage<Feed>, GDataError>(const QByteArray&, const QUrl&)> read, GDataDone<Feed> done)
{
    struct Gathered {
        std::optional<Feed> first;
        QList<decltype(Feed::entries)> later; // joined once at the end, not moved at every page
    };
    auto gathered = std::make_shared<Gathered>();
    return fetchPages(
        account, url,
        [gathered, read = std::move(read)](const QByteArray& body, const QUrl& at) -> std::expected<QUrl, GDataError> {
            auto page = read(body, at);
            if (!page)
                return std::unexpected(std::move(page.error()));
            if (!gathered->first)
                gathered->first = std::move(page->feed);
            else
                gathered->later.append(std::move(page->feed.entries));
            return page->next;
        },
        [gathered, done = std::move(done)](GDataResult<int> pages) {
            if (!pages)
                return done(std::unexpected(std::move(pages.error())));
            Feed feed = std::move(*gathered->first);
            qsizetype count = feed.entries.size();
            for (const auto& entries : gathered->later)
                count += entries.size();
            feed.entries.reserve(count);
            for (auto& entries : gathered->later)
                for (auto& entry : entries)
                    feed.entries.append(std::move(entry));
            feed.pages = *pages;
            done(std::move(feed));
        });
}

// What a resumable upload sends:
//  1. POST of `sessionURL` with the entry's Atom as body, "Slug", "X-Upload-Content-Type" and
//     "X-Upload-Content-Length" (the file's size); the reply's (200) "Location" is the session;
//  2. PUTs of the file's bytes to the session in chunks of kUploadChunkBytes, each with
//     "Content-Range: bytes a-b/total" (an empty file: one PUT "bytes */0"), streamed from the
//     file; the service answers 308 with "Range: bytes=0-b" for all but the last, the last 201
//     (or 200) with the new entry.
struct UploadPlan {
    QUrl sessionURL;
    QByteArray entryAtom;
    QString filePath;
    QString mimeType;
    QString slug;
};

// The last chunk's reply: the new entry's Atom, read against the session's address.
struct Uploaded {
    QByteArray body;
    QUrl session;
};

// progress(sent, total) follows the file's bytes as they leave. Fails with File when the file
// cannot be read or changes size; with HTTPStatus and the service's words when the session or
// a chunk is refused; with BadReply when the session has no Location or one the token may not
// go to, or when a 308's Range is not the bytes sent so far; with Network when a chunk is cut;
// a 401 is a refused sign-in. Nothing is sent again. Destroying the call stops it; the service
// then holds an unfinished session, no entry.
[[nodiscard]] std::unique_ptr<GDataCall> upload(const std::shared_ptr<Account>& account, UploadPlan plan,
                                                GDataProgress progress, GDataDone<Uploaded> done);

// The same, the new entry read by read(body, session address).
template <typename Entry, typename Read>
[[nodiscard]] std::unique_ptr<GDataCall> uploadEntry(const std::shared_ptr<Account>& account, UploadPlan plan,
                                                     GDataProgress progress, Read read, GDataDone<Entry> done)
{
    return upload(account, std::move(plan), std::move(progress),
                  [read = std::move(read), done = std::move(done)](GDataResult<Uploaded> uploaded) {
                      if (!uploaded)
                          return done(std::unexpected(std::move(uploaded.error())));
                      done(read(uploaded->body, uploaded->session));
                  });
}

} // namespace clients::gdata
