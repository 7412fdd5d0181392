// The bare slider under touches: where along its frame's width it was touched, one event per
// touch, none for a value set in code.
#include "preview/VerticalSlider.h"

#include "support/Touch.h"

#include <gtest/gtest.h>

namespace {

TEST(VerticalSliderTest, ATouchGivesItsPlaceAlongTheWidthAndOneEvent)
{
    VerticalSlider slider(ui::RectMake(0, 0, 200, 40));
    slider.show();
    int events = 0;
    slider.addTarget(nullptr, [&](ui::Control&) { ++events; }, ui::ControlEventValueChanged);

    struct Case {
        int x;
        float value;
    };
    // Moves keep going to the control that was pressed, wherever they are.
    testsupport::press(&slider, QPoint(100, 20));
    EXPECT_FLOAT_EQ(slider.value(), 0.5f);
    EXPECT_EQ(events, 1);
    for (const Case c : {Case{-30, 0.0f}, Case{50, 0.25f}, Case{260, 1.0f}, Case{200, 1.0f}, Case{0, 0.0f}}) {
        SCOPED_TRACE(c.x);
        const int before = events;
        testsupport::move(&slider, QPoint(c.x, 20));
        EXPECT_FLOAT_EQ(slider.value(), c.value);
        EXPECT_EQ(events, before + 1);
    }
    testsupport::release(&slider, QPoint(0, 20));

    const int before = events;
    slider.setValue(0.75f);
    slider.setValue(0.3f, true);
    EXPECT_FLOAT_EQ(slider.value(), 0.3f);
    EXPECT_EQ(events, before);
}

} // namespace
