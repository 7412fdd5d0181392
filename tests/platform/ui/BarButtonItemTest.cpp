// System items that the platform shows as pictures carry drawn icons, not text symbols.
#include "platform/ui/BarButtonItem.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// The share of the icon's pixels that are inked (not transparent).
double inked(const QImage& bitmap)
{
    const QImage argb = bitmap.convertToFormat(QImage::Format_ARGB32);
    int ink = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            ink += qAlpha(argb.pixel(x, y)) > 128;
    return double(ink) / (argb.width() * argb.height());
}

TEST(BarButtonItem, picturedSystemItemsCarryIconsOfTheirOwn)
{
    const struct {
        BarButtonSystemItem item;
        const char* name;
    } items[] = {
        {BarButtonSystemItem::Action, "Action"},
        {BarButtonSystemItem::Reply, "Reply"},
        {BarButtonSystemItem::Compose, "Compose"},
        {BarButtonSystemItem::Camera, "Camera"},
    };
    QList<QImage> seen;
    for (const auto& c : items) {
        SCOPED_TRACE(c.name);
        const graphics::Image icon = BarButtonItem::withSystemItem(c.item, nullptr, {})->image();
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.size(), QSizeF(22, 22));
        const QImage bitmap = icon.uprightBitmap();
        EXPECT_GT(inked(bitmap), 0.1);
        EXPECT_LT(inked(bitmap), 0.6);
        EXPECT_EQ(qAlpha(bitmap.pixel(0, 0)), 0) << "a corner is inked";
        EXPECT_FALSE(seen.contains(bitmap)) << "the same picture as another item";
        seen.append(bitmap);
    }
    // Items with words keep them.
    EXPECT_TRUE(BarButtonItem::withSystemItem(BarButtonSystemItem::Done, nullptr, {})->image().isNull());
}

} // namespace
