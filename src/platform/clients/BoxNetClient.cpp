/*
 * Turns account actions such as listing, renaming and uploading into HTTP exchanges, and their
 * replies into typed results or a BoxNetError. A call builds an address, puts it in a Plan with
 * the timeout and the secrets, and runs it either blocking in runPlan or in the background through
 * startPlan. Both judge the HTTP status first and then hand the reply to a Reader, which for most
 * actions looks for one status word in the XML. The client keeps only its endpoints and timeout;
 * the token comes with each call.
 */
#include "platform/clients/BoxNetClient.h"

#include "platform/clients/BoxNetSettings.h"
#include "platform/clients/HttpExchange.h"
#include "platform/foundation/URLConnection.h"

#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTimeZone>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <utility>

namespace clients {

using foundation::URLRequest;

namespace {

const QString kRestPath = QStringLiteral("/api/1.0/rest");

// The status is filled only by refusal, with the service's own word; errors found on this side
// leave it empty.
BoxNetError failure(BoxNetError::Kind kind, QString reason, QString status = {})
{
    return BoxNetError{kind, std::move(reason), std::move(status)};
}

// --- XML ---------------------------------------------------------------------------------------

bool named(xmlNodePtr node, const char* name)
{
    // The type is checked first because text and comments are sibling nodes too. The comparison is
    // case-sensitive.
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

using http::XmlDocument;

std::expected<XmlDocument, BoxNetError> parseXml(const QByteArray& bytes)
{
    // A missing root is taken as unreadable, so whoever receives the document can use root()
    // without a check.
    XmlDocument document(bytes);
    if (!document.root())
        return std::unexpected(
            failure(BoxNetError::BadReply, QStringLiteral("The service's reply is not readable XML.")));
    return document;
}

QString contentOf(xmlNodePtr node)
{
    // libxml2 returns a copy holding the text of the node and all its descendants; it is converted
    // first and then freed with xmlFree. Trimming matters because status words are compared
    // exactly, and a line break around one would make it differ.
    xmlChar* content = xmlNodeGetContent(node);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(content)).trimmed();
    xmlFree(content);
    return text;
}

std::optional<QString> attribute(xmlNodePtr node, const char* name)
{
    // An absent attribute gives nullopt, while one that is present but empty gives an empty
    // string. entryOf relies on that difference for its second name. The value is a copy and has
    // to be freed here.
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return std::nullopt;
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

xmlNodePtr child(xmlNodePtr parent, const char* name)
{
    // Looks at direct children only and takes the first match; a deeper element of the same name
    // is not found.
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
    // Two status words have kinds of their own, so that a caller can ask for a new sign-in or a
    // corrected password. Any other word, an empty one included, becomes Refused and is quoted in
    // the reason. Call this only for a status that is not the action's success word.
    if (status == u"not_logged_in")
        return failure(BoxNetError::NotLoggedIn, QStringLiteral("The session has ended: sign in again."), status);
    if (status == u"invalid_login")
        return failure(BoxNetError::InvalidLogin, QStringLiteral("The login or the password is wrong."), status);
    return failure(BoxNetError::Refused, QStringLiteral("The service refused: %1.").arg(status), status);
}

// The reply read, when its status is the one that means success.
std::expected<XmlDocument, BoxNetError> replyWithStatus(const QByteArray& body, const char* success)
{
    // The checks run from the outside in: readable XML, then a status, then the right status. A
    // caller that gets a document back can therefore read it as the reply of a successful action.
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

// For actions whose reply says nothing needed beyond its status: create, delete, rename and move.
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
    // Text that is not wholly a number, or is too large for 64 bits, gives nullopt: "12kb" is not
    // read as 12. A plain "0" remains a value, distinct from a missing one.
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<QDateTime> time(const std::optional<QString>& text)
{
    // Counted in seconds from the start of 1970 in UTC, so 86400 is midnight at the start of 2
    // January 1970.
    const auto seconds = number(text);
    return seconds ? std::optional(QDateTime::fromSecsSinceEpoch(*seconds, QTimeZone::utc())) : std::nullopt;
}

std::expected<BoxNetEntry, BoxNetError> entryOf(xmlNodePtr node, bool isFolder)
{
    BoxNetEntry entry;
    entry.isFolder = isFolder;
    // The id is the one attribute an entry cannot do without, since later calls name the entry by
    // it. A missing size or time stays empty, and a missing name becomes an empty string.
    const auto id = number(attribute(node, "id"));
    if (!id)
        return std::unexpected(
            failure(BoxNetError::BadReply, QStringLiteral("The listing holds an entry without an id.")));
    entry.id = *id;
    auto name = attribute(node, "name");
    // The second name is tried only when the first attribute is absent; a name that is present but
    // empty is kept.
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
        // An entry is taken without a look at its children, while any other element is searched
        // through. A grouping element around two files adds two entries; a file inside a nested
        // folder adds none.
        if (isFolder || named(node, "file")) {
            auto entry = entryOf(node, isFolder);
            // One entry without a usable id fails the whole listing. Those gathered before it stay
            // in the list, which readAccountTree then discards.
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
    // Goes through the node and its later siblings, each followed by its descendants, so a call
    // with the root also tests the root itself. A null node ends the search at once.
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        // Ids are compared as text, so "007" is not folder 7. A folder without an id matches
        // nothing, because an empty optional does not equal a string.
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
    // The path is read and set in its encoded form, so an escaped slash in a token stays "%2F" and
    // does not become a separator.
    QString prefix = url.path(QUrl::FullyEncoded);
    // The path to be added starts with a slash, so a base that ends in one would otherwise give
    // two.
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    url.setPath(prefix + path, QUrl::StrictMode);
    return url;
}

// Keeps a value from splitting the query or the path: "a&b" becomes "a%26b", and "a/b" becomes
// "a%2Fb". The result is plain ASCII, so Latin-1 loses nothing.
QString escaped(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

// Keys as given, in order; a key without a value carries no "=".
QUrl restURL(const QUrl& base, const Query& query)
{
    QUrl url = withPath(base, kRestPath);
    QString text;
    for (const auto& [key, value] : query) {
        // The text is empty only before the first key, so the separator falls between pairs: a key
        // a with value 1 and a bare key b give "a=1&b".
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
    // The keys that every signed-in REST action begins with; callers append their own after them.
    return {{"action", QString::fromLatin1(action)}, {"api_key", apiKey}, {"auth_token", token}};
}

} // namespace

// --- exchanges ---------------------------------------------------------------------------------

namespace {

using http::Plan;
using http::Reply;
using Outcome = std::expected<Reply, BoxNetError>;

// What failed beneath the call, in the kinds the screens tell apart.
BoxNetError failureOf(const http::Failure& failed)
{
    // Both file failures become one kind, and a reply over the size limit counts as a bad reply.
    // The return after the switch serves network failures and would also serve a kind that has no
    // case here.
    switch (failed.kind) {
    case http::Failure::TimedOut:
        return failure(BoxNetError::TimedOut, failed.reason);
    case http::Failure::CannotReadBody:
    case http::Failure::CannotWrite:
        return failure(BoxNetError::File, failed.reason);
    case http::Failure::TooLarge:
        return failure(BoxNetError::BadReply, failed.reason);
    case http::Failure::Incomplete:
        return failure(BoxNetError::Incomplete, failed.reason);
    case http::Failure::Network:
        break;
    }
    return failure(BoxNetError::Network, failed.reason);
}

// The reply judged as HTTP: a download takes only a 200 (its file is in place then), any other
// call a 2xx. What the service said is read by the call's reader afterwards.
Outcome judgedAsHttp(http::Outcome outcome, bool download, const QStringList& secrets)
{
    if (!outcome)
        return std::unexpected(failureOf(outcome.error()));
    const int status = outcome->response.statusCode;
    // A 204 passes for an ordinary call, since 204 / 100 is 2, but fails a download.
    if (download ? status != 200 : status / 100 != 2)
        return std::unexpected(failure(BoxNetError::HTTPStatus, http::statusReason(*outcome, secrets)));
    return std::move(*outcome);
}

// Reads a reply that has passed the HTTP check; judged does not call it when the exchange failed,
// and passes the error on instead.
template <typename T>
using Reader = std::function<BoxNetResult<T>(const Reply&)>;

template <typename T>
BoxNetResult<T> judged(Outcome outcome, const Reader<T>& read)
{
    if (!outcome)
        return std::unexpected(std::move(outcome.error()));
    return read(*outcome);
}

// What the start methods return. It owns whatever will bring the answer, so the caller has to keep
// it until done has run.
class Call final : public BoxNetCall {
public:
    // Null when the answer is given without a request, as startThumbnail does for an unusable
    // address.
    std::unique_ptr<http::Exchange> exchange;
    // Answers given without an exchange are delivered through it, cancelled with the call.
    QObject context;
};

Reader<void> markerReader(const char* marker)
{
    // Captures the pointer, not the text, and uses it after this function has returned: pass
    // string literals only.
    return [marker](const Reply& reply) { return readMarker(reply.body, marker); };
}

} // namespace

int listingResponseCode(const BoxNetResult<BoxNetListing>& result)
{
    // 0 for a listing, 1 for an ended session, and 2 for any other failure, whether a time-out, a
    // refusal or an unreadable reply.
    if (result)
        return 0;
    return result.error().kind == BoxNetError::NotLoggedIn ? 1 : 2;
}

QString boxNetTargetName(BoxNetTarget target)
{
    // These words go into the target parameter of the delete, rename and move addresses.
    return target == BoxNetTarget::File ? QStringLiteral("file") : QStringLiteral("folder");
}

BoxNetClient::Endpoints BoxNetClient::endpointsFromSettings()
{
    // Read when the client is made: a later change of the settings reaches only clients made after
    // it.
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

// Holds for calls made from now on; a plan takes its copy of the timeout when it is built.
void BoxNetClient::setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
std::chrono::milliseconds BoxNetClient::timeout() const { return m_timeout; }

// --- addresses ---------------------------------------------------------------------------------

QUrl BoxNetClient::authorizationURL(const QString& login, const QString& password) const
{
    // The address holds the password, which is why the sign-in's plan lists it among its secrets.
    // The last key has no value and so goes out bare, without "=".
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
    // The same key is sent four times with different values, which a map could not hold; Query is
    // a list for this reason, and also keeps the order.
    for (const char* param : {"nozip", "onelevel", "has_collaborators", "checksum"})
        query.append({"params[]", QString::fromLatin1(param)});
    return restURL(m_endpoints.rest, query);
}

QUrl BoxNetClient::createFolderURL(const QString& token, qint64 parentId, const QString& name) const
{
    // Pass the name as typed: restURL escapes it, and escaping it beforehand would do so twice.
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
    // Uploads have a base address of their own. The token is a path segment here, so a slash
    // within it has to be escaped or it would split the segment.
    return withPath(m_endpoints.upload,
                    QStringLiteral("/api/1.0/upload/") + escaped(token) + u'/' + QString::number(folderId));
}

// --- readers -----------------------------------------------------------------------------------

BoxNetResult<QString> BoxNetClient::readAuthorization(const QByteArray& reply)
{
    auto document = replyWithStatus(reply, "logged");
    if (!document)
        return std::unexpected(document.error());
    // A success status without a token, or with an empty one, is still an error, so a value
    // returned from here is never empty.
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
    // The folder is searched for by its id, so a reply about another folder is an error and not
    // taken for this one. A folder that is found but holds nothing gives an empty listing, which
    // is a success.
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
    // Listings and sign-ins must reflect the account as it is now, which a locally cached answer
    // might not.
    plan.request.cachePolicy = foundation::URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
    plan.request.timeoutInterval = timeout;
    plan.secrets = std::move(secrets);
    return plan;
}

Plan downloadPlan(const QUrl& url, std::chrono::milliseconds timeout, const QString& token, const QString& target,
                  BoxNetProgress progress)
{
    Plan plan = restPlan(url, timeout, {token});
    // The target path is also what marks a plan as a download: runPlan and startPlan test it for
    // being non-empty and then accept only a 200. It must therefore not be empty.
    plan.target = target;
    plan.progress = std::move(progress);
    return plan;
}

template <typename T>
BoxNetResult<T> runPlan(Plan plan, const Reader<T>& read)
{
    // The caller waits, but the nested loop goes on handling events, so timers and slots, the
    // caller's own among them, can run before this returns.
    QEventLoop loop;
    std::optional<Outcome> outcome;
    // This and the secrets are read first, because the plan is moved into the exchange below.
    const bool download = !plan.target.isEmpty();
    const QStringList secrets = plan.secrets;
    // The lambda refers to the locals above. The exchange is declared after them and so is
    // destroyed before them.
    http::Exchange exchange(std::move(plan), [&](http::Outcome o) {
        outcome = judgedAsHttp(std::move(o), download, secrets);
        loop.quit();
    });
    exchange.start();
    // The outcome may already be there when start returns. A quit given before exec has no effect,
    // so entering the loop then would wait for an answer that has already come.
    if (!outcome)
        loop.exec();
    return judged(std::move(*outcome), read);
}

template <typename T>
std::unique_ptr<BoxNetCall> startPlan(Plan plan, Reader<T> read, BoxNetDone<T> done)
{
    auto call = std::make_unique<Call>();
    const bool download = !plan.target.isEmpty();
    QStringList secrets = plan.secrets;
    // This function returns before the answer comes, so the lambda owns all it needs and refers to
    // no local. The exchange belongs to the returned call and ends with it.
    call->exchange = std::make_unique<http::Exchange>(
        std::move(plan), [download, secrets = std::move(secrets), read = std::move(read),
                          done = std::move(done)](http::Outcome outcome) {
            done(judged(judgedAsHttp(std::move(outcome), download, secrets), read));
        });
    call->exchange->start();
    return call;
}

Reader<QString> authorizationReader()
{
    return [](const Reply& reply) { return BoxNetClient::readAuthorization(reply.body); };
}

Reader<BoxNetListing> treeReader(qint64 folderId)
{
    // The folder id serves twice, in the address and here, to find the folder in the reply.
    return [folderId](const Reply& reply) { return BoxNetClient::readAccountTree(reply.body, folderId); };
}

Reader<void> transferReader()
{
    // Nothing is left to read: a failed transfer or a status other than 200 has been turned into
    // an error before this runs.
    return [](const Reply&) { return BoxNetResult<void>{}; };
}

// A 2xx answer is the upload done; a status in it, when there is one, is believed too.
Reader<void> uploadReader()
{
    return [](const Reply& reply) -> BoxNetResult<void> {
        // Unreadable XML or a missing status counts as success here, unlike in replyWithStatus.
        // Only a status that can be read and is not "upload_ok" overturns the 2xx: "not_logged_in"
        // in a 200 still gives NotLoggedIn.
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
    // There is no token yet at sign-in, so the password is the secret to name.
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
    // Only the status is read, so the new folder's id is not returned; a caller that needs it has
    // to list the parent again.
    return runPlan<void>(plan, markerReader("create_ok"));
}

BoxNetResult<void> BoxNetClient::deleteNode(const QString& token, BoxNetTarget target, qint64 id) const
{
    const Plan plan = restPlan(deleteURL(token, target, id), m_timeout, {token});
    // Each action has its own success word. With another action's word here, a deletion that was
    // carried out would be reported as Refused.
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
    // Progress is reported while this call blocks, from within its nested event loop.
    return runPlan<void>(downloadPlan(downloadURL(token, fileId), m_timeout, token, targetPath, std::move(progress)),
                         transferReader());
}

namespace {

// The form the service takes: one part named "file_name" with the file's name and type.
Plan uploadPlan(const QUrl& url, const QString& sourcePath, const QString& fileName, const QString& contentType,
                std::chrono::milliseconds timeout, const QString& token, BoxNetProgress progress)
{
    // The Content-Type header, the head and the tail must carry this same mark, or the receiver
    // cannot find where the part begins and ends.
    const QString mark = foundation::randomFormBoundary();
    Plan plan;
    plan.secrets = {token};
    plan.progress = std::move(progress);
    URLRequest& request = plan.request;
    request.url = url;
    request.httpMethod = "POST";
    request.timeoutInterval = timeout;
    request.setValue(QStringLiteral("multipart/form-data;boundary=%1").arg(mark).toLatin1(), "Content-Type");
    // The empty line at the end closes the part's headers; the file's bytes follow directly. All
    // three values are filled in by one arg call, which replaces in a single pass, so a "%3"
    // inside a file name is left as it is.
    const QByteArray head = QStringLiteral("--%1\r\n"
                                           "Content-Disposition:form-data;name=\"file_name\";filename=\"%2\"\r\n"
                                           "Content-type:%3\r\n\r\n")
                                .arg(mark, foundation::formHeaderSafe(fileName), foundation::formHeaderSafe(contentType))
                                .toUtf8();
    // The line break before the mark belongs to the boundary and not to the file, and the two
    // dashes after the mark end the whole form.
    const QByteArray tail = QStringLiteral("\r\n--%1--\r\n").arg(mark).toUtf8();
    // The pieces are sent in this order: header bytes, the file by its path, closing bytes. Only
    // the path is stored, so the file is not read while the plan is built and has to stay in place
    // until the upload ends.
    request.httpBodyPieces = {{head, {}}, {{}, sourcePath}, {tail, {}}};
    return plan;
}

} // namespace

BoxNetResult<void> BoxNetClient::upload(const QString& token, qint64 folderId, const QString& sourcePath,
                                        const QString& fileName, const QString& contentType,
                                        BoxNetProgress progress) const
{
    // The service is told fileName, which need not be the name at the end of sourcePath.
    return runPlan<void>(uploadPlan(uploadURL(token, folderId), sourcePath, fileName, contentType, m_timeout, token,
                                    std::move(progress)),
                         uploadReader());
}

std::unique_ptr<BoxNetCall> BoxNetClient::startAuthorization(const QString& login, const QString& password,
                                                             BoxNetDone<QString> done) const
{
    // Built from the same plan and reader as the blocking form, as in the start methods below, so
    // both judge a reply alike and differ only in the waiting. A change to one form belongs in its
    // twin too.
    const Plan plan = restPlan(authorizationURL(login, password), m_timeout, {password});
    return startPlan<QString>(plan, authorizationReader(), std::move(done));
}

std::unique_ptr<BoxNetCall> BoxNetClient::startGetAccountTree(const QString& token, qint64 folderId,
                                                              BoxNetDone<BoxNetListing> done) const
{
    const Plan plan = restPlan(accountTreeURL(token, folderId), m_timeout, {token});
    // The listing is read in full before done is called, so done gets either all entries of the
    // level or an error, not a part of them.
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
    // Progress is kept in the plan and done in the exchange's callback. Both are used after this
    // returns, so what they capture has to live until the call ends or is destroyed.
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
    // Any other scheme is refused without a request, including the empty one of a relative
    // address, so a local file address does not reach the loader.
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        // Answered later, as every call is, so that the caller's state is settled first.
        auto call = std::make_unique<Call>();
        // The context object belongs to the call: when the caller drops the call before the event
        // loop runs again, Qt discards the timer's function and done is not called.
        QTimer::singleShot(0, &call->context, [done = std::move(done)] {
            done(std::unexpected(BoxNetError{BoxNetError::BadReply, QStringLiteral("Not a picture address"), {}}));
        });
        return call;
    }
    // The address is used as given, with no key or token added, and no progress is reported. It
    // runs as a download, so only a 200 counts as success.
    return startPlan<void>(downloadPlan(address, m_timeout, {}, targetPath, {}), transferReader(), std::move(done));
}

} // namespace clients
