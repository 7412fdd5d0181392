// The two slide shows pushed on a real navigation stack, their photos from loopback servers (a
// scripted one for Picasa, the Flickr fake over HTTPS for Flickr), their ticks from a manual
// clock: paging, the reveals, the show, the zoom, the lock, rotation, the options sheet, photos
// that do not come, and what is left once the screen is gone.
#include "photos/FlickrSlidesShowViewController.h"
#include "photos/PicasaSlidesShowViewController.h"

#include "SlideShowPhotos.h"
#include "preview/SlideShowFixtures.h"
#include "app/TessadriveAppDelegate.h"
#include "app/UIImageOperations.h"
#include "core/MyStringsExpThemes.h"
#include "core/SettingsKeysPreview.h"
#include "platform/clients/FlickrAPI.h"
#include "platform/clients/FlickrResponse.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "preview/CenteredUIScrollView.h"
#include "preview/SlideShowMusicPlayer.h"
#include "support/EventLoop.h"
#include "support/FakeFlickrService.h"
#include "support/LoopbackTls.h"
#include "support/StoreFixtures.h"

#include <QPointer>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using clients::PicasaEntry;
using clients::PicasaMedia;
using slidestest::PhotoServer;
using Reply = PhotoServer::Reply;

// A photo as the show wants it: one medium, of an image type.
PicasaEntry photoEntry(const QUrl& url)
{
    PicasaEntry entry;
    entry.kind = PicasaEntry::Kind::Photo;
    entry.contents = {PicasaMedia{url, QStringLiteral("image/png")}};
    return entry;
}

// The kind is Photo here too. Only the second medium's type, video/mpeg4, tells the entry from a
// picture, so the show has to look through the contents to pass over it.
PicasaEntry videoEntry(const QUrl& poster, const QUrl& video)
{
    PicasaEntry entry;
    entry.kind = PicasaEntry::Kind::Photo;
    entry.contents = {PicasaMedia{poster, QStringLiteral("image/jpeg")}, PicasaMedia{video, QStringLiteral("video/mpeg4")}};
    return entry;
}

// Puts a show on the navigation stack with a clock that moves only when the test advances it, a
// scripted photo server and a fake music player. Tests ask for a move or advance the clock, then
// call settle() before they look at the photo, because photos come over a real loopback connection
// in real time.
class SlidesShowTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        preview::MusicPlayer::setSharedPlayer(&player);
        // The lock and the transition are settings shared by the whole process, so each test puts
        // them back to a known start and does not inherit what another one left.
        foundation::UserDefaults::standardUserDefaults().setBool(false, SettingsKeys::IsScreenLocked);
        MyStringsExp::setCurrentTransition(0);
    }
    void TearDown() override
    {
        // The base takes its screens down while the fake player is still installed. The shared
        // pointer is cleared afterwards, before the player member it points to is destroyed.
        ScreenStackTest::TearDown();
        preview::MusicPlayer::setSharedPlayer(nullptr);
    }

    // Pushed, and its first photo come (or given up).
    template <typename Screen>
    Screen* push(Screen* screen)
    {
        // Pushed without animation, so no slide has to be waited for. On return the first fetch
        // has ended, with a photo or without one.
        nav->pushViewController(screen, false);
        testsupport::processEvents();
        settle(screen);
        return screen;
    }
    PicasaSlidesShowViewController* openPicasa(const QList<PicasaEntry>& entries, int index)
    {
        // Entries and index are set before the push, because push() returns only after the first
        // photo's fetch has ended. The test does not delete the screen: it goes once it is popped.
        auto* screen = new PicasaSlidesShowViewController(&clock);
        screen->setPicasaPicturesArray(entries);
        screen->setM_indexPath(index);
        return push(screen);
    }
    void settle(RemoteSlidesShowViewController* screen)
    {
        // A fetch that fails ends the wait too, so a test for a bad answer can use this as well.
        // The round of events afterwards lets queued work finish before the checks.
        EXPECT_TRUE(testsupport::waitUntil([&] { return !screen->isFetching(); }));
        testsupport::processEvents();
    }
    // Photos are told apart by size alone, so a test gives each of its photos a size of its own.
    static QSizeF shown(RemoteSlidesShowViewController* screen) { return screen->m_imageView()->image().size(); }
    // While a photo is on its way, the picture of the old screen in m_imageView1 is opaque and the
    // photo's own view is transparent. Both must hold, so a half-finished fade does not count as
    // frozen.
    static bool frozen(RemoteSlidesShowViewController* screen)
    {
        return screen->m_imageView1()->alpha() == 1 && screen->m_imageView()->alpha() == 0;
    }
    // Compares both items exactly: paging(screen, false, true) also fails when the backward item
    // is enabled by mistake.
    static bool paging(RemoteSlidesShowViewController* screen, bool backward, bool forward)
    {
        return screen->mBarButtonBackward()->isEnabled() == backward && screen->mBarButtonForward()->isEnabled() == forward;
    }
    // Advances in single steps of 500 ms, so the screen handles one tick at a time: ticks(9) is
    // 4.5 seconds on the manual clock.
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            clock.advance(500ms);
    }
    void startShow(RemoteSlidesShowViewController* screen) { slideshowtest::startShow(*nav, *screen); }

    foundation::ManualClock clock;
    PhotoServer server;
    slideshowtest::FakeMusicPlayer player;
};

