// The library's pages and files: what a browser reads, and the deletes it asks for.
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpPaths.h"
#include "core/Notifications.h"
#include "core/ShareSource.h"
#include "core/StoreFailure.h"
#include "core/ThumbnailCaches.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "sharing/FSWHTTPConnection.h"
#include "sharing/LibraryPage.h"
#include "sharing/ShareResponses.h"
#include "sharing/UploadReceiver.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

using httpserver::HTTPDataResponse;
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
    ShareSource* delegate = ShareSource::sharedSource();
    return delegate ? delegate->managedObjectContext() : nullptr;
}

// From the stored milliseconds: a date in local time costs a look at the time zone each, and
// the page asks for every document's key.
QString keyOf(const Attachment& attachment)
{
    const auto created = attachment.createdMSecs();
    const double seconds = created ? double(*created) / 1000.0 : 0.0;
    return QString::asprintf("%.0f", seconds);
}

// The key number a document answers to: its created seconds, rounded as "%.0f" rounds them
// in its key, so that a key always finds the document it was written for.
qint64 keyNumber(const Attachment& attachment)
{
    const auto created = attachment.createdMSecs();
    return created ? qint64(std::nearbyint(double(*created) / 1000.0)) : 0;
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
// Pictures larger than this are not decoded for a thumbnail: a few kilobytes of compressed
// nothing can claim a picture of 30000 by 30000 pixels, and a format without a reduced decode
// (PNG, GIF) would spend seconds on every row. A camera's photos stay well below.
constexpr qint64 maxThumbnailPixels = 120'000'000;

// The files that gave no thumbnail, by path, size and modification time (a file replaced since
// is tried again): they are read once in the life of the program, not at every page view.
// Main thread only.
QSet<QString>& failedThumbnails()
{
    static QSet<QString> failed;
    return failed;
}

QString thumbnailKey(const QString& path, qint64 size, qint64 modifiedSeconds)
{
    return path + QLatin1Char('\n') + QString::number(size) + QLatin1Char('\n') + QString::number(modifiedSeconds);
}

QString thumbnailKey(const QString& path)
{
    const QFileInfo info(path);
    return thumbnailKey(path, info.size(), info.lastModified().toSecsSinceEpoch());
}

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
    // is ever made. The size is read from the header alone.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > maxThumbnailPixels)
        return {};
    if (size.isValid() && std::max(size.width(), size.height()) > 4 * thumbnailSide)
        reader.setScaledSize(size.scaled(4 * thumbnailSide, 4 * thumbnailSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    return image.isNull() ? graphics::Image() : thumbnailOfImage(graphics::Image(image), thumbnailSide);
}

int FSWHTTPConnection::sharingMode() const
{
    ShareSource* delegate = ShareSource::sharedSource();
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

Attachment* FSWHTTPConnection::sharedAttachmentOfKey(double interval, const std::function<bool(const Attachment&)>& matches)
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
        if (!attachment->isDeleted() && (mode == 0 || attachment->checked()) && matches(*attachment))
            return attachment;
    return nullptr;
}

Attachment* FSWHTTPConnection::getAttachmentForInterval(double interval, const QString& ext)
{
    return sharedAttachmentOfKey(interval, [&](const Attachment& a) { return ext.isEmpty() || a.ext() == ext; });
}

Attachment* FSWHTTPConnection::attachmentNamed(const QString& fileName)
{
    // The key is the part before the first dot: created seconds have none.
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return nullptr;
    const QString key = fileName.left(dot);
    const QString ext = fileName.mid(dot + 1);
    return sharedAttachmentOfKey(leadingNumber(key), [&](const Attachment& a) { return a.ext() == ext && keyOf(a) == key; });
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
    std::optional<UploadError> failed;
    if (upload_ && request().method == "POST") {
        if (upload_->kind() == UploadReceiver::Kind::Command) {
            const QString command = upload_->command();
            upload_.reset();
            return answerCommand(command);
        }
        failed = completeUpload();
    }
    // The query of an address names nothing here (the forms' one carries their token).
    const QString path = target.section(QLatin1Char('?'), 0, 0);
    std::unique_ptr<HTTPResponse> answer;
    if (failed && sharingMode() != 2)
        answer = getRootString(foundation::localizedString(QStringLiteral("The upload failed: %1")).arg(failed->message));
    else if (sharingMode() == 2)
        answer = photoLibHttpResponseForMethod(path);
    else
        answer = libraryResponseForPath(path);
    if (failed) {
        if (!answer)
            answer = std::make_unique<HTTPDataResponse>(QByteArray());
        answer->status = failed->status;
    }
    return answer;
}

std::unique_ptr<HTTPResponse> FSWHTTPConnection::libraryResponseForPath(const QString& target)
{
    const QString path = filePathForURI(target);
    if (path.isEmpty())
        return nullptr;
    if (target.endsWith(QLatin1String("/thumbnail.jpg"))) {
        const QString name = QUrl::fromPercentEncoding(target.mid(1).section(QLatin1Char('/'), 0, 0).toUtf8());
        return thumbnailForFile(leadingNumber(name), extensionOf(name));
    }
    const QString last = QFileInfo(path).fileName();
    if (LibraryPage::iconNames().contains(last))
        return ShareResponses::image(iconBytes(last), "image/gif");
    const QFileInfo info(path);
    if (info.isFile()) {
        // Only what the page lists: a shared document's own file. The library folder holds
        // other things too (hidden files, the hand-over folder Inbox/) that are no one's to
        // fetch.
        const Attachment* attachment = attachmentNamed(info.fileName());
        if (!attachment || QFileInfo(MyStringsExp::getFilePathForAttachment(*attachment)).absoluteFilePath()
                               != info.absoluteFilePath())
            return nullptr;
        return ShareResponses::file(path, MyStringsExp::getFileNameForAttachment(*attachment));
    }
    if (info.isDir())
        return getRootString();
    return nullptr;
}

std::unique_ptr<HTTPResponse> FSWHTTPConnection::answerCommand(const QString& command)
{
    if (sharingMode() == 2)
        return photoLibCommandResponse(command.toUtf8());
    // The form's encoding ends the value with a line break; nothing else is taken off.
    static const QRegularExpression lineBreakAtEnd(QStringLiteral("\r?\n$"));
    if (command.startsWith(QLatin1String("delp=")))
        return httpResponseForDeleteAttachment(command.mid(5).remove(lineBreakAtEnd));
    return nullptr;
}

std::unique_ptr<HTTPResponse> FSWHTTPConnection::httpResponseForDeleteAttachment(const QString& fileName)
{
    Attachment* attachment = attachmentNamed(fileName);
    store::ManagedObjectContext* ctx = context();
    if (!attachment || !ctx)
        return nullptr;
    attachments_.removeOne(attachment);
    attachmentsByKey_.clear();
    // A file that will not go is left for the import scan; the record goes all the same.
    deleteDocument(*ctx, attachment);
    attachmentsChangeCount_ = ctx->changeCount();
    foundation::NotificationCenter::defaultCenter().post(newFileUploaded);
    return getRootString();
}

std::unique_ptr<HTTPResponse> FSWHTTPConnection::thumbnailForFile(double interval, const QString& ext)
{
    Attachment* attachment = getAttachmentForInterval(interval, ext);
    ShareSource* delegate = ShareSource::sharedSource();
    if (!attachment || !delegate || !delegate->managedObjectContext())
        return nullptr;
    const graphics::Image stored = attachment->thumbnailImage();
    if (!stored.isNull())
        return ShareResponses::image(jpeg(stored), "image/jpeg");
    const QString path = MyStringsExp::getFilePathForAttachment(*attachment);
    if (!QFileInfo(path).isFile() || failedThumbnails().contains(thumbnailKey(path)))
        return nullptr;
    // Decoding a picture may take long (a large one, a hostile one): the other connections are
    // answered meanwhile, and this one when the thumbnail is there.
    deferAnswer();
    makeThumbnail(*delegate, attachment->objectID(), path, [connection = QPointer(this)](const QByteArray& made) {
        if (connection)
            connection->answerLater(made.isEmpty() ? nullptr : ShareResponses::image(made, "image/jpeg"));
    });
    return nullptr;
}

void FSWHTTPConnection::makeThumbnail(ShareSource& delegate, const store::ObjectID& id, const QString& path,
                                      std::function<void(const QByteArray&)> made)
{
    struct Made {
        QByteArray stored; // as the record keeps it
        QByteArray jpeg;   // as the page shows it
    };
    const QString key = thumbnailKey(path);
    foundation::runInBackground(
        delegate.receiverGuard(),
        [path] {
            const graphics::Image thumbnail = readThumbnail(path);
            return thumbnail.isNull() ? Made{} : Made{ImageToDataTransformer::transformedValue(thumbnail), jpeg(thumbnail)};
        },
        [delegatePointer = &delegate, id, key, made = std::move(made)](const Made& result) {
            if (result.stored.isEmpty()) {
                failedThumbnails().insert(key);
                return made({});
            }
            store::ManagedObjectContext* context = delegatePointer->managedObjectContext();
            Attachment* attachment = nullptr;
            if (context)
                if (const auto object = context->existingObjectWithID(id))
                    attachment = static_cast<Attachment*>(*object);
            // Another request may have made it first, or the document may be gone meanwhile.
            if (attachment && !attachment->isDeleted() && attachment->thumbnailImage().isNull()) {
                attachment->setThumbnailImageData(result.stored);
                saveOrExit(*context);
            }
            made(result.jpeg);
        });
}

std::unique_ptr<HTTPResponse> FSWHTTPConnection::getRootString(const QString& notice)
{
    QList<LibraryPage::Row> rows;
    const QList<Attachment*> shared = sharedAttachments();
    rows.reserve(shared.size());
    // Each row's file is looked at once, by its name in the library folder held open.
    const QString folderPath = foundation::documentsDirectory();
    const QByteArray folder = QFile::encodeName(folderPath);
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QSet<QString>& failed = failedThumbnails();
    for (const Attachment* attachment : shared) {
        const QString key = keyOf(*attachment);
        const QString ext = attachment->ext();
        const QString name = key + QLatin1Char('.') + ext;
        LibraryPage::Row row{key, attachment->name(), ext,
                             LibraryPage::fileState(folderFd, folderFd < 0 ? folderPath + '/' + name : name)};
        row.thumbnailFailed = !failed.isEmpty()
            && failed.contains(thumbnailKey(folderPath + '/' + name, row.file.size, row.file.modified.value_or(0)));
        rows.append(row);
    }
    if (folderFd >= 0)
        ::close(folderFd);
    LibraryPage::Stream page = LibraryPage::pageStream(std::move(rows), sharingMode() != 0, formAction(), notice);
    return ShareResponses::page(page.length, std::move(page.next));
}
