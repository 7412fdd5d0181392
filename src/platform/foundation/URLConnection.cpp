#include "platform/foundation/URLConnection.h"

#include "platform/foundation/CurlTransfer.h"
#include "platform/foundation/MainThread.h"

#include <QAbstractNetworkCache>
#include <QAuthenticator>
#include <QCryptographicHash>
#include <QHash>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace foundation {

namespace {

// The authorities added to Qt's default configuration beyond the system's, as PEM; kept while
// the list stays the same. Main thread only, as every connection is.
const QByteArray& addedAuthoritiesPem()
{
    static QList<QSslCertificate> added;
    static QByteArray pem;
    const QList<QSslCertificate> now = QSslConfiguration::defaultConfiguration().caCertificates();
    if (now != added) {
        added = now;
        pem.clear();
        for (const QSslCertificate& certificate : added)
            pem += certificate.toPem();
    }
    return pem;
}

constexpr qint64 kReadChunk = 256 * 1024;
constexpr int kMaxRedirects = 16;

struct HostOverride {
    QString address;
    quint16 port = 0;
};

// The tests' map of host names to loopback servers. Every load asks it, so the question costs
// one atomic read while no test has set anything.
struct HostOverrides {
    std::mutex mutex;
    QHash<QString, HostOverride> byName; // "name" or "*.name", lower case
    std::atomic<bool> any{false};
};

HostOverrides& hostOverrides()
{
    static HostOverrides overrides;
    return overrides;
}

std::optional<HostOverride> hostOverrideFor(const QString& host)
{
    HostOverrides& overrides = hostOverrides();
    if (!overrides.any.load(std::memory_order_acquire) || host.isEmpty())
        return std::nullopt;
    const QString name = host.toLower();
    const std::lock_guard lock(overrides.mutex);
    if (const auto exact = overrides.byName.constFind(name); exact != overrides.byName.cend())
        return *exact;
    for (auto it = overrides.byName.cbegin(); it != overrides.byName.cend(); ++it) {
        const QString& pattern = it.key();
        // "*.a.b" takes "x.a.b" and "x.y.a.b", never "a.b" itself nor "xa.b".
        if (pattern.startsWith(QLatin1String("*.")) && name.endsWith(QStringView(pattern).mid(1)))
            return *it;
    }
    return std::nullopt;
}

} // namespace

void setHostOverrideForTesting(const QString& host, const QString& address, quint16 port)
{
    HostOverrides& overrides = hostOverrides();
    const std::lock_guard lock(overrides.mutex);
    overrides.byName.insert(host.toLower(), {address, port});
    overrides.any.store(true, std::memory_order_release);
}

void removeHostOverrideForTesting(const QString& host)
{
    HostOverrides& overrides = hostOverrides();
    const std::lock_guard lock(overrides.mutex);
    overrides.byName.remove(host.toLower());
    overrides.any.store(!overrides.byName.isEmpty(), std::memory_order_release);
}

// Answers given to challenges, by origin and realm, for as long as their session lasts: the
// loads sent through libcurl do not see Qt's own cache of them, nor Qt those loads' answers.
struct AnsweredCredentials {
    QHash<QString, URLCredential> answers;

    static QString key(const QUrl& url, const QString& realm)
    {
        const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        return QStringLiteral("%1://%2:%3\n%4")
            .arg(url.scheme().toLower(), url.host().toLower(), QString::number(url.port(secure ? 443 : 80)), realm);
    }
    std::optional<URLCredential> find(const QUrl& url, const QString& realm) const
    {
        const auto found = answers.constFind(key(url, realm));
        return found == answers.cend() ? std::nullopt : std::optional(*found);
    }
    void keep(const QUrl& url, const QString& realm, const URLCredential& credential)
    {
        answers.insert(key(url, realm), credential);
    }
};

