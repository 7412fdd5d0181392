#include "ftp/FtpBackend.h"

#include "SFTP/FLXFTPSession.h"
#include "SFTP/FTPListing.h"
#include "ftp/FtpRules.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/CurlTransfer.h"
#include "platform/foundation/OperationQueue.h"
#include "remote/TransferProgress.h"
#include "platform/foundation/TextEncoding.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QtDebug>

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

using remote::Done;
using remote::Entry;
using remote::Failure;
using remote::Progress;

namespace {

// How long a server may keep silent, on the control connection or in a transfer, before the
// request fails: a server that stops answering ends the request, it never holds the queue.
constexpr long kPatienceSeconds = static_cast<long>(FLXFileTransferSessionDefaultTimeout);
constexpr long kPieceBytes = 512 * 1024;
// The login of an account without one, and the password that login is customarily given.
const QString kAnonymous = QStringLiteral("anonymous");
const QString kAnonymousPassword = QStringLiteral("anonymous@");

Failure failure(const QString& text) { return Failure{text}; }

// What a request shares with its work on the worker.
struct Job : remote::TransferProgress {
    std::atomic<bool> cancelled{false};

    void report(qint64 now, const foundation::Receiver& receiver, const std::shared_ptr<Job>& self)
    {
        if (done.exchange(now) != now)
            postReport(self, receiver);
    }
};

class FtpRequest : public remote::Request {
public:
    explicit FtpRequest(Progress progress = nullptr) { job->progress = std::move(progress); }
    // The transfer in flight stops at its next piece; nothing is delivered from now on.
    ~FtpRequest() override { job->cancelled = true; }

    std::shared_ptr<Job> job = std::make_shared<Job>();
    foundation::ReceiverGuard guard;
};

// Where a request goes, read from its address on the main thread.
struct Target {
    ftp::FtpLocation location;
    FtpAccount account;

    QString login() const { return account.login.isEmpty() ? kAnonymous : account.login; }
    QString password() const { return account.login.isEmpty() ? kAnonymousPassword : account.password; }
};

// The server's last refusal ("530 Login incorrect."), the words a failure is best told in.
QString refusalIn(QByteArrayView reply, quint32 encoding)
{
    if (reply.size() < 4 || (reply[0] != '4' && reply[0] != '5'))
        return {};
    const QByteArray line = reply.toByteArray().split('\n').constFirst().trimmed();
    const auto text = foundation::decodeText(line, ftp::getCurrentEncoding(encoding));
    return text ? *text : QString::fromLatin1(line);
}

// One libcurl handle, kept by the backend for its worker so that requests that follow one
// another share the control connection and its login.
class Curl {
public:
    Curl() : m_handle(curl_easy_init()) {}
    ~Curl()
    {
        if (m_handle)
            curl_easy_cleanup(m_handle);
    }
    Curl(const Curl&) = delete;
    Curl& operator=(const Curl&) = delete;

    using Sink = std::function<bool(const char*, size_t)>;
    using Source = std::function<qint64(char*, size_t)>;

