#pragma once
// What the clients of the Google Data family share (the document list, the photo albums): one
// object is one "service" of the protocol, with a login and password, the token its client-login
// sign-in earned, a user agent and a time-out; calls that answer once, on a later turn of the
// main thread's event loop, unless the returned call is destroyed first; failures with a kind and
// a reason that can be shown as it stands.
//
// Threads: an object and every call of it belong to the main thread. Calls in flight keep what
// they need of the object, so destroying the object leaves them to finish or be cancelled.
//
// Sign-in: the first call that needs a token signs in first (POST of "accounts/ClientLogin" on
// the login host: "Email", "Passwd", "service", "accountType" "HOSTED_OR_GOOGLE", "source"), and
// requests to the service then carry "Authorization: GoogleLogin auth=<token>" and the service's
// "GData-Version". A 401 (the token has expired) signs in once more and sends the request again
// when it is a GET; a POST, PUT or DELETE fails instead, since the service may have done it.
// Without credentials (login or password empty) no sign-in is made and requests go without
// authorisation: the service refuses what needs one, and that failure is a refused sign-in.
// The password and the token are kept in memory only, and never appear in a failure's reason or
// anywhere a client writes. Redirects are not followed (they would carry the token wherever they
// point); each client says which servers its token may go to.
#include <QByteArray>
#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>

namespace clients {

namespace gdata {
struct Account;
}

struct GDataError {
    enum Kind {
        SignInRefused, // the login or password was refused, or a request went without a token
        Network,       // no answer: the host could not be reached, the connection broke, TLS failed
        TimedOut,      // the service fell silent for longer than the client's time-out
        HTTPStatus,    // another status than the call expects (404, 409, 412, 500 ...)
        BadReply,      // a reply that is not what the call expects: malformed Atom, an entry without id
        File,          // a local file could not be read or written
    };
    Kind kind = Network;
    // The HTTP status when the service answered with one, else 0.
    int status = 0;
    QString reason;

    bool isSignInRefused() const { return kind == SignInRefused; }
    // The ETag sent no longer matches: the entry changed on the service since it was listed.
    bool isPreconditionFailed() const { return kind == HTTPStatus && status == 412; }
};

template <typename T>
using GDataResult = std::expected<T, GDataError>;

// Bytes received or sent so far and the whole (-1 when the whole is not known).
using GDataProgress = std::function<void(qint64 done, qint64 total)>;
template <typename T>
using GDataDone = std::function<void(GDataResult<T>)>;

// A call in flight; destroying it cancels the call.
class GDataCall {
public:
    virtual ~GDataCall() = default;
};

// A weak ETag ("W/..."): the service does not compare it, so no "If-Match" is sent with it.
bool isWeakETag(const QString& etag);

class GDataClient {
public:
    GDataClient(const GDataClient&) = delete;
    GDataClient& operator=(const GDataClient&) = delete;

    // The bytes a resumable upload sends in one request (the last one holds what is left): each
    // chunk costs a round trip, and no memory, since it is streamed from the file.
    static constexpr qint64 kUploadChunkBytes = qint64(64) << 20;

    // When either is empty, both are none. A change forgets the token, so the next call signs in
    // with what was set.
    void setUserCredentials(const QString& login, const QString& password);
    QString login() const;
    // Sent as "User-Agent" and as the sign-in's "source"; the client's own unless set.
    void setUserAgent(const QString& userAgent);
    QString userAgent() const;
    // How long a request may stay silent (nothing received or sent) before it fails with
    // TimedOut; 60 s unless set. Applies to the calls started after it is set.
    void setTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds timeout() const;
    // Whether a sign-in has earned a token that no 401 has put in doubt yet.
    bool isSignedIn() const;

    // Signs in now (the other calls do it by themselves when they need to).
    [[nodiscard]] std::unique_ptr<GDataCall> authenticate(GDataDone<void> done);

protected:
    explicit GDataClient(std::shared_ptr<gdata::Account> account);
    ~GDataClient();

    std::shared_ptr<gdata::Account> d;
};

} // namespace clients
