/*
 * Turns or mirrors a bitmap by choosing a pixel mapping for its orientation, and cuts rectangles
 * out of it. Both work on the raw bitmap and return a new image.
 */
#include "core/UIImageUKImage.h"

#include "platform/graphics/ImageOps.h"

#include <QtGlobal>

namespace UKImage {

graphics::Image rotate(const graphics::Image& image, graphics::ImageOrientation orientation)
{
    using O = graphics::ImageOrientation;
    // The first flag swaps the axes, the second then mirrors x and the third mirrors y; the
    // default leaves pixels in place. In a bitmap 4 wide, Left takes pixel (3, 0) to (0, 0).
    graphics::PixelMapping m;
    switch (orientation) {
    case O::Up: break;
    case O::Down: m = {false, true, true}; break;
    case O::Left: m = {true, false, true}; break;         // (j, w-1-i)
    case O::Right: m = {true, true, false}; break;        // (h-1-j, i)
    case O::UpMirrored: m = {false, true, false}; break;
    case O::DownMirrored: m = {false, false, true}; break;
    case O::LeftMirrored: m = {true, true, true}; break;  // (h-1-j, w-1-i)
    case O::RightMirrored: m = {true, false, false}; break; // (j, i)
    default:
        qFatal("-[UIImage(UKImage) rotate:]: invalid image orientation %d", int(orientation));
    }
    // Checked after the switch, so an invalid orientation stops the program even for a null image.
    if (image.isNull())
        return graphics::Image();
    return graphics::Image(graphics::remapped(image.bitmap(), m));
}

QRectF swapWidthAndHeight(const QRectF& rect) { return QRectF(rect.x(), rect.y(), rect.height(), rect.width()); }

std::optional<graphics::Image> imageByCropping(const graphics::Image& image, const QRectF& rectInPixels)
{
    auto bitmap = graphics::cropped(image.bitmap(), rectInPixels);
    if (!bitmap)
        return std::nullopt;
    return graphics::Image(std::move(*bitmap));
}

} // namespace UKImage