    // One transfer of `path` (below the login folder): a listing when it ends in "/", else the
    // file's contents into `sink`, or, with a source, `uploadSize` bytes from it (-1: unknown).
    remote::Result<void> perform(const Target& target, const std::shared_ptr<Job>& job,
                                 const foundation::Receiver& receiver, const Sink& sink, const Source& source = {},
                                 qint64 uploadSize = -1)
    {
        if (!m_handle)
            return std::unexpected(failure(QStringLiteral("The FTP client could not be started.")));
        const auto pathBytes = foundation::encodeText(target.location.path, ftp::getCurrentEncoding(target.account.encoding));
        if (!pathBytes)
            return std::unexpected(failure(QStringLiteral("Invalid URL")));
        QString host = target.location.host;
        if (host.contains(QLatin1Char(':')))
            host = QLatin1Char('[') + host + QLatin1Char(']');
        const QByteArray url = "ftp://" + host.toUtf8() + ':' + QByteArray::number(target.location.port)
                               + pathBytes->toPercentEncoding("/");
        const QByteArray login = target.login().toUtf8();
        const QByteArray password = target.password().toUtf8();

        CURL* h = m_handle;
        curl_easy_reset(h);
        m_refusal.clear();
        m_errorBuffer[0] = 0;
        m_job = job;
        m_receiver = &receiver;
        m_sink = &sink;
        m_source = &source;
        m_encoding = target.account.encoding;
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_USERNAME, login.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_errorBuffer);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kPatienceSeconds);
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, kPatienceSeconds);
        // A data connection that goes quiet fails as a silent control connection does.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kPatienceSeconds);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
        // Large pieces: a file's bytes cross fewer callbacks, and progress is looked at less often.
        curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kPieceBytes);
        curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kPieceBytes);
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &Curl::onDebug);
        curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Curl::onProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
        if (source) {
            curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(h, CURLOPT_READFUNCTION, &Curl::onRead);
            curl_easy_setopt(h, CURLOPT_READDATA, this);
            if (uploadSize >= 0)
                curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(uploadSize));
        } else {
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Curl::onWrite);
            curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
        }
        const CURLcode code = curl_easy_perform(h);
        m_job.reset();
        m_receiver = nullptr;
        m_sink = nullptr;
        m_source = nullptr;
        if (code == CURLE_OK)
            return {};
        if (job->cancelled)
            return std::unexpected(failure(QStringLiteral("Cancelled")));
        if (!m_refusal.isEmpty())
            return std::unexpected(failure(m_refusal));
        if (!m_failure.isEmpty())
            return std::unexpected(failure(std::exchange(m_failure, QString())));
        return std::unexpected(failure(QString::fromUtf8(m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(code))));
    }

    // A failure of our own side (a file that cannot be written) in place of libcurl's words.
    void setFailure(const QString& text) { m_failure = text; }

private:
    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* self)
    {
        auto* curl = static_cast<Curl*>(self);
        // A refusal libcurl went past (EPSV where only PASV is served) does not explain a later
        // failure; only the last reply's does. QUIT after a refused login is no command of ours.
        if (type == CURLINFO_HEADER_OUT && !QByteArrayView(data, qsizetype(size)).startsWith("QUIT"))
            curl->m_refusal.clear();
        if (type == CURLINFO_HEADER_IN) {
            const QString refusal = refusalIn(QByteArrayView(data, qsizetype(size)), curl->m_encoding);
            if (!refusal.isEmpty())
                curl->m_refusal = refusal;
        }
        return 0;
    }

    static int onProgress(void* self, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                          curl_off_t uploaded)
    {
        auto* curl = static_cast<Curl*>(self);
        const std::shared_ptr<Job>& job = curl->m_job;
        if (job->cancelled)
            return 1;
        if (curl->m_source && *curl->m_source) {
            if (uploadTotal > 0)
                job->total = uploadTotal;
            job->report(uploaded, *curl->m_receiver, job);
        } else if (job->progress) {
            if (downloadTotal > 0)
                job->total = downloadTotal;
            job->report(downloaded, *curl->m_receiver, job);
        }
        return 0;
    }

    static size_t onWrite(char* data, size_t, size_t size, void* self)
    {
        auto* curl = static_cast<Curl*>(self);
        if (curl->m_job->cancelled)
            return CURL_WRITEFUNC_ERROR;
        return (*curl->m_sink)(data, size) ? size : CURL_WRITEFUNC_ERROR;
    }

    static size_t onRead(char* data, size_t, size_t size, void* self)
    {
        auto* curl = static_cast<Curl*>(self);
        if (curl->m_job->cancelled)
            return CURL_READFUNC_ABORT;
        const qint64 got = (*curl->m_source)(data, size);
        return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
    }

    CURL* m_handle;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    QString m_refusal;
    QString m_failure;
    quint32 m_encoding = foundation::UTF8StringEncoding;
    std::shared_ptr<Job> m_job;
    const foundation::Receiver* m_receiver = nullptr;
    const Sink* m_sink = nullptr;
    const Source* m_source = nullptr;
};

