/*
 * Drives a four-cornered selection through dragging, mode switching, placement and cropping. Most
 * tests start from the same 200 by 300 rectangle and compare all four corners afterwards, so a
 * corner that moves by mistake shows up as well as one that fails to move. In rectangle mode a
 * drag carries the neighbouring corners along; in trapezoid mode it moves one corner alone.
 * Refused drags must leave the whole selection as it was.
 */
#include "imaging/SelectionModel.h"

#include <QString>
#include <gtest/gtest.h>
#include <ostream>
#include <utility>

using imaging::Corner;
using imaging::SelectionModel;

namespace {

// The member order matches the values of Corner, which lets a corner serve as an index. QPointF's
// own comparison allows a small rounding difference, so equality here is not bit for bit.
struct Quad {
    QPointF c00, c10, c01, c11;
    bool operator==(const Quad&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Quad's namespace;
// otherwise a failure prints raw bytes.
void PrintTo(const Quad& q, std::ostream* os)
{
    const auto p = [](QPointF c) { return QStringLiteral("(%1, %2)").arg(c.x()).arg(c.y()).toStdString(); };
    *os << p(q.c00) << ' ' << p(q.c10) << ' ' << p(q.c01) << ' ' << p(q.c11);
}

Quad corners(const SelectionModel& s) { return {s.c00(), s.c10(), s.c01(), s.c11()}; }

// A rectangle 200 by 300 in an overlay of 320 by 460.
SelectionModel rectangle()
{
    SelectionModel s;
    s.setBounds(QRectF(0, 0, 320, 460));
    s.setCorners({50, 50}, {250, 50}, {50, 350}, {250, 350});
    return s;
}

// Has to equal the corners set in rectangle(), because the drag tests use it as the expected
// result of a refusal.
const Quad kStart{{50, 50}, {250, 50}, {50, 350}, {250, 350}};

// There is no separate flag for a refusal, so an accepted drag that ends exactly on kStart can't
// be written as a case.
struct DragCase {
    const char* what;
    Corner corner;
    QPointF proposed; // the corner's new centre
    Quad expected;    // kStart when refused
};

} // namespace

TEST(SelectionModel, RectangleDragsKeepTheBandAndTheBoundsAndMoveTheNeighbours)
{
    // The band is 20 wide, and its edge counts differently at the two ends. Top-left must stay
    // below 250 - 20 = 230 across and 350 - 20 = 330 down, so 230 is refused and 229 taken.
    // Bottom-right may sit exactly on 50 + 20 = 70, but 69.9 is refused. The bounds differ too:
    // top-left may touch 0, while bottom-right must stay short of 320 and 460.
    const DragCase cases[] = {
        {"top-left into the band, across", Corner::TopLeft, {231, 50}, kStart},
        {"top-left on the band's edge", Corner::TopLeft, {230, 60}, kStart},
        {"top-left into the band, down", Corner::TopLeft, {60, 331}, kStart},
        {"top-left past the overlay's left", Corner::TopLeft, {-1, 60}, kStart},
        {"top-left just outside the band", Corner::TopLeft, {229, 329}, {{229, 329}, {250, 329}, {229, 350}, {250, 350}}},
        {"top-left on the overlay's corner", Corner::TopLeft, {0, 0}, {{0, 0}, {250, 0}, {0, 350}, {250, 350}}},
        {"bottom-right on the right edge", Corner::BottomRight, {320, 300}, kStart},
        {"bottom-right on the bottom edge", Corner::BottomRight, {200, 460}, kStart},
        {"bottom-right beyond both", Corner::BottomRight, {400, 500}, kStart},
        {"bottom-right just inside", Corner::BottomRight, {319.5, 459.5}, {{50, 50}, {319.5, 50}, {50, 459.5}, {319.5, 459.5}}},
        {"bottom-right on c00 + 20", Corner::BottomRight, {70, 70}, {{50, 50}, {70, 50}, {50, 70}, {70, 70}}},
        {"bottom-right short of c00 + 20", Corner::BottomRight, {69.9, 70}, kStart},
        {"top-right", Corner::TopRight, {260, 30}, {{50, 30}, {260, 30}, {50, 350}, {260, 350}}},
        {"top-right into the band", Corner::TopRight, {69, 30}, kStart},
        {"bottom-left", Corner::BottomLeft, {40, 360}, {{40, 50}, {250, 50}, {40, 360}, {250, 360}}},
        {"bottom-left into the band", Corner::BottomLeft, {40, 69}, kStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SelectionModel s = rectangle();
        const QPointF from = s.corner(c.corner);
        // drag takes a displacement, not a position, so the corner's present place is subtracted
        // from the proposed centre.
        EXPECT_EQ(s.drag(c.corner, c.proposed - from), c.expected != kStart);
        EXPECT_EQ(corners(s), c.expected);
        EXPECT_TRUE(s.isRectangle());
    }
}

TEST(SelectionModel, TrapezoidCornersStayOnTheirSideAndInOrder)
{
    // Two rules apply here. A corner may reach the line through its two neighbours but not cross
    // it: top-left is taken at (150, 200) and refused at (151, 200). It must also stay strictly
    // short of the neighbour's coordinate: x = 249 passes and 250 does not. The last case lies
    // outside the overlay and is still accepted, unlike in rectangle mode.
    struct Case {
        const char* what;
        Corner corner;
        QPointF proposed;
        bool accepted;
    };
    // The square's diagonals: c01-c10 through (150, 200), as is c00-c11.
    const Case cases[] = {
        {"top-left on its neighbours' line", Corner::TopLeft, {150, 200}, true},
        {"top-left beyond it", Corner::TopLeft, {151, 200}, false},
        {"top-left at the top-right's x", Corner::TopLeft, {250, 40}, false},
        {"top-left short of it", Corner::TopLeft, {249, 40}, true},
        {"top-left at the bottom-left's y", Corner::TopLeft, {40, 350}, false},
        {"top-left short of it", Corner::TopLeft, {40, 349}, true},
        {"bottom-right on its neighbours' line", Corner::BottomRight, {150, 200}, true},
        {"bottom-right beyond it", Corner::BottomRight, {149, 200}, false},
        {"bottom-right at the bottom-left's x", Corner::BottomRight, {50, 400}, false},
        {"bottom-right at the top-right's y", Corner::BottomRight, {300, 50}, false},
        {"top-right on its neighbours' line", Corner::TopRight, {150, 200}, true},
        {"top-right beyond it", Corner::TopRight, {149, 200}, false},
        {"top-right at the top-left's x", Corner::TopRight, {50, 20}, false},
        {"top-right short of it", Corner::TopRight, {51, 20}, true},
        {"top-right at the bottom-right's y", Corner::TopRight, {260, 350}, false},
        {"bottom-left on its neighbours' line", Corner::BottomLeft, {150, 200}, true},
        {"bottom-left beyond it", Corner::BottomLeft, {151, 200}, false},
        {"bottom-left at the bottom-right's x", Corner::BottomLeft, {250, 360}, false},
        {"bottom-left at the top-left's y", Corner::BottomLeft, {40, 50}, false},
        {"bottom-left outside the overlay", Corner::BottomLeft, {-40, 500}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SelectionModel s = rectangle();
        s.toggleMode();
        ASSERT_FALSE(s.isRectangle());
        Quad expected = kStart;
        if (c.accepted) {
            // The pointers follow the order of Corner's values; only the dragged corner changes,
            // since a trapezoid's neighbours stay put.
            QPointF* moved[] = {&expected.c00, &expected.c10, &expected.c01, &expected.c11};
            *moved[int(c.corner)] = c.proposed;
        }
        // Asked before the drag, while the corner is still at its start; an accepted drag moves it
        // and would change the question.
        EXPECT_EQ(s.accepts(c.corner, c.proposed), c.accepted);
        EXPECT_EQ(s.drag(c.corner, c.proposed - s.corner(c.corner)), c.accepted);
        EXPECT_EQ(corners(s), expected);
    }
}

TEST(SelectionModel, SideIsZeroOnTheLineAndOfOppositeSignsAcrossIt)
{
    const QPointF a(0, 10), b(10, 0);
    EXPECT_EQ(SelectionModel::side({5, 5}, a, b), 0);
    // The product is negative whichever side counts as positive, so the test does not tie the
    // model to one sign convention.
    EXPECT_LT(SelectionModel::side({0, 0}, a, b) * SelectionModel::side({10, 10}, a, b), 0);
}

TEST(SelectionModel, TheModeSwitchKeepsATrapezoidAndSquaresARectangle)
{
    SelectionModel s = rectangle();
    s.toggleMode();
    EXPECT_EQ(corners(s), kStart);

    // Squaring takes the outermost value on each side: left min(60, 45) = 45, top min(40, 55) =
    // 40, right max(240, 260) = 260, bottom max(330, 350) = 350.
    s.setCorners({60, 40}, {240, 55}, {45, 330}, {260, 350});
    s.toggleMode();
    EXPECT_TRUE(s.isRectangle());
    EXPECT_EQ(corners(s), (Quad{{45, 40}, {260, 40}, {45, 350}, {260, 350}}));

    // The other way round: each side takes its outer corner, not a given one.
    s.toggleMode();
    s.setCorners({45, 55}, {260, 40}, {60, 350}, {240, 330});
    s.toggleMode();
    EXPECT_EQ(corners(s), (Quad{{45, 40}, {260, 40}, {45, 350}, {260, 350}}));
}

TEST(SelectionModel, PlacementInsetsTheImagesCornersAndTheResetDoesNot)
{
    struct Case {
        const char* what;
        bool reset;
        QSizeF image;
        double scale;
        QPointF offset;
        Quad expected;
    };
    // A corner in the view is the image's corner times the scale, minus the scroll offset; initial
    // placement also moves it inward by 10. Fitted: 1000 * 0.31 = 310, less 10 is 300. Scrolled:
    // the left is 0 + 10 - 5 = 5 and the top 0 + 10 + 7 = 17, as the vertical offset is negative.
    // A reset may leave corners outside the view, such as 0 - 300 = -300.
    const Case cases[] = {
        {"placed, fitted", false, {1000, 800}, 0.31, {0, 0}, {{10, 10}, {300, 10}, {10, 238}, {300, 238}}},
        {"placed, scrolled", false, {200, 100}, 1, {5, -7}, {{5, 17}, {185, 17}, {5, 97}, {185, 97}}},
        {"reset, fitted", true, {1000, 800}, 0.31, {0, 0}, {{0, 0}, {310, 0}, {0, 248}, {310, 248}}},
        {"reset, larger than the view and scrolled", true, {2000, 1500}, 1, {300, 200},
         {{-300, -200}, {1700, -200}, {-300, 1300}, {1700, 1300}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SelectionModel s = rectangle();
        if (c.reset)
            s.reset(c.image, c.scale, c.offset);
        else
            s.placeInitially(c.image, c.scale, c.offset);
        const Quad got = corners(s);
        const std::pair<QPointF, QPointF> pairs[] = {
            {got.c00, c.expected.c00}, {got.c10, c.expected.c10}, {got.c01, c.expected.c01}, {got.c11, c.expected.c11}};
        for (const auto& [g, e] : pairs) {
            // Products such as 1000 * 0.31 need not be exact in binary, hence the tolerance.
            EXPECT_NEAR(g.x(), e.x(), 1e-9);
            EXPECT_NEAR(g.y(), e.y(), 1e-9);
        }
    }
}

TEST(SelectionModel, TheCropMeasuresItsSidesInWholePointsBeforeZooming)
{
    SelectionModel s;
    s.setCorners({10.7, 20.2}, {110.2, 20.2}, {10.7, 80.9}, {110.2, 80.9});
    // The origin keeps its fraction: (10.7 + 4) / 0.5 = 29.4 and (20.2 + 6) / 0.5 = 52.4. The
    // sides are cut before the division; dividing first would give a width of 199 instead of 198.
    const QRectF crop = s.cropRect(0.5, {4, 6});
    EXPECT_DOUBLE_EQ(crop.x(), 29.4);
    EXPECT_DOUBLE_EQ(crop.y(), 52.4);
    EXPECT_DOUBLE_EQ(crop.width(), 198);  // 99.5 cut to 99
    EXPECT_DOUBLE_EQ(crop.height(), 120); // 60.7 cut to 60

    // A difference below zero is cut toward zero, then made positive.
    s.setCorners({100.6, 90.8}, {50.2, 90.8}, {100.6, 40.1}, {50.2, 40.1});
    // 50.2 - 100.6 = -50.4 and 40.1 - 90.8 = -50.7 both become 50; rounding down would give 51.
    const QRectF reversed = s.cropRect(1, {0, 0});
    EXPECT_DOUBLE_EQ(reversed.width(), 50);
    EXPECT_DOUBLE_EQ(reversed.height(), 50);

    // Corners are not cut to whole points: top-right is (50.2 + 4) / 0.5 = 108.4 across and (90.8
    // + 6) / 0.5 = 193.6 down.
    const auto points = s.cornersInImage(0.5, {4, 6});
    EXPECT_EQ(points[int(Corner::TopRight)], QPointF(108.4, 193.6));
    EXPECT_EQ(points[int(Corner::BottomLeft)], QPointF(209.2, 92.2));
}
