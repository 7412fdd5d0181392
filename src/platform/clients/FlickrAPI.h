#pragma once
// The Flickr REST client the program uses: a context holding the application's credentials
// and the user's token, and a request object that makes one signed GET call at a time and
// reports its answer to a delegate on the thread that started it.
#include "platform/clients/FlickrResponse.h"
#include "platform/clients/FlickrSignature.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <memory>

namespace clients {

class FlickrAPIContext {
public:
    // The credentials and addresses come from FlickrSettings at construction.
    FlickrAPIContext();
    FlickrAPIContext(QString apiKey, QString sharedSecret);

    const QString& apiKey() const { return apiKey_; }
    const QString& sharedSecret() const { return sharedSecret_; }
    const QUrl& restAddress() const { return restAddress_; }
    const QUrl& authAddress() const { return authAddress_; }
    void setRestAddress(const QUrl& address) { restAddress_ = address; }
    void setAuthAddress(const QUrl& address) { authAddress_ = address; }

    // Empty when signed out; calls carry it as auth_token when it is not.
    const QString& authToken() const { return authToken_; }
    void setAuthToken(const QString& token) { authToken_ = token; }

    // The signed sign-in page for this application, asking for the given permission.
    QUrl loginURL(const QString& permission = QStringLiteral("write")) const;

private:
    QString apiKey_;
    QString sharedSecret_;
    QUrl restAddress_;
    QUrl authAddress_;
    QString authToken_;
};

class FlickrAPIRequest;

// Exactly one of the two is called for every call that is not cancelled. The delegate may
// start another call, or destroy the request, from inside either.
class FlickrAPIRequestDelegate {
public:
    virtual ~FlickrAPIRequestDelegate() = default;
    virtual void flickrAPIRequestDidCompleteWithResponse(FlickrAPIRequest& request, const QVariantMap& response) = 0;
    virtual void flickrAPIRequestDidFailWithError(FlickrAPIRequest& request, const FlickrError& error) = 0;
};

class FlickrAPIRequest {
public:
    // The context is not owned and must outlive the request; its token is read at each call.
    explicit FlickrAPIRequest(const FlickrAPIContext& context);
    ~FlickrAPIRequest();
    FlickrAPIRequest(const FlickrAPIRequest&) = delete;
    FlickrAPIRequest& operator=(const FlickrAPIRequest&) = delete;

    const FlickrAPIContext& context() const;

    // Not owned; the owner clears it before it goes.
    void setDelegate(FlickrAPIRequestDelegate* delegate);
    FlickrAPIRequestDelegate* delegate() const;

    // Tells the delegate which call an answer belongs to; the request only keeps it.
    void setSessionInfo(const QString& tag);
    const QString& sessionInfo() const;

    // false when a call of this request is still running or the REST address is unusable.
    [[nodiscard]] bool callAPIMethodWithGET(const QString& method, const FlickrArguments& arguments = {});
    bool isRunning() const;
    // Stops the running call; the delegate hears nothing of it.
    void cancel();

    class Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace clients
