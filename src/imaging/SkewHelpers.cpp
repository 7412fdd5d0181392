/*
 * Estimates how far the dark lines of a picture are tilted, and turns pictures by an angle. For
 * the estimate, a grey copy is made, the limits in degrees become rises in pixels over its width,
 * each rise is scored by counting dark pixels along parallel digital lines sloping down and up,
 * and the best rise is turned back into degrees. For the turn, the rotated corners give the canvas
 * size, random border pixels give its fill, and the picture is drawn about the centre. Failing
 * input travels through these steps as a null image, a zero or an empty table.
 */
#include "imaging/SkewHelpers.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace imaging::skew {

namespace {

constexpr int kLineStartSpacing = 40;
// The comparison is strict: a grey of 126 counts as dark, 127 does not.
constexpr std::uint8_t kBlackThreshold = 127;

// Sizes in points are truncated to whole pixels, as the canvases below are made of them.
int pointWidth(const QImage& picture)
{
    return int(picture.deviceIndependentSize().width());
}

int pointHeight(const QImage& picture)
{
    return int(picture.deviceIndependentSize().height());
}

// The picture itself when it is already 8-bit grey, else its grey copy under the default limit.
QImage workingGrey(const QImage& picture)
{
    // The default limit applies only to pictures that need converting; one already in 8-bit grey
    // keeps its full size, however large.
    return picture.format() == QImage::Format_Grayscale8 ? picture : convertTo8bppGrayscaleFromImage(picture);
}

// The bytes of a picture handed in as grey, read through a grey copy of its own size when it is
// not, so that no wider pixel is taken for a byte.
QImage sameSizeGrey(const QImage& image)
{
    return image.format() == QImage::Format_Grayscale8 ? image : image.convertToFormat(QImage::Format_Grayscale8);
}

// A canvas for a size in points that turning left fractional: rounded to the nearest pixel, so
// that a side of 1024 × 0.512 or a cosine a hair off 0 does not gain a pixel.
QImage canvasOfSize(QSizeF size)
{
    const QSize pixels(qRound(size.width()), qRound(size.height()));
    if (pixels.isEmpty())
        return {};
    // The pixels start out uninitialised, so a caller has to fill the whole canvas before drawing
    // on it.
    return QImage(pixels, QImage::Format_ARGB32_Premultiplied);
}

} // namespace

float toRadians(float degrees)
{
    return float(double(degrees) * std::numbers::pi / 180.0);
}

QImage convertTo8bppGrayscaleFromImage(const QImage& picture, int scaleToMaximumSize)
{
    // 64-bit, because a side times the target can pass the range of int before the division brings
    // it back.
    const std::int64_t w = pointWidth(picture);
    const std::int64_t h = pointHeight(picture);
    const std::int64_t longer = std::max(w, h);
    if (picture.isNull() || w <= 0 || h <= 0)
        return {};
    std::int64_t target = scaleToMaximumSize;
    if (scaleToMaximumSize == -1)
        target = std::min<std::int64_t>(longer, kDefaultMaximumSize);
    // Exact in integers, so the longer side comes out as asked rather than a pixel short.
    const int newWidth = int(w * target / longer);
    // The division truncates: 3000 × 2000 with the default limit gives 1024 × 682. A very thin
    // picture can lose its shorter side altogether, as 5000 × 2 gives 2 × 1024 / 5000 = 0, and
    // ends as a null image.
    const int newHeight = int(h * target / longer);
    if (newWidth <= 0 || newHeight <= 0)
        return {};

    QImage canvas(newWidth, newHeight, QImage::Format_RGB32);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::white);
    {
        // The block ends the painter before the canvas is converted, so the drawing is finished
        // when its pixels are read.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, newWidth, newHeight), picture, QRectF(picture.rect()));
    }
    return canvas.convertToFormat(QImage::Format_Grayscale8);
}

