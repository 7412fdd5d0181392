#include "SFTP/SftpBackend.h"

#include "SFTP/FLXSFTPSession.h"
#include "SFTP/FLXSSHSession.h"
#include "SFTP/SftpRules.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/OperationQueue.h"
#include "remote/TransferProgress.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <libssh2.h>

#include <atomic>
#include <chrono>
#include <utility>

using remote::Done;
using remote::Entry;
using remote::Failure;
using remote::Progress;

namespace {

// How long a connection waits for the next request before it is closed: long enough for a
// queue's next item or the listing after a change, short enough not to hold a server's slot.
constexpr std::chrono::milliseconds kIdleClose{10000};
// What is kept of a remove command's output for the alert; the rest is read and dropped.
constexpr qsizetype kCommandOutputKept = 64 * 1024;
// A large tree can take the server's rm a long time without a word; the command is waited for
// that long, looking for a cancel every second.
constexpr std::chrono::minutes kCommandPatience{30};
constexpr long kCommandPollMs = 1000;

// What a request shares with its work on the worker.
struct Job : remote::TransferProgress {
    std::atomic<bool> cancelled{false};
    // Set by a transfer before its first byte: the session's data reports are counted from then.
    std::atomic<bool> counting{false};
};

class SftpRequest : public remote::Request {
public:
    explicit SftpRequest(Progress progress = nullptr) { job->progress = std::move(progress); }
    // The transfer in flight stops at its next piece; nothing is delivered from now on.
    ~SftpRequest() override { job->cancelled = true; }

    std::shared_ptr<Job> job = std::make_shared<Job>();
    foundation::ReceiverGuard guard;
};

// Where a request goes, read from its address on the main thread.
struct Target {
    QString host;
    QString path;
    SftpAccount account;
};

Failure failure(const QString& text) { return Failure{text}; }

QString shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The connection a backend keeps between requests. Used only on the backend's worker, one
// request at a time; the request in hand is `m_job`.
class Connection : public FLXFileTransferSessionDelegate {
public:
    explicit Connection(FLXSSHHostFingerprints* fingerprints)
        : m_fingerprints(fingerprints)
    {
    }

    // Runs `operation` for the job, connecting first where needed. A failure is the session's
    // last words; one that was not the server refusing the request (a lost connection, a
    // time-out, a cancelled transfer) drops the connection, so the next request makes a new one.
    remote::Result<void> perform(const Target& target, const std::shared_ptr<Job>& job,
                                 const foundation::Receiver& receiver,
                                 const std::function<bool(FLXSFTPSession&)>& operation)
    {
        m_errors.clear();
        m_lastErrorCode = 0;
        if (!connect(target)) {
            const std::optional<FLXSSHHostKeyChange> change = m_session->hostKeyChange();
            close();
            if (change)
                m_hostKeyChanged = *change;
            return std::unexpected(failure(lastError()));
        }
        m_job = job;
        m_receiver = receiver;
        m_session->setCancellation(&job->cancelled);
        const bool ok = operation(*m_session);
        m_session->setCancellation(nullptr);
        m_job.reset();
        m_receiver.reset();
        m_lastUsed = std::chrono::steady_clock::now();
        if (ok)
            return {};
        if (m_lastErrorCode <= 0)
            close();
        return std::unexpected(failure(lastError()));
    }

    // The keys of the last refused connect, once.
    std::optional<FLXSSHHostKeyChange> takeHostKeyChange() { return std::exchange(m_hostKeyChanged, std::nullopt); }
    // A connection of a request's own was refused so; reported as this one's would be.
    void noteHostKeyChange(const std::optional<FLXSSHHostKeyChange>& change) { m_hostKeyChanged = change; }

    void closeIfIdle()
    {
        if (std::chrono::steady_clock::now() - m_lastUsed >= kIdleClose - std::chrono::seconds(1))
            close();
    }

    void close()
    {
        if (m_session)
            m_session->close();
        m_session.reset();
    }

