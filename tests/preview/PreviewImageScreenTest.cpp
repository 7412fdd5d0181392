// The image viewer pushed on a real navigation stack over the application's store, showing
// pictures made by ImageMagick; its ticks come from a manual clock.
#include "core/SettingsKeysPreview.h"
#include "preview/PreviewImageViewController.h"

#include "PreviewScreenFixture.h"
#include "SlideShowFixtures.h"
#include "app/ScreenWindow.h"
#include "app/TessadriveAppDelegate.h"
#include "app/UIImageOperations.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/MyStringsExpThemes.h"
#include "core/RegisteredSettings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetsLibrary.h"
#include "platform/media/MoviePlayer.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Toolbar.h"
#include "preview/CenteredUIScrollView.h"
#include "preview/SlideShowMusicPlayer.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"
#include "support/Touch.h"

#include <QDir>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

using previewtest::alertsOnScreen;

using namespace std::chrono_literals;
using graphics::Transition;
using graphics::TransitionSubtype;
using graphics::TransitionType;

// Viewers opened here take their time from `clock`, so a tick happens when a test advances it and
// real time plays no part. They are handed the address of `list`, which each test fills before
// opening one.
class ImageViewerTest : public previewtest::StackOverStoreTest {
protected:

    // A library document whose file ImageMagick draws (none for other kinds: an empty file).
    Attachment* document(const QString& ext, const QStringList& drawing = {})
    {
        auto* made = context->insertNewObject<Attachment>();
        // The counter is raised here and used again for the creation date, so the documents of one
        // test get distinct names and dates one second apart, in the order they are made.
        made->setName(QStringLiteral("Picture %1").arg(++made_));
        made->setExt(ext);
        made->setCreated(QDateTime::fromSecsSinceEpoch(1'700'000'000 + made_, Qt::UTC));
        // EXPECT is used in this helper because the ASSERT macros return without a value, which a
        // function returning a pointer does not allow.
        EXPECT_TRUE(context->save());
        const QString path = MyStringsExp::getFilePathForAttachment(*made);
        if (drawing.isEmpty()) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            // These bytes are plain text, so a document made with a picture extension but no
            // drawing is still visited by the steps yet cannot be decoded.
            file.write("not a picture");
        } else {
            EXPECT_TRUE(slideshowtest::picture(path, drawing));
        }
        return made;
    }

    // The list, the index and the way back are set before the push, and the event turn afterwards
    // lets the screen finish appearing. The tests never delete the returned viewer, and none of
    // them touches the pointer again once cancelAction() and the event turn after it have run.
    PreviewImageViewController* open(int index)
    {
        auto* viewer = new PreviewImageViewController(&clock);
        viewer->setAttachmentsArray(&list);
        viewer->setM_indexPath(index);
        viewer->setIsPopToRootViewController(false);
        nav->pushViewController(viewer, true);
        testsupport::processEvents();
        return viewer;
    }

    static QSizeF shownSize(PreviewImageViewController* viewer) { return viewer->m_imageView()->image().size(); }

    // Starts the show through the options sheet's Start Slideshow.
    void startShow(PreviewImageViewController* viewer) { slideshowtest::startShow(*nav, *viewer); }

    foundation::ManualClock clock;
    QList<Attachment*> list;
    int made_ = 0;
};

// ImageMagick arguments for a plain canvas of one colour. The three differ in size, so shownSize()
// alone tells which picture is on screen.
const QStringList kRed40x20{"-size", "40x20", "xc:red"};
const QStringList kBlue30x60{"-size", "30x60", "xc:blue"};
const QStringList kGreen50x10{"-size", "50x10", "xc:lime"};

TEST_F(ImageViewerTest, StepsShowOnlyPictureDocumentsBothWays)
{
    // Indexes 1 and 3 are passed over, the first for being text and the other for its upper-case
    // extension, which leaves 0 and 2 as the stops.
    list = {document("png", kRed40x20), document("txt"), document("jpg", kBlue30x60), document("JPG", kGreen50x10)};
    PreviewImageViewController* viewer = open(0);
    EXPECT_EQ(shownSize(viewer), QSizeF(40, 20));
    EXPECT_FALSE(viewer->mBarButtonBackward()->isEnabled());
    EXPECT_TRUE(viewer->mBarButtonForward()->isEnabled());

    viewer->forwardAction();
    EXPECT_EQ(viewer->m_indexPath(), 2);
    EXPECT_EQ(shownSize(viewer), QSizeF(30, 60));
    // The pixel is the centre of the 30 x 60 picture. JPEG is lossy, so the blue is checked
    // against a threshold and not for equality.
    EXPECT_GT(viewer->m_imageView()->image().bitmap().pixelColor(15, 30).blue(), 240);
    EXPECT_FALSE(viewer->mBarButtonForward()->isEnabled()) << "an upper-case JPG is not a picture";
    EXPECT_TRUE(viewer->mBarButtonBackward()->isEnabled());

    // A step past the last picture must leave the index alone, even when the action is called
    // directly and not through the disabled button.
    viewer->forwardAction();
    EXPECT_EQ(viewer->m_indexPath(), 2);
    viewer->backwardAction();
    EXPECT_EQ(viewer->m_indexPath(), 0);
    EXPECT_EQ(shownSize(viewer), QSizeF(40, 20));
    testsupport::processEvents();
    // The viewer has two image views. Once the event turn has let the change finish, the current
    // picture is in m_imageView() at full opacity and the other view is transparent.
    EXPECT_EQ(viewer->m_imageView()->alpha(), 1.0);
    EXPECT_EQ(viewer->m_imageView1()->alpha(), 0.0);
}

TEST_F(ImageViewerTest, AlbumModeSkipsVideosAndFallsBackToTheThumbnail)
{
    // By date: a photo, a video, a photo, and a "photo" whose file is unreadable.
    const QString pictures = testsupport::currentHome() + QStringLiteral("/Pictures");
    ASSERT_TRUE(QDir().mkpath(pictures));
    // The setting points the asset library at a folder inside the test home, so the album holds
    // just the four files made here.
    foundation::UserDefaults::standardUserDefaults().setString(pictures, media::kPicturesFolderKey);
    ASSERT_TRUE(slideshowtest::picture(pictures + "/a.png", kRed40x20));
    // A real one-second clip is rendered so that the library classes the file as a video, which
    // the steps must then pass over.
    ASSERT_TRUE(slideshowtest::run("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                              "testsrc=duration=1:size=160x120:rate=10", "-pix_fmt", "yuv420p",
                                              pictures + "/b.mp4"}));
    ASSERT_TRUE(slideshowtest::picture(pictures + "/c.png", kBlue30x60));
    ASSERT_TRUE(slideshowtest::picture(pictures + "/d.png", kGreen50x10));
    const char* dates[] = {"2020-01-01", "2020-01-02", "2020-01-03", "2020-01-04"};
    const char* names[] = {"a.png", "b.mp4", "c.png", "d.png"};
    // The files are written within moments of each other, so their times are set a day apart. The
    // indexes used below rely on the order a, b, c, d.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(slideshowtest::run("touch", {"-d", dates[i], pictures + "/" + names[i]}));

