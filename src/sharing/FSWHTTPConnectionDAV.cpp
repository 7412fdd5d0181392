// The read-only WebDAV listing of the share.
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "platform/foundation/Paths.h"
#include "sharing/DavResponses.h"
#include "sharing/FSWHTTPConnection.h"
#include "sharing/LibraryPage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Of about 64 KiB: a response is some 560 bytes.
constexpr qsizetype kFilesPerPiece = 120;

const httpserver::HeaderList kMultistatusHeaders{{"Content-Type", "text/xml; charset=\"utf-8\""}};

// The listing of the root, sent as it is made: it may hold tens of thousands of documents.
// `shared` gives the shared documents, newest first.
std::unique_ptr<httpserver::HTTPResponse> documentsListing(const QList<Attachment*>& shared)
{
    struct Listed {
        QString path;
        quint64 size;
        QDateTime created;
    };
    struct Listing {
        QList<Listed> files;
        qsizetype next = 0;
        dav::Multistatus body;
    };
    auto listing = std::make_shared<Listing>();
    listing->files.reserve(shared.size());
    // Each file is looked at once, by its name in the library folder held open.
    const QString folder = foundation::documentsDirectory();
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    quint64 length = dav::Multistatus::frameLength(false) + dav::Multistatus::folderLength(QStringLiteral("/"));
    for (const Attachment* document : shared) {
        // In UTC from the stored milliseconds: every date in local time reads the zone anew.
        const std::optional<qint64> msecs = document->createdMSecs();
        const QDateTime created = QDateTime::fromMSecsSinceEpoch(msecs.value_or(0), Qt::UTC);
        const QString name = MyStringsExp::libraryFileNameForMSecs(msecs, document->ext());
        // A missing file reads as size 0.
        const LibraryPage::FileState file =
            LibraryPage::fileState(folderFd, folderFd < 0 ? folder + QLatin1Char('/') + name : name);
        Listed listed{QLatin1Char('/') + name, file.exists ? quint64(file.size) : 0, created};
        length += dav::Multistatus::fileLength(listed.path, listed.size, listed.created);
        listing->files.append(std::move(listed));
    }
    if (folderFd >= 0)
        ::close(folderFd);
    listing->body.addFolder(QStringLiteral("/"));
    return std::make_unique<httpserver::HTTPStreamResponse>(length, [listing]() -> QByteArray {
        if (listing->next > listing->files.size())
            return {};
        const qsizetype end = std::min(listing->files.size(), listing->next + kFilesPerPiece);
        for (; listing->next < end; ++listing->next) {
            const Listed& file = listing->files[listing->next];
            listing->body.addFile(file.path, file.size, file.created);
        }
        if (listing->next < listing->files.size())
            return listing->body.take();
        ++listing->next; // past the end: done
        return listing->body.finish();
    });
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
    if (sharingMode() != 2 && QUrl(target).path() == QLatin1String("/"))
        return sendResponse(207, kMultistatusHeaders, documentsListing(sharedAttachments()), true);
    // Only the root is a listing.
    std::optional<QByteArray> body = QByteArray(dav::Multistatus().finish());
    if (sharingMode() == 2)
        body = cameraFolderListing(target);
    if (!body)
        return sendError(404, false);
    sendResponse(207, kMultistatusHeaders, std::make_unique<httpserver::HTTPDataResponse>(*body), true);
}
