#include "imaging/Perspective.h"

#include "imaging/ImageWriting.h"

#include <wand/MagickWand.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace imaging {

namespace {

constexpr bool ok(MagickBooleanType status) { return status != MagickFalse; }

ImageError geometryError(const char* method, const QString& description)
{
    std::fprintf(stderr, "tessadrive: %s: %s\n", method, qPrintable(description));
    return ImageError{QString::fromUtf8(method), description, ImageError::Kind::OperationFailed};
}

// What the library is asked to do, worked out from the picture's size and the corners alone,
// so that no wand call is made with a size or an offset that is not a number.
struct Straightening {
    // The part of the picture the corners' box covers; where the box reaches past the picture
    // this is less than the box, and `viewport` then keeps the distortion at the box's size.
    size_t cropWidth = 0, cropHeight = 0;
    ssize_t cropX = 0, cropY = 0;
    bool viewport = false;
    size_t boxWidth = 0, boxHeight = 0;
    double control[16] = {};
    size_t width = 0, height = 0;
};

float length(QPointF a, QPointF b)
{
    const float dx = float(b.x()) - float(a.x()), dy = float(b.y()) - float(a.y());
    return std::sqrt(dx * dx + dy * dy);
}

std::expected<Straightening, ImageError> straightening(QSize picture, const Corners& corners, const char* method)
{
    for (const QPointF& p : corners)
        if (!std::isfinite(float(p.x())) || !std::isfinite(float(p.y())))
            return std::unexpected(geometryError(method, QStringLiteral("a corner of the selection is not a point")));
    const QPointF &p00 = corners[0], &p10 = corners[1], &p01 = corners[2], &p11 = corners[3];

    // The box from each side's own two handles, as the handles are dragged one at a time.
    const float left = std::min(float(p00.x()), float(p01.x()));
    const float top = std::min(float(p00.y()), float(p10.y()));
    const float right = std::max(float(p10.x()), float(p11.x()));
    const float bottom = std::max(float(p01.y()), float(p11.y()));
    const float topEdge = length(p00, p10), bottomEdge = length(p01, p11);
    const float leftEdge = length(p00, p01), rightEdge = length(p10, p11);
    const float resultWidth = std::min(topEdge, bottomEdge), resultHeight = std::min(leftEdge, rightEdge);
    if (!(right - left >= 1) || !(bottom - top >= 1) || !(resultWidth >= 1) || !(resultHeight >= 1))
        return std::unexpected(geometryError(method, QStringLiteral("the selection encloses no area")));
    if (auto tooLarge = checkLimits(quint64(right - left), quint64(bottom - top), method))
        return std::unexpected(*tooLarge);
    if (auto tooLarge = checkLimits(quint64(resultWidth), quint64(resultHeight), method))
        return std::unexpected(*tooLarge);

    Straightening s;
    s.boxWidth = size_t(right - left);
    s.boxHeight = size_t(bottom - top);
    const qint64 boxX = qint64(left), boxY = qint64(top);
    // The library crops a box reaching past the picture to the part inside it, so the corners
    // are placed relative to where that part starts, which is the box's own origin otherwise.
    const qint64 x0 = std::max<qint64>(boxX, 0), y0 = std::max<qint64>(boxY, 0);
    const qint64 x1 = std::min<qint64>(boxX + qint64(s.boxWidth), picture.width());
    const qint64 y1 = std::min<qint64>(boxY + qint64(s.boxHeight), picture.height());
    if (x1 <= x0 || y1 <= y0)
        return std::unexpected(geometryError(method, QStringLiteral("the selection lies outside the picture")));
    s.cropX = ssize_t(x0);
    s.cropY = ssize_t(y0);
    s.cropWidth = size_t(x1 - x0);
    s.cropHeight = size_t(y1 - y0);
    s.viewport = x0 != boxX || y0 != boxY || s.cropWidth != s.boxWidth || s.cropHeight != s.boxHeight;

    const QPointF destinations[4] = {{0, 0}, {resultWidth, 0}, {0, resultHeight}, {resultWidth, resultHeight}};
    for (int i = 0; i < 4; ++i) {
        s.control[4 * i + 0] = double(float(corners[i].x()) - left) + double(boxX - x0);
        s.control[4 * i + 1] = double(float(corners[i].y()) - top) + double(boxY - y0);
        s.control[4 * i + 2] = destinations[i].x();
        s.control[4 * i + 3] = destinations[i].y();
    }
    s.width = size_t(resultWidth);
    s.height = size_t(resultHeight);
    return s;
}

// The crop, the distortion and the crop to the rectangle, each picture's page reset after it:
// the library keeps a crop's offset on a virtual canvas, which its later calls would count in.
bool straighten(MagickWand* wand, const Straightening& s)
{
    if (!ok(MagickCropImage(wand, s.cropWidth, s.cropHeight, s.cropX, s.cropY)) || !ok(MagickSetImagePage(wand, 0, 0, 0, 0)))
        return false;
    if (s.viewport) {
        const QByteArray box = QByteArray::number(quint64(s.boxWidth)) + 'x' + QByteArray::number(quint64(s.boxHeight)) + "+0+0";
        if (!ok(MagickSetImageArtifact(wand, "distort:viewport", box.constData())))
            return false;
    }
    if (!ok(MagickDistortImage(wand, BilinearReverseDistortion, 16, s.control, MagickFalse)) || !ok(MagickSetImagePage(wand, 0, 0, 0, 0)))
        return false;
    return ok(MagickCropImage(wand, s.width, s.height, 0, 0)) && ok(MagickSetImagePage(wand, 0, 0, 0, 0));
}

std::expected<MagickWandHandle, ImageError> straightenedWand(const QImage& image, const Corners& corners, const char* method)
{
    const auto plan = straightening(image.size(), corners, method);
    if (!plan)
        return std::unexpected(plan.error());
    auto wand = constituteWand(image, method);
    if (!wand)
        return std::unexpected(wand.error());
    if (!straighten(wand->get(), *plan))
        return std::unexpected(wand->failure(method));
    return wand;
}

} // namespace

std::expected<QImage, ImageError> distort(const QImage& image, const Corners& corners)
{
    constexpr const char* method = "distortImage";
    auto wand = straightenedWand(image, corners, method);
    if (!wand)
        return std::unexpected(wand.error());
    return exportWand(*wand, method);
}

std::expected<QByteArray, ImageError> distortToJpeg(const QImage& image, const Corners& corners)
{
    constexpr const char* method = "distortAndOCRImage";
    auto wand = straightenedWand(image, corners, method);
    if (!wand)
        return std::unexpected(wand.error());
    return encodeWand(*wand, "JPEG", 90, method);
}

} // namespace imaging