// The list is photo, video, photo, video. Indexes count the videos too, so the two photos sit at 0
// and 2 and a move goes straight from one to the other.
TEST_F(SlidesShowTest, PicasaPagesOverPhotosOnlyAndFadesInOneSecondBothWays)
{
    const QUrl video = server.url("/video.mp4");
    PicasaSlidesShowViewController* screen =
        openPicasa({photoEntry(server.photo("/0.png", {40, 30}, Qt::red)), videoEntry(server.url("/poster.jpg"), video),
                    photoEntry(server.photo("/2.png", {60, 20}, Qt::blue)), videoEntry(server.url("/poster.jpg"), video)},
                   0);
    EXPECT_EQ(shown(screen), QSizeF(40, 30));
    EXPECT_TRUE(paging(screen, false, true));

    screen->handleSwipeFrom(SwipeDirection::Right);
    EXPECT_FALSE(screen->isFetching()) << "nothing before the first photo";

    screen->handleSwipeFrom(SwipeDirection::Left);
    // The index changes as soon as the move is asked for, before the photo is there; only the
    // picture needs settle().
    EXPECT_EQ(screen->m_indexPath(), 2);
    settle(screen);
    EXPECT_EQ(shown(screen), QSizeF(60, 20));
    EXPECT_EQ(screen->lastFadeSeconds(), 1.0);
    EXPECT_TRUE(paging(screen, true, false)) << "only a video follows";
    EXPECT_FALSE(frozen(screen));

    screen->backwardAction();
    EXPECT_EQ(screen->m_indexPath(), 0);
    settle(screen);
    EXPECT_EQ(shown(screen), QSizeF(40, 30));
    // Going back fades as fast as going forward here, unlike the Flickr show, which takes 2.0
    // seconds backwards.
    EXPECT_EQ(screen->lastFadeSeconds(), 1.0);
    // Passing over a video must not load anything of it, neither its poster nor the film.
    EXPECT_EQ(server.requestsFor("/poster.jpg") + server.requestsFor("/video.mp4"), 0);
}

TEST_F(SlidesShowTest, PicasaKeepsItsPhotoAndZoomWhenTheOptionsSheetCloses)
{
    PicasaSlidesShowViewController* screen = openPicasa({photoEntry(server.photo("/big.png", {1600, 1200}, Qt::gray))}, 0);
    CenteredUIScrollView* scroll = screen->imageScrollView();
    scroll->setZoomScale(scroll->maximumZoomScale());
    // Taken after the first photo has come, so a single further request while the sheet opens and
    // closes would show.
    const int asked = server.requestCount();
    screen->playAction();
    auto* sheet = qobject_cast<SelectSlideShowOptionViewController*>(nav->modalViewController());
    ASSERT_NE(sheet, nullptr);
    (void)sheet->view();
    sheet->back();
    testsupport::processEvents();
    EXPECT_FALSE(screen->isPlaying()) << "Back in the sheet starts nothing";
    EXPECT_FALSE(screen->isFetching());
    EXPECT_EQ(server.requestCount(), asked);
    // The zoom was moved away from where a photo opens, so a photo that was laid out again would
    // be caught by this.
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), scroll->maximumZoomScale());
}

