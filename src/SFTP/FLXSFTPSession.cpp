/*
 * Runs SFTP file operations over an SSH session through libssh2, blocking until each one ends.
 * connectToHost must succeed first: it opens the SSH connection, checks the host key, logs in and
 * starts the SFTP subsystem, whose pointer the remote operations then use. One-request operations
 * go through simpleCall, while listings and transfers open a handle, loop over it and close it.
 * Calls that answer LIBSSH2_ERROR_EAGAIN are repeated until they give a real result. Failures
 * reach the delegate with the name of the operation, taken from libssh2's last error, which must
 * therefore be read before another call replaces it.
 */
#include "SFTP/FLXSFTPSession.h"

#include "SFTP/FLXSSHSession.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Directories are refused explicitly because QFileInfo can call a directory readable too. An empty
// list passes.
bool filesExistAndReadable(const QStringList& paths)
{
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists() || info.isDir() || !info.isReadable())
            return false;
    }
    return true;
}

// The size is copied without a cast, while the other fields are narrowed to 32 bits. The flags are
// kept because callers take flags of 0 to mean that no entry was found.
FLXSFTPAttributes attributesFrom(const LIBSSH2_SFTP_ATTRIBUTES& raw)
{
    FLXSFTPAttributes attributes;
    attributes.flags = static_cast<quint32>(raw.flags);
    attributes.size = raw.filesize;
    attributes.owner = static_cast<quint32>(raw.uid);
    attributes.group = static_cast<quint32>(raw.gid);
    attributes.mode = static_cast<quint32>(raw.permissions);
    attributes.accessTime = static_cast<quint32>(raw.atime);
    attributes.modificationTime = static_cast<quint32>(raw.mtime);
    return attributes;
}

} // namespace

// The status is the index into the table: 2 gives LIBSSH2_FX_NO_SUCH_FILE and 21, the last entry,
// LIBSSH2_FX_LINK_LOOP. A new name must therefore go at its own number.
QString FLXSFTPStatusName(unsigned long status)
{
    static const char* const names[] = {
        nullptr,
        "LIBSSH2_FX_EOF",
        "LIBSSH2_FX_NO_SUCH_FILE",
        "LIBSSH2_FX_PERMISSION_DENIED",
        "LIBSSH2_FX_FAILURE",
        "LIBSSH2_FX_BAD_MESSAGE",
        "LIBSSH2_FX_NO_CONNECTION",
        "LIBSSH2_FX_CONNECTION_LOST",
        "LIBSSH2_FX_OP_UNSUPPORTED",
        "LIBSSH2_FX_INVALID_HANDLE",
        "LIBSSH2_FX_NO_SUCH_PATH",
        "LIBSSH2_FX_FILE_ALREADY_EXISTS",
        "LIBSSH2_FX_WRITE_PROTECT",
        "LIBSSH2_FX_NO_MEDIA",
        "LIBSSH2_FX_NO_SPACE_ON_FILESYSTEM",
        "LIBSSH2_FX_QUOTA_EXCEEDED",
        "LIBSSH2_FX_UNKNOWN_PRINCIPAL",
        "LIBSSH2_FX_LOCK_CONFLICT",
        "LIBSSH2_FX_DIR_NOT_EMPTY",
        "LIBSSH2_FX_NOT_A_DIRECTORY",
        "LIBSSH2_FX_INVALID_FILENAME",
        "LIBSSH2_FX_LINK_LOOP",
    };
    // Success has no name. Returning here also keeps the null entry at index 0 from being used.
    if (status == 0)
        return {};
    // The table has 22 entries, so a status of 22 or more falls through to the general text.
    if (status < std::size(names))
        return QString::fromLatin1(names[status]);
    return QStringLiteral("Unknown error");
}

FLXSFTPSession::FLXSFTPSession()
    : m_theSession(std::make_unique<FLXSSHSession>())
{
}

FLXSFTPSession::~FLXSFTPSession() { close(); }

