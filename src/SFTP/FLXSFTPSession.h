#pragma once
// The transfer session for SFTP servers: checks the server's host key with the delegate (and
// with the remembered fingerprints when it has them), logs in by the first way that works
// (none, password, keyboard-interactive, public key), opens the SFTP subsystem and answers the
// file operations with SFTP requests. Files go through in pieces of FLXSFTPTransferSize bytes, so
// that a file of any size needs no more memory than one piece.
#include "SFTP/FLXFileTransferSession.h"

#include <QList>

#include <atomic>
#include <functional>

class FLXSSHSession;
class FLXSSHHostFingerprints;
struct _LIBSSH2_SFTP;
struct _LIBSSH2_SFTP_HANDLE;

// What the server said of one path or folder entry. `flags` is the sum of the attribute groups
// the server filled in (1 size, 2 owner and group, 4 permissions, 8 times); 0: it sent none.
struct FLXSFTPAttributes {
    quint32 flags = 0;
    quint64 size = 0;
    quint32 owner = 0;
    quint32 group = 0;
    quint32 mode = 0;
    quint32 accessTime = 0;
    quint32 modificationTime = 0;
    bool isDirectory() const { return (flags & 4) && (mode & 0xF000) == 0x4000; }
};

struct FLXSFTPEntry {
    QString name;
    FLXSFTPAttributes attributes;
};

// A host key refused because another is remembered for the host and port: both MD5 hashes.
struct FLXSSHHostKeyChange {
    QByteArray remembered;
    QByteArray offered;
};

// The name of an SFTP status as errors carry it; "Unknown error" for a status it does not know.
QString FLXSFTPStatusName(unsigned long status);

class FLXSFTPSession : public FLXFileTransferSession {
public:
    FLXSFTPSession();
    ~FLXSFTPSession() override;

    // When set, a host whose key differs from the one remembered for its name and port is
    // refused with both fingerprints named, and the first key accepted for it is remembered.
    void setHostFingerprints(FLXSSHHostFingerprints* fingerprints) { m_fingerprints = fingerprints; }
    // The keys of the last connect, when it was refused for a changed host key; the connection
    // is gone by then, so the offered key is kept here for whoever asks the user about it.
    const std::optional<FLXSSHHostKeyChange>& hostKeyChange() const { return m_hostKeyChange; }
    // Still connected and usable for the next request after a pause (see FLXSSHSession).
    bool isConnectionAlive() const;
    // Read before every piece of a file: once it holds, the transfer stops and fails. The flag
    // belongs to the caller and must outlive the transfers it guards.
    void setCancellation(const std::atomic<bool>* flag) { m_cancellation = flag; }

    bool connectToHost(const QString& host, const QString& username, quint16 port = FLXSSHSessionDefaultPort);
    void close() override;

    std::optional<QString> currentDirectoryPath() override;
    // The folder's entries in the server's order, without "." and "..". A name that could not
    // be used as a path's last part (a "/" or a NUL in it) is left out and reported.
    std::optional<QList<FLXSFTPEntry>> directoryEntriesAtPath(const QString& path);
    std::optional<QStringList> directoryContentsAtPath(const QString& path) override;
    bool createDirectoryAtPath(const QString& path) override;
    bool removeDirectoryAtPath(const QString& path) override;
    bool createFileAtPath(const QString& path, const QByteArray& contents) override;
    bool createFileAtPathContentsFromLocalFile(const QString& path, const QString& localPath);
    // Hands the file to `sink` one piece at a time; false from the sink stops the read.
    bool contentsAtPath(const QString& path, const std::function<bool(const QByteArray&)>& sink);
    bool contentsAtPathToLocalFile(const QString& path, const QString& localPath);
    bool removeFileAtPath(const QString& path) override;
    // Fails when `destination` exists: the server is not asked to overwrite.
    bool renameFileAtPathDestination(const QString& path, const QString& destination);
    bool fileExistsAtPath(const QString& path, bool* isDirectory = nullptr);
    // The owner's read, write or execute bit of the path's mode; false for a missing path.
    bool isReadableFileAtPath(const QString& path);
    bool isWritableFileAtPath(const QString& path);
    bool isExecutableFileAtPath(const QString& path);
    std::optional<FLXSFTPAttributes> fileAttributesAtPath(const QString& path);

private:
    bool authenticateWithHost(const QString& host, quint16 port, const QString& username);
    bool checkHostKey(const QString& host, quint16 port);
    _LIBSSH2_SFTP_HANDLE* openHandle(const QString& path, unsigned long flags, long mode, int kind, const char* method);
    bool closeHandle(_LIBSSH2_SFTP_HANDLE* handle);
    bool statRemotePath(const QString& path, FLXSFTPAttributes& attributes);
    bool ownerHasModeBit(const QString& path, quint32 bit, const char* method);
    bool isCancelled(const char* method);
    void delegateLastErrorForMethod(const char* method);
    void delegateErrorForMethod(const QString& message, const char* method);
    template <typename Call> bool simpleCall(const char* method, Call call);
    // Opens `path` for writing and writes what `next` puts in its piece until it gives 0;
    // below 0, `next` has reported its own failure.
    template <typename Next> bool writeFileAtPath(const QString& path, const char* method, Next next);

    std::unique_ptr<FLXSSHSession> m_theSession;
    _LIBSSH2_SFTP* m_theSFTPSession = nullptr;
    FLXSSHHostFingerprints* m_fingerprints = nullptr;
    std::optional<FLXSSHHostKeyChange> m_hostKeyChange;
    const std::atomic<bool>* m_cancellation = nullptr;
};