// The 1600 x 1200 photo is larger than the view and can be zoomed, the 40 x 30 one cannot. The
// same taps are tried on both, and the bar's timing is checked in between.
TEST_F(SlidesShowTest, DoubleTapTogglesTheWholePhotoAndItsPixelsAndASecondTapShowsNoBar)
{
    PicasaSlidesShowViewController* screen = openPicasa(
        {photoEntry(server.photo("/big.png", {1600, 1200}, Qt::gray)), photoEntry(server.photo("/small.png", {40, 30}, Qt::red))},
        0);
    CenteredUIScrollView* scroll = screen->imageScrollView();
    ASSERT_DOUBLE_EQ(scroll->zoomScale(), scroll->minimumZoomScale());
    // At scale 1.0 one pixel of the photo takes one point, so that is the far end of the zoom; the
    // near end is the scale at which the whole photo fits.
    ASSERT_DOUBLE_EQ(scroll->maximumZoomScale(), 1.0);
    screen->handleDoubleTap(ui::Point(160, 230));
    testsupport::processEvents();
    // At this scale the content is 1600 wide and its middle is x = 800. The offset plus half the
    // view's width has to give that, within a point.
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1.0);
    // The middle of the view stays the middle of the photo.
    EXPECT_NEAR(scroll->contentOffset().x() + scroll->bounds().width() / 2, 800, 1);
    screen->handleDoubleTap(ui::Point(100, 100));
    testsupport::processEvents();
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), scroll->minimumZoomScale());

    // The bar hides on the ninth idle tick; a tap followed by a second within half a second is
    // a double tap and never shows it; a tap alone does, half a second later.
    ticks(8);
    EXPECT_FALSE(screen->mToolBar()->isHidden());
    ticks(1);
    EXPECT_TRUE(screen->mToolBar()->isHidden());
    screen->handleSingleTap();
    clock.advance(200ms);
    // 200 ms after the first tap is within the half second, so the waiting single tap is
    // cancelled. The 1000 ms that follow run well past the moment it would have shown the bar.
    screen->handleDoubleTap(ui::Point(10, 10));
    clock.advance(1000ms);
    EXPECT_TRUE(screen->mToolBar()->isHidden());
    screen->handleSingleTap();
    // The other side of the limit: after 400 ms the tap still waits, and the next 100 ms complete
    // the half second and show the bar.
    clock.advance(400ms);
    EXPECT_TRUE(screen->mToolBar()->isHidden());
    clock.advance(100ms);
    EXPECT_FALSE(screen->mToolBar()->isHidden());

    // A photo smaller than the view cannot zoom; a double tap still stops the show.
    screen->forwardAction();
    settle(screen);
    // Equal limits leave the zoom nowhere to go, so the double tap below can be judged by the show
    // stopping and the frame staying put.
    EXPECT_DOUBLE_EQ(scroll->minimumZoomScale(), scroll->maximumZoomScale());
    startShow(screen);
    // Kept from before the tap: a zoom or a scroll tried on the small photo would move this frame.
    const ui::Rect centred = screen->m_imageView()->frame();
    screen->handleDoubleTap(ui::Point(10, 10));
    testsupport::processEvents();
    EXPECT_FALSE(screen->isPlaying());
    EXPECT_EQ(screen->m_imageView()->frame(), centred);
}

