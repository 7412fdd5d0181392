#include "platform/clients/BoxNetClient.h"

#include "platform/clients/BoxNetSettings.h"
#include "platform/foundation/URLConnection.h"

#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTimeZone>
#include <QTimer>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <utility>

namespace clients {

using foundation::URLConnection;
using foundation::URLError;
using foundation::URLRequest;
using foundation::URLResponse;

namespace {

// A listing of tens of thousands of entries is a few MiB; anything far beyond is not a reply
// of the service and must not fill the memory.
constexpr qint64 kMaxReplyBytes = qint64(64) << 20;
// How much of an error page a reason quotes.
constexpr qsizetype kQuotedReplyChars = 200;

const QString kRestPath = QStringLiteral("/api/1.0/rest");

BoxNetError failure(BoxNetError::Kind kind, QString reason, QString status = {})
{
    return BoxNetError{kind, std::move(reason), std::move(status)};
}

// The token and the password never leave in a reason, whatever a lower layer put in its words
// (Qt's messages quote the address, which holds the token).
QString scrubbed(QString text, const QStringList& secrets)
{
    for (const QString& secret : secrets) {
        if (secret.isEmpty())
            continue;
        text.replace(secret, QStringLiteral("…"));
        text.replace(QString::fromLatin1(QUrl::toPercentEncoding(secret)), QStringLiteral("…"));
    }
    return text;
}

BoxNetError notWritten(const QString& why)
{
    return failure(BoxNetError::File, QStringLiteral("The file could not be written: %1").arg(why));
}

QString quoted(const QByteArray& body)
{
    QString text = QString::fromUtf8(body.left(kQuotedReplyChars * 4)).simplified();
    if (text.size() > kQuotedReplyChars)
        text = text.left(kQuotedReplyChars) + QStringLiteral("…");
    return text;
}

// --- XML ---------------------------------------------------------------------------------------

struct XmlDocument {
    xmlDocPtr doc = nullptr;
    XmlDocument() = default;
    XmlDocument(XmlDocument&& other) noexcept
        : doc(std::exchange(other.doc, nullptr))
    {
    }
    XmlDocument& operator=(XmlDocument&&) = delete;
    ~XmlDocument()
    {
        if (doc)
            xmlFreeDoc(doc);
    }
    xmlNodePtr root() const { return xmlDocGetRootElement(doc); }
};

bool named(xmlNodePtr node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// No network, no external entities, no messages on standard error: the reply is the service's
// words only.
std::expected<XmlDocument, BoxNetError> parseXml(const QByteArray& bytes)
{
    // Once, before any thread parses: listings are read on workers.
    static const bool initialised = (xmlInitParser(), true);
    (void)initialised;
    XmlDocument document;
    document.doc = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
    if (!document.doc || !document.root())
        return std::unexpected(
            failure(BoxNetError::BadReply, QStringLiteral("The service's reply is not readable XML.")));
    return document;
}

QString contentOf(xmlNodePtr node)
{
    xmlChar* content = xmlNodeGetContent(node);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(content)).trimmed();
    xmlFree(content);
    return text;
}

std::optional<QString> attribute(xmlNodePtr node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return std::nullopt;
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

xmlNodePtr child(xmlNodePtr parent, const char* name)
{
    for (xmlNodePtr node = parent->children; node; node = node->next)
        if (named(node, name))
            return node;
    return nullptr;
}

// The reply's status, a child of its root element.
std::expected<QString, BoxNetError> statusOf(const XmlDocument& document)
{
    xmlNodePtr status = child(document.root(), "status");
    if (!status)
        return std::unexpected(failure(BoxNetError::BadReply, QStringLiteral("The service's reply holds no status.")));
    return contentOf(status);
}

BoxNetError refusal(const QString& status)
{
    if (status == u"not_logged_in")
        return failure(BoxNetError::NotLoggedIn, QStringLiteral("The session has ended: sign in again."), status);
    if (status == u"invalid_login")
        return failure(BoxNetError::InvalidLogin, QStringLiteral("The login or the password is wrong."), status);
    return failure(BoxNetError::Refused, QStringLiteral("The service refused: %1.").arg(status), status);
}

// The reply read, when its status is the one that means success.
std::expected<XmlDocument, BoxNetError> replyWithStatus(const QByteArray& body, const char* success)
{
    auto document = parseXml(body);
    if (!document)
        return std::unexpected(document.error());
    auto status = statusOf(*document);
    if (!status)
        return std::unexpected(status.error());
    if (*status != QLatin1String(success))
        return std::unexpected(refusal(*status));
    return document;
}

BoxNetResult<void> readMarker(const QByteArray& body, const char* marker)
{
    auto document = replyWithStatus(body, marker);
    if (!document)
        return std::unexpected(document.error());
    return {};
}

std::optional<qint64> number(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<QDateTime> time(const std::optional<QString>& text)
{
    const auto seconds = number(text);
    return seconds ? std::optional(QDateTime::fromSecsSinceEpoch(*seconds, QTimeZone::utc())) : std::nullopt;
}

std::expected<BoxNetEntry, BoxNetError> entryOf(xmlNodePtr node, bool isFolder)
{
    BoxNetEntry entry;
    entry.isFolder = isFolder;
    const auto id = number(attribute(node, "id"));
    if (!id)
        return std::unexpected(
            failure(BoxNetError::BadReply, QStringLiteral("The listing holds an entry without an id.")));
    entry.id = *id;
    auto name = attribute(node, "name");
    if (!name)
        name = attribute(node, "file_name");
    entry.name = name.value_or(QString());
    entry.size = number(attribute(node, "size"));
    entry.created = time(attribute(node, "created"));
    entry.updated = time(attribute(node, "updated"));
    if (isFolder)
        entry.fileCount = int(number(attribute(node, "file_count")).value_or(0));
    else
        entry.largeThumbnail = attribute(node, "large_thumbnail").value_or(QString());
    return entry;
}

// The entries of one level: the folder and file elements inside the listed folder, through the
// elements that group them, never inside another entry.
std::optional<BoxNetError> collectEntries(xmlNodePtr parent, QList<BoxNetEntry>& entries)
{
    for (xmlNodePtr node = parent->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        const bool isFolder = named(node, "folder");
        if (isFolder || named(node, "file")) {
            auto entry = entryOf(node, isFolder);
            if (!entry)
                return entry.error();
            entries.append(std::move(*entry));
        } else if (auto error = collectEntries(node, entries)) {
            return error;
        }
    }
    return std::nullopt;
}

// The first folder element whose id is folderId, in document order.
xmlNodePtr listedFolder(xmlNodePtr node, const QString& folderId)
{
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (named(node, "folder") && attribute(node, "id") == folderId)
            return node;
        if (xmlNodePtr found = listedFolder(node->children, folderId))
            return found;
    }
    return nullptr;
}

// --- requests ----------------------------------------------------------------------------------

using Query = QList<std::pair<QByteArray, std::optional<QString>>>;

QUrl withPath(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString prefix = url.path(QUrl::FullyEncoded);
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    url.setPath(prefix + path, QUrl::StrictMode);
    return url;
}

QString escaped(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

// Keys as given, in order; a key without a value carries no "=".
QUrl restURL(const QUrl& base, const Query& query)
{
    QUrl url = withPath(base, kRestPath);
    QString text;
    for (const auto& [key, value] : query) {
        if (!text.isEmpty())
            text += u'&';
        text += QString::fromLatin1(key);
        if (value)
            text += u'=' + escaped(*value);
    }
    url.setQuery(text, QUrl::StrictMode);
    return url;
}

Query actionQuery(const char* action, const QString& apiKey, const QString& token)
{
    return {{"action", QString::fromLatin1(action)}, {"api_key", apiKey}, {"auth_token", token}};
}

QString boundary()
{
    auto* random = QRandomGenerator::system();
    return QStringLiteral("TessadriveFormBoundary%1%2")
        .arg(random->generate64(), 16, 16, QLatin1Char('0'))
        .arg(random->generate64(), 16, 16, QLatin1Char('0'));
}

QString headerSafe(QString text)
{
    text.remove(u'"');
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

} // namespace

// --- exchanges ---------------------------------------------------------------------------------

namespace {

// A request, what must never show in its failures, and where its body goes.
struct Plan {
    URLRequest request;
    QStringList secrets;
    // When set, the body goes to a work file beside this path, which it replaces when whole.
    QString downloadTarget;
    BoxNetProgress progress;
};

struct Reply {
    URLResponse response;
    QByteArray body; // of a download: only what is needed to describe an error page
    qint64 received = 0;
};
using Outcome = std::expected<Reply, BoxNetError>;

// One request, its reply gathered (or written aside, for a download) and judged as HTTP: what
// the service said is read by the call's reader afterwards.
class Exchange final : public foundation::URLConnectionDelegate {
public:
    Exchange(Plan plan, std::function<void(Outcome)> finished)
        : m_connection(std::move(plan.request), this)
        , m_secrets(std::move(plan.secrets))
        , m_target(std::move(plan.downloadTarget))
        , m_progress(std::move(plan.progress))
        , m_finished(std::move(finished))
    {
    }

    ~Exchange() override
    {
        m_connection.cancel();
        discardWork();
    }

    void start()
    {
        if (!m_target.isEmpty() && !openWork())
            return;
        m_connection.start();
    }

    void connectionDidReceiveResponse(URLConnection&, const URLResponse& response) override
    {
        m_reply.response = response;
        m_reply.body.clear();
        m_reply.received = 0;
        if (m_work) {
            m_work->resize(0);
            m_work->seek(0);
        }
    }

    void connectionDidReceiveData(URLConnection&, const QByteArray& chunk) override
    {
        m_reply.received += chunk.size();
        const bool toFile = m_work && m_reply.response.statusCode == 200;
        if (toFile) {
            if (m_work->write(chunk) != chunk.size())
                return finish(std::unexpected(notWritten(m_work->errorString())));
        } else if (m_reply.body.size() + chunk.size() > kMaxReplyBytes) {
            return finish(
                std::unexpected(failure(BoxNetError::BadReply, QStringLiteral("The service's reply is too large."))));
        } else if (!m_work || m_reply.body.size() < kQuotedReplyChars * 4) {
            m_reply.body += chunk;
        }
        if (toFile && m_progress)
            m_progress(m_reply.received, m_reply.response.expectedContentLength);
    }

    void connectionDidSendBodyData(URLConnection&, qint64, qint64 totalWritten, qint64 totalExpected) override
    {
        if (m_progress)
            m_progress(totalWritten, totalExpected);
    }

    bool connectionWillCacheResponse(URLConnection&, const URLResponse&) override { return false; }

    void connectionDidFailWithError(URLConnection&, const URLError& error) override
    {
        const qint64 stated = m_reply.response.expectedContentLength;
        if (m_work && stated >= 0 && m_reply.received < stated && m_reply.response.statusCode == 200)
            return finish(std::unexpected(incomplete()));
        if (error.code == URLError::CannotOpenFile)
            return finish(std::unexpected(
                failure(BoxNetError::File, QStringLiteral("The file to send cannot be read: %1").arg(error.message))));
        if (error.code == URLError::TimedOut)
            return finish(
                std::unexpected(failure(BoxNetError::TimedOut, QStringLiteral("The service did not answer in time."))));
        finish(std::unexpected(
            failure(BoxNetError::Network,
                    QStringLiteral("The service could not be reached: %1").arg(scrubbed(error.message, m_secrets)))));
    }

    void connectionDidFinishLoading(URLConnection&) override
    {
        const URLResponse& response = m_reply.response;
        if (m_work) {
            if (response.statusCode != 200)
                return finish(std::unexpected(errorPage()));
            if (response.expectedContentLength >= 0 && m_reply.received != response.expectedContentLength)
                return finish(std::unexpected(incomplete()));
            if (!m_work->flush())
                return finish(std::unexpected(notWritten(m_work->errorString())));
            m_work->close();
            std::error_code error;
            std::filesystem::rename(QFile::encodeName(m_work->fileName()).toStdString(),
                                    QFile::encodeName(m_target).toStdString(), error);
            if (error)
                return finish(std::unexpected(notWritten(QString::fromStdString(error.message()))));
            m_work.reset();
        } else if (response.statusCode / 100 != 2) {
            return finish(std::unexpected(errorPage()));
        }
        finish(std::move(m_reply));
    }

private:
    bool openWork()
    {
        auto work = std::make_unique<QTemporaryFile>(m_target + QStringLiteral(".XXXXXX.part"));
        work->setAutoRemove(false);
        if (!work->open()) {
            const BoxNetError error = notWritten(work->errorString());
            // Reported on a later turn, as every other answer.
            QTimer::singleShot(0, &m_context, [this, error] { finish(std::unexpected(error)); });
            return false;
        }
        m_work = std::move(work);
        return true;
    }

    void discardWork()
    {
        if (!m_work)
            return;
        const QString path = m_work->fileName();
        m_work.reset();
        QFile::remove(path);
    }

    BoxNetError errorPage() const
    {
        const URLResponse& response = m_reply.response;
        QString reason = QStringLiteral("The service answered %1 %2.")
                             .arg(QString::number(response.statusCode), response.reasonPhrase);
        if (const QString text = quoted(m_reply.body); !text.isEmpty())
            reason += u' ' + text;
        return failure(BoxNetError::HTTPStatus, scrubbed(reason.trimmed(), m_secrets));
    }

    BoxNetError incomplete() const
    {
        return failure(BoxNetError::Incomplete,
                       QStringLiteral("The download ended after %1 of %2 bytes.")
                           .arg(m_reply.received)
                           .arg(m_reply.response.expectedContentLength));
    }

    // The last thing done: the receiver may destroy this exchange.
    void finish(Outcome outcome)
    {
        m_connection.cancel();
        discardWork();
        if (!m_finished)
            return;
        auto finished = std::move(m_finished);
        m_finished = nullptr;
        finished(std::move(outcome));
    }

    URLConnection m_connection;
    QStringList m_secrets;
    QString m_target;
    BoxNetProgress m_progress;
    std::function<void(Outcome)> m_finished;
    std::unique_ptr<QTemporaryFile> m_work;
    QObject m_context;
    Reply m_reply;
};

template <typename T>
using Reader = std::function<BoxNetResult<T>(const Reply&)>;

template <typename T>
BoxNetResult<T> judged(Outcome outcome, const Reader<T>& read)
{
    if (!outcome)
        return std::unexpected(std::move(outcome.error()));
    return read(*outcome);
}

class Call final : public BoxNetCall {
public:
    std::unique_ptr<Exchange> exchange;
    // Answers given without an exchange are delivered through it, cancelled with the call.
    QObject context;
};

Reader<void> markerReader(const char* marker)
{
    return [marker](const Reply& reply) { return readMarker(reply.body, marker); };
}

} // namespace

int listingResponseCode(const BoxNetResult<BoxNetListing>& result)
{
    if (result)
        return 0;
    return result.error().kind == BoxNetError::NotLoggedIn ? 1 : 2;
}

QString boxNetTargetName(BoxNetTarget target)
{
    return target == BoxNetTarget::File ? QStringLiteral("file") : QStringLiteral("folder");
}

BoxNetClient::Endpoints BoxNetClient::endpointsFromSettings()
{
    return {BoxNetSettings::restAddress(), BoxNetSettings::uploadAddress(), BoxNetSettings::apiKey()};
}

BoxNetClient::BoxNetClient()
    : BoxNetClient(endpointsFromSettings())
{
}

BoxNetClient::BoxNetClient(Endpoints endpoints)
    : m_endpoints(std::move(endpoints))
{
}

void BoxNetClient::setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
std::chrono::milliseconds BoxNetClient::timeout() const { return m_timeout; }

// --- addresses ---------------------------------------------------------------------------------

QUrl BoxNetClient::authorizationURL(const QString& login, const QString& password) const
{
    return restURL(m_endpoints.rest,
                   {{"action", QStringLiteral("authorization")},
                    {"api_key", m_endpoints.apiKey},
                    {"login", login},
                    {"password", password},
                    {"method", std::nullopt}});
}

QUrl BoxNetClient::accountTreeURL(const QString& token, qint64 folderId) const
{
    Query query = actionQuery("get_account_tree", m_endpoints.apiKey, token);
    query.append({"folder_id", QString::number(folderId)});
    for (const char* param : {"nozip", "onelevel", "has_collaborators", "checksum"})
        query.append({"params[]", QString::fromLatin1(param)});
    return restURL(m_endpoints.rest, query);
}

QUrl BoxNetClient::createFolderURL(const QString& token, qint64 parentId, const QString& name) const
{
    Query query = actionQuery("create_folder", m_endpoints.apiKey, token);
    query.append({{"parent_id", QString::number(parentId)}, {"name", name}, {"share", QStringLiteral("0")}});
    return restURL(m_endpoints.rest, query);
}

QUrl BoxNetClient::deleteURL(const QString& token, BoxNetTarget target, qint64 id) const
{
    Query query = actionQuery("delete", m_endpoints.apiKey, token);
    query.append({{"target", boxNetTargetName(target)}, {"target_id", QString::number(id)}});
    return restURL(m_endpoints.rest, query);
}

QUrl BoxNetClient::renameURL(const QString& token, BoxNetTarget target, qint64 id, const QString& newName) const
{
    Query query = actionQuery("rename", m_endpoints.apiKey, token);
    query.append({{"target", boxNetTargetName(target)}, {"target_id", QString::number(id)}, {"new_name", newName}});
    return restURL(m_endpoints.rest, query);
}

QUrl BoxNetClient::moveURL(const QString& token, BoxNetTarget target, qint64 id, qint64 destinationId) const
{
    Query query = actionQuery("move", m_endpoints.apiKey, token);
    query.append({{"target", boxNetTargetName(target)},
                  {"target_id", QString::number(id)},
                  {"destination_id", QString::number(destinationId)}});
    return restURL(m_endpoints.rest, query);
}

QUrl BoxNetClient::downloadURL(const QString& token, qint64 fileId) const
{
    // Concatenated, not through arg(): the escaped token holds "%2F" and the like.
    return withPath(m_endpoints.rest,
                    QStringLiteral("/api/1.0/download/") + escaped(token) + u'/' + QString::number(fileId));
}

QUrl BoxNetClient::uploadURL(const QString& token, qint64 folderId) const
{
    return withPath(m_endpoints.upload,
                    QStringLiteral("/api/1.0/upload/") + escaped(token) + u'/' + QString::number(folderId));
}

// --- readers -----------------------------------------------------------------------------------

BoxNetResult<QString> BoxNetClient::readAuthorization(const QByteArray& reply)
{
    auto document = replyWithStatus(reply, "logged");
    if (!document)
        return std::unexpected(document.error());
    xmlNodePtr token = child(document->root(), "auth_token");
    const QString text = token ? contentOf(token) : QString();
    if (text.isEmpty())
        return std::unexpected(failure(BoxNetError::BadReply, QStringLiteral("The sign-in's reply holds no token.")));
    return text;
}

BoxNetResult<BoxNetListing> BoxNetClient::readAccountTree(const QByteArray& reply, qint64 folderId)
{
    auto document = replyWithStatus(reply, "listing_ok");
    if (!document)
        return std::unexpected(document.error());
    xmlNodePtr folder = listedFolder(document->root(), QString::number(folderId));
    if (!folder)
        return std::unexpected(
            failure(BoxNetError::BadReply, QStringLiteral("The listing does not hold the folder asked for.")));
    BoxNetListing listing;
    listing.folderId = folderId;
    if (auto error = collectEntries(folder, listing.entries))
        return std::unexpected(*error);
    return listing;
}

// --- running -----------------------------------------------------------------------------------

namespace {

// A GET of the REST host. secrets: the token or the password the address holds.
Plan restPlan(const QUrl& url, std::chrono::milliseconds timeout, QStringList secrets)
{
    Plan plan;
    plan.request = URLRequest(url);
    plan.request.cachePolicy = foundation::URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
    plan.request.timeoutInterval = timeout;
    plan.secrets = std::move(secrets);
    return plan;
}

Plan downloadPlan(const QUrl& url, std::chrono::milliseconds timeout, const QString& token, const QString& target,
                  BoxNetProgress progress)
{
    Plan plan = restPlan(url, timeout, {token});
    plan.downloadTarget = target;
    plan.progress = std::move(progress);
    return plan;
}

template <typename T>
BoxNetResult<T> runPlan(Plan plan, const Reader<T>& read)
{
    QEventLoop loop;
    std::optional<Outcome> outcome;
    Exchange exchange(std::move(plan), [&](Outcome o) {
        outcome = std::move(o);
        loop.quit();
    });
    exchange.start();
    if (!outcome)
        loop.exec();
    return judged(std::move(*outcome), read);
}

template <typename T>
std::unique_ptr<BoxNetCall> startPlan(Plan plan, Reader<T> read, BoxNetDone<T> done)
{
    auto call = std::make_unique<Call>();
    call->exchange = std::make_unique<Exchange>(
        std::move(plan),
        [read = std::move(read), done = std::move(done)](Outcome outcome) { done(judged(std::move(outcome), read)); });
    call->exchange->start();
    return call;
}

Reader<QString> authorizationReader()
{
    return [](const Reply& reply) { return BoxNetClient::readAuthorization(reply.body); };
}

Reader<BoxNetListing> treeReader(qint64 folderId)
{
    return [folderId](const Reply& reply) { return BoxNetClient::readAccountTree(reply.body, folderId); };
}

Reader<void> transferReader()
{
    return [](const Reply&) { return BoxNetResult<void>{}; };
}

// A 2xx answer is the upload done; a status in it, when there is one, is believed too.
Reader<void> uploadReader()
{
    return [](const Reply& reply) -> BoxNetResult<void> {
        auto document = parseXml(reply.body);
        if (!document)
            return {};
        auto status = statusOf(*document);
        if (!status || *status == u"upload_ok")
            return {};
        return std::unexpected(refusal(*status));
    };
}

} // namespace

BoxNetResult<QString> BoxNetClient::authorization(const QString& login, const QString& password) const
{
    const Plan plan = restPlan(authorizationURL(login, password), m_timeout, {password});
    return runPlan<QString>(plan, authorizationReader());
}

BoxNetResult<BoxNetListing> BoxNetClient::getAccountTree(const QString& token, qint64 folderId) const
{
    const Plan plan = restPlan(accountTreeURL(token, folderId), m_timeout, {token});
    return runPlan<BoxNetListing>(plan, treeReader(folderId));
}

BoxNetResult<void> BoxNetClient::createFolder(const QString& token, qint64 parentId, const QString& name) const
{
    const Plan plan = restPlan(createFolderURL(token, parentId, name), m_timeout, {token});
    return runPlan<void>(plan, markerReader("create_ok"));
}

BoxNetResult<void> BoxNetClient::deleteNode(const QString& token, BoxNetTarget target, qint64 id) const
{
    const Plan plan = restPlan(deleteURL(token, target, id), m_timeout, {token});
    return runPlan<void>(plan, markerReader("s_delete_node"));
}

BoxNetResult<void> BoxNetClient::rename(const QString& token, BoxNetTarget target, qint64 id,
                                        const QString& newName) const
{
    const Plan plan = restPlan(renameURL(token, target, id, newName), m_timeout, {token});
    return runPlan<void>(plan, markerReader("s_rename_node"));
}

BoxNetResult<void> BoxNetClient::move(const QString& token, BoxNetTarget target, qint64 id, qint64 destinationId) const
{
    const Plan plan = restPlan(moveURL(token, target, id, destinationId), m_timeout, {token});
    return runPlan<void>(plan, markerReader("s_move_node"));
}

BoxNetResult<void> BoxNetClient::download(const QString& token, qint64 fileId, const QString& targetPath,
                                          BoxNetProgress progress) const
{
    return runPlan<void>(downloadPlan(downloadURL(token, fileId), m_timeout, token, targetPath, std::move(progress)),
                         transferReader());
}

namespace {

// The form the service takes: one part named "file_name" with the file's name and type.
Plan uploadPlan(const QUrl& url, const QString& sourcePath, const QString& fileName, const QString& contentType,
                std::chrono::milliseconds timeout, const QString& token, BoxNetProgress progress)
{
    const QString mark = boundary();
    Plan plan;
    plan.secrets = {token};
    plan.progress = std::move(progress);
    URLRequest& request = plan.request;
    request.url = url;
    request.httpMethod = "POST";
    request.timeoutInterval = timeout;
    request.setValue(QStringLiteral("multipart/form-data;boundary=%1").arg(mark).toLatin1(), "Content-Type");
    const QByteArray head = QStringLiteral("--%1\r\n"
                                           "Content-Disposition:form-data;name=\"file_name\";filename=\"%2\"\r\n"
                                           "Content-type:%3\r\n\r\n")
                                .arg(mark, headerSafe(fileName), headerSafe(contentType))
                                .toUtf8();
    const QByteArray tail = QStringLiteral("\r\n--%1--\r\n").arg(mark).toUtf8();
    request.httpBodyPieces = {{head, {}}, {{}, sourcePath}, {tail, {}}};
    return plan;
}

} // namespace

BoxNetResult<void> BoxNetClient::upload(const QString& token, qint64 folderId, const QString& sourcePath,
                                        const QString& fileName, const QString& contentType,
                                        BoxNetProgress progress) const
{
    return runPlan<void>(uploadPlan(uploadURL(token, folderId), sourcePath, fileName, contentType, m_timeout, token,
                                    std::move(progress)),
                         uploadReader());
}

std::unique_ptr<BoxNetCall> BoxNetClient::startAuthorization(const QString& login, const QString& password,
                                                             BoxNetDone<QString> done) const
{
    const Plan plan = restPlan(authorizationURL(login, password), m_timeout, {password});
    return startPlan<QString>(plan, authorizationReader(), std::move(done));
}

std::unique_ptr<BoxNetCall> BoxNetClient::startGetAccountTree(const QString& token, qint64 folderId,
                                                              BoxNetDone<BoxNetListing> done) const
{
    const Plan plan = restPlan(accountTreeURL(token, folderId), m_timeout, {token});
    return startPlan<BoxNetListing>(plan, treeReader(folderId), std::move(done));
}

std::unique_ptr<BoxNetCall> BoxNetClient::startCreateFolder(const QString& token, qint64 parentId, const QString& name,
                                                            BoxNetDone<void> done) const
{
    const Plan plan = restPlan(createFolderURL(token, parentId, name), m_timeout, {token});
    return startPlan<void>(plan, markerReader("create_ok"), std::move(done));
}

std::unique_ptr<BoxNetCall> BoxNetClient::startDeleteNode(const QString& token, BoxNetTarget target, qint64 id,
                                                          BoxNetDone<void> done) const
{
    const Plan plan = restPlan(deleteURL(token, target, id), m_timeout, {token});
    return startPlan<void>(plan, markerReader("s_delete_node"), std::move(done));
}

std::unique_ptr<BoxNetCall> BoxNetClient::startRename(const QString& token, BoxNetTarget target, qint64 id,
                                                      const QString& newName, BoxNetDone<void> done) const
{
    const Plan plan = restPlan(renameURL(token, target, id, newName), m_timeout, {token});
    return startPlan<void>(plan, markerReader("s_rename_node"), std::move(done));
}

std::unique_ptr<BoxNetCall> BoxNetClient::startMove(const QString& token, BoxNetTarget target, qint64 id,
                                                    qint64 destinationId, BoxNetDone<void> done) const
{
    const Plan plan = restPlan(moveURL(token, target, id, destinationId), m_timeout, {token});
    return startPlan<void>(plan, markerReader("s_move_node"), std::move(done));
}

std::unique_ptr<BoxNetCall> BoxNetClient::startDownload(const QString& token, qint64 fileId, const QString& targetPath,
                                                        BoxNetProgress progress, BoxNetDone<void> done) const
{
    return startPlan<void>(downloadPlan(downloadURL(token, fileId), m_timeout, token, targetPath, std::move(progress)),
                           transferReader(), std::move(done));
}

std::unique_ptr<BoxNetCall> BoxNetClient::startUpload(const QString& token, qint64 folderId, const QString& sourcePath,
                                                      const QString& fileName, const QString& contentType,
                                                      BoxNetProgress progress, BoxNetDone<void> done) const
{
    return startPlan<void>(uploadPlan(uploadURL(token, folderId), sourcePath, fileName, contentType, m_timeout, token,
                                      std::move(progress)),
                           uploadReader(), std::move(done));
}

std::unique_ptr<BoxNetCall> BoxNetClient::startThumbnail(const QUrl& address, const QString& targetPath,
                                                         BoxNetDone<void> done) const
{
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        // Answered later, as every call is, so that the caller's state is settled first.
        auto call = std::make_unique<Call>();
        QTimer::singleShot(0, &call->context, [done = std::move(done)] {
            done(std::unexpected(BoxNetError{BoxNetError::BadReply, QStringLiteral("Not a picture address"), {}}));
        });
        return call;
    }
    return startPlan<void>(downloadPlan(address, m_timeout, {}, targetPath, {}), transferReader(), std::move(done));
}

} // namespace clients
