// The translation panel on its own: where the inner view sits, and which touches on the frame
// move the panel and which resize it, with the smallest size a resize leaves.
#include "preview/TranslationView.h"

#include "platform/ui/Button.h"
#include "support/Touch.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

using ui::RectMake;

class TranslationViewTest : public ::testing::Test {
protected:
    TranslationViewTest() : screen(RectMake(0, 0, 600, 600))
    {
        panel = new TranslationView(RectMake(50, 60, 200, 150));
        text = new TranslationTextView;
        panel->setContentView(text);
        screen.addSubview(panel);
        screen.show();
        testsupport::processEvents();
    }

    // Presses at `from` on the panel itself and moves by `by`, both in the panel's coordinates
    // at the press; the moves stay with the panel wherever they go, as a pressed mouse's do.
    void drag(QPoint from, QPoint by)
    {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, from + by, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + by, Qt::NoButton);
    }
    void send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), QPointF(at), panel->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(panel, &event);
    }

    ui::View screen;
    TranslationView* panel = nullptr;
    TranslationTextView* text = nullptr;
};

TEST_F(TranslationViewTest, InnerViewSitsBetweenTheTitleBarTheSidesAndTheBottomStrip)
{
    EXPECT_EQ(text->frame(), RectMake(1, 18, 198, 112)) << "laid out as soon as it is set";
    panel->setFrame(RectMake(0, 0, 300, 100));
    EXPECT_EQ(text->frame(), RectMake(1, 18, 298, 62));
    EXPECT_EQ(panel->contentView(), text);
}

TEST_F(TranslationViewTest, TheCornerResizesTheRestOfTheFrameMoves)
{
    // The buttons a screen adds sit in the bottom strip and leave these touches to the panel.
    const TranslationView::Buttons buttons = panel->addCloseAndAddButtons();
    const int w = 200, h = 150;
    struct Case {
        const char* what;
        QPoint at;
        ui::Rect after;
    } const cases[] = {
        {"corner square", {w - 10, h - 10}, RectMake(50, 60, 230, 170)},
        {"bottom strip left of the corner", {w - 19, h - 10}, RectMake(80, 80, 200, 150)},
        {"bottom strip above the corner", {w - 10, h - 19}, RectMake(80, 80, 200, 150)},
        {"title bar", {100, 5}, RectMake(80, 80, 200, 150)},
        {"left side", {0, 70}, RectMake(80, 80, 200, 150)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        panel->setFrame(RectMake(50, 60, w, h));
        drag(c.at, {30, 20});
        EXPECT_EQ(panel->frame(), c.after);
        EXPECT_EQ(text->frame(), RectMake(1, 18, c.after.width() - 2, c.after.height() - 38));
        EXPECT_EQ(buttons.add->frame().bottom(), c.after.height() - 1) << "the buttons follow the bottom edge";
    }
}

TEST_F(TranslationViewTest, AResizeBelowTheSmallestSizeIsIgnoredWhole)
{
    const QPoint corner(190, 140); // 10 in from the bottom-right corner
    // A width of 99 leaves the frame as it was, though the height would do.
    drag(corner, QPoint(99 - 200, 0));
    EXPECT_EQ(panel->frame(), RectMake(50, 60, 200, 150));
    drag(corner, QPoint(0, 79 - 150));
    EXPECT_EQ(panel->frame(), RectMake(50, 60, 200, 150));
    drag(corner, QPoint(100 - 200, 80 - 150));
    EXPECT_EQ(panel->frame(), RectMake(50, 60, 100, 80)) << "exactly the smallest size is taken";
}

TEST_F(TranslationViewTest, TouchesOnTheTextStayWithTheText)
{
    testsupport::press(panel, {100, 60});
    testsupport::move(panel, {130, 80});
    testsupport::release(panel, {130, 80});
    EXPECT_EQ(panel->frame(), RectMake(50, 60, 200, 150));
}

} // namespace