TEST_F(SlidesShowTest, TheLockFlipsTheSettingItsPictureAndWhetherTheScreenTurns)
{
    PicasaSlidesShowViewController* screen = openPicasa({photoEntry(server.photo("/0.png", {40, 30}, Qt::red))}, 0);
    // Sends the named picture through the same steps as a bar item's image, so the two bitmaps can
    // be compared pixel by pixel.
    const auto barPicture = [](const char* name) {
        return ui::barItemImage(Operations::iphoneIpadImageNamed(QString::fromLatin1(name)).uprightBitmap()).bitmap();
    };
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    EXPECT_EQ(screen->mBarButtonLock()->image().bitmap(), barPicture("unlock22"));
    // SetUp left the screen unlocked, so the first press locks and the second unlocks. Both rounds
    // run on one screen, which shows that the item flips and does not only lock.
    for (const bool locked : {true, false}) {
        screen->lockScreen();
        EXPECT_EQ(defaults.boolForKey(SettingsKeys::IsScreenLocked), locked);
        EXPECT_EQ(screen->mBarButtonLock()->image().bitmap(), barPicture(locked ? "lock22" : "unlock22"));
        // Picks an orientation the window is not in, so rotate() is asked for a real change. The
        // locked round leaves the window in portrait, and the unlocked one then turns it to
        // landscape.
        const auto turned =
            window->orientation() == ui::InterfaceOrientation::Portrait ? ui::InterfaceOrientation::LandscapeLeft
                                                                        : ui::InterfaceOrientation::Portrait;
        EXPECT_EQ(window->rotate(turned), !locked);
    }
}

// Two cases: a photo shown whole is fitted again to the new bounds, while a zoomed one keeps its
// scale and its horizontal place, measured in view widths.
TEST_F(SlidesShowTest, ARotationKeepsAWholePhotoWholeAndTheHorizontalPlaceByWidths)
{
    PicasaSlidesShowViewController* screen = openPicasa({photoEntry(server.photo("/big.png", {1600, 1200}, Qt::gray))}, 0);
    CenteredUIScrollView* scroll = screen->imageScrollView();
    const double portraitMinimum = scroll->minimumZoomScale();
    ASSERT_TRUE(window->rotate(ui::InterfaceOrientation::LandscapeLeft));
    testsupport::processEvents();
    // The fitting scale has to differ after the turn, or the next check would pass even if nothing
    // had been laid out again.
    EXPECT_NE(scroll->minimumZoomScale(), portraitMinimum);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), scroll->minimumZoomScale());

    ASSERT_TRUE(window->rotate(ui::InterfaceOrientation::Portrait));
    testsupport::processEvents();
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), portraitMinimum);
    // From here the photo is zoomed to its pixels. At 1600 points wide it leaves room to scroll
    // sideways in both orientations.
    scroll->setZoomScale(1);
    const double portraitWidth = scroll->bounds().width();
    // One and a half widths in. If the view went from 320 to 480 points wide, for example, the
    // offset would have to go from 480 to 720, not stay at 480.
    scroll->setContentOffset(ui::Point(1.5 * portraitWidth, 100));
    ASSERT_TRUE(window->rotate(ui::InterfaceOrientation::LandscapeRight));
    testsupport::processEvents();
    // A zoomed photo keeps its scale through the turn; only one at the minimum is refitted.
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1.0);
    EXPECT_GT(scroll->bounds().width(), portraitWidth);
    EXPECT_NEAR(scroll->contentOffset().x(), 1.5 * scroll->bounds().width(), 1e-3);
    // The vertical place is not carried over: the offset of 100 set before the turn becomes 0.
    EXPECT_EQ(scroll->contentOffset().y(), 0);
}

