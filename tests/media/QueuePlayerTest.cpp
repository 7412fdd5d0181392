// The play-list player over files ffmpeg makes, played by Qt Multimedia into a sound server of
// the test's own.
#include "media/PlayerView.h"
#include "media/QueuePlayerViewController.h"

#include "core/LibraryNames.h"
#include "platform/media/AssetsLibrary.h"
#include "platform/media/MediaLibrary.h"
#include "platform/media/QueuePlayer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toolbar.h"
#include "support/PulseAudioServer.h"
#include "support/StoreFixtures.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using librarytest::alertTitles;
using testsupport::processEvents;
using testsupport::waitUntil;

namespace {

// A media file made by ffmpeg from its own sources; empty when ffmpeg failed.
QString makeMedia(const QString& folder, const QString& name, const QStringList& arguments)
{
    // Callers put input and codec options into the arguments, and the output path goes last
    // because ffmpeg applies the options before a path to that output. Channels are merged so that
    // the failure message carries what ffmpeg wrote to its error stream. The exit code counts only
    // once the process has finished within two minutes; a failure is recorded without ending the
    // test, and the caller gets an empty path.
    const QString path = folder + "/" + name;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start("ffmpeg", QStringList{"-v", "error", "-y", "-nostdin"} + arguments + QStringList{path});
    const bool made = ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
    EXPECT_TRUE(made) << name.toStdString() << ": " << ffmpeg.readAll().toStdString();
    return made ? path : QString();
}

// These are input options alone, so a caller can append a codec for the output, as mp3 does. The
// duration is formatted in its shortest form, so 1 becomes duration=1.
QStringList tone(double seconds)
{
    return {"-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)};
}

QString wav(const QString& folder, const QString& name, double seconds = 1)
{
    return makeMedia(folder, name, tone(seconds));
}

QString mp3(const QString& folder, const QString& name, double seconds = 1)
{
    return makeMedia(folder, name, tone(seconds) + QStringList{"-c:a", "libmp3lame"});
}

// A file that can't be opened gives an empty array and records no failure, so a wrong path shows
// up later, as an attachment without content.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The rows fix that seconds are cut off and not rounded: 3599.9 stays 59:59, and 7322.4 is 2
// hours, 2 minutes and 2 seconds. Minutes have two digits below an hour, while hours carry no
// leading zero. A slightly negative time or NaN, as a player may give before it knows its
// position, reads as zero.
TEST(PlayerTimeText, MinutesBelowAnHourHoursFromOne)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"},        {0.99, "00:00"},      {65.7, "01:05"},   {134.5, "02:14"},
        {3599.9, "59:59"},   {3600, "1:00:00"},    {7322.4, "2:02:02"}, {36000, "10:00:00"},
        {-0.4, "00:00"},     {std::numeric_limits<double>::quiet_NaN(), "00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playerTimeText(c.seconds).toStdString(), c.text) << c.seconds;
}

// The fixture the screen cases share. A case stores its files with checkedDocument, starts the
// sound server if a player will be made, then pushes the screen with openPlayer. The screen can
// pop and delete itself while events run, so the cases ask screen or atRoot before they use the
// raw pointer where that may have happened.
class QueuePlayerScreenTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(media.isValid());
        librarytest::ScreenStackTest::SetUp();
        auto loaded = LibraryNames::load(*context);
        // This has to end SetUp before the value is moved out below. A fatal failure here also
        // keeps the test body from running, so the cases can use names without checking it.
        ASSERT_TRUE(loaded.has_value());
        names = std::make_unique<LibraryNames>(std::move(*loaded));
    }

    // Claims the sound devices and starts the sound server; the cases that make a player
    // call it first.
    bool startSound()
    {
        // Busy devices are a failure where the CI variable is set and a reason to skip elsewhere.
        // The reason is stored in both cases, so the macro leaves the test either way, and a
        // failure already recorded still counts.
        if (const auto busy = testsupport::claimSoundDevices()) {
            if (!qEnvironmentVariableIsEmpty("CI"))
                ADD_FAILURE() << *busy;
            skipped = *busy;
            return false;
        }
        sound = std::make_unique<testsupport::PulseAudioServer>(media.path() + "/pulse");
        // When the server doesn't start, skipped stays empty. The macro tells the two outcomes
        // apart by that: this one ends the test as failed, not as skipped.
        EXPECT_EQ(sound->error(), QString());
        return sound->error().isEmpty();
    }