void FLXSFTPSession::close()
{
    // The SFTP subsystem runs over the SSH session, so it is shut down while that session still
    // exists. Clearing the pointer lets close() run again, as it does when connectToHost starts
    // and when the destructor runs.
    if (m_theSFTPSession) {
        libssh2_sftp_shutdown(m_theSFTPSession);
        m_theSFTPSession = nullptr;
    }
    m_theSession->close();
    setConnected(false);
}

// Used for failures found on this side, which have no libssh2 code and are sent as -1.
void FLXSFTPSession::delegateErrorForMethod(const QString& message, const char* method)
{
    delegateError(FLXSessionError{QString::fromLatin1(FLXSFTPErrorDomain), -1,
                                  QStringLiteral("%1: %2").arg(QLatin1String(method), message)});
}

void FLXSFTPSession::delegateLastErrorForMethod(const char* method)
{
    // A status from the server names what the server refused; anything else (a lost
    // connection, a time-out) is libssh2's own error, with its text.
    const unsigned long status = m_theSFTPSession ? libssh2_sftp_last_error(m_theSFTPSession) : 0;
    // Both tests are needed: the SFTP status can be left over from an earlier refusal, and it
    // describes the present failure only when the session's last error is a protocol error. A lost
    // connection after a "no such file" is thus reported as the lost connection.
    if (m_theSession->lastErrno() == LIBSSH2_ERROR_SFTP_PROTOCOL && status != 0) {
        delegateError(FLXSessionError{QString::fromLatin1(FLXSFTPErrorDomain), static_cast<int>(status),
                                      QStringLiteral("%1: %2").arg(QLatin1String(method), FLXSFTPStatusName(status))});
        return;
    }
    delegateError(FLXSessionError{QString::fromLatin1(FLXSFTPErrorDomain), m_theSession->lastErrno(),
                                  QStringLiteral("%1: %2").arg(QLatin1String(method), m_theSession->lastErrorText())});
}

// Decides whether to go on with the server before any login is tried. A key that differs from the
// remembered one ends the attempt without asking the delegate; a new or matching key still needs
// the delegate's consent.
bool FLXSFTPSession::checkHostKey(const QString& host, quint16 port)
{
    const QByteArray md5 = m_theSession->hostKeyMD5();
    // An MD5 hash has 16 bytes, so any other size means there is no usable key to compare.
    if (md5.size() != 16) {
        delegateErrorForMethod(QStringLiteral("the server's host key could not be read"), "connectToHost");
        return false;
    }
    const auto remembered = m_fingerprints ? m_fingerprints->fingerprintFor(host, port) : std::nullopt;
    if (remembered && *remembered != md5) {
        // Keeps both fingerprints for the caller, as the delegate gets them only as text. The next
        // connectToHost clears them.
        m_hostKeyChange = FLXSSHHostKeyChange{*remembered, md5};
        delegateErrorForMethod(QStringLiteral("the host key of %1 port %2 has changed from %3 to %4")
                                   .arg(host)
                                   .arg(port)
                                   .arg(FLXSSHHostFingerprints::text(*remembered), FLXSSHHostFingerprints::text(md5)),
                               "connectToHost");
        return false;
    }
    const auto accepted =
        delegate() ? delegate()->sessionAcceptConnectionToHostWithFingerprintMD5(*this, host, md5) : std::nullopt;
    // No delegate, no answer and an answer of false all count as a refusal.
    if (!accepted.value_or(false)) {
        delegateErrorForMethod(QStringLiteral("the host key %1 of %2 port %3 was not accepted")
                                   .arg(FLXSSHHostFingerprints::text(md5), host)
                                   .arg(port),
                               "connectToHost");
        return false;
    }
    // Stored only after the delegate has accepted the key, and only when none was remembered for
    // this host and port.
    if (m_fingerprints && !remembered)
        m_fingerprints->remember(host, port, md5);
    return true;
}