    media::AssetsLibrary library;
    std::optional<QList<media::Asset>> album;
    library.enumerateGroupsWithTypes(
        media::ALAssetsGroupSavedPhotos,
        [&](const media::AssetsGroup* group, bool&) {
            // A null group carries no assets and is passed over. `album` stays unset until a real
            // group arrives, which is what the wait below looks for.
            if (group)
                album = group->assets();
        },
        [](const media::Error&) { ADD_FAILURE() << "no album"; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return album.has_value(); }));
    ASSERT_EQ(album->size(), 4);
    ASSERT_EQ(album->at(1).type(), media::AssetType::Video);
    // The size is noted while d.png is still readable, as it is what the viewer must show once the
    // file itself can no longer be read.
    const QSizeF thumbnail = QSizeF(album->at(3).thumbnail().size());
    // Cutting the file to zero bytes after the album was read leaves an asset that has a thumbnail
    // but no full picture.
    ASSERT_TRUE(QFile(pictures + "/d.png").resize(0)) << "read after the thumbnail was made";

    auto* viewer = new PreviewImageViewController(&clock);
    viewer->setAlbumsArray(&*album);
    // `list` is empty in this test, so the pictures below can come only from the album. No index
    // is set either, and the viewer starts at 0.
    viewer->setAttachmentsArray(&list);
    nav->pushViewController(viewer, false);
    testsupport::processEvents();
    EXPECT_EQ(shownSize(viewer), QSizeF(40, 20));
    viewer->forwardAction();
    EXPECT_EQ(viewer->m_indexPath(), 2);
    EXPECT_EQ(shownSize(viewer), QSizeF(30, 60));
    viewer->forwardAction();
    EXPECT_EQ(viewer->m_indexPath(), 3);
    EXPECT_EQ(shownSize(viewer), thumbnail);
    viewer->backwardAction();
    // Two steps lead from 3 to 2 and from 2 to 0, passing over the video at 1 on the way back as
    // well.
    viewer->backwardAction();
    EXPECT_EQ(viewer->m_indexPath(), 0);
}

