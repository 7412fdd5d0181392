/*
 * Runs WebDAV operations over HTTP, one at a time, and reports each outcome to a delegate. A
 * public method checks its arguments, passes the address through admit, builds a request and hands
 * it to begin. The connection's callbacks then act by the stored state. Listings are parsed as
 * data arrives and downloads are written to a temporary file, so both are settled at the end,
 * while the other operations are settled at the HTTP status. The request is cleared before its
 * outcome is reported, so the delegate may start the next one from inside the call.
 */
#include "WebDAV/WebDAV.h"

#include "WebDAV/WebDavAddress.h"
#include "WebDAV/WebDavMultistatus.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/URLConnection.h"

#include <QFileInfo>
#include <QSaveFile>

#include <optional>
#include <vector>

using foundation::localizedString;
using foundation::URLConnection;
using foundation::URLError;
using foundation::URLRequest;
using foundation::URLResponse;
using State = WebDAV::ConnectionState;

namespace {

// Applies only to requests made by timedRequest, until setGlobalTimeout replaces it.
constexpr auto kDefaultTimeout = std::chrono::seconds(15);

const QByteArray kPropfindBody = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                                 "<D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>";

// Gives "404 Not Found", or just "404" when no reason phrase came, as with HTTP/2, which carries
// none.
QString statusOf(const URLResponse& response)
{
    const QString code = QString::number(response.statusCode);
    return response.reasonPhrase.isEmpty() ? code : code + QLatin1Char(' ') + response.reasonPhrase;
}

// "Failed to upload file: 507 Insufficient Storage".
QString failedWith(const char* what, const URLResponse& response)
{
    // The text passed in is itself the localisation key, so changing it at a call site also needs
    // a change in the translations.
    return localizedString(QString::fromLatin1(what)) + QLatin1String(": ") + statusOf(response);
}

QString invalidAddress()
{
    return localizedString(QStringLiteral("Failed to create URL, maybe the filename is invalid?"));
}

} // namespace

// Holds the state of the client and receives the callbacks of its connections. Callbacks may come
// from the request in flight or from one that is draining, which is why they check with stray
// before they touch anything.
class WebDAV::Private : public foundation::URLConnectionDelegate {
public:
    // Not owned. When null, requests still run and their outcomes are dropped.
    WebDAVDelegate* delegate = nullptr;
    QString username;
    QString password;
    // Target of the latest admitted download; it stays readable after the download has ended.
    QString localFileName;
    // Stays -1 from the start of a download until its response arrives.
    qint64 expectedContentLength = -1;
    std::chrono::milliseconds globalTimeout = kDefaultTimeout;
    // Kind of the request begun last. It is not reset when that request ends, and it reads ListDir
    // before the first one.
    State state = State::ListDir;
    // Shared, so that resetSession can replace it while a running connection still holds the old
    // one.
    std::shared_ptr<foundation::URLSession> session = std::make_shared<foundation::URLSession>();
    // Gone before the session they load through.
    std::unique_ptr<URLConnection> connection;
    // Requests whose outcome was decided at their status, left to end on their own: aborting
    // a reply that the network thread is failing for its status makes Qt fail it twice.
    std::vector<std::unique_ptr<URLConnection>> draining;
    // Exists only after a listing's status was accepted; data and end of a listing look at it to
    // know that.
    std::unique_ptr<WebDavMultistatus::Reader> reader;
    QString listedPath;
    // A QSaveFile destroyed without commit discards what was written, so resetting this pointer is
    // how a broken download is cleaned up.
    std::unique_ptr<QSaveFile> download;
    // Owned by this object alone and handed out only as a weak pointer, so it expires exactly when
    // the object is destroyed.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    // Runs a delegate call; false when the client was destroyed inside it, after which
    // nothing of it may be touched.
    template <typename F>
    bool deliver(F&& f)
    {
        // Without a delegate nothing can have destroyed the client, so the answer is true.
        if (!delegate)
            return true;
        // The token lives on the stack, so it can still be asked after the call even if this
        // object is gone.
        const std::weak_ptr<int> token = alive;
        f(*delegate);
        return !token.expired();
    }