    std::optional<bool> sessionAuthenticateWithUsername(FLXFileTransferSession&, const QString&) override
    {
        return true;
    }
    std::optional<bool> sessionAuthenticateWithUsernamePassword(FLXFileTransferSession&, const QString&,
                                                                QString& password) override
    {
        if (m_password.isEmpty())
            return false;
        password = m_password;
        return true;
    }
    std::optional<bool> sessionAuthenticateWithUsernamePublicKeyPathPrivateKeyPathPassphrase(
        FLXFileTransferSession&, const QString&, QString&, QString&, QString&) override
    {
        return false;
    }
    // The remembered keys have been checked by then; a host seen for the first time is taken.
    std::optional<bool> sessionAcceptConnectionToHostWithFingerprintMD5(FLXFileTransferSession&, const QString&,
                                                                        const QByteArray&) override
    {
        return true;
    }
    void sessionError(FLXFileTransferSession&, const FLXSessionError& error) override
    {
        m_errors << error.message;
        m_lastErrorCode = error.code;
    }
    void sessionData(FLXFileTransferSession&, const QByteArray& bytes, int) override
    {
        if (!m_job || !m_receiver || !m_job->counting)
            return;
        m_job->done += bytes.size();
        remote::TransferProgress::postReport(m_job, *m_receiver);
    }

private:
    bool connect(const Target& target)
    {
        const SftpAccount& account = target.account;
        // A kept connection the server closed meanwhile (a restart, its own idle limit) would
        // fail the request: a new one is made instead.
        if (m_session && m_session->isConnectionAlive() && m_host == target.host && m_port == account.port
            && m_login == account.login)
            return true;
        close();
        m_session = std::make_unique<FLXSFTPSession>();
        m_session->setDelegate(this);
        m_session->setHostFingerprints(m_fingerprints);
        m_host = target.host;
        m_port = account.port;
        m_login = account.login;
        m_password = account.password;
        return m_session->connectToHost(m_host, m_login, m_port);
    }

    QString lastError() const
    {
        return m_errors.isEmpty() ? QStringLiteral("The SFTP request failed.") : m_errors.constLast();
    }

    FLXSSHHostFingerprints* m_fingerprints;
    std::unique_ptr<FLXSFTPSession> m_session;
    QString m_host;
    quint16 m_port = 0;
    QString m_login;
    QString m_password;
    QStringList m_errors;
    int m_lastErrorCode = 0;
    std::optional<FLXSSHHostKeyChange> m_hostKeyChanged;
    std::chrono::steady_clock::time_point m_lastUsed;
    std::shared_ptr<Job> m_job;
    std::optional<foundation::Receiver> m_receiver;
};

// Backends that go hand their worker and connection here, so that waiting for a request in
// flight and saying goodbye to the server never hold the main thread.
foundation::OperationQueue& closingQueue()
{
    static foundation::OperationQueue queue;
    return queue;
}

// The remove command's own connection: made, used once and closed.
class CommandConnection {
public:
    CommandConnection(FLXSSHHostFingerprints* fingerprints, std::shared_ptr<Job> job)
        : m_fingerprints(fingerprints)
        , m_job(std::move(job))
    {
    }

    remote::Result<void> run(const Target& target, const QByteArray& command)
    {
        const SftpAccount& account = target.account;
        if (!m_ssh.connectToHost(target.host, account.port, FLXFileTransferSessionDefaultTimeout))
            return std::unexpected(failure(m_ssh.lastErrorText()));
        if (!hostKeyAccepted(target.host, account.port))
            return std::unexpected(failure(m_refusal));
        const QByteArray user = account.login.toUtf8();
        const QByteArray password = account.password.toUtf8();
        const bool in = password.isEmpty() ? m_ssh.authenticateWithNone(user)
                                           : (m_ssh.authenticateWithPassword(user, password)
                                              || m_ssh.authenticateWithKeyboardInteractive(user, password));
        if (!in)
            return std::unexpected(
                failure(QStringLiteral("%1 could not log in: %2").arg(account.login, m_ssh.lastErrorText())));
        return execute(command);
    }

    std::optional<FLXSSHHostKeyChange> hostKeyChange() const { return m_change; }

private:
    // As the SFTP session checks it: a key other than the remembered one is refused, a host seen
    // for the first time is remembered.
    bool hostKeyAccepted(const QString& host, quint16 port)
    {
        const QByteArray md5 = m_ssh.hostKeyMD5();
        if (md5.size() != 16) {
            m_refusal = QStringLiteral("the server's host key could not be read");
            return false;
        }
        const std::optional<QByteArray> remembered = m_fingerprints->fingerprintFor(host, port);
        if (remembered && *remembered != md5) {
            m_change = FLXSSHHostKeyChange{*remembered, md5};
            m_refusal = QStringLiteral("the host key of %1 port %2 has changed from %3 to %4")
                            .arg(host)
                            .arg(port)
                            .arg(FLXSSHHostFingerprints::text(*remembered), FLXSSHHostFingerprints::text(md5));
            return false;
        }
        if (!remembered)
            m_fingerprints->remember(host, port, md5);
        return true;
    }

