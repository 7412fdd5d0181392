// The palette's two faces: the colour a text view paints and the digits an HTML page carries.
#include "preview/UIColorIndex.h"

#include <gtest/gtest.h>

namespace {

// Checks that an index gives both a paint colour and a string of HTML digits, and what indexes off
// the palette give.
TEST(UIColorIndexTest, EachIndexAnswersItsColourAndItsDigits)
{
    // The digits do not follow from the colour: index 3 paints 0.6, 0.4, 0.2, which would be
    // 996633, yet its digits are 804000.
    const struct {
        int index;
        QColor colour;
        const char* hex;
    } cases[] = {
        {0, QColor(0, 0, 0, 0), "000000"},
        {1, QColor(0, 0, 0), "000000"},
        {3, QColor::fromRgbF(0.6f, 0.4f, 0.2f), "804000"},
        {7, QColor::fromRgbF(1, 0.5f, 0), "FF8040"},
        {8, QColor::fromRgbF(0.5f, 0, 0.5f), "8E35EF"},
        {10, QColor(255, 255, 0), "FFFF00"},
        {11, QColor(255, 255, 255), "FFFFFF"},
        {18, QColor::fromRgbF(0.8f, 0.8f, 0.8f), "CCCCCC"},
        {19, QColor::fromRgbF(0.6f, 0.6f, 0.6f), "999999"},
        {20, QColor(0, 0, 0, 0), "000000"},
        {-1, QColor(0, 0, 0, 0), "000000"},
    };
    for (const auto& c : cases) {
        // rgba() includes alpha, which alone tells the clear index 0 from the black index 1.
        EXPECT_EQ(UIColor_Index::getColorForIndex(c.index).rgba(), c.colour.rgba()) << c.index;
        EXPECT_EQ(UIColor_Index::getHexColorForIndex(c.index), c.hex) << c.index;
    }
}

} // namespace
