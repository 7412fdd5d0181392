/*
 * Drives a scroll view with synthetic drags, wheel events and direct calls, then checks where the
 * content comes to rest and which delegate calls were made. The fixture puts one 320 by 480 scroll
 * view in a root view of the same size and attaches a recorder that logs callbacks as short words
 * in order. Each test sets the content size first, since the limits of the offset follow from it.
 * Animations are instant, so a drag or an animated call has reached its end once the events have
 * been processed.
 */
#include "platform/ui/ScrollView.h"

#include "platform/ui/ImageView.h"
#include "support/Touch.h"

#include <QApplication>
#include <QWheelEvent>
#include <gtest/gtest.h>

using ui::Point;
using ui::RectMake;
using ui::ScrollView;
using ui::Size;

namespace {

// Logs the callbacks in the order they arrive, so tests can check the first, the last or the whole
// list. It also supplies the view to zoom; while `zooming` is null there is none and the scale
// stays at 1.
class Recorder : public ui::ScrollViewDelegate {
public:
    ui::View* zooming = nullptr;
    QStringList calls;
    double endScale = 0;

    void scrollViewDidScroll(ScrollView&) override { calls << "scroll"; }
    void scrollViewWillBeginDragging(ScrollView&) override { calls << "willDrag"; }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override
    {
        // The plus sign keeps the `decelerate` flag in the log: "endDrag+" means the content goes
        // on moving after the release, "endDrag" that it rests at once.
        calls << (decelerate ? "endDrag+" : "endDrag");
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { calls << "endDecelerating"; }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { calls << "endAnimation"; }
    ui::View* viewForZoomingInScrollView(ScrollView&) override { return zooming; }
    void scrollViewDidEndZooming(ScrollView&, ui::View*, double scale) override
    {
        calls << "endZoom";
        endScale = scale;
    }
};

class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::View::setAnimationsInstant(true);
        root = std::make_unique<ui::View>(RectMake(0, 0, 320, 480));
        scroll = new ScrollView(RectMake(0, 0, 320, 480));
        root->addSubview(scroll);
        scroll->setDelegate(&recorder);
        root->show();
        testsupport::processEvents();
    }
    void TearDown() override
    {
        // The delegate is detached before the members are destroyed, so no late callback is
        // logged.
        scroll->setDelegate(nullptr);
        ui::View::setAnimationsInstant(false);
    }

    // The points are in the scroll view's widget coordinates, which do not move with the content.
    // Dragging up raises the offset: from y 400 to y 100 adds 300. The halfway move makes the drag
    // arrive in two steps.
    void drag(QPoint from, QPoint to)
    {
        testsupport::press(scroll, from);
        testsupport::move(scroll, (from + to) / 2);
        testsupport::move(scroll, to);
        testsupport::release(scroll, to);
        testsupport::processEvents();
    }

