/*
 * Checks the audio recorder from the lit segments of its meter to the document a take leaves
 * behind. The first two tests call static functions; the others push the real screen onto a
 * navigation stack and press its buttons. Where a test captures sound, it starts its own sound
 * server before opening the screen, then waits for an amount of captured sound instead of a
 * stretch of time. Leaving the screen is what turns a take into a document, so the store and the
 * files are examined after the pop.
 */
#include "media/AudioRecorderViewController.h"
#include "media/CafChecks.h"
#include "media/MeterView.h"

#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "platform/foundation/Paths.h"
#include "platform/system/IdleTimer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "support/EventLoop.h"
#include "support/PulseAudioServer.h"
#include "support/ScopedEnv.h"
#include "support/StoreFixtures.h"
#include "support/TestHome.h"
#include "support/Touch.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

using librarytest::alertsOnScreen;
using librarytest::takeAlertTexts;

// A segment lights only when the level is above its threshold, not at it: -48 lights none and
// -47.9 lights one, -30 lights three and -29.9 four. Levels below the scale give zero, and
// anything above 0 can light the ninth.
TEST(MeterView, SegmentsLitByLevel)
{
    const struct {
        double level;
        int lit;
    } cases[] = {{-160, 0}, {-48, 0}, {-47.9, 1}, {-30, 3}, {-29.9, 4}, {-20, 5}, {-6, 7}, {0, 8}, {3, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(MeterView::litSegments(c.level), c.lit) << c.level;
    // The colour depends on the segment's index: 3 is still green, 4 is yellow and 6 is red.
    EXPECT_EQ(MeterView::segmentImageName(3), "GreenMeter.png");
    EXPECT_EQ(MeterView::segmentImageName(4), "YellowMeter.png");
    EXPECT_EQ(MeterView::segmentImageName(6), "RedMeter.png");
}

// The format takes minutes and seconds, each padded to two digits: 125 is 2 times 60 plus 5, so
// 02:05. There is no hour field, so 3600 seconds read 60:00.
TEST(AudioRecorder, ElapsedTextCountsMinutesPastAnHour)
{
    EXPECT_EQ(AudioRecorderViewController::elapsedText("Recording: %.2d:%.2d", 125), "Recording: 02:05");
    EXPECT_EQ(AudioRecorderViewController::elapsedText("Recording: %.2d:%.2d", 3600), "Recording: 60:00");
}

// The recorder on a navigation stack over the test's store; sound, where a case needs it, from
// a sound server of the test's own whose default input is a sine tone or silence.
class AudioRecorderTest : public librarytest::ScreenStackTest {
protected:
    enum class Input { Tone, Silence };

    // Starts the sound server with `input` as the default source; false (with a failure) when
    // it cannot run here.
    bool startSound(Input input)
    {
        // The server keeps its files under the test's own home, apart from any sound server of the
        // desktop.
        server = std::make_unique<testsupport::PulseAudioServer>(testsupport::currentHome() + "/pulse");
        EXPECT_TRUE(server->error().isEmpty()) << server->error().toStdString();
        if (!server->error().isEmpty())
            return false;
        // Passed to every tool below, so that each talks to this server and not to the one it
        // would find by default.
        const QString address = "--server=" + server->address();
        // Qt lists no monitor among the inputs: a source remapped from the sink's monitor stands
        // for a microphone, and hears whatever plays into the sink.
        const QString monitor = QString(testsupport::PulseAudioServer::kSink) + ".monitor";
        EXPECT_TRUE(mediatest::run("pactl", {address, "load-module", "module-remap-source", "source_name=input",
                                             "master=" + monitor, "channels=1", "rate=44100"}));
        EXPECT_TRUE(mediatest::run("pactl", {address, "set-default-source", "input"}));
        // For silence nothing more is needed: with no player, the sink's monitor has nothing to
        // hear. The tone lasts 120 seconds, far longer than the few seconds the takes need.
        if (input == Input::Tone) {
            const QString tone = testsupport::currentHome() + "/tone.wav";
            EXPECT_TRUE(mediatest::run("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                                  "sine=frequency=440:duration=120", "-ac", "1", "-ar", "44100", tone}));
            // Plays in the background for the rest of the test; TearDown ends it.
            player.start("pacat", {address, "--playback", QStringLiteral("--device=") + testsupport::PulseAudioServer::kSink,
                                   "--latency-msec=20", "--file-format=wav", tone});
            // This shows only that the process runs, not that sound has reached the sink, hence
            // the trial recording that follows.
            EXPECT_TRUE(player.waitForStarted(10000));
            // The tone is playing once the sink's monitor hears it.
            const QString heard = testsupport::currentHome() + "/heard.raw";
            testsupport::PulseAudioServer::Recording probe(*server, heard);
            mediatest::settle(300);
            EXPECT_GT(probe.stop(), 1000) << "the tone does not reach the sink";
        }
        // Gathers all the expectations above into one result, so the caller's assertion ends the
        // test before it records from a half-built setup.
        return !::testing::Test::HasFailure();
    }

    AudioRecorderViewController* open(Folder* folder = nullptr)
    {
        // The times before and after opening bracket the moment the screen is made. The test of
        // the new document compares its creation date with them, so that date must be the opening
        // of the screen, not the end of the take.
        before = QDateTime::currentSecsSinceEpoch();
        auto* screen = new AudioRecorderViewController;
        screen->setFolder(folder);
        nav->pushViewController(screen, false);
        testsupport::processEvents();
        after = QDateTime::currentSecsSinceEpoch();
        recorder = screen;
        return screen;
    }
    void leave()
    {
        // Popping the screen ends a running take and adds the document. Anything needed from the
        // screen, such as its meter or path, must be read before this call.
        nav->popViewControllerAnimated(false);
        testsupport::processEvents();
    }
    // Records until the take holds `seconds` of sound.
    void recordUntil(double seconds)
    {
        // If the capture failed, the alert's text becomes the failure message. A fatal failure
        // here leaves only this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
        // stop as well.
        ASSERT_TRUE(recorder->isRecording()) << librarytest::alertTitles().join(", ").toStdString()
                                             << takeAlertTexts().join("\n").toStdString();
        // Waits for the length of the captured sound, so a slow machine only makes the test
        // longer; after 30 seconds it gives up.
        ASSERT_TRUE(testsupport::waitUntil([&] { return recorder->currentTime() >= seconds; },
                                           std::chrono::seconds(30)))
            << "the capture delivered " << recorder->currentTime() << " s";
        // Updates the label and the meter by hand, so they match the current length instead of the
        // last regular tick.
        recorder->timerFired();
    }
    // The unfinished takes, which live in the temporary directory until the screen is left.
    QStringList workFiles() const
    {
        return QDir(foundation::temporaryDirectory()).entryList({"Recording-*"}, QDir::Files);
    }
    // Examines the file of the one document there should be. With none or several, the expectation
    // fails and the result is empty, so no wrong file is measured.
    std::optional<cafchecks::Probe> probeOnly()
    {
        const QList<Attachment*> docs = documents();
        EXPECT_EQ(docs.size(), 1);
        if (docs.size() != 1)
            return std::nullopt;
        return cafchecks::probe(MyStringsExp::getFilePathForAttachment(*docs.first()));
    }
    QList<Attachment*> documents() { return librarytest::allDocuments(*context); }

    void TearDown() override
    {
        // The player is ended first, and waited for, while its server still exists; the base class
        // then takes down the screens and the store.
        if (player.state() != QProcess::NotRunning) {
            player.kill();
            player.waitForFinished(10000);
        }
        librarytest::ScreenStackTest::TearDown();
    }

    // Declared before the player, so that it is destroyed after it.
    std::unique_ptr<testsupport::PulseAudioServer> server;
    QProcess player;
    QPointer<AudioRecorderViewController> recorder;
    qint64 before = 0, after = 0;
};

TEST_F(AudioRecorderTest, ThreeSecondsOfToneBecomeANewAudioDocumentInTheFolder)
{
    TD_CLAIM_SOUND_DEVICES();
    ASSERT_TRUE(startSound(Input::Tone));
    Folder* folder = librarytest::makeFolder(*context, "Voice");
    ASSERT_TRUE(context->save());
    open(folder);
    EXPECT_EQ(recorder->messageLabel()->text(), "Recording: 00:00");
    // The meter's resting level, at which no segment is lit; it is expected again after Pause and
    // Stop.
    EXPECT_EQ(recorder->m_MeterView()->m_level(), -48.0);

    testsupport::tap(recorder->recordButton());
    ASSERT_NO_FATAL_FAILURE(recordUntil(3.0));
    // The cast drops the fraction: a take of 3.07 seconds reads 00:03.
    EXPECT_EQ(recorder->messageLabel()->text(),
              AudioRecorderViewController::elapsedText("Recording: %.2d:%.2d", qint64(recorder->currentTime())));
    // The meter and the working path are copied now, since the screen is gone after the pop.
    const double meter = recorder->m_MeterView()->m_level();
    const QString work = recorder->recordingPath();
    EXPECT_TRUE(work.startsWith(foundation::temporaryDirectory()));
    EXPECT_TRUE(QDir(foundation::documentsDirectory()).entryList(QDir::Files).isEmpty())
        << "nothing sits in the library while recording";
    leave();

    const QList<Attachment*> docs = documents();
    ASSERT_EQ(docs.size(), 1);
    Attachment* doc = docs.first();
    EXPECT_EQ(doc->name(), "New Audio");
    EXPECT_EQ(doc->ext(), "caf");
    EXPECT_EQ(doc->folder(), folder);
    EXPECT_FALSE(doc->checked());
    EXPECT_EQ(doc->encoding(), std::optional<qint64>(4));
    EXPECT_GE(doc->created()->toSecsSinceEpoch(), before);
    EXPECT_LE(doc->created()->toSecsSinceEpoch(), after);
    // The working file must not stay behind once the document has its own.
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(workFiles().isEmpty());

    const QString path = MyStringsExp::getFilePathForAttachment(*doc);
    const std::optional<cafchecks::Probe> probe = cafchecks::probe(path);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->codec, "adpcm_ima_qt");
    EXPECT_EQ(probe->sampleRate, 44100);
    EXPECT_EQ(probe->channels, 1);
    // The capture goes on between the end of the wait and the pop, so the file may be a little
    // longer than asked for.
    EXPECT_NEAR(probe->duration, 3.0, 0.3);
    const std::optional<double> mean = cafchecks::meanVolume(path);
    ASSERT_TRUE(mean);
    // The tone is steady, so the level at one moment should lie within one decibel of the mean
    // over the whole file. This ties the meter to what was really recorded.
    EXPECT_NEAR(meter, *mean, 1.0);
    EXPECT_GT(MeterView::litSegments(meter), 0);
}

TEST_F(AudioRecorderTest, SilenceLightsNoSegment)
{
    TD_CLAIM_SOUND_DEVICES();
    ASSERT_TRUE(startSound(Input::Silence));
    open();
    testsupport::tap(recorder->recordButton());
    ASSERT_NO_FATAL_FAILURE(recordUntil(0.6));
    // Silence may fall below the end of the scale, so the level is compared as an upper bound. The
    // silent take still becomes a document.
    EXPECT_LE(recorder->m_MeterView()->m_level(), -48.0);
    EXPECT_EQ(MeterView::litSegments(recorder->m_MeterView()->m_level()), 0);
    leave();
    EXPECT_EQ(documents().size(), 1);
}

// Record, Pause, Record is one take; Stop, then Record starts again and keeps only the second.
TEST_F(AudioRecorderTest, PauseContinuesTheTakeAndStopStartsANewOne)
{
    TD_CLAIM_SOUND_DEVICES();
    ASSERT_TRUE(startSound(Input::Tone));
    open();
    testsupport::tap(recorder->recordButton());
    ASSERT_NO_FATAL_FAILURE(recordUntil(1.0));
    EXPECT_TRUE(recorder->aiLeft()->isAnimating());
    EXPECT_TRUE(recorder->aiRight()->isAnimating());
    // The hold is kept under the recorder's own identity, so other holders of the shared timer do
    // not affect this check.
    EXPECT_TRUE(sys::IdleTimer::shared().isDisabledBy(recorder));
    testsupport::tap(recorder->pauseButton());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(recorder->aiLeft()->isAnimating());
    EXPECT_TRUE(sys::IdleTimer::shared().isDisabledBy(recorder)) << "Pause leaves the idle timer as it is";
    EXPECT_EQ(recorder->messageLabel()->text(), AudioRecorderViewController::elapsedText(
                                                    "Recording Paused: %.2d:%.2d", qint64(recorder->currentTime())));
    EXPECT_EQ(recorder->m_MeterView()->m_level(), -48.0);
    // The length comes from captured sound, so it must be exactly the same after the wait; no
    // tolerance is needed.
    const double paused = recorder->currentTime();
    mediatest::settle(400);
    EXPECT_EQ(recorder->currentTime(), paused) << "nothing is taken while paused";

    // The Record button pauses as well, and the take counts on from where it stood.
    testsupport::tap(recorder->recordButton());
    // The 2.0 counts from the start of the take and includes the second recorded before the pause.
    ASSERT_NO_FATAL_FAILURE(recordUntil(2.0));
    testsupport::tap(recorder->recordButton());
    EXPECT_FALSE(recorder->isRecording());
    // Here the two ways to pause differ: the Record button gives up the hold on the idle timer,
    // while the Pause button above kept it.
    EXPECT_FALSE(sys::IdleTimer::shared().isDisabledBy(recorder));
    EXPECT_EQ(recorder->messageLabel()->text(), AudioRecorderViewController::elapsedText(
                                                    "Recording Paused: %.2d:%.2d", qint64(recorder->currentTime())));
    const double oneTake = recorder->currentTime();
    testsupport::tap(recorder->recordButton());
    // Resumes the same take a second time: if it stood at 2.1 seconds, this waits for 2.6. As it
    // stood at 2.0 or more, the length after Stop must be at least 2.5.
    ASSERT_NO_FATAL_FAILURE(recordUntil(oneTake + 0.5));
    testsupport::tap(recorder->stopButton());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorder->m_MeterView()->m_level(), -48.0);
    const double firstTake = recorder->currentTime();
    EXPECT_GE(firstTake, 2.5);

    testsupport::tap(recorder->recordButton());
    ASSERT_NO_FATAL_FAILURE(recordUntil(0.8));
    const double secondTake = recorder->currentTime();
    // A continued take could only be longer than the first, so a smaller length shows that the
    // count began again at zero.
    EXPECT_LT(secondTake, firstTake);
    leave();

    const std::optional<cafchecks::Probe> probe = probeOnly();
    ASSERT_TRUE(probe);
    // The file must be as long as the second take alone; had the first been kept, it would be over
    // two seconds longer.
    EXPECT_NEAR(probe->duration, secondTake, 0.1);
}

// However short the take, pressing Record makes the document; opened from the root, it has no
// folder.
TEST_F(AudioRecorderTest, RecordThenLeavingAtOnceStillAddsTheDocument)
{
    TD_CLAIM_SOUND_DEVICES();
    ASSERT_TRUE(startSound(Input::Silence));
    open();
    testsupport::tap(recorder->recordButton());
    // Unlike the other takes, this one does not wait for sound to arrive, so the document must
    // appear even if hardly anything was captured.
    ASSERT_TRUE(recorder->isRecording());
    leave();
    const QList<Attachment*> docs = documents();
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs.first()->name(), "New Audio");
    EXPECT_EQ(docs.first()->ext(), "caf");
    EXPECT_EQ(docs.first()->folder(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(MyStringsExp::getFilePathForAttachment(*docs.first())));
    EXPECT_TRUE(workFiles().isEmpty());
}

TEST_F(AudioRecorderTest, NoRecordLeavesNoDocumentAndNoFile)
{
    // No sound server is started, since Record is never pressed.
    open();
    const QList<graphics::Image> frames = recorder->aiLeft()->animationImages();
    EXPECT_EQ(frames.size(), 12);
    EXPECT_TRUE(std::none_of(frames.begin(), frames.end(), [](const graphics::Image& i) { return i.isNull(); }));
    EXPECT_FALSE(recorder->aiLeft()->isAnimating());
    // Pause and Stop without a take must do no harm: the label shows a length of zero, and Stop
    // leaves no recording available, so the pop has nothing to add.
    testsupport::tap(recorder->pauseButton());
    EXPECT_EQ(recorder->messageLabel()->text(), "Recording Paused: 00:00");
    testsupport::tap(recorder->stopButton());
    EXPECT_FALSE(recorder->isRecordAvailable());
    leave();
    EXPECT_TRUE(documents().isEmpty());
    EXPECT_TRUE(QDir(foundation::documentsDirectory()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(workFiles().isEmpty());
}

TEST_F(AudioRecorderTest, CaptureThatCannotStartIsSaidAndAddsNothing)
{
    TD_CLAIM_SOUND_DEVICES();
    // Points the sound client at a socket that does not exist. It is set before the screen opens
    // and undone when the test ends.
    const testsupport::ScopedEnv noServer("PULSE_SERVER", "unix:" + testsupport::currentHome() + "/no-such-socket");
    open();
    testsupport::tap(recorder->recordButton());
    testsupport::processEvents();
    EXPECT_FALSE(recorder->isRecording());
    // Pressing Record is not enough to make a document: when the capture cannot start, no
    // recording is available and leaving adds nothing.
    EXPECT_FALSE(recorder->isRecordAvailable());
    const QStringList alerts = takeAlertTexts();
    ASSERT_EQ(alerts.size(), 1);
    // Title and message are joined by a bar. Only the beginning is compared, because the reason at
    // the end comes from the sound system.
    EXPECT_TRUE(alerts.first().startsWith("Recorder|The recording could not go on: ")) << alerts.first().toStdString();
    leave();
    EXPECT_TRUE(documents().isEmpty());
    EXPECT_TRUE(workFiles().isEmpty());
}

} // namespace
