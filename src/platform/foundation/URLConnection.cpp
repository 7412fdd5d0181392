#include "platform/foundation/URLConnection.h"

#include "platform/foundation/MainThread.h"

#include <QAbstractNetworkCache>
#include <QAuthenticator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace foundation {

namespace {

constexpr qint64 kReadChunk = 256 * 1024;
constexpr int kMaxRedirects = 16;

// A manager per thread: replies live on the thread that made them. The main thread's
// manager is left to the process's end, when the application object may already be gone.
QNetworkAccessManager& threadManager()
{
    struct Holder {
        QNetworkAccessManager* manager = nullptr;
        bool owned = false;
        ~Holder()
        {
            if (owned)
                delete manager;
        }
    };
    thread_local Holder holder;
    if (!holder.manager) {
        holder.manager = new QNetworkAccessManager;
        holder.owned = !isMainThread();
    }
    return *holder.manager;
}

QByteArray headerValue(const HTTPHeaderFields& fields, const QByteArray& field)
{
    QByteArrayList values;
    for (const auto& [name, value] : fields)
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            values << value;
    return values.join(", ");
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

// A file between two runs of bytes, read as one body. Random access, so that the network layer
// streams it by its size and can send it again after a redirect or a challenge, without ever
// holding more than a chunk of it.
class FramedFile : public QIODevice {
public:
    FramedFile(const QString& path, QByteArray prefix, QByteArray suffix)
        : m_file(path)
        , m_prefix(std::move(prefix))
        , m_suffix(std::move(suffix))
    {
    }

    bool open(OpenMode mode) override
    {
        // Unbuffered: the network layer reads in chunks of its own, straight from the file.
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            setErrorString(m_file.errorString());
            return false;
        }
        m_fileSize = m_file.size();
        return QIODevice::open(mode);
    }
    void close() override
    {
        m_file.close();
        QIODevice::close();
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_prefix.size() + m_fileSize + m_suffix.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        qint64 done = 0;
        qint64 at = pos();
        while (done < maxSize && at < size()) {
            qint64 n = 0;
            if (at < m_prefix.size()) {
                n = std::min(maxSize - done, m_prefix.size() - at);
                memcpy(data + done, m_prefix.constData() + at, size_t(n));
            } else if (at < m_prefix.size() + m_fileSize) {
                // Sent again (a redirect, a challenge) from another place; else read on.
                if (m_file.pos() != at - m_prefix.size() && !m_file.seek(at - m_prefix.size()))
                    return done > 0 ? done : -1;
                n = m_file.read(data + done, std::min(maxSize - done, m_prefix.size() + m_fileSize - at));
                if (n <= 0)
                    return done > 0 ? done : -1;
            } else {
                const qint64 from = at - m_prefix.size() - m_fileSize;
                n = std::min(maxSize - done, m_suffix.size() - from);
                memcpy(data + done, m_suffix.constData() + from, size_t(n));
            }
            done += n;
            at += n;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile m_file;
    QByteArray m_prefix;
    QByteArray m_suffix;
    qint64 m_fileSize = 0;
};

URLResponse responseOf(QNetworkReply& reply)
{
    URLResponse response;
    response.url = reply.url();
    response.statusCode = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.reasonPhrase = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    for (const auto& [name, value] : reply.rawHeaderPairs())
        response.allHeaderFields.append({name, value});
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        response.expectedContentLength = length.toLongLong();
    const QByteArray contentType = reply.rawHeader("Content-Type");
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
{
}

// The last connection to let the session go may do so inside a signal of one of its replies,
// which are the manager's children.
URLSession::~URLSession()
{
    m_manager->deleteLater();
}

class URLConnection::Private {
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

    QNetworkAccessManager& manager() { return session ? *session->m_manager : threadManager(); }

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

    void send()
    {
        QNetworkRequest request(current.url);
        QList<QByteArray> seen;
        for (const auto& [name, value] : current.allHTTPHeaderFields) {
            if (seen.contains(name.toLower()))
                continue;
            seen << name.toLower();
            request.setRawHeader(name, current.valueForHTTPHeaderField(name));
        }
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, cacheLoadControl(current.cachePolicy));

        QNetworkAccessManager& manager = this->manager();
        QNetworkReply* r = nullptr;
        if (!current.httpBodyFile.isEmpty()) {
            bodyFile = std::make_unique<FramedFile>(current.httpBodyFile, current.httpBodyFilePrefix,
                                                    current.httpBodyFileSuffix);
            if (!bodyFile->open(QIODevice::ReadOnly)) {
                failLater(URLError::CannotOpenFile, bodyFile->errorString());
                return;
            }
            request.setHeader(QNetworkRequest::ContentLengthHeader, bodyFile->size());
            r = manager.sendCustomRequest(request, current.httpMethod, bodyFile.get());
        } else if (current.httpMethod == "GET" && current.httpBody.isEmpty()) {
            r = manager.get(request);
        } else if (current.httpMethod == "HEAD") {
            r = manager.head(request);
        } else {
            r = manager.sendCustomRequest(request, current.httpMethod, current.httpBody);
        }
        reply = r;
        responseDelivered = false;
        lastSent = 0;
        authFailures = 0;
        // Bounds what sits in memory when the delegate or the disk is slower than the network.
        r->setReadBufferSize(kReadChunk * 4);

        QObject* ctx = context.get();
        QObject::connect(r, &QNetworkReply::metaDataChanged, ctx, [this, r] { onMetaData(r); });
        QObject::connect(r, &QNetworkReply::readyRead, ctx, [this, r] { onReadyRead(r); });
        QObject::connect(r, &QNetworkReply::downloadProgress, ctx, [this] { touch(); });
        QObject::connect(r, &QNetworkReply::uploadProgress, ctx,
                         [this, r](qint64 sent, qint64 total) { onUploadProgress(r, sent, total); });
        QObject::connect(r, &QNetworkReply::finished, ctx, [this, r] { onFinished(r); });
        touch();
    }

    // Answers synchronously: the network thread waits for the credentials.
    void onAuthenticationRequired(QAuthenticator& authenticator)
    {
        touch();
        URLAuthenticationChallenge challenge{current.url.host(), authenticator.realm(), authFailures++};
        URLAuthenticationAnswer answer = URLAuthenticationAnswer::continueWithout();
        if (!notify([&](URLConnectionDelegate& d) {
                answer = d.connectionDidReceiveAuthenticationChallenge(q, challenge);
            }))
            return;
        switch (answer.disposition) {
        case URLAuthenticationAnswer::UseCredential:
            authenticator.setUser(answer.credential.user);
            authenticator.setPassword(answer.credential.password);
            break;
        case URLAuthenticationAnswer::Cancel:
            authCancelled = true;
            break;
        case URLAuthenticationAnswer::ContinueWithoutCredential:
            break;
        }
    }

    // false when the reply was replaced by a redirect or the connection ended.
    bool onMetaData(QNetworkReply* r)
    {
        if (r != reply || ended)
            return false;
        if (responseDelivered || authCancelled)
            return true;
        touch();
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant target = r->attribute(QNetworkRequest::RedirectionTargetAttribute);
        if (isRedirect(status) && target.isValid()) {
            if (!followRedirect(*r, status, target.toUrl()))
                return false;
            if (r != reply || ended)
                return false;
        }
        responseDelivered = true;
        if (destination) {
            destination->resize(0);
            destination->seek(0);
        }
        const URLResponse response = responseOf(*r);
        return notify([&](URLConnectionDelegate& d) { d.connectionDidReceiveResponse(q, response); });
    }

    // false when the connection goes on with another reply or ended; true when the delegate
    // refused, so that the redirect response itself is delivered.
    bool followRedirect(QNetworkReply& r, int status, const QUrl& location)
    {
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
            next.httpBodyFilePrefix.clear();
            next.httpBodyFileSuffix.clear();
            next.allHTTPHeaderFields.removeIf([](const auto& h) {
                return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0
                       || h.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
            });
        }
        const URLResponse redirectResponse = responseOf(r);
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

    bool onReadyRead(QNetworkReply* r)
    {
        if (!onMetaData(r))
            return false;
        if (authCancelled)
            return true;
        touch();
        while (r == reply && !ended && r->bytesAvailable() > 0) {
            const QByteArray chunk = r->read(kReadChunk);
            if (destination) {
                if (destination->write(chunk) != chunk.size()) {
                    fail(URLError::CannotWriteToFile, destination->errorString());
                    return false;
                }
            } else if (!notify([&](URLConnectionDelegate& d) { d.connectionDidReceiveData(q, chunk); })) {
                return false;
            }
        }
        return r == reply && !ended;
    }

    void onUploadProgress(QNetworkReply* r, qint64 sent, qint64 total)
    {
        if (r != reply || ended)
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
        if (destination && !destination->flush()) {
            fail(URLError::CannotWriteToFile, destination->errorString());
            return;
        }
        const URLResponse response = responseOf(*r);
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

} // namespace foundation
