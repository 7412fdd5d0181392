// The in-memory audio player: which bytes make a player, the test clock's playing time (pause,
// stop, loops, a queue of players), the silent playback, and Qt Multimedia taking real MP3 bytes.
#include "AudioFixtures.h"
#include "platform/media/AudioPlayer.h"
#include "support/PulseAudioServer.h"
#include "support/ScopedEnv.h"
#include "support/TestHome.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <gtest/gtest.h>
#include <memory>

using media::AudioPlayer;
using media::AudioTestClock;

namespace {

// Spoken once for the whole binary: espeak-ng and lame take a while.
const QByteArray& speech(const char* text)
{
    // Keyed by the text and kept in memory, so the speech outlasts the home its file was made in.
    // The returned reference points into the hash and may not survive a later insert; callers pass
    // it straight on to makePlayer.
    static QHash<QString, QByteArray> made;
    if (!made.contains(text)) {
        const QString path = testsupport::currentHome() + "/speech.mp3";
        EXPECT_TRUE(mediatest::makeSpeech(path, text));
        made.insert(text, mediatest::readAll(path));
    }
    return made[text];
}

const QByteArray& longSpeech()
{
    // Has to last more than a second and longer than the short speech; the clock steps and the
    // order of finishes below depend on it.
    return speech("Two sentences of speech. The second one is a little longer than the first.");
}

const QByteArray& shortSpeech()
{
    return speech("Hello.");
}

std::unique_ptr<AudioPlayer> makePlayer(const QByteArray& data)
{
    // A failure is recorded here with its message and returned as null, so callers assert on the
    // pointer before using it.
    auto player = AudioPlayer::initWithData(data);
    EXPECT_TRUE(player) << (player ? "" : player.error().message.toStdString());
    return player ? std::move(*player) : nullptr;
}

// Every finished signal of the watched players, in the order they came.
class Finishes {
public:
    void watch(AudioPlayer& player, const QString& name)
    {
        // The connection holds this object's address, so a watched player must not signal after
        // its Finishes is gone. A good finish of player "a" is logged as "a:ok".
        QObject::connect(&player, &AudioPlayer::audioPlayerDidFinishPlaying,
                         [this, name](bool ok) { log << QString("%1:%2").arg(name, ok ? "ok" : "failed"); });
    }
    QStringList log;
};

// One player of a few seconds of speech under a test clock.
class ClockedPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        player = makePlayer(longSpeech());
        ASSERT_TRUE(player);
        length = player->duration();
        // The cases step by fixed amounts such as 400 and length - 401, which must stay inside the
        // playing time.
        ASSERT_GT(length, 1000);
        finishes.watch(*player, "a");
    }

    // Declared before the player so that it is destroyed after it, as members go in reverse order.
    AudioTestClock clock;
    std::unique_ptr<AudioPlayer> player;
    qint64 length = 0;
    Finishes finishes;
};

} // namespace

TEST(AudioPlayer, BytesWithoutAudioMakeNoPlayer)
{
    const QList<std::pair<const char*, QByteArray>> cases{
        {"empty body", {}},
        {"error page", "<html><head><title>Error 503</title></head><body>Service Unavailable</body></html>"},
        {"plain text", "Hello, this is not a sound."},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const auto player = AudioPlayer::initWithData(bytes);
        // Fatal, because error() may be asked for only when there is no player.
        ASSERT_FALSE(player);
        EXPECT_FALSE(player.error().message.isEmpty());
    }
}

TEST_F(ClockedPlayer, TheClockFinishesAPlayerOnceWhenItsWholeLengthHasPlayed)
{
    player->setMeteringEnabled(false);
    player->setNumberOfLoops(0);
    player->setVolume(1.0f);
    ASSERT_TRUE(player->prepareToPlay());
    clock.advance(5000); // time before playing does not count
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    // Stopping one millisecond short and then adding one pins the finish to the exact length,
    // neither early nor late.
    clock.advance(length - 1);
    EXPECT_TRUE(finishes.log.isEmpty());
    EXPECT_TRUE(player->isPlaying());
    clock.advance(1);
    EXPECT_EQ(finishes.log, QStringList{"a:ok"});
    EXPECT_FALSE(player->isPlaying());
    // Three more lengths pass to show that the finish is not signalled again.
    clock.advance(length * 3);
    EXPECT_EQ(finishes.log, QStringList{"a:ok"});
}

