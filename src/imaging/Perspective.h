#pragma once
// The editor's perspective correction: the quadrilateral of the four corner handles cut out of
// the picture and straightened into a rectangle by the image library's bilinear distortion.
// Plain functions, safe on a worker thread, never changing their input.
#include "imaging/MagickWand.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>

#include <array>
#include <expected>

namespace imaging {

// The corners in the picture's pixels, in the order top-left, top-right, bottom-left,
// bottom-right. The result is as wide as the shorter of the top and bottom edges and as tall as
// the shorter of the left and right ones, less where that rectangle reaches past the box the
// corners span. Corners outside the picture take the library's virtual pixels there; corners
// that span no area, or are not numbers, give an error.
using Corners = std::array<QPointF, 4>;

std::expected<QImage, ImageError> distort(const QImage& image, const Corners& corners);

// The same rectangle encoded by the library as a JPEG at quality 90 (the OCR work file's bytes).
std::expected<QByteArray, ImageError> distortToJpeg(const QImage& image, const Corners& corners);

} // namespace imaging
