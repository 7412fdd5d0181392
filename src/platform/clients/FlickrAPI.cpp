#include "platform/clients/FlickrAPI.h"

#include "platform/clients/FlickrSettings.h"
#include "platform/foundation/URLConnection.h"

#include <utility>

namespace clients {

FlickrAPIContext::FlickrAPIContext()
    : FlickrAPIContext(FlickrSettings::apiKey(), FlickrSettings::sharedSecret())
{
}

FlickrAPIContext::FlickrAPIContext(QString apiKey, QString sharedSecret)
    : apiKey_(std::move(apiKey))
    , sharedSecret_(std::move(sharedSecret))
    , restAddress_(FlickrSettings::restAddress())
    , authAddress_(FlickrSettings::authAddress())
{
}

QUrl FlickrAPIContext::loginURL(const QString& permission) const
{
    const FlickrArguments arguments{{QStringLiteral("api_key"), apiKey_}, {QStringLiteral("perms"), permission}};
    QUrl url = authAddress_;
    url.setQuery(flickrSignedQuery(arguments, sharedSecret_), QUrl::StrictMode);
    return url;
}

class FlickrAPIRequest::Private final : public foundation::URLConnectionDelegate {
public:
    Private(FlickrAPIRequest& owner, const FlickrAPIContext& context)
        : owner(owner)
        , context(context)
    {
    }

    void connectionDidReceiveResponse(foundation::URLConnection&, const foundation::URLResponse& response) override
    {
        statusCode = response.statusCode;
        body.clear();
    }

    void connectionDidReceiveData(foundation::URLConnection&, const QByteArray& data) override { body += data; }

    void connectionDidFinishLoading(foundation::URLConnection&) override
    {
        const int status = statusCode;
        const QByteArray answer = std::exchange(body, {});
        // A Flickr answer, even stat="fail", comes with 200; anything else never reached the API.
        if (status != 200) {
            finish(std::unexpected(FlickrError{FlickrError::Kind::Network, status,
                                               QStringLiteral("HTTP status %1").arg(status)}));
            return;
        }
        finish(readFlickrResponse(answer));
    }

    void connectionDidFailWithError(foundation::URLConnection&, const foundation::URLError& error) override
    {
        body.clear();
        finish(std::unexpected(FlickrError{FlickrError::Kind::Network, static_cast<int>(error.code), error.message}));
    }

    // Called from the connection's own callback: the connection goes first, and the
    // request is not touched after the delegate has run, since the delegate may destroy it.
    void finish(const std::expected<QVariantMap, FlickrError>& result)
    {
        connection.reset();
        FlickrAPIRequestDelegate* target = delegate;
        if (!target)
            return;
        if (result)
            target->flickrAPIRequestDidCompleteWithResponse(owner, *result);
        else
            target->flickrAPIRequestDidFailWithError(owner, result.error());
    }

    FlickrAPIRequest& owner;
    const FlickrAPIContext& context;
    FlickrAPIRequestDelegate* delegate = nullptr;
    QString sessionInfo;
    std::unique_ptr<foundation::URLConnection> connection;
    int statusCode = 0;
    QByteArray body;
};

FlickrAPIRequest::FlickrAPIRequest(const FlickrAPIContext& context)
    : d(std::make_unique<Private>(*this, context))
{
}

FlickrAPIRequest::~FlickrAPIRequest() { cancel(); }

const FlickrAPIContext& FlickrAPIRequest::context() const { return d->context; }

void FlickrAPIRequest::setDelegate(FlickrAPIRequestDelegate* delegate) { d->delegate = delegate; }

FlickrAPIRequestDelegate* FlickrAPIRequest::delegate() const { return d->delegate; }

void FlickrAPIRequest::setSessionInfo(const QString& tag) { d->sessionInfo = tag; }

const QString& FlickrAPIRequest::sessionInfo() const { return d->sessionInfo; }

bool FlickrAPIRequest::callAPIMethodWithGET(const QString& method, const FlickrArguments& arguments)
{
    if (isRunning())
        return false;
    QUrl url = d->context.restAddress();
    if (!url.isValid() || url.scheme().isEmpty())
        return false;

    FlickrArguments all = arguments;
    if (!d->context.authToken().isEmpty())
        all.insert(QStringLiteral("auth_token"), d->context.authToken());
    url.setQuery(flickrSignedQuery(method, all, d->context.apiKey(), d->context.sharedSecret()), QUrl::StrictMode);

    foundation::URLRequest request(url);
    // Answers about tokens must be fresh; a cached checkToken would outlive a revoked token.
    request.cachePolicy = foundation::URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
    d->statusCode = 0;
    d->body.clear();
    d->connection = std::make_unique<foundation::URLConnection>(std::move(request), d.get());
    d->connection->start();
    return true;
}

bool FlickrAPIRequest::isRunning() const { return d->connection != nullptr; }

void FlickrAPIRequest::cancel()
{
    if (!d->connection)
        return;
    d->connection->cancel();
    d->connection.reset();
    d->body.clear();
}

} // namespace clients