    remote::Result<void> execute(const QByteArray& command)
    {
        LIBSSH2_SESSION* session = m_ssh.nativeSession();
        LIBSSH2_CHANNEL* channel = nullptr;
        do {
            channel = libssh2_channel_open_session(session);
        } while (!channel && m_ssh.lastErrno() == LIBSSH2_ERROR_EAGAIN);
        if (!channel)
            return std::unexpected(failure(QStringLiteral("no command channel: %1").arg(m_ssh.lastErrorText())));
        const auto freeChannel = qScopeGuard([channel] { libssh2_channel_free(channel); });
        // The command's errors are what the user is shown; one stream read to its end cannot
        // stall on the other filling its window.
        libssh2_channel_handle_extended_data2(channel, LIBSSH2_CHANNEL_EXTENDED_DATA_MERGE);
        int result = 0;
        while ((result = libssh2_channel_process_startup(channel, "exec", 4, command.constData(),
                                                         static_cast<unsigned int>(command.size())))
               == LIBSSH2_ERROR_EAGAIN) {
        }
        if (result != 0)
            return std::unexpected(failure(QStringLiteral("the command was refused: %1").arg(m_ssh.lastErrorText())));
        QByteArray output;
        char buffer[16384];
        libssh2_session_set_timeout(session, kCommandPollMs);
        const auto deadline = std::chrono::steady_clock::now() + kCommandPatience;
        for (;;) {
            if (m_job->cancelled)
                return std::unexpected(failure(QStringLiteral("cancelled")));
            const ssize_t got = libssh2_channel_read(channel, buffer, sizeof buffer);
            if (got == LIBSSH2_ERROR_EAGAIN
                || (got == LIBSSH2_ERROR_TIMEOUT && std::chrono::steady_clock::now() < deadline))
                continue;
            if (got < 0)
                return std::unexpected(failure(m_ssh.lastErrorText()));
            if (got == 0)
                break;
            output.append(buffer, std::min<qsizetype>(got, kCommandOutputKept - output.size()));
        }
        libssh2_session_set_timeout(session, static_cast<long>(FLXFileTransferSessionDefaultTimeout * 1000));
        while ((result = libssh2_channel_close(channel)) == LIBSSH2_ERROR_EAGAIN) {
        }
        while (result == 0 && (result = libssh2_channel_wait_closed(channel)) == LIBSSH2_ERROR_EAGAIN) {
        }
        const int status = libssh2_channel_get_exit_status(channel);
        if (status == 0 && result == 0)
            return {};
        const QString text = QString::fromUtf8(output).trimmed();
        return std::unexpected(
            failure(text.isEmpty() ? QStringLiteral("The remove command ended with status %1.").arg(status) : text));
    }

    FLXSSHHostFingerprints* m_fingerprints;
    std::shared_ptr<Job> m_job;
    FLXSSHSession m_ssh;
    QString m_refusal;
    std::optional<FLXSSHHostKeyChange> m_change;
};

} // namespace

struct SftpBackend::Private {
    SftpAccount account;
    FLXSSHHostFingerprints* fingerprints = nullptr;
    HostKeyChanged hostKeyChanged;
    std::unique_ptr<foundation::OperationQueue> queue = std::make_unique<foundation::OperationQueue>();
    std::shared_ptr<Connection> connection;
    QTimer idle;
    foundation::ReceiverGuard guard;

    // Where the address leads with the account as it is now; none for an address without host.
    std::optional<Target> targetOf(const QString& address) const
    {
        const std::optional<QString> path = sftp::serverPathOf(address);
        if (!path)
            return std::nullopt;
        return Target{sftp::hostOf(address), *path, account};
    }

    // Called on the main thread: a connect refused for a changed key tells the screen first.
    void reportHostKeyChange(const Target& target, const FLXSSHHostKeyChange& change)
    {
        if (hostKeyChanged)
            hostKeyChanged(target.host, target.account.port, change.remembered, change.offered);
    }

