// The editor's resize beside convert's Lanczos resize of the same pixels.
#include "ImagingFixtures.h"

#include "imaging/Resizing.h"

#include <cmath>
#include <limits>

using namespace imaging;
using namespace imagingtest;

namespace {

class ResizingTest : public ImagingTest {};

TEST_F(ResizingTest, WholePartsOfTheSizesMatchConvertsLanczos)
{
    const QImage source = rose().copy(0, 0, 100, 100);
    // QImage::copy returns the requested size even where it reaches past the source, but a null
    // source gives a null copy, which stops the test here.
    ASSERT_EQ(source.size(), QSize(100, 100));
    struct Case {
        double width, height;
        QSize expected;
    };
    // Fractions are cut, not rounded: 37.9 by 61.2 gives 37 by 61, where rounding would give a
    // width of 38.
    for (const Case& c : {Case{200, 100, {200, 100}}, Case{150.5, 100, {150, 100}}, Case{100, 100, {100, 100}},
                          Case{37.9, 61.2, {37, 61}}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const auto resized = resize(source, c.width, c.height);
        ASSERT_TRUE(resized.has_value()) << qPrintable(resized.error().description);
        EXPECT_EQ(resized->size(), c.expected);
        EXPECT_EQ(resized->bytesPerLine(), 4 * c.expected.width());
        // The "!" makes convert ignore the aspect ratio; without it, 200x100 would fit the square
        // source into 100 by 100.
        const QImage reference = convertRaw(source, {QStringLiteral("-filter"), QStringLiteral("Lanczos"), QStringLiteral("-resize"),
                                                     QStringLiteral("%1x%2!").arg(c.expected.width()).arg(c.expected.height())});
        EXPECT_LE(maxSampleDifference(*resized, reference), 1);
    }
}

TEST_F(ResizingTest, ASizeWithoutAWholePixelIsAnErrorAndTheInputStays)
{
    const QImage source = rose().copy(0, 0, 100, 100);
    const QImage before = source.copy();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 0.5 and 0.99 both cut to zero pixels. NaN fails every ordered comparison, so a bare "less
    // than one" test would let it through.
    for (const auto& [width, height] : {std::pair{0.5, 100.0}, {100.0, 0.99}, {-5.0, 100.0}, {nan, 100.0}, {100.0, nan}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const auto resized = resize(source, width, height);
        ASSERT_FALSE(resized.has_value());
        EXPECT_EQ(resized.error().method, QStringLiteral("resizeImageThread"));
    }
    EXPECT_EQ(source, before);
    // 1e300 is finite and above one, so it needs its own limit: it fits no int, and converting it
    // unchecked is undefined.
    const auto huge = resize(source, 1e300, 100);
    ASSERT_FALSE(huge.has_value());
    EXPECT_EQ(huge.error().kind, ImageError::Kind::TooLarge);
}

} // namespace