namespace {

// A manager per thread: replies live on the thread that made them. The main thread's
// manager is left to the process's end, when the application object may already be gone.
struct ThreadLoading {
    QNetworkAccessManager* manager = nullptr;
    bool owned = false;
    AnsweredCredentials credentials;
    ~ThreadLoading()
    {
        if (owned)
            delete manager;
    }
};

ThreadLoading& threadLoading()
{
    thread_local ThreadLoading loading;
    if (!loading.manager) {
        loading.manager = new QNetworkAccessManager;
        loading.owned = !isMainThread();
    }
    return loading;
}

QByteArray headerValue(const HTTPHeaderFields& fields, const QByteArray& field)
{
    QByteArrayList values;
    for (const auto& [name, value] : fields)
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            values << value;
    if (values.isEmpty())
        return {};
    // A field set to nothing is still sent (some services require one empty), so its value
    // must not read as the null of a field never set.
    const QByteArray joined = values.join(", ");
    return joined.isNull() ? QByteArray("") : joined;
}

QNetworkRequest::CacheLoadControl cacheLoadControl(URLRequestCachePolicy policy)
{
    switch (policy) {
    case URLRequestCachePolicy::ReloadIgnoringLocalCacheData:
        return QNetworkRequest::AlwaysNetwork;
    case URLRequestCachePolicy::ReturnCacheDataElseLoad:
        return QNetworkRequest::PreferCache;
    case URLRequestCachePolicy::ReturnCacheDataDontLoad:
        return QNetworkRequest::AlwaysCache;
    case URLRequestCachePolicy::UseProtocolCachePolicy:
        break;
    }
    return QNetworkRequest::PreferNetwork;
}

URLError::Code errorCode(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return URLError::CannotConnectToHost;
    case QNetworkReply::HostNotFoundError:
        return URLError::CannotFindHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return URLError::NetworkConnectionLost;
    case QNetworkReply::TimeoutError:
        return URLError::TimedOut;
    case QNetworkReply::OperationCanceledError:
        return URLError::Cancelled;
    case QNetworkReply::SslHandshakeFailedError:
        return URLError::SecureConnectionFailed;
    case QNetworkReply::TooManyRedirectsError:
        return URLError::HTTPTooManyRedirects;
    case QNetworkReply::ProtocolUnknownError:
        return URLError::BadURL;
    default:
        return URLError::Unknown;
    }
}

// A body of bytes and files read in turn, seekable so that the network layer can stream it and
// send it again when the connection must be opened anew.
class PiecesDevice : public QIODevice {
public:
    explicit PiecesDevice(const QList<URLBodyPiece>& pieces)
    {
        for (const URLBodyPiece& piece : pieces) {
            Piece p;
            if (!piece.file.isEmpty()) {
                p.file = std::make_unique<QFile>(piece.file);
                // Read in the network layer's own chunks: a buffer of QFile's would only copy them.
                if (!p.file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
                    m_failure = p.file->errorString();
                    return;
                }
                // A slice must lie inside the file: one that does not is a body the caller's
                // length would misstate.
                const qint64 whole = p.file->size();
                const qint64 rest = whole - piece.offset;
                if (piece.offset < 0 || rest < 0 || (piece.length >= 0 && piece.length > rest)) {
                    m_failure = QStringLiteral("The file is shorter than the part to send.");
                    return;
                }
                p.fileOffset = piece.offset;
                p.size = piece.length >= 0 ? piece.length : rest;
            } else {
                p.bytes = piece.bytes;
                p.size = piece.bytes.size();
            }
            p.start = m_size;
            m_size += p.size;
            m_pieces.push_back(std::move(p));
        }
        open(QIODevice::ReadOnly);
    }

