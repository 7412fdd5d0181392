// The slide shows' double-tap and rotation arithmetic, case by case.
#include "preview/SlideShowZoomModel.h"

#include <gtest/gtest.h>

using preview::SlideShowZoomModel;
using preview::ZoomedScroll;

TEST(SlideShowZoom, TheZoomRectangleFillsTheFrameAroundTheCentre)
{
    EXPECT_EQ(SlideShowZoomModel::zoomRectForScale(1, {800, 600}, {320, 460}), QRectF(640, 370, 320, 460));
    EXPECT_EQ(SlideShowZoomModel::zoomRectForScale(0.5, {100, 100}, {320, 460}), QRectF(-220, -360, 640, 920));
    EXPECT_EQ(SlideShowZoomModel::zoomRectForScale(2, {0, 0}, {320, 460}), QRectF(-80, -115, 160, 230));
}

TEST(SlideShowZoom, ATapIsReadInThePicturesOwnCoordinates)
{
    // Fitted at 0.2 and centred 110 points down; zoomed to 1 and scrolled.
    const ZoomedScroll fitted{{320, 460}, {0, 0}, {320, 240}, 0.2, {0, 110}};
    EXPECT_EQ(SlideShowZoomModel::picturePointOf({160, 230}, fitted), QPointF(800, 600));
    const ZoomedScroll zoomed{{320, 460}, {640, 370}, {1600, 1200}, 1, {0, 0}};
    EXPECT_EQ(SlideShowZoomModel::picturePointOf({160, 230}, zoomed), QPointF(800, 600));
    EXPECT_EQ(SlideShowZoomModel::pointToCenterAfterRotation(zoomed), QPointF(800, 600));
}

TEST(SlideShowZoom, ARotationKeepsThePageAndTheFractionOfItsWidth)
{
    const struct {
        double x, width;
        int page;
        float percent;
        double newWidth, newX;
    } cases[] = {
        {480, 320, 1, 0.5f, 480, 720}, // 1.5 widths stay 1.5 widths
        {0, 320, 0, 0.f, 480, 0},
        {320, 320, 1, 0.f, 480, 480},
        {-32, 320, 0, -0.1f, 480, -48}, // pulled past the left edge
        {100, 0, 0, 0.f, 480, 0},       // no width yet: nothing to keep
    };
    for (const auto& c : cases) {
        SlideShowZoomModel model;
        model.saveBeforeRotation(c.x, c.width);
        EXPECT_EQ(model.firstVisiblePageIndexBeforeRotation(), c.page) << c.x;
        EXPECT_FLOAT_EQ(model.percentScrolledIntoFirstVisiblePage(), c.percent) << c.x;
        const QPointF after = model.offsetAfterRotation(c.newWidth);
        EXPECT_NEAR(after.x(), c.newX, 1e-4) << c.x;
        EXPECT_EQ(after.y(), 0) << c.x;
    }
}

TEST(SlideShowZoom, TheRestoredCentreStaysWithinTheContent)
{
    const struct {
        QPointF center;
        ZoomedScroll after;
        QPointF offset;
    } cases[] = {
        // At scale 1 of a 1600 x 1200 picture in landscape bounds: the centre in the middle.
        {{800, 600}, {{480, 300}, {}, {1600, 1200}, 1, {0, 0}}, {560, 450}},
        // Near the top left corner: pinned at the least offset.
        {{10, 10}, {{480, 300}, {}, {1600, 1200}, 1, {0, 0}}, {0, 0}},
        // Near the bottom right: pinned at content less bounds.
        {{1590, 1190}, {{480, 300}, {}, {1600, 1200}, 1, {0, 0}}, {1120, 900}},
        // Content smaller than the bounds: the least offset wins over a negative most.
        {{800, 600}, {{480, 300}, {}, {400, 300}, 0.25, {40, 0}}, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SlideShowZoomModel::restoredOffset(c.center, c.after), c.offset) << c.center.x();
        EXPECT_EQ(SlideShowZoomModel::maximumContentOffset(c.after),
                  QPointF(c.after.contentSize.width() - 480, c.after.contentSize.height() - 300));
    }
}