// Walks the line one column at a time with an integer error term, moving to the next row whenever
// the term is not negative. For width 4 and angle 2 the error starts at -2 and alternates with 2,
// which gives the runs 2, 2, 1.
std::vector<int> newNumOfPixelsInEachLineForWidth(int width, int angle)
{
    if (width < 0 || angle < 0)
        return {};
    std::vector<int> runs(std::size_t(angle) + 1, 0);
    // The starting pixel (0, 0), counted before the loop; this is why the entries sum to one more
    // than the width.
    runs[0] = 1;
    std::size_t row = 0;
    // Widened so that the multiples of rise and run below cannot overflow int.
    const std::int64_t rise = angle;
    const std::int64_t run = width;
    std::int64_t error = 3 * rise - 2 * run;
    for (int column = 0; column < width; ++column) {
        if (error < 0) {
            error += 2 * rise;
        } else {
            // Held at the last entry so that the index can never leave the table.
            row = std::min(row + 1, runs.size() - 1);
            error += 2 * rise - 2 * run;
        }
        ++runs[row];
    }
    return runs;
}

int getBlackPixelsInLine(int firstRow, const QImage& image, const std::vector<int>& bresArray,
                         std::uint8_t treshold, bool negativeAngle)
{
    if (bresArray.empty())
        return 0;
    const QImage grey = sameSizeGrey(image);
    // The loop stops one entry short of the table's end, so a table with a single entry counts
    // nothing.
    const int rise = int(bresArray.size()) - 1;
    const int width = grey.width();
    int x = 0;
    int count = 0;
    for (int j = 0; j < rise && x < width; ++j) {
        // The upward line uses the same runs with the rows reversed. With the table 2, 2, 1 and
        // first row 10, the downward line covers columns 0-1 in row 10 and 2-3 in row 11; the
        // upward line covers 0-1 in row 11 and 2-3 in row 10.
        const int y = firstRow + (negativeAngle ? rise - 1 - j : j);
        const bool inside = y >= 0 && y < grey.height();
        // A row outside the picture has no bytes to read, but the loop below still advances x over
        // its run, so the later rows keep their columns.
        const uchar* line = inside ? grey.constScanLine(y) : nullptr;
        for (int i = 0; i < bresArray[std::size_t(j)] && x < width; ++i, ++x)
            if (line && line[x] < treshold)
                ++count;
    }
    return count;
}

std::int64_t getBlackPercentageForAngle(int angle, const QImage& imageData, std::uint8_t andBlackTreshold)
{
    // Converted once here; the many line counts below then find it grey already and do not convert
    // again.
    const QImage grey = sameSizeGrey(imageData);
    const int width = grey.width();
    const int height = grey.height();
    if (angle < 0 || angle >= height)
        return 0;
    const std::vector<int> runs = newNumOfPixelsInEachLineForWidth(width, angle);
    std::int64_t downward = 0;
    std::int64_t upward = 0;
    std::int64_t lines = 0;
    // The bound keeps the line's last row inside the picture: with height 100 and rise 10 the
    // lines start at rows 0, 40 and 80.
    for (int firstRow = 0; firstRow < height - angle; firstRow += kLineStartSpacing) {
        const double p = getBlackPixelsInLine(firstRow, grey, runs, andBlackTreshold, false);
        const double n = getBlackPixelsInLine(firstRow, grey, runs, andBlackTreshold, true);
        // Squaring favours dark pixels gathered on few lines. Two lines with 10 and 0 dark pixels
        // average 50, while 5 and 5 average only 25, so a slope that follows the text stands out
        // from one that cuts across it.
        downward += std::int64_t(p * p);
        upward += std::int64_t(n * n);
        ++lines;
    }
    if (lines == 0)
        return 0;
    // The sign carries the direction, and a tie goes to the downward lines.
    return upward > downward ? -(upward / lines) : downward / lines;
}

