#pragma once
// The Dropbox REST client: a session holding the program's consumer pair and, once signed in,
// the user's access pair; and a client over it that makes one signed call per request to the
// service's API and content servers (API version "0", root "dropbox"). Every call answers once,
// later, on the thread that started it; destroying the returned call cancels it and nothing is
// reported after that. Neither the password nor either secret is ever logged.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace clients {

namespace DropboxSettings {

extern const QString kApiAddressKey;
extern const QString kContentAddressKey;
extern const QString kConsumerKeyKey;
extern const QString kConsumerSecretKey;

// Adds the four defaults to the standard user defaults' registration domain.
void registerDefaults();

// The persisted value, else the registered default. The addresses are the servers' bases
// ("https://api.dropbox.com", "https://api-content.dropbox.com"); the API version and the
// call's path follow them.
QUrl apiAddress();
QUrl contentAddress();
QString consumerKey();
QString consumerSecret();

void setApiAddress(const QUrl& address);
void setContentAddress(const QUrl& address);
void setConsumerKey(const QString& key);
void setConsumerSecret(const QString& secret);

} // namespace DropboxSettings

// Why a call failed. code is the HTTP status when the server answered with one, else the
// foundation's URL error code negated (a refused connection, a time-out, a bad certificate);
// details are the server's "error" text, or the status's or the system's words.
struct DropboxError {
    int code = 0;
    QString details;
};

template <typename T>
using DropboxResult = std::expected<T, DropboxError>;

// One entry as the service describes it. modified is the server's text as sent
// ("Sat, 21 Aug 2010 22:31:20 +0000"); contents only for a folder listed with its children.
struct DropboxMetadata {
    QString path;
    bool isDirectory = false;
    qint64 bytes = 0;
    QString size;
    QString modified;
    bool thumbExists = false;
    QString icon;
    QString hash;
    bool isDeleted = false;
    QList<DropboxMetadata> contents;
};

// Bytes done and the whole (-1 when the whole is not known).
using DropboxProgress = std::function<void(qint64 done, qint64 total)>;
template <typename T>
using DropboxDone = std::function<void(DropboxResult<T>)>;

// A call in flight; destroying it cancels the call.
class DropboxCall {
public:
    virtual ~DropboxCall() = default;
};

class DropboxSession {
public:
    // The consumer pair from DropboxSettings.
    DropboxSession();
    DropboxSession(QString consumerKey, QString consumerSecret);

    const QString& consumerKey() const { return consumerKey_; }
    const QString& consumerSecret() const { return consumerSecret_; }
    // Signed in: the access pair is known (kept in memory only).
    bool isLinked() const { return !accessToken_.isEmpty(); }
    const QString& accessToken() const { return accessToken_; }
    const QString& accessTokenSecret() const { return accessTokenSecret_; }
    void setAccessToken(QString token, QString secret);
    // Forgets the access pair.
    void unlink();

private:
    QString consumerKey_;
    QString consumerSecret_;
    QString accessToken_;
    QString accessTokenSecret_;
};

class DropboxRestClient {
public:
    enum class Server { Api, Content };

    // The session is not owned and must outlive the client; its pair is read at each call.
    // The servers' addresses come from DropboxSettings unless given.
    explicit DropboxRestClient(DropboxSession& session);
    DropboxRestClient(DropboxSession& session, QUrl apiAddress, QUrl contentAddress);
    ~DropboxRestClient();
    DropboxRestClient(const DropboxRestClient&) = delete;
    DropboxRestClient& operator=(const DropboxRestClient&) = delete;

    // How long a call may go without hearing from the server before it fails with a time-out
    // (60 s unless set); applies to the calls started after it is set.
    void setTimeoutInterval(std::chrono::milliseconds interval);

    // "/token" with email and password; on success the session holds the access pair.
    [[nodiscard]] std::unique_ptr<DropboxCall> loginWithEmail(const QString& email, const QString& password,
                                                              DropboxDone<void> done);
    // A path with a "." or ".." component fails unsent (-URLError::BadURL) where it would go into
    // an address, which would fold it away and name another call.
    //
    // "/metadata/dropbox<path>", with hash only when one is given; a folder unchanged since that
    // hash fails with the server's 304.
    [[nodiscard]] std::unique_ptr<DropboxCall> loadMetadata(const QString& path, const std::optional<QString>& hash,
                                                            DropboxDone<DropboxMetadata> done);
    // "/thumbnails/dropbox<path>?size=<size>" into localPath, written only when whole.
    [[nodiscard]] std::unique_ptr<DropboxCall> loadThumbnail(const QString& path, const QString& size,
                                                             const QString& localPath, DropboxDone<void> done);
    // "/files/dropbox<path>" streamed into localPath, which holds the file only once the whole
    // body has arrived with a success status; otherwise nothing is left there.
    [[nodiscard]] std::unique_ptr<DropboxCall> loadFile(const QString& path, const QString& localPath,
                                                        DropboxProgress progress, DropboxDone<void> done);
    // A multipart POST to "/files/dropbox<folder>" (a trailing "/" dropped), one part named
    // "file" carrying the file under name, streamed from localPath or sent from data.
    [[nodiscard]] std::unique_ptr<DropboxCall> uploadFile(const QString& name, const QString& folderPath,
                                                          const QString& localPath, DropboxProgress progress,
                                                          DropboxDone<void> done);
    [[nodiscard]] std::unique_ptr<DropboxCall> uploadData(const QString& name, const QString& folderPath,
                                                          const QByteArray& data, DropboxProgress progress,
                                                          DropboxDone<void> done);
    // POSTs to "/fileops/create_folder", "/fileops/delete" and "/fileops/move" with root
    // "dropbox". A move to a path that exists fails (the server refuses it).
    [[nodiscard]] std::unique_ptr<DropboxCall> createFolder(const QString& path, DropboxDone<DropboxMetadata> done);
    [[nodiscard]] std::unique_ptr<DropboxCall> deletePath(const QString& path, DropboxDone<void> done);
    [[nodiscard]] std::unique_ptr<DropboxCall> movePath(const QString& fromPath, const QString& toPath,
                                                        DropboxDone<DropboxMetadata> done);

    // A GET of "/<version><path>" on the server, signed in its query, for a page that loads it
    // itself (the previewer). Shown to the user only without its OAuth query (displayURL).
    QUrl signedURL(Server server, const QString& path) const;
    static QUrl displayURL(const QUrl& signedUrl);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The OAuth 1.0 HMAC-SHA1 signature base and value for one request, exposed so tests can set
// them beside another implementation's. params are the query or form parameters and the
// oauth_* ones (without oauth_signature).
QByteArray dropboxOAuthSignature(const QByteArray& method, const QUrl& url,
                                 const QList<std::pair<QString, QString>>& params, const QString& consumerSecret,
                                 const QString& tokenSecret);

} // namespace clients
