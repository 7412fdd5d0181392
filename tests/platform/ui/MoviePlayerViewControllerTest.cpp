// The full-window player screen: what it shows for a sound and for a video, the ways the user
// leaves it, and its going once the playback is over; last, Qt Multimedia playing real files
// to their end on this headless machine.
#include "app/ScreenWindow.h"
#include "platform/media/MovieFixtures.h"
#include "platform/media/MoviePlayer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/TestHome.h"
#include "support/Touch.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>
#include <QVideoWidget>
#include <functional>
#include <gtest/gtest.h>

using media::MovieFinishReason;
using media::MoviePlayer;
using namespace ui;

namespace {

// A key as the window system delivers it: to the window, which hands it to its focus.
void pressKeyInWindow(QWidget* widget, int key)
{
    // A widget has a QWindow only once its native window exists, so the widget must be shown
    // first. ASSERT_NE returns from this helper alone: the calling test goes on without the key.
    QWindow* window = widget->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    // sendEvent delivers before it returns, so the event can live on the stack. The release then
    // goes to `window`, not through `widget`, whose screen the press may already have begun to
    // dismiss.
    QCoreApplication::sendEvent(window, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &up);
}

class MoviePlayerViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        View::setAnimationsInstant(true);
        // finishesByItself is read when a playback is made, so a test sets it before present().
        // The lambda keeps `this`, hence TearDown has to take the factory away before the fixture
        // dies.
        MoviePlayer::setPlaybackFactory([this] { return std::make_unique<media::SilentMoviePlayback>(finishesByItself); });
        screen = screentest::makeScreenWindow();
        root = screen.root;
        nav = screen.nav;
        testsupport::processEvents();
    }
    void TearDown() override
    {
        // The window goes first and events run after it, so work left over from the screens
        // finishes while the factory and the instant animations still stand.
        screen.window.reset();
        testsupport::processEvents();
        MoviePlayer::setPlaybackFactory({});
        View::setAnimationsInstant(false);
    }

    // The player of `file` (made in the test home), shown over the root screen.
    MoviePlayerViewController* present(const QString& name)
    {
        const QString path = testsupport::currentHome() + "/" + name;
        // The ending alone picks the fixture: "tone.mp3" becomes a sound, "clip.mp4" a movie.
        // EXPECT is used because ASSERT does not compile in a function that returns a value.
        EXPECT_TRUE(name.endsWith(".mp3") ? mediatest::makeSound(path) : mediatest::makeMovie(path));
        auto* player = new MoviePlayerViewController(QUrl::fromLocalFile(path));
        presentMoviePlayerViewControllerAnimated(*root, player);
        testsupport::processEvents();
        return player;
    }
    bool gone(const QPointer<MoviePlayerViewController>& player)
    {
        // False means either that the root did not show again within the wait or that the player
        // outlived its dismissal. Events run once more before the QPointer is read, which turns
        // null when the object is destroyed.
        if (!mediatest::waitFor([&] { return nav->visibleViewController() == root; }))
            return false;
        testsupport::processEvents();
        return !player;
    }

    bool finishesByItself = true;
    screentest::ScreenWindow screen;
    ViewController* root = nullptr;
    NavigationController* nav = nullptr;
};

TEST_F(MoviePlayerViewControllerTest, ASoundShowsItsNameAVideoItsPictureAndBothGoWhenTheyEnd)
{
    struct Case {
        const char* file;
        bool audio;
    };
    for (const Case c : {Case{"tone.mp3", true}, Case{"clip.mp4", false}}) {
        SCOPED_TRACE(c.file);
        // Playback stays open until finishNow(), so the layout can be checked with no race against
        // its end.
        finishesByItself = false;
        QPointer<MoviePlayerViewController> player = present(c.file);
        ASSERT_EQ(nav->visibleViewController(), player.data());
        EXPECT_TRUE(player->view()->isVisible());
        EXPECT_EQ(player->titleLabel()->isVisible(), c.audio);
        EXPECT_EQ(player->titleLabel()->text(), c.file);
        EXPECT_EQ(player->videoWidget()->isVisible(), !c.audio);
        EXPECT_TRUE(player->doneButton()->isVisible());
        // The cast holds because SetUp's factory makes SilentMoviePlayback; with another kind of
        // playback it would be undefined behaviour.
        auto& playback = static_cast<media::SilentMoviePlayback&>(player->moviePlayer()->playback());
        ASSERT_TRUE(mediatest::waitFor([&] { return playback.isPlaying(); }));
        playback.finishNow();
        EXPECT_TRUE(gone(player)) << "the root screen shows again";
    }
}

TEST_F(MoviePlayerViewControllerTest, DoneEscapeAndSpaceLeaveThePlayer)
{
    finishesByItself = false;
    const std::pair<const char*, std::function<void(MoviePlayerViewController&)>> ways[] = {
        {"Done", [](MoviePlayerViewController& p) { testsupport::tap(p.doneButton()); }},
        {"Escape", [](MoviePlayerViewController& p) { pressKeyInWindow(p.view(), Qt::Key_Escape); }},
        {"Space", [](MoviePlayerViewController& p) { pressKeyInWindow(p.view(), Qt::Key_Space); }},
    };
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        QPointer<MoviePlayerViewController> player = present("tone.mp3");
        ASSERT_TRUE(player);
        MoviePlayer* movie = player->moviePlayer();
        std::optional<MovieFinishReason> reason;
        auto token = foundation::NotificationCenter::defaultCenter().observe(
            media::MPMoviePlayerPlaybackDidFinishNotification, [&](MoviePlayer* p) {
                if (p == movie)
                    reason = p->finishReason();
            });
        leave(*player);
        // Checked without a wait, so the notification must have come by the time leave() returns.
        // An empty optional equals no reason, so a missing notification fails here too.
        EXPECT_EQ(reason, MovieFinishReason::UserExited);
        EXPECT_TRUE(gone(player));
    }
}

// The program's own playback: GStreamer plays to the end with no sound server (see the
// comment at the top of MoviePlayer.cpp).
TEST_F(MoviePlayerViewControllerTest, QtMultimediaPlaysARealSoundAndVideoToTheirEnd)
{
    MoviePlayer::setPlaybackFactory([] { return media::makeQtMultimediaPlayback(); });
    for (const char* file : {"tone.mp3", "clip.mp4"}) {
        SCOPED_TRACE(file);
        QPointer<MoviePlayerViewController> player = present(file);
        ASSERT_TRUE(player);
        MoviePlayer* movie = player->moviePlayer();
        std::optional<MovieFinishReason> reason;
        double duration = 0;
        QString error;
        auto token = foundation::NotificationCenter::defaultCenter().observe(
            media::MPMoviePlayerPlaybackDidFinishNotification, [&](MoviePlayer* p) {
                if (p != movie)
                    return;
                // The values are copied inside the callback because the end of playback also
                // dismisses the screen; after the wait `movie` may dangle and serves for
                // comparison only.
                reason = p->finishReason();
                duration = p->duration();
                error = p->errorMessage();
            });
        ASSERT_TRUE(mediatest::waitFor([&] { return reason.has_value(); }, 30000));
        EXPECT_EQ(reason, MovieFinishReason::PlaybackEnded) << error.toStdString();
        // A length of 0.95 would pass and 1.2 would not; the starting 0 fails as well.
        EXPECT_NEAR(duration, 1.0, 0.1);
        EXPECT_TRUE(gone(player));
    }
}

} // namespace
