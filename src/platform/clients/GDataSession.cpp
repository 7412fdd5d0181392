/*
 * Runs the HTTP work behind the Google Data clients: signing in, single requests, feeds over
 * several pages, resumable uploads and downloads into a file. Each of these calls is an Operation
 * that sends one http::Exchange after another and hands every outcome to a callback; FeedPages and
 * Upload sit on top and decide from each reply what to send next. All calls of a client share one
 * Account, so a token earned or dropped by one call counts for the others. The callbacks live
 * inside the operation the caller holds, which therefore has to be kept until the answer has come.
 */
#include "platform/clients/GDataSession.h"

#include "platform/clients/GDataAtom.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QUrlQuery>

namespace clients {

// Only the exact prefix W/ counts. An empty ETag is not weak, so callers test for emptiness
// separately.
bool isWeakETag(const QString& etag) { return etag.startsWith(QLatin1String("W/")); }

namespace gdata {

using foundation::URLRequest;
using http::Reply;

namespace {

// A feed whose "next" links never end is not a feed of the service.
constexpr int kMaxPages = 10000;

// Any status: what it means is the caller's to judge.
using Outcome = std::expected<Reply, GDataError>;

GDataError statusError(const Reply& reply, const QStringList& secrets)
{
    return failure(GDataError::HTTPStatus, http::statusReason(reply, secrets), reply.response.statusCode);
}

// What failed beneath the call: a time-out is told apart, every other failure is the network's
// or the file's.
GDataError failureOf(const http::Failure& failed)
{
    switch (failed.kind) {
    case http::Failure::TimedOut:
        return failure(GDataError::TimedOut, failed.reason);
    case http::Failure::CannotReadBody:
    case http::Failure::CannotWrite:
        return failure(GDataError::File, failed.reason);
    // A body that is too large counts as the reply's fault, not the network's, so it becomes
    // BadReply.
    case http::Failure::TooLarge:
        return badReply(failed.reason);
    case http::Failure::Network:
    case http::Failure::Incomplete:
        break;
    }
    return failure(GDataError::Network, failed.reason);
}

// Drops every trailing slash so that a path can be appended with exactly one: "/a//" gives "/a",
// and "/" gives an empty path.
QString trimmedPath(const QUrl& url)
{
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// --- a call: sign-in, the request, the one repeat after an expired token -------------------------

class Operation final : public GDataCall {
public:
    explicit Operation(std::shared_ptr<Account> account)
        : m_account(std::move(account))
    {
    }

    // Sends the request, signed in first when a token is needed and none is held. A 401 is
    // answered here: a GET signs in once more and goes again; otherwise it is a refused sign-in.
    void send(Send request, std::function<void(Outcome)> answer)
    {
        // All four conditions are needed: without credentials, or towards a server that may not
        // get the token, the request goes out unsigned and the service's answer decides.
        if (!request.plain && m_account->mayCarryToken(request.url) && m_account->token.isEmpty()
            && m_account->hasCredentials()) {
            // The request moves into the callback and waits there. If the sign-in fails, it is
            // never sent and the caller gets the sign-in's error.
            signIn([this, request = std::move(request), answer = std::move(answer)](
                       std::optional<GDataError> error) mutable {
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

    const Account& account() const { return *m_account; }

    // Posts the credentials as a form and stores the token from the reply in the shared account
    // before calling then, so whatever then sends already carries it. A token already held is not
    // looked at, and it stays in place when the sign-in fails.
    void signIn(std::function<void(std::optional<GDataError>)> then)
    {
        const Account& account = *m_account;
        QUrl url = account.loginAddress;
        // Keeps a path the login address may have: a base path of "/x/" becomes
        // "/x/accounts/ClientLogin".
        url.setPath(trimmedPath(url) + QStringLiteral("/accounts/ClientLogin"));
        URLRequest request(url);
        request.httpMethod = "POST";
        request.timeoutInterval = account.timeout;
        request.cachePolicy = foundation::URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
        request.setValue("application/x-www-form-urlencoded", "Content-Type");
        request.setValue(account.userAgent.toUtf8(), "User-Agent");
        const QList<std::pair<const char*, QString>> form{{"accountType", QStringLiteral("HOSTED_OR_GOOGLE")},
                                                          {"Email", account.login},
                                                          {"Passwd", account.password},
                                                          {"service", account.serviceName},
                                                          {"source", account.userAgent}};
        for (const auto& [key, value] : form) {
            if (!request.httpBody.isEmpty())
                request.httpBody += '&';
            // Values are percent-encoded because a bare & or = would split the form: the password
            // "a&b" goes as Passwd=a%26b.
            request.httpBody += QByteArray(key) + '=' + QUrl::toPercentEncoding(value);
        }
        run(std::move(request), {}, false, {}, [this, then = std::move(then)](Outcome outcome) {
            if (!outcome)
                return then(std::move(outcome.error()));
            auto token = readSignIn(*outcome);
            if (!token)
                return then(std::move(token.error()));
            m_account->token = std::move(*token);
            then(std::nullopt);
        });
    }

private:
    // Reads the reply as name=value lines, whatever its status: a 200 must hold Auth, while a 401
    // or 403 may explain itself in Error. Any other status becomes a plain HTTPStatus failure.
    std::expected<QString, GDataError> readSignIn(const Reply& reply) const
    {
        const int status = reply.response.statusCode;
        QHash<QByteArray, QByteArray> fields;
        for (const QByteArray& line : reply.body.split('\n')) {
            // Splits at the first equals sign only, since a value may contain more of them:
            // "Auth=ab=c" gives the name Auth and the value "ab=c". Lines without a name are
            // skipped, and a repeated name keeps its last value.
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
            return std::unexpected(failure(GDataError::SignInRefused,
                                           QStringLiteral("The service refused the sign-in (%1 %2).")
                                               .arg(status)
                                               .arg(http::scrubbed(why, m_account->secrets())),
                                           status));
        }
        return std::unexpected(statusError(reply, m_account->secrets()));
    }

    // Builds the HTTP request from the account as it is now, so a repeat picks up the new token.
    // The request itself is kept in the callback for that repeat; repeated is true on the second
    // round and rules out a third.
    void transmit(Send request, std::function<void(Outcome)> answer, bool repeated)
    {
        const Account& account = *m_account;
        URLRequest http(request.url);
        http.httpMethod = request.method;
        http.timeoutInterval = account.timeout;
        http.cachePolicy = foundation::URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
        http.setValue(account.userAgent.toUtf8(), "User-Agent");
        // The token is remembered as it was sent, because the account's may have changed by the
        // time the reply arrives. It stays empty for a plain request and for a server that may not
        // receive it.
        const QString tokenSent = !request.plain && account.mayCarryToken(request.url) ? account.token : QString();
        if (!request.plain)
            http.setValue(account.version, "GData-Version");
        if (!tokenSent.isEmpty())
            http.setValue("GoogleLogin auth=" + tokenSent.toLatin1(), "Authorization");
        // If-Match compares strongly, so a weak tag could never match. With a weak or empty tag
        // the request goes out without the condition.
        if (!request.etag.isEmpty() && !isWeakETag(request.etag))
            http.setValue(request.etag.toUtf8(), "If-Match");
        if (!request.contentType.isEmpty())
            http.setValue(request.contentType, "Content-Type");
        for (const auto& [field, value] : request.headers)
            http.setValue(value, field);
        http.httpBody = request.body;
        http.httpBodyPieces = request.bodyPieces;
        // These copies are taken before the call to run because the same call moves request into
        // its callback, and the order in which arguments are evaluated is not fixed.
        const QString target = request.target;
        const bool anySuccess = request.anySuccessToTarget;
        GDataProgress progress = request.progress;
        run(std::move(http), target, anySuccess, std::move(progress),
            [this, request = std::move(request), answer = std::move(answer), repeated, tokenSent](
                Outcome outcome) mutable {
                // Failures, statuses other than 401 and every plain reply go straight to the
                // caller; only a 401 to a request of the protocol is handled below.
                if (!outcome || outcome->response.statusCode != 401 || request.plain)
                    return answer(std::move(outcome));
                // The token sent is spent; another call may have earned a new one meanwhile.
                if (!tokenSent.isEmpty() && m_account->token == tokenSent)
                    m_account->token.clear();
                // Only a GET is repeated by itself; for a POST, PUT or DELETE the caller gets the
                // refusal and decides.
                if (request.method == "GET" && !repeated && m_account->hasCredentials()) {
                    auto again = [this, request = std::move(request), answer = std::move(answer)](
                                     std::optional<GDataError> error) mutable {
                        if (error)
                            return answer(std::unexpected(std::move(*error)));
                        transmit(std::move(request), std::move(answer), true);
                    };
                    // An empty token here means nobody has renewed it yet. If another call has,
                    // the sign-in is skipped and the request goes again with that newer token.
                    if (m_account->token.isEmpty())
                        return signIn(std::move(again));
                    return again(std::nullopt);
                }
                GDataError refused = statusError(*outcome, m_account->secrets());
                refused.kind = GDataError::SignInRefused;
                refused.reason = tokenSent.isEmpty()
                    ? QStringLiteral("The service asks for a sign-in: %1").arg(refused.reason)
                    : QStringLiteral("The service no longer accepts the sign-in: %1").arg(refused.reason);
                answer(std::unexpected(std::move(refused)));
            });
    }

    // Starts one exchange and turns its failure into a GDataError; a reply of any status passes
    // through unchanged. An operation holds one exchange at a time, so assigning m_exchange lets
    // go of the one before.
    void run(URLRequest request, const QString& target, bool anySuccess, GDataProgress progress,
             std::function<void(Outcome)> finished)
    {
        http::Plan plan{std::move(request), m_account->secrets(), target, std::move(progress), false, anySuccess};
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

    std::shared_ptr<Account> m_account;
    // Owns the callbacks that capture this operation by plain pointer, so they must not be kept
    // anywhere that outlives it.
    std::unique_ptr<http::Exchange> m_exchange;
};

// Integer division picks the 2xx class: 204 / 100 is 2, while 308 / 100 is 3 and does not count.
bool succeeded(const Outcome& outcome) { return outcome && outcome->response.statusCode / 100 == 2; }

// The failure of an outcome that did not succeed.
GDataError unsuccessful(Outcome outcome, const Account& account)
{
    if (!outcome)
        return std::move(outcome.error());
    return statusError(*outcome, account.secrets());
}

// A call with no request behind it. The timer set in later is bound to context, so destroying the
// call before its turn also drops the answer.
class Refusal final : public GDataCall {
public:
    QObject context;
};

// --- a feed over its pages -----------------------------------------------------------------------

class FeedPages : public std::enable_shared_from_this<FeedPages> {
public:
    FeedPages(Operation* op, PageReader read, GDataDone<int> done)
        : m_op(op)
        , m_read(std::move(read))
        , m_done(std::move(done))
    {
    }

    void ask(const QUrl& url)
    {
        // Noted before the request goes out, so a page that links to itself or to an earlier one
        // is refused instead of being fetched in a circle.
        m_seen.insert(url);
        Send request;
        request.url = url;
        // The callback holds the shared pointer that keeps this object alive between pages; nobody
        // else owns it once fetchPages has returned.
        m_op->send(std::move(request),
                   [self = shared_from_this(), url](Outcome outcome) { self->arrived(url, std::move(outcome)); });
    }

private:
    bool acceptable(const QUrl& next, const QUrl& url) const
    {
        // Each page is compared with the one that named it, so the whole chain stays on the first
        // page's scheme, host and port.
        return sameOrigin(next, url) && !m_seen.contains(next) && m_pages + 1 < kMaxPages;
    }

    // Handles one page: asks for the next one if the head already names it, then lets the reader
    // parse this one, counts it and either ends or goes on. Pages reach the reader in feed order
    // because the answer for the next one is handled in a call of its own.
    void arrived(const QUrl& url, Outcome outcome)
    {
        if (!succeeded(outcome))
            return end(std::unexpected(unsuccessful(std::move(outcome), m_op->account())));
        const QUrl ahead = nextInHead(outcome->body, url);
        // An unacceptable link in the head is no error yet; the link the reader returns further
        // down settles whether the listing ends, goes on or fails.
        const bool askedAhead = !ahead.isEmpty() && acceptable(ahead, url);
        if (askedAhead)
            ask(ahead);
        auto next = m_read(outcome->body, url);
        if (!next)
            return end(std::unexpected(std::move(next.error())));
        ++m_pages;
        // The reader has the last word on where the feed ends: an empty link finishes it even if a
        // page was asked for ahead, and end then drops that request.
        if (next->isEmpty())
            return end(m_pages);
        if (askedAhead)
            return;
        if (!acceptable(*next, url))
            return end(std::unexpected(badReply(QStringLiteral("The feed's next page is not one of the service's: %1")
                                                    .arg(next->toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)))));
        ask(*next);
    }

    // A page asked for ahead is not wanted after a failure; done may destroy the operation.
    void end(GDataResult<int> result)
    {
        m_op->cancel();
        // The callback is taken out of the member before it runs, so a second end would answer
        // nothing.
        auto done = std::exchange(m_done, nullptr);
        if (done)
            done(std::move(result));
    }

    // Not owned. The operation holds the exchange, whose callback holds this object, so an owning
    // pointer here would close a cycle and neither would be freed.
    Operation* m_op;
    PageReader m_read;
    GDataDone<int> m_done;
    // Pages the reader has accepted; one that was only asked for ahead is not counted.
    int m_pages = 0;
    QSet<QUrl> m_seen;
};

// --- a resumable upload --------------------------------------------------------------------------

// The session, then the file's chunks in order, each acknowledged before the next goes. Every
// chunk is a slice of the file streamed as it is sent, so the memory a large upload takes is that
// of one buffer of the network layer, whatever the chunk's size.
class Upload : public std::enable_shared_from_this<Upload> {
public:
    Upload(Operation* op, UploadPlan plan, qint64 total, GDataProgress progress, GDataDone<Uploaded> done)
        : m_op(op)
        , m_plan(std::move(plan))
        , m_total(total)
        , m_progress(std::move(progress))
        , m_done(std::move(done))
    {
    }

    // Opens the session. The total size announced here is the one every later Content-Range
    // repeats, which is why next checks the file against it.
    void begin()
    {
        Send request;
        request.method = "POST";
        request.url = m_plan.sessionURL;
        request.contentType = "application/atom+xml";
        request.body = m_plan.entryAtom;
        request.headers = {{"Slug", slugField(m_plan.slug)},
                           {"X-Upload-Content-Type", m_plan.mimeType.toUtf8()},
                           {"X-Upload-Content-Length", QByteArray::number(m_total)}};
        m_op->send(std::move(request), [self = shared_from_this()](Outcome outcome) { self->opened(std::move(outcome)); });
    }

private:
    // A header carries Latin-1 at most: a name beyond it goes percent-encoded, as the service
    // reads a slug.
    static QByteArray slugField(const QString& slug)
    {
        // One character outside printable ASCII has the whole name encoded, spaces excepted: "é
        // 1.txt" becomes "%C3%A9 1.txt", while "a 1.txt" goes as it is.
        for (QChar c : slug)
            if (c.unicode() < 0x20 || c.unicode() > 0x7e)
                return QUrl::toPercentEncoding(slug, " ");
        return slug.toLatin1();
    }

    void opened(Outcome outcome)
    {
        if (!outcome || outcome->response.statusCode != 200)
            return end(std::unexpected(unsuccessful(std::move(outcome), m_op->account())));
        const QByteArray location = outcome->response.valueForHTTPHeaderField("Location");
        // Location may be relative, so it is resolved against the session request's address. The
        // empty case is tested first, because resolving an empty reference would give that same
        // address back and look like a session.
        const QUrl session =
            location.isEmpty() ? QUrl() : m_plan.sessionURL.resolved(QUrl::fromEncoded(location.trimmed()));
        if (session.isEmpty() || !session.isValid())
            return end(std::unexpected(badReply(QStringLiteral("The service opened no upload session."))));
        // The session address comes from a reply, and the chunks go there with the token and the
        // file's bytes. An address that may not have the token ends the upload before any chunk is
        // sent.
        if (!m_op->account().mayCarryToken(session))
            return end(std::unexpected(badReply(QStringLiteral("The upload session is not on the service's own server: %1")
                                                    .arg(session.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)))));
        m_session = session;
        next();
    }

    // Sends the chunk that starts at m_sent. With chunks of 4 bytes, a file of 10 would go as 0-3,
    // 4-7 and 8-9.
    void next()
    {
        const QFileInfo file(m_plan.filePath);
        // Checked again before each chunk, since the file is reopened by path for every slice and
        // a changed size would no longer fit the announced total.
        if (file.size() != m_total || !file.isReadable())
            return end(std::unexpected(
                failure(GDataError::File,
                        QStringLiteral("The file to send changed or went during the upload: %1").arg(m_plan.filePath))));
        const qint64 length = std::min(GDataClient::kUploadChunkBytes, m_total - m_sent);
        Send request;
        request.method = "PUT";
        request.url = m_session;
        request.contentType = m_plan.mimeType.toUtf8();
        request.headers = {{"Content-Range", length == 0 ? QByteArray("bytes */0")
                                                         : "bytes " + QByteArray::number(m_sent) + '-'
                                                               + QByteArray::number(m_sent + length - 1) + '/'
                                                               + QByteArray::number(m_total)}};
        if (length > 0)
            request.bodyPieces = {foundation::URLBodyPiece{{}, m_plan.filePath, m_sent, length}};
        // Content-Length 0 is stated for the empty file's one chunk as well.
        else
            request.body = QByteArray("");
        // The exchange counts from the start of its own chunk, so the bytes acknowledged earlier
        // are added: 4 before and 2 of this chunk are reported as 6 of 10.
        if (m_progress)
            request.progress = [progress = m_progress, before = m_sent, total = m_total](qint64 sent, qint64) {
                progress(before + sent, total);
            };
        m_op->send(std::move(request), [self = shared_from_this(), length](Outcome outcome) {
            self->acknowledged(length, std::move(outcome));
        });
    }

    // Judges the reply to one chunk. A 200 or 201 ends the upload only when the last byte has
    // gone; before that only a 308 that confirms exactly the bytes sent so far leads to the next
    // chunk.
    void acknowledged(qint64 length, Outcome outcome)
    {
        if (!outcome)
            return end(std::unexpected(std::move(outcome.error())));
        const int status = outcome->response.statusCode;
        const qint64 sent = m_sent + length;
        if (sent == m_total && (status == 201 || status == 200))
            return end(Uploaded{std::move(outcome->body), m_session});
        if (status != 308)
            return end(std::unexpected(
                status / 100 == 2
                    ? badReply(QStringLiteral("The service ended the upload after %1 of %2 bytes.").arg(sent).arg(m_total))
                    : unsuccessful(std::move(outcome), m_op->account())));
        const QByteArray range = outcome->response.valueForHTTPHeaderField("Range").trimmed();
        // Range ends on an inclusive offset too: after 8 bytes the service has to report
        // "bytes=0-7".
        const QByteArray expected = "bytes=0-" + QByteArray::number(sent - 1);
        // A 308 after the last byte is a failure as well: going on would compute a length of 0 and
        // describe the file as empty.
        if (sent == m_total || range != expected)
            return end(std::unexpected(failure(
                GDataError::BadReply,
                QStringLiteral("The service holds another part of the upload (%1) than was sent (%2 of %3 bytes).")
                    .arg(range.isEmpty() ? QStringLiteral("nothing") : QString::fromLatin1(range.left(80)))
                    .arg(sent)
                    .arg(m_total),
                status)));
        // Advanced only here, once the service has confirmed the chunk, so the next offset always
        // follows bytes it holds.
        m_sent = sent;
        next();
    }

    void end(GDataResult<Uploaded> result)
    {
        auto done = std::exchange(m_done, nullptr);
        if (done)
            done(std::move(result));
    }

    Operation* m_op;
    UploadPlan m_plan;
    // The file's size when the upload was set up; it does not change afterwards.
    qint64 m_total;
    GDataProgress m_progress;
    GDataDone<Uploaded> m_done;
    QUrl m_session;
    // Bytes the service has acknowledged, and so the offset of the next chunk.
    qint64 m_sent = 0;
};

} // namespace

bool Account::mayCarryToken(const QUrl& url) const
{
    // The service's own address qualifies whatever its scheme is; https is demanded only of other
    // servers, and only with ServiceOrTls.
    return sameOrigin(url, serviceAddress) || (reach == TokenReach::ServiceOrTls && url.scheme() == u"https");
}

std::shared_ptr<Account> makeAccount(QUrl loginAddress, QUrl serviceAddress, QString serviceName, QByteArray version,
                                     TokenReach reach)
{
    auto account = std::make_shared<Account>();
    account->loginAddress = std::move(loginAddress);
    account->serviceAddress = std::move(serviceAddress);
    account->serviceName = std::move(serviceName);
    account->version = std::move(version);
    account->reach = reach;
    return account;
}

GDataError failure(GDataError::Kind kind, QString reason, int status)
{
    return GDataError{kind, status, std::move(reason)};
}

GDataError badReply(const QString& why) { return failure(GDataError::BadReply, why); }

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(-1) == b.port(-1);
}

QUrl below(const QUrl& base, const QString& encodedPath)
{
    QUrl url = base;
    // The path is read and set in encoded form so that escapes survive: "a%2Fb" below "/feeds/"
    // gives "/feeds/a%2Fb", still one segment. Decoding would turn the %2F into a separator.
    QString prefix = url.path(QUrl::FullyEncoded);
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    url.setPath(prefix + u'/' + encodedPath, QUrl::StrictMode);
    return url;
}

QString escaped(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

void setEscapedQuery(QUrl& url, const QList<std::pair<QString, QString>>& pairs)
{
    QUrlQuery query;
    // Escaped before they are added because QUrlQuery leaves a plus sign as it is, and many
    // servers read that as a space: the value "a+b" goes as "a%2Bb".
    for (const auto& [key, value] : pairs)
        query.addQueryItem(escaped(key), escaped(value));
    url.setQuery(query);
}

std::unique_ptr<GDataCall> request(const std::shared_ptr<Account>& account, Send send, Answer answer)
{
    auto op = std::make_unique<Operation>(account);
    // The callback shares ownership of the account, whose secrets are needed when a failure is put
    // into words.
    op->send(std::move(send), [account, answer = std::move(answer)](Outcome outcome) {
        if (!succeeded(outcome))
            return answer(std::unexpected(unsuccessful(std::move(outcome), *account)));
        answer(std::move(*outcome));
    });
    return op;
}

std::unique_ptr<GDataCall> deleteAt(const std::shared_ptr<Account>& account, const QUrl& url, const QString& etag,
                                    const QString& noAddress, GDataDone<void> done)
{
    // An entry without an address is refused through the event loop, so done never runs before the
    // caller holds the returned call.
    if (url.isEmpty())
        return refuseLater(badReply(noAddress), std::move(done));
    Send send;
    send.method = "DELETE";
    send.url = url;
    send.etag = etag;
    return request<void>(
        account, std::move(send), [](const Reply&) { return GDataResult<void>{}; }, std::move(done));
}

// Signs in even when a token is held, and a success replaces that token.
std::unique_ptr<GDataCall> authenticate(const std::shared_ptr<Account>& account, GDataDone<void> done)
{
    auto op = std::make_unique<Operation>(account);
    op->signIn([done = std::move(done)](std::optional<GDataError> error) {
        if (error)
            return done(std::unexpected(std::move(*error)));
        done({});
    });
    return op;
}

std::unique_ptr<GDataCall> fetchInto(const std::shared_ptr<Account>& account, const QUrl& url,
                                     const QString& targetPath, GDataProgress progress, bool anySuccess, bool plain,
                                     GDataDone<void> done)
{
    Send send;
    send.url = url;
    send.target = targetPath;
    send.anySuccessToTarget = anySuccess;
    send.progress = std::move(progress);
    send.plain = plain;
    // request passes on every 2xx, so this reader has to turn a 204, say, into an HTTPStatus
    // failure when only a 200 may fill the target.
    return request<void>(
        account, std::move(send),
        [anySuccess](const Reply& reply) -> GDataResult<void> {
            // Any other success left the target untouched.
            if (!anySuccess && reply.response.statusCode != 200)
                return std::unexpected(statusError(reply, {}));
            return {};
        },
        std::move(done));
}

std::unique_ptr<GDataCall> later(std::function<void()> answer)
{
    auto call = std::make_unique<Refusal>();
    // A zero timer fires once control is back in the event loop, so this thread needs a running
    // one for the answer to come.
    QTimer::singleShot(0, &call->context, std::move(answer));
    return call;
}

std::unique_ptr<GDataCall> fetchPages(const std::shared_ptr<Account>& account, const QUrl& url, PageReader read,
                                      GDataDone<int> done)
{
    auto op = std::make_unique<Operation>(account);
    // The temporary pointer ends with this statement; from then on the pending answer inside op
    // keeps the FeedPages alive.
    std::make_shared<FeedPages>(op.get(), std::move(read), std::move(done))->ask(url);
    return op;
}

std::unique_ptr<GDataCall> upload(const std::shared_ptr<Account>& account, UploadPlan plan, GDataProgress progress,
                                  GDataDone<Uploaded> done)
{
    QFile file(plan.filePath);
    // Opened only to learn early whether the file can be read and how large it is; the chunks are
    // read later by path. Both texts go into one arg call, so a "%2" in the file's name is not
    // taken for a placeholder.
    if (!file.open(QIODevice::ReadOnly))
        return refuseLater(
            failure(GDataError::File, QStringLiteral("The file %1 cannot be read: %2").arg(plan.filePath, file.errorString())),
            std::move(done));
    const qint64 total = file.size();
    auto op = std::make_unique<Operation>(account);
    std::make_shared<Upload>(op.get(), std::move(plan), total, std::move(progress), std::move(done))->begin();
    return op;
}

} // namespace gdata

// --- the client ----------------------------------------------------------------------------------

GDataClient::GDataClient(std::shared_ptr<gdata::Account> account)
    : d(std::move(account))
{
}

// Calls still running hold the account themselves, so it outlives the client for as long as they
// need it.
GDataClient::~GDataClient() = default;

void GDataClient::setUserCredentials(const QString& login, const QString& password)
{
    // Half a pair counts as none: a login with an empty password clears both.
    const bool both = !login.isEmpty() && !password.isEmpty();
    const QString newLogin = both ? login : QString();
    const QString newPassword = both ? password : QString();
    // The token belongs to the old credentials and goes with them. Setting the same pair again
    // keeps it and spares a sign-in.
    if (newLogin != d->login || newPassword != d->password)
        d->token.clear();
    d->login = newLogin;
    d->password = newPassword;
}

QString GDataClient::login() const { return d->login; }
// Also sent as the sign-in's "source", not only as the User-Agent header.
void GDataClient::setUserAgent(const QString& userAgent) { d->userAgent = userAgent; }
QString GDataClient::userAgent() const { return d->userAgent; }
// Read whenever a request is built, so a running call uses the new value from its next request on,
// such as the next chunk of an upload.
void GDataClient::setTimeout(std::chrono::milliseconds timeout) { d->timeout = timeout; }
std::chrono::milliseconds GDataClient::timeout() const { return d->timeout; }
// Tells only that a token is held; one that has expired still counts until a request with it gets
// a 401.
bool GDataClient::isSignedIn() const { return !d->token.isEmpty(); }

std::unique_ptr<GDataCall> GDataClient::authenticate(GDataDone<void> done)
{
    return gdata::authenticate(d, std::move(done));
}

} // namespace clients