TEST_F(ImageViewerTest, ArrowKeysStepLikeTheButtons)
{
    list = {document("png", kRed40x20), document("txt"), document("gif", kBlue30x60)};
    PreviewImageViewController* viewer = open(0);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // sendEvent() delivers the key before it returns and does not take ownership, so the event can
    // live on the stack and the index can be read at once. Sending it straight to the view also
    // means the test does not depend on keyboard focus.
    QCoreApplication::sendEvent(viewer->view(), &right);
    EXPECT_EQ(viewer->m_indexPath(), 2);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(viewer->view(), &left);
    EXPECT_EQ(viewer->m_indexPath(), 0);
}

TEST_F(ImageViewerTest, ExifOrientationSixShowsUpright)
{
    // Stored 40 x 20, red on the left; orientation 6 means it is seen turned a quarter clockwise,
    // so upright it stands 20 x 40 with the red at the top.
    list = {document("jpg", {"-size", "20x20", "xc:red", "-size", "20x20", "xc:blue", "+append"})};
    // The tag is added to the finished file before the viewer opens, so the first decoding already
    // meets it.
    ASSERT_TRUE(slideshowtest::setExifOrientation(MyStringsExp::getFilePathForAttachment(*list.first()), 6));
    PreviewImageViewController* viewer = open(0);
    const graphics::Image shown = viewer->m_imageView()->image();
    // Orientation Up together with a 20 x 40 bitmap shows that the pixels themselves were turned;
    // a picture that only carried the orientation along would still measure 40 x 20.
    EXPECT_EQ(shown.imageOrientation(), graphics::ImageOrientation::Up);
    ASSERT_EQ(shown.bitmap().size(), QSize(20, 40));
    // The colours meet at row 20. Rows 5 and 35 lie well away from that edge, and the thresholds
    // leave room for JPEG loss.
    const QColor top = shown.bitmap().pixelColor(10, 5);
    const QColor bottom = shown.bitmap().pixelColor(10, 35);
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.blue(), 60);
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 60);
}

TEST_F(ImageViewerTest, UndecodableFileLeavesTheViewEmptyAndSteppingWorks)
{
    // The second PNG has no drawing and holds text. It still counts as a stop, because visiting
    // goes by the extension and not by whether the file decodes.
    list = {document("png", kRed40x20), document("png"), document("bmp", kBlue30x60)};
    PreviewImageViewController* viewer = open(0);
    viewer->forwardAction();
    EXPECT_EQ(viewer->m_indexPath(), 1);
    // The picture shown before must not stay on screen under the new index.
    EXPECT_TRUE(viewer->m_imageView()->image().isNull());
    viewer->forwardAction();
    EXPECT_EQ(viewer->m_indexPath(), 2);
    EXPECT_EQ(shownSize(viewer), QSizeF(30, 60));
}

TEST_F(ImageViewerTest, BarsHideOnTheNinthIdleTickAndASingleTapBringsThemBack)
{
    list = {document("png", kRed40x20)};
    PreviewImageViewController* viewer = open(0);
    // A tick comes every 500 ms, so 4000 ms makes eight ticks and the bar is still there; the next
    // 500 ms bring the ninth.
    clock.advance(4000ms);
    EXPECT_FALSE(viewer->mToolBar()->isHidden());
    clock.advance(500ms);
    EXPECT_TRUE(viewer->mToolBar()->isHidden());

    viewer->handleDoubleTap(ui::Point(10, 10));
    // The wait is twice the 500 ms a single tap needs to take effect, so a single tap mistakenly
    // seen in the double tap would have shown the bar by now.
    clock.advance(1000ms);
    EXPECT_TRUE(viewer->mToolBar()->isHidden()) << "a double tap never shows the bar";

    viewer->handleSingleTap();
    // A single tap acts after 500 ms: nothing has changed at 400 ms, and the remaining 100 ms
    // bring the bar back.
    clock.advance(400ms);
    EXPECT_TRUE(viewer->mToolBar()->isHidden());
    clock.advance(100ms);
    EXPECT_FALSE(viewer->mToolBar()->isHidden());
}

