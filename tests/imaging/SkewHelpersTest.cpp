/*
 * Checks the steps that find the tilt of a scanned page and turn it straight, on pictures painted
 * in memory. The early tests cover the parts of the search: a table that splits a slanted line
 * into horizontal runs, a reduced grey copy, and the count of dark pixels along such lines. The
 * detection tests then run the whole search on synthetic text of known tilt. The rest covers the
 * turning: border grey, point geometry, canvas size and direction. Angles are positive clockwise
 * on screen, with y pointing down.
 */
#include "imaging/SkewHelpers.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <numeric>

using namespace imaging::skew;

namespace {

// A new QImage has undefined pixels until it is filled, so the fill has to come before any
// painting or reading.
QImage filled(int width, int height, QColor colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage picture(width, height, format);
    picture.fill(colour);
    return picture;
}

// Dark lines of "words" on white paper, turned by `degrees` about the centre (clockwise on
// screen for a positive angle), reaching past every edge.
QImage textLines(int width, int height, double degrees, QImage::Format format = QImage::Format_RGB32)
{
    QImage page = filled(width, height, Qt::white, format);
    QPainter painter(&page);
    // Moving the origin to the centre before rotating makes the page turn about its middle; in the
    // other order the origin itself would swing away.
    painter.translate(width / 2.0, height / 2.0);
    painter.rotate(degrees);
    // Width plus height is more than the half diagonal, so the lines cover the page's corners at
    // any angle.
    const int reach = width + height;
    int word = 0;
    for (int y = -reach; y < reach; y += 14) {
        for (int x = -reach; x < reach; ++word) {
            // Lengths run from 20 to 60: word 0 gives 20, word 1 gives 57, word 2 gives 53. The
            // counter carries on from line to line, which keeps the gaps from lining up as upright
            // white columns.
            const int length = 20 + (word * 37) % 41;
            painter.fillRect(QRect(x, y, length, 4), QColor(20, 20, 20));
            x += length + 8;
        }
    }
    return page;
}

int grey(const QImage& picture, int x, int y)
{
    return qGray(picture.pixel(x, y));
}

} // namespace

