#pragma once
// Redrawing a photo upright and cutting pieces out of an image. Safe on worker threads: the
// PDF makers turn their pictures upright off the main thread.
#include "platform/graphics/Image.h"

#include <QRectF>
#include <optional>

namespace UKImage {

// The bitmap redrawn as the orientation says it should be seen, as a new image with
// orientation Up and scale 1; the image's own orientation tag is ignored. A value outside
// the eight orientations is a programming error and stops the program.
graphics::Image rotate(const graphics::Image& image, graphics::ImageOrientation orientation);

// The rectangle with its width and height exchanged, its origin kept.
QRectF swapWidthAndHeight(const QRectF& rect);

// The pixels of the bitmap inside the rectangle (pixels of the bitmap, top-left origin, the
// orientation not applied), rounded outward to whole pixels and clipped; none when the
// rectangle misses the bitmap.
std::optional<graphics::Image> imageByCropping(const graphics::Image& image, const QRectF& rectInPixels);

} // namespace UKImage
