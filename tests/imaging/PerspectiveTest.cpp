// The perspective correction beside convert's own bilinear distortion of the same pixels, and on
// pictures whose geometry is known.
#include "ImagingFixtures.h"

#include "imaging/Perspective.h"

using namespace imaging;
using namespace imagingtest;

namespace {

class PerspectiveTest : public ImagingTest {};

TEST_F(PerspectiveTest, CornersOfThePictureGiveItsSize)
{
    const QImage source = rose();
    const qreal w = source.width(), h = source.height();
    const auto result = distort(source, {QPointF(0, 0), QPointF(w, 0), QPointF(0, h), QPointF(w, h)});
    ASSERT_TRUE(result.has_value()) << qPrintable(result.error().description);
    EXPECT_EQ(result->size(), source.size());
    EXPECT_LE(maxSampleDifference(*result, source), 1);
}

} // namespace