    const QString& failure() const { return m_failure; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        qint64 done = 0;
        qint64 at = pos();
        for (Piece& p : m_pieces) {
            if (done == maxSize)
                break;
            if (at >= p.start + p.size || at < p.start)
                continue;
            const qint64 offset = at - p.start;
            const qint64 want = std::min(maxSize - done, p.size - offset);
            qint64 got = 0;
            if (p.file) {
                if (p.file->pos() != p.fileOffset + offset && !p.file->seek(p.fileOffset + offset))
                    return -1;
                got = p.file->read(data + done, want);
                if (got <= 0)
                    return done > 0 ? done : -1; // the file shrank under us
            } else {
                std::memcpy(data + done, p.bytes.constData() + offset, static_cast<size_t>(want));
                got = want;
            }
            done += got;
            at += got;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct Piece {
        QByteArray bytes;
        std::unique_ptr<QFile> file;
        qint64 fileOffset = 0;
        qint64 start = 0;
        qint64 size = 0;
    };
    std::vector<Piece> m_pieces;
    qint64 m_size = 0;
    QString m_failure;
};

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

int effectivePort(const QUrl& url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && effectivePort(a) == effectivePort(b);
}

// What identifies the user to one server must not reach another that a redirect names.
void dropCredentials(HTTPHeaderFields& headers)
{
    headers.removeIf([](const auto& h) {
        return h.first.compare("Authorization", Qt::CaseInsensitive) == 0
               || h.first.compare("Cookie", Qt::CaseInsensitive) == 0;
    });
}

// The response a server gave, from its status line and fields. The length is given by
// the caller: Qt's figure holds where Qt undid a compression.
URLResponse responseOf(const QUrl& url, int status, QString reason, HTTPHeaderFields headers, const QVariant& length)
{
    URLResponse response;
    response.url = url;
    response.statusCode = status;
    response.reasonPhrase = std::move(reason);
    response.allHeaderFields = std::move(headers);
    if (length.isValid())
        response.expectedContentLength = length.toLongLong();
    const QByteArray contentType = response.valueForHTTPHeaderField("Content-Type");
    const QList<QByteArray> parts = contentType.split(';');
    response.mimeType = QString::fromLatin1(parts.value(0).trimmed()).toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        if (param.toLower().startsWith("charset=")) {
            QByteArray charset = param.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
            response.textEncodingName = QString::fromLatin1(charset).toLower();
        }
    }
    return response;
}

// `url` is what the caller asked for, which a test's host map may have sent elsewhere.
URLResponse responseOf(QNetworkReply& reply, const QUrl& url)
{
    HTTPHeaderFields headers;
    for (const auto& [name, value] : reply.rawHeaderPairs())
        headers.append({name, value});
    return responseOf(url, reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(), std::move(headers),
                      reply.header(QNetworkRequest::ContentLengthHeader));
}

// One challenge of a WWW-Authenticate field: its scheme (lower case) and parameters.
struct Challenge {
    QByteArray scheme;
    QHash<QByteArray, QByteArray> params;
};

// The challenges of every WWW-Authenticate field, several to a field where a server joins
// them: "Digest realm="a", qop="auth", Basic realm="a"".
QList<Challenge> challengesOf(const URLResponse& response)
{
    QList<Challenge> challenges;
    for (const auto& [name, value] : response.allHeaderFields) {
        if (name.compare("WWW-Authenticate", Qt::CaseInsensitive) != 0)
            continue;
        qsizetype at = 0;
        const auto skip = [&](const char* set) {
            while (at < value.size() && std::strchr(set, value[at]) && value[at])
                ++at;
        };
        const auto token = [&] {
            const qsizetype from = at;
            while (at < value.size() && !std::strchr(" \t,=\"", value[at]))
                ++at;
            return value.mid(from, at - from);
        };
        while (at < value.size()) {
            skip(" \t,");
            const QByteArray word = token();
            if (word.isEmpty())
                break;
            skip(" \t");
            if (at < value.size() && value[at] == '=' && !challenges.isEmpty()) {
                ++at;
                skip(" \t");
                QByteArray param;
                if (at < value.size() && value[at] == '"') {
                    for (++at; at < value.size() && value[at] != '"'; ++at) {
                        if (value[at] == '\\' && at + 1 < value.size())
                            ++at;
                        param += value[at];
                    }
                    ++at;
                } else {
                    param = token();
                }
                challenges.last().params.insert(word.toLower(), param);
            } else {
                challenges.append({word.toLower(), {}});
            }
        }
    }
    return challenges;
}

// Whether we can answer it: Basic, or Digest over MD5 (what servers offer in practice).
bool answerable(const Challenge& challenge)
{
    const QByteArray algorithm = challenge.params.value("algorithm", "MD5").toLower();
    return challenge.scheme == "basic"
           || (challenge.scheme == "digest" && (algorithm == "md5" || algorithm == "md5-sess"));
}

QByteArray md5Hex(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The Authorization field that answers an answerable `challenge` with `credential` for
// `method` on `target` (path and query).
QByteArray authorizationFor(const Challenge& challenge, const URLCredential& credential, const QByteArray& method,
                            const QByteArray& target)
{
    const QByteArray user = credential.user.toUtf8();
    const QByteArray password = credential.password.toUtf8();
    if (challenge.scheme == "basic")
        return "Basic " + (user + ':' + password).toBase64();
    const QByteArray algorithm = challenge.params.value("algorithm", "MD5").toLower();
    const QByteArray realm = challenge.params.value("realm");
    const QByteArray nonce = challenge.params.value("nonce");
    const QByteArray cnonce = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const QByteArray count = "00000001";
    QByteArray ha1 = md5Hex(user + ':' + realm + ':' + password);
    if (algorithm == "md5-sess")
        ha1 = md5Hex(ha1 + ':' + nonce + ':' + cnonce);
    const QByteArray ha2 = md5Hex(method + ':' + target);
    bool qopAuth = false;
    for (const QByteArray& qop : challenge.params.value("qop").split(','))
        qopAuth |= qop.trimmed().toLower() == "auth";
    const QByteArray digest = qopAuth ? md5Hex(ha1 + ':' + nonce + ':' + count + ':' + cnonce + ":auth:" + ha2)
                                      : md5Hex(ha1 + ':' + nonce + ':' + ha2);
    const auto quoted = [](QByteArray text) { return '"' + text.replace('\\', "\\\\").replace('"', "\\\"") + '"'; };
    QByteArray field = "Digest username=" + quoted(user) + ", realm=" + quoted(realm) + ", nonce=" + quoted(nonce)
                       + ", uri=" + quoted(target) + ", algorithm=" + challenge.params.value("algorithm", "MD5")
                       + ", response=" + quoted(digest);
    if (challenge.params.contains("opaque"))
        field += ", opaque=" + quoted(challenge.params.value("opaque"));
    if (qopAuth)
        field += ", qop=auth, nc=" + count + ", cnonce=" + quoted(cnonce);
    return field;
}

} // namespace

QByteArray URLRequest::valueForHTTPHeaderField(const QByteArray& field) const
{
    return headerValue(allHTTPHeaderFields, field);
}

void URLRequest::setValue(const QByteArray& value, const QByteArray& field)
{
    allHTTPHeaderFields.removeIf([&](const auto& h) { return h.first.compare(field, Qt::CaseInsensitive) == 0; });
    allHTTPHeaderFields.append({field, value});
}

void URLRequest::addValue(const QByteArray& value, const QByteArray& field)
{
    allHTTPHeaderFields.append({field, value});
}

QByteArray URLResponse::valueForHTTPHeaderField(const QByteArray& field) const
{
    return headerValue(allHeaderFields, field);
}

QString URLResponse::suggestedFilename() const
{
    // Only the last component of any name counts, so a server cannot hand out a path.
    const auto usable = [](const QString& name) {
        const QString base = QFileInfo(QString(name).replace(u'\\', u'/')).fileName();
        return base == u"." || base == u".." ? QString() : base;
    };
    const QByteArray disposition = valueForHTTPHeaderField("Content-Disposition");
    for (QByteArray part : disposition.split(';')) {
        part = part.trimmed();
        if (!part.toLower().startsWith("filename="))
            continue;
        QByteArray name = part.mid(9).trimmed();
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
            name = name.mid(1, name.size() - 2);
        if (const QString base = usable(QString::fromUtf8(name)); !base.isEmpty())
            return base;
    }
    if (const QString base = usable(url.path()); !base.isEmpty())
        return base;
    return QStringLiteral("Unknown");
}

URLSession::URLSession()
    : m_manager(new QNetworkAccessManager)
    , m_credentials(std::make_unique<AnsweredCredentials>())
{
}

// The last connection to let the session go may do so inside a signal of one of its replies,
// which are the manager's children.
URLSession::~URLSession()
{
    m_manager->deleteLater();
}

class URLConnection::Private : public CurlTransferReceiver {
public:
    Private(URLConnection& owner, URLRequest request, URLConnectionDelegate* delegate)
        : q(owner)
        , delegate(delegate)
        , original(request)
        , current(std::move(request))
    {
    }

