// The perspective correction beside convert's own bilinear distortion of the same pixels, and on
// pictures whose geometry is known.
#include "ImagingFixtures.h"

#include "imaging/Perspective.h"

#include <QFile>

#include <cmath>
#include <limits>

using namespace imaging;
using namespace imagingtest;

namespace {

class PerspectiveTest : public ImagingTest {
protected:
    // The straightening spelled out as convert's arguments: the box of each side's handles
    // (its size and offsets without fractions), the sixteen control values, and the crop to the
    // shorter edges.
    QStringList convertStraightening(const Corners& c) const
    {
        const double left = std::min(c[0].x(), c[2].x()), top = std::min(c[0].y(), c[1].y());
        const double right = std::max(c[1].x(), c[3].x()), bottom = std::max(c[2].y(), c[3].y());
        const auto edge = [](QPointF a, QPointF b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); };
        const double w = std::min(edge(c[0], c[1]), edge(c[2], c[3])), h = std::min(edge(c[0], c[2]), edge(c[1], c[3]));
        const QPointF to[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
        QStringList control;
        for (int i = 0; i < 4; ++i)
            control << QStringLiteral("%1,%2 %3,%4").arg(c[i].x() - left, 0, 'g', 9).arg(c[i].y() - top, 0, 'g', 9)
                           .arg(to[i].x(), 0, 'g', 9).arg(to[i].y(), 0, 'g', 9);
        return {QStringLiteral("-crop"),
                QStringLiteral("%1x%2+%3+%4").arg(int(right - left)).arg(int(bottom - top)).arg(int(left)).arg(int(top)),
                QStringLiteral("+repage"), QStringLiteral("-distort"), QStringLiteral("BilinearReverse"), control.join(QLatin1Char(' ')),
                QStringLiteral("+repage"), QStringLiteral("-crop"), QStringLiteral("%1x%2+0+0").arg(int(w)).arg(int(h)),
                QStringLiteral("+repage")};
    }

    // A photograph of `size`, every pixel different from its neighbours.
    QImage photo(QSize size) const
    {
        return convertPicture({QStringLiteral("rose:"), QStringLiteral("-resize"),
                               QStringLiteral("%1x%2!").arg(size.width()).arg(size.height())});
    }

