#pragma once
// The editor's standard bitmap: W x H pixels, 4 bytes each in the order A, R, G, B,
// premultiplied, rows of exactly 4W bytes, the way pixels go to and from the image library.
// Qt's premultiplied ARGB32 holds the same values as one 32-bit word per pixel, so its bytes lie
// B, G, R, A on a little-endian machine: these two are the only place that order is turned.
#include <QByteArray>
#include <QImage>

namespace imaging {

// The image's stored pixels (no orientation applied) as the standard bitmap; any format is
// converted to premultiplied ARGB32 first. An empty image gives empty bytes.
QByteArray toStandardBytes(const QImage& image);

// The standard bitmap of width x height pixels as a Format_ARGB32_Premultiplied picture; a null
// image when the byte count is not 4 x width x height.
QImage fromStandardBytes(const QByteArray& bytes, int width, int height);

// A Format_ARGB32_Premultiplied picture whose rows hold the standard bitmap (as the image
// library exports it into them) turned into Qt's order where it lies. A colour sample above its
// alpha, which no premultiplied pixel has, is lowered to the alpha.
void standardToNativeInPlace(QImage& image);

} // namespace imaging
