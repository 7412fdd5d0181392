#pragma once
// Whole-pixel drawing on bitmaps: the exact re-arrangements of a bitmap's pixels (turns and
// mirrors), cutting a rectangle out, a bitmap of one colour, and smooth scaling. Reentrant:
// worker threads call these on bitmaps of their own.
#include <QColor>
#include <QImage>
#include <QRectF>
#include <optional>

class QImageReader;

namespace graphics {

// Where source pixel (i, j) of a w x h bitmap lands. With `transpose` the output is h x w and
// the pixel goes first to (j, i); `mirrorX` and `mirrorY` then mirror that across the
// output's width and height. The eight combinations are the eight ways a picture can lie.
struct PixelMapping {
    bool transpose = false;
    bool mirrorX = false;
    bool mirrorY = false;
};

// A new bitmap (never shared with the source) with every pixel moved as the mapping says.
QImage remapped(const QImage& source, PixelMapping mapping);

// The pixels inside `rect` (pixel coordinates, top-left origin), with the rectangle rounded
// outward to whole pixels and clipped to the bitmap; none when nothing of it is inside.
std::optional<QImage> cropped(const QImage& source, const QRectF& rect);

// A bitmap of `size` pixels filled with the colour, alpha included.
QImage filled(const QColor& colour, QSize size = QSize(1, 1));

// Scaled with filtering. A bitmap with a colour table is widened to 32 bits first: Qt shrinks
// those in their own format, and a 1-bit one comes out dithered to black and white.
QImage smoothlyScaled(const QImage& source, QSize size, Qt::AspectRatioMode mode = Qt::IgnoreAspectRatio);

// What the reader reads, at `size` (as QImageReader::setScaledSize, before any turn). Codecs
// shrink a bitmap with a colour table in its own format, so one that may be such is read
// whole and scaled after.
QImage readScaled(QImageReader& reader, QSize size);

} // namespace graphics