    // `dy` is the wheel's angle in eighths of a degree, so 120 is one notch of a common mouse, and
    // a negative value scrolls towards the end. The pixel delta stays empty, which leaves the
    // angle to decide the distance.
    void wheel(int dy, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPoint at = QPoint(160, 240))
    {
        QWheelEvent event(QPointF(at), QPointF(scroll->mapToGlobal(at)), QPoint(), QPoint(0, dy), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        // sendEvent delivers the event before it returns, so tests can check the offset straight
        // after the call.
        QApplication::sendEvent(scroll, &event);
    }

    // Declared before `root`, the recorder is destroyed after it and so outlives the views that
    // call it.
    Recorder recorder;
    std::unique_ptr<ui::View> root;
    ScrollView* scroll = nullptr;
};

TEST_F(ScrollViewTest, TheOffsetIsTheBoundsOriginAndMovesTheSubviews)
{
    auto* row = new ui::View(RectMake(0, 300, 320, 50));
    scroll->addSubview(row);
    scroll->setContentSize(Size(320, 1000));
    scroll->setContentOffset(Point(0, 250));
    EXPECT_EQ(scroll->contentOffset(), Point(0, 250));
    EXPECT_EQ(scroll->bounds(), RectMake(0, 250, 320, 480));
    EXPECT_EQ(row->frame(), RectMake(0, 300, 320, 50)) << "frames stay in content coordinates";
    // The widget geometry is the frame less the offset: 300 - 250 = 50.
    EXPECT_EQ(row->geometry(), QRect(0, 50, 320, 50));
    EXPECT_EQ(scroll->childAt(QPoint(10, 60)), row);
    // Converted to the scroll view, a point is in content coordinates (300); converted to the
    // root, it is where it appears on screen (50).
    EXPECT_EQ(row->convertPointToView(Point(0, 0), scroll), Point(0, 300));
    EXPECT_EQ(row->convertPointToView(Point(0, 0), root.get()), Point(0, 50));
    // Setting the content size reports nothing; the one change of offset gives the one entry.
    EXPECT_EQ(recorder.calls, QStringList{"scroll"});

    // A subview added or moved later lands where the offset puts it.
    auto* later = new ui::View(RectMake(0, 600, 10, 10));
    scroll->addSubview(later);
    // 600 - 250 = 350, although the offset was set before this view was added.
    EXPECT_EQ(later->geometry().top(), 350);
    row->setFrame(RectMake(0, 260, 320, 50));
    EXPECT_EQ(row->geometry().top(), 10);

    scroll->setContentOffset(Point(0, 100), true);
    testsupport::processEvents();
    // The row's frame now starts at 260, so an offset of 100 puts it at 160.
    EXPECT_EQ(row->geometry().top(), 160);
    EXPECT_EQ(recorder.calls.last(), "endAnimation");
}

TEST_F(ScrollViewTest, ADragScrollsAndSpringsBackInsideTheContent)
{
    // A picture that takes touches but does nothing with them lets the scroll view have them.
    auto* picture = new ui::ImageView(RectMake(0, 0, 320, 1000));
    picture->setUserInteractionEnabled(true);
    scroll->addSubview(picture);
    scroll->setContentSize(Size(320, 1000));

    drag(QPoint(100, 400), QPoint(100, 100));
    EXPECT_EQ(scroll->contentOffset(), Point(0, 300)) << "sideways content does not move";
    EXPECT_EQ(recorder.calls.first(), "willDrag");
    EXPECT_EQ(recorder.calls.last(), "endDrag");

    // Pulled past the end, it stretches, then comes back to the last screenful.
    recorder.calls.clear();
    // The offset starts at 300, and 400 more would make 700. The furthest resting place is 1000 -
    // 480 = 520, so the content springs back by 180 and the drag ends with deceleration.
    drag(QPoint(100, 400), QPoint(100, 0));
    EXPECT_EQ(scroll->contentOffset(), Point(0, 520));
    EXPECT_TRUE(recorder.calls.contains("endDrag+"));
    EXPECT_EQ(recorder.calls.last(), "endDecelerating");

    // Without bouncing the content stops at its edge; without scrolling it does not move.
    scroll->setBounces(false);
    // From 520 the drag takes off 300 and lands at 220, inside the range of 0 to 520.
    drag(QPoint(100, 100), QPoint(100, 400));
    EXPECT_EQ(scroll->contentOffset(), Point(0, 220));
    scroll->setScrollEnabled(false);
    drag(QPoint(100, 100), QPoint(100, 400));
    EXPECT_EQ(scroll->contentOffset(), Point(0, 220));
}

TEST_F(ScrollViewTest, PagingRestsOnWholePagesForDragsAndTheWheel)
{
    scroll->setContentSize(Size(3 * 320, 480));
    scroll->setPagingEnabled(true);
    // The content is three pages of 320. The drag moves it by 200, more than half a page (160), so
    // it settles on the second page.
    drag(QPoint(300, 200), QPoint(100, 200));
    EXPECT_EQ(scroll->contentOffset(), Point(320, 0));
    // Pulling back by 100 gives 220, which is still nearer to 320 than to 0.
    drag(QPoint(100, 200), QPoint(200, 200));
    EXPECT_EQ(scroll->contentOffset(), Point(320, 0)) << "less than half a page goes back";
    // One notch turns one whole page. The content is no taller than the view, so the vertical
    // wheel moves it sideways.
    wheel(-120);
    EXPECT_EQ(scroll->contentOffset(), Point(640, 0));
    // 640 is already the last page (960 - 320), so a further notch changes nothing.
    wheel(-120);
    EXPECT_EQ(scroll->contentOffset(), Point(640, 0));
}

TEST_F(ScrollViewTest, TheWheelScrollsWithinTheContentAndInsets)
{
    scroll->setContentSize(Size(320, 600));
    scroll->setContentInset(ui::EdgeInsetsMake(44, 0, 0, 0));
    // A notch is worth 40 points.
    wheel(-120);
    EXPECT_EQ(scroll->contentOffset(), Point(0, 40));
    // Ten notches would add 400, but the offset stops at 600 - 480 = 120.
    wheel(-1200);
    EXPECT_EQ(scroll->contentOffset(), Point(0, 120));
    // The way back would end at 120 - 400 = -280. The top inset of 44 lowers the limit from 0 to
    // -44, and the offset stops there.
    wheel(1200);
    EXPECT_EQ(scroll->contentOffset(), Point(0, -44));
}

TEST_F(ScrollViewTest, ZoomScalesTheZoomingViewWithinItsLimits)
{
    auto* image = new ui::ImageView(RectMake(0, 0, 1000, 500));
    scroll->addSubview(image);
    scroll->setContentSize(Size(1000, 500));

    // Without a zooming view nothing zooms.
    scroll->setZoomScale(0.5);
    EXPECT_EQ(scroll->zoomScale(), 1);

    recorder.zooming = image;
    // At 0.32 the picture, 1000 wide, just fills the view's width of 320.
    scroll->setMinimumZoomScale(0.32);
    scroll->setMaximumZoomScale(1);
    scroll->setZoomScale(0.5);
    EXPECT_EQ(scroll->zoomScale(), 0.5);
    EXPECT_EQ(image->frame(), RectMake(0, 0, 500, 250));
    EXPECT_EQ(scroll->contentSize(), Size(500, 250));
    EXPECT_FALSE(recorder.calls.contains("endZoom")) << "only an animated zoom reports its end";

    // Scales outside the limits are clamped, not refused: 0.1 becomes 0.32, and 5 below becomes 1.
    scroll->setZoomScale(0.1);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 0.32);
    EXPECT_NEAR(image->frame().width(), 320, 1e-9);
    scroll->setZoomScale(5);
    EXPECT_EQ(scroll->zoomScale(), 1);
    EXPECT_EQ(image->frame().size(), Size(1000, 500));

