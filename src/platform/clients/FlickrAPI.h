#pragma once
// The Flickr REST client the program uses: a context holding the application's credentials
// and the user's token, and a request object that makes one signed call at a time (a GET, a
// POST or a photo upload) and reports its answer to a delegate on the thread that started it.
#include "platform/clients/FlickrResponse.h"
#include "platform/clients/FlickrSignature.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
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
    const QUrl& uploadAddress() const { return uploadAddress_; }
    const QUrl& staticAddress() const { return staticAddress_; }
    void setRestAddress(const QUrl& address) { restAddress_ = address; }
    void setAuthAddress(const QUrl& address) { authAddress_ = address; }
    void setUploadAddress(const QUrl& address) { uploadAddress_ = address; }
    void setStaticAddress(const QUrl& address) { staticAddress_ = address; }

    // Empty when signed out; calls carry it as auth_token when it is not.
    const QString& authToken() const { return authToken_; }
    void setAuthToken(const QString& token) { authToken_ = token; }

    // The signed sign-in page for this application, asking for the given permission.
    QUrl loginURL(const QString& permission = QStringLiteral("write")) const;

    // The picture of a photo record of a listing (its "id", "secret", "server" and "farm") at a
    // size ("s" the small square, "t", "m", "b" ...; empty the standard one), on the static
    // host, or on "farm<N>." before its name for a record of a farm. Invalid when the record
    // lacks one of the first three, or a part is not plain letters and digits (a record's
    // words never change what the address means).
    QUrl photoSourceURL(const QVariantMap& photo, const QString& sizeLetter) const;

private:
    QString apiKey_;
    QString sharedSecret_;
    QUrl restAddress_;
    QUrl authAddress_;
    QUrl uploadAddress_;
    QUrl staticAddress_;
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
    // While an upload's body goes out: bytes of the whole form sent so far, of `total`.
    virtual void flickrAPIRequestImageUploadSentBytes(FlickrAPIRequest& /*request*/, qint64 /*sent*/,
                                                      qint64 /*total*/)
    {
    }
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

    // Each call is signed over every argument it sends (api_key, auth_token when the context
    // has one, and the given ones) and returns false, sending nothing, when a call of this
    // request is still running or the address it goes to is unusable. No failure's message
    // carries the token, the signature or the shared secret.
    [[nodiscard]] bool callAPIMethodWithGET(const QString& method, const FlickrArguments& arguments = {});
    // The arguments in an application/x-www-form-urlencoded body: for calls that change things.
    [[nodiscard]] bool callAPIMethodWithPOST(const QString& method, const FlickrArguments& arguments = {});
    // A photo to the upload address: a multipart form of the arguments, the signature over them,
    // and the file as "photo" under `fileName` and `mimeType`, streamed from disk. Progress goes
    // to flickrAPIRequestImageUploadSentBytes; the answer names the new photo at "photoid". Also
    // false for an argument named "photo" or "api_sig", which the form keeps for itself.
    [[nodiscard]] bool uploadImageFile(const QString& filePath, const QString& fileName, const QString& mimeType,
                                       const FlickrArguments& arguments);
    bool isRunning() const;

    // How long a call may hear nothing from the service before it fails; 60 s unless set. Read
    // when a call starts.
    void setTimeoutInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds timeoutInterval() const;
    // Stops the running call; the delegate hears nothing of it.
    void cancel();

    class Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace clients