// Tries the login methods in a fixed order, no credentials, password, keyboard-interactive and
// public key, and stops at the first that works. A method the delegate gives no data for is
// skipped.
bool FLXSFTPSession::authenticateWithHost(const QString& host, quint16 port, const QString& username)
{
    // This must stay ahead of everything else here, so that no user name or password goes to a
    // server whose key was refused.
    if (!checkHostKey(host, port))
        return false;
    LIBSSH2_SESSION* ssh = m_theSession->nativeSession();
    const QByteArray user = username.toUtf8();
    const auto userLength = static_cast<unsigned int>(user.size());
    FLXFileTransferSessionDelegate* answers = delegate();
    // Lists only the methods really attempted, for the failure message at the end.
    QStringList tried;

    if (answers && answers->sessionAuthenticateWithUsername(*this, username).value_or(false)) {
        tried << QStringLiteral("none");
        if (m_theSession->authenticateWithNone(user))
            return true;
    }

    QString password;
    if (answers && answers->sessionAuthenticateWithUsernamePassword(*this, username, password).value_or(false)
        && !password.isEmpty()) {
        tried << QStringLiteral("password");
        if (m_theSession->authenticateWithPassword(user, password.toUtf8()))
            return true;
    }

    // The delegate is asked a second time and may give another password. Clearing the first one
    // means that an answer of true without a password skips this method instead of sending the old
    // password again.
    password.clear();
    if (answers && answers->sessionAuthenticateWithUsernamePassword(*this, username, password).value_or(false)
        && !password.isEmpty()) {
        tried << QStringLiteral("keyboard-interactive");
        if (m_theSession->authenticateWithKeyboardInteractive(user, password.toUtf8()))
            return true;
    }

    QString publicKey;
    QString privateKey;
    QString passphrase;
    // Both paths must be given and both files readable; otherwise the key login is not attempted
    // and does not appear among the methods tried.
    if (answers
        && answers
               ->sessionAuthenticateWithUsernamePublicKeyPathPrivateKeyPathPassphrase(*this, username, publicKey,
                                                                                      privateKey, passphrase)
               .value_or(false)
        && !publicKey.isEmpty() && !privateKey.isEmpty() && filesExistAndReadable({publicKey, privateKey})) {
        tried << QStringLiteral("public key");
        // The paths name local files and take the local file name encoding, unlike the user name
        // and passphrase, which are sent as UTF-8.
        const QByteArray publicPath = QFile::encodeName(publicKey);
        const QByteArray privatePath = QFile::encodeName(privateKey);
        const QByteArray phrase = passphrase.toUtf8();
        int result = 0;
        while ((result = libssh2_userauth_publickey_fromfile_ex(ssh, user.constData(), userLength,
                                                                publicPath.constData(), privatePath.constData(),
                                                                phrase.constData()))
               == LIBSSH2_ERROR_EAGAIN) {
        }
        if (result == 0)
            return true;
    }

    // An empty list means that no method could be attempted, so there is no server answer to
    // quote. Otherwise the message names the attempts, such as "tried password, public key", and
    // adds the text of the last error.
    delegateErrorForMethod(tried.isEmpty() ? QStringLiteral("no way to log in as %1 was given").arg(username)
                                           : QStringLiteral("%1 could not log in (tried %2): %3")
                                                 .arg(username, tried.join(QStringLiteral(", ")),
                                                      m_theSession->lastErrorText()),
                           "connectToHost");
    return false;
}

// Each stage needs the one before it, and a failure at any stage closes the SSH session again, so
// the object is left either fully connected or closed.
bool FLXSFTPSession::connectToHost(const QString& host, const QString& username, quint16 port)
{
    // A connection still open from an earlier call is ended first, so its SFTP pointer is not
    // overwritten and lost.
    close();
    m_hostKeyChange.reset();
    if (!m_theSession->connectToHost(host, port, timeout())) {
        delegateErrorForMethod(m_theSession->lastErrorText(), "connectToHost");
        return false;
    }
    if (!authenticateWithHost(host, port, username)) {
        m_theSession->close();
        return false;
    }
    // libssh2_sftp_init returns null both for a failure and for "try again"; only the session's
    // last error tells them apart.
    do {
        m_theSFTPSession = libssh2_sftp_init(m_theSession->nativeSession());
    } while (!m_theSFTPSession && m_theSession->lastErrno() == LIBSSH2_ERROR_EAGAIN);
    if (!m_theSFTPSession) {
        // The error text is read before the session closes, while it still describes this failure.
        delegateErrorForMethod(QStringLiteral("the SFTP subsystem could not be opened: %1").arg(m_theSession->lastErrorText()),
                               "connectToHost");
        m_theSession->close();
        return false;
    }
    setConnected(true);
    return true;
}