TEST_F(ImageViewerTest, SlideShowChangesEveryNineTicksAndStopsAtTheLastPicture)
{
    list = {document("png", kRed40x20), document("txt"), document("jpg", kBlue30x60), document("gif", kGreen50x10)};
    PreviewImageViewController* viewer = open(0);
    startShow(viewer);
    EXPECT_TRUE(viewer->mToolBar()->isHidden());

    // Advances one tick at a time and returns the index reached, so the checks below can be read
    // as a running count.
    const auto indexAfterTicks = [&](int ticks) {
        for (int i = 0; i < ticks; ++i)
            clock.advance(500ms);
        return viewer->m_indexPath();
    };
    EXPECT_EQ(indexAfterTicks(8), 0);
    // The ninth tick moves from 0 to 2 past the text document, and nine more move on to 3. Another
    // 40 ticks would be enough for four changes, but no picture is left.
    EXPECT_EQ(indexAfterTicks(1), 2);
    EXPECT_EQ(shownSize(viewer), QSizeF(30, 60));
    EXPECT_EQ(indexAfterTicks(8), 2);
    EXPECT_EQ(indexAfterTicks(1), 3);
    EXPECT_EQ(indexAfterTicks(40), 3) << "the show never wraps";
    // The show stays on at the last picture and the bar stays hidden; it is the single tap below
    // that ends the one and shows the other.
    EXPECT_TRUE(viewer->isPlaying());
    EXPECT_TRUE(viewer->mToolBar()->isHidden());

    viewer->handleSingleTap();
    clock.advance(500ms);
    EXPECT_FALSE(viewer->isPlaying());
    EXPECT_FALSE(viewer->mToolBar()->isHidden());
}

TEST_F(ImageViewerTest, BackStopsTheTicksAndPopsOneLevelOrToTheRoot)
{
    list = {document("png", kRed40x20)};
    for (const bool toRoot : {false, true}) {
        // A screen between the root and the viewer makes the two ways back differ: popping one
        // level leaves two controllers, going to the root leaves one.
        auto* middle = new ui::ViewController;
        nav->pushViewController(middle, false);
        auto* viewer = new PreviewImageViewController(&clock);
        viewer->setAttachmentsArray(&list);
        viewer->setIsPopToRootViewController(toRoot);
        nav->pushViewController(viewer, false);
        testsupport::processEvents();
        // The count is compared with its own earlier value, so other timers on the clock do not
        // matter. Leaving must remove exactly one, the viewer's tick.
        const int timers = clock.pendingTimerCount();
        viewer->cancelAction();
        testsupport::processEvents();
        EXPECT_EQ(clock.pendingTimerCount(), timers - 1);
        EXPECT_EQ(nav->viewControllers().size(), toRoot ? 1 : 2) << toRoot;
        // The one-level round leaves the middle screen on the stack. Removing it lets the next
        // round start from the root alone.
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

TEST_F(ImageViewerTest, ZoomStaysInItsRangeAfterARotation)
{
    // The picture is far larger than the screen, so the fitted scale lies below 1.0 and there is a
    // range to zoom in.
    list = {document("png", {"-size", "1600x1200", "xc:gray"})};
    PreviewImageViewController* viewer = open(0);
    CenteredUIScrollView* scroll = viewer->imageScrollView();
    const double fitted = scroll->minimumZoomScale();
    EXPECT_LT(fitted, 1.0);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), fitted);

    // Zoomed in part way, and at the smallest: each stays within the range of the new bounds.
    for (const bool zoomedIn : {true, false}) {
        // Only the first round sets a zoom. The second starts from the scale the first rotation
        // left and must end at the minimum of the new bounds.
        if (zoomedIn)
            scroll->setZoomScale(fitted * 1.2);
        // The target is the opposite of the current orientation, so each round really turns the
        // window: to landscape first, then back to portrait.
        const bool landscape = window->orientation() == ui::InterfaceOrientation::Portrait;
        ASSERT_TRUE(window->rotate(landscape ? ui::InterfaceOrientation::LandscapeLeft : ui::InterfaceOrientation::Portrait));
        testsupport::processEvents();
        EXPECT_GE(scroll->zoomScale(), scroll->minimumZoomScale());
        EXPECT_LE(scroll->zoomScale(), scroll->maximumZoomScale());
        EXPECT_EQ(scroll->contentOffset().y(), 0);
        if (!zoomedIn)
            EXPECT_DOUBLE_EQ(scroll->zoomScale(), scroll->minimumZoomScale());
    }
}

