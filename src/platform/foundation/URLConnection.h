#pragma once
// URL loading: requests, responses and a connection that reports to a delegate, plus a
// blocking form for worker threads. One network manager per thread; TLS is verified.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace foundation {

using HTTPHeaderFields = QList<std::pair<QByteArray, QByteArray>>;

enum class URLRequestCachePolicy {
    UseProtocolCachePolicy,
    ReloadIgnoringLocalCacheData,
    ReturnCacheDataElseLoad,
    ReturnCacheDataDontLoad,
};

// One piece of a body sent in pieces: bytes, or a file streamed from disk when file is set
// (length bytes of it from offset, or all from offset when length is negative).
struct URLBodyPiece {
    QByteArray bytes;
    QString file;
    qint64 offset = 0;
    qint64 length = -1;
};

// A multipart body's boundary, drawn afresh for each body, so that no file it carries is likely
// to hold it (a fixed one would end the part early inside such a file).
QString randomFormBoundary();
// Text for a quoted value of a part's header (a file name, a type): a quote or a line break would
// end it early, so they are taken out.
QString formHeaderSafe(QString text);

// For tests only, and empty unless one sets it: loads to `host` (a name, or "*.name" for every
// name below it) connect to `address`:`port` instead, whatever port the URL names, the way
// curl's --connect-to does. The request, its Host field and the certificate check keep the
// name, so a fake on 127.0.0.1 is verified as the host the program asked for. Safe from any
// thread; a load already under way keeps where it went.
void setHostOverrideForTesting(const QString& host, const QString& address, quint16 port);
void removeHostOverrideForTesting(const QString& host);

struct URLRequest {
    QUrl url;
    QByteArray httpMethod = "GET";
    HTTPHeaderFields allHTTPHeaderFields;
    QByteArray httpBody;
    // When set, the body is streamed from this file instead of httpBody.
    QString httpBodyFile;
    // When set, the body is these pieces one after the other (a form around a file), streamed
    // without being gathered in memory; httpBody and httpBodyFile are then unused.
    QList<URLBodyPiece> httpBodyPieces;
    std::chrono::milliseconds timeoutInterval = std::chrono::seconds(60);
    URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy;

    URLRequest() = default;
    explicit URLRequest(QUrl u)
        : url(std::move(u))
    {
    }

    // Header names compare without case; setting replaces every earlier value of the field.
    QByteArray valueForHTTPHeaderField(const QByteArray& field) const;
    void setValue(const QByteArray& value, const QByteArray& field);
    void addValue(const QByteArray& value, const QByteArray& field);
};

struct URLResponse {
    QUrl url;
    int statusCode = 0;
    // The server's own words for the status ("Not Found"); empty where the protocol has none.
    QString reasonPhrase;
    HTTPHeaderFields allHeaderFields;
    // -1 when the server did not say.
    qint64 expectedContentLength = -1;
    QString mimeType;
    QString textEncodingName;

    QByteArray valueForHTTPHeaderField(const QByteArray& field) const;
    // The Content-Disposition file name, else the last path component of the URL, else
    // "Unknown"; never a path.
    QString suggestedFilename() const;
};

struct URLError {
    enum Code {
        Unknown,
        Cancelled,
        BadURL,
        TimedOut,
        CannotFindHost,
        CannotConnectToHost,
        NetworkConnectionLost,
        HTTPTooManyRedirects,
        SecureConnectionFailed,
        UserCancelledAuthentication,
        CannotOpenFile,
        CannotWriteToFile,
    };
    Code code = Unknown;
    QString message;
};

struct URLCredential {
    QString user;
    QString password;
};

struct URLAuthenticationChallenge {
    QString host;
    QString realm;
    // How many answers to this challenge the server has already refused, on this connection.
    int previousFailureCount = 0;
};

struct URLAuthenticationAnswer {
    enum Disposition { UseCredential, ContinueWithoutCredential, Cancel };
    Disposition disposition = ContinueWithoutCredential;
    URLCredential credential;