// Without a cancel flag nothing is ever cancelled. When the flag is set this also makes the
// report, so callers only clean up and return.
bool FLXSFTPSession::isCancelled(const char* method)
{
    if (!m_cancellation || !m_cancellation->load())
        return false;
    delegateErrorForMethod(QStringLiteral("cancelled"), method);
    return true;
}

// Runs a single libssh2 request to its end and reports its failure. Only negative results are
// failures, because some calls return a length: currentDirectoryPath gets the size of its path
// this way.
template <typename Call> bool FLXSFTPSession::simpleCall(const char* method, Call call)
{
    if (!m_theSFTPSession) {
        delegateErrorForMethod(QStringLiteral("not connected"), method);
        return false;
    }
    int result = 0;
    // The same call is made again with the same arguments, as libssh2 requires after
    // LIBSSH2_ERROR_EAGAIN. What the callable refers to must therefore stay unchanged until
    // simpleCall returns.
    while ((result = call()) == LIBSSH2_ERROR_EAGAIN) {
    }
    if (result < 0) {
        delegateLastErrorForMethod(method);
        return false;
    }
    return true;
}

std::optional<QString> FLXSFTPSession::currentDirectoryPath()
{
    // The path is found by asking the server to resolve "." to a real path. The call may fill 1024
    // bytes, which leaves the last of the 1025 as a terminator.
    QByteArray buffer(1025, '\0');
    int length = 0;
    if (!simpleCall("currentDirectoryPath", [&] {
            return length = libssh2_sftp_symlink_ex(m_theSFTPSession, ".", 1, buffer.data(), 1024,
                                                    LIBSSH2_SFTP_REALPATH);
        }))
        return std::nullopt;
    return QString::fromUtf8(buffer.constData(), length);
}

// Opens a file or a folder, as the kind says. A handle that is returned belongs to the caller, who
// must pass it to closeHandle on every way out; null means the failure has already been reported.
LIBSSH2_SFTP_HANDLE* FLXSFTPSession::openHandle(const QString& path, unsigned long flags, long mode, int kind,
                                               const char* method)
{
    if (!m_theSFTPSession) {
        delegateErrorForMethod(QStringLiteral("not connected"), method);
        return nullptr;
    }
    const QByteArray name = path.toUtf8();
    LIBSSH2_SFTP_HANDLE* handle = nullptr;
    // A null handle can also mean "try again", so the loop ends only on a handle or on a real
    // error.
    do {
        handle = libssh2_sftp_open_ex(m_theSFTPSession, name.constData(), static_cast<unsigned int>(name.size()),
                                      flags, mode, kind);
    } while (!handle && m_theSession->lastErrno() == LIBSSH2_ERROR_EAGAIN);
    if (!handle)
        delegateLastErrorForMethod(method);
    return handle;
}

// Makes no report of its own, because it also runs after failures that were already reported.
// Callers for whom the close matters check the result.
bool FLXSFTPSession::closeHandle(LIBSSH2_SFTP_HANDLE* handle)
{
    int result = 0;
    while ((result = libssh2_sftp_close_handle(handle)) == LIBSSH2_ERROR_EAGAIN) {
    }
    return result == 0;
}

