#pragma once
// The editor's standard bitmap: W x H pixels, 4 bytes each in the order A, R, G, B,
// premultiplied, rows of exactly 4W bytes, the way pixels go to and from the image library.
// Qt's premultiplied ARGB32 holds the same values as one 32-bit word per pixel, so its bytes lie
// B, G, R, A on a little-endian machine: this is the only place that knows that order.
#include <QByteArray>
#include <QImage>

namespace imaging {

// The image's stored pixels (no orientation applied) as the standard bitmap; any format is
// converted to premultiplied ARGB32 first. An empty image gives empty bytes.
QByteArray toStandardBytes(const QImage& image);

// The standard bitmap of width x height pixels as a Format_ARGB32_Premultiplied picture; a null
// image when the byte count is not 4 x width x height.
QImage fromStandardBytes(const QByteArray& bytes, int width, int height);

// The image library's pixel map ("BGRA" on a little-endian machine, "ARGB" on a big-endian one)
// that names the bytes of a Format_ARGB32_Premultiplied picture as they lie in memory: the
// standard bitmap's samples, so that the library can take and give them in the picture's own
// rows, without a copy turned into another order.
const char* qtPixelMap();

// Lowers a colour sample above its pixel's alpha, which no premultiplied pixel has, to the alpha.
void clampToAlpha(QImage& image);

} // namespace imaging
