#include "SFTP/FLXSSHSession.h"

#include "SFTP/FLXSocketStream.h"

#include <QMutexLocker>

#include <libssh2.h>

namespace {

// libssh2_init is not safe to race with itself; the first session of the process does it once.
void initialiseLibssh2Once()
{
    static const int result = libssh2_init(0);
    Q_UNUSED(result);
}

} // namespace

QString FLXSSHHostFingerprints::keyFor(const QString& host, quint16 port)
{
    return host.toLower() + QLatin1Char('\n') + QString::number(port);
}

std::optional<QByteArray> FLXSSHHostFingerprints::fingerprintFor(const QString& host, quint16 port) const
{
    QMutexLocker locker(&m_lock);
    const auto found = m_fingerprints.constFind(keyFor(host, port));
    if (found == m_fingerprints.constEnd())
        return std::nullopt;
    return *found;
}

void FLXSSHHostFingerprints::remember(const QString& host, quint16 port, const QByteArray& md5)
{
    QMutexLocker locker(&m_lock);
    m_fingerprints.insert(keyFor(host, port), md5);
}

void FLXSSHHostFingerprints::forget(const QString& host, quint16 port)
{
    QMutexLocker locker(&m_lock);
    m_fingerprints.remove(keyFor(host, port));
}

QString FLXSSHHostFingerprints::text(const QByteArray& md5)
{
    return QString::fromLatin1(md5.toHex(':'));
}

FLXSSHSession::FLXSSHSession() = default;

FLXSSHSession::~FLXSSHSession() { close(); }

bool FLXSSHSession::connectToHost(const QString& host, quint16 port, double timeout)
{
    close();
    m_connectError.clear();
    initialiseLibssh2Once();
    m_theSSHSession = libssh2_session_init_ex(nullptr, nullptr, nullptr, this);
    if (!m_theSSHSession) {
        m_connectError = QStringLiteral("libssh2 could not make a session");
        return false;
    }
    // Every wait inside libssh2 (handshake, authentication, SFTP replies) ends after the
    // session's time-out with an error instead of holding the thread.
    if (timeout > 0)
        libssh2_session_set_timeout(m_theSSHSession, static_cast<long>(timeout * 1000));
    m_theSocket = FLXSocketStream::connectToHost(host, port, 0);
    if (!m_theSocket) {
        m_connectError = QStringLiteral("Could not connect to %1 port %2").arg(host).arg(port);
        close();
        return false;
    }
    int result = 0;
    while ((result = libssh2_session_handshake(m_theSSHSession, m_theSocket->nativeSocket())) == LIBSSH2_ERROR_EAGAIN) {
    }
    if (result != 0) {
        m_connectError = QStringLiteral("SSH handshake with %1 port %2 failed: %3").arg(host).arg(port).arg(lastErrorText());
        close();
        return false;
    }
    return true;
}

void FLXSSHSession::close()
{
    if (m_theSSHSession) {
        while (libssh2_session_disconnect_ex(m_theSSHSession, SSH_DISCONNECT_BY_APPLICATION, "Normal Shutdown", "")
               == LIBSSH2_ERROR_EAGAIN) {
        }
        libssh2_session_free(m_theSSHSession);
        m_theSSHSession = nullptr;
    }
    m_theSocket.reset();
    m_interactivePassword.fill('\0');
    m_interactivePassword.clear();
}

int FLXSSHSession::lastErrno() const { return m_theSSHSession ? libssh2_session_last_errno(m_theSSHSession) : 0; }

QString FLXSSHSession::lastErrorText() const
{
    if (!m_theSSHSession)
        return m_connectError.isEmpty() ? QStringLiteral("not connected") : m_connectError;
    char* message = nullptr;
    int length = 0;
    const int code = libssh2_session_last_error(m_theSSHSession, &message, &length, 0);
    const QString text = message && length > 0 ? QString::fromUtf8(message, length) : QStringLiteral("no error text");
    return QStringLiteral("%1 (%2)").arg(text).arg(code);
}

QByteArray FLXSSHSession::hostKeyMD5() const
{
    if (!m_theSSHSession)
        return {};
    const char* hash = libssh2_hostkey_hash(m_theSSHSession, LIBSSH2_HOSTKEY_HASH_MD5);
    return hash ? QByteArray(hash, 16) : QByteArray();
}
