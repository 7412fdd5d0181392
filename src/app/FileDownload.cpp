#include "app/FileDownload.h"

#include "app/TessadriveAlert.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"

#include <QDir>
#include <QTemporaryFile>

using foundation::localizedString;

struct FileDownload::Private {
    Events events;
    std::unique_ptr<foundation::URLConnection> connection;
    QTemporaryFile file;
    int statusCode = 0;
    qint64 m_fileSize = -1;
    qint64 m_downloaded = 0;
    // The length counts the bytes on the wire; a coded body arrives decoded, of another length.
    bool coded = false;
    QString writeError;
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
    download->d->connection = std::make_unique<foundation::URLConnection>(request, download.get());
    download->d->connection->start();
    return download;
}

int FileDownload::statusCode() const { return d->statusCode; }
qint64 FileDownload::m_fileSize() const { return d->m_fileSize; }
qint64 FileDownload::m_downloaded() const { return d->m_downloaded; }

std::expected<QString, QString> FileDownload::closedFile()
{
    if (d->writeError.isEmpty() && !d->file.flush())
        d->writeError = d->file.errorString();
    if (!d->writeError.isEmpty())
        return std::unexpected(d->writeError);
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
    d->file.resize(0);
    d->file.seek(0);
}

void FileDownload::connectionDidReceiveData(foundation::URLConnection&, const QByteArray& data)
{
    if (d->writeError.isEmpty() && d->file.write(data) != data.size())
        d->writeError = d->file.errorString();
    d->m_downloaded += data.size();
    if (d->m_fileSize > 0)
        TessadriveAlert::sharedTessadriveAlert().updateProgress(float(double(d->m_downloaded) / double(d->m_fileSize)));
}

void FileDownload::connectionDidFinishLoading(foundation::URLConnection&)
{
    // Copies: the owner may end this download from inside the call.
    if (!d->coded && d->m_fileSize > 0 && d->m_downloaded < d->m_fileSize) {
        const auto failed = d->events.failed;
        failed(localizedString("The connection closed after %1 of %2 bytes.").arg(d->m_downloaded).arg(d->m_fileSize));
        return;
    }
    const auto finished = d->events.finished;
    finished();
}

void FileDownload::connectionDidFailWithError(foundation::URLConnection&, const foundation::URLError& error)
{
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