// Reads the folder one name at a time until the server has no more. The result is all or nothing:
// an error halfway gives none instead of a partial list, while an empty folder gives an empty
// list.
std::optional<QList<FLXSFTPEntry>> FLXSFTPSession::directoryEntriesAtPath(const QString& path)
{
    const char* method = "directoryContentsAtPath";
    LIBSSH2_SFTP_HANDLE* handle = openHandle(path, 0, 0, LIBSSH2_SFTP_OPENDIR, method);
    if (!handle)
        return std::nullopt;
    QList<FLXSFTPEntry> entries;
    QByteArray buffer(1025, '\0');
    for (;;) {
        // Cleared for each entry, so attributes the server leaves out do not carry over from the
        // entry before.
        LIBSSH2_SFTP_ATTRIBUTES raw{};
        int length = 0;
        while ((length = libssh2_sftp_readdir_ex(handle, buffer.data(), 1024, nullptr, 0, &raw))
               == LIBSSH2_ERROR_EAGAIN) {
        }
        if (length < 0) {
            // Reported before the handle closes, since closing is another request that can replace
            // the last error.
            delegateLastErrorForMethod(method);
            closeHandle(handle);
            return std::nullopt;
        }
        if (length == 0)
            break;
        const QByteArray name(buffer.constData(), length);
        // The delegate hears of each name received, including those left out of the result below.
        delegateDataIn(name);
        // Drops the folder itself, its parent and names starting with "._", which macOS uses for
        // companion files. Thus "._notes" is left out, but ".profile" stays.
        if (name == "." || name == ".." || name.startsWith("._"))
            continue;
        // The name is joined to its folder's path to reach the entry: a "/" would reach
        // somewhere else, a NUL would cut the path short.
        if (name.contains('/') || name.contains('\0')) {
            delegateErrorForMethod(QStringLiteral("the server listed the unusable name \"%1\"").arg(QString::fromUtf8(name)),
                                   method);
            continue;
        }
        entries.append(FLXSFTPEntry{QString::fromUtf8(name), attributesFrom(raw)});
    }
    if (!closeHandle(handle)) {
        delegateLastErrorForMethod(method);
        return std::nullopt;
    }
    return entries;
}

std::optional<QStringList> FLXSFTPSession::directoryContentsAtPath(const QString& path)
{
    const auto entries = directoryEntriesAtPath(path);
    if (!entries)
        return std::nullopt;
    QStringList names;
    for (const FLXSFTPEntry& entry : *entries)
        names << entry.name;
    return names;
}

bool FLXSFTPSession::createDirectoryAtPath(const QString& path)
{
    // The bytes are made once, outside the callable, so that each retry passes the same pointer
    // and length.
    const QByteArray name = path.toUtf8();
    return simpleCall("createDirectoryAtPath", [&] {
        // The mode is octal: all rights for the owner, reading and searching for the others. The
        // server may still restrict it.
        return libssh2_sftp_mkdir_ex(m_theSFTPSession, name.constData(), static_cast<unsigned int>(name.size()), 0755);
    });
}

bool FLXSFTPSession::removeDirectoryAtPath(const QString& path)
{
    const QByteArray name = path.toUtf8();
    return simpleCall("removeDirectoryAtPath", [&] {
        return libssh2_sftp_rmdir_ex(m_theSFTPSession, name.constData(), static_cast<unsigned int>(name.size()));
    });
}

bool FLXSFTPSession::removeFileAtPath(const QString& path)
{
    const QByteArray name = path.toUtf8();
    return simpleCall("removeFileAtPath", [&] {
        return libssh2_sftp_unlink_ex(m_theSFTPSession, name.constData(), static_cast<unsigned int>(name.size()));
    });
}

// Both paths are complete remote paths, so a new folder in the destination moves the entry.
bool FLXSFTPSession::renameFileAtPathDestination(const QString& path, const QString& destination)
{
    const QByteArray from = path.toUtf8();
    const QByteArray to = destination.toUtf8();
    return simpleCall("renameFileAtPath", [&] {
        // The overwrite flag is not among those passed, so this call does not ask for an existing
        // destination to be replaced.
        return libssh2_sftp_rename_ex(m_theSFTPSession, from.constData(), static_cast<unsigned int>(from.size()),
                                      to.constData(), static_cast<unsigned int>(to.size()),
                                      LIBSSH2_SFTP_RENAME_ATOMIC | LIBSSH2_SFTP_RENAME_NATIVE);
    });
}

