#include "library/CameraCapture.h"

#include "core/Entities.h"
#include "core/LibraryNames.h"
#include "core/MyStringsExpPaths.h"
#include "core/StoreFailure.h"
#include "platform/foundation/Localization.h"
#include "platform/store/ManagedObjectContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <functional>

namespace {

// A video may be larger than memory: it is copied a slice at a time.
constexpr qint64 kChunkSize = qint64(1) << 20;

// Fills the file; an error is a sentence for the user.
using Writer = std::function<std::expected<void, QString>(QSaveFile& file)>;

QString failure(const char* english, const QString& detail)
{
    return foundation::localizedString(english) + QLatin1Char(' ') + detail;
}

// The file appears at `path` only once the writer has put every byte in it; anything less
// leaves nothing behind.
std::expected<void, QString> writeAtomically(const QString& path, const Writer& write)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(failure("The library folder cannot be written:", file.errorString()));
    if (auto written = write(file); !written) {
        file.cancelWriting();
        return written;
    }
    if (!file.commit())
        return std::unexpected(failure("The file could not be written:", file.errorString()));
    return {};
}

std::expected<Attachment*, CameraCaptureError> addCaptured(store::ManagedObjectContext& context, const QString& ext,
                                                           const QString& kind, Folder* folder, const Writer& write)
{
    auto names = LibraryNames::load(context);
    if (!names)
        exitForStoreError(names.error());
    auto* record = context.insertNewObject<Attachment>();
    record->setChecked(false);
    record->setOrderedBy(0);
    // Two captures in one second would otherwise share one file name.
    const QDateTime created = names->allocate(ext);
    record->setCreated(created);
    record->setExt(ext);
    record->setName(MyStringsExp::dateAsStringForDate(created, kind));
    if (folder)
        folder->addAttachmentsObject(record);
    if (auto written = writeAtomically(MyStringsExp::getFilePathForAttachment(*record), write); !written) {
        // A document without its file would show in the list and open to nothing.
        if (folder)
            folder->removeAttachmentsObject(record);
        context.deleteObject(record);
        return std::unexpected(CameraCaptureError{written.error()});
    }
    saveOrExit(context);
    return record;
}

} // namespace

std::expected<Attachment*, CameraCaptureError> addCapturedPhoto(store::ManagedObjectContext& context, const QImage& image,
                                                                Folder* folder)
{
    return addCaptured(context, QStringLiteral("jpg"), QStringLiteral("New Image"), folder,
                       [&image](QSaveFile& file) -> std::expected<void, QString> {
                           if (image.isNull())
                               return std::unexpected(foundation::localizedString("The photo holds no picture."));
                           QImageWriter writer(&file, "jpeg");
                           writer.setQuality(kCapturedPhotoQuality);
                           if (!writer.write(image))
                               return std::unexpected(failure("The photo could not be saved as JPEG:", writer.errorString()));
                           return {};
                       });
}

std::expected<Attachment*, CameraCaptureError> addCapturedVideo(store::ManagedObjectContext& context, const QString& moviePath,
                                                                Folder* folder)
{
    QFile movie(moviePath);
    if (!movie.open(QIODevice::ReadOnly))
        return std::unexpected(CameraCaptureError{failure("The video could not be read:", movie.errorString())});
    return addCaptured(context, QStringLiteral("mov"), QStringLiteral("New Video"), folder,
                       [&movie](QSaveFile& file) -> std::expected<void, QString> {
                           QByteArray buffer(int(kChunkSize), Qt::Uninitialized);
                           for (;;) {
                               const qint64 got = movie.read(buffer.data(), buffer.size());
                               if (got < 0)
                                   return std::unexpected(failure("The video could not be read:", movie.errorString()));
                               if (got == 0)
                                   return {};
                               if (file.write(buffer.constData(), got) != got)
                                   return std::unexpected(failure("The file could not be written:", file.errorString()));
                           }
                       });
}
