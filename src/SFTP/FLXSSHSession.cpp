#include "SFTP/FLXSSHSession.h"

#include "SFTP/FLXSocketStream.h"

#include <poll.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSaveFile>

#include <libssh2.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

namespace {

// libssh2_init is not safe to race with itself; the first session of the process does it once.
void initialiseLibssh2Once()
{
    static const int result = libssh2_init(0);
    Q_UNUSED(result);
}

// libssh2 gives back the connection's own pointer, so each connection answers with its own
// password, whatever other threads log in at the same moment. Only a single prompt is
// answered: a server asking more (a one-time code beside the password) gets nothing it could
// take for something else.
void answerKeyboardInteractive(const char*, int, const char*, int, int promptCount,
                               const LIBSSH2_USERAUTH_KBDINT_PROMPT*, LIBSSH2_USERAUTH_KBDINT_RESPONSE* responses,
                               void** abstract)
{
    if (promptCount != 1 || !abstract || !*abstract)
        return;
    const QByteArray& password = static_cast<FLXSSHSession*>(*abstract)->interactivePassword();
    auto* copy = static_cast<char*>(std::malloc(static_cast<size_t>(password.size()) + 1));
    if (!copy)
        return;
    std::memcpy(copy, password.constData(), static_cast<size_t>(password.size()) + 1);
    responses[0].text = copy;
    responses[0].length = static_cast<unsigned int>(password.size());
}

} // namespace

FLXSSHHostFingerprints::FLXSSHHostFingerprints(const QString& filePath) { setFilePath(filePath); }

void FLXSSHHostFingerprints::setFilePath(const QString& filePath)
{
    QMutexLocker locker(&m_lock);
    m_filePath = filePath;
    load();
}

void FLXSSHHostFingerprints::load()
{
    m_fingerprints.clear();
    if (m_filePath.isEmpty())
        return;
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonArray hosts = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("hosts")).toArray();
    for (const QJsonValue& value : hosts) {
        const QJsonObject host = value.toObject();
        const QString name = host.value(QLatin1String("host")).toString();
        const int port = host.value(QLatin1String("port")).toInt(-1);
        const QByteArray md5 = QByteArray::fromHex(host.value(QLatin1String("md5")).toString().toLatin1());
        // A line damaged by hand is left out rather than taken for a key no server has.
        if (!name.isEmpty() && port > 0 && port <= 65535 && md5.size() == 16)
            m_fingerprints.insert(keyFor(name, quint16(port)), md5);
    }
}

void FLXSSHHostFingerprints::save() const
{
    if (m_filePath.isEmpty())
        return;
    QJsonArray hosts;
    for (auto it = m_fingerprints.cbegin(); it != m_fingerprints.cend(); ++it) {
        const qsizetype newline = it.key().lastIndexOf(QLatin1Char('\n'));
        hosts.append(QJsonObject{{QLatin1String("host"), it.key().left(newline)},
                                 {QLatin1String("port"), it.key().mid(newline + 1).toInt()},
                                 {QLatin1String("md5"), QString::fromLatin1(it.value().toHex())}});
    }
    const QByteArray bytes = QJsonDocument(QJsonObject{{QLatin1String("hosts"), hosts}}).toJson();
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    // The owner-only mode is set before any byte is written, so no other user ever reads a key.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size() || !file.commit())
        qWarning("tessadrive: the SSH host keys could not be written to %s: %s", qPrintable(m_filePath),
                 qPrintable(file.errorString()));
}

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
    save();
}

void FLXSSHHostFingerprints::forget(const QString& host, quint16 port)
{
    QMutexLocker locker(&m_lock);
    if (m_fingerprints.remove(keyFor(host, port)))
        save();
}

QString FLXSSHHostFingerprints::text(const QByteArray& md5)
{
    return QString::fromLatin1(md5.toHex(':'));
}

FLXSSHSession::FLXSSHSession() = default;

FLXSSHSession::~FLXSSHSession() { close(); }

bool FLXSSHSession::isIdleAndOpen() const
{
    if (!m_theSSHSession || !m_theSocket || m_theSocket->nativeSocket() < 0)
        return false;
    pollfd waiting{m_theSocket->nativeSocket(), POLLIN, 0};
    return ::poll(&waiting, 1, 0) == 0;
}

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
    // SFTP asks in many small packets (a read's requests, window adjustments, a close) while the
    // server's answers are still on their way: held back for the acknowledgement of the previous
    // one, each costs a delayed-ACK wait.
    const int on = 1;
    ::setsockopt(m_theSocket->nativeSocket(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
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

bool FLXSSHSession::authenticateWithNone(const QByteArray& user)
{
    char* methods = nullptr;
    do {
        methods = libssh2_userauth_list(m_theSSHSession, user.constData(), static_cast<unsigned int>(user.size()));
    } while (!methods && lastErrno() == LIBSSH2_ERROR_EAGAIN);
    return !methods && libssh2_userauth_authenticated(m_theSSHSession);
}

bool FLXSSHSession::authenticateWithPassword(const QByteArray& user, const QByteArray& password)
{
    int result = 0;
    while ((result = libssh2_userauth_password_ex(m_theSSHSession, user.constData(),
                                                  static_cast<unsigned int>(user.size()), password.constData(),
                                                  static_cast<unsigned int>(password.size()), nullptr))
           == LIBSSH2_ERROR_EAGAIN) {
    }
    return result == 0;
}

bool FLXSSHSession::authenticateWithKeyboardInteractive(const QByteArray& user, const QByteArray& password)
{
    setInteractivePassword(password);
    int result = 0;
    while ((result = libssh2_userauth_keyboard_interactive_ex(m_theSSHSession, user.constData(),
                                                              static_cast<unsigned int>(user.size()),
                                                              &answerKeyboardInteractive))
           == LIBSSH2_ERROR_EAGAIN) {
    }
    setInteractivePassword({});
    return result == 0;
}