TEST_F(ImageViewerTest, DoubleTapZoomsToTheLargestAndBack)
{
    list = {document("png", {"-size", "1600x1200", "xc:gray"}), document("png", kRed40x20)};
    PreviewImageViewController* viewer = open(0);
    CenteredUIScrollView* scroll = viewer->imageScrollView();
    viewer->handleDoubleTap(ui::Point(100, 100));
    testsupport::processEvents();
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), scroll->maximumZoomScale());
    viewer->handleDoubleTap(ui::Point(100, 100));
    testsupport::processEvents();
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), scroll->minimumZoomScale());

    // A picture smaller than the view: centred at the largest scale, a double tap changes nothing.
    viewer->forwardAction();
    // With both limits equal a double tap has no other scale to go to, so the frame is compared
    // before and after to show that the picture did not move either.
    EXPECT_DOUBLE_EQ(scroll->minimumZoomScale(), scroll->maximumZoomScale());
    const ui::Rect centred = viewer->m_imageView()->frame();
    EXPECT_DOUBLE_EQ(centred.center().x(), scroll->bounds().width() / 2);
    viewer->handleDoubleTap(ui::Point(10, 10));
    testsupport::processEvents();
    EXPECT_EQ(viewer->m_imageView()->frame(), centred);
}

// Clicks as the window system delivers them: to the deepest widget under the pointer, passed on
// to its parents while none takes them; the zoom glides as it does for the user.
TEST_F(ImageViewerTest, ADoubleClickZoomsAndNeverShowsTheBarWhileAClickDoes)
{
    list = {document("png", {"-size", "1600x1200", "xc:gray"})};
    PreviewImageViewController* viewer = open(0);
    CenteredUIScrollView* scroll = viewer->imageScrollView();
    // Nine ticks hide the bar first; otherwise the checks below could not notice a click bringing
    // it back.
    clock.advance(4500ms);
    ASSERT_TRUE(viewer->mToolBar()->isHidden());
    // With instant animations off the scale changes over time, so the test waits for it with
    // settlesAt() where others process events once.
    ui::View::setAnimationsInstant(false);
    // A glide may end a rounding step beside its target.
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-9; };
    const auto settlesAt = [&](double scale) {
        return testsupport::waitUntil([&] { return near(scroll->zoomScale(), scale); });
    };

    // In the black margin above the fitted picture, then on the picture itself.
    const QPoint margin = scroll->mapTo(viewer->view(), QPoint(scroll->width() / 2, 5));
    ASSERT_LT(margin.y(), viewer->m_imageView()->mapTo(viewer->view(), QPoint(0, 0)).y());
    testsupport::doubleTap(viewer->view(), margin);
    EXPECT_TRUE(settlesAt(scroll->maximumZoomScale()));
    clock.advance(1000ms);
    EXPECT_TRUE(viewer->mToolBar()->isHidden());

    const QPoint middle = viewer->view()->rect().center();
    // Confirms that the click lands on the image view itself, so this double click has to travel
    // up through its parents to be handled.
    ASSERT_EQ(viewer->view()->childAt(middle), viewer->m_imageView());
    testsupport::doubleTap(viewer->view(), middle);
    EXPECT_TRUE(settlesAt(scroll->minimumZoomScale()));
    clock.advance(1000ms);
    EXPECT_TRUE(viewer->mToolBar()->isHidden());

    testsupport::tap(viewer->view(), middle);
    // A lone click shows the bar after its 500 ms delay and leaves the scale alone.
    clock.advance(500ms);
    EXPECT_FALSE(viewer->mToolBar()->isHidden());
    EXPECT_TRUE(near(scroll->zoomScale(), scroll->minimumZoomScale()));
}