    ~Private()
    {
        stopReply();
        QObject::disconnect(&manager(), nullptr, context.get(), nullptr);
        if (timer)
            timer->disconnect();
        // A callback of this connection's own timer may be on the stack.
        if (depth > 0)
            context.release()->deleteLater();
    }

    URLConnection& q;
    URLConnectionDelegate* delegate;
    std::shared_ptr<URLSession> session;
    URLRequest original;
    URLRequest current;
    QString destinationPath;
    std::unique_ptr<QFile> destination;
    std::unique_ptr<QIODevice> bodyFile;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    QTimer* timer = nullptr;
    QPointer<QNetworkReply> reply;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    int depth = 0;
    int authFailures = 0;
    int redirects = 0;
    qint64 lastSent = 0;
    bool started = false;
    bool ended = false;
    bool authCancelled = false;
    bool responseDelivered = false;
    // Through libcurl: the transfer, the response it gave, and the answer to a challenge sent
    // with the request (Qt's layer keeps its own).
    std::unique_ptr<CurlTransfer> transfer;
    URLResponse curlResponse;
    QByteArray authorization;
    // Whether this request tried the session's earlier answer to its challenge.
    bool triedKept = false;
    // Whether a test's host map sent the request to another address than its URL's.
    bool sentElsewhere = false;

    QUrl answeredUrl(QNetworkReply& r) const { return sentElsewhere ? current.url : r.url(); }

    QNetworkAccessManager& manager() { return session ? *session->m_manager : *threadLoading().manager; }
    AnsweredCredentials& credentials() { return session ? *session->m_credentials : threadLoading().credentials; }

    // Runs a delegate call; false when the connection was destroyed, cancelled or ended
    // inside it, after which nothing of this object may be touched.
    template <typename F>
    bool notify(F&& f, bool last = false)
    {
        if (!delegate || (ended && !last))
            return false;
        const std::weak_ptr<int> token = alive;
        ++depth;
        f(*delegate);
        if (token.expired())
            return false;
        --depth;
        return delegate && !ended;
    }

    void stopReply()
    {
        if (timer)
            timer->stop();
        // Waits for its worker, which stops at once; nothing it posted is delivered after.
        transfer.reset();
        if (reply) {
            QObject::disconnect(reply, nullptr, context.get(), nullptr);
            // A reply that already reported an error (a 404 whose page is still coming) would
            // report a second one when aborted, which Qt warns about on standard error;
            // deleting it stops its transfer all the same.
            if (reply->error() == QNetworkReply::NoError)
                reply->abort();
            // The body a reply sends is read until the reply is gone.
            if (bodyFile)
                bodyFile.release()->setParent(reply);
            reply->deleteLater();
        }
        reply = nullptr;
        bodyFile.reset();
    }

    void end()
    {
        ended = true;
        stopReply();
        if (destination)
            destination->close();
    }

