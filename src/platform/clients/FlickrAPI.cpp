/*
 * Signs Flickr calls, sends them over a URLConnection and turns what comes back into one delegate
 * call. The three call methods differ in how they lay out the arguments; each refuses while a
 * connection exists, then hands a finished request to Private::start. From there the connection's
 * callbacks gather status and body, and each way they can end the call goes through finish, which
 * drops the connection, scrubs the error text and only then tells the delegate. Cancelling
 * bypasses finish, which is why it is silent. Settings are read once, when a context is built,
 * while the token is read from the context at each call.
 */
#include "platform/clients/FlickrAPI.h"

#include "platform/clients/FlickrSettings.h"
#include "platform/clients/HttpExchange.h"
#include "platform/foundation/URLConnection.h"

#include <QRegularExpression>

#include <utility>

namespace clients {

namespace {

// No Flickr answer comes near this; a service that sends more is not one to keep in memory.
constexpr qsizetype kMaxAnswerBytes = qsizetype(16) << 20;

const QString kApiSig = QStringLiteral("api_sig");
const QString kAuthToken = QStringLiteral("auth_token");
const QString kPhoto = QStringLiteral("photo");

// Parts of a picture's address come from the service's records; only letters and digits can
// stand in a host label or a file name without changing what the address names.
bool plainPart(const QString& part)
{
    // Compiled once and shared by later calls. An empty part does not match, so the caller tests
    // optional parts for emptiness first.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]+$"));
    return plain.match(part).hasMatch();
}

// A transport's words may name the address, whose query holds the signature and the token.
QString withoutQueries(QString text)
{
    // The first group keeps scheme, host and path; the rest of the match runs from the question
    // mark to a space, quote, angle bracket or hash, so the words around an address in a sentence
    // survive.
    static const QRegularExpression query(QStringLiteral("(\\b[A-Za-z][A-Za-z0-9+.-]*://[^\\s?#\"'<>]*)\\?[^\\s#\"'<>]*"));
    return text.replace(query, QStringLiteral("\\1"));
}

QByteArray textPart(const QString& boundary, const QString& name, const QString& value)
{
    // One arg call fills all three places in a single pass, so a value that itself contains %1 or
    // %2 is sent as written; chained calls would substitute into it.
    return QStringLiteral("--%1\r\nContent-Disposition: form-data; name=\"%2\"\r\n\r\n%3\r\n")
        .arg(boundary, foundation::formHeaderSafe(name), value)
        .toUtf8();
}

} // namespace

FlickrAPIContext::FlickrAPIContext()
    : FlickrAPIContext(FlickrSettings::apiKey(), FlickrSettings::sharedSecret())
{
}

// The addresses are copied here, so a later change in FlickrSettings reaches only contexts built
// after it; the setters change this one.
FlickrAPIContext::FlickrAPIContext(QString apiKey, QString sharedSecret)
    : apiKey_(std::move(apiKey))
    , sharedSecret_(std::move(sharedSecret))
    , restAddress_(FlickrSettings::restAddress())
    , authAddress_(FlickrSettings::authAddress())
    , uploadAddress_(FlickrSettings::uploadAddress())
    , staticAddress_(FlickrSettings::staticAddress())
{
}

QUrl FlickrAPIContext::loginURL(const QString& permission) const
{
    const FlickrArguments arguments{{QStringLiteral("api_key"), apiKey_}, {QStringLiteral("perms"), permission}};
    QUrl url = authAddress_;
    // Strict mode takes the query as text that is already encoded and does not correct it, unlike
    // the default tolerant mode.
    url.setQuery(flickrSignedQuery(arguments, sharedSecret_), QUrl::StrictMode);
    return url;
}

QUrl FlickrAPIContext::photoSourceURL(const QVariantMap& photo, const QString& sizeLetter) const
{
    const QString id = photo.value(QStringLiteral("id")).toString();
    const QString server = photo.value(QStringLiteral("server")).toString();
    const QString secret = photo.value(QStringLiteral("secret")).toString();
    const QString farm = photo.value(QStringLiteral("farm")).toString();
    // Farm and size letter may be empty, the other three may not. A key missing from the record
    // reads as an empty string and so ends here too.
    if (!plainPart(id) || !plainPart(server) || !plainPart(secret) || (!farm.isEmpty() && !plainPart(farm))
        || (!sizeLetter.isEmpty() && !plainPart(sizeLetter)) || !staticAddress_.isValid()
        || staticAddress_.host().isEmpty())
        return {};

    QUrl url = staticAddress_;
    if (!farm.isEmpty())
        url.setHost(QStringLiteral("farm%1.%2").arg(farm, staticAddress_.host()));
    QString file = id + u'_' + secret;
    if (!sizeLetter.isEmpty())
        file += u'_' + sizeLetter;
    QString base = staticAddress_.path();
    // Without this a base path of "/" would put two slashes before the server's part.
    while (base.endsWith(u'/'))
        base.chop(1);
    // With server 7, id 12, secret ab and size s the path ends in /7/12_ab_s.jpg; with no size it
    // ends in /7/12_ab.jpg.
    url.setPath(QStringLiteral("%1/%2/%3.jpg").arg(base, server, file));
    // Null strings remove any query and fragment the static address came with.
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

// The state behind one request, and the receiver of its connection's callbacks. What start fills
// in belongs to a single call; the delegate, the timeout and the session tag carry over to the
// next.
class FlickrAPIRequest::Private final : public foundation::URLConnectionDelegate {
public:
    Private(FlickrAPIRequest& owner, const FlickrAPIContext& context)
        : owner(owner)
        , context(context)
    {
    }

    // Every argument of a call with the application's key and the user's token added.
    FlickrArguments withCredentials(const FlickrArguments& arguments) const
    {
        FlickrArguments all = arguments;
        all.insert(QStringLiteral("api_key"), context.apiKey());
        // A signed-out call leaves the argument out altogether, so its signature does not cover an
        // empty token.
        if (!context.authToken().isEmpty())
            all.insert(kAuthToken, context.authToken());
        return all;
    }

    // Callers must have checked isRunning first, since this replaces the connection without
    // telling the delegate.
    void start(foundation::URLRequest request, const QString& signature, bool upload)
    {
        request.timeoutInterval = timeout;
        // Answers about tokens and photos must be fresh; a cached checkToken would outlive a
        // revoked token.
        request.cachePolicy = foundation::URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
        // Copies, kept until finish or cancel, so error text is scrubbed of the token this call
        // used even if the context's token changes meanwhile.
        secrets = {context.authToken(), context.sharedSecret(), signature};
        uploading = upload;
        statusCode = 0;
        body.clear();
        connection = std::make_unique<foundation::URLConnection>(std::move(request), this);
        connection->start();
    }

    // What may be said of a failure: no address's query, no secret of this call.
    QString safe(const QString& text) const { return http::scrubbed(withoutQueries(text), secrets); }

    // Emptying the body makes it hold only what follows the latest response.
    void connectionDidReceiveResponse(foundation::URLConnection&, const foundation::URLResponse& response) override
    {
        statusCode = response.statusCode;
        reasonPhrase = response.reasonPhrase;
        body.clear();
    }

    void connectionDidReceiveData(foundation::URLConnection&, const QByteArray& data) override
    {
        // Tested before appending, so the body never grows past 16 MiB (16 << 20 = 16777216
        // bytes); exactly that many are still accepted.
        if (body.size() + data.size() > kMaxAnswerBytes) {
            finish(std::unexpected(
                FlickrError{FlickrError::Kind::BadAnswer, 0, QStringLiteral("The answer is too large to be a Flickr response")}));
            // The delegate may have destroyed this object inside finish, so no member may be
            // touched from here on.
            return;
        }
        body += data;
    }

    // Form POSTs have bodies too, but only photo uploads report their progress.
    void connectionDidSendBodyData(foundation::URLConnection&, qint64, qint64 sent, qint64 total) override
    {
        // The last thing done here: the delegate may destroy the request.
        if (uploading && delegate)
            delegate->flickrAPIRequestImageUploadSentBytes(owner, sent, total);
    }

    void connectionDidFinishLoading(foundation::URLConnection&) override
    {
        const int status = statusCode;
        const QByteArray answer = std::exchange(body, {});
        // A Flickr answer, even stat="fail", comes with 200; anything else never reached the API.
        if (status != 200) {
            // Gives "HTTP status 404 Not Found", or the number alone when the server sent no
            // reason.
            const QString words = reasonPhrase.isEmpty() ? QString() : u' ' + reasonPhrase;
            finish(std::unexpected(FlickrError{FlickrError::Kind::Network, status,
                                               QStringLiteral("HTTP status %1%2").arg(status).arg(words)}));
            return;
        }
        finish(readFlickrResponse(answer));
    }

    // The code of a Network error is therefore either an HTTP status or, from here, the
    // foundation's URL error code.
    void connectionDidFailWithError(foundation::URLConnection&, const foundation::URLError& error) override
    {
        body.clear();
        finish(std::unexpected(FlickrError{FlickrError::Kind::Network, static_cast<int>(error.code), error.message}));
    }

    // Called from the connection's own callback: the connection goes first, and the
    // request is not touched after the delegate has run, since the delegate may destroy it.
    void finish(std::expected<QVariantMap, FlickrError> result)
    {
        // With the connection gone isRunning is false, so the delegate can start the next call
        // from inside its callback.
        connection.reset();
        if (!result)
            result.error().message = safe(result.error().message);
        // Cleared after the scrubbing that needs them and before the delegate runs, because a call
        // it starts fills the list anew.
        secrets.clear();
        FlickrAPIRequestDelegate* target = delegate;
        if (!target)
            return;
        // The result is this function's own object, so the reference handed over stays good even
        // if the delegate destroys the request.
        if (result)
            target->flickrAPIRequestDidCompleteWithResponse(owner, *result);
        else
            target->flickrAPIRequestDidFailWithError(owner, result.error());
    }

    FlickrAPIRequest& owner;
    // A reference, so a token or address set on the context later is used by the next call.
    const FlickrAPIContext& context;
    FlickrAPIRequestDelegate* delegate = nullptr;
    QString sessionInfo;
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    // Non-null means a call is running; isRunning and cancel go by this alone.
    std::unique_ptr<foundation::URLConnection> connection;
    QStringList secrets;
    bool uploading = false;
    int statusCode = 0;
    QString reasonPhrase;
    QByteArray body;
};

namespace {

// QUrl counts a relative address such as "/rest" as valid, so scheme and host are checked as well.
bool usableAddress(const QUrl& url) { return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty(); }

} // namespace

FlickrAPIRequest::FlickrAPIRequest(const FlickrAPIContext& context)
    : d(std::make_unique<Private>(*this, context))
{
}

// Does nothing after a finished call, since finish has already dropped the connection.
FlickrAPIRequest::~FlickrAPIRequest() { cancel(); }

const FlickrAPIContext& FlickrAPIRequest::context() const { return d->context; }

void FlickrAPIRequest::setDelegate(FlickrAPIRequestDelegate* delegate) { d->delegate = delegate; }

FlickrAPIRequestDelegate* FlickrAPIRequest::delegate() const { return d->delegate; }

void FlickrAPIRequest::setSessionInfo(const QString& tag) { d->sessionInfo = tag; }

const QString& FlickrAPIRequest::sessionInfo() const { return d->sessionInfo; }

void FlickrAPIRequest::setTimeoutInterval(std::chrono::milliseconds interval) { d->timeout = interval; }

std::chrono::milliseconds FlickrAPIRequest::timeoutInterval() const { return d->timeout; }

bool FlickrAPIRequest::callAPIMethodWithGET(const QString& method, const FlickrArguments& arguments)
{
    QUrl url = d->context.restAddress();
    if (isRunning() || !usableAddress(url))
        return false;
    FlickrArguments all = d->withCredentials(arguments);
    // Added before signing, because the signature has to cover the method name too.
    all.insert(QStringLiteral("method"), method);
    // Worked out apart from the query so that start can have it scrubbed from error text.
    const QString signature = flickrSignature(d->context.sharedSecret(), all);
    url.setQuery(flickrSignedQuery(all, d->context.sharedSecret()), QUrl::StrictMode);
    d->start(foundation::URLRequest(url), signature, false);
    return true;
}

bool FlickrAPIRequest::callAPIMethodWithPOST(const QString& method, const FlickrArguments& arguments)
{
    const QUrl url = d->context.restAddress();
    if (isRunning() || !usableAddress(url))
        return false;
    FlickrArguments all = d->withCredentials(arguments);
    all.insert(QStringLiteral("method"), method);
    foundation::URLRequest request(url);
    request.httpMethod = "POST";
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    // The method name travels in the body with the other arguments, so nothing of the call is
    // added to the address.
    request.httpBody = flickrSignedQuery(all, d->context.sharedSecret()).toLatin1();
    d->start(std::move(request), flickrSignature(d->context.sharedSecret(), all), false);
    return true;
}

bool FlickrAPIRequest::uploadImageFile(const QString& filePath, const QString& fileName, const QString& mimeType,
                                       const FlickrArguments& arguments)
{
    const QUrl url = d->context.uploadAddress();
    if (isRunning() || !usableAddress(url) || filePath.isEmpty() || arguments.contains(kPhoto)
        || arguments.contains(kApiSig))
        return false;
    // The photo itself is the one field the signature leaves out.
    FlickrArguments all = d->withCredentials(arguments);
    const QString signature = flickrSignature(d->context.sharedSecret(), all);
    // Added after signing, since a signature cannot cover itself, and before the loop that writes
    // the form fields, so that it is sent as one.
    all.insert(kApiSig, signature);

    const QString boundary = foundation::randomFormBoundary();
    QByteArray head;
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        head += textPart(boundary, it.key(), it.value());
    head += QStringLiteral("--%1\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"%2\"\r\n"
                           "Content-Type: %3\r\n\r\n")
                .arg(boundary, foundation::formHeaderSafe(fileName),
                     foundation::formHeaderSafe(mimeType.isEmpty() ? QStringLiteral("application/octet-stream") : mimeType))
                .toUtf8();
    // The leading line break belongs to the delimiter, not to the photo's bytes; the two dashes
    // after the boundary close the form.
    const QByteArray tail = QStringLiteral("\r\n--%1--\r\n").arg(boundary).toUtf8();

    foundation::URLRequest request(url);
    request.httpMethod = "POST";
    request.setValue(QStringLiteral("multipart/form-data; boundary=%1").arg(boundary).toLatin1(), "Content-Type");
    // Each piece is either bytes or a path, in sending order; only the head and the tail are built
    // in memory here.
    request.httpBodyPieces = {{head, {}}, {{}, filePath}, {tail, {}}};
    d->start(std::move(request), signature, true);
    return true;
}

bool FlickrAPIRequest::isRunning() const { return d->connection != nullptr; }

// Leaves the delegate, timeout and session tag in place, so the request can be used for another
// call.
void FlickrAPIRequest::cancel()
{
    if (!d->connection)
        return;
    d->connection->cancel();
    d->connection.reset();
    d->body.clear();
    d->secrets.clear();
}

} // namespace clients