// The blocking command session's questions, answered from the account; its reports kept for
// the failure's text.
class CommandDelegate : public FLXFileTransferSessionDelegate {
public:
    explicit CommandDelegate(const Target& target) : m_target(target) {}

    std::optional<bool> sessionAuthenticateWithUsernamePassword(FLXFileTransferSession&, const QString&,
                                                                QString& password) override
    {
        // An empty password is a password too: some servers let a user in with it.
        password = m_target.password();
        return true;
    }
    std::optional<bool> sessionRequiresPassiveDataConnection(FLXFileTransferSession&) override { return true; }
    void sessionError(FLXFileTransferSession&, const FLXSessionError& error) override { m_errors << error.message; }
    void sessionData(FLXFileTransferSession&, const QByteArray& bytes, int direction) override
    {
        if (direction == 1)
            m_refusal.clear();
        if (direction == 0) {
            const QString refusal = refusalIn(bytes, m_target.account.encoding);
            if (!refusal.isEmpty())
                m_refusal = refusal;
        }
    }
    std::optional<quint32> getCurrentEncoding() override { return ftp::getCurrentEncoding(m_target.account.encoding); }

    Failure lastFailure() const
    {
        if (!m_refusal.isEmpty())
            return failure(m_refusal);
        return failure(m_errors.isEmpty() ? QStringLiteral("The FTP command failed.") : m_errors.constLast());
    }

private:
    const Target& m_target;
    QStringList m_errors;
    QString m_refusal;
};

// A command session for one request: connected, logged in and told where the login folder is;
// `operation` gets it with the target's absolute path.
remote::Result<void> command(const Target& target,
                             const std::function<remote::Result<void>(FLXFTPSession&, const QString& path,
                                                                      const QString& loginFolder)>& operation)
{
    CommandDelegate delegate(target);
    FLXFTPSession session;
    session.setDelegate(&delegate);
    session.setTimeout(FLXFileTransferSessionDefaultTimeout);
    if (!session.connectToHost(target.location.host, target.login(), target.location.port)) {
        const Failure why = delegate.lastFailure();
        return std::unexpected(why.text == QLatin1String("The FTP command failed.")
                                   ? failure(QStringLiteral("%1 could not log in to %2.").arg(target.login(), target.location.host))
                                   : why);
    }
    const std::optional<QString> loginFolder = session.currentDirectoryPath();
    if (!loginFolder)
        return std::unexpected(delegate.lastFailure());
    const remote::Result<void> result =
        operation(session, ftp::joinedPath(*loginFolder, target.location.path), *loginFolder);
    if (!result && result.error().text.isEmpty())
        return std::unexpected(delegate.lastFailure());
    session.close();
    return result;
}

// The session's verdict as a result; its failure's words come from the delegate.
remote::Result<void> resultOf(bool ok) { return ok ? remote::Result<void>() : std::unexpected(Failure{}); }

QString lastComponent(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The bytes of a name that cannot be read in the account's encoding, as the name a row shows:
// ASCII as it is, every other byte (and "%") percent-escaped.
QString escapedName(const QByteArray& bytes)
{
    QString name;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '%')
            name += QLatin1Char(c);
        else
            name += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return name;
}

// The listing's lines as entries, a line at a time as the data connection hands them over.
class ListingReader {
public:
    explicit ListingReader(quint32 encoding) : m_encoding(encoding), m_now(QDateTime::currentDateTimeUtc()) {}

    void append(const char* data, size_t size)
    {
        m_pending.append(data, qsizetype(size));
        qsizetype offset = 0;
        for (;;) {
            const qsizetype lf = m_pending.indexOf('\n', offset);
            if (lf < 0)
                break;
            if (!m_dropping)
                readLine(QByteArrayView(m_pending).sliced(offset, lf + 1 - offset));
            m_dropping = false;
            offset = lf + 1;
        }
        m_pending.remove(0, offset);
        if (m_pending.size() > ftp::FtpListingParser::maxLineBytes) {
            m_problems << QStringLiteral("A line of the listing is longer than %1 bytes").arg(ftp::FtpListingParser::maxLineBytes);
            m_pending.clear();
            m_dropping = true;
        }
    }

