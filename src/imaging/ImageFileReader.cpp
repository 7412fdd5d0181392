#include "imaging/ImageFileReader.h"

#include <QFile>

#include <wand/MagickWand.h>

#include <cstdio>
#include <cstring>

namespace imaging {

namespace {

constexpr const char* readMethod = "readImage";

// The decoder for the data, known by its first bytes; none for anything else. The library is
// then told which decoder to use, so it never guesses one from the content or from a name.
const char* pictureCoder(const QByteArray& bytes)
{
    const auto startsWith = [&bytes](const char* prefix, qsizetype length) {
        return bytes.size() >= length && std::memcmp(bytes.constData(), prefix, size_t(length)) == 0;
    };
    if (startsWith("\xff\xd8\xff", 3))
        return "JPEG";
    if (startsWith("\x89PNG\r\n\x1a\n", 8))
        return "PNG";
    if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6))
        return "GIF";
    if (startsWith("II*\0", 4) || startsWith("MM\0*", 4) || startsWith("II+\0", 4) || startsWith("MM\0+", 4))
        return "TIFF";
    if (startsWith("BM", 2))
        return "BMP";
    return nullptr;
}

ImageError refused(ImageError::Kind kind, const QString& description)
{
    std::fprintf(stderr, "tessadrive: %s: %s\n", readMethod, qPrintable(description));
    return ImageError{QString::fromLatin1(readMethod), description, kind};
}

ImageError decodeFailure(const MagickWandHandle& wand)
{
    ImageError error = wand.failure(readMethod);
    if (error.kind != ImageError::Kind::TooLarge)
        error.kind = ImageError::Kind::NotAPicture;
    return error;
}

} // namespace

std::expected<QImage, ImageError> readImageFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(refused(ImageError::Kind::Unreadable, QStringLiteral("%1: %2").arg(path, file.errorString())));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(refused(ImageError::Kind::Unreadable, QStringLiteral("%1: %2").arg(path, file.errorString())));
    return readImageData(bytes);
}

std::expected<QImage, ImageError> readImageData(const QByteArray& bytes)
{
    const char* coder = pictureCoder(bytes);
    if (!coder)
        return std::unexpected(refused(ImageError::Kind::NotAPicture, QStringLiteral("the data is no JPEG, PNG, GIF, TIFF or BMP picture")));

    MagickWandHandle wand;
    // "[0]": the decoder stops after the first frame of a GIF or the first page of a TIFF.
    if (MagickSetFormat(wand.get(), coder) == MagickFalse || MagickSetFilename(wand.get(), "picture[0]") == MagickFalse
        || MagickReadImageBlob(wand.get(), bytes.constData(), size_t(bytes.size())) == MagickFalse)
        return std::unexpected(decodeFailure(wand));
    MagickResetIterator(wand.get());
    if (MagickNextImage(wand.get()) == MagickFalse)
        return std::unexpected(decodeFailure(wand));
    if (MagickAutoOrientImage(wand.get()) == MagickFalse)
        return std::unexpected(decodeFailure(wand));
    if (MagickGetImageColorspace(wand.get()) == CMYKColorspace
        && MagickTransformImageColorspace(wand.get(), sRGBColorspace) == MagickFalse)
        return std::unexpected(decodeFailure(wand));

    const size_t width = MagickGetImageWidth(wand.get());
    const size_t height = MagickGetImageHeight(wand.get());
    const bool opaque = MagickGetImageAlphaChannel(wand.get()) == MagickFalse;
    QImage picture;
    if (width > 0 && height > 0 && width <= size_t(INT_MAX) && height <= size_t(INT_MAX))
        picture = QImage(int(width), int(height), opaque ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
    if (picture.isNull())
        return std::unexpected(refused(ImageError::Kind::TooLarge, QStringLiteral("no memory for a picture of %1 x %2 pixels").arg(width).arg(height)));
    // The decoded samples are straight: exported in Qt's own order of a 32-bit ARGB word, then
    // premultiplied by Qt where there is an alpha channel (an opaque picture is both at once).
    const char* map = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "BGRA" : "ARGB";
    if (MagickExportImagePixels(wand.get(), 0, 0, width, height, map, CharPixel, picture.bits()) == MagickFalse)
        return std::unexpected(decodeFailure(wand));
    if (!opaque)
        picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    return picture;
}

} // namespace imaging