    // A checked document holding the file at `path`.
    Attachment* checkedDocument(const QString& path, const QString& ext, qint64 orderedBy, Folder* folder = nullptr,
                                bool checked = true)
    {
        // The extension is given apart from the path, so one WAV file can stand for an mp3 or a
        // caf where just the list is tested. With an empty path the content is a single byte,
        // enough for documents that are never to be played.
        Attachment* a = librarytest::makeDocument(*context, *names, QFileInfo(path).baseName(), ext, folder,
                                                  path.isEmpty() ? QByteArray("x") : bytesOf(path));
        a->setOrderedBy(orderedBy);
        a->setChecked(checked);
        EXPECT_TRUE(context->save());
        return a;
    }

    // Without a selection the screen plays the checked documents; with one, isMediaSel tells
    // whether it holds media library items or photo library assets. All of it is set before the
    // push, since the screen builds its list while it appears. The events processed here may
    // already have popped the screen, so the returned pointer can be used freely just where the
    // list has something to play.
    QueuePlayerViewController* openPlayer(const AlbumSelection* selection = nullptr, bool isMediaSel = false)
    {
        auto* player = new QueuePlayerViewController;
        player->setContextSource([this] { return context; });
        player->setArraySelectedPhotos(selection);
        player->setIsMediaSel(isMediaSel);
        screen = player;
        nav->pushViewController(player, false);
        processEvents();
        return player;
    }

    bool atRoot() const { return nav->topViewController() == list; }
    // Both parts are needed: a paused entry is still ready but has rate 0, and a failed or loading
    // entry doesn't count, whatever its rate.
    bool playing(QueuePlayerViewController* p) const
    {
        return p->avPlayer()->status() == media::PlayerItemStatus::ReadyToPlay && p->avPlayer()->rate() != 0;
    }
    // The toolbar holds the pause button while playing and drops it on pause, so its presence
    // tells what the user sees, apart from the player's own rate.
    bool showsPause(QueuePlayerViewController* p) const
    {
        return p->playToolbar()->items().contains(p->barButtonItemPause());
    }

    // Members are destroyed in reverse order, so the sound server goes before the folder that its
    // path lies in. Keep media declared first.
    QTemporaryDir media;
    std::unique_ptr<testsupport::PulseAudioServer> sound;
    std::unique_ptr<LibraryNames> names;
    QPointer<QueuePlayerViewController> screen;
    std::string skipped;
};

// A macro, because the skip and the return must leave the test body itself; inside a function they
// would leave just that function. The loop that runs once makes it a single statement that takes a
// semicolon.
#define TD_START_SOUND()                                                                                               \
    do {                                                                                                               \
        if (!startSound()) {                                                                                           \
            if (!skipped.empty())                                                                                      \
                GTEST_SKIP() << skipped;                                                                               \
            return;                                                                                                    \
        }                                                                                                              \
    } while (0)

TEST_F(QueuePlayerScreenTest, NothingToPlayAlertsAndReturnsToTheRoot)
{
    // Checked documents of other types only, and an unchecked sound.
    checkedDocument({}, "pdf", 1);
    checkedDocument({}, "txt", 2);
    // This one has a playable type and real content, so being unchecked is all that keeps it out
    // of the list.
    checkedDocument(wav(media.path(), "quiet.wav"), "wav", 3, nullptr, false);
    QueuePlayerViewController* player = openPlayer();
    EXPECT_EQ(alertTitles(), QStringList{"No Media Files Selected."});
    EXPECT_TRUE(atRoot());
    // The screen made no player and nothing uses one: it appeared and goes without harm.
    EXPECT_TRUE(!screen || player->avPlayer() == nullptr);
    librarytest::answerAlert("OK");
    // The result is not used here, as the next line reports a screen that is still alive.
    waitUntil([this] { return screen.isNull(); });
    EXPECT_TRUE(screen.isNull());
}