TEST_F(ImageViewerTest, RotationLockRefusesRotationAndShowsItsPicture)
{
    list = {document("png", kRed40x20)};
    PreviewImageViewController* viewer = open(0);
    const auto barPicture = [](const char* name) {
        // The expected picture goes through barItemImage() as well, so it can be compared with the
        // button's bitmap pixel for pixel.
        return ui::barItemImage(Operations::iphoneIpadImageNamed(QString::fromLatin1(name)).uprightBitmap()).bitmap();
    };
    EXPECT_EQ(viewer->mBarButtonLock()->image().bitmap(), barPicture("unlock22"));
    // Each call flips the lock. The first stores true in the user defaults, swaps the button's
    // picture and makes rotate() return false; the second allows rotation again.
    viewer->lockScreen();
    EXPECT_TRUE(foundation::UserDefaults::standardUserDefaults().boolForKey(SettingsKeys::IsScreenLocked));
    EXPECT_EQ(viewer->mBarButtonLock()->image().bitmap(), barPicture("lock22"));
    EXPECT_FALSE(window->rotate(ui::InterfaceOrientation::LandscapeLeft));
    viewer->lockScreen();
    EXPECT_TRUE(window->rotate(ui::InterfaceOrientation::LandscapeLeft));
}

// Every row of the options sheet, driven through a slide change with the clock.
struct TransitionCase {
    int row;
    Transition expected;
};

// The last two values are the same for each row, so the table below varies only in type and
// direction. A fade has no direction and passes std::nullopt.
Transition transition(TransitionType type, std::optional<TransitionSubtype> subtype)
{
    return Transition{type, subtype, 2.0, graphics::TimingFunction::EaseInEaseOut};
}

// Deriving from the viewer fixture gives each row a fresh clock, list and stack. The plain viewer
// tests are registered under the base class and are not repeated per row.
class SlideTransitionTest : public ImageViewerTest, public ::testing::WithParamInterface<TransitionCase> {};

TEST_P(SlideTransitionTest, RunsAndEndsWithTheNextPictureShown)
{
    const TransitionCase& c = GetParam();
    MyStringsExp::setCurrentTransition(c.row);
    list = {document("png", kRed40x20), document("jpg", kBlue30x60)};
    PreviewImageViewController* viewer = open(0);
    // "Random" draws 1 then 2: push from the top.
    QList<unsigned> draws{1, 2};
    // The lambda refers to the local list, which holds just two numbers. takeFirst() needs a
    // non-empty list, so a transition must not draw a third time.
    viewer->setTransitionDraw([&draws] { return draws.takeFirst(); });
    startShow(viewer);

    // Nine ticks in one go change the slide, but no event is processed yet. The transition can
    // therefore still be seen running, with the index already at 1.
    clock.advance(4500ms);
    EXPECT_EQ(viewer->m_indexPath(), 1);
    ASSERT_TRUE(viewer->lastTransition().has_value());
    EXPECT_EQ(*viewer->lastTransition(), c.expected) << graphics::toString(*viewer->lastTransition()).toStdString();
    EXPECT_EQ(viewer->runningTransitions(), 1);

    // The event turn ends the transition. The new picture must then be in m_imageView() at full
    // opacity, whatever type was run.
    testsupport::processEvents();
    EXPECT_EQ(viewer->runningTransitions(), 0);
    EXPECT_EQ(shownSize(viewer), QSizeF(30, 60));
    EXPECT_EQ(viewer->m_imageView()->alpha(), 1.0);
    EXPECT_EQ(viewer->m_imageView1()->alpha(), 0.0);
}

using enum TransitionType;
using enum TransitionSubtype;
// Rows 1 to 12 are three types with four directions each, in the order left, right, top, bottom.
// Row 7 is thus the third of the Push group, from the top. Row 13 is the random one and, with the
// draws fixed above, expects the same transition.
INSTANTIATE_TEST_SUITE_P(EveryRow, SlideTransitionTest,
                         ::testing::Values(TransitionCase{0, transition(Fade, std::nullopt)},
                                           TransitionCase{1, transition(MoveIn, FromLeft)},
                                           TransitionCase{2, transition(MoveIn, FromRight)},
                                           TransitionCase{3, transition(MoveIn, FromTop)},
                                           TransitionCase{4, transition(MoveIn, FromBottom)},
                                           TransitionCase{5, transition(Push, FromLeft)},
                                           TransitionCase{6, transition(Push, FromRight)},
                                           TransitionCase{7, transition(Push, FromTop)},
                                           TransitionCase{8, transition(Push, FromBottom)},
                                           TransitionCase{9, transition(Reveal, FromLeft)},
                                           TransitionCase{10, transition(Reveal, FromRight)},
                                           TransitionCase{11, transition(Reveal, FromTop)},
                                           TransitionCase{12, transition(Reveal, FromBottom)},
                                           TransitionCase{13, transition(Push, FromTop)}),
                         [](const ::testing::TestParamInfo<TransitionCase>& info) {
                             // GoogleTest wants parameter names that are unique and free of spaces
                             // or punctuation; the row number gives both, as in Row13.
                             return "Row" + std::to_string(info.param.row);
                         });