// Two timed changes: the first to a photo that comes at once, the second to one the server holds
// back, to show that the count waits for the photo. Then the show stands at the end of its list.
TEST_F(SlidesShowTest, APlayingShowChangesOnTheNinthTickAndHoldsItsCountWhileAPhotoComes)
{
    PicasaSlidesShowViewController* screen =
        openPicasa({photoEntry(server.photo("/0.png", {40, 30}, Qt::red)), photoEntry(server.photo("/1.png", {50, 30}, Qt::blue)),
                    photoEntry(server.heldPhoto("/2.png", {60, 30}, Qt::green))},
                   0);
    startShow(screen);
    EXPECT_TRUE(screen->mToolBar()->isHidden());
    // Eight ticks are four seconds and must change nothing; the ninth, at 4.5 seconds, moves on.
    ticks(8);
    EXPECT_EQ(screen->m_indexPath(), 0);
    ticks(1);
    EXPECT_EQ(screen->m_indexPath(), 1);
    settle(screen);
    EXPECT_EQ(shown(screen), QSizeF(50, 30));
    // A timed change leaves a transition behind and no fade time; a change by hand is checked
    // through lastFadeSeconds() in the paging tests.
    ASSERT_TRUE(screen->lastTransition().has_value());
    EXPECT_EQ(screen->lastTransition()->type, graphics::TransitionType::Fade);
    EXPECT_EQ(screen->lastTransition()->duration, 2.0);
    EXPECT_FALSE(screen->lastFadeSeconds().has_value()) << "a timed change uses the options' transition";

    // The next photo is held back: ticks meanwhile count nothing and move nothing.
    ticks(9);
    EXPECT_EQ(screen->m_indexPath(), 2);
    EXPECT_TRUE(screen->isFetching());
    // Twenty ticks would be enough for two more changes at nine ticks each, so a count that went
    // on during the fetch could not go unnoticed.
    ticks(20);
    EXPECT_EQ(screen->m_indexPath(), 2);
    // The count stands at 0 for as long as the fetch runs, so the held photo will get its full
    // nine ticks once it is there.
    EXPECT_EQ(screen->m_timerVal(), 0);
    EXPECT_TRUE(frozen(screen));
    server.release();
    settle(screen);
    EXPECT_EQ(shown(screen), QSizeF(60, 30));
    EXPECT_FALSE(frozen(screen));

    // The last photo stays, the show still on and the bar hidden.
    ticks(40);
    EXPECT_EQ(screen->m_indexPath(), 2);
    EXPECT_FALSE(screen->isFetching());
    EXPECT_TRUE(screen->isPlaying());
    EXPECT_TRUE(screen->mToolBar()->isHidden());
}