    // The one path of every request: the work runs on the worker, the result comes back on the
    // main thread while the request lives, after what the work posted on its way.
    template <typename T, typename Work>
    std::unique_ptr<remote::Request> start(const QString& address, Done<T> done, Progress progress, Work work)
    {
        auto request = std::make_unique<SftpRequest>(std::move(progress));
        const foundation::Receiver receiver(request->guard);
        const std::optional<Target> target = targetOf(address);
        if (!target) {
            receiver.post([done = std::move(done)] { done(std::unexpected(failure(QStringLiteral("Invalid URL")))); });
            return request;
        }
        idle.stop();
        foundation::runInBackground(
            *queue, receiver,
            [work = std::move(work), target = *target, job = request->job, receiver, connection = connection,
             self = std::weak_ptr<Private>(shared), idleReceiver = foundation::Receiver(guard)]() mutable {
                // A request dropped before its turn is not carried out.
                if (job->cancelled)
                    return remote::Result<T>(std::unexpected(failure(QStringLiteral("cancelled"))));
                remote::Result<T> result = work(*connection, target, job, receiver);
                if (const std::optional<FLXSSHHostKeyChange> change = connection->takeHostKeyChange())
                    receiver.post([self, target, change = *change] {
                        if (const auto d = self.lock())
                            d->reportHostKeyChange(target, change);
                    });
                idleReceiver.post([self] {
                    if (const auto d = self.lock())
                        d->idle.start();
                });
                return result;
            },
            [done = std::move(done)](remote::Result<T> result) { done(std::move(result)); });
        return request;
    }

    std::weak_ptr<Private> shared;
};

SftpBackend::SftpBackend(SftpAccount account, FLXSSHHostFingerprints* fingerprints)
    : d(std::make_shared<Private>())
{
    d->shared = d;
    d->account = std::move(account);
    d->fingerprints = fingerprints;
    d->connection = std::make_shared<Connection>(fingerprints);
    d->idle.setSingleShot(true);
    d->idle.setInterval(kIdleClose);
    QObject::connect(&d->idle, &QTimer::timeout, &d->idle, [queue = d->queue.get(), connection = d->connection] {
        queue->addOperation([connection] { connection->closeIfIdle(); });
    });
}

SftpBackend::~SftpBackend()
{
    d->idle.stop();
    d->queue->cancelAllOperations();
    std::shared_ptr<foundation::OperationQueue> queue(std::move(d->queue));
    closingQueue().addOperation([queue, connection = std::move(d->connection)]() mutable {
        queue.reset(); // waits for the request in flight, which stops at its next piece
        connection->close();
    });
}

void SftpBackend::setPassword(const QString& password) { d->account.password = password; }

void SftpBackend::setHostKeyChanged(HostKeyChanged callback) { d->hostKeyChanged = std::move(callback); }

QString SftpBackend::entryAddress(const QString& folderAddress, const QString& href) const
{
    return this->folderAddress(folderAddress) + href;
}

std::optional<QString> SftpBackend::parentAddress(const QString& folderAddress) const
{
    return sftp::parentAddress(folderAddress);
}

QString SftpBackend::folderAddress(const QString& address) const
{
    return address.endsWith(QLatin1Char('/')) ? address : address + QLatin1Char('/');
}

remote::EntryComparison SftpBackend::folderComparison(remote::SortKey key) const
{
    return key == remote::SortKey::Date ? &sftp::sftpCompareDate : &sftp::sftpCompareName;
}

remote::EntryComparison SftpBackend::fileComparison(remote::SortKey key) const
{
    switch (key) {
    case remote::SortKey::Date: return &sftp::sftpCompareDate;
    case remote::SortKey::Name: return &sftp::sftpCompareName;
    case remote::SortKey::Type: return &sftp::sftpCompareType;
    case remote::SortKey::Size: return &sftp::sftpCompareSize;
    }
    return &sftp::sftpCompareName;
}

QString SftpBackend::dateText(const Entry& entry) const { return sftp::dateText(entry); }

QString SftpBackend::modeText(const Entry& entry) const
{
    return entry.isUpRow() ? QString() : sftp::permissionText(entry.mode);
}

namespace {

// A request that is one session call on the target's path.
template <typename Call> auto onPath(Call call)
{
    return [call](Connection& connection, const Target& target, const std::shared_ptr<Job>& job,
                  const foundation::Receiver& receiver) {
        return connection.perform(target, job, receiver,
                                  [&](FLXSFTPSession& session) { return call(session, target.path, *job); });
    };
}

} // namespace

