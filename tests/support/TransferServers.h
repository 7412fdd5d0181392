#pragma once
// Real SSH and FTP servers on loopback for the tests of the transfer sessions: OpenSSH's sshd
// (public-key logins as root), an asyncssh server (password and keyboard-interactive logins),
// pyftpdlib (a virtual user) and vsftpd (anonymous uploads). Each listens on a free 127.0.0.1
// port, keeps its configuration, keys, files and log in a folder the test owns, ends with its
// test if the test is killed, and is stopped by its process id when the object goes.
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace testsupport {

// OpenSSH's sshd in the foreground, serving SFTP by internal-sftp. It lets in root with the
// client key the fixture makes, and nothing else; it needs to be started as root.
class OpenSshServer {
public:
    // None when sshd could not be set up or did not come up; `why` then says why.
    static std::unique_ptr<OpenSshServer> start(const QString& folder, QString* why = nullptr);
    ~OpenSshServer();
    OpenSshServer(const OpenSshServer&) = delete;
    OpenSshServer& operator=(const OpenSshServer&) = delete;

    quint16 port() const;
    qint64 processId() const;
    // The client's ed25519 key pair (no passphrase): the private key's file, ".pub" beside it.
    QString clientKey() const;
    // A known_hosts file naming this server's host key at its address and port.
    QString knownHosts() const;
    // "ssh-ed25519 AAAA...", as a client is shown it.
    QByteArray hostPublicKey() const;
    QString logTail(int lines = 20) const;

private:
    struct Impl;
    explicit OpenSshServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

struct AsyncSshOptions {
    QString user = QStringLiteral("alice");
    // None: password logins are not offered.
    std::optional<QString> password = QStringLiteral("secret");
    // The keyboard-interactive prompts and the answers they expect, in order; none: that way
    // of logging in is not offered.
    QList<std::pair<QString, QString>> prompts;
    // 0 for a free one; a test that starts the server again gives the port it had.
    quint16 port = 0;
    // The folder "/hostile" lists "..", "../../escaped", "a/b", "fine" and "._resource"; opening
    // "/unsupported" fails with status 8 (operation unsupported).
    bool hostile = false;
    // Exec channels run their command with /bin/sh -c, in root() as the working folder; paths
    // in commands are the machine's own, not confined to root().
    bool shell = false;
    // SFTP paths are the machine's own, as on a server without a chroot, so that they name what
    // the shell's commands name; root() is then only where the server's files are kept.
    bool unconfined = false;
};

// An asyncssh server with SFTP confined to root(). Its ed25519 host key stays in the folder
// from one start to the next until changeHostKey().
class AsyncSshServer {
public:
    static std::unique_ptr<AsyncSshServer> start(const QString& folder, const AsyncSshOptions& options = {},
                                                 QString* why = nullptr);
    // Puts a new host key in `folder` for the next start.
    static bool changeHostKey(const QString& folder, QString* why = nullptr);
    ~AsyncSshServer();
    AsyncSshServer(const AsyncSshServer&) = delete;
    AsyncSshServer& operator=(const AsyncSshServer&) = delete;

    quint16 port() const;
    qint64 processId() const;
    // What SFTP clients see as "/".
    QString root() const;
    QString knownHosts() const;
    QByteArray hostPublicKey() const;
    QString logTail(int lines = 20) const;
    // Logins accepted since the start.
    int loginCount() const;

private:
    struct Impl;
    explicit AsyncSshServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// pyftpdlib with the virtual user `user` at root() and every right there. Passive mode as
// clients ask first; active mode (PORT, EPRT) to the client's own address.
class PyFtpServer {
public:
    static std::unique_ptr<PyFtpServer> start(const QString& folder, const QString& user = QStringLiteral("bob"),
                                              const QString& password = QStringLiteral("secret"),
                                              QString* why = nullptr);
    ~PyFtpServer();
    PyFtpServer(const PyFtpServer&) = delete;
    PyFtpServer& operator=(const PyFtpServer&) = delete;

    quint16 port() const;
    qint64 processId() const;
    QString root() const;
    // "ftp://127.0.0.1:<port>" + path.
    QString url(const QString& path) const;
    QString logTail(int lines = 20) const;

private:
    struct Impl;
    explicit PyFtpServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// vsftpd in the foreground: anonymous logins only, reading root(); uploads and new folders go
// into root()/upload. Passive data ports come from a range of its own. Needs root.
class Vsftpd {
public:
    static std::unique_ptr<Vsftpd> start(const QString& folder, QString* why = nullptr);
    ~Vsftpd();
    Vsftpd(const Vsftpd&) = delete;
    Vsftpd& operator=(const Vsftpd&) = delete;

    quint16 port() const;
    qint64 processId() const;
    QString root() const;
    QString url(const QString& path) const;
    QString logTail(int lines = 20) const;

private:
    struct Impl;
    explicit Vsftpd(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace testsupport
