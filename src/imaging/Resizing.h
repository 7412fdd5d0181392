#pragma once
// The editor's resize: the picture scaled on both axes independently by the library's Lanczos
// filter. Safe on a worker thread, never changing its input.
#include "imaging/MagickWand.h"

#include <QImage>

#include <expected>

namespace imaging {

// The sizes as the Resize dialog gives them; their fractions are dropped (150.5 x 100 gives
// 150 x 100). A whole part below 1, or a size that is not a number, is an error.
std::expected<QImage, ImageError> resize(const QImage& image, double width, double height);

} // namespace imaging
