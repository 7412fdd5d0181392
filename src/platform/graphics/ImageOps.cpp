#include "platform/graphics/ImageOps.h"

#include <QImageReader>
#include <QTransform>
#include <cmath>

namespace graphics {

namespace {

bool hasColourTable(QImage::Format format)
{
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
}

} // namespace

QImage remapped(const QImage& source, PixelMapping mapping)
{
    if (source.isNull())
        return QImage();
    QImage out;
    if (mapping.transpose) {
        // Qt moves whole pixels for exact quarter turns. The clockwise turn is the transpose
        // mirrored across the new width, the counter-clockwise one mirrored across the new
        // height; take the one that leaves the fewest mirrors to do.
        if (mapping.mirrorY) {
            out = source.transformed(QTransform().rotate(270));
            mapping.mirrorY = false;
        } else {
            out = source.transformed(QTransform().rotate(90));
            mapping.mirrorX = !mapping.mirrorX;
        }
    } else {
        out = source;
    }
    if (mapping.mirrorX || mapping.mirrorY)
        out = out.mirrored(mapping.mirrorX, mapping.mirrorY);
    else if (!mapping.transpose)
        out = source.copy();
    out.setDevicePixelRatio(1.0);
    return out;
}

std::optional<QImage> cropped(const QImage& source, const QRectF& rect)
{
    const QRectF r = rect.normalized();
    if (source.isNull() || !std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width())
        || !std::isfinite(r.height()))
        return std::nullopt;
    const double left = std::max(std::floor(r.left()), 0.0);
    const double top = std::max(std::floor(r.top()), 0.0);
    const double right = std::min(std::ceil(r.right()), double(source.width()));
    const double bottom = std::min(std::ceil(r.bottom()), double(source.height()));
    if (r.isEmpty() || left >= right || top >= bottom)
        return std::nullopt;
    QImage out = source.copy(QRect(int(left), int(top), int(right - left), int(bottom - top)));
    out.setDevicePixelRatio(1.0);
    return out;
}

QImage filled(const QColor& colour, QSize size)
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(colour);
    return out;
}

QImage smoothlyScaled(const QImage& source, QSize size, Qt::AspectRatioMode mode)
{
    if (source.isNull())
        return QImage();
    if (!hasColourTable(source.format()))
        return source.scaled(size, mode, Qt::SmoothTransformation);
    const QImage wide = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                         : QImage::Format_RGB32);
    return wide.scaled(size, mode, Qt::SmoothTransformation);
}

QImage readScaled(QImageReader& reader, QSize size)
{
    const QImage::Format format = reader.imageFormat();
    // A codec that does not say its format may hand back any of them.
    if (format != QImage::Format_Invalid && !hasColourTable(format)) {
        reader.setScaledSize(size);
        return reader.read();
    }
    // The reader turns the bitmap after it scales it; here the scaling comes after the turn.
    if (reader.autoTransform() && (reader.transformation() & QImageIOHandler::TransformationRotate90))
        size.transpose();
    return smoothlyScaled(reader.read(), size);
}

} // namespace graphics
