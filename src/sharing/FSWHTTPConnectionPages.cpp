// The library's pages and files: what a browser reads, and the deletes it asks for.
#include "app/Entities.h"
#include "app/MyStringsExpPaths.h"
#include "app/Notifications.h"
#include "app/StoreFailure.h"
#include "app/TessadriveAppDelegate.h"
#include "app/ThumbnailCaches.h"
#include "platform/foundation/Paths.h"
#include "sharing/FSWHTTPConnection.h"
#include "sharing/LibraryPage.h"
#include "sharing/UploadReceiver.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

using httpserver::HTTPDataResponse;
using httpserver::HTTPFileResponse;
using httpserver::HTTPResponse;

// Outside any namespace, as the resource's own registration function is.
static bool registerIcons()
{
    Q_INIT_RESOURCE(sharing);
    return true;
}

namespace {

// Longer than any path the library makes; longer targets name nothing.
constexpr qsizetype maxTargetLength = 4096;

store::ManagedObjectContext* context()
{
    TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
    return delegate ? delegate->managedObjectContext() : nullptr;
}

QString keyOf(const Attachment& attachment)
{
    const auto created = attachment.created();
    const double seconds = created ? double(created->toMSecsSinceEpoch()) / 1000.0 : 0.0;
    return QString::asprintf("%.0f", seconds);
}

// The key number a document answers to: its created seconds, rounded as "%.0f" rounds them
// in its key, so that a key always finds the document it was written for.
qint64 keyNumber(const Attachment& attachment)
{
    const auto created = attachment.created();
    return created ? qint64(std::nearbyint(double(created->toMSecsSinceEpoch()) / 1000.0)) : 0;
}

// The leading decimal number of a text; NaN when it has none.
double leadingNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\d{1,15}"));
    const auto match = number.match(text);
    return match.hasMatch() ? match.captured().toDouble() : std::nan("");
}

// The extension of a library file name ("1262196014.pdf" gives "pdf"); empty for a bare key.
QString extensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

QByteArray jpeg(const graphics::Image& image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    writer.write(image.uprightBitmap().convertToFormat(QImage::Format_RGB32));
    return buffer.data();
}