// The documents are created in another order than orderedBy gives, and in two places, so neither
// creation order nor folder can produce the expected 10, 20, 30. The pdf at 15, the upper-case WAV
// at 25 and the unchecked mov at 5 would each show as an extra entry. The list comes from a static
// function, so no screen or sound is needed.
TEST_F(QueuePlayerScreenTest, CheckedMediaOfEveryFolderByOrderedByAlone)
{
    Folder* music = librarytest::makeFolder(*context, "Music", 0);
    ASSERT_TRUE(context->save());
    const QString tones = wav(media.path(), "t.wav");
    Attachment* third = checkedDocument(tones, "mp3", 30);
    Attachment* first = checkedDocument(tones, "wav", 10, music);
    checkedDocument({}, "pdf", 15);
    Attachment* second = checkedDocument(tones, "caf", 20, music);
    checkedDocument(tones, "WAV", 25); // stored otherwise than the list of extensions says
    checkedDocument(tones, "mov", 5, nullptr, false);
    const QList<QUrl> expected{QUrl::fromLocalFile(MyStringsExp::getFilePathForAttachment(*first)),
                               QUrl::fromLocalFile(MyStringsExp::getFilePathForAttachment(*second)),
                               QUrl::fromLocalFile(MyStringsExp::getFilePathForAttachment(*third))};
    EXPECT_EQ(QueuePlayerViewController::playListFromCheckedDocuments(*context), expected);
}

TEST_F(QueuePlayerScreenTest, RepeatModesAtBothEndsOfTheList)
{
    TD_START_SOUND();
    const QString a = wav(media.path(), "a.wav");
    const QString b = mp3(media.path(), "b.mp3");
    checkedDocument(a, "wav", 1);
    checkedDocument(b, "mp3", 2);
    enum Step { NextOnLast, PreviousOnFirst, EndOfLast };
    // With two entries the indexes are 0 and 1. Mode 0 leaves the screen at either end. Mode 1
    // wraps round, so previous on 0 gives 1 and next on 1 gives 0. Mode 2 differs from mode 0 only
    // when the entry ends by itself: it then stays on 1 and starts again, while the buttons still
    // leave.
    const struct {
        int mode;
        Step step;
        int index; // -1: back at the library list
    } cases[] = {
        {0, NextOnLast, -1}, {0, PreviousOnFirst, -1}, {0, EndOfLast, -1},
        {1, NextOnLast, 0},  {1, PreviousOnFirst, 1},  {1, EndOfLast, 0},
        {2, NextOnLast, -1}, {2, PreviousOnFirst, -1}, {2, EndOfLast, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " step " << c.step);
        QueuePlayerViewController* player = openPlayer();
        ASSERT_NE(player->avPlayer(), nullptr);
        // A new screen starts in mode 0 and each press moves one mode on, so the number of presses
        // equals the mode.
        for (int i = 0; i < c.mode; ++i)
            player->repeatCilcked();
        ASSERT_EQ(player->repeatMode(), c.mode);
        ASSERT_TRUE(waitUntil([&] { return playing(player); }));
        // The slot writes to this variable of the current round, so the player has to be gone
        // before the round is over. The wait at the bottom of the loop sees to that.
        int ends = 0;
        QObject::connect(player->avPlayer(), &media::QueuePlayer::didPlayToEndTime, [&ends] { ++ends; });
        if (c.step != PreviousOnFirst) {
            player->nextDone();
            ASSERT_EQ(player->currentPlayIndex(), 1);
        }
        // In mode 0 the end of the last entry pops the screen, which may delete the player. The
        // condition therefore looks at the counter, the guarded pointer and the navigation stack,
        // and never at the player.
        if (c.step == EndOfLast)
            ASSERT_TRUE(waitUntil([&] { return ends > 0 || screen.isNull() || atRoot(); }));
        else if (c.step == NextOnLast)
            player->nextDone();
        else
            player->previousDone();
        processEvents();
        // The player may be deleted by now in these rounds, so just the navigation stack is asked.
        if (c.index < 0) {
            EXPECT_TRUE(atRoot());
        } else {
            ASSERT_FALSE(atRoot());
            EXPECT_EQ(player->currentPlayIndex(), c.index);
            // The entry it moved to, or the one it restarted, plays.
            EXPECT_TRUE(waitUntil([&] { return playing(player); }, std::chrono::seconds(15)))
                << "status " << int(player->avPlayer()->status()) << " rate " << player->avPlayer()->rate();
            // The first end was counted in the step above, so a second one proves that the entry
            // really ran again.
            if (c.mode == 2) {
                // Repeat one plays the same entry to its end again.
                EXPECT_TRUE(waitUntil([&] { return ends >= 2; }));
                EXPECT_EQ(player->currentPlayIndex(), 1);
            }
        }
        nav->popToRootViewControllerAnimated(false);
        // A screen popped here, outside any event loop, goes at the next deferred delete.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(waitUntil([this] { return screen.isNull(); }));
    }
}