TEST_F(ClockedPlayer, PauseStopsTheClockAndPlayResumesWhereItStopped)
{
    ASSERT_TRUE(player->play());
    clock.advance(400);
    player->pause();
    EXPECT_FALSE(player->isPlaying());
    // Ten lengths go by while paused and must add nothing to the playing time.
    clock.advance(length * 10);
    EXPECT_TRUE(finishes.log.isEmpty());

    ASSERT_TRUE(player->play());
    ASSERT_TRUE(player->play()); // a second play while playing changes nothing
    // The played parts add up to the length: 400 before the pause, length - 401 here and 1 below.
    // For 4000 ms that is 400 + 3599 + 1.
    clock.advance(length - 401);
    EXPECT_TRUE(finishes.log.isEmpty());
    clock.advance(1);
    EXPECT_EQ(finishes.log, QStringList{"a:ok"});
}

TEST_F(ClockedPlayer, StopEndsWithoutASignalAndTheNextPlayStartsOver)
{
    ASSERT_TRUE(player->play());
    // Stops 10 ms before the end. If stop kept the position, the next play would finish after
    // those 10 ms, well inside the length - 1 advanced below.
    clock.advance(length - 10);
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    clock.advance(length * 2);
    EXPECT_TRUE(finishes.log.isEmpty());

    ASSERT_TRUE(player->play());
    clock.advance(length - 1);
    EXPECT_TRUE(finishes.log.isEmpty());
    clock.advance(1);
    EXPECT_EQ(finishes.log, QStringList{"a:ok"});
}

TEST(AudioPlayer, LoopsRepeatThePlayingBeforeTheOneFinish)
{
    AudioTestClock clock;
    for (const int loops : {1, 3}) {
        SCOPED_TRACE(loops);
        auto player = makePlayer(shortSpeech());
        ASSERT_TRUE(player);
        Finishes finishes;
        finishes.watch(*player, "a");
        player->setNumberOfLoops(loops);
        ASSERT_TRUE(player->play());
        // The loop count is the number of repeats after the first playing, so 1 means two playings
        // and 3 means four. At 600 ms, three loops finish at 2400 ms and are still silent at 2399.
        clock.advance(player->duration() * (loops + 1) - 1);
        EXPECT_TRUE(finishes.log.isEmpty());
        clock.advance(1);
        EXPECT_EQ(finishes.log, QStringList{"a:ok"});
    }
    auto endless = makePlayer(shortSpeech());
    Finishes finishes;
    finishes.watch(*endless, "a");
    // A count of -1 repeats without end; a thousand lengths stand in for that here.
    endless->setNumberOfLoops(-1);
    ASSERT_TRUE(endless->play());
    clock.advance(endless->duration() * 1000);
    EXPECT_TRUE(finishes.log.isEmpty());
    EXPECT_TRUE(endless->isPlaying());
}

TEST(AudioPlayer, PlayersFinishInTheOrderOfTheirEnds)
{
    AudioTestClock clock;
    auto longer = makePlayer(longSpeech());
    auto shorter = makePlayer(shortSpeech());
    ASSERT_TRUE(longer && shorter);
    ASSERT_LT(shorter->duration(), longer->duration());
    Finishes finishes;
    finishes.watch(*longer, "long");
    finishes.watch(*shorter, "short");

    // The longer one starts first, so the expected order can come only from the ends and not from
    // the starts.
    ASSERT_TRUE(longer->play());
    ASSERT_TRUE(shorter->play());
    // One advance covers both ends, so the clock itself has to put the two signals in order.
    clock.advance(longer->duration() + shorter->duration());
    EXPECT_EQ(finishes.log, (QStringList{"short:ok", "long:ok"}));
}

// What a queue of chunks does: the finished handler releases its player and starts the next,
// and one advance over both lengths plays both, the second on the time the first left over.
TEST(AudioPlayer, APlayerStartedByAFinishedHandlerPlaysOnTheRestOfTheAdvance)
{
    AudioTestClock clock;
    std::unique_ptr<AudioPlayer> current = makePlayer(longSpeech());
    ASSERT_TRUE(current);
    // Read now, because the handler destroys this player before the length is needed again.
    const qint64 first = current->duration();
    QStringList log;
    qint64 second = 0;
    // The handler replaces the player while that player's signal is still being delivered, so a
    // player has to bear being destroyed inside its own signal.
    QObject::connect(current.get(), &AudioPlayer::audioPlayerDidFinishPlaying, [&](bool ok) {
        log << QString("first:%1").arg(ok);
        current = makePlayer(shortSpeech()); // destroys the player that is signalling
        second = current->duration();
        QObject::connect(current.get(), &AudioPlayer::audioPlayerDidFinishPlaying, [&](bool ok) {
            log << QString("second:%1").arg(ok);
            current.reset();
        });
        ASSERT_TRUE(current->play());
    });
    ASSERT_TRUE(current->play());

    // The 100 ms beyond the first length belong to the second player. It then needs second - 101
    // and 1 more: at 700 ms that is 100 + 599 + 1.
    clock.advance(first + 100);
    EXPECT_EQ(log, QStringList{"first:1"});
    clock.advance(second - 101);
    EXPECT_EQ(log, QStringList{"first:1"});
    clock.advance(1);
    EXPECT_EQ(log, (QStringList{"first:1", "second:1"}));
    // The second handler released its player during the last advance.
    EXPECT_EQ(current, nullptr);
}

