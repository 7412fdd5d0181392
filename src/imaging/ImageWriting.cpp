#include "imaging/ImageWriting.h"

#include "imaging/PixelAdapter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <wand/MagickWand.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace imaging {

namespace {

constexpr bool ok(MagickBooleanType status) { return status != MagickFalse; }

ImageError reported(const char* method, ImageError::Kind kind, const QString& description)
{
    std::fprintf(stderr, "tessadrive: %s: %s\n", method, qPrintable(description));
    return ImageError{QString::fromUtf8(method), description, kind};
}

std::expected<unsigned, ImageError> wholeQuality(double quality, const char* method)
{
    if (std::isnan(quality))
        return std::unexpected(reported(method, ImageError::Kind::Unwritable, QStringLiteral("the quality is not a number")));
    return unsigned(std::clamp(quality, 0.0, 100.0));
}

// The bytes go to the file by our own hand: the library would read a format prefix, "%d" or a
// "[...]" in a file name it writes to as instructions.
std::expected<void, ImageError> writeBytes(const QByteArray& bytes, const QString& path, const char* method)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return std::unexpected(reported(method, ImageError::Kind::Unwritable, QStringLiteral("%1: %2").arg(path, file.errorString())));
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        file.remove();
        return std::unexpected(reported(method, ImageError::Kind::Unwritable, QStringLiteral("%1: %2").arg(path, reason)));
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        file.remove();
        return std::unexpected(reported(method, ImageError::Kind::Unwritable, QStringLiteral("%1: %2").arg(path, file.errorString())));
    }
    return {};
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<FILE, FileCloser>;

OpenFile openForReading(const QString& path) { return OpenFile(std::fopen(QFile::encodeName(path).constData(), "rb")); }

// The decoder named by the file's first bytes, for the files that may hold several pictures.
const char* multiPictureCoder(FILE* file)
{
    unsigned char head[6] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::rewind(file);
    if (got >= 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0 || std::memcmp(head, "II+\0", 4) == 0
                     || std::memcmp(head, "MM\0+", 4) == 0))
        return "TIFF";
    if (got == 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
        return "GIF";
    return nullptr;
}

// Reads from the open file, never by its name, with the decoder given: the name the library
// sees is only the decoder's prefix and, where `page` is set, that page alone.
bool readFromFile(MagickWand* wand, FILE* file, const char* coder, int page, bool pingOnly)
{
    QByteArray name = QByteArray(coder) + ":picture";
    if (page >= 0)
        name += '[' + QByteArray::number(page) + ']';
    if (!ok(MagickSetFilename(wand, name.constData())))
        return false;
    std::rewind(file);
    if (!ok(pingOnly ? MagickPingImageFile(wand, file) : MagickReadImageFile(wand, file)))
        return false;
    // A strip that does not decode, or a broken chain of directories, still gives a picture (its
    // lost part black) with an error beside it: that page is damaged, not read.
    return MagickGetExceptionType(wand) < ErrorException;
}

void removeAll(const QStringList& paths)
{
    for (const QString& path : paths)
        QFile::remove(path);
}

bool opaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return false;
    }
    return true;
}

// A file holds straight colours, as every decoder reads them: the working picture's
// premultiplied samples would darken every translucent pixel of the file. An opaque picture is
// written without an alpha channel, as the platform's own encoders write it.
std::expected<MagickWandHandle, ImageError> wandToWrite(const QImage& image, const char* method)
{
    MagickWandHandle wand;
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::unexpected(reported(method, ImageError::Kind::OperationFailed, QStringLiteral("the picture has no pixels")));
    if (auto tooLarge = checkLimits(quint64(image.width()), quint64(image.height()), method))
        return std::unexpected(*tooLarge);
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    if (MagickConstituteImage(wand.get(), size_t(straight.width()), size_t(straight.height()), qtPixelMap(), CharPixel,
                              straight.constBits()) == MagickFalse
        || (opaque(straight) && !ok(MagickSetImageAlphaChannel(wand.get(), DeactivateAlphaChannel))))
        return std::unexpected(wand.failure(method));
    return wand;
}

bool plainExtension(const QString& ext)
{
    if (ext.isEmpty() || ext.size() > 8)
        return false;
    for (const QChar c : ext)
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return false;
    return true;
}

} // namespace

std::expected<QByteArray, ImageError> encodeWand(const MagickWandHandle& wand, const char* format, unsigned quality, const char* method)
{
    // The encoder follows a format prefix in the names the picture was read under before the
    // format set here, so those names go.
    if (!ok(MagickSetFilename(wand.get(), "")) || !ok(MagickSetImageFilename(wand.get(), "")) || !ok(MagickSetImageFormat(wand.get(), format))
        || !ok(MagickSetImageCompressionQuality(wand.get(), quality))) {
        ImageError error = wand.failure(method);
        error.kind = ImageError::Kind::Unwritable;
        return std::unexpected(error);
    }
    size_t length = 0;
    unsigned char* blob = MagickGetImageBlob(wand.get(), &length);
    if (!blob || length == 0) {
        if (blob)
            MagickRelinquishMemory(blob);
        ImageError error = wand.failure(method);
        error.kind = ImageError::Kind::Unwritable;
        return std::unexpected(error);
    }
    QByteArray bytes(reinterpret_cast<const char*>(blob), qsizetype(length));
    MagickRelinquishMemory(blob);
    return bytes;
}