TEST_F(QueuePlayerScreenTest, OneEntryWithRepeatAllPlaysItAgain)
{
    TD_START_SOUND();
    // An IMA 4:1 CAF, as the recorder makes them; long enough that repeat is switched on before
    // its first end even on a busy machine (a one-entry list without repeat stops there).
    checkedDocument(makeMedia(media.path(), "c.caf", tone(4) + QStringList{"-c:a", "adpcm_ima_qt"}), "caf", 1);
    QueuePlayerViewController* player = openPlayer();
    ASSERT_NE(player->avPlayer(), nullptr);
    // One press selects mode 1, where the entry after index 0 in a list of one is index 0 again. A
    // second end can come only from a second run; the wait also stops on a failed status, so that
    // a decoding error is reported at once instead of after the whole timeout.
    int ends = 0;
    QObject::connect(player->avPlayer(), &media::QueuePlayer::didPlayToEndTime, [&ends] { ++ends; });
    player->repeatCilcked();
    ASSERT_EQ(ends, 0) << "the entry ended before repeat was on";
    ASSERT_TRUE(waitUntil([&] { return ends >= 2 || player->avPlayer()->status() == media::PlayerItemStatus::Failed; }))
        << "status " << int(player->avPlayer()->status());
    // Played twice without failing; by now it may be loading for its third round.
    EXPECT_NE(player->avPlayer()->status(), media::PlayerItemStatus::Failed)
        << player->avPlayer()->errorString().toStdString();
    EXPECT_FALSE(atRoot());
    EXPECT_EQ(player->currentPlayIndex(), 0);
}

