#include "imaging/ImageFileReader.h"

#include "imaging/PixelAdapter.h"

#include <QFile>

#include <wand/MagickWand.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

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

quint32 bigEndian(const QByteArray& b, qsizetype at, int bytes)
{
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | quint8(b[at + i]);
    return value;
}

quint32 littleEndian(const QByteArray& b, qsizetype at, int bytes)
{
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | quint8(b[at + i]);
    return value;
}

struct PictureSize {
    quint64 width = 0, height = 0;
};

// The size the picture's header claims, where the header is whole; none where it cannot be
// told (the decoder then finds out). Some decoders refuse a picture over the library's limits
// without saying why, so the size is looked at first.
std::optional<PictureSize> claimedSize(const QByteArray& b, const char* coder)
{
    const qsizetype n = b.size();
    const std::string_view kind(coder);
    if (kind == "PNG" && n >= 24)
        return PictureSize{bigEndian(b, 16, 4), bigEndian(b, 20, 4)};
    if (kind == "GIF" && n >= 10)
        return PictureSize{littleEndian(b, 6, 2), littleEndian(b, 8, 2)};
    if (kind == "BMP" && n >= 26) {
        if (littleEndian(b, 14, 4) == 12)
            return PictureSize{littleEndian(b, 18, 2), littleEndian(b, 20, 2)};
        const auto height = qint32(littleEndian(b, 22, 4));
        return PictureSize{quint64(std::abs(qint64(qint32(littleEndian(b, 18, 4))))), quint64(std::abs(qint64(height)))};
    }
    if (kind == "JPEG") {
        // Markers from the start of the image to the first frame header.
        qsizetype at = 2;
        while (at + 9 <= n && quint8(b[at]) == 0xff) {
            const quint8 marker = quint8(b[at + 1]);
            if (marker == 0xff) {
                ++at;
                continue;
            }
            const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
            if (frame)
                return PictureSize{bigEndian(b, at + 7, 2), bigEndian(b, at + 5, 2)};
            at += 2 + qsizetype(bigEndian(b, at + 2, 2));
        }
        return std::nullopt;
    }
    if (kind == "TIFF" && n >= 8 && b[2] != '+' && b[3] != '+') {
        const bool little = b[0] == 'I';
        const auto read = [&](qsizetype at, int bytes) { return little ? littleEndian(b, at, bytes) : bigEndian(b, at, bytes); };
        const qsizetype directory = read(4, 4);
        if (directory + 2 > n)
            return std::nullopt;
        const quint32 entries = read(directory, 2);
        PictureSize size;
        for (quint32 i = 0; i < entries && directory + 2 + (i + 1) * 12 <= n; ++i) {
            const qsizetype entry = directory + 2 + i * 12;
            const quint32 tag = read(entry, 2), type = read(entry + 2, 2);
            const quint32 value = type == 3 ? read(entry + 8, 2) : type == 4 ? read(entry + 8, 4) : 0;
            if (tag == 256)
                size.width = value;
            else if (tag == 257)
                size.height = value;
        }
        if (size.width && size.height)
            return size;
    }
    return std::nullopt;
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
    if (const auto size = claimedSize(bytes, coder))
        if (auto tooLarge = checkLimits(size->width, size->height, readMethod))
            return std::unexpected(*tooLarge);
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
    if (MagickExportImagePixels(wand.get(), 0, 0, width, height, qtPixelMap(), CharPixel, picture.bits()) == MagickFalse)
        return std::unexpected(decodeFailure(wand));
    if (!opaque)
        picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    return picture;
}

} // namespace imaging