    // Takes the kind as an argument instead of reading state, because a refused call is not the
    // running request: makeDir called during a download reports makeDirFailed and leaves state at
    // DownloadFile.
    void sendFailure(State kind, const QString& error)
    {
        deliver([&](WebDAVDelegate& d) {
            switch (kind) {
            case State::ListDir: d.listDirFailed(error); break;
            case State::MakeDir: d.makeDirFailed(error); break;
            case State::DeleteFile: d.deleteFileFailed(error); break;
            case State::UploadFile: d.uploadFileFailed(error); break;
            case State::UploadData: d.uploadDataFailed(error); break;
            case State::DownloadFile: d.downloadFileFailed(error); break;
            case State::MoveFile: d.moveFileFailed(error); break;
            }
        });
    }

    // Ends the request in flight: its connection may be the caller, which allows that, and
    // a download's temporary file goes unless it was put in place.
    void endRequest()
    {
        // Once this is null the client no longer counts as busy.
        connection.reset();
        reader.reset();
        download.reset();
    }

    // Ends the request at its status; its reply runs on unheard.
    void endAtStatus()
    {
        // Moving the connection out leaves the member null, so endRequest does not destroy it and
        // a new request is admitted at once.
        if (connection)
            draining.push_back(std::move(connection));
        endRequest();
    }

    // A callback of a connection that is no longer the request in flight: heard only to let
    // it go once it has ended.
    bool stray(URLConnection& c, bool ended)
    {
        // Connections are told apart by address. After a move to draining the member no longer
        // points to the old one, so its remaining callbacks are strays.
        if (&c == connection.get())
            return false;
        // This destroys the connection whose callback is running, so callers must return at once
        // and not use it again.
        if (ended)
            std::erase_if(draining, [&](const auto& d) { return d.get() == &c; });
        return true;
    }

    // The delegate may start the next request or destroy the client inside the callback, so
    // these come last in every path that calls them.
    void fail(const QString& error, bool atStatus = false)
    {
        atStatus ? endAtStatus() : endRequest();
        // Ending the request leaves state alone, so it still names the request that failed.
        sendFailure(state, error);
    }

    void succeed(const QList<remote::Entry>& entries = {}, bool atStatus = false)
    {
        // Copied because the delegate may begin another request, or destroy the client, before the
        // call returns.
        const State kind = state;
        // The delegate may let the client go while it reads it.
        const QString written = localFileName;
        // Must come before the delivery: with the connection still set, admit would refuse a
        // request started from inside the delegate's callback.
        atStatus ? endAtStatus() : endRequest();
        deliver([&](WebDAVDelegate& d) {
            switch (kind) {
            case State::ListDir: d.listDirSuccess(entries); break;
            case State::MakeDir: d.makeDirSuccess(); break;
            case State::DeleteFile: d.deleteFileSuccess(); break;
            case State::UploadFile: d.uploadFileSuccess(); break;
            case State::UploadData: d.uploadDataSuccess(); break;
            case State::DownloadFile: d.downloadFileSuccess(written); break;
            case State::MoveFile: d.moveFileSuccess(); break;
            }
        });
    }

    // The argument checks shared by every request, after its own: one request at a time, and
    // an address that makes a URL. Reports the refusal and answers none.
    std::optional<QUrl> admit(State kind, const QString& address)
    {
        // A second request is refused, not queued, and the running one is not disturbed. Draining
        // connections do not count.
        if (connection) {
            sendFailure(kind, localizedString(QStringLiteral("A connection is already open; close it")));
            return std::nullopt;
        }
        std::optional<QUrl> url = WebDavAddress::encodedUrl(address);
        if (!url)
            sendFailure(kind, invalidAddress());
        return url;
    }