    QList<Entry> finish()
    {
        if (!m_pending.isEmpty() && !m_dropping)
            readLine(m_pending);
        m_pending.clear();
        for (const QString& problem : std::as_const(m_problems))
            qWarning().noquote() << "FTP listing:" << problem;
        return std::move(m_entries);
    }

    const QStringList& problems() const { return m_problems; }

private:
    void readLine(QByteArrayView line)
    {
        ftp::ParsedListingLine parsed = ftp::createParsedResourceListing(line, m_encoding, m_now, true);
        if (parsed.problem) {
            // Read again byte for byte, so that the row is shown, its name escaped.
            m_problems << parsed.problem->message;
            parsed = ftp::createParsedResourceListing(line, foundation::ISOLatin1StringEncoding, m_now, true);
            if (!parsed.entry)
                return;
            parsed.entry->name = escapedName(parsed.entry->name.toLatin1());
        }
        if (!parsed.entry)
            return;
        const ftp::FtpResource& resource = *parsed.entry;
        if (!ftp::pathComponentForName(resource.name))
            return;
        Entry entry;
        const bool folder = resource.type == ftp::FtpResourceTypeFolder;
        entry.href = folder ? resource.name + QLatin1Char('/') : resource.name;
        if (resource.size)
            entry.contentLength = QString::number(*resource.size);
        if (resource.modDate)
            entry.lastModified = QString::number(resource.modDate->toSecsSinceEpoch());
        if (resource.mode)
            entry.mode = (*resource.mode & 07777) | (quint32(resource.type) << 12);
        m_entries.append(std::move(entry));
    }

    quint32 m_encoding;
    QDateTime m_now;
    QByteArray m_pending;
    bool m_dropping = false;
    QList<Entry> m_entries;
    QStringList m_problems;
};

// Backends that go hand their worker and handle here, so that waiting for a request in flight
// never holds the main thread.
foundation::OperationQueue& closingQueue()
{
    static foundation::OperationQueue queue;
    return queue;
}

using Work = std::function<remote::Result<void>(Curl&, const Target&, const std::shared_ptr<Job>&,
                                                const foundation::Receiver&)>;

} // namespace

struct FtpBackend::Private {
    FtpAccount account;
    std::unique_ptr<foundation::OperationQueue> queue = std::make_unique<foundation::OperationQueue>();
    std::shared_ptr<Curl> curl = std::make_shared<Curl>();

    // The one path of every request: the work runs on the worker, the result comes back on the
    // main thread while the request lives, after what the work posted on its way.
    template <typename T, typename WorkT>
    std::unique_ptr<remote::Request> start(const QString& address, Done<T> done, Progress progress, WorkT work)
    {
        auto request = std::make_unique<FtpRequest>(std::move(progress));
        const foundation::Receiver receiver(request->guard);
        const std::optional<ftp::FtpLocation> location = ftp::locationOf(address, account.encoding);
        if (!location) {
            receiver.post([done = std::move(done)] { done(std::unexpected(failure(QStringLiteral("Invalid URL")))); });
            return request;
        }
        foundation::runInBackground(
            *queue, receiver,
            [work = std::move(work), target = Target{*location, account}, job = request->job, receiver,
             curl = curl]() mutable {
                // A request dropped before its turn is not carried out.
                if (job->cancelled)
                    return remote::Result<T>(std::unexpected(failure(QStringLiteral("Cancelled"))));
                return remote::Result<T>(work(*curl, target, job, receiver));
            },
            [done = std::move(done)](remote::Result<T> result) { done(std::move(result)); });
        return request;
    }