TEST_F(ClockedPlayer, AClockCanRefuseToPreparePlayers)
{    clock.setPreparingFails(true);
    EXPECT_FALSE(player->prepareToPlay());
    // Play fails as well when preparing is refused, and time passing afterwards must not produce a
    // finish.
    EXPECT_FALSE(player->play());
    EXPECT_FALSE(player->isPlaying());
    clock.advance(length * 2);
    EXPECT_TRUE(finishes.log.isEmpty());

    // The refusal leaves no lasting mark: the same player plays through once preparing works
    // again.
    clock.setPreparingFails(false);
    EXPECT_TRUE(player->play());
    clock.advance(length);
    EXPECT_EQ(finishes.log, QStringList{"a:ok"});
}

TEST(AudioPlayer, APlayerOutlivingItsClockNeverFinishes)
{
    std::unique_ptr<AudioPlayer> player;
    {
        AudioTestClock clock;
        player = makePlayer(shortSpeech());
        ASSERT_TRUE(player);
        ASSERT_TRUE(player->play());
        clock.advance(1);
    }
    // The clock takes itself out when destroyed. The player still counts as playing, since nothing
    // moves its time on, and the calls below check that it can be paused and destroyed without a
    // clock.
    EXPECT_EQ(AudioTestClock::installed(), nullptr);
    EXPECT_TRUE(player->isPlaying());
    player->pause();
    player.reset();
}

TEST(AudioPlayer, TheSilentPlaybackFinishesOnItsOwnAndStopsQuietly)
{
    // No test clock exists in this case, so playing takes real time and the finish has to be
    // waited for.
    testsupport::ScopedEnv silent("TESSADRIVE_AUDIO_PLAYBACK", "silent");
    auto player = makePlayer(shortSpeech());
    auto stopped = makePlayer(shortSpeech());
    ASSERT_TRUE(player && stopped);
    Finishes finishes;
    finishes.watch(*player, "played");
    finishes.watch(*stopped, "stopped");
    ASSERT_TRUE(player->prepareToPlay());
    ASSERT_TRUE(player->play());
    ASSERT_TRUE(stopped->play());
    stopped->stop();
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(mediatest::waitFor([&] { return !finishes.log.isEmpty(); }));
    // Both players hold the same speech, so after another full length plus 200 ms the stopped one
    // would have signalled too if stop had not ended it.
    mediatest::settle(player->duration() + 200);
    EXPECT_EQ(finishes.log, QStringList{"played:ok"});
    EXPECT_FALSE(player->isPlaying());
}

// Speech as reading aloud plays it: MP3 bytes held in memory, through Qt Multimedia into the
// test's own sound server, heard on its sink, to the one finished signal.
TEST(AudioPlayer, QtMultimediaPlaysRealMp3BytesFromMemoryToTheSoundServer)
{
    TD_CLAIM_SOUND_DEVICES();
    testsupport::PulseAudioServer server(testsupport::currentHome() + "/pulse");
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    testsupport::ScopedEnv real("TESSADRIVE_AUDIO_PLAYBACK", "");
    // A clock left over from another case would take the place of real playback.
    ASSERT_EQ(AudioTestClock::installed(), nullptr);
    ASSERT_FALSE(QMediaDevices::audioOutputs().isEmpty());

    auto player = makePlayer(longSpeech());
    ASSERT_TRUE(player);
    Finishes finishes;
    finishes.watch(*player, "speech");
    // Recording begins before play so that the start of the speech is caught.
    testsupport::PulseAudioServer::Recording heard(server, testsupport::currentHome() + "/heard.raw");
    ASSERT_TRUE(player->prepareToPlay());
    ASSERT_TRUE(player->play());
    // The speech plays in real time through the sound server, hence the long limit of 60 seconds.
    ASSERT_TRUE(mediatest::waitFor([&] { return !finishes.log.isEmpty(); }, 60000));
    EXPECT_EQ(finishes.log, QStringList{"speech:ok"});
    // The finished signal alone does not prove that sound came out; the recording from the sink
    // does.
    EXPECT_GT(heard.stop(), 1000) << "the sink heard only silence";

    auto stopped = makePlayer(shortSpeech());
    // Stops right after starting, when playback may barely have begun, and the player must report
    // the stop at once.
    ASSERT_TRUE(stopped->play());
    stopped->stop();
    EXPECT_FALSE(stopped->isPlaying());
}