    double psnr(const QString& a, const QString& b) const
    {
        QByteArray errors;
        exitCode(QStringLiteral("compare"), {QStringLiteral("-metric"), QStringLiteral("PSNR"), a, b, QStringLiteral("null:")}, nullptr, {},
                 &errors);
        return errors.trimmed().toDouble();
    }
};

TEST_F(PerspectiveTest, TheSameStraighteningAsConvertsBilinearDistortion)
{
    struct Case {
        const char* name;
        QSize picture;
        Corners corners;
        QSize expected;
    };
    const std::vector<Case> cases{
        {"whole picture", {280, 184}, {QPointF(0, 0), QPointF(280, 0), QPointF(0, 184), QPointF(280, 184)}, {280, 184}},
        // Edges 300, 400, 500 and about 509.9 long.
        {"trapezoid", {400, 500}, {QPointF(0, 0), QPointF(300, 0), QPointF(0, 500), QPointF(400, 500)}, {300, 500}},
        // W' about 111.8 asks for 111 columns of a box 100 wide.
        {"parallelogram", {120, 220}, {QPointF(0, 50), QPointF(100, 0), QPointF(0, 200), QPointF(100, 150)}, {100, 150}},
        // The box's top is the higher of the two top handles.
        {"rising top", {260, 220}, {QPointF(20, 40), QPointF(230, 6), QPointF(8, 200), QPointF(240, 210)}, {212, 160}},
        {"fractions", {260, 220}, {QPointF(20.6, 40.3), QPointF(230.25, 6.75), QPointF(8.5, 200.9), QPointF(240.1, 210.4)}, {212, 161}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage source = photo(c.picture);
        ASSERT_EQ(source.size(), c.picture);
        const auto result = distort(source, c.corners);
        ASSERT_TRUE(result.has_value()) << qPrintable(result.error().description);
        EXPECT_EQ(result->size(), c.expected);
        const QImage reference = convertRaw(source, convertStraightening(c.corners));
        EXPECT_LE(maxSampleDifference(*result, reference), 1);
    }
}

TEST_F(PerspectiveTest, AnAxisParallelRectangleIsAPlainCrop)
{
    const QImage source = rose();
    const auto result = distort(source, {QPointF(30, 20), QPointF(230, 20), QPointF(30, 150), QPointF(230, 150)});
    ASSERT_TRUE(result.has_value()) << qPrintable(result.error().description);
    EXPECT_LE(maxSampleDifference(*result, source.copy(30, 20, 200, 130)), 1);
}

TEST_F(PerspectiveTest, StraightensAPagePhotographedAtAnAngle)
{
    // A pattern warped by convert's true perspective into a quadrilateral on a grey ground;
    // straightening its corners must give the pattern back at the size of the shorter edges.
    // Where the quadrilateral is a parallelogram the bilinear mapping undoes the warp exactly and
    // only the two resamplings differ (about 38 dB). Under a real perspective it is an
    // approximation a few pixels off in the middle (about 22 dB, as much as the pattern moved by
    // 3 pixels); the pattern turned upside down, a wrong answer, scores about 11 dB, under both
    // thresholds.
    const QString pattern = path(QStringLiteral("pattern.png"));
    ASSERT_TRUE(tool(QStringLiteral("convert"), {QStringLiteral("rose:"), QStringLiteral("-resize"), QStringLiteral("300x200!"), pattern}));
    struct Case {
        const char* name;
        Corners corners;
        QSize expected;
        double leastPsnr;
    };
    for (const Case& c : {Case{"parallelogram", {QPointF(60, 30), QPointF(360, 50), QPointF(40, 250), QPointF(340, 270)}, {300, 220}, 32},
                          Case{"mild perspective", {QPointF(40, 30), QPointF(350, 40), QPointF(30, 270), QPointF(365, 262)}, {310, 222}, 18}}) {
        SCOPED_TRACE(c.name);
        QStringList control;
        const QPointF from[4] = {{0, 0}, {300, 0}, {0, 200}, {300, 200}};
        for (int i = 0; i < 4; ++i)
            control << QStringLiteral("%1,%2 %3,%4").arg(from[i].x()).arg(from[i].y()).arg(c.corners[i].x()).arg(c.corners[i].y());
        const QString warped = path(QStringLiteral("warped.png"));
        ASSERT_TRUE(tool(QStringLiteral("convert"),
                         {pattern, QStringLiteral("-background"), QStringLiteral("gray"), QStringLiteral("-virtual-pixel"),
                          QStringLiteral("background"), QStringLiteral("-define"), QStringLiteral("distort:viewport=400x300+0+0"),
                          QStringLiteral("-distort"), QStringLiteral("Perspective"), control.join(QLatin1Char(' ')), QStringLiteral("+repage"),
                          warped}));
        const QImage photographed(warped);
        ASSERT_EQ(photographed.size(), QSize(400, 300));

        const auto result = distort(photographed, c.corners);
        ASSERT_TRUE(result.has_value()) << qPrintable(result.error().description);
        ASSERT_EQ(result->size(), c.expected);
        const QString straightened = path(QStringLiteral("straightened.png"));
        ASSERT_TRUE(result->save(straightened));
        const QString expected = path(QStringLiteral("expected.png"));
        ASSERT_TRUE(tool(QStringLiteral("convert"), {pattern, QStringLiteral("-resize"),
                                                     QStringLiteral("%1x%2!").arg(c.expected.width()).arg(c.expected.height()), expected}));
        const QString turned = path(QStringLiteral("turned.png"));
        ASSERT_TRUE(tool(QStringLiteral("convert"), {expected, QStringLiteral("-rotate"), QStringLiteral("180"), turned}));
        EXPECT_LT(psnr(turned, expected), c.leastPsnr);
        EXPECT_GT(psnr(straightened, expected), c.leastPsnr);
    }
}

TEST_F(PerspectiveTest, HandlesOutsideThePictureKeepTheirPlaces)
{
    const QImage source = rose(); // 280 x 184
    // A rectangle reaching 20 pixels past the left edge: the picture's columns stay where the
    // handles put them, the 20 columns before them taken from the library's virtual pixels.
    const auto wider = distort(source, {QPointF(-20, 10), QPointF(100, 10), QPointF(-20, 90), QPointF(100, 90)});
    ASSERT_TRUE(wider.has_value()) << qPrintable(wider.error().description);
    ASSERT_EQ(wider->size(), QSize(120, 80));
    EXPECT_LE(maxSampleDifference(wider->copy(20, 0, 100, 80), source.copy(0, 10, 100, 80)), 1);

    const std::vector<Corners> outside{
        {QPointF(-30, -25), QPointF(300, -10), QPointF(-15, 200), QPointF(310, 190)},
        {QPointF(250, 150), QPointF(400, 160), QPointF(260, 300), QPointF(420, 320)},
    };
    for (const Corners& corners : outside) {
        const auto result = distort(source, corners);
        ASSERT_TRUE(result.has_value()) << qPrintable(result.error().description);
        EXPECT_TRUE(validPremultiplied(*result));
    }
    const auto beyond = distort(source, {QPointF(300, 0), QPointF(400, 0), QPointF(300, 100), QPointF(400, 100)});
    ASSERT_FALSE(beyond.has_value());
}

TEST_F(PerspectiveTest, DegenerateCornersGiveAnErrorOrAPicture)
{
    const QImage source = rose();
    const QImage before = source.copy();
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Corners corners;
    };
    for (const Case& c : {
             Case{"one point", {QPointF(40, 40), QPointF(40, 40), QPointF(40, 40), QPointF(40, 40)}},
             Case{"on a line", {QPointF(10, 10), QPointF(50, 50), QPointF(90, 90), QPointF(130, 130)}},
             Case{"flat", {QPointF(10, 50), QPointF(200, 50), QPointF(10, 50.5), QPointF(200, 50.5)}},
             Case{"crossed", {QPointF(200, 150), QPointF(10, 150), QPointF(200, 10), QPointF(10, 10)}},
             Case{"bow tie", {QPointF(10, 10), QPointF(200, 150), QPointF(10, 150), QPointF(200, 10)}},
             Case{"not a number", {QPointF(nan, 10), QPointF(200, 10), QPointF(10, 150), QPointF(200, 150)}},
             Case{"infinite", {QPointF(10, 10), QPointF(inf, 10), QPointF(10, 150), QPointF(200, 150)}},
             Case{"far away", {QPointF(-1e9, -1e9), QPointF(1e9, -1e9), QPointF(-1e9, 1e9), QPointF(1e9, 1e9)}},
         }) {
        SCOPED_TRACE(c.name);
        const auto result = distort(source, c.corners);
        if (result)
            EXPECT_FALSE(result->isNull());
        else
            EXPECT_EQ(result.error().method, QStringLiteral("distortImage"));
        EXPECT_FALSE(distortToJpeg(source, c.corners).has_value() && !result);
    }
    EXPECT_EQ(source, before);
    EXPECT_FALSE(distort(QImage(), {QPointF(0, 0), QPointF(10, 0), QPointF(0, 10), QPointF(10, 10)}).has_value());
}

TEST_F(PerspectiveTest, TheOcrFileIsAJpegOfQuality90)
{
    const QImage source = photo({400, 500});
    const Corners corners{QPointF(0, 0), QPointF(300, 0), QPointF(0, 500), QPointF(400, 500)};
    const auto jpeg = distortToJpeg(source, corners);
    ASSERT_TRUE(jpeg.has_value()) << qPrintable(jpeg.error().description);
    const QString file = path(QStringLiteral("TempOCR.jpg"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(*jpeg);
    out.close();
    QByteArray identified;
    ASSERT_TRUE(tool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %wx%h %Q"), file}, &identified));
    EXPECT_EQ(identified.trimmed(), "JPEG 300x500 90");
    // The same picture as the screen's straightening, less what JPEG loses.
    const QString screen = path(QStringLiteral("screen.png"));
    ASSERT_TRUE(distort(source, corners)->save(screen));
    EXPECT_GT(psnr(file, screen), 30.0);
}

} // namespace