TEST_F(QueuePlayerScreenTest, ReleasingTheSliderPlaysAlsoAfterAPause)
{
    TD_START_SOUND();
    checkedDocument(makeMedia(media.path(), "v.mp4",
                              {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=20", "-f", "lavfi", "-i",
                               "sine=frequency=440:duration=20", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"}),
                    "mp4", 1);
    // Recording starts before the screen opens, so nothing the player sends to the server is
    // missed.
    testsupport::PulseAudioServer::Recording heard(*sound, media.path() + "/heard.raw");
    QueuePlayerViewController* player = openPlayer();
    ASSERT_NE(player->avPlayer(), nullptr);
    // The first tick gives the slider the item's range.
    ASSERT_TRUE(waitUntil([&] { return playing(player) && player->sliderPosition()->maximumValue() < 30; }));
    EXPECT_TRUE(showsPause(player));
    player->pausePlayDone();
    EXPECT_EQ(player->avPlayer()->rate(), 0);
    EXPECT_FALSE(showsPause(player));

    // Drag the thumb from its start to the middle of the track and let go there.
    ui::Slider* slider = player->sliderPosition();
    const int y = slider->height() / 2;
    // The press lands near the left edge, where the thumb is so early in the track. Pressing alone
    // must not start playback; that is left to the release.
    testsupport::press(slider, QPoint(2, y));
    EXPECT_EQ(player->avPlayer()->rate(), 0);
    testsupport::move(slider, QPoint(slider->width() / 2, y));
    // Cutting to whole seconds, 9.7 to 9 for example, keeps the bounds below from depending on a
    // fraction that a seek may drop.
    const double dragged = std::trunc(slider->value());
    EXPECT_GT(dragged, 0);
    testsupport::release(slider, QPoint(slider->width() / 2, y));
    processEvents();
    EXPECT_NE(player->avPlayer()->rate(), 0);
    EXPECT_TRUE(showsPause(player));
    // It plays on from where the thumb was left, and is heard.
    EXPECT_TRUE(waitUntil([&] { return !screen || player->avPlayer()->currentTime() > dragged + 0.5; }));
    // The wait above also ends when the screen is gone, so this has to hold before the player is
    // used again.
    ASSERT_TRUE(screen);
    EXPECT_GT(heard.stop(), 1000);
    // Together with the wait this brackets the position: with the thumb left at 9, it had to pass
    // 9.5 and must still be below 19. A jump to the end of the 20 second clip would fail here.
    EXPECT_LT(player->avPlayer()->currentTime(), dragged + 10);
}

TEST_F(QueuePlayerScreenTest, TwoHoursGetTheirWholeRangeAndHourLabels)
{
    TD_START_SOUND();
    checkedDocument(makeMedia(media.path(), "long.mp3",
                              {"-f", "lavfi", "-i", "anullsrc", "-t", "7200", "-c:a", "libmp3lame", "-b:a", "8k"}),
                    "mp3", 1);
    QueuePlayerViewController* player = openPlayer();
    ASSERT_NE(player->avPlayer(), nullptr);
    // Before the first tick the range is the first 100 seconds.
    EXPECT_EQ(player->sliderPosition()->maximumValue(), 100);
    ASSERT_TRUE(waitUntil([&] { return player->sliderPosition()->maximumValue() > 7000; }));
    // The length an encoder writes is not exactly 7200 seconds, so the range is checked within
    // limits.
    EXPECT_LT(player->sliderPosition()->maximumValue(), 7300);
    // One second into 7200 leaves 7199, which is 1:59:59, so the first minute of playing keeps
    // this beginning.
    EXPECT_TRUE(player->labelRest()->text().startsWith("-1:59:")) << player->labelRest()->text().toStdString();

    // A seek past the first hour, as the thumb gives it.
    player->positionChangeBegin();
    player->sliderPosition()->setValue(3725.6f);
    player->positionChanged();
    // 3725.6 is one hour, two minutes and 5.6 seconds, shown without the fraction. The rest counts
    // from the whole second: 7200 less 3725 is 3475, or 57:55, where the unrounded value would
    // give 57:54. Being below an hour, it has no hour part.
    EXPECT_EQ(player->labelPlayed()->text(), "1:02:05");
    EXPECT_EQ(player->labelRest()->text(), "-57:55");
    player->positionChangeEnd();
    // The ticks then tell where the player really is.
    EXPECT_TRUE(waitUntil([&] { return player->labelPlayed()->text().startsWith("1:02:0")
                                       && player->labelPlayed()->text() != "1:02:05"; }))
        << player->labelPlayed()->text().toStdString();
    EXPECT_GT(player->sliderPosition()->value(), 3725);
}

TEST_F(QueuePlayerScreenTest, ADamagedEntryCannotBePlayedButTheListMovesOn)
{
    TD_START_SOUND();
    const QString good = wav(media.path(), "good.wav", 5);
    checkedDocument(good, "wav", 1);
    QFile damaged(media.path() + "/damaged.mp3");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // One repeated byte holds no run of set bits long enough for an MP3 frame header, so there is
    // nothing to decode, although the extension lets the file into the list.
    damaged.write(QByteArray(4096, '\x5a'));
    // Closing writes the buffered bytes out; checkedDocument reads the file again by its path.
    damaged.close();
    checkedDocument(damaged.fileName(), "mp3", 2);
    checkedDocument(good, "wav", 3);
    QueuePlayerViewController* player = openPlayer();
    ASSERT_NE(player->avPlayer(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return playing(player); }));
    EXPECT_TRUE(player->barButtonItemPlay()->isEnabled());

    player->nextDone();
    EXPECT_EQ(player->currentPlayIndex(), 1);
    ASSERT_TRUE(waitUntil([&] { return player->avPlayer()->status() == media::PlayerItemStatus::Failed; }));
    EXPECT_FALSE(player->barButtonItemPlay()->isEnabled());
    // It stays there, without a message.
    processEvents();
    EXPECT_EQ(player->currentPlayIndex(), 1);
    EXPECT_TRUE(alertTitles().isEmpty());

    player->nextDone();
    EXPECT_EQ(player->currentPlayIndex(), 2);
    EXPECT_TRUE(waitUntil([&] { return playing(player); }));
    EXPECT_TRUE(player->barButtonItemPlay()->isEnabled());
    // Two steps in a row without waiting, from 2 over the damaged entry at 1 to 0, so going back
    // must not depend on that entry having loaded or failed first.
    player->previousDone();
    player->previousDone();
    EXPECT_EQ(player->currentPlayIndex(), 0);
    EXPECT_TRUE(waitUntil([&] { return playing(player); }));
}

TEST_F(QueuePlayerScreenTest, ATapHidesBothBarsAndTheNextShowsThem)
{
    TD_START_SOUND();
    checkedDocument(wav(media.path(), "a.wav", 5), "wav", 1);
    QueuePlayerViewController* player = openPlayer();
    ASSERT_NE(player->avPlayer(), nullptr);
    testsupport::tap(player->playerView(), QPoint(160, 240));
    // The bars fade, so the value is waited for. The result is ignored because the checks after it
    // report the alpha that was reached.
    waitUntil([&] { return player->playToolbar()->alpha() == 0; }, std::chrono::seconds(5));
    EXPECT_EQ(player->playToolbar()->alpha(), 0);
    EXPECT_EQ(player->topToolbar()->alpha(), 0);
    testsupport::tap(player->playerView(), QPoint(160, 240));
    waitUntil([&] { return player->playToolbar()->alpha() == 1; }, std::chrono::seconds(5));
    EXPECT_EQ(player->playToolbar()->alpha(), 1);
    EXPECT_EQ(player->topToolbar()->alpha(), 1);
}

TEST_F(QueuePlayerScreenTest, AnAlbumOfPhotosOnlyAlertsAndReturnsToTheRoot)
{
    const QString pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
    const QString music = librarytest::libraryFolder("Music", media::kMusicFolderKey);
    librarytest::addRedPhotoAndTone(pictures, music);
    const QList<media::Asset> saved = librarytest::savedPhotos();
    // The tone lies in the music folder and is not among the saved photos, which leaves the
    // picture alone.
    ASSERT_EQ(saved.size(), 1);
    const AlbumSelection photos{saved.first()};
    ASSERT_EQ(std::get<media::Asset>(photos.first()).type(), media::AssetType::Photo);
    QueuePlayerViewController* player = openPlayer(&photos, false);
    EXPECT_EQ(alertTitles(), QStringList{"No Media Files Selected."});
    EXPECT_TRUE(atRoot());
    EXPECT_TRUE(!screen || player->avPlayer() == nullptr);
}

TEST_F(QueuePlayerScreenTest, AnAlbumSelectionPlaysItsVideosOrMusicInItsOrder)
{
    TD_START_SOUND();
    const QString pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
    const QString music = librarytest::libraryFolder("Music", media::kMusicFolderKey);
    librarytest::addRedPhotoAndTone(pictures, music);
    // The clips have no sound track and share one set of arguments; they differ just in name and
    // container.
    const QStringList video{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-c:v", "mpeg4"};
    makeMedia(pictures, "first.mp4", video);
    makeMedia(pictures, "second.mov", video);
    QList<media::Asset> assets = librarytest::savedPhotos();
    ASSERT_EQ(assets.size(), 3);
    // The name must belong to one of the assets, as the iterator found is dereferenced directly.
    const auto named = [&](const QString& name) {
        return *std::ranges::find_if(assets, [&](const media::Asset& a) { return QFileInfo(a.filePath()).fileName() == name; });
    };
    // The order is neither that of creation nor of the alphabet, and the photo sits between the
    // videos. The list must keep the order and close the gap.
    const AlbumSelection mixed{named("second.mov"), named("red.JPG"), named("first.mp4")};
    QueuePlayerViewController* player = openPlayer(&mixed, false);
    EXPECT_EQ(player->playListArray(), (QList<QUrl>{QUrl::fromLocalFile(pictures + "/second.mov"),
                                                    QUrl::fromLocalFile(pictures + "/first.mp4")}));
    EXPECT_TRUE(waitUntil([&] { return playing(player); }));
    // The first screen is deleted before the second opens, since openPlayer lets screen point to
    // the new one and two players would otherwise run at once.
    nav->popToRootViewControllerAnimated(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QList<media::MediaItem> items = media::MediaQuery().items();
    ASSERT_EQ(items.size(), 1);
    const AlbumSelection songs{items.first()};
    // With true the selection is read as media library items, so the same screen now plays the
    // tone from the music folder.
    player = openPlayer(&songs, true);
    EXPECT_EQ(player->playListArray(), QList<QUrl>{QUrl::fromLocalFile(music + "/tone.mp3")});
    EXPECT_TRUE(waitUntil([&] { return playing(player); }));
}