std::expected<void, ImageError> writeImage(const QImage& image, const QString& path, const QString& format, double quality)
{
    constexpr const char* method = "writeImage";
    const auto whole = wholeQuality(quality, method);
    if (!whole)
        return std::unexpected(whole.error());
    if (!plainExtension(format))
        return std::unexpected(reported(method, ImageError::Kind::Unwritable, QStringLiteral("no picture format is called \"%1\"").arg(format)));
    auto wand = wandToWrite(image, method);
    if (!wand)
        return std::unexpected(wand.error());
    const auto bytes = encodeWand(*wand, format.toUpper().toLatin1().constData(), *whole, method);
    if (!bytes)
        return std::unexpected(bytes.error());
    return writeBytes(*bytes, path, method);
}

std::expected<QStringList, ImageError> writeTiffPages(const QString& sourcePath, const QString& workFolder, const QString& ext,
                                                      double quality)
{
    constexpr const char* method = "writeTiffImagesToFile";
    const auto whole = wholeQuality(quality, method);
    if (!whole)
        return std::unexpected(whole.error());
    if (!plainExtension(ext))
        return std::unexpected(reported(method, ImageError::Kind::Unwritable, QStringLiteral("no picture format is called \"%1\"").arg(ext)));
    if (!QFileInfo(workFolder).isDir())
        return std::unexpected(reported(method, ImageError::Kind::Unwritable, QStringLiteral("%1: no such folder").arg(workFolder)));
    const OpenFile source = openForReading(sourcePath);
    if (!source)
        return std::unexpected(reported(method, ImageError::Kind::Unreadable, QStringLiteral("%1: %2").arg(sourcePath, QString::fromLocal8Bit(std::strerror(errno)))));

    // The pages are counted first, without their pixels, and then decoded one at a time, so that
    // a long scan needs the memory of one page, not of all of them.
    int pages = 0;
    {
        MagickWandHandle counting;
        if (!readFromFile(counting.get(), source.get(), "TIFF", -1, true)) {
            ImageError error = counting.failure(method);
            if (error.kind != ImageError::Kind::TooLarge)
                error.kind = ImageError::Kind::NotAPicture;
            return std::unexpected(error);
        }
        pages = int(MagickGetNumberImages(counting.get()));
        // The pages' sizes from their headers, before a decoder makes a picture of any of them.
        MagickResetIterator(counting.get());
        while (MagickNextImage(counting.get()) != MagickFalse)
            if (auto tooLarge = checkLimits(MagickGetImageWidth(counting.get()), MagickGetImageHeight(counting.get()), method))
                return std::unexpected(*tooLarge);
    }
    if (pages <= 0)
        return std::unexpected(reported(method, ImageError::Kind::NotAPicture, QStringLiteral("%1: the TIFF holds no page").arg(sourcePath)));

    const QString format = ext.toUpper();
    const QDir folder(workFolder);
    QStringList written;
    for (int page = 0; page < pages; ++page) {
        MagickWandHandle wand;
        if (!readFromFile(wand.get(), source.get(), "TIFF", page, false) || MagickGetNumberImages(wand.get()) != 1) {
            ImageError error = wand.failure(method);
            if (error.kind != ImageError::Kind::TooLarge)
                error.kind = ImageError::Kind::NotAPicture;
            removeAll(written);
            return std::unexpected(error);
        }
        const auto bytes = encodeWand(wand, format.toLatin1().constData(), *whole, method);
        if (!bytes) {
            removeAll(written);
            return std::unexpected(bytes.error());
        }
        const QString path = folder.filePath(QStringLiteral("page-%1.%2").arg(page).arg(ext));
        if (auto stored = writeBytes(*bytes, path, method); !stored) {
            removeAll(written);
            return std::unexpected(stored.error());
        }
        written << path;
    }
    return written;
}

int pageCount(const QString& path)
{
    const OpenFile file = openForReading(path);
    if (!file)
        return 0;
    const char* coder = multiPictureCoder(file.get());
    if (!coder) {
        // One picture, or none: the reader of the editor's pictures decides which.
        std::fseek(file.get(), 0, SEEK_END);
        return std::ftell(file.get()) > 0 ? 1 : 0;
    }
    MagickWandHandle wand;
    if (!readFromFile(wand.get(), file.get(), coder, -1, true)) {
        MagickClearException(wand.get());
        return 0;
    }
    return int(MagickGetNumberImages(wand.get()));
}

} // namespace imaging