namespace {

// Creates a missing file and empties an existing one, so a shorter upload leaves no tail of the
// old content behind.
constexpr unsigned long writeFlags = LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_TRUNC;

// Writes the whole piece, however the server takes it; false when a write fails.
bool writeWhole(LIBSSH2_SFTP_HANDLE* handle, const char* bytes, qsizetype size)
{
    // One write may take only part of the piece. If 30000 of 1048576 bytes are taken, the pointer
    // moves on by 30000 and the loop continues with the remaining 1018576.
    while (size > 0) {
        ssize_t written = 0;
        while ((written = libssh2_sftp_write(handle, bytes, static_cast<size_t>(size))) == LIBSSH2_ERROR_EAGAIN) {
        }
        if (written < 0)
            return false;
        bytes += written;
        size -= written;
    }
    return true;
}

} // namespace

// The common upload loop; the source of the bytes is the callable. It fills the piece and returns
// the number of bytes, 0 at the end, or a negative number for a failure it has already reported
// itself.
template <typename Next> bool FLXSFTPSession::writeFileAtPath(const QString& path, const char* method, Next next)
{
    LIBSSH2_SFTP_HANDLE* handle = openHandle(path, writeFlags, 0644, LIBSSH2_SFTP_OPENFILE, method);
    if (!handle)
        return false;
    QByteArray piece(FLXSFTPTransferSize, Qt::Uninitialized);
    for (;;) {
        // Looked at once per piece, so after a cancel up to one piece of 1 MiB may still finish
        // being sent.
        if (isCancelled(method)) {
            closeHandle(handle);
            return false;
        }
        const qint64 got = next(piece);
        if (got < 0) {
            closeHandle(handle);
            return false;
        }
        if (got == 0)
            break;
        if (!writeWhole(handle, piece.constData(), got)) {
            // The write's error must be read before closeHandle makes its own request.
            delegateLastErrorForMethod(method);
            closeHandle(handle);
            return false;
        }
        // Progress is told in blocks once the whole piece is written: 40000 bytes are reported as
        // 16384, 16384 and 7232. Each report is a copy, because the piece is refilled for the next
        // round.
        for (qint64 at = 0; at < got; at += FLXSFTPBlockSize)
            delegateDataOut(QByteArray(piece.constData() + at, std::min<qint64>(FLXSFTPBlockSize, got - at)));
    }
    // The server's close is where some report a full disk or a lost write.
    if (!closeHandle(handle)) {
        delegateLastErrorForMethod(method);
        return false;
    }
    return true;
}

// Feeds the upload from memory. With 2.5 MiB of contents the pieces are 1, 1 and 0.5 MiB, and the
// fourth call returns 0. Empty contents return 0 at once and leave an empty remote file.
bool FLXSFTPSession::createFileAtPath(const QString& path, const QByteArray& contents)
{
    qsizetype at = 0;
    return writeFileAtPath(path, "createFileAtPath", [&](QByteArray& piece) -> qint64 {
        const qsizetype size = std::min<qsizetype>(piece.size(), contents.size() - at);
        std::memcpy(piece.data(), contents.constData() + at, static_cast<size_t>(size));
        // The position lives outside the callable and so carries over from one piece to the next.
        at += size;
        return size;
    });
}

