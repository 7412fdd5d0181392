// Animations played at their full length, with completions that remove, delete or outlive the
// views they moved.
#include "platform/ui/View.h"
#include "support/Touch.h"

#include <QPointer>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

using ui::RectMake;

namespace {

class ViewAnimationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Animations have to take real time here, or the start frame could not be observed and
        // nothing could be deleted midway.
        ui::View::setAnimationsInstant(false);
        root = std::make_unique<ui::View>(RectMake(0, 0, 320, 480));
        root->show();
        testsupport::processEvents();
    }
    void TearDown() override
    {
        // The views go first, and the events they leave behind run before the next test starts.
        root.reset();
        testsupport::processEvents();
    }

    // Turns the run loop until `done`, then once more with the deferred deletes.
    static bool runUntil(const std::function<bool()>& done)
    {
        const bool reached = testsupport::waitUntil(done);
        testsupport::processEvents();
        return reached;
    }

    std::unique_ptr<ui::View> root;
};

TEST_F(ViewAnimationTest, ACompletionMayRemoveOrDeleteTheViewsItMoved)
{
    enum class Changes { Frame, FrameAlphaAndTurn };
    enum class Gone { Removed, SuperviewDeleted };
    struct Case {
        const char* name;
        Changes changes;
        double delay;
        Gone gone;
    };
    const Case cases[] = {
        {"frame, removed", Changes::Frame, 0, Gone::Removed},
        {"frame, alpha and turn, removed", Changes::FrameAlphaAndTurn, 0, Gone::Removed},
        {"after a delay, removed", Changes::FrameAlphaAndTurn, 0.05, Gone::Removed},
        {"frame, alpha and turn, superview deleted", Changes::FrameAlphaAndTurn, 0, Gone::SuperviewDeleted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* holder = new ui::View(RectMake(0, 0, 200, 200));
        root->addSubview(holder);
        auto* view = new ui::View(RectMake(10, 10, 40, 40));
        holder->addSubview(view);
        // A QPointer turns null when its object is destroyed, so these tell later whether each
        // view is still alive without touching a dangling pointer.
        QPointer<ui::View> moved = view, superview = holder;
        const ui::Rect target = RectMake(100, 120, 10, 10);
        int completions = 0;
        std::optional<ui::Rect> frameAtEnd;
        ui::View::animate(
            0.15,
            [&] {
                view->setFrame(target);
                if (c.changes == Changes::FrameAlphaAndTurn) {
                    view->setAlpha(0.5);
                    // A half turn leaves the bounding box of a rectangle as it was, so the end
                    // frame can be compared with the target in every case.
                    view->setRotation(M_PI);
                }
            },
            [&, moved, superview](bool finished) {
                ++completions;
                EXPECT_TRUE(finished);
                // Read before anything is removed, since the view may be gone by the end of this
                // callback.
                frameAtEnd = moved ? std::optional(moved->frame()) : std::nullopt;
                if (c.gone == Gone::Removed && moved)
                    moved->removeFromSuperview(); // the result dropped: deleted here
                else if (superview)
                    delete superview.data();
            },
            c.delay);
        // The call returns with the view still at its start; the target is reached only as the
        // event loop runs.
        EXPECT_EQ(view->frame(), RectMake(10, 10, 40, 40)) << "it moves over the duration";
        ASSERT_TRUE(runUntil([&] { return completions > 0; }));
        EXPECT_EQ(frameAtEnd, target);
        EXPECT_TRUE(moved.isNull());
        EXPECT_EQ(superview.isNull(), c.gone == Gone::SuperviewDeleted);
        // The condition never holds, so this just runs the loop for 100 ms more, giving a second
        // completion or a step on a deleted view time to surface.
        testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(100));
        testsupport::processEvents();
        EXPECT_EQ(completions, 1);
        // Frees the holder where only the moved view was removed. Where the completion deleted it,
        // the pointer is null and the delete does nothing.
        delete superview.data();
    }
}

TEST_F(ViewAnimationTest, AViewDeletedMidwayEndsItsAnimationsUnfinished)
{
    auto* view = new ui::View(RectMake(10, 10, 40, 40));
    root->addSubview(view);
    QList<bool> completions;
    ui::View::animate(
        10, [view] { view->setFrame(RectMake(200, 200, 40, 40)); }, [&](bool finished) { completions << finished; });
    // Gives the animation a turn of the event loop before its view is deleted.
    testsupport::processEvents();
    delete view;
    ASSERT_TRUE(runUntil([&] { return !completions.isEmpty(); })) << "without waiting out the ten seconds";
    // One completion is expected, reporting false: deleting the view ends the animation early but
    // doesn't swallow the callback.
    EXPECT_EQ(completions, QList<bool>{false});
}

} // namespace
