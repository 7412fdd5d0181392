#pragma once
// The editor's picture helpers around skew: an 8-bit grey copy with a size limit, an estimate of
// how far the text lines of a picture are tilted (dark pixels counted along digital lines of a
// range of small slopes), the average grey of a picture's border, turning a picture by any angle
// onto a canvas of that grey with the point and rectangle geometry it needs, and a quarter-turn
// helper.
//
// An 8-bit grey picture is a QImage of QImage::Format_Grayscale8: 0 black, 255 white, top row
// first. Sizes "in points" are a picture's device-independent size; every picture returned has a
// device pixel ratio of 1. Nothing here keeps state between calls, so any thread may use them.
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <vector>

namespace imaging::skew {

// The longer side of a grey copy made without a limit of its own.
inline constexpr int kDefaultMaximumSize = 1024;

// degrees × π / 180, computed in double precision.
float toRadians(float degrees);

// An 8-bit grey copy of the picture stretched to its new size; transparent parts are grey over
// white. With -1 the picture is shrunk to a longer side of at most 1024 pixels and never enlarged;
// any other `scaleToMaximumSize` scales it, up or down, to exactly that longer side. A picture
// without pixels, or a size that leaves none, gives a null image.
QImage convertTo8bppGrayscaleFromImage(const QImage& picture, int scaleToMaximumSize = -1);

// How many consecutive pixels of the digital line from (0, 0) to (width, angle) lie in each row:
// `angle` + 1 entries summing to `width` + 1 (rows the line does not reach, when `angle` exceeds
// `width`, hold 0). A negative width or angle gives an empty table.
std::vector<int> newNumOfPixelsInEachLineForWidth(int width, int angle);

// The dark pixels (below `treshold`) along the line of `bresArray` that starts at `firstRow`
// and runs down to the right, or with `negativeAngle` up to the right over the same rows. The
// line's rise is the table's last row (its size less one), whose entry is not scanned. Pixels
// outside the picture are not counted. A picture not yet 8-bit grey is read through a grey copy
// of its own size.
int getBlackPixelsInLine(int firstRow, const QImage& image, const std::vector<int>& bresArray,
                         std::uint8_t treshold, bool negativeAngle);

// The score of the rise `angle` on a grey picture: over the lines starting every 40 rows, the
// mean square of the dark pixels along the downward lines, or, negated, along the upward lines
// when those score higher. 0 when no line fits (a negative rise, or one not below the height).
std::int64_t getBlackPercentageForAngle(int angle, const QImage& imageData, std::uint8_t andBlackTreshold);

// The rise in pixels over the picture's width of a line at `degrees`, truncated toward zero.
int degrees(float degrees, const QImage& inPixelsForImage);

// The tilt of the picture's text lines in degrees, positive when they run down to the right,
// searched from `minimum` to below `maximum` in steps of `degreesStep`; 0 when nothing scores.
// A step whose rise comes to less than a pixel is taken as one pixel.
float detectSkewOfTheImage(const QImage& picture, float withDegreesRangeMinimum, float andDegreesMaximum,
                           float degreesStep);

// The average grey of pixels taken at random along the four sides; it may differ from call to
// call. 0 for a picture without pixels.
std::uint8_t avarageColorOfThe8bppImageBorder(const QImage& picture);

// The point turned by `byDegrees` (clockwise on screen, where y points down) about the centre.
QPointF rotatePoint(QPointF point, float byDegrees, QPointF aroundOriginPoint);

// Corner 0 is the origin, 1 the top right, 2 the bottom left, 3 the bottom right; any other index
// gives the origin.
QPointF getPointAtIndex(unsigned int index, const QRectF& ofRect);

// The extent of the rectangle's corners turned about (0, 0); for a rectangle at the origin, the
// bounding size of the turned rectangle.
QSizeF imageSizeForRect(const QRectF& rect, float rotatedByDegreees);

// The picture turned about its centre by `byDegrees` (clockwise on screen) on a canvas of the
// turned extent filled with the picture's border grey, shrunk to a longer side of at most 1024.
// A picture without pixels gives a null image.
QImage rotateImageByDegrees(const QImage& picture, float byDegrees);

// Named apart from the turn by degrees, since an overload on int and float would send a whole
// number of degrees here. The picture drawn on a transparent canvas of its own size after a turn of the drawing space
// about the top-left corner: code 3 by 90 degrees, 2 by -90 degrees, 0 by 90 degrees after moving
// the origin to the top-right corner; any other code leaves it unturned.
QImage rotateImageAndRotateAngle(const QImage& picture, int andRotateAngle);

} // namespace imaging::skew
