// The movie player over the silent playback: files made by ffmpeg, their length read from
// the files, and the one finish notification each player posts, whatever ended it.
#include "MovieFixtures.h"
#include "platform/media/MoviePlayer.h"
#include "support/TestHome.h"

#include <QList>
#include <gtest/gtest.h>

using media::MovieFinishReason;
using media::MoviePlayer;

namespace {

// What one finish notification carried; a reason of -1 means that none was given.
struct Finish {
    MoviePlayer* player = nullptr;
    int reason = -1;
};

// Gives the players a silent playback and collects the finish notifications posted through the
// default centre, from whichever player they come.
class MoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The flag is read each time the factory runs, not when it is installed, so a test can
        // still change it before making its player.
        MoviePlayer::setPlaybackFactory([this] { return std::make_unique<media::SilentMoviePlayback>(m_finishesByItself); });
        m_token = foundation::NotificationCenter::defaultCenter().addObserver(
            media::MPMoviePlayerPlaybackDidFinishNotification.name, [this](const foundation::Notification& n) {
                finishes.append({n.object.value<MoviePlayer*>(),
                                 n.userInfo.value(media::MPMoviePlayerPlaybackDidFinishReasonUserInfoKey, -1).toInt()});
            });
    }
    // The factory captures this fixture, so it is replaced by an empty one before the fixture is
    // destroyed.
    void TearDown() override { MoviePlayer::setPlaybackFactory({}); }

    static QString file(const QString& name) { return testsupport::currentHome() + "/" + name; }

    bool m_finishesByItself = true;
    QList<Finish> finishes;
    // Declared after finishes and therefore destroyed before it; the observer appends to that
    // list.
    foundation::ObserverToken m_token;
};

TEST_F(MoviePlayerTest, ASoundAndAVideoReportTheirLengthAndEndOnce)
{
    for (const char* name : {"tone.mp3", "clip.mp4", "clip.mov"}) {
        SCOPED_TRACE(name);
        const QString path = file(name);
        ASSERT_TRUE(QString(name).endsWith("mp3") ? mediatest::makeSound(path) : mediatest::makeMovie(path));
        // The list is shared by all rounds of the loop, so an entry left from the previous file
        // would end the wait at once.
        finishes.clear();
        MoviePlayer player(QUrl::fromLocalFile(path));
        player.play();
        EXPECT_NEAR(player.duration(), 1.0, 0.1);
        ASSERT_TRUE(mediatest::waitFor([&] { return !finishes.isEmpty(); }));
        // The wait returns at the first notification; this extra time lets a wrongly posted second
        // one arrive before the count is checked.
        mediatest::settle(50);
        ASSERT_EQ(finishes.size(), 1);
        EXPECT_EQ(finishes[0].player, &player);
        EXPECT_EQ(finishes[0].reason, int(MovieFinishReason::PlaybackEnded));
        EXPECT_EQ(player.finishReason(), MovieFinishReason::PlaybackEnded);
        // Leaving an ended player says nothing more.
        player.stop();
        EXPECT_EQ(finishes.size(), 1);
    }
}

TEST_F(MoviePlayerTest, AFileThatCannotBeReadEndsWithAnError)
{
    // The empty string selects the remote URL below, so both a missing local file and an
    // unreachable address are tried.
    for (const QString& path : {file("missing.mp3"), QString()}) {
        SCOPED_TRACE(path.toStdString());
        finishes.clear();
        MoviePlayer player(path.isEmpty() ? QUrl("http://127.0.0.1:9/x.mp3") : QUrl::fromLocalFile(path));
        player.play();
        ASSERT_TRUE(mediatest::waitFor([&] { return !finishes.isEmpty(); }));
        EXPECT_EQ(finishes[0].reason, int(MovieFinishReason::PlaybackError));
        EXPECT_FALSE(player.errorMessage().isEmpty());
        EXPECT_EQ(player.duration(), 0);
    }
}

TEST_F(MoviePlayerTest, TheUserLeavingEndsThePlaybackAndItsEndIsNotReportedAgain)
{
    // Set before the player is made, so the playback cannot end by itself and the check for
    // silence does not depend on the one-second length of the tone.
    m_finishesByItself = false;
    const QString path = file("tone.mp3");
    ASSERT_TRUE(mediatest::makeSound(path));
    MoviePlayer player(QUrl::fromLocalFile(path));
    player.play();
    mediatest::settle(50);
    EXPECT_TRUE(finishes.isEmpty()) << "still playing";
    player.stop();
    ASSERT_EQ(finishes.size(), 1);
    EXPECT_EQ(finishes[0].reason, int(MovieFinishReason::UserExited));
    // The cast holds because the factory in SetUp makes only SilentMoviePlayback. The playback now
    // reports its end after the player has already reported UserExited; neither that, nor a second
    // stop, nor another play may add to the one notification.
    static_cast<media::SilentMoviePlayback&>(player.playback()).finishNow();
    player.stop();
    player.play();
    mediatest::settle(50);
    EXPECT_EQ(finishes.size(), 1);
}

TEST_F(MoviePlayerTest, SoundsAreToldFromVideosByTheirType)
{
    // The test creates none of these files, so the answer has to come from the URL and not from
    // the contents.
    EXPECT_TRUE(MoviePlayer(QUrl::fromLocalFile("/a/b/tone.mp3")).isAudioOnly());
    EXPECT_TRUE(MoviePlayer(QUrl::fromLocalFile("/a/b/tone.m4a")).isAudioOnly());
    EXPECT_FALSE(MoviePlayer(QUrl::fromLocalFile("/a/b/clip.mp4")).isAudioOnly());
    EXPECT_FALSE(MoviePlayer(QUrl::fromLocalFile("/a/b/clip.mov")).isAudioOnly());
}

} // namespace