    void fail(URLError::Code code, QString message)
    {
        end();
        notify([&](URLConnectionDelegate& d) { d.connectionDidFailWithError(q, URLError{code, std::move(message)}); },
               true);
    }

    void failLater(URLError::Code code, QString message)
    {
        QTimer::singleShot(0, context.get(), [this, token = std::weak_ptr<int>(alive), code, message] {
            if (!token.expired())
                fail(code, message);
        });
    }

    void start()
    {
        if (started)
            return;
        started = true;
        timer = new QTimer(context.get());
        timer->setSingleShot(true);
        // A coarse timer may fire up to 5% early; a load must not fail before its interval.
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, context.get(),
                         [this] { fail(URLError::TimedOut, QStringLiteral("The request timed out.")); });
        // Once per connection, not per request sent: a redirect must not ask the delegate twice.
        QObject::connect(&manager(), &QNetworkAccessManager::authenticationRequired, context.get(),
                         [this](QNetworkReply* which, QAuthenticator* authenticator) {
                             if (which == reply)
                                 onAuthenticationRequired(*authenticator);
                         });
        if (!destinationPath.isEmpty()) {
            destination = std::make_unique<QFile>(destinationPath);
            if (!destination->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                failLater(URLError::CannotWriteToFile, destination->errorString());
                return;
            }
        }
        send();
    }

    void touch()
    {
        if (timer && !ended)
            timer->start(std::max<std::chrono::milliseconds>(current.timeoutInterval, std::chrono::milliseconds(1)));
    }

    // The request's fields as sent: one line a name, its values joined.
    HTTPHeaderFields mergedHeaders() const
    {
        HTTPHeaderFields merged;
        QList<QByteArray> seen;
        for (const auto& [name, value] : current.allHTTPHeaderFields) {
            if (seen.contains(name.toLower()))
                continue;
            seen << name.toLower();
            merged.append({name, current.valueForHTTPHeaderField(name)});
        }
        return merged;
    }

    // The body read from disk where it is sent: Qt's layer would carry it across threads in
    // small steps (see CurlTransfer.h).
    bool sendsThroughCurl() const
    {
        if (!isWebAddress(current.url))
            return false;
        if (!current.httpBodyPieces.isEmpty())
            return std::any_of(current.httpBodyPieces.cbegin(), current.httpBodyPieces.cend(),
                               [](const URLBodyPiece& p) { return !p.file.isEmpty(); });
        return !current.httpBodyFile.isEmpty();
    }

    // answering: the request goes again with the answer to its challenge, which counts on.
    void send(bool answering = false)
    {
        responseDelivered = false;
        lastSent = 0;
        if (!answering) {
            authFailures = 0;
            triedKept = false;
            authorization.clear();
        }
        if (sendsThroughCurl()) {
            sendThroughCurl();
            return;
        }
        QUrl target = current.url;
        const std::optional<HostOverride> mapped = hostOverrideFor(current.url.host());
        sentElsewhere = mapped.has_value();
        if (mapped) {
            target.setHost(mapped->address);
            target.setPort(mapped->port);
        }
        QNetworkRequest request(target);
        for (const auto& [name, value] : mergedHeaders())
            request.setRawHeader(name, value);
        if (mapped) {
            if (current.valueForHTTPHeaderField("Host").isNull())
                request.setRawHeader("Host", current.url.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toLatin1());
            request.setPeerVerifyName(current.url.host());
        }
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, cacheLoadControl(current.cachePolicy));

        QNetworkAccessManager& manager = this->manager();
        QNetworkReply* r = nullptr;
        if (!current.httpBodyPieces.isEmpty()) {
            auto pieces = std::make_unique<PiecesDevice>(current.httpBodyPieces);
            if (!pieces->failure().isEmpty()) {
                failLater(URLError::CannotOpenFile, pieces->failure());
                return;
            }
            request.setHeader(QNetworkRequest::ContentLengthHeader, pieces->size());
            bodyFile = std::move(pieces);
            r = manager.sendCustomRequest(request, current.httpMethod, bodyFile.get());
        } else if (!current.httpBodyFile.isEmpty()) {
            auto file = std::make_unique<QFile>(current.httpBodyFile);
            if (!file->open(QIODevice::ReadOnly)) {
                failLater(URLError::CannotOpenFile, file->errorString());
                return;
            }
            request.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
            bodyFile = std::move(file);
            r = manager.sendCustomRequest(request, current.httpMethod, bodyFile.get());
        } else if (current.httpMethod == "GET" && current.httpBody.isEmpty()) {
            r = manager.get(request);
        } else if (current.httpMethod == "HEAD") {
            r = manager.head(request);
        } else {
            r = manager.sendCustomRequest(request, current.httpMethod, current.httpBody);
        }
        reply = r;
        // Bounds what sits in memory when the delegate or the disk is slower than the network.
        r->setReadBufferSize(kReadChunk * 4);

