#include "platform/graphics/Image.h"

#include <QBuffer>
#include <QImageReader>

namespace graphics {

namespace {

ImageOrientation fromTransformation(QImageIOHandler::Transformations t)
{
    // Qt names the turn that makes the bitmap upright; the orientation names how it lies.
    // The two mirrored quarter turns are crossed over: the upright redraw draws LeftMirrored
    // as the anti-transpose and RightMirrored as the transpose, and a photo tagged 5 (Qt's
    // FlipAndRotate90) needs the transpose, one tagged 7 the anti-transpose.
    switch (int(t)) {
    case QImageIOHandler::TransformationNone: return ImageOrientation::Up;
    case QImageIOHandler::TransformationMirror: return ImageOrientation::UpMirrored;
    case QImageIOHandler::TransformationRotate180: return ImageOrientation::Down;
    case QImageIOHandler::TransformationFlip: return ImageOrientation::DownMirrored;
    case QImageIOHandler::TransformationFlipAndRotate90: return ImageOrientation::RightMirrored;
    case QImageIOHandler::TransformationRotate90: return ImageOrientation::Right;
    case QImageIOHandler::TransformationMirrorAndRotate90: return ImageOrientation::LeftMirrored;
    case QImageIOHandler::TransformationRotate270: return ImageOrientation::Left;
    }
    return ImageOrientation::Up;
}

Image readWith(QImageReader& reader)
{
    reader.setAutoTransform(false);
    const auto transformation = reader.transformation();
    QImage bitmap = reader.read();
    if (bitmap.isNull())
        return Image();
    return Image(std::move(bitmap), fromTransformation(transformation));
}

} // namespace

Image::Image(QImage bitmap, ImageOrientation orientation, double scale)
    : m_bitmap(std::move(bitmap))
    , m_orientation(orientation)
    , m_scale(scale > 0 ? scale : 1.0)
{
}

Image Image::imageWithContentsOfFile(const QString& path)
{
    QImageReader reader(path);
    return readWith(reader);
}

Image Image::imageWithData(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readWith(reader);
}

QSizeF Image::size() const
{
    QSizeF s(m_bitmap.width() / m_scale, m_bitmap.height() / m_scale);
    switch (m_orientation) {
    case ImageOrientation::Left:
    case ImageOrientation::Right:
    case ImageOrientation::LeftMirrored:
    case ImageOrientation::RightMirrored: return s.transposed();
    default: return s;
    }
}

QImage Image::uprightBitmap() const
{
    switch (m_orientation) {
    case ImageOrientation::Up: return m_bitmap;
    case ImageOrientation::Down: return m_bitmap.transformed(QTransform().rotate(180));
    case ImageOrientation::Left: return m_bitmap.transformed(QTransform().rotate(-90));
    case ImageOrientation::Right: return m_bitmap.transformed(QTransform().rotate(90));
    case ImageOrientation::UpMirrored: return m_bitmap.mirrored(true, false);
    case ImageOrientation::DownMirrored: return m_bitmap.mirrored(false, true);
    case ImageOrientation::LeftMirrored: return m_bitmap.transformed(QTransform().rotate(-90)).mirrored(true, false);
    case ImageOrientation::RightMirrored: return m_bitmap.transformed(QTransform().rotate(90)).mirrored(true, false);
    }
    return m_bitmap;
}

int exifOrientation(ImageOrientation orientation)
{
    // What fromTransformation reads back as the same orientation: the mirrored quarter turns
    // are crossed over here as they are there.
    switch (orientation) {
    case ImageOrientation::Up: return 1;
    case ImageOrientation::UpMirrored: return 2;
    case ImageOrientation::Down: return 3;
    case ImageOrientation::DownMirrored: return 4;
    case ImageOrientation::RightMirrored: return 5;
    case ImageOrientation::Right: return 6;
    case ImageOrientation::LeftMirrored: return 7;
    case ImageOrientation::Left: return 8;
    }
    return 1;
}

} // namespace graphics