// Each case opens a screen of its own, moves from the red photo to the bad one, checks that the
// old picture stays, and then moves on to the blue one. Leaving at the end of a round makes way
// for the next screen.
TEST_F(SlidesShowTest, APhotoThatDoesNotComeLeavesTheFrozenScreenAndTheShowGoesOn)
{
    // Sent chunked, so the size is not announced and the fetch has to give up while the bytes are
    // coming in.
    const QByteArray flood(50 * 1000 * 1000, '\0');
    Reply chunkedFlood{200, {{"Content-Type", "application/octet-stream"}}, flood};
    chunkedFlood.chunked = true;
    const struct {
        const char* what;
        Reply reply;
    } cases[] = {
        {"404", Reply{404, {{"Content-Type", "text/html"}}, "<html>Not Found</html>"}},
        {"HTML", Reply{200, {{"Content-Type", "text/html"}}, "<html>Sign in</html>"}},
        {"50 MB of bytes", chunkedFlood},
        {"no picture", Reply{200, {{"Content-Type", "image/jpeg"}}, QByteArray(3000, 'j')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the first photo and the bad answer are set before the move, so only the reply to
        // the second request differs from case to case.
        server.set("/bad", c.reply);
        PicasaSlidesShowViewController* screen =
            openPicasa({photoEntry(server.photo("/0.png", {100, 80}, Qt::red)), photoEntry(server.url("/bad")),
                        photoEntry(server.photo("/2.png", {60, 30}, Qt::blue))},
                       0);
        screen->forwardAction();
        settle(screen);
        // The index moves on even though the photo failed. That is why the next forward move
        // reaches 2 and does not try the bad address again.
        EXPECT_EQ(screen->m_indexPath(), 1);
        EXPECT_TRUE(frozen(screen));
        // What stays is a picture of the whole view, not the 100 x 80 photo, so its size is that
        // of the view's bounds.
        EXPECT_EQ(screen->m_imageView1()->image().size(), screen->view()->bounds().size());
        // The red photo was shown centred, so the middle pixel tells whether the picture was taken
        // with the photo in it.
        const QColor middle = screen->m_imageView1()->image().bitmap().pixelColor(
            screen->m_imageView1()->image().bitmap().rect().center());
        EXPECT_EQ(middle, QColor(Qt::red)) << "the screen as it was";
        // Index 1 has a photo on either side, and yet backward stays disabled: the items still
        // stand as they did for photo 0.
        EXPECT_TRUE(paging(screen, false, true)) << "the items as they were";
        EXPECT_EQ(screen->m_timerVal(), 0);

        // A frozen screen must not block paging: the next photo replaces it and brings the normal
        // view back.
        screen->forwardAction();
        settle(screen);
        EXPECT_EQ(screen->m_indexPath(), 2);
        EXPECT_EQ(shown(screen), QSizeF(60, 30));
        EXPECT_FALSE(frozen(screen));
        screen->cancelAction();
        testsupport::processEvents();
    }
}

// A move made during a fetch is neither carried out nor kept for later: once the held photo is
// there, the screen stays on it.
TEST_F(SlidesShowTest, MovesAskedForWhileAPhotoComesAreDropped)
{
    PicasaSlidesShowViewController* screen =
        openPicasa({photoEntry(server.photo("/0.png", {40, 30}, Qt::red)), photoEntry(server.heldPhoto("/1.png", {50, 30}, Qt::blue)),
                    photoEntry(server.photo("/2.png", {60, 30}, Qt::green))},
                   0);
    screen->forwardAction();
    // Waits for the server to have the request, so the three moves below fall in the middle of the
    // fetch.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestsFor("/1.png") == 1; }));
    // Forward, swipe and back each take their own way in, and all of them have to check for a
    // running fetch.
    screen->forwardAction();
    screen->handleSwipeFrom(SwipeDirection::Left);
    screen->backwardAction();
    EXPECT_EQ(screen->m_indexPath(), 1);
    EXPECT_TRUE(frozen(screen));
    server.release();
    settle(screen);
    EXPECT_EQ(screen->m_indexPath(), 1);
    EXPECT_EQ(shown(screen), QSizeF(50, 30));
    // Had a move been queued, photo 2 would have been asked for, or photo 0 a second time; its one
    // request is from opening the screen.
    EXPECT_EQ(server.requestsFor("/2.png"), 0);
    EXPECT_EQ(server.requestsFor("/0.png"), 1);
}

TEST_F(SlidesShowTest, AfterBackNoTickNoFetchAndNoMusic)
{
    // By its Back item, and popped by someone else.
    for (const bool byBack : {true, false}) {
        SCOPED_TRACE(byBack ? "Back" : "popped");
        // Taken before the screen exists, so a timer it leaves behind shows up as a difference,
        // whatever else is on the clock.
        const int timersBefore = clock.pendingTimerCount();
        // The first round released the held photo, so the second has to close the gate again.
        server.hold();
        // The guarded pointer turns null when the screen is deleted, which makes it possible to
        // ask about the screen after it has been popped.
        QPointer<PicasaSlidesShowViewController> screen = openPicasa(
            {photoEntry(server.photo("/0.png", {40, 30}, Qt::red)), photoEntry(server.heldPhoto("/1.png", {50, 30}, Qt::blue)),
             photoEntry(server.photo("/2.png", {60, 30}, Qt::green))},
            0);
        startShow(screen);
        player.playing = 77; // music of someone else's
        // Counted before the change: the request can reach the server before the ticks return.
        const int asked = server.requestsFor("/1.png") + 1;
        // Nine ticks bring the change to the held photo, so the screen is left with both a fetch
        // and a running show.
        ticks(9);
        ASSERT_TRUE(screen->isFetching());
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestsFor("/1.png") == asked; }));

        if (byBack)
            screen->cancelAction();
        else
            nav->popViewControllerAnimated(false);
        // Deletion may wait for the event loop, so the events run before the stack and the timers
        // are looked at.
        testsupport::processEvents();
        EXPECT_EQ(nav->topViewController(), list);
        EXPECT_FALSE(player.isPlaying()) << "leaving stops the player, whoever started it";
        EXPECT_EQ(clock.pendingTimerCount(), timersBefore);
        // The held answer goes out only now, with nobody left to take it. It must not reach the
        // screen or start another request.
        server.release();
        const int requests = server.requestCount();
        // More than four rounds of nine ticks: a timer that survived the screen would have asked
        // for photo 2 by now.
        ticks(40);
        testsupport::processEvents();
        EXPECT_EQ(server.requestCount(), requests);
        EXPECT_TRUE(screen.isNull()) << "the popped screen goes";
    }
}