    static URLAuthenticationAnswer use(URLCredential c) { return {UseCredential, std::move(c)}; }
    static URLAuthenticationAnswer continueWithout() { return {ContinueWithoutCredential, {}}; }
    static URLAuthenticationAnswer cancel() { return {Cancel, {}}; }
};

class URLConnection;
struct AnsweredCredentials;

// Connections, and the credentials answered on them, kept apart from the thread's shared ones
// and gone with the session: a client that must prove the user's password afresh (or see it
// refused) loads through a session of its own, so no answer given for another load is sent
// for it. Belongs to the thread that made it; the connections using it keep it alive.
class URLSession {
public:
    URLSession();
    ~URLSession();
    URLSession(const URLSession&) = delete;
    URLSession& operator=(const URLSession&) = delete;

private:
    friend class URLConnection;
    QNetworkAccessManager* m_manager;
    std::unique_ptr<AnsweredCredentials> m_credentials;
};

// Every method is optional. Callbacks run on the thread that started the connection (the
// main thread for every screen). The delegate may destroy the connection inside a callback.
class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;
    // Each response starts over: a redirect that is followed or an answered challenge may
    // bring a new one.
    virtual void connectionDidReceiveResponse(URLConnection&, const URLResponse&) {}
    // Not called when the connection writes to a destination file.
    virtual void connectionDidReceiveData(URLConnection&, const QByteArray&) {}
    virtual void connectionDidFinishLoading(URLConnection&) {}
    virtual void connectionDidFailWithError(URLConnection&, const URLError&) {}
    // Without an answer of its own, the server's 401 reaches the delegate as the response.
    // Credentials answered are kept for their server and realm for the rest of the session
    // (the thread's, or the connection's own URLSession), and later connections of that
    // session try them before asking.
    virtual URLAuthenticationAnswer connectionDidReceiveAuthenticationChallenge(URLConnection&,
                                                                               const URLAuthenticationChallenge&)
    {
        return URLAuthenticationAnswer::continueWithout();
    }
    virtual void connectionDidSendBodyData(URLConnection&, qint64 /*bytesWritten*/, qint64 /*totalBytesWritten*/,
                                           qint64 /*totalBytesExpectedToWrite*/)
    {
    }
    // For a redirect: the request to send next (proposed, changed) or nullopt to stop there,
    // in which case the redirect response itself is delivered and the connection finishes.
    virtual std::optional<URLRequest> connectionWillSendRequest(URLConnection&, const URLRequest& request,
                                                                const URLResponse& /*redirectResponse*/)
    {
        return request;
    }
    // false keeps the response out of the URL cache.
    virtual bool connectionWillCacheResponse(URLConnection&, const URLResponse&) { return true; }
};

class URLConnection {
public:
    // Does not start: call start(). The delegate is not owned; the owner cancels or destroys
    // the connection before the delegate goes, and nothing is delivered after that.
    URLConnection(URLRequest request, URLConnectionDelegate* delegate);
    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Loads through this session instead of the thread's shared one. Set before start().
    void setSession(std::shared_ptr<URLSession> session);

    // Streams the body to this file as it arrives (created or truncated at start) instead
    // of handing it to the delegate. Set before start().
    void setDestinationFile(const QString& path);

    // Needs an event loop on the calling thread. A file body that cannot be opened fails
    // through the delegate on a later turn.
    void start();
    // Stops at once; no callback follows.
    void cancel();

    const URLRequest& originalRequest() const;
    // The request being sent now (after redirects).
    const URLRequest& currentRequest() const;

    // Blocks the calling thread (never the main thread of a screen) until the load ends,
    // running an event loop of its own. HTTP statuses are responses, not errors.
    [[nodiscard]] static std::expected<std::pair<URLResponse, QByteArray>, URLError>
    sendSynchronousRequest(const URLRequest& request);

    class Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace foundation
