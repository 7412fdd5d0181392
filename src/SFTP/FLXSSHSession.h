#pragma once
// One SSH connection made with libssh2 over a non-blocking socket stream. libssh2 stays in its
// blocking mode and waits on the socket itself, bounded by the session's time-out, so a server
// that stops answering ends the call instead of holding the thread.
#include "SFTP/FLXFileTransferSession.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

class FLXSocketStream;
struct _LIBSSH2_SESSION;

// The host keys' MD5 hashes seen so far, by host name and port: two servers behind one name
// (a forwarded port, a second daemon) have keys of their own, and one must not make the other
// look changed. Shared by the sessions of several threads.
//
// With a file, the keys outlast the program: they are read from it once and the whole file is
// written again at every change, for its owner only. A file that cannot be read as one reads as
// no keys at all, so the next connect to each host is taken as a first one.
class FLXSSHHostFingerprints {
public:
    FLXSSHHostFingerprints() = default;
    explicit FLXSSHHostFingerprints(const QString& filePath);
    // Forgets the keys held and reads those of `filePath` (none for an empty path: memory only).
    void setFilePath(const QString& filePath);

    std::optional<QByteArray> fingerprintFor(const QString& host, quint16 port) const;
    void remember(const QString& host, quint16 port, const QByteArray& md5);
    void forget(const QString& host, quint16 port);
    // "aa:bb:...", as users compare fingerprints.
    static QString text(const QByteArray& md5);

private:
    static QString keyFor(const QString& host, quint16 port);
    // With the lock held.
    void load();
    void save() const;
    mutable QMutex m_lock;
    QHash<QString, QByteArray> m_fingerprints;
    QString m_filePath;
};

class FLXSSHSession {
public:
    FLXSSHSession();
    ~FLXSSHSession();
    FLXSSHSession(const FLXSSHSession&) = delete;
    FLXSSHSession& operator=(const FLXSSHSession&) = delete;

    bool connectToHost(const QString& host, quint16 port = FLXSSHSessionDefaultPort, double timeout = 0);
    void close();
    // Connected, and the server has neither closed the connection nor sent anything since the
    // last exchange: an idle connection that has news was most likely dropped by the server.
    bool isIdleAndOpen() const;
    _LIBSSH2_SESSION* nativeSession() const { return m_theSSHSession; }

    // libssh2's last error as "<text> (<code>)", or the socket's when there is no session.
    QString lastErrorText() const;
    int lastErrno() const;
    // The 16-byte MD5 hash of the server's host key; empty when not connected.
    QByteArray hostKeyMD5() const;
    // The answer to a keyboard-interactive prompt: held here, per connection, for libssh2's
    // callback, which only gets the connection's own pointer back.
    void setInteractivePassword(const QByteArray& password) { m_interactivePassword = password; }
    const QByteArray& interactivePassword() const { return m_interactivePassword; }

    // Logins on the connected session; true once the user is in. "none" lets in only a server
    // that asks nothing of the user. The keyboard-interactive one
    // answers a single prompt with the password, and nothing else.
    bool authenticateWithNone(const QByteArray& user);
    bool authenticateWithPassword(const QByteArray& user, const QByteArray& password);
    bool authenticateWithKeyboardInteractive(const QByteArray& user, const QByteArray& password);

private:
    _LIBSSH2_SESSION* m_theSSHSession = nullptr;
    std::unique_ptr<FLXSocketStream> m_theSocket;
    QString m_connectError;
    QByteArray m_interactivePassword;
};