    // A rectangle of the picture is brought to the middle, as far as the content allows.
    scroll->setZoomScale(0.32);
    // The rectangle is in the picture's unscaled coordinates. Its width of 320 fills the view at
    // scale 1, which is also the maximum. Its centre (560, 180) asks for the offset (400, -60),
    // and the negative y is raised to 0.
    scroll->zoomToRect(RectMake(400, 100, 320, 160), true);
    testsupport::processEvents();
    EXPECT_EQ(scroll->zoomScale(), 1);
    EXPECT_EQ(scroll->contentOffset(), Point(400, 0)) << "no higher than the content's top";
    EXPECT_EQ(recorder.calls.last(), "endZoom");
    EXPECT_EQ(recorder.endScale, 1);
}

TEST_F(ScrollViewTest, CtrlWheelZoomsAboutThePointer)
{
    auto* image = new ui::ImageView(RectMake(0, 0, 1000, 1000));
    scroll->addSubview(image);
    scroll->setContentSize(Size(1000, 1000));
    recorder.zooming = image;
    scroll->setMinimumZoomScale(0.25);
    scroll->setMaximumZoomScale(2);
    scroll->setContentOffset(Point(100, 100));

    // The pointer is at (200, 200) in the widget, so adding the offset gives the content point
    // (300, 300). At scale 1 that is also the point in the picture.
    const Point under = image->convertPointFromView(scroll->contentOffset() + Point(200, 200), scroll);
    wheel(120, Qt::ControlModifier, QPoint(200, 200));
    EXPECT_NEAR(scroll->zoomScale(), 1.1, 1e-9);
    EXPECT_EQ(recorder.calls.last(), "endZoom");
    // The picture's point under the pointer stays under it.
    const Point after = scroll->contentOffset() + Point(200, 200);
    EXPECT_NEAR(after.x(), under.x() * 1.1, 1e-6);
    EXPECT_NEAR(after.y(), under.y() * 1.1, 1e-6);
}

} // namespace