bool FLXSFTPSession::createFileAtPathContentsFromLocalFile(const QString& path, const QString& localPath)
{
    const char* method = "createFileAtPath:contentsFromLocalFile:";
    // The local file is checked and opened before the remote one, because opening the remote file
    // empties it: a wrong local path must not cost the old remote content.
    const QFileInfo info(localPath);
    if (!info.exists()) {
        delegateErrorForMethod(QStringLiteral("Unable to stat file"), method);
        return false;
    }
    if (!info.isFile()) {
        delegateErrorForMethod(QStringLiteral("Not a regular file"), method);
        return false;
    }
    QFile local(localPath);
    if (!local.open(QIODevice::ReadOnly)) {
        delegateErrorForMethod(QStringLiteral("Local file could not be opened for reading"), method);
        return false;
    }
    // The file is read piece by piece, so its size does not decide how much memory is used.
    return writeFileAtPath(path, method, [&](QByteArray& piece) -> qint64 {
        const qint64 got = local.read(piece.data(), piece.size());
        // The upload loop makes no report for a failed source, so the local error is reported
        // here.
        if (got < 0)
            delegateErrorForMethod(QStringLiteral("Local file could not be read: %1").arg(local.errorString()), method);
        return got;
    });
}

// Hands the file to the sink in order, piece by piece, and stops early when the sink returns
// false. The sink may already have received data when this fails, so only a result of true means
// the file was whole.
bool FLXSFTPSession::contentsAtPath(const QString& path, const std::function<bool(const QByteArray&)>& sink)
{
    const char* method = "contentsAtPath";
    LIBSSH2_SFTP_HANDLE* handle = openHandle(path, LIBSSH2_FXF_READ, 0, LIBSSH2_SFTP_OPENFILE, method);
    if (!handle)
        return false;
    QByteArray piece(FLXSFTPTransferSize, Qt::Uninitialized);
    // libssh2 asks the server for a whole piece ahead at once, and each of its requests past the
    // end is a round the server answers for nothing: a queue of small files paid more for those
    // than for its bytes. The piece starts small and doubles while the file goes on.
    qsizetype ask = std::min<qsizetype>(FLXSFTPBlockSize * 2, piece.size());
    for (;;) {
        ssize_t got = 0;
        while ((got = libssh2_sftp_read(handle, piece.data(), static_cast<size_t>(ask))) == LIBSSH2_ERROR_EAGAIN) {
        }
        // Grows after each read, whatever the read returned: 32768 bytes, then 65536, and from the
        // sixth read on the full 1048576.
        ask = std::min<qsizetype>(ask * 2, piece.size());
        if (got < 0) {
            delegateLastErrorForMethod(method);
            closeHandle(handle);
            return false;
        }
        if (got == 0)
            break;
        // These arrays point into the piece without copying it, and the next read overwrites it. A
        // delegate or sink that keeps the bytes must make its own deep copy.
        for (ssize_t at = 0; at < got; at += FLXSFTPBlockSize)
            delegateDataIn(QByteArray::fromRawData(piece.constData() + at, std::min<ssize_t>(FLXSFTPBlockSize, got - at)));
        // The cancel flag is tested first, so after a cancel the piece just read is not given to
        // the sink.
        if (isCancelled(method) || !sink(QByteArray::fromRawData(piece.constData(), got))) {
            closeHandle(handle);
            return false;
        }
    }
    if (!closeHandle(handle)) {
        delegateLastErrorForMethod(method);
        return false;
    }
    return true;
}

bool FLXSFTPSession::contentsAtPathToLocalFile(const QString& path, const QString& localPath)
{
    // Written beside the target and put in its place only when whole: a failed download
    // leaves neither half a file that would pass for the whole one, nor a lost older copy.
    QSaveFile local(localPath);
    // Opened before anything is asked of the server, so an unwritable target costs no transfer.
    if (!local.open(QIODevice::WriteOnly)) {
        delegateErrorForMethod(QStringLiteral("Local file could not be opened for writing: %1").arg(local.errorString()),
                               "contentsAtPath");
        return false;
    }
    bool written = true;
    const bool read = contentsAtPath(path, [&](const QByteArray& bytes) {
        // A short write counts as a failure, and returning false ends the download instead of
        // fetching the rest for nothing.
        written = local.write(bytes) == bytes.size();
        return written;
    });
    // commit() puts the new file in the target's place, so it runs only after both the download
    // and the local writes have succeeded.
    if (read && written && local.commit())
        return true;
    if (read)
        delegateErrorForMethod(QStringLiteral("Local file could not be written: %1").arg(local.errorString()),
                               "contentsAtPath");
    local.cancelWriting();
    return false;
}