    // The caller must have passed admit, since a connection still in the member would be replaced
    // here. The state is set before the start because the callbacks choose their branch by it, and
    // the session has to be in place before loading begins.
    void begin(State kind, URLRequest request)
    {
        state = kind;
        connection = std::make_unique<URLConnection>(std::move(request), this);
        connection->setSession(session);
        connection->start();
    }

    // Used for listing, creating, deleting and moving. Uploads and downloads build their requests
    // themselves, so globalTimeout does not apply to them.
    URLRequest timedRequest(const QUrl& url, const QByteArray& method) const
    {
        URLRequest request(url);
        request.httpMethod = method;
        request.timeoutInterval = globalTimeout;
        request.cachePolicy = foundation::URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
        return request;
    }

    // URLConnectionDelegate

    void connectionDidReceiveResponse(URLConnection& c, const URLResponse& response) override
    {
        // A response does not end a connection, so a stray one stays in draining here.
        if (stray(c, false))
            return;
        const int status = response.statusCode;
        // Both helpers drain the connection instead of destroying it, as an outcome taken at the
        // status requires.
        const auto succeedAtStatus = [this] { succeed({}, true); };
        const auto failAtStatus = [this](const QString& error) { fail(error, true); };
        switch (state) {
        case State::ListDir:
            // A multistatus, or a server's 200 that must then hold one.
            if (status == 207 || status == 200) {
                reader = std::make_unique<WebDavMultistatus::Reader>(listedPath);
                return;
            }
            // The request is settled here and no reader is made, so the body of an error page is
            // never parsed as a listing.
            failAtStatus(failedWith("Failed to get data from listDir", response));
            return;
        case State::MakeDir:
            // 405: the folder is there already.
            if (status == 201 || status == 405)
                succeedAtStatus();
            else
                failAtStatus(failedWith("Failed to create directory", response));
            return;
        case State::DeleteFile:
            if (status == 200 || status == 201 || status == 204)
                succeedAtStatus();
            else
                failAtStatus(failedWith("Failed to delete", response));
            return;
        case State::UploadFile:
        case State::UploadData:
            // 200 and 204 replace a file that was there.
            if (status == 200 || status == 201 || status == 204)
                succeedAtStatus();
            else
                failAtStatus(failedWith(state == State::UploadFile ? "Failed to upload file" : "Failed to upload data",
                                        response));
            return;
        case State::MoveFile:
            // 201 means that the destination was created. 412 is the server's answer when the
            // destination exists, because moveFile sends "Overwrite: F", so it gets a text of its
            // own.
            if (status == 201 || status == 204)
                succeedAtStatus();
            else if (status == 412)
                failAtStatus(localizedString(QStringLiteral("An entry of that name already exists"))
                             + QLatin1String(" (") + statusOf(response) + QLatin1Char(')'));
            else
                failAtStatus(failedWith("Failed to move", response));
            return;
        case State::DownloadFile:
            // Integer division accepts the whole 2xx range: 206 / 100 is 2, while 304 / 100 is 3
            // and fails.
            if (status / 100 != 2) {
                failAtStatus(failedWith("Failed to download file", response));
                return;
            }
            expectedContentLength = response.expectedContentLength;
            // QSaveFile writes to a temporary file, so a file already at that path keeps its
            // content until commit.
            download = std::make_unique<QSaveFile>(localFileName);
            // The error text is copied into the argument before fail destroys the file object. The
            // status was a good one here, so the connection is dropped at once and not drained.
            if (!download->open(QIODevice::WriteOnly))
                fail(download->errorString());
            return;
        }
    }