    std::unique_ptr<remote::Request> commandRequest(
        const QString& address, Done<void> done,
        std::function<remote::Result<void>(FLXFTPSession&, const QString& path, const QString& loginFolder)> operation)
    {
        return start<void>(address, std::move(done), nullptr,
                           [operation = std::move(operation)](Curl&, const Target& target, const std::shared_ptr<Job>&,
                                                              const foundation::Receiver&) {
                               return command(target, operation);
                           });
    }
};

FtpBackend::FtpBackend(FtpAccount account)
    : d(std::make_shared<Private>())
{
    foundation::initializeCurl();
    d->account = std::move(account);
}

FtpBackend::~FtpBackend()
{
    d->queue->cancelAllOperations();
    std::shared_ptr<foundation::OperationQueue> queue(std::move(d->queue));
    closingQueue().addOperation([queue, curl = std::move(d->curl)]() mutable {
        queue.reset(); // waits for the request in flight, which stops at its next piece
        curl.reset();
    });
}

QString FtpBackend::entryAddress(const QString& folderAddress, const QString& href) const
{
    return this->folderAddress(folderAddress) + href;
}

std::optional<QString> FtpBackend::parentAddress(const QString& folderAddress) const
{
    return ftp::parentAddress(folderAddress);
}

QString FtpBackend::folderAddress(const QString& address) const
{
    return address.endsWith(QLatin1Char('/')) ? address : address + QLatin1Char('/');
}

remote::EntryComparison FtpBackend::folderComparison(remote::SortKey key) const
{
    return key == remote::SortKey::Date ? &ftp::ftpCompareDate : &ftp::ftpCompareName;
}

remote::EntryComparison FtpBackend::fileComparison(remote::SortKey key) const
{
    switch (key) {
    case remote::SortKey::Date: return &ftp::ftpCompareDate;
    case remote::SortKey::Name: return &ftp::ftpCompareName;
    case remote::SortKey::Type: return &ftp::ftpCompareType;
    case remote::SortKey::Size: return &ftp::ftpCompareSize;
    }
    return &ftp::ftpCompareName;
}

QString FtpBackend::dateText(const Entry& entry) const { return ftp::dateText(entry); }

QString FtpBackend::modeText(const Entry& entry) const
{
    if (entry.isUpRow())
        return {};
    if (!entry.mode)
        return ftp::permissionText(std::nullopt, 0);
    return ftp::permissionText(*entry.mode & 07777, int(*entry.mode >> 12));
}

std::unique_ptr<remote::Request> FtpBackend::list(const QString& folderAddress, Done<QList<Entry>> done)
{
    return d->start<QList<Entry>>(
        this->folderAddress(folderAddress), std::move(done), nullptr,
        [](Curl& curl, const Target& target, const std::shared_ptr<Job>& job,
           const foundation::Receiver& receiver) -> remote::Result<QList<Entry>> {
            ListingReader reader(target.account.encoding);
            const Curl::Sink sink = [&](const char* data, size_t size) {
                reader.append(data, size);
                return true;
            };
            const remote::Result<void> listed = curl.perform(target, job, receiver, sink);
            QList<Entry> entries = reader.finish();
            if (!listed)
                return std::unexpected(listed.error());
            return entries;
        });
}

std::unique_ptr<remote::Request> FtpBackend::makeFolder(const QString& address, Done<void> done)
{
    return d->commandRequest(address, std::move(done), [](FLXFTPSession& session, const QString& path, const QString&) {
        return resultOf(session.createDirectoryAtPath(path));
    });
}

std::unique_ptr<remote::Request> FtpBackend::remove(const QString& address, Done<void> done)
{
    const bool folder = address.endsWith(QLatin1Char('/'));
    return d->commandRequest(address, std::move(done), [folder](FLXFTPSession& session, const QString& path, const QString&) {
        return resultOf(folder ? session.removeDirectoryAtPath(path) : session.removeFileAtPath(path));
    });
}

