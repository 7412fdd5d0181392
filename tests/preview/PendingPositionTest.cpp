// The position a reload returns to: an offset from the slider and a stored fraction must not
// be taken for each other, whatever their size.
#include "preview/PendingPosition.h"

#include <gtest/gtest.h>

namespace {

using preview::PendingPosition;
using preview::ScrollFraction;
using preview::ScrollOffset;

// A fraction is multiplied by the page height and an offset is taken as it is: 0.25 of 5000 gives
// 1250, while 0.5 points stays 0.5. A stored number has no kind of its own: 0 means none, 0.5 and
// 1 are fractions, and 300 is an offset.
TEST(PendingPositionTest, OffsetsAndFractionsKeepTheirKind)
{
    struct Case {
        const char* what;
        PendingPosition position;
        // With height 0 the target is 0 for both kinds, even for an offset of 300.
        double height;
        double target;
    };
    const Case cases[] = {
        {"none", PendingPosition(), 5000, 0},
        {"slider at 1 pt", ScrollOffset{1}, 5000, 1},
        {"slider at half a point", ScrollOffset{0.5}, 5000, 0.5},
        {"slider at the top", ScrollOffset{0}, 5000, 0},
        {"slider further down", ScrollOffset{1200}, 5000, 1200},
        {"fraction", ScrollFraction{0.25}, 5000, 1250},
        {"whole fraction", ScrollFraction{1}, 5000, 5000},
        {"stored fraction", PendingPosition::fromStored(0.5), 4000, 2000},
        {"stored 1 is the end", PendingPosition::fromStored(1), 4000, 4000},
        {"stored offset", PendingPosition::fromStored(300), 4000, 300},
        {"stored none", PendingPosition::fromStored(0), 4000, 0},
        {"page not measured", ScrollOffset{300}, 0, 0},
        {"page not measured, fraction", ScrollFraction{0.5}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(c.position.targetOffset(c.height), c.target);
    }
    // Both of these lead to offset 0, so isNone() is what tells no position from a slider left at
    // the top.
    EXPECT_TRUE(PendingPosition::fromStored(0).isNone());
    EXPECT_FALSE(PendingPosition(ScrollOffset{0}).isNone());
}

} // namespace