    void connectionDidReceiveData(URLConnection& c, const QByteArray& chunk) override
    {
        if (stray(c, false))
            return;
        // Data is used only once the response has created its reader or file; otherwise it is
        // ignored.
        if (state == State::ListDir && reader) {
            // A chunk the reader rejects ends the listing at once, without waiting for the rest.
            if (!reader->feed(chunk))
                fail(localizedString(QStringLiteral("Failed to get data from listDir")));
        } else if (state == State::DownloadFile && download) {
            // A short or failed write, as on a full disk, ends the download, and the partial file
            // is discarded with it.
            if (download->write(chunk) != chunk.size()) {
                fail(download->errorString());
                return;
            }
            // Reports the size of this chunk, not a running total: three chunks of 1000 bytes give
            // 1000 three times, and the delegate has to add them up.
            deliver([&](WebDAVDelegate& d) { d.downloadFileProgress(chunk.size()); });
        }
    }

    void connectionDidFinishLoading(URLConnection& c) override
    {
        // The connection has ended, so a stray one is removed from draining here.
        if (stray(c, true))
            return;
        if (state == State::ListDir) {
            // A listing succeeds only if the reader yields entries at the end. Without a reader
            // there is no result, and that is a failure too.
            std::optional<QList<remote::Entry>> entries = reader ? reader->finish() : std::nullopt;
            if (entries)
                succeed(*entries);
            else
                fail(localizedString(QStringLiteral("Failed to get data from listDir")));
        } else if (state == State::DownloadFile && download) {
            // commit moves the temporary file to its final name, so success is reported only after
            // the file is in place.
            if (download->commit())
                succeed();
            else
                fail(download->errorString());
        } else {
            // Creating, deleting, moving and uploading are settled at their status and then become
            // strays, so they get here only if the connection ended without one. A download that
            // never opened its file ends here as well.
            fail(localizedString(QStringLiteral("The server's answer ended without a result")));
        }
    }

    void connectionDidFailWithError(URLConnection& c, const URLError& error) override
    {
        // An error on a draining connection only lets it go; its outcome was reported at the
        // status and must not be followed by a second one.
        if (stray(c, true))
            return;
        if (error.code == URLError::UserCancelledAuthentication)
            fail(localizedString(QStringLiteral("The server refused the user name or password")));
        else
            fail(error.message);
    }

    // Once with the account's password, never again for the same request, and never without one.
    foundation::URLAuthenticationAnswer
    connectionDidReceiveAuthenticationChallenge(URLConnection& c, const foundation::URLAuthenticationChallenge& challenge) override
    {
        // The count is above zero when the server has already rejected these credentials, so the
        // same password is not sent again. Cancelling is also the answer for a stray connection.
        if (!stray(c, false) && challenge.previousFailureCount == 0 && !password.isEmpty())
            return foundation::URLAuthenticationAnswer::use({username, password});
        return foundation::URLAuthenticationAnswer::cancel();
    }

    void connectionDidSendBodyData(URLConnection& c, qint64, qint64 totalBytesWritten, qint64 totalBytesExpectedToWrite) override
    {
        if (stray(c, false))
            return;
        // A listing sends a body too, so the state is checked to keep its bytes out of the upload
        // progress. Unlike the download progress, these figures are totals. Both kinds of upload
        // report through the same call.
        if (state == State::UploadFile || state == State::UploadData)
            deliver([&](WebDAVDelegate& d) { d.uploadFileProgress(totalBytesWritten, totalBytesExpectedToWrite); });
    }

    // A redirected DELETE, MOVE, PUT or listing would come back as a GET whose 200 would
    // pass for success; only a download follows one, and the others fail with the status.
    std::optional<URLRequest> connectionWillSendRequest(URLConnection& c, const URLRequest& request,
                                                        const URLResponse&) override
    {
        // The redirected request is followed as it was proposed; returning none refuses the
        // redirect.
        if (!stray(c, false) && state == State::DownloadFile)
            return request;
        return std::nullopt;
    }

    // Keeps answers out of the cache, so that a later listing or download cannot be served from an
    // old copy.
    bool connectionWillCacheResponse(URLConnection&, const URLResponse&) override { return false; }
};