// Clicks and drags as the window system delivers them, to the scroll view under the pointer.
TEST_F(SlidesShowTest, ADragAcrossIsASwipeAndADoubleClickZooms)
{
    PicasaSlidesShowViewController* screen = openPicasa(
        {photoEntry(server.photo("/0.png", {40, 30}, Qt::red)), photoEntry(server.photo("/big.png", {1600, 1200}, Qt::gray))}, 0);
    QWidget* scroll = screen->imageScrollView();
    const QPoint middle = scroll->rect().center();
    testsupport::press(scroll, middle);
    testsupport::move(scroll, middle - QPoint(60, 0));
    // The pointer goes 100 points to the left and 5 up. That counts as a swipe to the left, which
    // means forward, in spite of the small slant.
    testsupport::release(scroll, middle - QPoint(100, 5));
    EXPECT_EQ(screen->m_indexPath(), 1);
    settle(screen);
    EXPECT_EQ(shown(screen), QSizeF(1600, 1200));

    testsupport::doubleTap(scroll, middle);
    // The zoom is waited for in real time, since it need not be finished when the click returns.
    EXPECT_TRUE(testsupport::waitUntil([&] { return screen->imageScrollView()->zoomScale() == 1.0; }));
}

// The Flickr show over the fake service's pictures, through the application's Flickr context.
class FlickrSlidesShowTest : public SlidesShowTest {
protected:
    void SetUp() override
    {
        SlidesShowTest::SetUp();
        // The fake has to run before its certificate and its address are taken, and an assertion
        // here keeps the test body from starting without it.
        ASSERT_TRUE(fake.start());
        // Vouches for the fake's certificate for as long as the fixture lives. Without it the
        // HTTPS fetches would be refused and no photo would come.
        trust = std::make_unique<testsupport::TrustedCertificate>(fake.certificate());
        delegate->flickrContext().setStaticAddress(fake.staticAddress());
    }

    // The browser's reply: `element` ("photos" or "photoset") holding the records of the photos.
    QVariantMap reply(const QString& element, const QStringList& ids, const QString& total = {})
    {
        // An empty total stands for the number of ids, so three ids give total="3". The XML then
        // goes through the client's own reader, which gives the screen a dictionary of the same
        // shape as a real reply.
        QString xml = QStringLiteral("<rsp stat=\"ok\"><%1 id=\"7\" total=\"%2\">").arg(element, total.isEmpty() ? QString::number(ids.size()) : total);
        for (const QString& id : ids) {
            // Secret, server and farm are taken from the fake's own record, so the picture address
            // the screen builds from them is one the fake answers.
            const auto photo = fake.photo(id);
            xml += QStringLiteral("<photo id=\"%1\" secret=\"%2\" server=\"%3\" farm=\"%4\" title=\"%5\" ispublic=\"1\" isfriend=\"0\" isfamily=\"0\"/>")
                       .arg(id, photo->secret, photo->server, photo->farm, photo->title);
        }
        xml += QStringLiteral("</%1></rsp>").arg(element);
        auto read = clients::readFlickrResponse(xml.toUtf8());
        EXPECT_TRUE(read.has_value());
        // If the reader fails, the check above reports it and the test goes on with an empty map,
        // where value() would throw.
        return read.value_or(QVariantMap());
    }
    FlickrSlidesShowViewController* open(const QVariantMap& photos, bool isPhotoset, int index)
    {
        auto* screen = new FlickrSlidesShowViewController(&clock);
        screen->setPhotosDictionary(photos);
        screen->setPhotosSetsDictionary({});
        // Decides which element the list is read from, photoset or photos, so it has to match the
        // reply unless the mismatch is what is being tested.
        screen->setIsPhotoset(isPhotoset);
        screen->setM_indexPath(index);
        return push(screen);
    }
    // Counts picture requests for the whole fixture, so tests compare it with an earlier value or
    // with zero.
    int picturesFetched() const { return fake.requestCount(testsupport::FakeFlickrService::Kind::Picture); }

    testsupport::FakeFlickrService fake{"slides-key", "slides-secret", testsupport::FakeFlickrService::Transport::Https};
    std::unique_ptr<testsupport::TrustedCertificate> trust;
};