// A picture 1000 points wide at 5 degrees gives 1000 × 0.0875, truncated to 87.
int degrees(float degrees, const QImage& inPixelsForImage)
{
    const double rise = inPixelsForImage.deviceIndependentSize().width() * std::tan(double(toRadians(degrees)));
    // Near 90 degrees the tangent leaves the range of int; NaN means no rise at all.
    if (std::isnan(rise))
        return 0;
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    // Clamped before the cast, since converting a double outside the range of int is undefined.
    return int(std::clamp(std::trunc(rise), lowest, highest));
}

float detectSkewOfTheImage(const QImage& picture, float withDegreesRangeMinimum, float andDegreesMaximum,
                           float degreesStep)
{
    const QImage grey = workingGrey(picture);
    if (grey.isNull() || grey.width() == 0)
        return 0;
    // The scan runs in whole pixels of rise, not in degrees. On a grey copy 1000 wide, 0 to 10
    // degrees in steps of 0.5 becomes rises 0 to below 176 in steps of 8; a best rise of 88 comes
    // back as about 5.03 degrees.
    int rise = degrees(withDegreesRangeMinimum, grey);
    const int end = degrees(andDegreesMaximum, grey);
    // A rise step under one pixel would never move the scan on; one pixel is the finest the scan
    // can tell apart anyway.
    const int step = std::max(1, degrees(degreesStep, grey));
    const int height = pointHeight(grey);
    std::int64_t best = 0;
    int bestRise = 0;
    // Each rise is scored in both directions, so a range from 0 to 10 degrees also finds upward
    // tilts. Negative rises score 0, and so would those reaching the height.
    while (rise < end && rise < height) {
        const std::int64_t score = getBlackPercentageForAngle(rise, grey, kBlackThreshold);
        // Strictly greater, so among equal scores the smallest rise stays, and a score of 0 never
        // replaces the initial result.
        if (std::abs(score) > best) {
            best = std::abs(score);
            bestRise = score < 0 ? -rise : rise;
        }
        // Checked before the addition, because signed overflow is undefined.
        if (rise > std::numeric_limits<int>::max() - step)
            break;
        rise += step;
    }
    return float(std::atan(double(bestRise) / grey.width()) * 180.0 / std::numbers::pi);
}

std::uint8_t avarageColorOfThe8bppImageBorder(const QImage& picture)
{
    const QImage grey = workingGrey(picture);
    // The lesser of the sizes in points and in pixels, so that the sampled positions stay inside
    // the scan lines at any pixel ratio.
    const int width = std::min(pointWidth(grey), grey.width());
    const int height = std::min(pointHeight(grey), grey.height());
    if (grey.isNull() || width <= 0 || height <= 0)
        return 0;
    QRandomGenerator& random = *QRandomGenerator::global();
    const auto at = [&grey](int x, int y) { return grey.constScanLine(y)[x]; };
    std::int64_t sum = 0;
    std::int64_t taken = 0;
    // A width of 100 gives 25 rounds, each taking one pixel from the top row and one from the
    // bottom.
    for (int i = 0; i < width / 2; i += 2) {
        sum += at(int(random.generate() % quint32(width)), 0);
        sum += at(int(random.generate() % quint32(width)), height - 1);
        taken += 2;
    }
    for (int j = 0; j < height / 2; j += 2) {
        sum += at(0, int(random.generate() % quint32(height)));
        sum += at(width - 1, int(random.generate() % quint32(height)));
        taken += 2;
    }
    // A one-pixel picture leaves both halves at 0 and nothing sampled: its pixel is its border.
    if (taken == 0)
        return at(0, 0);
    return std::uint8_t(sum / taken);
}

QPointF rotatePoint(QPointF point, float byDegrees, QPointF aroundOriginPoint)
{
    const double theta = toRadians(byDegrees);
    const double dx = point.x() - aroundOriginPoint.x();
    const double dy = point.y() - aroundOriginPoint.y();
    const double x = std::cos(theta) * dx - std::sin(theta) * dy + aroundOriginPoint.x();
    const double y = std::sin(theta) * dx + std::cos(theta) * dy + aroundOriginPoint.y();
    return {float(x), float(y)};
}