// Answers without a report to the delegate, so it can be asked at any time. The cheap local tests
// come first and guard the call on the session.
bool FLXSFTPSession::isConnectionAlive() const
{
    return isConnected() && m_theSFTPSession && m_theSession && m_theSession->isIdleAndOpen();
}

// Returns true when the server gave a clear answer, and that includes "no such file": the
// attributes then stay zeroed, so flags of 0 mean missing. False means the question could not be
// answered. Nothing is reported here; the callers do that.
bool FLXSFTPSession::statRemotePath(const QString& path, FLXSFTPAttributes& attributes)
{
    attributes = {};
    if (!m_theSFTPSession)
        return false;
    const QByteArray name = path.toUtf8();
    LIBSSH2_SFTP_ATTRIBUTES raw{};
    int result = 0;
    // LIBSSH2_SFTP_STAT follows symbolic links, so a link to a folder is described as a folder.
    while ((result = libssh2_sftp_stat_ex(m_theSFTPSession, name.constData(), static_cast<unsigned int>(name.size()),
                                          LIBSSH2_SFTP_STAT, &raw))
           == LIBSSH2_ERROR_EAGAIN) {
    }
    if (result == 0) {
        attributes = attributesFrom(raw);
        return true;
    }
    // The status counts only when the session's last error is a protocol error; otherwise an old
    // "no such file" could hide a lost connection.
    return m_theSession->lastErrno() == LIBSSH2_ERROR_SFTP_PROTOCOL
        && libssh2_sftp_last_error(m_theSFTPSession) == LIBSSH2_FX_NO_SUCH_FILE;
}

// False has two meanings: with a report the check itself failed, without one the path does not
// exist. The directory flag may be null and is written only when the result is true.
bool FLXSFTPSession::fileExistsAtPath(const QString& path, bool* isDirectory)
{
    FLXSFTPAttributes attributes;
    if (!statRemotePath(path, attributes)) {
        delegateLastErrorForMethod("fileExistsAtPath");
        return false;
    }
    if (attributes.flags == 0)
        return false;
    if (isDirectory)
        *isDirectory = LIBSSH2_SFTP_S_ISDIR(attributes.mode);
    return true;
}

// Tests one permission bit of the owner, not whether the logged-in user has that right. With mode
// 0644, bit 0400 is set and gives true, while bit 0100 is not and gives false. A missing file
// gives false without a report.
bool FLXSFTPSession::ownerHasModeBit(const QString& path, quint32 bit, const char* method)
{
    FLXSFTPAttributes attributes;
    if (!statRemotePath(path, attributes)) {
        delegateLastErrorForMethod(method);
        return false;
    }
    return attributes.flags != 0 && (attributes.mode & bit) != 0;
}

bool FLXSFTPSession::isReadableFileAtPath(const QString& path)
{
    return ownerHasModeBit(path, 0400, "isReadableFileAtPath");
}

bool FLXSFTPSession::isWritableFileAtPath(const QString& path)
{
    return ownerHasModeBit(path, 0200, "isWritableFileAtPath");
}

bool FLXSFTPSession::isExecutableFileAtPath(const QString& path)
{
    return ownerHasModeBit(path, 0100, "isExecutableFileAtPath");
}

// Gives none both for a missing file and for a failed request, but only the failed request is
// reported to the delegate.
std::optional<FLXSFTPAttributes> FLXSFTPSession::fileAttributesAtPath(const QString& path)
{
    FLXSFTPAttributes attributes;
    if (!statRemotePath(path, attributes)) {
        delegateLastErrorForMethod("fileAttributesAtPath");
        return std::nullopt;
    }
    if (attributes.flags == 0)
        return std::nullopt;
    return attributes;
}
