/*
 * Converts pictures between Qt's premultiplied 32-bit words and the flat A, R, G, B bytes of the
 * standard bitmap. Both directions copy row by row and share one byte swap, and the way back to a
 * picture ends by clamping colours to alpha. The pixel map names Qt's own byte order instead, so
 * pixels passed with it need no swap.
 */
#include "imaging/PixelAdapter.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace imaging {

namespace {

// A premultiplied ARGB32 word is 0xAARRGGBB; the standard bitmap is that word big-endian.
void swapToBigEndian(quint32* pixels, qsizetype count)
{
    // On a big-endian machine the words already lie as A, R, G, B. Swapping twice restores a word,
    // so one helper serves both directions.
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        for (qsizetype i = 0; i < count; ++i)
            pixels[i] = qbswap(pixels[i]);
    }
}

} // namespace

QByteArray toStandardBytes(const QImage& image)
{
    if (image.isNull())
        return {};
    const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = argb.width(), height = argb.height();
    const qsizetype rowBytes = qsizetype(width) * 4;
    QByteArray bytes(rowBytes * height, Qt::Uninitialized);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(bytes.data() + y * rowBytes);
        std::memcpy(row, argb.constScanLine(y), size_t(rowBytes));
        swapToBigEndian(row, width);
    }
    return bytes;
}

QImage fromStandardBytes(const QByteArray& bytes, int width, int height)
{
    // The product starts from a qsizetype, so on a 64-bit build a large width and height do not
    // overflow int before the comparison.
    if (width <= 0 || height <= 0 || bytes.size() != qsizetype(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const qsizetype rowBytes = qsizetype(width) * 4;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        std::memcpy(row, bytes.constData() + y * rowBytes, size_t(rowBytes));
        swapToBigEndian(row, width);
    }
    clampToAlpha(image);
    return image;
}

const char* qtPixelMap()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "BGRA" : "ARGB";
}

void clampToAlpha(QImage& image)
{
    const int width = image.width(), height = image.height();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 p = row[x];
            const quint32 a = p >> 24;
            // An 8-bit sample cannot exceed 255, so an opaque pixel needs no work.
            if (a == 255)
                continue;
            // For example 0x80FF4010 has alpha 0x80, so only its red drops and the word becomes
            // 0x80804010; at alpha 0 the whole word becomes 0.
            const quint32 r = std::min((p >> 16) & 0xff, a);
            const quint32 g = std::min((p >> 8) & 0xff, a);
            const quint32 b = std::min(p & 0xff, a);
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
}

} // namespace imaging
