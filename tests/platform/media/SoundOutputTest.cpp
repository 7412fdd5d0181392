// Whether played sound can be heard: without a sound server the first playing of a run says
// why, once, whichever player it is; with one (the test's own PulseAudio) the players are heard
// on its sink and nothing is said.
#include "AudioFixtures.h"
#include "MovieFixtures.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/MoviePlayer.h"
#include "platform/media/SoundOutput.h"
#include "support/PulseAudioServer.h"
#include "support/ScopedEnv.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

using media::MovieFinishReason;
using media::MoviePlayer;

namespace {

QString file(const QString& name)
{
    return testsupport::currentHome() + "/" + name;
}

// Every reason the run was told, in order.
class ToldReasons {
public:
    ToldReasons()
        : m_token(foundation::NotificationCenter::defaultCenter().observe(
              media::SoundCannotBePlayedNotification, [this](const QString& why) { reasons << why; }))
    {
    }
    QStringList reasons;

private:
    foundation::ObserverToken m_token;
};

// The players as the program makes them: Qt Multimedia, not the tests' silent stand-ins.
struct RealPlayback {
    testsupport::ScopedEnv audio{"TESSADRIVE_AUDIO_PLAYBACK", ""};
    testsupport::ScopedEnv movie{"TESSADRIVE_MOVIE_PLAYBACK", ""};
};

std::optional<MovieFinishReason> playToTheEnd(const QString& path)
{
    MoviePlayer player(QUrl::fromLocalFile(path));
    std::optional<MovieFinishReason> reason;
    auto token = foundation::NotificationCenter::defaultCenter().observe(
        media::MPMoviePlayerPlaybackDidFinishNotification, [&](MoviePlayer* ended) {
            if (ended == &player)
                reason = ended->finishReason();
        });
    player.play();
    mediatest::waitFor([&] { return reason.has_value(); }, 60000);
    return reason;
}

TEST(SoundOutput, WithoutASoundServerTheFirstPlayingOfTheRunSaysWhyOnce)
{
    TD_CLAIM_SOUND_DEVICES();
    const testsupport::ScopedEnv nowhere("PULSE_SERVER", "unix:" + file("no-server-here"));
    RealPlayback real;
    ToldReasons told;
    const QString sound = file("tone.mp3");
    ASSERT_TRUE(mediatest::makeSound(sound));
    ASSERT_TRUE(mediatest::makeSpeech(file("speech.mp3"), "Read aloud."));

    const std::optional<QString> why = media::whySoundCannotBePlayed();
    ASSERT_TRUE(why.has_value());
    EXPECT_TRUE(why->startsWith("No sound server is running")) << why->toStdString();
    {
        // Without PULSE_SERVER, a session whose runtime folder holds no server's socket.
        const testsupport::ScopedEnv unset("PULSE_SERVER", "");
        const testsupport::ScopedEnv session("XDG_RUNTIME_DIR", testsupport::currentHome());
        EXPECT_EQ(media::whySoundCannotBePlayed(), why);
    }

    // Made and prepared, nothing is said: only playing is heard, or not.
    auto speech = media::AudioPlayer::initWithData(mediatest::readAll(file("speech.mp3")));
    ASSERT_TRUE(speech.has_value());
    ASSERT_TRUE((*speech)->prepareToPlay());
    EXPECT_TRUE(told.reasons.isEmpty());
    ASSERT_TRUE((*speech)->play());
    EXPECT_EQ(told.reasons, QStringList{*why});
    (*speech)->stop();

    // The playing goes on in silence, to its end, and the run is not told again.
    EXPECT_EQ(playToTheEnd(sound), MovieFinishReason::PlaybackEnded);
    ASSERT_TRUE((*speech)->play());
    (*speech)->stop();
    EXPECT_EQ(told.reasons, QStringList{*why});
}

// The recording the players are heard by, on its own: a short sound played the moment it has
// started, and stopped as soon as the sound has played out, is heard; nothing played, nothing is.
TEST(SoundOutput, TheTestsOwnSoundServerHearsWhatPlaysFromTheMomentItsRecordingStarts)
{
    testsupport::PulseAudioServer server(file("pulse"));
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    const QString beep = file("beep.raw");
    ASSERT_TRUE(mediatest::run("ffmpeg", {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                          "sine=frequency=440:duration=0.2", "-f", "s16le", "-ac", "1", "-ar", "44100",
                                          beep}));

    testsupport::PulseAudioServer::Recording quiet(server, file("quiet.raw"));
    EXPECT_EQ(quiet.stop(), 0);

    testsupport::PulseAudioServer::Recording heard(server, file("heard.raw"));
    // pacat drains its stream before it exits: the sink has played the beep by then.
    ASSERT_TRUE(mediatest::run("pacat", {"--server=" + server.address(), "--playback", "--raw", "--format=s16le",
                                         "--rate=44100", "--channels=1", beep}));
    EXPECT_GT(heard.stop(), 1000) << "the sink heard only silence";
}

// A document's MP3, a slide show's song and a video's sound track, as the movie player plays
// them, are heard.
TEST(SoundOutput, WithTheTestsOwnSoundServerTheMoviePlayerIsHeardAndNothingIsSaid)
{
    TD_CLAIM_SOUND_DEVICES();
    testsupport::PulseAudioServer server(file("pulse"));
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    RealPlayback real;
    ToldReasons told;
    EXPECT_EQ(media::whySoundCannotBePlayed(), std::nullopt);
    for (const char* name : {"tone.mp3", "clip.mp4"}) {
        SCOPED_TRACE(name);
        const QString path = file(name);
        ASSERT_TRUE(QString(name).endsWith("mp3") ? mediatest::makeSound(path) : mediatest::makeMovie(path));
        testsupport::PulseAudioServer::Recording heard(server, file(QString(name) + ".raw"));
        EXPECT_EQ(playToTheEnd(path), MovieFinishReason::PlaybackEnded);
        EXPECT_GT(heard.stop(), 1000) << "the sink heard only silence";
    }
    EXPECT_TRUE(told.reasons.isEmpty()) << told.reasons.join('\n').toStdString();
}

} // namespace