        QObject* ctx = context.get();
        QObject::connect(r, &QNetworkReply::metaDataChanged, ctx, [this, r] { onMetaData(r); });
        QObject::connect(r, &QNetworkReply::readyRead, ctx, [this, r] { onReadyRead(r); });
        QObject::connect(r, &QNetworkReply::downloadProgress, ctx, [this] { touch(); });
        QObject::connect(r, &QNetworkReply::uploadProgress, ctx, [this, r](qint64 sent, qint64 total) {
            if (r == reply)
                onUploadProgress(sent, total);
        });
        QObject::connect(r, &QNetworkReply::finished, ctx, [this, r] { onFinished(r); });
        touch();
    }

    void sendThroughCurl()
    {
        auto body = std::make_unique<PiecesDevice>(!current.httpBodyPieces.isEmpty()
                                                       ? current.httpBodyPieces
                                                       : QList<URLBodyPiece>{{{}, current.httpBodyFile}});
        if (!body->failure().isEmpty()) {
            failLater(URLError::CannotOpenFile, body->failure());
            return;
        }
        CurlTransferRequest request;
        request.url = current.url.toEncoded();
        request.method = current.httpMethod;
        if (const std::optional<HostOverride> mapped = hostOverrideFor(current.url.host())) {
            const QString address = mapped->address.contains(u':') ? u'[' + mapped->address + u']' : mapped->address;
            request.connectTo = QStringLiteral("%1:%2:%3:%4")
                                    .arg(current.url.host(QUrl::FullyEncoded))
                                    .arg(effectivePort(current.url))
                                    .arg(address)
                                    .arg(mapped->port)
                                    .toUtf8();
        }
        bool hasCookie = false;
        for (const auto& [name, value] : mergedHeaders()) {
            // The length is the body's own, as Qt's layer sets it; an answered challenge is
            // answered with what was given for it.
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0
                || (!authorization.isEmpty() && name.compare("Authorization", Qt::CaseInsensitive) == 0))
                continue;
            hasCookie |= name.compare("Cookie", Qt::CaseInsensitive) == 0;
            request.headers.append({name, value});
        }
        if (!authorization.isEmpty())
            request.headers.append({"Authorization", authorization});
        // The cookies the session's other loads were given, as Qt's layer adds them.
        if (!hasCookie) {
            QByteArrayList cookies;
            for (const QNetworkCookie& cookie : manager().cookieJar()->cookiesForUrl(current.url))
                cookies << cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
            if (!cookies.isEmpty())
                request.headers.append({"Cookie", cookies.join("; ")});
        }
        // The same authorities as Qt's layer trusts: libcurl reads the system's itself (its bundle
        // and folder), so only those added to Qt's default go with the request, written out once
        // for as long as they stay the same (every chunk of an upload is a transfer of its own).
        if (current.url.scheme().compare(u"https", Qt::CaseInsensitive) == 0)
            request.caCertificates = addedAuthoritiesPem();
        request.body = std::move(body);
        transfer = std::make_unique<CurlTransfer>(std::move(request), context.get(), this);
        touch();
    }

    // The answer to a challenge: the session's earlier one, once, unless it is what was
    // refused (`refused`, which Qt's layer tried from its own cache); else the delegate's.
    // None where the delegate gave none (`stop` where the connection ended inside).
    std::optional<URLCredential> answerChallenge(const QString& realm, bool& stop,
                                                 const std::optional<URLCredential>& refused = std::nullopt)
    {
        stop = false;
        if (!triedKept) {
            triedKept = true;
            const std::optional<URLCredential> kept = credentials().find(current.url, realm);
            if (kept && !(refused && refused->user == kept->user && refused->password == kept->password))
                return kept;
        }
        URLAuthenticationChallenge challenge{current.url.host(), realm, authFailures++};
        URLAuthenticationAnswer answer = URLAuthenticationAnswer::continueWithout();
        if (!notify([&](URLConnectionDelegate& d) {
                answer = d.connectionDidReceiveAuthenticationChallenge(q, challenge);
            })) {
            stop = true;
            return std::nullopt;
        }
        switch (answer.disposition) {
        case URLAuthenticationAnswer::UseCredential:
            credentials().keep(current.url, realm, answer.credential);
            return answer.credential;
        case URLAuthenticationAnswer::Cancel:
            authCancelled = true;
            break;
        case URLAuthenticationAnswer::ContinueWithoutCredential:
            break;
        }
        return std::nullopt;
    }

    // Answers synchronously: the network thread waits for the credentials.
    void onAuthenticationRequired(QAuthenticator& authenticator)
    {
        touch();
        bool stop = false;
        std::optional<URLCredential> refused;
        if (!authenticator.user().isEmpty())
            refused = URLCredential{authenticator.user(), authenticator.password()};
        if (const std::optional<URLCredential> credential = answerChallenge(authenticator.realm(), stop, refused)) {
            authenticator.setUser(credential->user);
            authenticator.setPassword(credential->password);
        }
    }

    // false when the reply was replaced by a redirect or the connection ended.
    bool onMetaData(QNetworkReply* r)
    {
        if (r != reply || ended)
            return false;
        if (responseDelivered || authCancelled)
            return true;
        const QVariant target = r->attribute(QNetworkRequest::RedirectionTargetAttribute);
        return deliverResponse(responseOf(*r, answeredUrl(*r)), target.isValid() ? target.toUrl() : QUrl());
    }

    // false when the connection goes on with another request or ended.
    bool deliverResponse(const URLResponse& response, const QUrl& redirectTarget)
    {
        touch();
        if (isRedirect(response.statusCode) && !redirectTarget.isEmpty()) {
            if (!followRedirect(response, redirectTarget))
                return false;
            if (ended)
                return false;
        }
        responseDelivered = true;
        if (destination) {
            destination->resize(0);
            destination->seek(0);
        }
        return notify([&](URLConnectionDelegate& d) { d.connectionDidReceiveResponse(q, response); });
    }

    // false when the connection goes on with another request or ended; true when the delegate
    // refused, so that the redirect response itself is delivered.
    bool followRedirect(const URLResponse& redirectResponse, const QUrl& location)
    {
        const int status = redirectResponse.statusCode;
        URLRequest next = current;
        next.url = current.url.resolved(location);
        // A server may not send the client to local files or other protocols.
        if (!isWebAddress(next.url)) {
            fail(URLError::BadURL, QStringLiteral("The server redirected to an address that is not a web address: %1")
                                       .arg(next.url.toDisplayString()));
            return false;
        }
        if (!sameOrigin(current.url, next.url))
            dropCredentials(next.allHTTPHeaderFields);
        const bool keepsMethod = status == 307 || status == 308 || current.httpMethod == "GET"
                                 || current.httpMethod == "HEAD";
        if (!keepsMethod) {
            next.httpMethod = "GET";
            next.httpBody.clear();
            next.httpBodyFile.clear();
            next.httpBodyPieces.clear();
            next.allHTTPHeaderFields.removeIf([](const auto& h) {
                return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0
                       || h.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
            });
        }
        std::optional<URLRequest> answer;
        if (!notify([&](URLConnectionDelegate& d) { answer = d.connectionWillSendRequest(q, next, redirectResponse); }))
            return false;
        if (!answer)
            return true;
        if (++redirects > kMaxRedirects) {
            fail(URLError::HTTPTooManyRedirects, QStringLiteral("Too many redirects."));
            return false;
        }
        stopReply();
        current = std::move(*answer);
        send();
        return false;
    }

    // false when the connection ended inside.
    bool deliverData(const QByteArray& chunk)
    {
        if (destination) {
            if (destination->write(chunk) != chunk.size()) {
                fail(URLError::CannotWriteToFile, destination->errorString());
                return false;
            }
            return true;
        }
        return notify([&](URLConnectionDelegate& d) { d.connectionDidReceiveData(q, chunk); });
    }

    bool onReadyRead(QNetworkReply* r)
    {
        if (!onMetaData(r))
            return false;
        if (authCancelled)
            return true;
        touch();
        while (r == reply && !ended && r->bytesAvailable() > 0)
            if (!deliverData(r->read(kReadChunk)))
                return false;
        return r == reply && !ended;
    }

    void onUploadProgress(qint64 sent, qint64 total)
    {
        if (ended)
            return;
        touch();
        if (sent <= lastSent)
            return;
        const qint64 written = sent - lastSent;
        lastSent = sent;
        notify([&](URLConnectionDelegate& d) { d.connectionDidSendBodyData(q, written, sent, total); });
    }

    void onFinished(QNetworkReply* r)
    {
        if (r != reply || ended)
            return;
        if (authCancelled) {
            fail(URLError::UserCancelledAuthentication, QStringLiteral("The authentication was cancelled."));
            return;
        }
        const QNetworkReply::NetworkError error = r->error();
        const bool hasStatus = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        // Errors from 200 on are the server's answer (404, 401, 500 ...), which is a response.
        const bool answered = error == QNetworkReply::NoError || (hasStatus && error >= QNetworkReply::ContentAccessDenied);
        if (!answered) {
            fail(errorCode(error), r->errorString());
            return;
        }
        if (!onReadyRead(r))
            return;
        finishLoading(responseOf(*r, answeredUrl(*r)));
    }

    void finishLoading(const URLResponse& response)
    {
        if (destination && !destination->flush()) {
            fail(URLError::CannotWriteToFile, destination->errorString());
            return;
        }
        if (current.httpMethod == "GET" && response.statusCode / 100 == 2) {
            bool keep = true;
            if (!notify([&](URLConnectionDelegate& d) { keep = d.connectionWillCacheResponse(q, response); }))
                return;
            if (!keep) {
                if (QAbstractNetworkCache* cache = manager().cache())
                    cache->remove(response.url);
            }
        }
        end();
        notify([&](URLConnectionDelegate& d) { d.connectionDidFinishLoading(q); }, true);
    }

    // What a transfer through libcurl reports, in the order Qt's replies report it.
    void transferResponse(int status, const QByteArray& reason, const HTTPHeaderFields& headers) override
    {
        if (ended)
            return;
        touch();
        const QByteArray length = headerValue(headers, "Content-Length");
        curlResponse = responseOf(current.url, status, QString::fromLatin1(reason), headers,
                                  length.isEmpty() ? QVariant() : QVariant(length.toLongLong()));
        if (QNetworkCookieJar* jar = manager().cookieJar()) {
            for (const auto& [name, value] : headers)
                if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
                    jar->setCookiesFromUrl(QNetworkCookie::parseCookies(value), current.url);
        }
        if (status == 401 && answerCurlChallenge())
            return;
        const QByteArray location = headerValue(headers, "Location");
        deliverResponse(curlResponse, location.isEmpty() ? QUrl() : QUrl::fromEncoded(location));
    }

    // true when the challenge was answered (the request goes again) or the load ended.
    bool answerCurlChallenge()
    {
        const QList<Challenge> challenges = challengesOf(curlResponse);
        const QByteArray target = current.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        // The strongest scheme we speak; the others' answers would not be understood.
        const Challenge* chosen = nullptr;
        for (const char* scheme : {"digest", "basic"}) {
            for (const Challenge& challenge : challenges)
                if (!chosen && challenge.scheme == scheme && answerable(challenge))
                    chosen = &challenge;
        }
        if (!chosen)
            return false;
        bool stop = false;
        const std::optional<URLCredential> credential =
            answerChallenge(QString::fromUtf8(chosen->params.value("realm")), stop);
        if (stop)
            return true;
        if (authCancelled) {
            fail(URLError::UserCancelledAuthentication, QStringLiteral("The authentication was cancelled."));
            return true;
        }
        if (!credential)
            return false;
        const Challenge answered = *chosen;
        stopReply();
        authorization = authorizationFor(answered, *credential, current.httpMethod, target.isEmpty() ? "/" : target);
        send(true);
        return true;
    }

    void transferData(const QByteArray& chunk) override
    {
        if (ended || !responseDelivered)
            return;
        touch();
        deliverData(chunk);
    }

    void transferProgress(qint64 sent, qint64 total) override { onUploadProgress(sent, total); }

    void transferFinished(const std::optional<URLError>& error) override
    {
        if (ended)
            return;
        if (error)
            fail(error->code, error->message);
        else
            finishLoading(curlResponse);
    }
};

