#pragma once
// Pictures as convert's raw BGRA files (-size WxH -depth 8 BGRA:file), the form in which the
// image benchmarks hand the same pixels to our operations and to convert: little-endian Qt
// lays out a premultiplied ARGB32 word as B, G, R, A.
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdio>

namespace bench {

// <width> x <height> pixels from a raw file; a null picture (the reason printed) when the file
// does not hold them.
inline QImage readRawPicture(const QString& path, int width, int height)
{
    QFile in(path);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || !in.open(QIODevice::ReadOnly)
        || in.read(reinterpret_cast<char*>(image.bits()), image.sizeInBytes()) != image.sizeInBytes()) {
        std::fprintf(stderr, "cannot read %d x %d pixels from %s\n", width, height, qPrintable(path));
        return {};
    }
    return image;
}

inline bool writeRawPicture(const QImage& image, const QString& path)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)
        || out.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()) != image.sizeInBytes()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace bench
