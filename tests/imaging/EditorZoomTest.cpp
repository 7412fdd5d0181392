/*
 * Checks the editor's zoom arithmetic on plain numbers, with no view or window. A fit computed
 * from image and view sizes gives the opening scale, the zoom limits and the double tap's target.
 * The zoom rectangle and the overlay-to-image mapping are static and take their scale from the
 * caller.
 */
#include "imaging/EditorZoom.h"

#include <gtest/gtest.h>

using imaging::EditorZoom;

TEST(EditorZoom, AnImageOpensFittedWithAMarginAndNeverAboveItsOwnSize)
{
    struct Case {
        const char* what;
        QSizeF image;
        double scale;
        double side; // of the square content
        bool valid;
    };
    const QSizeF view(320, 460);
    // The tighter side decides: 1000 x 2000 gives min(310 / 1000, 450 / 2000) = 0.225, and the
    // content is a square of the longer side, 2000.
    const Case cases[] = {
        {"smaller than the view", {200, 100}, 1.0, 200, true},
        {"exactly the view less the margin", {310, 450}, 1.0, 450, true},
        {"wider than the view", {1240, 300}, 0.25, 1240, true},
        {"taller than the view", {1000, 2000}, 0.225, 2000, true},
        {"no width", {0, 100}, 0, 100, false},
        {"no area", {0, 0}, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const EditorZoom zoom = EditorZoom::forImage(c.image, view);
        EXPECT_DOUBLE_EQ(zoom.scale(), c.scale);
        EXPECT_DOUBLE_EQ(zoom.fitRatio(), c.scale);
        // Invalid sizes go through these checks too: their scale and minimum are 0, while the
        // maximum stays 1.
        EXPECT_DOUBLE_EQ(zoom.minimum(), c.scale / 2);
        EXPECT_DOUBLE_EQ(zoom.maximum(), 1.0);
        EXPECT_EQ(zoom.contentSize(), QSizeF(c.side, c.side));
        EXPECT_EQ(zoom.isValid(), c.valid);
    }
    // A quarter turn of a non-square image gives it another fit and another content.
    const EditorZoom turned = EditorZoom::forImage({300, 1240}, view);
    EXPECT_DOUBLE_EQ(turned.scale(), 450.0 / 1240);
}

TEST(EditorZoom, ADoubleTapZoomsOutFromTheMaximumAndInFromAnywhereElse)
{
    const EditorZoom zoom = EditorZoom::forImage({1240, 300}, {320, 460});
    // The fit is 310 / 1240 = 0.25, so the minimum is 0.125.
    const std::pair<double, double> cases[] = {
        {1.0, 0.125},
        {1.0 - 1e-12, 0.125}, // an animated zoom that stopped a rounding short
        {0.25, 1.0},
        {0.125, 1.0},
        {0.6, 1.0},
    };
    for (auto [current, target] : cases)
        EXPECT_DOUBLE_EQ(zoom.doubleTapTarget(current), target) << current;
}

TEST(EditorZoom, TheZoomRectangleIsTheFrameAtTheScaleCentredOnTheTap)
{
    // The size is the frame divided by the scale, and the origin may be negative: at 0.5, 640 x
    // 920 starts at 100 - 320 = -220.
    EXPECT_EQ(EditorZoom::zoomRectForScale(1, {100, 200}, {320, 460}), QRectF(-60, -30, 320, 460));
    EXPECT_EQ(EditorZoom::zoomRectForScale(0.5, {100, 200}, {320, 460}), QRectF(-220, -260, 640, 920));
    EXPECT_EQ(EditorZoom::zoomRectForScale(2, {0, 0}, {320, 460}), QRectF(-80, -115, 160, 230));
}

TEST(EditorZoom, AnOverlayPointIsScrolledThenUnzoomed)
{
    // The order matters: (10 + 30) / 0.5 = 80, whereas unzooming first would give 50.
    EXPECT_EQ(EditorZoom::toImage({10, 20}, 0.5, {30, 40}), QPointF(80, 120));
    EXPECT_EQ(EditorZoom::toImage({-30, -40}, 0.25, {30, 40}), QPointF(0, 0));
}
