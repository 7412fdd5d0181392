/*
 * Builds OAuth 1.0 signed requests for Dropbox's REST interface, sends them and turns the replies
 * into results or errors. DropboxRestClient's methods have Private make a request, wrap it in a
 * Call and hand that to the caller, who keeps it while the transfer runs. Call collects the reply
 * either as JSON in memory or as a file on disk, then reports through the caller's done. The
 * client and its login reply share one DropboxSession by reference, so it must outlive both. Each
 * address is built once and used for both signing and sending, because the two must agree byte for
 * byte.
 */
#include "platform/clients/DropboxRestClient.h"

#include "platform/foundation/URLConnection.h"
#include "platform/clients/ServiceSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrlQuery>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <type_traits>
#include <filesystem>

namespace clients {

namespace DropboxSettings {

const QString kApiAddressKey = QStringLiteral("DropboxAPIAddress");
const QString kContentAddressKey = QStringLiteral("DropboxContentAddress");
const QString kConsumerKeyKey = QStringLiteral("DropboxConsumerKey");
const QString kConsumerSecretKey = QStringLiteral("DropboxConsumerSecret");

namespace {

// The service's servers and placeholders for the program's pair, which a build or the user's
// settings replace.
const QVariantMap& defaults()
{
    // Built on the first call and kept; both registration and the fallback of read() use this one
    // map, so they cannot disagree.
    static const QVariantMap values{
        {kApiAddressKey, QStringLiteral("https://api.dropbox.com")},
        {kContentAddressKey, QStringLiteral("https://api-content.dropbox.com")},
        {kConsumerKeyKey, QStringLiteral("dropbox-consumer-key")},
        {kConsumerSecretKey, QStringLiteral("dropbox-consumer-secret")},
    };
    return values;
}

QString read(const QString& key) { return ServiceSettings::read(defaults(), key); }

} // namespace

void registerDefaults() { ServiceSettings::registerDefaults(defaults()); }

QUrl apiAddress() { return QUrl(read(kApiAddressKey)); }
QUrl contentAddress() { return QUrl(read(kContentAddressKey)); }
QString consumerKey() { return read(kConsumerKeyKey); }
QString consumerSecret() { return read(kConsumerSecretKey); }

void setApiAddress(const QUrl& address) { ServiceSettings::write(kApiAddressKey, address.toString()); }
void setContentAddress(const QUrl& address) { ServiceSettings::write(kContentAddressKey, address.toString()); }
void setConsumerKey(const QString& key) { ServiceSettings::write(kConsumerKeyKey, key); }
void setConsumerSecret(const QString& secret) { ServiceSettings::write(kConsumerSecretKey, secret); }

} // namespace DropboxSettings

// The pair is copied from the settings here, so a later setConsumerKey or setConsumerSecret
// reaches only sessions made afterwards.
DropboxSession::DropboxSession()
    : DropboxSession(DropboxSettings::consumerKey(), DropboxSettings::consumerSecret())
{
}

DropboxSession::DropboxSession(QString consumerKey, QString consumerSecret)
    : consumerKey_(std::move(consumerKey))
    , consumerSecret_(std::move(consumerSecret))
{
}

// Token and secret belong together: the token is sent as oauth_token while the secret goes only
// into the signing key, so they are replaced as a pair.
void DropboxSession::setAccessToken(QString token, QString secret)
{
    accessToken_ = std::move(token);
    accessTokenSecret_ = std::move(secret);
}

// The consumer pair stays, so the same session can log in again.
void DropboxSession::unlink()
{
    accessToken_.clear();
    accessTokenSecret_.clear();
}

namespace {

using Params = QList<std::pair<QString, QString>>;

// The first path segment after the server's base in each call's address; see callUrl.
const QString kVersion = QStringLiteral("0");
// Follows the call's name in metadata, thumbnail and file addresses, and is sent as the "root"
// field of the file operations.
const QString kRoot = QStringLiteral("dropbox");
// A metadata reply larger than this is not a listing the program can show.
constexpr qsizetype kMaxJsonReply = 256 * 1024 * 1024;
// Enough of an error page to find its "error" text.
constexpr qsizetype kMaxErrorBody = 64 * 1024;

// RFC 3986 escaping, as OAuth 1.0 signs and as the service reads parameters: everything but
// the unreserved characters, so that "+" and "&" in a value reach the server as they are.
QByteArray escaped(const QString& text) { return QUrl::toPercentEncoding(text, {}, {}); }

// Used for queries and for form bodies alike. Escaping comes before joining, so a separator inside
// a value cannot split it: the pair "a b" and "c&d" becomes a%20b=c%26d.
QByteArray formOf(const Params& params)
{
    QByteArrayList items;
    for (const auto& [name, value] : params)
        items << escaped(name) + '=' + escaped(value);
    return items.join('&');
}

// Two 64-bit random numbers from the system's generator, written in base 36 without padding, so at
// most 13 characters each. It also makes the multipart boundary in upload().
QString nonce() { return QString::number(QRandomGenerator::system()->generate64(), 36) + QString::number(QRandomGenerator::system()->generate64(), 36); }

// The address of a call: the server's base, the version, then the call's path. The path is the
// text the user sees, so "%", "?" and "#" in it are characters of a name.
QUrl callUrl(const QUrl& base, const QString& path, const Params& query = {})
{
    QUrl url = base;
    QString prefix = base.path(QUrl::FullyDecoded);
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    // DecodedMode takes the text literally, so a file called "50%.txt" is sent as 50%25.txt.
    url.setPath(prefix + u'/' + kVersion + path, QUrl::DecodedMode);
    // formOf has already escaped the query, and StrictMode keeps that escaping. A null string
    // leaves the address without a "?".
    url.setQuery(query.isEmpty() ? QString() : QString::fromLatin1(formOf(query)), QUrl::StrictMode);
    url.setFragment(QString());
    return url;
}

// Puts exactly one slash between the two when the path has none in front: "a.txt" and "/a.txt"
// both end up as prefix/a.txt. An empty path gives the prefix alone, which names the root folder.
QString rooted(const QString& prefix, const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/'))
        return prefix + path;
    return prefix + u'/' + path;
}

// The query of a URL as name and value pairs, decoded, "+" kept as it stands.
Params queryOf(const QUrl& url)
{
    // The pairs are decoded because dropboxOAuthSignature escapes them again. Left encoded, a
    // space would be signed as %2520 while the request carries %20.
    Params params;
    const QUrlQuery query(url.query(QUrl::FullyEncoded));
    for (const auto& [name, value] : query.queryItems(QUrl::FullyEncoded))
        params.append({QUrl::fromPercentEncoding(name.toLatin1()), QUrl::fromPercentEncoding(value.toLatin1())});
    return params;
}

// Makes a new nonce and timestamp at every call, so the result belongs to one request and must be
// both signed and sent from the same list.
Params oauthParams(const DropboxSession& session, bool withToken)
{
    Params params{
        {QStringLiteral("oauth_consumer_key"), session.consumerKey()},
        {QStringLiteral("oauth_nonce"), nonce()},
        {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
        {QStringLiteral("oauth_timestamp"), QString::number(QDateTime::currentSecsSinceEpoch())},
        {QStringLiteral("oauth_version"), QStringLiteral("1.0")},
    };
    // Login passes false here, so its request names no token even when the session still holds
    // one.
    if (withToken && session.isLinked())
        params.append({QStringLiteral("oauth_token"), session.accessToken()});
    return params;
}

// The oauth_* parameters with their signature, for a request of `method` on `url` (whose query
// counts) carrying the form `form`.
Params signedOAuth(const DropboxSession& session, const QByteArray& method, const QUrl& url, const Params& form,
                   bool withToken)
{
    // The signature covers the query, the form and the other oauth_* values, so it is computed
    // from the complete list and appended last. Changing any of them afterwards would invalidate
    // it.
    Params oauth = oauthParams(session, withToken);
    const QByteArray signature =
        dropboxOAuthSignature(method, url, queryOf(url) + form + oauth, session.consumerSecret(),
                              withToken ? session.accessTokenSecret() : QString());
    oauth.append({QStringLiteral("oauth_signature"), QString::fromLatin1(signature)});
    return oauth;
}

// Gives, for example, OAuth oauth_version="1.0", oauth_nonce="..." with the values escaped, so a
// quote or comma within a value cannot end it early.
QByteArray authorizationOf(const Params& oauth)
{
    QByteArrayList items;
    for (const auto& [name, value] : oauth)
        items << escaped(name) + "=\"" + escaped(value) + '"';
    return "OAuth " + items.join(", ");
}

// A failure of the connection carries the negated URLError code, whereas one answered by the
// server carries the HTTP status, as statusFailure shows.
DropboxError urlFailure(const foundation::URLError& error) { return {-static_cast<int>(error.code), error.message}; }

// The service answers a failure as {"error": ...}; a text is taken as it is, anything else as
// its JSON; without it, the status's own words.
DropboxError statusFailure(const foundation::URLResponse& response, const QByteArray& body)
{
    // A 404 with {"error": "Not found"} becomes 404 and "Not found"; with {"error": {"path": "x"}}
    // the text is {"path":"x"}. A body that is not a JSON object, such as an HTML page, leaves the
    // value undefined and falls through to the reason phrase.
    DropboxError error{response.statusCode, {}};
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue value = document.isObject() ? document.object().value(QStringLiteral("error")) : QJsonValue();
    if (value.isString())
        error.details = value.toString();
    else if (value.isObject())
        error.details = QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    else if (value.isArray())
        error.details = QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    else if (!response.reasonPhrase.isEmpty())
        error.details = response.reasonPhrase;
    else
        error.details = QStringLiteral("HTTP status %1").arg(response.statusCode);
    return error;
}

// The status is passed through unchanged, so an error can carry 200: the server reported success,
// but its body could not be used.
DropboxError unexpectedReply(int status, const QString& why)
{
    return {status, QStringLiteral("The server's reply is not what was expected: %1").arg(why)};
}

// Returns the reason as text, which the callers wrap with the HTTP status. An empty body fails
// here, and so does valid JSON whose top level is an array.
std::expected<QJsonObject, QString> jsonObject(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("not JSON (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset));
    if (!document.isObject())
        return std::unexpected(QStringLiteral("not a JSON object"));
    return document.object();
}

// Reads one entry, and with withContents its direct children too. Only "path" and "is_dir" are
// required. Any bad field, in a child as well, fails the whole result, so the caller gets no
// partial listing.
std::expected<DropboxMetadata, QString> metadataOf(const QJsonObject& object, bool withContents)
{
    DropboxMetadata entry;
    const QJsonValue path = object.value(QStringLiteral("path"));
    const QJsonValue isDir = object.value(QStringLiteral("is_dir"));
    if (!path.isString())
        return std::unexpected(QStringLiteral("an entry has no \"path\""));
    if (!isDir.isBool())
        return std::unexpected(QStringLiteral("the entry %1 has no \"is_dir\"").arg(path.toString()));
    entry.path = path.toString();
    entry.isDirectory = isDir.toBool();
    // A field may be missing or null; present, it must be of its type.
    const auto field = [&](const char* key, auto& into) -> bool {
        const QJsonValue v = object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return true;
        // The target's own type decides at compile time which JSON type is accepted: a bool target
        // takes only true or false, any other only a string. A false return means the wrong type.
        if constexpr (std::is_same_v<std::decay_t<decltype(into)>, bool>) {
            if (!v.isBool())
                return false;
            into = v.toBool();
        } else {
            if (!v.isString())
                return false;
            into = v.toString();
        }
        return true;
    };
    // A missing or null size leaves the member as it was. The number passes through a double,
    // which holds whole numbers exactly up to 2^53, and a fraction is cut off.
    const QJsonValue bytes = object.value(QStringLiteral("bytes"));
    if (!bytes.isUndefined() && !bytes.isNull()) {
        if (!bytes.isDouble() || bytes.toDouble() < 0)
            return std::unexpected(QStringLiteral("the entry %1 has a bad \"bytes\"").arg(entry.path));
        entry.bytes = static_cast<qint64>(bytes.toDouble());
    }
    if (!field("size", entry.size) || !field("modified", entry.modified) || !field("icon", entry.icon)
        || !field("hash", entry.hash) || !field("thumb_exists", entry.thumbExists)
        || !field("is_deleted", entry.isDeleted))
        return std::unexpected(QStringLiteral("the entry %1 has a field of the wrong type").arg(entry.path));
    const QJsonValue contents = object.value(QStringLiteral("contents"));
    if (withContents && !contents.isUndefined() && !contents.isNull()) {
        if (!contents.isArray())
            return std::unexpected(QStringLiteral("\"contents\" is not a list"));
        const QJsonArray children = contents.toArray();
        entry.contents.reserve(children.size());
        for (const QJsonValue& child : children) {
            if (!child.isObject())
                return std::unexpected(QStringLiteral("\"contents\" holds something that is not an entry"));
            // Children are read without their own "contents", so the recursion ends after one
            // level whatever the server sends.
            auto parsed = metadataOf(child.toObject(), false);
            if (!parsed)
                return std::unexpected(parsed.error());
            entry.contents.append(std::move(*parsed));
        }
    }
    return entry;
}

// What a call does with a successful reply's body.
using BodyReader = std::function<void(int status, const QByteArray& body)>;

// One request and its reply. The constructor chooses the mode: with a local path the body is
// streamed to disk and m_fileDone reports; without one the body is gathered in m_body and given to
// m_read. The object is the connection's delegate, so it must stay alive until the end, and
// destroying it abandons the transfer.
class Call final : public DropboxCall, public foundation::URLConnectionDelegate {
public:
    // A call whose reply body is read whole (JSON) by `read`.
    Call(foundation::URLRequest request, BodyReader read)
        : m_request(std::move(request))
        , m_read(std::move(read))
    {
    }
    // A call whose reply body is streamed into `localPath`, which holds it only when whole.
    Call(foundation::URLRequest request, QString localPath, DropboxProgress progress, DropboxDone<void> done)
        : m_request(std::move(request))
        , m_localPath(std::move(localPath))
        , m_progress(std::move(progress))
        , m_fileDone(std::move(done))
    {
    }
    ~Call() override
    {
        // The connection goes first because it holds this object as its delegate. A download not
        // yet finished then loses its temporary file; after a finished one m_work is already null.
        m_connection.reset();
        if (m_work)
            m_work->remove();
    }

    // Shares m_progress with downloads; connectionDidSendBodyData and connectionDidReceiveData
    // decide by mode which of them reports.
    void setUploadProgress(DropboxProgress progress) { m_progress = std::move(progress); }
    // Calls that read JSON need this, because m_read runs only on success and nothing else would
    // report a failure. File calls go without it and report both outcomes through m_fileDone.
    void setFailure(std::function<void(DropboxError)> fail) { m_fail = std::move(fail); }

    void start()
    {
        m_connection = std::make_unique<foundation::URLConnection>(m_request, this);
        m_connection->start();
    }

    // Fails on a later turn without sending anything; destroying the call first drops it.
    void failLater(DropboxError error)
    {
        // Waiting a turn lets the caller receive the call object before its done runs. The timer
        // is bound to m_context, which dies with this object, so the lambda cannot run with a
        // dangling this.
        QTimer::singleShot(0, &m_context, [this, error] { fail(error); });
    }

    void connectionDidReceiveResponse(foundation::URLConnection&, const foundation::URLResponse& response) override
    {
        // Counters and buffers start afresh with each response, so that bytes of an earlier one
        // are not counted or parsed with the new.
        m_response = response;
        m_body.clear();
        m_received = 0;
        m_tooLarge = false;
        // Integer division accepts 200 to 299. A 304 gives 3 and is therefore reported as a
        // failure with code 304.
        m_success = response.statusCode / 100 == 2;
        // When openWork fails it has already called fail(), whose callback may have destroyed this
        // object, so no member is touched after it.
        if (m_success && !m_localPath.isEmpty() && !openWork())
            return;
        // A work file left from an earlier response is emptied and rewound; otherwise the new body
        // would be written after the old one.
        if (m_work)
            m_work->resize(0), m_work->seek(0);
    }

    void connectionDidReceiveData(foundation::URLConnection&, const QByteArray& data) override
    {
        // Counts bytes that are dropped below as well, so the length check at the end still
        // compares the whole body.
        m_received += data.size();
        if (m_success && m_work) {
            // A short write, as on a full disk, ends the call at once instead of leaving a gap in
            // the file.
            if (m_work->write(data) != data.size()) {
                fail({-static_cast<int>(foundation::URLError::CannotWriteToFile), m_work->errorString()});
                return;
            }
            // The expected length is handed on as the response gave it; a negative one stands for
            // an unknown length, so a receiver must not divide by it unchecked.
            if (m_progress)
                m_progress(m_received, m_response.expectedContentLength);
            return;
        }
        // Only bodies kept in memory are capped: 256 MiB for a good reply, 64 KiB for an error. An
        // oversized good reply is not reported here but in connectionDidFinishLoading.
        const qsizetype cap = m_success ? kMaxJsonReply : kMaxErrorBody;
        if (m_body.size() + data.size() > cap) {
            m_tooLarge = true;
            return;
        }
        m_body += data;
    }

    void connectionDidSendBodyData(foundation::URLConnection&, qint64, qint64 total, qint64 expected) override
    {
        // In a download m_progress counts received bytes, so sent bytes are left out to keep the
        // two counts from mixing.
        if (m_progress && m_localPath.isEmpty())
            m_progress(total, expected);
    }

    void connectionDidFinishLoading(foundation::URLConnection&) override
    {
        const int status = m_response.statusCode;
        // The status is judged before the length, so a refused request reports the server's own
        // explanation even if that body was cut short.
        if (!m_success) {
            fail(statusFailure(m_response, m_body));
            return;
        }
        // With a content coding the bytes received may be the unpacked ones while Content-Length
        // counts the packed ones, so the two are compared only when there is no coding or it is
        // "identity".
        const bool encoded = !m_response.valueForHTTPHeaderField("Content-Encoding").isEmpty()
                             && m_response.valueForHTTPHeaderField("Content-Encoding").toLower() != "identity";
        // With 1000 bytes announced and 600 received the call fails. Without this check a broken
        // download would be moved into place as if it were whole.
        if (!encoded && m_response.expectedContentLength >= 0 && m_received != m_response.expectedContentLength) {
            fail({status, QStringLiteral("The connection ended after %1 of %2 bytes.")
                              .arg(m_received)
                              .arg(m_response.expectedContentLength)});
            return;
        }
        // Files leave before the size check below, since their bodies go to disk and have no cap.
        if (!m_localPath.isEmpty()) {
            finishFile();
            return;
        }
        if (m_tooLarge) {
            fail(unexpectedReply(status, QStringLiteral("it is larger than %1 bytes").arg(kMaxJsonReply)));
            return;
        }
        m_read(status, m_body);
    }

    void connectionDidFailWithError(foundation::URLConnection&, const foundation::URLError& error) override
    {
        fail(urlFailure(error));
    }

private:
    // Returns false only after reporting the failure through fail(), so a caller just returns.
    bool openWork()
    {
        if (m_work)
            return true;
        const QFileInfo target(m_localPath);
        // The file is made in the target's own folder because a rename cannot cross file systems.
        // For /a/b.txt it is /a/.b.txt.XXXXXX.part, with the X's replaced by a unique text.
        m_work = std::make_unique<QTemporaryFile>(target.dir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
        if (!m_work->open()) {
            // The text is copied before the reset destroys the file object it comes from.
            const QString why = m_work->errorString();
            m_work.reset();
            fail({-static_cast<int>(foundation::URLError::CannotWriteToFile), why});
            return false;
        }
        return true;
    }

    void finishFile()
    {
        if (!m_work && !openWork())
            return;
        // Writes are buffered, so a full disk may show only here. Flushing before the rename keeps
        // an incomplete file from taking the target's place.
        if (!m_work->flush()) {
            fail({-static_cast<int>(foundation::URLError::CannotWriteToFile), m_work->errorString()});
            return;
        }
        m_work->close();
        std::error_code ec;
        // std::filesystem::rename replaces an existing target, which QFile::rename refuses to do.
        // Until this step an earlier file at m_localPath is untouched.
        std::filesystem::rename(std::filesystem::path(m_work->fileName().toStdString()),
                                std::filesystem::path(m_localPath.toStdString()), ec);
        if (ec) {
            fail({-static_cast<int>(foundation::URLError::CannotWriteToFile), QString::fromStdString(ec.message())});
            return;
        }
        // Switched off only once the rename has succeeded; before that the temporary file is still
        // this object's to delete.
        m_work->setAutoRemove(false);
        m_work.reset();
        // Moved to a local because done may destroy this Call, and the function has to outlive its
        // own run. No member is used after it.
        const DropboxDone<void> done = std::move(m_fileDone);
        done({});
    }

    // The single way out for failures. The connection is dropped first so that it delivers nothing
    // more, then the partial file is deleted, and only then is the caller told. The callbacks are
    // moved to locals because they may destroy this object.
    void fail(const DropboxError& error)
    {
        m_connection.reset();
        if (m_work) {
            m_work->remove();
            m_work.reset();
        }
        if (m_fail) {
            const auto fail = std::move(m_fail);
            fail(error);
        } else if (m_fileDone) {
            const DropboxDone<void> done = std::move(m_fileDone);
            done(std::unexpected(error));
        }
    }

    foundation::URLRequest m_request;
    BodyReader m_read;
    // Empty marks a call whose reply goes to m_read; this is the test used throughout to tell the
    // two modes apart.
    QString m_localPath;
    DropboxProgress m_progress;
    DropboxDone<void> m_fileDone;
    std::function<void(DropboxError)> m_fail;
    std::unique_ptr<foundation::URLConnection> m_connection;
    // Exists only while a download is under way; the target path is not written to directly.
    std::unique_ptr<QTemporaryFile> m_work;
    QObject m_context;
    foundation::URLResponse m_response;
    QByteArray m_body;
    // Body bytes of the current response, whether stored or dropped.
    qint64 m_received = 0;
    bool m_success = false;
    // Looked at only after a successful status; an error is described from whatever part of its
    // body was kept.
    bool m_tooLarge = false;
};

// A reader that parses a JSON object and hands it to `use`, or reports what was wrong with it.
template <typename T>
BodyReader jsonReader(DropboxDone<T> done, std::function<DropboxResult<T>(const QJsonObject&, int)> use)
{
    // Runs only for a 2xx reply and calls done once, either with the parse error or with what
    // `use` made of the object. The status goes along so that `use` can put it into its own
    // errors.
    return [done = std::move(done), use = std::move(use)](int status, const QByteArray& body) {
        const auto object = jsonObject(body);
        if (!object) {
            done(std::unexpected(unexpectedReply(status, object.error())));
            return;
        }
        done(use(*object, status));
    };
}

// Adds the HTTP status to the textual reason that metadataOf gives.
DropboxResult<DropboxMetadata> metadataResult(const QJsonObject& object, int status, bool withContents)
{
    auto parsed = metadataOf(object, withContents);
    if (!parsed)
        return std::unexpected(unexpectedReply(status, parsed.error()));
    return std::move(*parsed);
}

template <typename T>
std::function<void(DropboxError)> failureTo(const DropboxDone<T>& done)
{
    // Takes a copy of done, since the reader of the same call holds another: the reader reports
    // replies and this one reports failures.
    return [done](DropboxError error) { done(std::unexpected(std::move(error))); };
}

// A "." or ".." in an address is folded away before the request leaves, so the server would be
// sent another call than the one signed and meant; such a path is refused unsent.
std::optional<DropboxError> refusedPath(const QString& path)
{
    // Whole segments are compared, so "/a/../b" is refused while "/.hidden" and "/a..b" pass.
    for (const QStringView part : QStringView(path).split(u'/'))
        if (part == u"." || part == u"..")
            return DropboxError{-static_cast<int>(foundation::URLError::BadURL),
                                QStringLiteral("The path \"%1\" is not allowed.").arg(path)};
    return std::nullopt;
}

// Starts the call, or fails it on a later turn when its path cannot be sent.
std::unique_ptr<DropboxCall> started(std::unique_ptr<Call> call, const QString& path)
{
    if (const auto refused = refusedPath(path))
        call->failLater(*refused);
    else
        call->start();
    return call;
}

// "/Photos/" becomes "/Photos", and "/" becomes empty, for which rooted() gives the root folder's
// address without a slash at its end.
QString uploadFolder(QString folderPath)
{
    while (folderPath.endsWith(u'/'))
        folderPath.chop(1);
    return folderPath;
}

} // namespace

// Holds what the requests have in common and builds them. The finished requests keep no link to
// this struct, so a running call does not depend on the client staying alive.
struct DropboxRestClient::Private {
    // A reference, read anew for each request, so a login or unlink takes effect from the next
    // request on.
    DropboxSession& session;
    QUrl api;
    QUrl content;
    std::chrono::milliseconds timeout = std::chrono::seconds(60);

    foundation::URLRequest get(Server server, const QString& path, const Params& query = {}, bool withToken = true) const
    {
        // The query is part of the address, from which signedOAuth reads it back; that is why the
        // form passed for signing is empty.
        const QUrl url = callUrl(server == Server::Api ? api : content, path, query);
        foundation::URLRequest request(url);
        request.timeoutInterval = timeout;
        // Listings and files can change on the server at any time, so a locally cached reply is
        // not accepted.
        request.cachePolicy = foundation::URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
        request.setValue(authorizationOf(signedOAuth(session, "GET", url, {}, withToken)), "Authorization");
        return request;
    }

    foundation::URLRequest postForm(const QString& path, const Params& form, bool withToken = true) const
    {
        const QUrl url = callUrl(api, path);
        foundation::URLRequest request(url);
        request.httpMethod = "POST";
        request.timeoutInterval = timeout;
        // The same list is sent here and signed below. OAuth counts body parameters only when the
        // body is form-encoded, which the Content-Type states.
        request.httpBody = formOf(form);
        request.setValue("application/x-www-form-urlencoded", "Content-Type");
        request.setValue(authorizationOf(signedOAuth(session, "POST", url, form, withToken)), "Authorization");
        return request;
    }

    // A multipart POST whose one part "file" is `name`, its content the file or the bytes.
    std::unique_ptr<DropboxCall> upload(const QString& name, const QString& folderPath,
                                        const std::optional<QString>& localPath, const QByteArray& data,
                                        DropboxProgress progress, DropboxDone<void> done) const
    {
        // Only the folder is in the address; the file's name travels in the part's header.
        const QUrl url = callUrl(content, rooted(QStringLiteral("/files/") + kRoot, uploadFolder(folderPath)));
        foundation::URLRequest request(url);
        request.httpMethod = "POST";
        request.timeoutInterval = timeout;
        // The random part makes it very unlikely that the content holds the boundary, which would
        // end the part too early.
        const QByteArray boundary = "----TessadriveBoundary" + nonce().toLatin1();
        QString quotedName = name;
        // Backslashes are doubled before quotes are escaped; in the other order the backslash
        // added for a quote would be doubled too. The name a"b is sent as a\"b.
        quotedName.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        const QByteArray head = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\""
                                + quotedName.toUtf8() + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
        const QByteArray tail = "\r\n--" + boundary + "--\r\n";
        // A file is given by its path between head and tail, so this method does not read it into
        // memory. Bytes are joined with both into one piece.
        if (localPath)
            request.httpBodyPieces = {{head, {}}, {{}, *localPath}, {tail, {}}};
        else
            request.httpBodyPieces = {{head + data + tail, {}}};
        request.setValue("multipart/form-data; boundary=" + boundary, "Content-Type");
        // OAuth leaves multipart bodies out of the signature, so an empty form is signed here.
        request.setValue(authorizationOf(signedOAuth(session, "POST", url, {}, true)), "Authorization");
        auto call = std::make_unique<Call>(std::move(request), [done](int status, const QByteArray& body) {
            // A good upload only has to answer with a JSON object; its fields are not looked at.
            const auto object = jsonObject(body);
            if (!object)
                done(std::unexpected(unexpectedReply(status, object.error())));
            else
                done({});
        });
        call->setFailure(failureTo(done));
        call->setUploadProgress(std::move(progress));
        // A name is one line of the part's header; a line break in it would forge others.
        if (name.isEmpty() || name.contains(u'\r') || name.contains(u'\n')) {
            // The checks come after the call is built so that a refusal reaches the same done as
            // other failures. Line breaks become spaces to keep the message on one line.
            call->failLater({0, QStringLiteral("The file name \"%1\" cannot be sent.").arg(QString(name).replace(u'\n', u' ').replace(u'\r', u' '))});
            return call;
        }
        // No value at all means that the bytes are to be sent; an empty path means that a file was
        // meant but not named.
        if (localPath && localPath->isEmpty()) {
            call->failLater({-static_cast<int>(foundation::URLError::CannotOpenFile), QStringLiteral("No file to send.")});
            return call;
        }
        return started(std::move(call), folderPath);
    }
};

// The addresses are read from the settings once, here; later changes to the settings do not move
// an existing client.
DropboxRestClient::DropboxRestClient(DropboxSession& session)
    : DropboxRestClient(session, DropboxSettings::apiAddress(), DropboxSettings::contentAddress())
{
}

// The timeout is not listed, so it keeps its 60 seconds until setTimeoutInterval is called.
DropboxRestClient::DropboxRestClient(DropboxSession& session, QUrl apiAddress, QUrl contentAddress)
    : d(std::make_unique<Private>(Private{session, std::move(apiAddress), std::move(contentAddress)}))
{
}

DropboxRestClient::~DropboxRestClient() = default;

// Each request copies the value when it is built, so calls already started keep the earlier one.
void DropboxRestClient::setTimeoutInterval(std::chrono::milliseconds interval) { d->timeout = interval; }

std::unique_ptr<DropboxCall> DropboxRestClient::loginWithEmail(const QString& email, const QString& password,
                                                                DropboxDone<void> done)
{
    // Signed with the consumer pair alone: an access pair held from before is not the user's proof.
    DropboxSession* session = &d->session;
    // The reply's reader captures the session and not the client, so the session must live at
    // least as long as the returned call.
    auto call = std::make_unique<Call>(
        d->postForm(QStringLiteral("/token"), {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}},
                    false),
        jsonReader<void>(done, [session](const QJsonObject& reply, int status) -> DropboxResult<void> {
            const QJsonValue token = reply.value(QStringLiteral("token"));
            const QJsonValue secret = reply.value(QStringLiteral("secret"));
            // Both must be non-empty strings. Otherwise the session is left as it was, with any
            // earlier token pair still in it.
            if (!token.isString() || !secret.isString() || token.toString().isEmpty() || secret.toString().isEmpty())
                return std::unexpected(unexpectedReply(status, QStringLiteral("it carries no \"token\" and \"secret\"")));
            // Set before done is called, so done can already make calls with the new token pair.
            session->setAccessToken(token.toString(), secret.toString());
            return {};
        }));
    call->setFailure(failureTo(done));
    call->start();
    return call;
}

std::unique_ptr<DropboxCall> DropboxRestClient::loadMetadata(const QString& path, const std::optional<QString>& hash,
                                                              DropboxDone<DropboxMetadata> done)
{
    // With a hash the query is hash=..., and an empty hash is still sent; without one the address
    // has no query. A 304 answer arrives in done as an error with code 304.
    Params query;
    if (hash)
        query.append({QStringLiteral("hash"), *hash});
    auto call = std::make_unique<Call>(
        d->get(Server::Api, rooted(QStringLiteral("/metadata/") + kRoot, path), query),
        jsonReader<DropboxMetadata>(
            done, [](const QJsonObject& reply, int status) { return metadataResult(reply, status, true); }));
    call->setFailure(failureTo(done));
    return started(std::move(call), path);
}

std::unique_ptr<DropboxCall> DropboxRestClient::loadThumbnail(const QString& path, const QString& size,
                                                               const QString& localPath, DropboxDone<void> done)
{
    // done is moved in whole, since a call that writes a file reports success and failure through
    // it alone.
    auto call = std::make_unique<Call>(
        d->get(Server::Content, rooted(QStringLiteral("/thumbnails/") + kRoot, path), {{QStringLiteral("size"), size}}),
        localPath, DropboxProgress(), std::move(done));
    return started(std::move(call), path);
}

std::unique_ptr<DropboxCall> DropboxRestClient::loadFile(const QString& path, const QString& localPath,
                                                          DropboxProgress progress, DropboxDone<void> done)
{
    // Until the download is complete, localPath keeps whatever it held before.
    auto call = std::make_unique<Call>(d->get(Server::Content, rooted(QStringLiteral("/files/") + kRoot, path)),
                                       localPath, std::move(progress), std::move(done));
    return started(std::move(call), path);
}

std::unique_ptr<DropboxCall> DropboxRestClient::uploadFile(const QString& name, const QString& folderPath,
                                                            const QString& localPath, DropboxProgress progress,
                                                            DropboxDone<void> done)
{
    return d->upload(name, folderPath, localPath, {}, std::move(progress), std::move(done));
}

std::unique_ptr<DropboxCall> DropboxRestClient::uploadData(const QString& name, const QString& folderPath,
                                                            const QByteArray& data, DropboxProgress progress,
                                                            DropboxDone<void> done)
{
    // The missing path is what tells upload() to send data instead of a file.
    return d->upload(name, folderPath, std::nullopt, data, std::move(progress), std::move(done));
}

namespace {

// For operations that answer with a single entry; "contents" in the reply is ignored. Their paths
// travel as form fields, which are not folded like an address, so they start without the check in
// refusedPath.
std::unique_ptr<DropboxCall> startMetadataCall(foundation::URLRequest request, DropboxDone<DropboxMetadata> done)
{
    auto call = std::make_unique<Call>(std::move(request),
                                       jsonReader<DropboxMetadata>(done, [](const QJsonObject& reply, int status) {
                                           return metadataResult(reply, status, false);
                                       }));
    call->setFailure(failureTo(done));
    call->start();
    return call;
}

} // namespace

std::unique_ptr<DropboxCall> DropboxRestClient::createFolder(const QString& path, DropboxDone<DropboxMetadata> done)
{
    return startMetadataCall(
        d->postForm(QStringLiteral("/fileops/create_folder"), {{QStringLiteral("root"), kRoot}, {QStringLiteral("path"), path}}),
        std::move(done));
}

std::unique_ptr<DropboxCall> DropboxRestClient::deletePath(const QString& path, DropboxDone<void> done)
{
    // Success needs a JSON object in the reply, but nothing in it is read.
    auto call = std::make_unique<Call>(
        d->postForm(QStringLiteral("/fileops/delete"), {{QStringLiteral("root"), kRoot}, {QStringLiteral("path"), path}}),
        jsonReader<void>(done, [](const QJsonObject&, int) { return DropboxResult<void>(); }));
    call->setFailure(failureTo(done));
    call->start();
    return call;
}

std::unique_ptr<DropboxCall> DropboxRestClient::movePath(const QString& fromPath, const QString& toPath,
                                                          DropboxDone<DropboxMetadata> done)
{
    // Both paths are form fields and thus part of the signature.
    return startMetadataCall(d->postForm(QStringLiteral("/fileops/move"), {{QStringLiteral("root"), kRoot},
                                                                          {QStringLiteral("from_path"), fromPath},
                                                                          {QStringLiteral("to_path"), toPath}}),
                             std::move(done));
}

// Makes an address that carries its authorization in the query, for use where no header can be
// set. It sends nothing. The nonce and timestamp are fixed at this moment, so every call gives a
// different address.
QUrl DropboxRestClient::signedURL(Server server, const QString& path) const
{
    QUrl url = callUrl(server == Server::Api ? d->api : d->content, path);
    // The address is signed while it has no query, then the oauth_* values become the query.
    // Escaping matters here: the "+", "/" and "=" that Base64 can produce would otherwise be
    // misread.
    url.setQuery(QString::fromLatin1(formOf(signedOAuth(d->session, "GET", url, {}, true))), QUrl::StrictMode);
    return url;
}

// Drops the oauth_* items so that an address can be shown without its token and signature:
// ?size=m&oauth_token=x becomes ?size=m.
QUrl DropboxRestClient::displayURL(const QUrl& signedUrl)
{
    QUrl url = signedUrl;
    QStringList kept;
    for (const QString& item : signedUrl.query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts)) {
        // The name is decoded before the comparison, so oauth%5Ftoken is dropped too. Items that
        // stay are kept in their encoded form.
        const QString name = QUrl::fromPercentEncoding(item.section(u'=', 0, 0).toLatin1());
        if (!name.startsWith(QLatin1String("oauth_")))
            kept << item;
    }
    url.setQuery(kept.isEmpty() ? QString() : kept.join(u'&'), QUrl::StrictMode);
    return url;
}

// RFC 5849, 3.4. The base string names the URL as it goes on the wire (section 3.4.1.2): a
// path of spaces or non-ASCII letters is signed percent-encoded, as the server receives it.
// QtNetworkAuth's QOAuth1Signature prints the path decoded there, so its signature of such a
// path is one no server accepts; the base string is made here instead.
QByteArray dropboxOAuthSignature(const QByteArray& method, const QUrl& url, const QList<std::pair<QString, QString>>& params,
                                 const QString& consumerSecret, const QString& tokenSecret)
{
    const QString scheme = url.scheme().toLower();
    const int port = url.port();
    // The standard port is left out of the signed address: https with 443 or no port signs just
    // the host, while 8443 is added as :8443.
    const bool defaultPort = port < 0 || (scheme == u"http" && port == 80) || (scheme == u"https" && port == 443);
    QByteArray uri = scheme.toLatin1() + "://" + QUrl::toAce(url.host()).toLower();
    if (!defaultPort)
        uri += ':' + QByteArray::number(port);
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    // An address without a path is signed as "/", the path that an HTTP request for it sends.
    uri += path.isEmpty() ? QByteArray("/") : path;

    QList<std::pair<QByteArray, QByteArray>> pairs;
    pairs.reserve(params.size());
    for (const auto& [name, value] : params)
        if (name != u"oauth_signature")
            pairs.append({escaped(name), escaped(value)});
    // Sorted after escaping, by the bytes of the name and then of the value, so the order in which
    // parameters were given does not matter: b=2 and a=1 give a=1&b=2.
    std::sort(pairs.begin(), pairs.end());
    QByteArrayList normalized;
    for (const auto& [name, value] : pairs)
        normalized << name + '=' + value;

    // The address and the parameter text are escaped as wholes, the latter for a second time. So
    // a=1&b=2 becomes a%3D1%26b%3D2, and the only bare "&" signs are the two between the three
    // parts.
    const QByteArray base = method.toUpper() + '&' + QUrl::toPercentEncoding(QString::fromLatin1(uri), {}, {}) + '&'
                            + QUrl::toPercentEncoding(QString::fromLatin1(normalized.join('&')), {}, {});
    // The "&" stays even when there is no token secret, as at login, where the key is the escaped
    // consumer secret followed by "&".
    const QByteArray key = escaped(consumerSecret) + '&' + escaped(tokenSecret);
    // SHA-1 gives 20 bytes, which become 28 Base64 characters.
    return QMessageAuthenticationCode::hash(base, key, QCryptographicHash::Sha1).toBase64();
}

} // namespace clients