// A new client's session is fresh already, whatever the address.
WebDAV::WebDAV(const QString& username, const QString& password, [[maybe_unused]] const QString& address)
    : d(std::make_unique<Private>())
{
    d->username = username;
    d->password = password;
}

// Defined here because Private has to be a complete type where its owning pointer is destroyed.
WebDAV::~WebDAV() = default;

// Takes effect with the next request. An address that makes no URL leaves the present session in
// use.
void WebDAV::resetSession(const QString& address)
{
    // The request in flight keeps the session it started with.
    if (WebDavAddress::encodedUrl(address))
        d->session = std::make_shared<foundation::URLSession>();
}

WebDAVDelegate* WebDAV::delegate() const
{
    return d->delegate;
}

// The pointer is not owned, so a delegate that dies before the client must be cleared here first.
// Null is allowed and silences the reports.
void WebDAV::setDelegate(WebDAVDelegate* delegate)
{
    d->delegate = delegate;
}

const QString& WebDAV::username() const
{
    return d->username;
}

// The name and the password are read when a challenge arrives, not when a request is built, so a
// change also reaches a running request that has not been challenged yet.
void WebDAV::setUsername(const QString& username)
{
    d->username = username;
}

const QString& WebDAV::password() const
{
    return d->password;
}

// With an empty password a challenge is cancelled instead of answered.
void WebDAV::setPassword(const QString& password)
{
    d->password = password;
}

const QString& WebDAV::localFileName() const
{
    return d->localFileName;
}

qint64 WebDAV::expectedContentLength() const
{
    return d->expectedContentLength;
}

std::chrono::milliseconds WebDAV::globalTimeout() const
{
    return d->globalTimeout;
}

// Copied into each request as it is built, so a running request keeps the timeout it started with.
void WebDAV::setGlobalTimeout(std::chrono::milliseconds timeout)
{
    d->globalTimeout = timeout;
}

// Tells the kind of the latest request, whether or not it still runs; isBusy answers that.
WebDAV::ConnectionState WebDAV::connectionState() const
{
    return d->state;
}

// False already while the delegate hears an outcome, and also while settled replies are still
// draining.
bool WebDAV::isBusy() const
{
    return d->connection != nullptr;
}

void WebDAV::listDir(const QString& folder)
{
    // These checks come before admit, so a bad argument is reported as such even while another
    // request is running.
    if (folder.isEmpty())
        return d->sendFailure(State::ListDir, localizedString(QStringLiteral("Path length is zero")));
    if (!folder.endsWith(QLatin1Char('/')))
        return d->sendFailure(State::ListDir, localizedString(QStringLiteral("Path must end with a /")));
    const std::optional<QUrl> url = d->admit(State::ListDir, folder);
    if (!url)
        return;
    // Set only after admission, because a running listing's reader is made from this path when its
    // response arrives. An address without a readable path counts as the top folder.
    d->listedPath = WebDavAddress::readablePath(folder).value_or(QStringLiteral("/"));
    URLRequest request = d->timedRequest(*url, "PROPFIND");
    // Depth 1 asks for the folder and its direct children, not for the whole tree below it.
    request.setValue("1", "Depth");
    // Asks servers that know this header to leave out the properties they could not find, which
    // shortens the answer.
    request.setValue("T", "Brief");
    request.setValue("application/xml", "Content-Type");
    request.httpBody = kPropfindBody;
    d->begin(State::ListDir, std::move(request));
}

void WebDAV::makeDir(const QString& folder)
{
    if (const std::optional<QUrl> url = d->admit(State::MakeDir, folder))
        d->begin(State::MakeDir, d->timedRequest(*url, "MKCOL"));
}

// On a folder, a WebDAV DELETE covers everything inside it, so callers must not expect a folder
// with content to be refused.
void WebDAV::deleteFile(const QString& address)
{
    if (const std::optional<QUrl> url = d->admit(State::DeleteFile, address))
        d->begin(State::DeleteFile, d->timedRequest(*url, "DELETE"));
}

