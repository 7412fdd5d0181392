#pragma once
// What every blocking transfer session has: the server's URL, a delegate, a time-out and a
// connected flag, the file operations (each session answers those its protocol has; the others
// fail), and the reports to the delegate. A session blocks its calling thread for each
// operation and belongs to one thread at a time.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class FLXFileTransferSession;

inline constexpr double FLXFileTransferSessionDefaultTimeout = 10.0;
inline constexpr quint16 FLXFTPSessionDefaultPort = 21;
inline constexpr quint16 FLXSSHSessionDefaultPort = 22;
inline constexpr qsizetype FLXSFTPBlockSize = 16384;
// What one libssh2 read or write is asked for: it keeps many requests of a large piece in flight
// at once, where one block at a time waits a round trip for each. The delegate still hears of
// the bytes a block at a time.
inline constexpr qsizetype FLXSFTPTransferSize = 1024 * 1024;
inline constexpr const char* FLXFTPErrorDomain = "FLXFTPErrorDomain";
inline constexpr const char* FLXSFTPErrorDomain = "FLXSFTPErrorDomain";

struct FLXSessionError {
    QString domain;
    int code = -1;
    QString message;
};

// Every method is optional: a delegate answers those it overrides. A question it does not
// answer gives none, which each session treats as the design says (no login, active mode ...).
class FLXFileTransferSessionDelegate {
public:
    virtual ~FLXFileTransferSessionDelegate() = default;
    // The password for the login; none: not answered, false: no login.
    virtual std::optional<bool> sessionAuthenticateWithUsernamePassword(FLXFileTransferSession&, const QString& /*user*/,
                                                                        QString& /*password*/)
    {
        return std::nullopt;
    }
    // SSH: true to try the login without credentials ("none") first.
    virtual std::optional<bool> sessionAuthenticateWithUsername(FLXFileTransferSession&, const QString& /*user*/)
    {
        return std::nullopt;
    }
    // SSH: the key pair's files and the passphrase of the private key for a public-key login.
    virtual std::optional<bool> sessionAuthenticateWithUsernamePublicKeyPathPrivateKeyPathPassphrase(
        FLXFileTransferSession&, const QString& /*user*/, QString& /*publicKeyPath*/, QString& /*privateKeyPath*/,
        QString& /*passphrase*/)
    {
        return std::nullopt;
    }
    // SSH: whether to go on with a server whose host key has this MD5 hash (16 bytes); none
    // or false ends the connection before any credential is sent.
    virtual std::optional<bool> sessionAcceptConnectionToHostWithFingerprintMD5(FLXFileTransferSession&,
                                                                                const QString& /*host*/,
                                                                                const QByteArray& /*md5*/)
    {
        return std::nullopt;
    }
    virtual std::optional<bool> sessionRequiresPassiveDataConnection(FLXFileTransferSession&) { return std::nullopt; }
    virtual void sessionError(FLXFileTransferSession&, const FLXSessionError&) {}
    // direction 0: received, 1: sent.
    virtual void sessionData(FLXFileTransferSession&, const QByteArray&, int /*direction*/) {}
    virtual std::optional<quint32> getCurrentEncoding() { return std::nullopt; }
};

class FLXFileTransferSession {
public:
    virtual ~FLXFileTransferSession() = default;
    FLXFileTransferSession(const FLXFileTransferSession&) = delete;
    FLXFileTransferSession& operator=(const FLXFileTransferSession&) = delete;

    // An FTP session for an "ftp" URL, not yet connected; none for any other scheme.
    static std::unique_ptr<FLXFileTransferSession> fileTransferSessionWithURL(const QUrl& url,
                                                                              FLXFileTransferSessionDelegate* delegate);

    // Connects to the URL's host and port as its user; false for a session that has no such
    // connect (the SFTP session connects by its own call).
    virtual bool connect() { return false; }
    // Closes, then forgets the URL.
    void disconnect();
    virtual void close() {}

    virtual std::optional<QString> currentDirectoryPath() { return std::nullopt; }
    virtual std::optional<QStringList> directoryContentsAtPath(const QString&) { return std::nullopt; }
    virtual bool createDirectoryAtPath(const QString&) { return false; }
    virtual bool changeDirectoryAtPath(const QString&) { return false; }
    virtual bool renameFromFileAtPath(const QString&) { return false; }
    virtual bool renameToFileAtPath(const QString&) { return false; }
    virtual bool removeDirectoryAtPath(const QString&) { return false; }
    virtual bool createFileAtPath(const QString&, const QByteArray& /*contents*/) { return false; }
    virtual bool removeFileAtPath(const QString&) { return false; }

    double timeout() const { return m_theTimeout; }
    void setTimeout(double seconds) { m_theTimeout = seconds; }
    FLXFileTransferSessionDelegate* delegate() const { return m_theDelegate; }
    void setDelegate(FLXFileTransferSessionDelegate* delegate) { m_theDelegate = delegate; }
    bool isConnected() const { return m_isConnected; }
    void setConnected(bool connected) { m_isConnected = connected; }
    const QUrl& URL() const { return m_theURL; }
    void setURL(const QUrl& url) { m_theURL = url; }
    QString host() const { return m_theURL.host(); }
    QString user() const { return m_theURL.userName(); }
    QString password() const { return m_theURL.password(); }
    QString path() const { return m_theURL.path(); }

    void delegateError(const std::optional<FLXSessionError>& error);
    void delegateErrorWithDomain(const char* domain, const QString& message);
    void delegateDataOut(const QByteArray& bytes);
    void delegateDataIn(const QByteArray& bytes);

protected:
    FLXFileTransferSession() = default;

private:
    FLXFileTransferSessionDelegate* m_theDelegate = nullptr;
    bool m_isConnected = false;
    double m_theTimeout = FLXFileTransferSessionDefaultTimeout;
    QUrl m_theURL;
};