std::unique_ptr<remote::Request> SftpBackend::list(const QString& folderAddress, Done<QList<Entry>> done)
{
    return d->start<QList<Entry>>(
        folderAddress, std::move(done), nullptr,
        [](Connection& connection, const Target& target, const std::shared_ptr<Job>& job,
           const foundation::Receiver& receiver) -> remote::Result<QList<Entry>> {
            QList<Entry> entries;
            const remote::Result<void> listed =
                connection.perform(target, job, receiver, [&](FLXSFTPSession& session) {
                    const std::optional<QList<FLXSFTPEntry>> found = session.directoryEntriesAtPath(target.path);
                    if (!found)
                        return false;
                    entries.reserve(found->size());
                    for (const FLXSFTPEntry& e : *found) {
                        const FLXSFTPAttributes& a = e.attributes;
                        Entry entry;
                        entry.href = sftp::isDirectory(a.flags, a.mode) ? e.name + QLatin1Char('/') : e.name;
                        if (a.flags & 1)
                            entry.contentLength = QString::number(a.size);
                        if (a.flags & 8)
                            entry.lastModified = QString::number(a.modificationTime);
                        if (a.flags & 4)
                            entry.mode = a.mode;
                        entries.append(std::move(entry));
                    }
                    return true;
                });
            if (!listed)
                return std::unexpected(listed.error());
            return entries;
        });
}

std::unique_ptr<remote::Request> SftpBackend::makeFolder(const QString& address, Done<void> done)
{
    return d->start<void>(address, std::move(done), nullptr,
                          onPath([](FLXSFTPSession& s, const QString& path, Job&) { return s.createDirectoryAtPath(path); }));
}

std::unique_ptr<remote::Request> SftpBackend::remove(const QString& address, Done<void> done)
{
    const bool folder = address.endsWith(QLatin1Char('/'));
    return d->start<void>(address, std::move(done), nullptr,
                          onPath([folder](FLXSFTPSession& s, const QString& path, Job&) {
                              return folder ? s.removeDirectoryAtPath(path) : s.removeFileAtPath(path);
                          }));
}

std::unique_ptr<remote::Request> SftpBackend::move(const QString& from, const QString& to, Done<void> done)
{
    const std::optional<QString> destination = sftp::serverPathOf(to);
    return d->start<void>(destination ? from : QString(), std::move(done), nullptr,
                          onPath([destination = destination.value_or(QString())](FLXSFTPSession& s, const QString& path,
                                                                                 Job&) {
                              return s.renameFileAtPathDestination(path, destination);
                          }));
}

std::unique_ptr<remote::Request> SftpBackend::uploadFile(const QString& localPath, const QString& destination,
                                                         Progress progress, Done<void> done)
{
    return d->start<void>(destination, std::move(done), std::move(progress),
                          onPath([localPath](FLXSFTPSession& s, const QString& path, Job& job) {
                              job.total = std::max<qint64>(QFileInfo(localPath).size(), 0);
                              job.counting = true;
                              return s.createFileAtPathContentsFromLocalFile(path, localPath);
                          }));
}

std::unique_ptr<remote::Request> SftpBackend::uploadData(const QByteArray& data, const QString& destination,
                                                         Progress progress, Done<void> done)
{
    return d->start<void>(destination, std::move(done), std::move(progress),
                          onPath([data](FLXSFTPSession& s, const QString& path, Job& job) {
                              job.total = data.size();
                              job.counting = true;
                              return s.createFileAtPath(path, data);
                          }));
}

std::unique_ptr<remote::Request> SftpBackend::download(const QString& source, const QString& localPath,
                                                       Progress progress, Done<void> done)
{
    return d->start<void>(source, std::move(done), std::move(progress),
                          onPath([localPath](FLXSFTPSession& s, const QString& path, Job& job) {
                              const std::optional<FLXSFTPAttributes> attributes = s.fileAttributesAtPath(path);
                              if (!attributes)
                                  return false;
                              job.total = (attributes->flags & 1) ? qint64(attributes->size) : -1;
                              job.counting = true;
                              return s.contentsAtPathToLocalFile(path, localPath);
                          }));
}

std::unique_ptr<remote::Request> SftpBackend::removeRecursively(const QString& folderAddress, Done<void> done)
{
    return d->start<void>(
        folderAddress, std::move(done), nullptr,
        [fingerprints = d->fingerprints](Connection& connection, const Target& target, const std::shared_ptr<Job>& job,
                                         const foundation::Receiver&) -> remote::Result<void> {
            if (target.path.isEmpty() || target.path == QLatin1String("/"))
                return std::unexpected(failure(QStringLiteral("The top folder of the server is not removed.")));
            CommandConnection command(fingerprints, job);
            const QByteArray line = QByteArrayLiteral("rm -rf -- ") + shellQuoted(target.path).toUtf8();
            remote::Result<void> result = command.run(target, line);
            connection.noteHostKeyChange(command.hostKeyChange());
            return result;
        });
}
