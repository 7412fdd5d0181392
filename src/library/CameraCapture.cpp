/*
 * Turns a picture in memory or a movie file on disk into a new library document. Both entry points
 * go through addCaptured, which hands writeNewDocument the extension, a naming function, the
 * folder and a callback that fills the file. The callback reports trouble as a plain string, and
 * callers receive it as a CameraCaptureError.
 */
#include "library/CameraCapture.h"

#include "core/Entities.h"
#include "core/LibraryCopies.h"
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
#include <functional>

namespace {

// A video may be larger than memory: it is copied a slice at a time.
constexpr qint64 kChunkSize = qint64(1) << 20;

// Joins a translated sentence and the untranslated detail of the device or writer, which tells the
// user the actual cause.
QString failure(const char* english, const QString& detail)
{
    return foundation::localizedString(english) + QLatin1Char(' ') + detail;
}

// The name is made by a function, not passed ready, because it contains the creation date, which
// is known only once writeNewDocument supplies it.
std::expected<Attachment*, CameraCaptureError> addCaptured(store::ManagedObjectContext& context, const QString& ext,
                                                           const QString& kind, Folder* folder, const DocumentWriter& write)
{
    auto made = writeNewDocument(
        context,
        {ext, [&kind](const QDateTime& created) { return MyStringsExp::dateAsStringForDate(created, kind); }, folder},
        write);
    if (!made)
        return std::unexpected(CameraCaptureError{made.error().message});
    return *made;
}

} // namespace

std::expected<Attachment*, CameraCaptureError> addCapturedPhoto(store::ManagedObjectContext& context, const QImage& image,
                                                                Folder* folder)
{
    return addCaptured(context, QStringLiteral("jpg"), QStringLiteral("New Image"), folder,
                       [&image](QIODevice& file) -> std::expected<void, QString> {
                           // Checked first so that an empty picture gets a message of its own
                           // instead of the encoder's.
                           if (image.isNull())
                               return std::unexpected(foundation::localizedString("The photo holds no picture."));
                           // The format is named outright, so it does not depend on what the
                           // device is called.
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
    // Opened before any document is begun, so an unreadable path ends here with nothing to undo.
    // The callback uses this object by reference.
    QFile movie(moviePath);
    if (!movie.open(QIODevice::ReadOnly))
        return std::unexpected(CameraCaptureError{failure("The video could not be read:", movie.errorString())});
    return addCaptured(context, QStringLiteral("mov"), QStringLiteral("New Video"), folder,
                       [&movie](QIODevice& file) -> std::expected<void, QString> {
                           // Each run of the callback starts at the beginning of the movie,
                           // wherever an earlier read left off.
                           if (!movie.seek(0))
                               return std::unexpected(failure("The video could not be read:", movie.errorString()));
                           // The buffer starts with arbitrary bytes, so only the part that a read
                           // has filled may be written.
                           QByteArray buffer(int(kChunkSize), Qt::Uninitialized);
                           for (;;) {
                               // A movie of 2.5 MiB gives reads of 1, 1 and 0.5 MiB, then 0, which
                               // ends the copy; a negative count is a read error.
                               const qint64 got = movie.read(buffer.data(), buffer.size());
                               if (got < 0)
                                   return std::unexpected(failure("The video could not be read:", movie.errorString()));
                               if (got == 0)
                                   return {};
                               // A partial write, as on a full disk, counts as a failure too,
                               // since the file would lack part of the movie.
                               if (file.write(buffer.constData(), got) != got)
                                   return std::unexpected(failure("The file could not be written:", file.errorString()));
                           }
                       });
}