// The target's path, decoded, or nothing for a target that hides a separator or a NUL in its
// encoding: such a name was never made by the page, and a decoded "/" or "\" would change
// what the path means.
std::optional<QString> decodedPath(const QString& target)
{
    if (target.size() > maxTargetLength)
        return std::nullopt;
    QString raw = target.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    static const QRegularExpression hidden(QStringLiteral("%(2f|5c|00)"), QRegularExpression::CaseInsensitiveOption);
    if (raw.contains(hidden) || raw.contains(QLatin1Char('\\')) || raw.contains(QChar(0)))
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromPercentEncoding(raw.toUtf8());
    if (bytes.contains('\0'))
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

QByteArray iconBytes(const QString& name)
{
    static const bool registered = registerIcons();
    Q_UNUSED(registered);
    QFile icon(QStringLiteral(":/sharing/") + name);
    return icon.open(QIODevice::ReadOnly) ? icon.readAll() : QByteArray();
}

// The longer side of the page's thumbnails, in points.
constexpr int thumbnailSide = 80;

bool isInside(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

} // namespace

graphics::Image FSWHTTPConnection::readThumbnail(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // A large JPEG is decoded at a fraction of its size: only as much as the thumbnail needs
    // is ever made, so the server is held up for a moment at most.
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > 4 * thumbnailSide)
        reader.setScaledSize(size.scaled(4 * thumbnailSide, 4 * thumbnailSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    return image.isNull() ? graphics::Image() : thumbnailOfImage(graphics::Image(image), thumbnailSide);
}

int FSWHTTPConnection::sharingMode() const
{
    TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
    return delegate ? delegate->iSharedAllFiles() : 0;
}

QList<Attachment*> FSWHTTPConnection::attachmentsArray()
{
    store::ManagedObjectContext* ctx = context();
    if (!ctx)
        return {};
    // Fetched once; again only when the store has changed since, so that no record deleted
    // and saved meanwhile is ever touched.
    if (!attachmentsFetched_ || attachmentsChangeCount_ != ctx->changeCount()) {
        store::FetchRequest request{QString::fromLatin1(Attachment::kEntityName)};
        request.sortDescriptors = {{QStringLiteral("created"), false}};
        attachments_ = fetchOrExit<Attachment>(*ctx, request);
        attachmentsFetched_ = true;
        attachmentsByKey_.clear();
        attachmentsChangeCount_ = ctx->changeCount();
    }
    return attachments_;
}

QList<Attachment*> FSWHTTPConnection::sharedAttachments()
{
    const int mode = sharingMode();
    if (mode == 2)
        return {};
    QList<Attachment*> shared;
    for (Attachment* attachment : attachmentsArray())
        if (!attachment->isDeleted() && (mode == 0 || attachment->checked()))
            shared.append(attachment);
    return shared;
}

Attachment* FSWHTTPConnection::getAttachmentForInterval(double interval, const QString& ext)
{
    const QList<Attachment*> all = attachmentsArray();
    const int mode = sharingMode();
    if (std::isnan(interval) || mode == 2)
        return nullptr;
    // Every thumbnail of a page asks: a lookup by key, not a walk through the whole list.
    if (attachmentsByKey_.isEmpty())
        for (Attachment* attachment : all)
            attachmentsByKey_[keyNumber(*attachment)].append(attachment);
    for (Attachment* attachment : attachmentsByKey_.value(qint64(interval)))
        if (!attachment->isDeleted() && (mode == 0 || attachment->checked()) && (ext.isEmpty() || attachment->ext() == ext))
            return attachment;
    return nullptr;
}

QString FSWHTTPConnection::filePathForURI(const QString& target)
{
    const QUrl rootUrl = server().documentRoot();
    if (!rootUrl.isLocalFile())
        return {};
    const auto decoded = decodedPath(target);
    if (!decoded)
        return {};
    QString path = *decoded;
    while (path.size() > 1 && path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    const QString root = QDir::cleanPath(rootUrl.toLocalFile());
    const QString full = path == QLatin1String("/") ? root : QDir::cleanPath(root + QLatin1Char('/') + path);
    if (!isInside(full, root))
        return {};
    // A link inside the root may point anywhere: what it reaches must be inside as well.
    const QFileInfo info(full);
    if (info.exists() || info.isSymLink()) {
        const QString real = info.canonicalFilePath();
        const QString realRoot = QFileInfo(root).canonicalFilePath();
        if (real.isEmpty() || realRoot.isEmpty() || !isInside(real, realRoot))
            return {};
    }
    return full;
}

std::unique_ptr<HTTPResponse> FSWHTTPConnection::httpResponseForURI(const QString& target)
{
    if (postContentLength() != 0 && upload_) {
        if (upload_->kind() == UploadReceiver::Kind::Command) {
            const QString command = upload_->command();
            upload_.reset();
            return answerCommand(command);
        }
        completeUpload();
    }
    if (sharingMode() == 2)
        return photoLibHttpResponseForMethod(target);
    const QString path = filePathForURI(target);
    if (path.isEmpty())
        return nullptr;
    if (target.endsWith(QLatin1String("/thumbnail.jpg"))) {
        const QString name = QUrl::fromPercentEncoding(target.mid(1).section(QLatin1Char('/'), 0, 0).toUtf8());
        return thumbnailForFile(leadingNumber(name), extensionOf(name));
    }
    const QString last = QFileInfo(path).fileName();
    if (LibraryPage::iconNames().contains(last)) {
        return std::make_unique<HTTPDataResponse>(iconBytes(last));
    }
    const QFileInfo info(path);
    if (info.isFile()) {
        if (sharingMode() == 1) {
            const QString name = info.fileName();
            const Attachment* attachment = getAttachmentForInterval(leadingNumber(name), extensionOf(name));
            if (!attachment || QFileInfo(MyStringsExp::getFilePathForAttachment(*attachment)).absoluteFilePath()
                                   != info.absoluteFilePath())
                return nullptr;
        }
        return std::make_unique<HTTPFileResponse>(path);
    }
    if (info.isDir())
        return getRootString();
    return nullptr;
}

std::unique_ptr<HTTPResponse> FSWHTTPConnection::answerCommand(const QString& command)
{
    if (sharingMode() == 2)
        return photoLibCommandResponse(command.toUtf8());
    if (command.startsWith(QLatin1String("delp="))) {
        const QString name = command.mid(5).trimmed();
        return httpResponseForDeleteAttachment(leadingNumber(name), extensionOf(name));
    }
    return nullptr;
}

std::unique_ptr<HTTPResponse> FSWHTTPConnection::httpResponseForDeleteAttachment(double interval, const QString& ext)
{
    Attachment* attachment = getAttachmentForInterval(interval, ext);
    store::ManagedObjectContext* ctx = context();
    if (!attachment || !ctx)
        return nullptr;
    const QString path = MyStringsExp::getFilePathForAttachment(*attachment);
    // A file that will not go is left; the record goes all the same.
    if (QFileInfo::exists(path))
        QFile::remove(path);
    attachments_.removeOne(attachment);
    attachmentsByKey_.clear();
    if (Folder* folder = attachment->folder())
        folder->removeAttachmentsObject(attachment);
    ctx->deleteObject(attachment);
    saveOrExit(*ctx);
    attachmentsChangeCount_ = ctx->changeCount();
    foundation::NotificationCenter::defaultCenter().post(newFileUploaded);
    return getRootString();
}

std::unique_ptr<HTTPResponse> FSWHTTPConnection::thumbnailForFile(double interval, const QString& ext)
{
    Attachment* attachment = getAttachmentForInterval(interval, ext);
    store::ManagedObjectContext* ctx = context();
    if (!attachment || !ctx)
        return nullptr;
    graphics::Image thumbnail = attachment->thumbnailImage();
    if (thumbnail.isNull()) {
        const QString path = MyStringsExp::getFilePathForAttachment(*attachment);
        if (!QFileInfo(path).isFile())
            return nullptr;
        thumbnail = readThumbnail(path);
        if (thumbnail.isNull())
            return nullptr;
        attachment->setThumbnailImage(thumbnail);
        saveOrExit(*ctx);
        attachmentsChangeCount_ = ctx->changeCount();
    }
    return std::make_unique<HTTPDataResponse>(jpeg(thumbnail));
}

std::unique_ptr<HTTPResponse> FSWHTTPConnection::getRootString()
{
    QList<LibraryPage::Row> rows;
    const QList<Attachment*> shared = sharedAttachments();
    rows.reserve(shared.size());
    // Each row's file is looked at once, by its name in the library folder held open.
    const QByteArray folder = QFile::encodeName(foundation::documentsDirectory());
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const Attachment* attachment : shared) {
        const QString key = keyOf(*attachment);
        const QString ext = attachment->ext();
        const QString name = key + QLatin1Char('.') + ext;
        rows.append({key, attachment->name(), ext,
                     LibraryPage::fileState(folderFd, folderFd < 0 ? QString::fromUtf8(folder) + '/' + name : name)});
    }
    if (folderFd >= 0)
        ::close(folderFd);
    return std::make_unique<HTTPDataResponse>(LibraryPage::page(rows, sharingMode() != 0));
}