using slideshowtest::FakeMusicPlayer;

class ImageViewerMusicTest : public ImageViewerTest {
protected:
    // The fake replaces the shared player before a test opens a viewer, so no real playback is
    // started and `player.playing` tells which song is on.
    void SetUp() override
    {
        ImageViewerTest::SetUp();
        preview::MusicPlayer::setSharedPlayer(&player);
    }
    // The base class is torn down while the fake is still installed. The shared pointer is cleared
    // afterwards because it refers to a member of this fixture, which is destroyed with it.
    void TearDown() override
    {
        ImageViewerTest::TearDown();
        preview::MusicPlayer::setSharedPlayer(nullptr);
    }
    FakeMusicPlayer player;
};

TEST_F(ImageViewerMusicTest, LeavingStopsOnlyTheMusicThisScreenStarted)
{
    list = {document("png", kRed40x20)};
    const std::optional<media::MediaItem> song = slideshowtest::song(QStringLiteral("Theme"));
    ASSERT_TRUE(song);

    // Music that was playing before the viewer opened plays on.
    player.playing = 77;
    // This viewer never starts a song, so leaving it must not touch what is already playing.
    open(0)->cancelAction();
    testsupport::processEvents();
    EXPECT_EQ(player.playing, 77u);

    // The viewer's own song stops when it leaves.
    PreviewImageViewController* viewer = open(0);
    // Confirming the options with a song starts it at once, and the player then reports that
    // song's persistent ID.
    viewer->slideShowOptionDone(true, song);
    EXPECT_EQ(player.playing, song->persistentID());
    viewer->cancelAction();
    testsupport::processEvents();
    EXPECT_FALSE(player.playing.has_value());

    // A song another program put on after the viewer's plays on.
    viewer = open(0);
    viewer->slideShowOptionDone(true, song);
    // Having started a song is not reason enough to stop the player on leaving: the song playing
    // now must still be the viewer's own, and 99 is not.
    player.playing = 99;
    viewer->cancelAction();
    testsupport::processEvents();
    EXPECT_EQ(player.playing, 99u);
}

TEST_F(ImageViewerMusicTest, StartingWithoutASongPlaysNothing)
{
    list = {document("png", kRed40x20)};
    PreviewImageViewController* viewer = open(0);
    // The first argument decides whether the show starts. With false nothing plays; with true the
    // show runs even without a song, and the music player is left alone.
    viewer->slideShowOptionDone(false, std::nullopt);
    EXPECT_FALSE(viewer->isPlaying());
    viewer->slideShowOptionDone(true, std::nullopt);
    EXPECT_TRUE(viewer->isPlaying());
    EXPECT_FALSE(player.isPlaying());
}

TEST(SlideShowMusicPlayerTest, PlaysTheSongOverAndOverUntilStopped)
{
    RegisteredSettings::registerDefaults();
    int started = 0;
    // The factory is called for each playback, so `started` counts the starts. Each silent
    // playback ends on the next event turn, which lets a few turns stand for many lengths of the
    // song.
    media::MoviePlayer::setPlaybackFactory([&started] {
        ++started;
        return std::make_unique<media::SilentMoviePlayback>(true); // ends on the next turn
    });
    const std::optional<media::MediaItem> song = slideshowtest::song(QStringLiteral("Loop"));
    ASSERT_TRUE(song);
    const std::unique_ptr<preview::MusicPlayer> player = preview::makeFilePlaybackMusicPlayer();
    player->playSongRepeated(*song);
    testsupport::processEvents(8);
    EXPECT_GT(started, 1) << "the song starts again at its end";
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->nowPlayingID(), song->persistentID());
    player->stop();
    // Eight turns were enough for a restart before, so an unchanged count after eight more shows
    // that stop() also ended the repeating.
    const int afterStop = started;
    testsupport::processEvents(8);
    EXPECT_EQ(started, afterStop);
    EXPECT_FALSE(player->isPlaying());
    // The factory is shared by all players and refers to the local `started`, so it must be
    // removed before this function returns.
    media::MoviePlayer::setPlaybackFactory({});
}

} // namespace