QPointF getPointAtIndex(unsigned int index, const QRectF& ofRect)
{
    switch (index) {
    case 1:
        return {ofRect.x() + ofRect.width(), ofRect.y()};
    case 2:
        return {ofRect.x(), ofRect.y() + ofRect.height()};
    case 3:
        return {ofRect.x() + ofRect.width(), ofRect.y() + ofRect.height()};
    default:
        return ofRect.topLeft();
    }
}

QSizeF imageSizeForRect(const QRectF& rect, float rotatedByDegreees)
{
    // Starts above any expected coordinate, while the maxima start at 0. That suits a rectangle at
    // the origin, whose first corner stays at (0, 0): 200 × 100 turned by 90 degrees spans x from
    // -100 to 0 and y from 0 to 200, giving 100 × 200.
    double minX = 2147483648.0;
    double minY = 2147483648.0;
    double maxX = 0;
    double maxY = 0;
    for (unsigned int corner = 0; corner < 4; ++corner) {
        const QPointF turned = rotatePoint(getPointAtIndex(corner, rect), rotatedByDegreees, QPointF(0, 0));
        minX = std::min(minX, turned.x());
        minY = std::min(minY, turned.y());
        maxX = std::max(maxX, turned.x());
        maxY = std::max(maxY, turned.y());
    }
    return {maxX - minX, maxY - minY};
}

QImage rotateImageByDegrees(const QImage& picture, float byDegrees)
{
    const QSizeF size = picture.deviceIndependentSize();
    if (picture.isNull() || size.isEmpty())
        return {};
    const QSizeF turned = imageSizeForRect(QRectF(QPointF(0, 0), size), byDegrees);
    const double longer = std::max(turned.width(), turned.height());
    // One factor shrinks both canvas and picture. A 2000 × 1000 picture turned by 90 degrees needs
    // 1000 × 2000, so k is 0.512, the canvas 512 × 1024 and the picture is drawn at 1024 × 512.
    const double k = longer > kDefaultMaximumSize ? kDefaultMaximumSize / longer : 1.0;
    QImage canvas = canvasOfSize(turned * k);
    if (canvas.isNull())
        return {};

    const int g = avarageColorOfThe8bppImageBorder(picture);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Filled before the transform is set, so the rectangle is in canvas coordinates and covers the
    // corners that the turned picture leaves bare.
    painter.fillRect(QRectF(canvas.rect()).adjusted(-2, -2, 2, 2), QColor(g, g, g));
    QTransform turn;
    // Moves the origin to the canvas centre; the picture is then drawn centred on that origin, so
    // it turns about its own middle.
    turn.translate(canvas.width() / 2.0, canvas.height() / 2.0);
    turn.rotateRadians(toRadians(byDegrees));
    painter.setTransform(turn);
    const QSizeF drawn = size * k;
    painter.drawImage(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), picture,
                      QRectF(picture.rect()));
    // Ended explicitly so that no painter is still active on the canvas when it is handed back.
    painter.end();
    return canvas;
}

QImage rotateImageAndRotateAngle(const QImage& picture, int andRotateAngle)
{
    const QSizeF size = picture.deviceIndependentSize();
    QImage canvas = canvasOfSize(size);
    if (picture.isNull() || canvas.isNull())
        return {};
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    QTransform turn;
    switch (andRotateAngle) {
    case 3:
        turn.rotate(90);
        break;
    case 2:
        turn.rotate(-90);
        break;
    case 0:
        // The later call acts on a point first: it is turned, then shifted, so (x, y) lands at
        // (width - y, x).
        turn.translate(size.width(), 0);
        turn.rotate(90);
        break;
    default:
        break;
    }
    painter.setTransform(turn);
    // Drawn at its size in points, as it would be at the origin of a canvas of scale 1.
    painter.drawImage(QRectF(QPointF(0, 0), size), picture, QRectF(picture.rect()));
    painter.end();
    return canvas;
}

} // namespace imaging::skew
