// The read-only WebDAV listing of the share.
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "platform/foundation/Paths.h"
#include "sharing/DavResponses.h"
#include "sharing/FSWHTTPConnection.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

namespace {

const httpserver::HeaderList kMultistatusHeaders{{"Content-Type", "text/xml; charset=\"utf-8\""}};

// `shared` gives the shared documents, newest first; asked only for the root.
QByteArray documentsListing(const QString& target, const std::function<QList<Attachment*>()>& shared)
{
    dav::Multistatus body;
    if (QUrl(target).path() == QLatin1String("/")) {
        body.addFolder(QStringLiteral("/"));
        // Resolved once: a listing may hold tens of thousands of documents.
        const QString folder = foundation::documentsDirectory() + QLatin1Char('/');
        for (const Attachment* document : shared()) {
            // In UTC from here on: every conversion from local time reads the zone anew.
            const QDateTime created = document->created().value_or(QDateTime::fromSecsSinceEpoch(0)).toUTC();
            const QString name = MyStringsExp::libraryFileNameForCreated(created, document->ext());
            // A missing file reads as size 0.
            body.addFile(QLatin1Char('/') + name, quint64(QFileInfo(folder + name).size()), created);
        }
    }
    return body.finish();
}

// None when the target names nothing in the camera folder.
std::optional<QByteArray> cameraFolderListing(const QString& target)
{
    const QString top = QLatin1Char('/') + dav::kCameraFolderName;
    const QString path = QUrl(target).path() == QLatin1String("/") ? QStringLiteral("/") : dav::cameraFolderPath(target);
    const QFileInfo info(path);
    if (path.isEmpty() || (path != QLatin1String("/") && !info.exists()))
        return std::nullopt;
    dav::Multistatus body;
    if (path == QLatin1String("/")) {
        body.addFolder(top + QLatin1Char('/'));
    } else if (info.isFile()) {
        body.addFile(QUrl(target).path(QUrl::FullyDecoded), quint64(info.size()), info.lastModified());
    } else if (path == dav::cameraFolderPath(top)) {
        const QFileInfoList entries = QDir(path).entryInfoList(QDir::Files | QDir::System, QDir::NoSort);
        for (const QFileInfo& entry : entries)
            body.addFile(top + QLatin1Char('/') + entry.fileName(), quint64(entry.size()), entry.lastModified());
    }
    return body.finish();
}

} // namespace

void FSWHTTPConnection::propfindResponseForURI(const QString& target)
{
    const std::optional<QByteArray> body = sharingMode() == 2 ? cameraFolderListing(target) : documentsListing(target, [this] { return sharedAttachments(); });
    if (!body)
        return sendError(404, false);
    sendResponse(207, kMultistatusHeaders, std::make_unique<httpserver::HTTPDataResponse>(*body), true);
}
