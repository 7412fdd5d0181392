// The image viewer's rules: which items a step visits, what the idle tick does, the zoom range.
#include "preview/PreviewImageModel.h"

#include <QList>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using preview::PreviewImageModel;
using preview::TickAction;
using preview::ZoomRange;

// The predicate keeps its own copy of the list, because callers pass temporaries that are gone by
// the time the model asks it about an item.
PreviewImageModel modelOver(const QList<bool>& visited, int index)
{
    return PreviewImageModel(int(visited.size()), [visited](int i) { return visited.at(i); }, index);
}

TEST(PreviewImageModelTest, PictureExtensionsAreExactAndLowerCase)
{
    for (const char* ext : {"jpg", "gif", "tif", "tiff", "jpeg", "bmp", "png"})
        EXPECT_TRUE(preview::isPictureExtension(QString::fromLatin1(ext))) << ext;
    for (const char* ext : {"JPG", "Png", "txt", "", "webp", "jpg "})
        EXPECT_FALSE(preview::isPictureExtension(QString::fromLatin1(ext))) << ext;
}

TEST(PreviewImageModelTest, StepsSkipWhatIsNotVisitedBothWays)
{
    // a.png, b.txt, c.jpg
    PreviewImageModel model = modelOver({true, false, true}, 0);
    EXPECT_FALSE(model.isBackwardAvailable());
    EXPECT_EQ(model.forwardIndex(), 2);
    ASSERT_TRUE(model.stepForward());
    EXPECT_EQ(model.index(), 2);
    EXPECT_FALSE(model.isForwardAvailable());
    // A step with nowhere to go returns false and leaves the index where it was.
    EXPECT_FALSE(model.stepForward());
    EXPECT_EQ(model.index(), 2);
    ASSERT_TRUE(model.stepBackward());
    EXPECT_EQ(model.index(), 0);
    EXPECT_FALSE(model.stepBackward());
}

TEST(PreviewImageModelTest, ListsWithNothingElseToVisit)
{
    EXPECT_FALSE(modelOver({true}, 0).isForwardAvailable());
    // Items exist on both sides of index 1, but neither is visited, so a step needs more than an
    // index within bounds.
    const PreviewImageModel onlyOthers = modelOver({false, true, false}, 1);
    EXPECT_FALSE(onlyOthers.isForwardAvailable());
    EXPECT_FALSE(onlyOthers.isBackwardAvailable());
}

TEST(PreviewImageModelTest, IdleTicksHideTheBarsOnTheNinthAndKeepHidingThem)
{
    PreviewImageModel model = modelOver({true, true}, 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(model.tick(), TickAction::None) << i;
    EXPECT_EQ(model.tick(), TickAction::HideBars);
    // Hiding the bars does not restart the count: the tenth tick asks for it again.
    EXPECT_EQ(model.tick(), TickAction::HideBars);
    EXPECT_EQ(model.index(), 0);
}

TEST(PreviewImageModelTest, SlideShowChangesEveryNineTicksAndStopsAtTheLast)
{
    PreviewImageModel model = modelOver({true, false, true, true}, 0);
    model.setPlaying(true);
    QList<int> changedAt;
    for (int tick = 1; tick <= 60; ++tick)
        if (model.tick() == TickAction::NextSlide)
            changedAt.append(tick);
    // Tick 9 goes from 0 to 2, passing over the unvisited 1, and tick 18 goes from 2 to 3. The
    // other 42 ticks find nothing ahead and report no slide.
    EXPECT_EQ(changedAt, (QList<int>{9, 18}));
    EXPECT_EQ(model.index(), 3);
    // Running out of pictures does not end the playing state.
    EXPECT_TRUE(model.isPlaying());
}

TEST(PreviewImageModelTest, AStepRestartsTheIdleCount)
{
    PreviewImageModel model = modelOver({true, true}, 0);
    for (int i = 0; i < 8; ++i)
        model.tick();
    // Without the restart the next tick would be the ninth and would hide the bars.
    ASSERT_TRUE(model.stepForward());
    EXPECT_EQ(model.idleTicks(), 0);
    EXPECT_EQ(model.tick(), TickAction::None);
}

TEST(PreviewImageModelTest, ZoomRangeFitsLargePicturesAndPinsSmallOnes)
{
    const ZoomRange large = preview::zoomRangeFor(QSizeF(320, 480), QSizeF(1600, 1200), 1.0);
    // The width allows 320 / 1600 = 0.2 and the height 480 / 1200 = 0.4; the smaller one fits both
    // sides.
    EXPECT_DOUBLE_EQ(large.minimum, 0.2);
    EXPECT_DOUBLE_EQ(large.maximum, 1.0);
    const ZoomRange small = preview::zoomRangeFor(QSizeF(320, 480), QSizeF(100, 50), 1.0);
    // The ratios here are 3.2 and 9.6, but the minimum is held at the maximum, so a small picture
    // is not enlarged.
    EXPECT_DOUBLE_EQ(small.minimum, 1.0);
    EXPECT_DOUBLE_EQ(small.maximum, 1.0);
    // The last argument divides the maximum: 1 / 2.0 = 0.5.
    EXPECT_DOUBLE_EQ(preview::zoomRangeFor(QSizeF(320, 480), QSizeF(1600, 1200), 2.0).maximum, 0.5);
    // An empty picture gives no ratio to work with, and the range stays at 1.0.
    EXPECT_DOUBLE_EQ(preview::zoomRangeFor(QSizeF(320, 480), QSizeF(0, 0), 1.0).minimum, 1.0);
}

TEST(PreviewImageModelTest, ZoomAfterRotationStaysInTheNewRange)
{
    const ZoomRange portrait{0.2, 1.0};
    const ZoomRange landscape{0.3, 1.0};
    EXPECT_DOUBLE_EQ(preview::zoomAfterRotation(0.2, portrait, landscape), 0.3);   // at its smallest
    EXPECT_DOUBLE_EQ(preview::zoomAfterRotation(0.25, portrait, landscape), 0.3);  // pinned up
    EXPECT_DOUBLE_EQ(preview::zoomAfterRotation(0.7, portrait, landscape), 0.7);
    // Clamping alone would keep 0.3, which lies inside the portrait range. A zoom at the old
    // minimum moves to the new minimum instead.
    EXPECT_DOUBLE_EQ(preview::zoomAfterRotation(0.3, landscape, portrait), 0.2);   // smallest again
    EXPECT_DOUBLE_EQ(preview::zoomAfterRotation(1.0, landscape, ZoomRange{0.1, 0.5}), 0.5);
}

TEST(PreviewImageModelTest, DoubleTapTogglesBetweenTheLimits)
{
    EXPECT_EQ(preview::doubleTapZoom(0.2, ZoomRange{0.2, 1.0}), 1.0);
    EXPECT_EQ(preview::doubleTapZoom(0.6, ZoomRange{0.2, 1.0}), 1.0);
    EXPECT_EQ(preview::doubleTapZoom(1.0, ZoomRange{0.2, 1.0}), 0.2);
    // This is the largest double below 1.0. An exact comparison would take it for a zoom below the
    // limit and answer 1.0 again.
    EXPECT_EQ(preview::doubleTapZoom(std::nextafter(1.0, 0.0), ZoomRange{0.2, 1.0}), 0.2) << "a glide's rounding";
    // With equal limits there is nothing to toggle, so no zoom is returned.
    EXPECT_EQ(preview::doubleTapZoom(1.0, ZoomRange{1.0, 1.0}), std::nullopt);
}

} // namespace
