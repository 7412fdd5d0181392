#include "fourshared/ForSharedClient.h"

#include "platform/clients/ForSharedSettings.h"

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

ForSharedError refused(QString text)
{
    return failure(ForSharedError::Refused, QStringLiteral("The service refused: %1").arg(text), text);
}

// The password never leaves in a reason, whatever a lower layer put in its words.
QString scrubbed(QString text, const QStringList& secrets)
{
    for (const QString& secret : secrets)
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("…"));
    return text;
}

using Outcome = std::expected<QByteArray, ForSharedError>;

// One POST and its reply, judged as HTTP: what the service said is read by the call's reader.
class Exchange final : public foundation::URLConnectionDelegate {
public:
    Exchange(URLRequest request, QStringList secrets, std::function<void(Outcome)> finished)
        : m_connection(std::move(request), this)
        , m_secrets(std::move(secrets))
        , m_finished(std::move(finished))
    {
    }
    ~Exchange() override { m_connection.cancel(); }

    void start() { m_connection.start(); }

    void connectionDidReceiveResponse(URLConnection&, const URLResponse& response) override
    {
        m_response = response;
        m_body.clear();
    }

    void connectionDidReceiveData(URLConnection&, const QByteArray& chunk) override
    {
        if (m_body.size() + chunk.size() > kMaxReplyBytes)
            return finish(
                std::unexpected(failure(ForSharedError::BadReply, QStringLiteral("The service's reply is too large."))));
        m_body += chunk;
    }

    // The body holds the password: it goes to the endpoint and nowhere else.
    std::optional<URLRequest> connectionWillSendRequest(URLConnection&, const URLRequest&,
                                                        const URLResponse&) override
    {
        return std::nullopt;
    }

    bool connectionWillCacheResponse(URLConnection&, const URLResponse&) override { return false; }

    void connectionDidFailWithError(URLConnection&, const URLError& error) override
    {
        if (error.code == URLError::TimedOut)
            return finish(std::unexpected(
                failure(ForSharedError::TimedOut, QStringLiteral("The service did not answer in time."))));
        finish(std::unexpected(
            failure(ForSharedError::Network,
                    QStringLiteral("The service could not be reached: %1").arg(scrubbed(error.message, m_secrets)))));
    }

    void connectionDidFinishLoading(URLConnection&) override
    {
        if (m_response.statusCode / 100 != 2)
            return finish(std::unexpected(failure(
                ForSharedError::BadReply,
                scrubbed(QStringLiteral("The service answered %1 %2.")
                             .arg(QString::number(m_response.statusCode), m_response.reasonPhrase)
                             .trimmed(),
                         m_secrets))));
        finish(std::move(m_body));
    }

private:
    // The last thing done: the receiver may destroy this exchange.
    void finish(Outcome outcome)
    {
        m_connection.cancel();
        if (!m_finished)
            return;
        auto finished = std::exchange(m_finished, nullptr);
        finished(std::move(outcome));
    }

    URLConnection m_connection;
    QStringList m_secrets;
    std::function<void(Outcome)> m_finished;
    URLResponse m_response;
    QByteArray m_body;
};

class Call final : public ForSharedCall {
public:
    std::unique_ptr<Exchange> exchange;
};

template <typename T>
using Reader = ForSharedResult<T> (*)(const QByteArray& body);

// --- readers of the replies --------------------------------------------------------------------

ForSharedResult<SoapNode> returnOf(const QByteArray& body)
{
    std::optional<SoapNode> found = Soap::soapReturnFromData(body);
    if (!found)
        return std::unexpected(unreadable());
    return std::move(*found);
}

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
    return SharedSoap::filesValue(*found).value_or(QList<File>());
}

ForSharedResult<void> readDone(const QByteArray& body)
{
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
    if (value <= least)
        return std::unexpected(refused(QString::number(value)));
    return value;
}

ForSharedResult<void> readRenamed(const QByteArray& body)
{
    auto number = readNumberAbove<0>(body);
    if (!number)
        return std::unexpected(number.error());
    return {};
}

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
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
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

template <typename T>
std::unique_ptr<ForSharedCall> startExchange(URLRequest request, std::chrono::milliseconds timeout,
                                             QStringList secrets, Reader<T> read, ForSharedDone<T> done)
{
    request.timeoutInterval = timeout;
    auto call = std::make_unique<Call>();
    call->exchange = std::make_unique<Exchange>(std::move(request), std::move(secrets),
                                                [read, done = std::move(done)](Outcome outcome) {
                                                    if (!outcome)
                                                        return done(std::unexpected(std::move(outcome.error())));
                                                    done(read(*outcome));
                                                });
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
    const QString function = entry.isDir() ? QStringLiteral("deleteFolder") : QStringLiteral("deleteFile");
    return startExchange<void>(NSURLRequestSoap::soapRequestWithFunction(soapEndpoint(), function, m_login,
                                                                         m_password, idText(entry.Id())),
                               m_timeout, {m_password}, readDone, std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startRename(const File& entry, const QString& newName,
                                                            ForSharedDone<void> done) const
{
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
    return startExchange<QUrl>(NSURLRequestSoap::soapRequestWithFunction(
                                   soapEndpoint(), QStringLiteral("getUploadFormUrl"),
                                   QStringList{idText(dataCenter), sessionKey}),
                               m_timeout, {m_password, sessionKey}, readFormAddress, std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startGetDirectLink(const QString& link, ForSharedDone<QUrl> done) const
{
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

// Not built yet: answers Network on a later turn, unless cancelled first.
template <typename T>
std::unique_ptr<ForSharedCall> notBuiltYet(ForSharedDone<T> done)
{
    class Pending final : public ForSharedCall {
    public:
        explicit Pending(ForSharedDone<T> done)
        {
            QTimer::singleShot(0, &m_context, [done = std::move(done)] {
                done(std::unexpected(failure(ForSharedError::Network, QStringLiteral("not built yet"))));
            });
        }

    private:
        QObject m_context;
    };
    return std::make_unique<Pending>(std::move(done));
}

} // namespace

std::unique_ptr<ForSharedCall> ForSharedClient::startFormUpload(const QUrl&, qint64, const QString&, const QString&,
                                                                const QString&, ForSharedProgress,
                                                                ForSharedDone<qint64> done) const
{
    return notBuiltYet<qint64>(std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startDownload(const QUrl&, const QString&, ForSharedProgress,
                                                              ForSharedDone<void> done) const
{
    return notBuiltYet<void>(std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startFetchImage(const QUrl&, ForSharedDone<QByteArray> done) const
{
    return notBuiltYet<QByteArray>(std::move(done));
}

} // namespace fourshared
