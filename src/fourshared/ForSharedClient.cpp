/*
 * Speaks the 4shared SOAP interface over HTTP, one request per call. Each start method builds a
 * request and hands it to an exchange, which judges the reply as HTTP; a reader then turns the
 * body into a value or an error for the caller's callback. The returned handle owns the exchange,
 * so it must be kept until the callback comes. An upload takes several calls: the form address
 * needs a data center and a session key, and the post needs that address and the identifier from
 * startUploadStartFile. The post does not use the common helper, since a failure there starts a
 * second request.
 */
#include "fourshared/ForSharedClient.h"

#include "platform/clients/ForSharedSettings.h"

#include <QFile>
#include <QObject>
#include <QTimer>

#include <utility>

namespace fourshared {

using foundation::URLConnection;
using foundation::URLError;
using foundation::URLRequest;
using foundation::URLResponse;

namespace {

const QString kEndpointPath = QStringLiteral("/jax2/DesktopApp");

// A listing of tens of thousands of entries is a few MiB; anything far beyond is not a reply of
// the service and must not fill the memory.
constexpr qsizetype kMaxReplyBytes = qsizetype(64) << 20;

ForSharedError failure(ForSharedError::Kind kind, QString reason, QString refusal = {})
{
    return ForSharedError{kind, std::move(reason), std::move(refusal)};
}

ForSharedError unreadable()
{
    return failure(ForSharedError::BadReply, QStringLiteral("The service's reply is not the SOAP answer expected."));
}

// The service's text is kept twice: inside the full sentence, and bare in the third field for a
// caller that wants only the service's own words.
ForSharedError refused(QString text)
{
    return failure(ForSharedError::Refused, QStringLiteral("The service refused: %1").arg(text), text);
}

// The password never leaves in a reason, whatever a lower layer put in its words.
QString scrubbed(QString text, const QStringList& secrets)
{
    // An empty secret is skipped because replacing an empty string matches at every position and
    // would scatter the mark through the whole text.
    for (const QString& secret : secrets)
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("…"));
    return text;
}

using Outcome = std::expected<QByteArray, ForSharedError>;

bool isWebURL(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

// How one exchange is carried beyond a SOAP call's defaults.
struct ExchangeOptions {
    // Where the body goes instead of memory; removed unless the exchange succeeds.
    QString targetPath;
    // The most kept in memory; beyond it the reply fails as BadReply.
    qsizetype maxBytes = kMaxReplyBytes;
    // Redirects to web addresses are followed (downloads); otherwise the 3xx itself is the answer
    // (a request carrying the password goes to its address and nowhere else).
    bool followRedirects = false;
    // The body's bytes received against its announced length.
    ForSharedProgress received;
    // The request's body sent against its whole length.
    ForSharedProgress sent;
};

// One request and its reply, judged as HTTP: a 2xx answer, whole. What the service said is read
// by the call's reader.
class Exchange final : public foundation::URLConnectionDelegate {
public:
    // Only stores its parts; the request goes out in start(). The owner can therefore put the
    // exchange in place before any callback can reach it.
    Exchange(URLRequest request, QStringList secrets, std::function<void(Outcome)> finished,
             ExchangeOptions options = {})
        : m_connection(std::move(request), this)
        , m_secrets(std::move(secrets))
        , m_finished(std::move(finished))
        , m_options(std::move(options))
    {
    }
    // Destroying an unfinished exchange is how a call is abandoned: the connection stops, a partly
    // written download is removed, and the callback is not called.
    ~Exchange() override
    {
        m_connection.cancel();
        dropTarget();
    }

    void start()
    {
        // The target is opened before the request goes out, so an unwritable path costs no
        // traffic.
        if (!m_options.targetPath.isEmpty()) {
            m_target.setFileName(m_options.targetPath);
            if (!m_target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                const QString reason = QStringLiteral("The download cannot be written: %1").arg(m_target.errorString());
                // Reported from the event loop, not from here: otherwise the callback would run
                // before the caller has received its handle. With m_context as the receiver,
                // destroying the exchange drops the pending report.
                QTimer::singleShot(0, &m_context, [this, reason] {
                    finish(std::unexpected(failure(ForSharedError::Network, reason)));
                });
                return;
            }
        }
        m_connection.start();
    }

    void connectionDidReceiveResponse(URLConnection&, const URLResponse& response) override
    {
        // Each response starts from nothing. Should a second one arrive on the same connection,
        // bytes of the first must not stay in the body, the file or the count that is later held
        // against the announced length.
        m_response = response;
        m_body.clear();
        m_received = 0;
        if (m_target.isOpen()) {
            m_target.resize(0);
            m_target.seek(0);
        }
    }

    void connectionDidReceiveData(URLConnection&, const QByteArray& chunk) override
    {
        // Counted for both destinations, since the progress and the final length check rely on
        // this number and not on the size of the body, which stays empty for a download to a file.
        m_received += chunk.size();
        if (m_target.isOpen()) {
            // A short write counts as failure too. Finishing here cancels the connection and
            // removes the partial file.
            if (m_target.write(chunk) != chunk.size())
                return finish(std::unexpected(failure(
                    ForSharedError::Network,
                    QStringLiteral("The download cannot be written: %1").arg(m_target.errorString()))));
        } else {
            // Tested before appending, so the body never grows past the limit: with a limit of 100
            // and 90 bytes held, a chunk of 10 is taken and one of 11 fails. Downloads to a file
            // do not pass this test.
            if (m_body.size() + chunk.size() > m_options.maxBytes)
                return finish(std::unexpected(
                    failure(ForSharedError::BadReply, QStringLiteral("The service's reply is too large."))));
            m_body += chunk;
        }
        // Called after the chunk is stored, so reported bytes are bytes kept. The second number is
        // negative when no length was announced.
        if (m_options.received)
            m_options.received(m_received, m_response.expectedContentLength);
    }

    void connectionDidSendBodyData(URLConnection&, qint64, qint64 totalBytesWritten,
                                   qint64 totalBytesExpectedToWrite) override
    {
        if (m_options.sent)
            m_options.sent(totalBytesWritten, totalBytesExpectedToWrite);
    }

    std::optional<URLRequest> connectionWillSendRequest(URLConnection&, const URLRequest& request,
                                                        const URLResponse&) override
    {
        // Returning the request lets the redirect go on; nullopt leaves the 3xx as the reply,
        // which then fails the status check in connectionDidFinishLoading as BadReply.
        if (m_options.followRedirects && isWebURL(request.url))
            return request;
        return std::nullopt;
    }

    bool connectionWillCacheResponse(URLConnection&, const URLResponse&) override { return false; }

    void connectionDidFailWithError(URLConnection&, const URLError& error) override
    {
        // Timeouts get a kind of their own so that a caller can tell a slow service from an
        // unreachable one. The connection's own message may quote the request, hence the scrubbing
        // below.
        if (error.code == URLError::TimedOut)
            return finish(std::unexpected(
                failure(ForSharedError::TimedOut, QStringLiteral("The service did not answer in time."))));
        finish(std::unexpected(
            failure(ForSharedError::Network,
                    QStringLiteral("The service could not be reached: %1").arg(scrubbed(error.message, m_secrets)))));
    }

    void connectionDidFinishLoading(URLConnection&) override
    {
        // Integer division keeps the class of the status: 204 gives 2 and passes, 302 gives 3 and
        // 500 gives 5, and both fail. The body of such an answer may already be in the target
        // file; finish removes it.
        if (m_response.statusCode / 100 != 2)
            return finish(std::unexpected(failure(
                ForSharedError::BadReply,
                scrubbed(QStringLiteral("The service answered %1 %2.")
                             .arg(QString::number(m_response.statusCode), m_response.reasonPhrase)
                             .trimmed(),
                         m_secrets))));
        // A coded body arrives decoded, so its length is not the announced one.
        const qint64 announced = m_response.expectedContentLength;
        // With 1000 bytes announced and 800 received the reply is cut short and fails, although
        // the connection ended normally. A negative length means none was announced, and nothing
        // can be compared.
        if (announced >= 0 && m_received != announced
            && m_response.valueForHTTPHeaderField("Content-Encoding").isEmpty())
            return finish(std::unexpected(
                failure(ForSharedError::Network,
                        QStringLiteral("The connection closed after %1 of %2 bytes.").arg(m_received).arg(announced))));
        if (m_target.isOpen()) {
            // Writes may still sit in the file's buffer, so a full disk can first show here. The
            // flush has to succeed before the file is declared kept.
            if (!m_target.flush()) {
                return finish(std::unexpected(failure(
                    ForSharedError::Network,
                    QStringLiteral("The download cannot be written: %1").arg(m_target.errorString()))));
            }
            m_target.close();
            // Must be set before finish, whose callback may destroy this exchange: the destructor
            // would otherwise delete the completed download.
            m_kept = true;
        }
        // For a download to a file the body is empty; success alone is the message.
        finish(std::move(m_body));
    }

private:
    void dropTarget()
    {
        // m_kept means there is nothing left to remove, either because the download succeeded or
        // because the removal is done. Without the second case the destructor could later delete a
        // new download written to the same path.
        if (m_kept || m_options.targetPath.isEmpty())
            return;
        m_target.close();
        QFile::remove(m_options.targetPath);
        m_kept = true; // once
    }

    // The last thing done: the receiver may destroy this exchange.
    void finish(Outcome outcome)
    {
        // The order matters: the connection is silenced first, then the partial file goes, and
        // only then is the receiver told, so it can start again with the same path at once.
        m_connection.cancel();
        if (!outcome)
            dropTarget();
        // A second finish ends here, because the first one took the callback away.
        if (!m_finished)
            return;
        // Moved into a local so that the function object outlives the exchange if the receiver
        // destroys it during the call. No member may be touched after the next line.
        auto finished = std::exchange(m_finished, nullptr);
        finished(std::move(outcome));
    }

    URLConnection m_connection;
    QStringList m_secrets;
    std::function<void(Outcome)> m_finished;
    ExchangeOptions m_options;
    URLResponse m_response;
    QByteArray m_body;
    QFile m_target;
    qint64 m_received = 0;
    bool m_kept = false;
    // Receiver of the timer in start(); its destruction cancels a report still waiting.
    QObject m_context;
};

// The handle for calls of a single request. It owns the exchange, so dropping the handle ends the
// request.
class Call final : public ForSharedCall {
public:
    std::unique_ptr<Exchange> exchange;
};

// --- readers of the replies --------------------------------------------------------------------

ForSharedResult<SoapNode> returnOf(const QByteArray& body)
{
    // Separates a body that is no SOAP answer, which is BadReply, from an answer whose content the
    // calling reader will judge.
    std::optional<SoapNode> found = Soap::soapReturnFromData(body);
    if (!found)
        return std::unexpected(unreadable());
    return std::move(*found);
}

// For calls that answer with an empty text on success. Any text is the service's explanation of
// its refusal and is passed on as such.
ForSharedResult<void> readEmptyReturn(const QByteArray& body)
{
    auto found = returnOf(body);
    if (!found)
        return std::unexpected(found.error());
    const QString text = found->stringValue();
    if (!text.isEmpty())
        return std::unexpected(refused(text));
    return {};
}

ForSharedResult<File> readRecord(const QByteArray& body)
{
    auto found = returnOf(body);
    if (!found)
        return std::unexpected(found.error());
    // A well-formed answer without a usable record becomes NoRecord and not BadReply, so a caller
    // can tell a folder it did not get from a broken reply.
    std::optional<File> file = SharedSoap::fileValue(*found);
    if (!file)
        return std::unexpected(
            failure(ForSharedError::NoRecord, QStringLiteral("The service's reply holds no readable folder.")));
    return std::move(*file);
}

ForSharedResult<QList<File>> readItems(const QByteArray& body)
{
    auto found = returnOf(body);
    if (!found)
        return std::unexpected(found.error());
    // An answer that holds no list is read as an empty folder. Only a body that is not SOAP fails.
    return SharedSoap::filesValue(*found).value_or(QList<File>());
}

ForSharedResult<void> readDone(const QByteArray& body)
{
    // Being a SOAP response is enough; the value inside is not looked at.
    if (!Soap::soapResponseFromData(body))
        return std::unexpected(unreadable());
    return {};
}

// The number the call returns, when it is above `least`.
template <qint64 least>
ForSharedResult<qint64> readNumberAbove(const QByteArray& body)
{
    auto found = returnOf(body);
    if (!found)
        return std::unexpected(found.error());
    const qint64 value = Soap::unsignedIntegerValue(*found);
    // The bound itself is refused: with least 2, an answer of 2 becomes a refusal reading "2",
    // while 3 is returned. Zero and negative numbers fall below both bounds in use, 0 and 2.
    if (value <= least)
        return std::unexpected(refused(QString::number(value)));
    return value;
}

ForSharedResult<void> readRenamed(const QByteArray& body)
{
    // Shares the rule for identifiers, any number above 0 being success, and drops the number,
    // which a rename's caller has no use for.
    auto number = readNumberAbove<0>(body);
    if (!number)
        return std::unexpected(number.error());
    return {};
}

// Refuses no number, 0 and negative ones included. Judging it, as hasRoomFor does, is left to the
// caller.
ForSharedResult<qint64> readNumber(const QByteArray& body)
{
    auto found = returnOf(body);
    if (!found)
        return std::unexpected(found.error());
    return Soap::unsignedIntegerValue(*found);
}

ForSharedResult<QString> readNonEmptyText(const QByteArray& body)
{
    auto found = returnOf(body);
    if (!found)
        return std::unexpected(found.error());
    QString text = found->stringValue();
    // Here the empty text is the refusal, the reverse of readEmptyReturn, so the error carries no
    // words of the service.
    if (text.isEmpty())
        return std::unexpected(refused(text));
    return text;
}

// An address the service hands out for us to fetch or post to. Only the web's schemes: any other
// would have the connection read or write something local.
ForSharedResult<QUrl> readWebAddress(const QByteArray& body)
{
    auto text = readNonEmptyText(body);
    if (!text)
        return std::unexpected(text.error());
    const QUrl url(text->trimmed(), QUrl::TolerantMode);
    // Text that is no web address is treated as the service's message and reported untrimmed, in
    // its own words.
    if (!isWebURL(url))
        return std::unexpected(refused(*text));
    return url;
}

// The form address must also begin with "http" as written.
ForSharedResult<QUrl> readFormAddress(const QByteArray& body)
{
    auto text = readNonEmptyText(body);
    if (!text)
        return std::unexpected(text.error());
    if (!text->startsWith(u"http"))
        return std::unexpected(refused(*text));
    return readWebAddress(body);
}

// Common path of the calls made of one request. T is what the caller receives; `read` produces it
// from the body and sees only complete 2xx replies, while transport errors reach `done` without
// passing through it.
template <typename T>
std::unique_ptr<ForSharedCall> startExchange(URLRequest request, std::chrono::milliseconds timeout,
                                             QStringList secrets, std::function<ForSharedResult<T>(const QByteArray&)> read,
                                             ForSharedDone<T> done, ExchangeOptions options = {})
{
    // Set here for each request, so the readers and request builders need not know about timeouts.
    request.timeoutInterval = timeout;
    auto call = std::make_unique<Call>();
    call->exchange = std::make_unique<Exchange>(
        std::move(request), std::move(secrets),
        [read = std::move(read), done = std::move(done)](Outcome outcome) {
            if (!outcome)
                return done(std::unexpected(std::move(outcome.error())));
            done(read(*outcome));
        },
        std::move(options));
    // Started only once the handle owns the exchange. The callback may let go of that handle,
    // which finish allows for.
    call->exchange->start();
    return call;
}

QString idText(qint64 id) { return QString::number(id); }

} // namespace

ForSharedClient::Endpoints ForSharedClient::endpointsFromSettings()
{
    return {clients::ForSharedSettings::apiAddress(), clients::ForSharedSettings::serviceNamespace()};
}

QUrl ForSharedClient::signUpURL()
{
    QUrl url = clients::ForSharedSettings::webAddress();
    url.setPath(QStringLiteral("/signup.jsp"));
    return url;
}

// The settings are read once, at this point; a later change reaches only clients made afterwards.
ForSharedClient::ForSharedClient(QString login, QString password)
    : ForSharedClient(endpointsFromSettings(), std::move(login), std::move(password))
{
}

ForSharedClient::ForSharedClient(Endpoints endpoints, QString login, QString password)
    : m_endpoints(std::move(endpoints))
    , m_login(std::move(login))
    , m_password(std::move(password))
{
}

// Applies to calls started from now on. A running call has its own copy of the earlier value.
void ForSharedClient::setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
std::chrono::milliseconds ForSharedClient::timeout() const { return m_timeout; }

SoapEndpoint ForSharedClient::soapEndpoint() const
{
    QUrl url = m_endpoints.api;
    url.setPath(kEndpointPath);
    return {url, m_endpoints.serviceNamespace};
}

std::unique_ptr<ForSharedCall> ForSharedClient::startLogin(ForSharedDone<void> done) const
{
    // Checks the account and stores nothing from the answer: the calls for the account each send
    // login and password again.
    return startExchange<void>(NSURLRequestSoap::soapRequestWithFunction(soapEndpoint(), QStringLiteral("login"),
                                                                         m_login, m_password),
                               m_timeout, {m_password}, readEmptyReturn, std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startGetRoot(ForSharedDone<File> done) const
{
    return startExchange<File>(NSURLRequestSoap::soapRequestWithFunction(soapEndpoint(), QStringLiteral("getRoot"),
                                                                         m_login, m_password),
                               m_timeout, {m_password}, readRecord, std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startGetItems(qint64 folderId, ForSharedDone<QList<File>> done) const
{
    return startExchange<QList<File>>(NSURLRequestSoap::soapRequestWithFunction(
                                          soapEndpoint(), QStringLiteral("getItems"), m_login, m_password,
                                          idText(folderId)),
                                      m_timeout, {m_password}, readItems, std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startGetDirInfo(qint64 folderId, ForSharedDone<File> done) const
{
    return startExchange<File>(NSURLRequestSoap::soapRequestWithFunction(soapEndpoint(),
                                                                         QStringLiteral("getDirInfo"), m_login,
                                                                         m_password, idText(folderId)),
                               m_timeout, {m_password}, readRecord, std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startDelete(const File& entry, ForSharedDone<void> done) const
{
    // The service has separate functions for folders and files, so the kind must come from the
    // entry; the identifier sent is a bare number that does not tell them apart.
    const QString function = entry.isDir() ? QStringLiteral("deleteFolder") : QStringLiteral("deleteFile");
    // Read by readDone, so an answered request counts as deleted whatever value came back.
    return startExchange<void>(NSURLRequestSoap::soapRequestWithFunction(soapEndpoint(), function, m_login,
                                                                         m_password, idText(entry.Id())),
                               m_timeout, {m_password}, readDone, std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startRename(const File& entry, const QString& newName,
                                                            ForSharedDone<void> done) const
{
    // Chosen by the entry's kind as in startDelete, but here the returned number is judged: 0 or
    // less is a refusal.
    const QString function = entry.isDir() ? QStringLiteral("renameFolder") : QStringLiteral("renameFile");
    return startExchange<void>(NSURLRequestSoap::soapRequestWithFunction(
                                   soapEndpoint(), function, QStringList{m_login, m_password, idText(entry.Id()), newName}),
                               m_timeout, {m_password}, readRenamed, std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startPasteFilesDirs(qint64 targetFolderId,
                                                                    const QList<qint64>& fileIds,
                                                                    const QList<qint64>& dirIds,
                                                                    ForSharedDone<void> done) const
{
    // Files and folders go as two lists in one request, and there is a single outcome for the
    // whole batch. A refusal does not tell the caller which of the entries it concerns.
    return startExchange<void>(
        NSURLRequestSoap::soapRequestWithFunction(
            soapEndpoint(), QStringLiteral("pasteFilesDirs"),
            QStringList{m_login, m_password, idText(targetFolderId), QStringLiteral("false")}, fileIds, dirIds),
        m_timeout, {m_password}, readEmptyReturn, std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startCreateNewFolder(qint64 parentId, const QString& name,
                                                                     ForSharedDone<qint64> done) const
{
    // 1 and 2 are refusals, not identifiers.
    return startExchange<qint64>(NSURLRequestSoap::soapRequestWithFunction(
                                     soapEndpoint(), QStringLiteral("createNewFolder"),
                                     QStringList{m_login, m_password, idText(parentId), name}),
                                 m_timeout, {m_password}, readNumberAbove<2>, std::move(done));
}

// A negative answer counts as no limit. For a file of 500 bytes, -1 and 500 leave room, while 499
// and 0 do not.
bool ForSharedClient::hasRoomFor(qint64 answer, qint64 fileSize) { return answer < 0 || answer >= fileSize; }

std::unique_ptr<ForSharedCall> ForSharedClient::startGetFreeSpace(ForSharedDone<qint64> done) const
{
    return startExchange<qint64>(NSURLRequestSoap::soapRequestWithFunction(
                                     soapEndpoint(), QStringLiteral("getFreeSpace"), m_login, m_password),
                                 m_timeout, {m_password}, readNumber, std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startGetMaxFileSize(ForSharedDone<qint64> done) const
{
    return startExchange<qint64>(NSURLRequestSoap::soapRequestWithFunction(
                                     soapEndpoint(), QStringLiteral("getMaxFileSize"), m_login, m_password),
                                 m_timeout, {m_password}, readNumber, std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startUploadStartFile(const QString& fileName, qint64 fileSize,
                                                                     ForSharedDone<qint64> done) const
{
    // The number returned is the identifier startFormUpload needs, both for its form and for
    // removing the file again if the post fails.
    return startExchange<qint64>(NSURLRequestSoap::soapRequestWithFunction(
                                     soapEndpoint(), QStringLiteral("uploadStartFile"),
                                     QStringList{m_login, m_password, QStringLiteral("-1"), fileName,
                                                 QString::number(fileSize)}),
                                 m_timeout, {m_password}, readNumberAbove<0>, std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startCreateUploadSessionKey(ForSharedDone<QString> done) const
{
    return startExchange<QString>(NSURLRequestSoap::soapRequestWithFunction(
                                      soapEndpoint(), QStringLiteral("createUploadSessionKey"), m_login, m_password,
                                      QStringLiteral("-1")),
                                  m_timeout, {m_password}, readNonEmptyText, std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startGetNewFileDataCenter(ForSharedDone<qint64> done) const
{
    return startExchange<qint64>(NSURLRequestSoap::soapRequestWithFunction(
                                     soapEndpoint(), QStringLiteral("getNewFileDataCenter"),
                                     QStringList{m_login, m_password}),
                                 m_timeout, {m_password}, readNumberAbove<0>, std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startGetUploadFormUrl(qint64 dataCenter, const QString& sessionKey,
                                                                      ForSharedDone<QUrl> done) const
{
    // The only SOAP call here without login and password: the session key takes their place. The
    // key is therefore listed as a secret too, to be struck from connection errors and status
    // lines.
    return startExchange<QUrl>(NSURLRequestSoap::soapRequestWithFunction(
                                   soapEndpoint(), QStringLiteral("getUploadFormUrl"),
                                   QStringList{idText(dataCenter), sessionKey}),
                               m_timeout, {m_password, sessionKey}, readFormAddress, std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startGetDirectLink(const QString& link, ForSharedDone<QUrl> done) const
{
    // The address returned is fetched by a request of its own, so readWebAddress has to limit it
    // to http and https before it reaches the caller.
    return startExchange<QUrl>(NSURLRequestSoap::soapRequestWithFunction(
                                   soapEndpoint(), QStringLiteral("getDirectLink"),
                                   QStringList{m_login, m_password, link}),
                               m_timeout, {m_password}, readWebAddress, std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startGetPreviewLink(qint64 fileId, ForSharedDone<QUrl> done) const
{
    return startExchange<QUrl>(NSURLRequestSoap::soapRequestWithFunction(soapEndpoint(),
                                                                         QStringLiteral("getPreviewLink"), m_login,
                                                                         m_password, idText(fileId)),
                               m_timeout, {m_password}, readWebAddress, std::move(done));
}

namespace {

// The form's reply names the file it made as `value="…"`; without it the file keeps the
// identifier "uploadStartFile" gave.
qint64 uploadedIdFromReply(const QByteArray& reply, qint64 started)
{
    // Only the first "value=" of the reply is considered.
    const qsizetype at = reply.indexOf("value=");
    if (at < 0)
        return started;
    // Seven characters are skipped, six of "value=" and one quote: in `value="12345"` found at 0
    // the piece starts at the 1. Its 32 characters are more than the 19 digits a qint64 can have.
    const qint64 id = Soap::integerFromText(QString::fromLatin1(reply.mid(at + 7, 32)));
    // A value that yields no positive number is treated like a missing one.
    return id > 0 ? id : started;
}

// The post, and after a failed one the removal of the file the service started for it.
class FormUploadCall final : public ForSharedCall {
public:
    // The post stays in place while the removal runs, because the removal is created from within
    // the post's own callback.
    std::unique_ptr<Exchange> post;
    std::unique_ptr<Exchange> removal;
};

// Replies of the service beyond the form's small page are not expected.
constexpr qsizetype kMaxFormReplyBytes = qsizetype(1) << 20;
// A thumbnail's picture; anything larger is not one.
constexpr qsizetype kMaxImageBytes = qsizetype(16) << 20;

} // namespace

std::unique_ptr<ForSharedCall> ForSharedClient::startFormUpload(const QUrl& formUrl, qint64 uploadedFileId,
                                                                const QString& sourcePath, const QString& fileName,
                                                                const QString& contentType, ForSharedProgress progress,
                                                                ForSharedDone<qint64> done) const
{
    // The mark separates the parts of the form and must not occur in the file's bytes, which is
    // why it is random.
    const QString mark = foundation::randomFormBoundary();
    URLRequest request(formUrl);
    request.httpMethod = "POST";
    request.timeoutInterval = m_timeout;
    request.setValue(QStringLiteral("multipart/form-data;boundary=%1").arg(mark).toLatin1(), "Content-Type");
    // The four values go into one arg call, which fills the places in a single pass: a file named
    // "50%1.txt" is not mistaken for a placeholder. A quote or line break in a name would break
    // the part's header, hence formHeaderSafe.
    const QByteArray head = QStringLiteral("--%1\r\n"
                                           "Content-Disposition:form-data;resumableFileId=\"%2\"; "
                                           "resumableFirstByte=\"0\";name=\"file_name\";filename=\"%3\"\r\n"
                                           "Content-type:%4\r\n\r\n")
                                .arg(mark, QString::number(uploadedFileId), foundation::formHeaderSafe(fileName),
                                     foundation::formHeaderSafe(contentType))
                                .toUtf8();
    const QByteArray tail = QStringLiteral("\r\n--%1--\r\n").arg(mark).toUtf8();
    // Head, file and tail are sent in this order as one body. The file is given by its path and is
    // not read into memory here, so it must stay in place until the post is over.
    request.httpBodyPieces = {{head, {}}, {{}, sourcePath}, {tail, {}}};

    auto call = std::make_unique<FormUploadCall>();
    // A plain pointer, because the callback is stored in an exchange that the call itself owns; an
    // owning pointer there would keep the call alive in a circle.
    FormUploadCall* self = call.get();
    // Built before the post starts, with copies of the timeout and secrets below, so that the
    // callback needs nothing from the client, which may be gone when the post fails.
    const URLRequest removal = NSURLRequestSoap::soapRequestWithFunction(
        soapEndpoint(), QStringLiteral("deleteFile"), m_login, m_password, idText(uploadedFileId));
    const std::chrono::milliseconds timeout = m_timeout;
    const QStringList secrets{m_password};
    ExchangeOptions options;
    options.maxBytes = kMaxFormReplyBytes;
    // Counts the whole body, including the form's head and tail, so the total is slightly larger
    // than the file.
    options.sent = std::move(progress);
    self->post = std::make_unique<Exchange>(
        std::move(request), secrets,
        [self, removal, timeout, secrets, uploadedFileId, done = std::move(done)](Outcome outcome) mutable {
            // Any complete 2xx reply is a success; the started identifier serves when the page
            // names no other.
            if (outcome)
                return done(uploadedIdFromReply(*outcome, uploadedFileId));
            // Whatever the removal answers, the upload failed for the post's reason.
            URLRequest request = removal;
            request.timeoutInterval = timeout;
            // The caller hears of the failure only when the removal has ended, which can take up
            // to another timeout. Dropping the handle in between cancels the removal, and no
            // callback comes.
            self->removal = std::make_unique<Exchange>(
                std::move(request), secrets,
                [error = std::move(outcome.error()), done = std::move(done)](Outcome) {
                    done(std::unexpected(error));
                });
            // Last statement on purpose: nothing of the call is used after the removal is under
            // way.
            self->removal->start();
        },
        std::move(options));
    self->post->start();
    return call;
}

std::unique_ptr<ForSharedCall> ForSharedClient::startDownload(const QUrl& url, const QString& targetPath,
                                                              ForSharedProgress progress,
                                                              ForSharedDone<void> done) const
{
    ExchangeOptions options;
    // An existing file at this path is emptied when the call starts, and the path is removed on
    // failure or when the handle is dropped. Only a successful call leaves a file there.
    options.targetPath = targetPath;
    // Redirects may be followed because this request carries neither login nor password; the
    // password is passed below only to be scrubbed from reasons.
    options.followRedirects = true;
    options.received = std::move(progress);
    // The reader has nothing to look at, since the body is already on disk and its length has been
    // checked.
    return startExchange<void>(URLRequest(url), m_timeout, {m_password},
                               [](const QByteArray&) -> ForSharedResult<void> { return {}; }, std::move(done),
                               std::move(options));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startFetchImage(const QUrl& url, ForSharedDone<QByteArray> done) const
{
    ExchangeOptions options;
    // A smaller limit than for SOAP replies; a larger body ends as BadReply.
    options.maxBytes = kMaxImageBytes;
    options.followRedirects = true;
    // The bytes are handed over as they came; whether they form a picture is left to the receiver
    // to find out.
    return startExchange<QByteArray>(URLRequest(url), m_timeout, {m_password},
                                     [](const QByteArray& body) -> ForSharedResult<QByteArray> { return body; },
                                     std::move(done), std::move(options));
}

} // namespace fourshared