std::unique_ptr<remote::Request> FtpBackend::move(const QString& from, const QString& to, Done<void> done)
{
    const std::optional<ftp::FtpLocation> destination = ftp::locationOf(to, d->account.encoding);
    return d->commandRequest(
        destination ? from : QString(), std::move(done),
        [destination = destination.value_or(ftp::FtpLocation{})](
            FLXFTPSession& session, const QString& path, const QString& loginFolder) -> remote::Result<void> {
            // RNTO replaces what is there on most servers, and nothing in FTP asks it not to: the
            // destination's folder is looked at first. A name that arrives between the look and
            // the rename is still replaced.
            const QString target = ftp::joinedPath(loginFolder, destination.path);
            const std::optional<QStringList> names = session.directoryContentsAtPath(folderOf(target));
            if (!names)
                return resultOf(false);
            const QString name = lastComponent(target);
            for (const QString& listed : *names) {
                if (lastComponent(listed) == name)
                    return std::unexpected(failure(QStringLiteral("\"%1\" already exists in %2.").arg(name, folderOf(target))));
            }
            if (!session.renameFromFileAtPath(path))
                return resultOf(false);
            return resultOf(session.renameToFileAtPath(target));
        });
}

std::unique_ptr<remote::Request> FtpBackend::uploadFile(const QString& localPath, const QString& destination,
                                                        Progress progress, Done<void> done)
{
    return d->start<void>(
        destination, std::move(done), std::move(progress),
        [localPath](Curl& curl, const Target& target, const std::shared_ptr<Job>& job,
                    const foundation::Receiver& receiver) -> remote::Result<void> {
            QFile file(localPath);
            if (!file.open(QIODevice::ReadOnly))
                return std::unexpected(failure(QStringLiteral("%1: %2").arg(localPath, file.errorString())));
            job->total = file.size();
            const Curl::Source source = [&](char* data, size_t size) -> qint64 {
                const qint64 got = file.read(data, qint64(size));
                if (got < 0)
                    curl.setFailure(QStringLiteral("%1: %2").arg(localPath, file.errorString()));
                return got;
            };
            return curl.perform(target, job, receiver, {}, source, file.size());
        });
}

std::unique_ptr<remote::Request> FtpBackend::uploadData(const QByteArray& data, const QString& destination,
                                                        Progress progress, Done<void> done)
{
    return d->start<void>(destination, std::move(done), std::move(progress),
                          [data](Curl& curl, const Target& target, const std::shared_ptr<Job>& job,
                                 const foundation::Receiver& receiver) -> remote::Result<void> {
                              job->total = data.size();
                              qsizetype offset = 0;
                              const Curl::Source source = [&](char* into, size_t size) -> qint64 {
                                  const qsizetype count = std::min(qsizetype(size), data.size() - offset);
                                  std::memcpy(into, data.constData() + offset, size_t(count));
                                  offset += count;
                                  return count;
                              };
                              return curl.perform(target, job, receiver, {}, source, data.size());
                          });
}

std::unique_ptr<remote::Request> FtpBackend::download(const QString& source, const QString& localPath,
                                                      Progress progress, Done<void> done)
{
    return d->start<void>(
        source, std::move(done), std::move(progress),
        [localPath](Curl& curl, const Target& target, const std::shared_ptr<Job>& job,
                    const foundation::Receiver& receiver) -> remote::Result<void> {
            // Beside its place, renamed into it only when whole: a failed or cancelled download
            // leaves nothing, and never half a file where an earlier one was.
            QSaveFile file(localPath);
            file.setDirectWriteFallback(false);
            if (!file.open(QIODevice::WriteOnly))
                return std::unexpected(failure(QStringLiteral("%1: %2").arg(localPath, file.errorString())));
            const Curl::Sink sink = [&](const char* data, size_t size) {
                if (file.write(data, qint64(size)) == qint64(size))
                    return true;
                curl.setFailure(QStringLiteral("%1: %2").arg(localPath, file.errorString()));
                return false;
            };
            const remote::Result<void> fetched = curl.perform(target, job, receiver, sink);
            if (!fetched) {
                file.cancelWriting();
                return fetched;
            }
            if (!file.commit())
                return std::unexpected(failure(QStringLiteral("%1: %2").arg(localPath, file.errorString())));
            return {};
        });
}
