// The read-only WebDAV listing of the share.
#include "app/Entities.h"
#include "app/MyStringsExpPaths.h"
#include "app/StoreFailure.h"
#include "app/TessadriveAppDelegate.h"
#include "platform/foundation/Paths.h"
#include "sharing/DavResponses.h"
#include "sharing/FSWHTTPConnection.h"

#include <QDir>
#include <QFileInfo>

namespace {

const httpserver::HeaderList kMultistatusHeaders{{"Content-Type", "text/xml; charset=\"utf-8\""}};

// The shared documents, newest first: all of them in mode 0, the checked ones otherwise.
QList<Attachment*> sharedDocuments(int mode)
{
    TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
    store::ManagedObjectContext* context = delegate ? delegate->managedObjectContext() : nullptr;
    if (!context)
        return {};
    store::FetchRequest request{QString::fromLatin1(Attachment::kEntityName)};
    request.sortDescriptors = {{QStringLiteral("created"), false}};
    if (mode != 0)
        request.predicate = store::Predicate::equal(QStringLiteral("checked"), true);
    return fetchOrExit<Attachment>(*context, request);
}

// The delegate's iSharedAllFiles; 0 without a delegate.
int sharingMode()
{
    const TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
    return delegate ? delegate->iSharedAllFiles() : 0;
}

QByteArray documentsListing(const QString& target)
{
    dav::Multistatus body;
    if (QUrl(target).path() == QLatin1String("/")) {
        body.addFolder(QStringLiteral("/"));
        // Resolved once: a listing may hold tens of thousands of documents.
        const QString folder = foundation::documentsDirectory() + QLatin1Char('/');
        for (const Attachment* document : sharedDocuments(sharingMode())) {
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
        const QFileInfoList entries = QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
        for (const QFileInfo& entry : entries)
            body.addFile(top + QLatin1Char('/') + entry.fileName(), quint64(entry.size()), entry.lastModified());
    }
    return body.finish();
}

} // namespace

void FSWHTTPConnection::propfindResponseForURI(const QString& target)
{
    const std::optional<QByteArray> body = sharingMode() == 2 ? cameraFolderListing(target) : documentsListing(target);
    if (!body)
        return sendError(404, false);
    sendResponse(207, kMultistatusHeaders, std::make_unique<httpserver::HTTPDataResponse>(*body), true);
}