TEST(SkewLineRunTable, EntriesPerRow)
{
    struct Case {
        int width, angle;
        std::vector<int> runs;
    };
    // The angle here is a rise in pixels, not degrees. The result has one entry per row, rise + 1
    // in all, and the entries add up to width + 1: 3 + 4 + 3 + 1 = 11 for width 10. A negative
    // width or rise gives an empty table.
    const Case cases[] = {
        {10, 3, {3, 4, 3, 1}},
        {100, 5, {20, 20, 20, 20, 20, 1}},
        {7, 0, {8}},
        {3, 6, {1, 1, 1, 1, 0, 0, 0}}, // steeper than 45 degrees: rows past the line's end stay 0
        {0, 2, {1, 0, 0}},
        {-1, 2, {}},
        {5, -1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(newNumOfPixelsInEachLineForWidth(c.width, c.angle), c.runs) << c.width << " x " << c.angle;
}

TEST(SkewLineRunTable, EveryShallowLineCoversItsWidthAndEndsInOnePixel)
{
    for (int width = 1; width <= 120; ++width)
        for (int angle = 0; angle <= width; ++angle) {
            const std::vector<int> runs = newNumOfPixelsInEachLineForWidth(width, angle);
            // Has to stop the test on failure, as back() on an empty table is undefined.
            ASSERT_EQ(runs.size(), std::size_t(angle) + 1);
            EXPECT_EQ(std::accumulate(runs.begin(), runs.end(), 0), width + 1) << width << " x " << angle;
            // A flat line has one row holding all width + 1 pixels, so the closing single pixel
            // exists only for a real rise.
            if (angle > 0) {
                EXPECT_EQ(runs.back(), 1) << width << " x " << angle;
            }
        }
}

TEST(SkewGreyCopy, SizesAndLimit)
{
    struct Case {
        QSize source;
        int maximum;
        QSize expected;
    };
    // A maximum of -1 means at most 1024 on the longer side and only shrinks: 800 by 600 stays. A
    // positive maximum is a target and also enlarges, 50 by 25 to 100 by 50. The shorter side is
    // cut to whole pixels: 7 * 1024 / 3000 = 2.39 gives 2. A maximum of 0 or an empty source gives
    // a null image.
    const Case cases[] = {
        {{2000, 1000}, -1, {1024, 512}},
        {{1000, 2000}, -1, {512, 1024}},
        {{800, 600}, -1, {800, 600}},
        {{3000, 7}, -1, {1024, 2}},
        {{50, 25}, 100, {100, 50}},
        {{800, 600}, 400, {400, 300}},
        {{100, 50}, 0, {}},
        {{0, 0}, -1, {}},
    };
    for (const Case& c : cases) {
        const QImage copy = convertTo8bppGrayscaleFromImage(filled(c.source.width(), c.source.height(), Qt::gray), c.maximum);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(copy.isNull()) << c.source.width() << " x " << c.source.height() << " to " << c.maximum;
            continue;
        }
        EXPECT_EQ(copy.size(), c.expected) << c.source.width() << " x " << c.source.height() << " to " << c.maximum;
        EXPECT_EQ(copy.format(), QImage::Format_Grayscale8);
        EXPECT_EQ(copy.devicePixelRatio(), 1.0);
    }
}

TEST(SkewGreyCopy, SizeIsInPointsAndTransparencyIsWhite)
{
    QImage retina = filled(200, 100, Qt::transparent, QImage::Format_ARGB32_Premultiplied);
    // The temporary painter ends with this statement, so the image is complete before it is read.
    // The pixel ratio is set only afterwards, so this rectangle is in pixels and covers the left
    // half.
    QPainter(&retina).fillRect(0, 0, 100, 100, Qt::black);
    retina.setDevicePixelRatio(2);
    const QImage copy = convertTo8bppGrayscaleFromImage(retina);
    // 200 by 100 pixels at ratio 2 are 100 by 50 points, so black ends at x = 50.
    ASSERT_EQ(copy.size(), QSize(100, 50));
    EXPECT_EQ(grey(copy, 10, 25), 0);
    EXPECT_EQ(grey(copy, 90, 25), 255);
}

TEST(SkewDarkPixels, CountsAlongTheLineInBothDirections)
{
    // White 10 x 4 with the line of rise 3 drawn in black, downward: rows 0, 1, 2 hold 3, 4, 3
    // of its pixels; upward: rows 2, 1, 0. The other direction meets it only in row 1.
    const std::vector<int> runs = newNumOfPixelsInEachLineForWidth(10, 3);
    // x runs on from row to row, so each run starts where the last one ended. The table's closing
    // single pixel is left out: the first three runs already fill the 10 columns.
    const auto drawn = [&runs](bool upward) {
        QImage picture = filled(10, 4, Qt::white, QImage::Format_Grayscale8);
        for (int j = 0, x = 0; j < 3; ++j)
            for (int i = 0; i < runs[std::size_t(j)]; ++i)
                picture.scanLine(upward ? 2 - j : j)[x++] = 0;
        return picture;
    };
    const QImage down = drawn(false);
    const QImage up = drawn(true);

    EXPECT_EQ(getBlackPixelsInLine(0, down, runs, 127, false), 10);
    EXPECT_EQ(getBlackPixelsInLine(0, down, runs, 127, true), 4);
    EXPECT_EQ(getBlackPixelsInLine(0, up, runs, 127, true), 10);
    // Only one start row fits a rise of 3 in 4 rows, and the score is the square of its dark
    // count, 10 * 10. The sign gives the direction, negative for upward.
    EXPECT_EQ(getBlackPercentageForAngle(3, down, 127), 100);
    EXPECT_EQ(getBlackPercentageForAngle(3, up, 127), -100);
    EXPECT_EQ(getBlackPercentageForAngle(0, down, 127), 0);
    EXPECT_EQ(getBlackPercentageForAngle(4, down, 127), 0); // no line fits in 4 rows
    EXPECT_EQ(getBlackPercentageForAngle(-1, down, 127), 0);

    // Rows beyond the picture are not read; the rows inside still count (3 + 4 of 10).
    const QImage black = filled(10, 4, Qt::black, QImage::Format_Grayscale8);
    EXPECT_EQ(getBlackPixelsInLine(2, black, runs, 127, false), 7);
    // Starting at -1, the first run of 3 falls above the picture and the runs of 4 and 3 still
    // count.
    EXPECT_EQ(getBlackPixelsInLine(-1, black, runs, 127, false), 7);
    EXPECT_EQ(getBlackPixelsInLine(9, black, runs, 127, true), 0);
}

TEST(SkewDarkPixels, ThresholdIsStrictAndTiesGoDownward)
{
    // The table is {8, 1}, so all eight columns lie in a single row and a uniform picture gives
    // either 8 or 0.
    const std::vector<int> runs = newNumOfPixelsInEachLineForWidth(8, 1);
    const std::pair<int, int> cases[] = {{126, 8}, {127, 0}, {0, 8}, {255, 0}};
    for (const auto& [value, count] : cases) {
        const QImage picture = filled(8, 2, QColor(value, value, value), QImage::Format_Grayscale8);
        EXPECT_EQ(getBlackPixelsInLine(0, picture, runs, 127, false), count) << value;
        // Both directions see the same pixels of a uniform picture: the tie scores positive.
        EXPECT_EQ(getBlackPercentageForAngle(1, picture, 127), count * count) << value;
    }
}

TEST(SkewRise, TruncatedTowardZero)
{
    const QImage picture = filled(800, 10, Qt::white);
    // Despite its name, the function turns degrees into a rise in pixels over the picture's width:
    // 800 * tan(3°) = 41.93. The negative angle gives -41, where rounding down would give -42.
    EXPECT_EQ(degrees(3, picture), 41); // 41.93
    EXPECT_EQ(degrees(-3, picture), -41);
    EXPECT_EQ(degrees(0, picture), 0);
    EXPECT_NE(degrees(90, picture), 0); // out of range of the tangent, but no undefined cast
}

TEST(SkewDetect, FindsTheTiltOfTextLines)
{
    struct Case {
        double degrees;
        QImage::Format format;
        QSize size;
    };
    // The search is asked for 0 to 10 degrees in each case, yet must find -3 as well: both
    // directions are scored for each rise, and the sign of the score tells them apart. Shrinking
    // 1600 by 1200 evenly leaves the angle unchanged, so no correction is needed afterwards.
    const Case cases[] = {
        {3, QImage::Format_RGB32, {800, 600}},
        {-3, QImage::Format_RGB32, {800, 600}},
        {0, QImage::Format_RGB32, {800, 600}},
        {2, QImage::Format_Grayscale8, {700, 500}},
        {3, QImage::Format_RGB32, {1600, 1200}}, // searched on its grey copy of 1024 x 768
    };
    for (const Case& c : cases) {
        const QImage page = textLines(c.size.width(), c.size.height(), c.degrees, c.format);
        EXPECT_NEAR(detectSkewOfTheImage(page, 0, 10, 0.1f), c.degrees, 0.5) << c.degrees << " degrees";
    }
}

// With no dark pixels nothing outscores the start, and the result is exactly 0. In the last check,
// 6 degrees across 400 pixels is a rise of only 42, while steps of 0.0001 degrees would number
// 60000.
TEST(SkewDetect, BlankPageAndTinyStep)
{
    EXPECT_EQ(detectSkewOfTheImage(filled(400, 300, Qt::white), 0, 10, 0.1f), 0.0f);
    EXPECT_EQ(detectSkewOfTheImage(QImage(), 0, 10, 0.1f), 0.0f);
    // A step of far less than a pixel still moves the scan on, one pixel of rise at a time.
    EXPECT_NEAR(detectSkewOfTheImage(textLines(400, 300, 3), 0, 6, 0.0001f), 3.0, 0.5);
}

TEST(SkewDetect, ScansOnSeveralThreadsAtOnce)
{
    const QImage down = textLines(800, 600, 3);
    const QImage up = textLines(800, 600, -3);
    // Declared after the pictures on purpose: a future from std::async waits for its thread when
    // destroyed, so the pictures, captured by reference, outlive the threads. The index is
    // captured by value because the loop goes on changing it.
    std::vector<std::future<float>> runs;
    for (int i = 0; i < 6; ++i)
        runs.push_back(std::async(std::launch::async, [&, i] { return detectSkewOfTheImage(i % 2 ? up : down, 0, 10, 0.1f); }));
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(runs[std::size_t(i)].get(), i % 2 ? -3.0 : 3.0, 0.5) << i;
}

TEST(SkewBorderGrey, AveragesOnlyTheBorder)
{
    EXPECT_EQ(avarageColorOfThe8bppImageBorder(filled(64, 48, QColor(200, 200, 200), QImage::Format_Grayscale8)), 200);
    EXPECT_EQ(avarageColorOfThe8bppImageBorder(filled(64, 48, QColor(200, 200, 200))), 200);
    EXPECT_EQ(avarageColorOfThe8bppImageBorder(filled(1, 1, QColor(77, 77, 77))), 77);
    EXPECT_EQ(avarageColorOfThe8bppImageBorder(QImage()), 0);

    // The frame is one pixel wide. A single white pixel counted from inside would pull the average
    // above 50 before rounding, and a wider border clearly so.
    QImage framed = filled(60, 40, QColor(50, 50, 50));
    QPainter(&framed).fillRect(1, 1, 58, 38, Qt::white);
    EXPECT_EQ(avarageColorOfThe8bppImageBorder(framed), 50);
}

TEST(SkewGeometry, RotatePoint)
{
    struct Case {
        QPointF point;
        float degrees;
        QPointF centre, expected;
    };
    // With y pointing down, a positive angle turns clockwise: (10, 0) by 90 degrees lands on (0,
    // 10). The last case turns the centre itself, which must not move.
    const Case cases[] = {
        {{10, 0}, 90, {0, 0}, {0, 10}}, // clockwise on screen, y pointing down
        {{1, 0}, -90, {0, 0}, {0, -1}},
        {{10, 5}, 180, {5, 5}, {0, 5}},
        {{3, 4}, 0, {100, -7}, {3, 4}},
        {{7, 2}, 45, {7, 2}, {7, 2}},
    };
    for (const Case& c : cases) {
        const QPointF turned = rotatePoint(c.point, c.degrees, c.centre);
        EXPECT_NEAR(turned.x(), c.expected.x(), 1e-5) << c.degrees;
        EXPECT_NEAR(turned.y(), c.expected.y(), 1e-5) << c.degrees;
    }
}

TEST(SkewGeometry, CornersAndTurnedExtent)
{
    const QRectF rect(10, 20, 30, 40);
    // Bit 0 of the index selects the right edge and bit 1 the bottom one. Indices above 3 fall
    // back to the top-left; 7 would give (40, 60) if only its low bits counted.
    const std::pair<unsigned, QPointF> corners[] = {
        {0, {10, 20}}, {1, {40, 20}}, {2, {10, 60}}, {3, {40, 60}}, {4, {10, 20}}, {7, {10, 20}}};
    for (const auto& [index, point] : corners)
        EXPECT_EQ(getPointAtIndex(index, rect), point) << index;

    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    // Width is w * |cos| + h * |sin|, and height swaps the two factors: at 45 degrees both are 150
    // * 0.7071 = 106.066. At -30 the sine counts as positive, so the extent equals that of +30.
    const std::tuple<float, double, double> turns[] = {
        {45, 106.066, 106.066}, {90, 50, 100}, {0, 100, 50}, {-30, 100 * c30 + 50 * s30, 100 * s30 + 50 * c30}};
    for (const auto& [angle, width, height] : turns) {
        const QSizeF size = imageSizeForRect(QRectF(0, 0, 100, 50), angle);
        EXPECT_NEAR(size.width(), width, 1e-2) << angle;
        EXPECT_NEAR(size.height(), height, 1e-2) << angle;
    }
}

TEST(SkewRotateImage, CanvasOfTheTurnedExtentInBorderGrey)
{
    // Even a turn by 0 goes through the size limit, so a large picture comes back reduced.
    EXPECT_EQ(rotateImageByDegrees(filled(2000, 1000, Qt::white), 0).size(), QSize(1024, 512));
    EXPECT_EQ(rotateImageByDegrees(filled(100, 50, Qt::white), 90).size(), QSize(50, 100));
    EXPECT_TRUE(rotateImageByDegrees(QImage(), 10).isNull());

    // A grey-90 frame around a black middle: the corners the turn uncovers take the frame's grey.
    QImage picture = filled(100, 50, QColor(90, 90, 90));
    QPainter(&picture).fillRect(20, 10, 60, 30, Qt::black);
    const QImage turned = rotateImageByDegrees(picture, 45);
    // The extent of 106.066 is cut to whole pixels.
    ASSERT_EQ(turned.size(), QSize(106, 106));
    EXPECT_EQ(turned.pixel(1, 1), qRgb(90, 90, 90));
    EXPECT_EQ(turned.pixel(104, 104), qRgb(90, 90, 90));
    EXPECT_EQ(turned.pixel(53, 53), qRgb(0, 0, 0));
    EXPECT_EQ(turned.devicePixelRatio(), 1.0);
}

// A clockwise quarter turn takes (x, y) to (50 - y, x), so the black square's middle goes from (5,
// 5) to (45, 5). Turned the other way it would land near (5, 95) and both checks would fail. The
// loose limits of 50 and 200 leave room for smoothing.
TEST(SkewRotateImage, PositiveAnglesTurnClockwise)
{
    QImage picture = filled(100, 50, Qt::white);
    QPainter(&picture).fillRect(0, 0, 10, 10, Qt::black);
    const QImage turned = rotateImageByDegrees(picture, 90);
    ASSERT_EQ(turned.size(), QSize(50, 100));
    EXPECT_LT(grey(turned, 45, 5), 50);  // the top-left corner went to the top right
    EXPECT_GT(grey(turned, 5, 5), 200);
}

TEST(SkewQuarterTurn, WhereTheTopLeftCornerLands)
{
    QImage picture = filled(100, 50, Qt::white, QImage::Format_ARGB32_Premultiplied);
    QPainter(&picture).fillRect(0, 0, 10, 10, Qt::black);
    // By code: a pixel that must be black, and whether the canvas is otherwise blank (the turns
    // about the top-left corner take the whole picture off the canvas).
    struct Case {
        int code;
        QPoint black;
        bool blank;
    };
    // The canvas stays 100 by 50 for all these codes, with no swap of sides. Code 0 takes the
    // square's middle from (5, 5) to (95, 5); 1 and 9 leave it where it was. In the blank cases
    // the black point is not read.
    const Case cases[] = {
        {0, {95, 5}, false}, {1, {5, 5}, false}, {9, {5, 5}, false}, {3, {}, true}, {2, {}, true}};
    for (const Case& c : cases) {
        const QImage turned = rotateImageAndRotateAngle(picture, c.code);
        ASSERT_EQ(turned.size(), QSize(100, 50)) << c.code;
        if (c.blank) {
            // The source is opaque at both sampled points, so zero alpha there shows that the
            // picture has left the canvas.
            EXPECT_EQ(qAlpha(turned.pixel(50, 25)), 0) << c.code;
            EXPECT_EQ(qAlpha(turned.pixel(5, 5)), 0) << c.code;
        } else {
            // qRgb sets alpha to 255, so these comparisons also require opaque pixels.
            EXPECT_EQ(turned.pixel(c.black), qRgb(0, 0, 0)) << c.code;
            EXPECT_EQ(turned.pixel(75, 25), qRgb(255, 255, 255)) << c.code;
        }
    }
}