URLConnection::URLConnection(URLRequest request, URLConnectionDelegate* delegate)
    : d(std::make_unique<Private>(*this, std::move(request), delegate))
{
}

URLConnection::~URLConnection() = default;

void URLConnection::setSession(std::shared_ptr<URLSession> session)
{
    d->session = std::move(session);
}

void URLConnection::setDestinationFile(const QString& path)
{
    d->destinationPath = path;
}

void URLConnection::start()
{
    d->start();
}

void URLConnection::cancel()
{
    d->delegate = nullptr;
    d->end();
}

const URLRequest& URLConnection::originalRequest() const
{
    return d->original;
}

const URLRequest& URLConnection::currentRequest() const
{
    return d->current;
}

std::expected<std::pair<URLResponse, QByteArray>, URLError> URLConnection::sendSynchronousRequest(const URLRequest& request)
{
    struct Collector : URLConnectionDelegate {
        QEventLoop loop;
        URLResponse response;
        QByteArray data;
        std::optional<URLError> error;
        bool done = false;

        void connectionDidReceiveResponse(URLConnection&, const URLResponse& r) override
        {
            response = r;
            data.clear();
        }
        void connectionDidReceiveData(URLConnection&, const QByteArray& chunk) override { data += chunk; }
        void connectionDidFinishLoading(URLConnection&) override { finish(); }
        void connectionDidFailWithError(URLConnection&, const URLError& e) override
        {
            error = e;
            finish();
        }
        void finish()
        {
            done = true;
            loop.quit();
        }
    } collector;

    URLConnection connection(request, &collector);
    connection.start();
    if (!collector.done)
        collector.loop.exec();
    if (collector.error)
        return std::unexpected(*collector.error);
    return std::pair{std::move(collector.response), std::move(collector.data)};
}

QString randomFormBoundary()
{
    auto* random = QRandomGenerator::system();
    return QStringLiteral("TessadriveFormBoundary%1%2")
        .arg(random->generate64(), 16, 16, QLatin1Char('0'))
        .arg(random->generate64(), 16, 16, QLatin1Char('0'));
}

QString formHeaderSafe(QString text)
{
    text.remove(u'"');
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

} // namespace foundation