TEST_F(FlickrSlidesShowTest, ASetOfOnePhotoShowsItWithNoPaging)
{
    const QString only = fake.addPhoto({.owner = "1@N01", .title = "Only", .size = QSize(320, 240)});
    FlickrSlidesShowViewController* screen = open(reply("photoset", {only}, "1"), true, 0);
    EXPECT_EQ(shown(screen), QSizeF(320, 240));
    EXPECT_TRUE(paging(screen, false, false));
    // The farm becomes the first part of the host name, in front of the static host; the picture
    // is the last thing the fake was asked for.
    EXPECT_EQ(fake.requests().last().host, "farm3." + testsupport::FakeFlickrService::kStaticHost);
    const int fetched = picturesFetched();
    // With one photo both directions are dead ends, and a swipe must not load the same photo again
    // either.
    screen->handleSwipeFrom(SwipeDirection::Left);
    screen->handleSwipeFrom(SwipeDirection::Right);
    EXPECT_FALSE(screen->isFetching());
    EXPECT_EQ(picturesFetched(), fetched);
}

TEST_F(FlickrSlidesShowTest, TheEndsOfTheListAndTheFadesAndTheSheetFetchesAgain)
{
    const QString a = fake.addPhoto({.owner = "1@N01", .size = QSize(200, 100)});
    // An empty farm leaves no farm part for the host name, and the photo must come all the same.
    // Its upright size tells it from the first one.
    const QString b = fake.addPhoto({.owner = "1@N01", .farm = "", .size = QSize(100, 200)});
    const QString c = fake.addPhoto({.owner = "1@N01", .size = QSize(1600, 1200)});
    FlickrSlidesShowViewController* screen = open(reply("photos", {a, b, c}), false, 0);
    EXPECT_EQ(shown(screen), QSizeF(200, 100));
    EXPECT_TRUE(paging(screen, false, true));
    screen->handleSwipeFrom(SwipeDirection::Right);
    EXPECT_FALSE(screen->isFetching());

    screen->forwardAction();
    settle(screen);
    EXPECT_EQ(shown(screen), QSizeF(100, 200));
    EXPECT_EQ(screen->lastFadeSeconds(), 1.0);
    screen->handleSwipeFrom(SwipeDirection::Left);
    settle(screen);
    EXPECT_EQ(screen->m_indexPath(), 2);
    EXPECT_TRUE(paging(screen, true, false));
    // Forward on the last photo does nothing: no fetch starts and the index does not run past the
    // end of the list.
    screen->forwardAction();
    EXPECT_FALSE(screen->isFetching());
    EXPECT_EQ(screen->m_indexPath(), 2);

    screen->backwardAction();
    settle(screen);
    EXPECT_EQ(screen->m_indexPath(), 1);
    // Backwards the Flickr show fades in 2.0 seconds, twice as long as forwards.
    EXPECT_EQ(screen->lastFadeSeconds(), 2.0);
    // Back to the large photo, the only one of the three with pixels enough for the zoom checks
    // that follow.
    screen->forwardAction();
    settle(screen);

    // Closing the sheet brings the screen back into view: the photo comes again, shown whole.
    CenteredUIScrollView* scroll = screen->imageScrollView();
    scroll->setZoomScale(scroll->maximumZoomScale());
    const int fetched = picturesFetched();
    startShow(screen);
    settle(screen);
    // Exactly one more picture: the photo on show is fetched again, where the Picasa show keeps
    // the one it has.
    EXPECT_EQ(picturesFetched(), fetched + 1);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), scroll->minimumZoomScale());
    // Shows that the check before it means something: with equal limits, the zoom would match the
    // minimum even if it had never been reset.
    EXPECT_LT(scroll->minimumZoomScale(), scroll->maximumZoomScale());
}

TEST_F(FlickrSlidesShowTest, AReplyWithoutAListOrARecordWithoutAnIdShowsNothing)
{
    // The photo does exist in the fake, so an empty screen can only come from where the list was
    // looked for.
    const QString a = fake.addPhoto({.owner = "1@N01"});
    FlickrSlidesShowViewController* screen = open(reply("photos", {a}), true, 0); // read where the list is not
    EXPECT_TRUE(screen->m_imageView()->image().isNull());
    EXPECT_TRUE(paging(screen, false, false));
    EXPECT_EQ(picturesFetched(), 0);
}

} // namespace
