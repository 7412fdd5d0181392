#pragma once
// The pictures the editor opens (library documents, photo-library photos), decoded through the
// image library under the program's policy: JPEG, PNG, GIF, TIFF or BMP, known by their content
// whatever the file is called; anything else is refused before a decoder sees it. The first
// frame only, turned upright for its EXIF orientation, as Format_ARGB32_Premultiplied.
#include "imaging/MagickWand.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <expected>

namespace imaging {

std::expected<QImage, ImageError> readImageFile(const QString& path);
std::expected<QImage, ImageError> readImageData(const QByteArray& bytes);

} // namespace imaging