// Both arguments are addresses that must make a URL, the destination as well as the source.
void WebDAV::moveFile(const QString& from, const QString& toPath)
{
    const std::optional<QUrl> url = d->admit(State::MoveFile, from);
    if (!url)
        return;
    const std::optional<QUrl> destination = WebDavAddress::encodedUrl(toPath);
    // No connection has been made yet at this point, so the client stays free for the next
    // request.
    if (!destination)
        return d->sendFailure(State::MoveFile, invalidAddress());
    URLRequest request = d->timedRequest(*url, "MOVE");
    // A header can only carry the escaped form, so a blank in the name travels as "%20".
    request.setValue(destination->toEncoded(), "Destination");
    // An entry already at the destination is the user's, not ours to replace.
    request.setValue("F", "Overwrite");
    d->begin(State::MoveFile, std::move(request));
}

void WebDAV::uploadData(const QByteArray& bytes, const QString& destination)
{
    if (destination.isEmpty())
        return d->sendFailure(State::UploadData, localizedString(QStringLiteral("The destination path is missing")));
    // Empty data is refused here, whereas uploadFile does not test the size and lets an empty file
    // through.
    if (bytes.isEmpty())
        return d->sendFailure(State::UploadData, localizedString(QStringLiteral("Data is missing")));
    const std::optional<QUrl> url = d->admit(State::UploadData, destination);
    if (!url)
        return;
    URLRequest request(*url);
    request.httpMethod = "PUT";
    request.httpBody = bytes;
    d->begin(State::UploadData, std::move(request));
}

// Sends a local file as the body of a PUT. The file is checked before the address and before the
// busy test, so a missing file is reported first.
void WebDAV::uploadFile(const QString& localPath, const QString& destination)
{
    if (destination.isEmpty())
        return d->sendFailure(State::UploadFile, localizedString(QStringLiteral("The destination path is missing")));
    const QFileInfo file(localPath);
    if (localPath.isEmpty() || !file.exists())
        return d->sendFailure(State::UploadFile, localizedString(QStringLiteral("That file does not exist")));
    // A folder exists too, but has no content to send, so it is refused along with files that
    // cannot be read.
    if (!file.isFile() || !file.isReadable())
        return d->sendFailure(State::UploadFile, localizedString(QStringLiteral("Failed reading in file")));
    const std::optional<QUrl> url = d->admit(State::UploadFile, destination);
    if (!url)
        return;
    URLRequest request(*url);
    request.httpMethod = "PUT";
    // Only the path is handed over, so the file is not loaded into memory here and has to stay in
    // place during the upload.
    request.httpBodyFile = localPath;
    d->begin(State::UploadFile, std::move(request));
}

void WebDAV::downloadFile(const QString& localPath, const QString& source)
{
    if (source.isEmpty())
        return d->sendFailure(State::DownloadFile, localizedString(QStringLiteral("The source path is missing")));
    if (localPath.isEmpty())
        return d->sendFailure(State::DownloadFile, localizedString(QStringLiteral("The local path is missing")));
    const std::optional<QUrl> url = d->admit(State::DownloadFile, source);
    if (!url)
        return;
    // Changed only after admission: a download waiting for its response still reads this name to
    // open its file, and a refused call must not redirect it. The length is cleared so that the
    // previous download's value is not taken for this one's.
    d->localFileName = localPath;
    d->expectedContentLength = -1;
    URLRequest request(*url);
    request.cachePolicy = foundation::URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
    d->begin(State::DownloadFile, std::move(request));
}

// Reports an error as a failure of the request begun last, or of a listing if there was none. It
// does not end a request in flight, which still reports its own outcome.
void WebDAV::throwError(const QString& error)
{
    d->sendFailure(d->state, error);
}
