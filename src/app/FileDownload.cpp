#include "app/FileDownload.h"

#include "app/TessadriveAlert.h"
#include "core/MyStringsExpPaths.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"

#include <QDir>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <deque>

using foundation::localizedString;

namespace {

// The time-out alone only catches silence: a server that trickles a byte now and then would
// hold the busy alert for ever. Slower than this, averaged over a time-out, is as good as stalled.
constexpr qint64 kSlowestBytesPerSecond = 1024;
// Speed samples per time-out: a slow stretch is caught within a sixth of a time-out of its length.
constexpr int kSpeedSamples = 6;
// A download never takes a disk's last megabytes: the store's saves and the system's own writes
// need them.
constexpr qint64 kKeptFree = 8 * 1024 * 1024;
// The room is measured again each time this much more has arrived.
constexpr qint64 kRoomCheckInterval = 1024 * 1024;

std::optional<qint64> systemFreeSpace(const QString& folder)
{
    const QStorageInfo disk(folder);
    return disk.isValid() ? std::optional<qint64>(disk.bytesAvailable()) : std::nullopt;
}

} // namespace

struct FileDownload::Private {
    Events events;
    std::unique_ptr<foundation::URLConnection> connection;
    QTemporaryFile file;
    int statusCode = 0;
    qint64 m_fileSize = -1;
    qint64 m_downloaded = 0;
    // The length counts the bytes on the wire; a coded body arrives decoded, of another length.
    bool coded = false;
    std::chrono::milliseconds timeout{0};
    foundation::Clock* clock = nullptr;
    // Moving the work file into Documents on the same disk takes no room; onto another, all of it.
    bool documentsOnWorkDisk = true;
    qint64 roomCheckedAt = 0; // `m_downloaded` when the room was last measured
    qint64 received = 0;      // body bytes of every response, for the speed
    std::deque<std::pair<QDateTime, qint64>> speedSamples; // when, and `received` then
    std::unique_ptr<foundation::Timer> speedTimer;
};

FileDownload::FileDownload(Events events)
    : d(std::make_unique<Private>())
{
    d->events = std::move(events);
}

FileDownload::~FileDownload()
{
    if (d->connection)
        d->connection->cancel();
}

std::expected<std::unique_ptr<FileDownload>, QString> FileDownload::start(const foundation::URLRequest& request,
                                                                          Events events)
{
    std::unique_ptr<FileDownload> download(new FileDownload(std::move(events)));
    QDir().mkpath(foundation::temporaryDirectory());
    download->d->file.setFileTemplate(foundation::temporaryDirectory() + QLatin1Char('/')
                                      + download->d->events.workFileStem + QStringLiteral("-XXXXXX"));
    if (!download->d->file.open())
        return std::unexpected(download->d->file.errorString());
    Private& d = *download->d;
    d.timeout = std::max(request.timeoutInterval, std::chrono::milliseconds(kSpeedSamples));
    d.clock = d.events.clock ? d.events.clock : &foundation::Clock::system();
    d.documentsOnWorkDisk = QStorageInfo(foundation::temporaryDirectory()).rootPath()
                            == QStorageInfo(foundation::documentsDirectory()).rootPath();
    d.connection = std::make_unique<foundation::URLConnection>(request, download.get());
    d.connection->start();
    return download;
}

int FileDownload::statusCode() const { return d->statusCode; }
qint64 FileDownload::m_fileSize() const { return d->m_fileSize; }
qint64 FileDownload::m_downloaded() const { return d->m_downloaded; }

std::expected<QString, QString> FileDownload::closedFile()
{
    if (!d->file.flush())
        return std::unexpected(d->file.errorString());
    d->file.close();
    return d->file.fileName();
}

void FileDownload::keepFile() { d->file.setAutoRemove(false); }

void FileDownload::connectionDidReceiveResponse(foundation::URLConnection&, const foundation::URLResponse& response)
{
    d->statusCode = response.statusCode;
    d->m_fileSize = response.expectedContentLength;
    d->coded = !response.valueForHTTPHeaderField("Content-Encoding").isEmpty();
    d->m_downloaded = 0;
    d->roomCheckedAt = 0;
    d->file.resize(0);
    d->file.seek(0);
    if (const std::optional<QString> problem = roomProblem())
        return fail(*problem);
    // Measured from the first response on: until then the time-out alone waits for the server.
    if (!d->speedTimer) {
        d->speedSamples = {{d->clock->now(), d->received}};
        d->speedTimer = d->clock->scheduleTimer(d->timeout / kSpeedSamples, true, [this] { checkSpeed(); });
    }
    if (d->events.responded)
        d->events.responded(d->m_fileSize);
}

