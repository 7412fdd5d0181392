#include "imaging/PixelAdapter.h"

#include <QtEndian>

#include <cstring>

namespace imaging {

namespace {

// A premultiplied ARGB32 word is 0xAARRGGBB; the standard bitmap is that word big-endian.
void swapToBigEndian(quint32* pixels, qsizetype count)
{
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
    const int width = argb.width();
    const qsizetype rowBytes = qsizetype(width) * 4;
    QByteArray bytes(rowBytes * argb.height(), Qt::Uninitialized);
    for (int y = 0; y < argb.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(bytes.data() + y * rowBytes);
        std::memcpy(row, argb.constScanLine(y), size_t(rowBytes));
        swapToBigEndian(row, width);
    }
    return bytes;
}

QImage fromStandardBytes(const QByteArray& bytes, int width, int height)
{
    if (width <= 0 || height <= 0 || bytes.size() != qsizetype(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const qsizetype rowBytes = qsizetype(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), bytes.constData() + y * rowBytes, size_t(rowBytes));
    standardToNativeInPlace(image);
    return image;
}

void standardToNativeInPlace(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        swapToBigEndian(row, image.width());
        // The library works on the samples as if they were straight, so a colour can come back
        // above its alpha (a negated transparent pixel); such a pixel is no premultiplied colour
        // and would draw as light added to whatever lies under it.
        for (int x = 0; x < image.width(); ++x) {
            const quint32 p = row[x];
            const quint32 a = p >> 24;
            if (a == 255)
                continue;
            const quint32 r = std::min((p >> 16) & 0xff, a);
            const quint32 g = std::min((p >> 8) & 0xff, a);
            const quint32 b = std::min(p & 0xff, a);
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
}

} // namespace imaging