void FileDownload::connectionDidReceiveData(foundation::URLConnection&, const QByteArray& data)
{
    // A write that fails (a full disk) ends the download at once, rather than after the rest
    // was fetched for nothing.
    if (d->file.write(data) != data.size())
        return fail(localizedString("The download cannot be written:") + QLatin1Char(' ') + d->file.errorString());
    d->m_downloaded += data.size();
    d->received += data.size();
    if (d->m_fileSize > 0)
        TessadriveAlert::sharedTessadriveAlert().updateProgress(float(double(d->m_downloaded) / double(d->m_fileSize)));
    if (d->m_downloaded - d->roomCheckedAt >= kRoomCheckInterval) {
        d->roomCheckedAt = d->m_downloaded;
        if (const std::optional<QString> problem = roomProblem())
            return fail(*problem);
    }
}

void FileDownload::connectionDidFinishLoading(foundation::URLConnection&)
{
    d->speedTimer.reset();
    // Copies: the owner may end this download from inside the call.
    if (!d->coded && d->m_fileSize > 0 && d->m_downloaded < d->m_fileSize) {
        const auto failed = d->events.failed;
        failed(localizedString("The connection closed after %1 of %2 bytes.").arg(d->m_downloaded).arg(d->m_fileSize));
        return;
    }
    const auto finished = d->events.finished;
    finished();
}

void FileDownload::fail(const QString& reason)
{
    d->speedTimer.reset();
    d->connection->cancel(); // nothing more is delivered, whatever the owner does
    const auto failed = d->events.failed;
    failed(reason);
}

// What is still to come must fit beside a reserve on the work file's disk, and all of the body
// on the disk of Documents when that is another one.
std::optional<QString> FileDownload::roomProblem() const
{
    const qint64 still = d->m_fileSize > 0 && !d->coded ? qMax<qint64>(0, d->m_fileSize - d->m_downloaded) : 0;
    const auto freeSpace = d->events.freeSpace ? d->events.freeSpace : systemFreeSpace;
    const std::pair<QString, qint64> needs[] = {
        {foundation::temporaryDirectory(), still},
        {foundation::documentsDirectory(), d->documentsOnWorkDisk ? still : d->m_downloaded + still},
    };
    for (const auto& [folder, needed] : needs) {
        const std::optional<qint64> free = freeSpace(folder);
        if (!free || *free >= needed + kKeptFree)
            continue;
        const QString freeText = MyStringsExp::_stringForFileSize(quint64(qMax<qint64>(0, *free)));
        if (d->m_fileSize > 0)
            return localizedString("There is not enough room on the disk for the download of %1 (%2 free).")
                .arg(MyStringsExp::_stringForFileSize(quint64(d->m_fileSize)), freeText);
        return localizedString("There is not enough room on the disk for the download (%1 free).").arg(freeText);
    }
    return std::nullopt;
}

// Each sample looks back one time-out: the oldest sample kept is the latest that far back.
void FileDownload::checkSpeed()
{
    const QDateTime now = d->clock->now();
    d->speedSamples.emplace_back(now, d->received);
    const qint64 window = d->timeout.count();
    while (d->speedSamples.size() > 1 && d->speedSamples[1].first.msecsTo(now) >= window)
        d->speedSamples.pop_front();
    const auto& [since, receivedThen] = d->speedSamples.front();
    const qint64 span = since.msecsTo(now);
    if (span < window || (d->received - receivedThen) * 1000 >= kSlowestBytesPerSecond * span)
        return;
    fail(localizedString("The transfer was slower than 1 KB a second for %1 seconds.").arg(double(window) / 1000));
}

void FileDownload::connectionDidFailWithError(foundation::URLConnection&, const foundation::URLError& error)
{
    d->speedTimer.reset();
    const auto failed = d->events.failed;
    failed(error.message);
}

std::optional<foundation::URLRequest> FileDownload::connectionWillSendRequest(foundation::URLConnection&,
                                                                              const foundation::URLRequest& request,
                                                                              const foundation::URLResponse&)
{
    if (!d->events.mayFollow || d->events.mayFollow(request.url))
        return request;
    return std::nullopt;
}

bool FileDownload::connectionWillCacheResponse(foundation::URLConnection&, const foundation::URLResponse&)
{
    return d->events.cacheResponse;
}

QString withArguments(const char* format, const QStringList& arguments)
{
    QString text = localizedString(format);
    qsizetype from = 0;
    for (const QString& argument : arguments) {
        const qsizetype at = text.indexOf(QLatin1String("%@"), from);
        if (at < 0)
            break;
        text.replace(at, 2, argument);
        from = at + argument.size();
    }
    return text;
}

void endBusyDownload(std::unique_ptr<FileDownload>& download)
{
    download.reset();
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
}

void alertDownloadError(const QString& description, const QString& reason)
{
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(QStringLiteral("Tessadrive"),
                                                            withArguments("Error! %@ %@", {description, reason}));
}
