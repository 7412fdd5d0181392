// The speech screen against the fake speech service, with players on a test clock: playback in
// text order whatever order the answers come in, pause and resume, taps in the text, failed
// chunks, and the export into one joined MP3 document.
#include "core/SettingsKeysLanguage.h"
#include "language/TextToSpeechViewController.h"

#include "app/LaunchFixture.h"
#include "app/ScreenWindow.h"
#include "app/TessadriveAppDelegate.h"
#include "core/CDeviceSupport.h"
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpPaths.h"
#include "core/RegisteredSettings.h"
#include "language/MyUITextView.h"
#include "language/T2SLangViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioPlayer.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ProgressView.h"
#include "support/EventLoop.h"
#include "support/FakeSpeechService.h"
#include "support/Mp3Checks.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <gtest/gtest.h>

using speech::TextSpan;
using testsupport::FakeSpeechService;

namespace {

constexpr qint64 kLongerThanAnyChunk = 10 * 60 * 1000;

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// The chunks a run over the whole text cuts, in order.
QList<speech::NextText> chunksOf(const QString& text)
{
    QList<speech::NextText> chunks;
    for (qsizetype at = 0;;) {
        const speech::NextText next = speech::getNextText(text, at, {0, text.size()});
        if (next.range.length == 0)
            return chunks;
        chunks << next;
        at = next.position;
    }
}

// Sentences of ordinary words until the text cuts into `count` chunks.
QString textOfChunks(int count)
{
    const QStringList words = QStringLiteral("the quick brown fox jumps over a lazy dog while seven birds sing").split(' ');
    QString text;
    for (int i = 0; chunksOf(text + words[i % words.size()]).size() <= count; ++i)
        text += words[i % words.size()] + (i % 9 == 8 ? QStringLiteral(". ") : QStringLiteral(" "));
    return text.trimmed();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TextToSpeechScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::View::setAnimationsInstant(true);
        RegisteredSettings::registerDefaults();
        defaults().setString(service.address(), SettingsKeys::SpeechServiceAddress);
        stack = screentest::makeScreenWindow();
    }
    void TearDown() override
    {
        for (ui::AlertView* alert : launchtest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(-1, false);
        stack.window.reset();
        testsupport::processEvents();
        ui::View::setAnimationsInstant(false);
    }

    store::ManagedObjectContext& context() { return *app.managedObjectContext(); }

    // The screen on a text document, as the file actions open it: it waits for play.
    TextToSpeechViewController& openDocument(const QString& text, Folder* folder = nullptr)
    {
        auto made = addNewDocument(context(), NewDocument{QStringLiteral("Story"), QStringLiteral("txt"), text.toUtf8(), std::nullopt},
                                   folder);
        EXPECT_TRUE(made.has_value());
        auto* screen = new TextToSpeechViewController;
        screen->setAttachment(made ? *made : nullptr);
        screen->setFolder(folder);
        return push(screen);
    }
    TextToSpeechViewController& push(TextToSpeechViewController* screen)
    {
        stack.nav->pushViewController(screen, true);
        testsupport::processEvents();
        tts = screen;
        QObject::connect(screen, &TextToSpeechViewController::chunkStartedPlaying, screen,
                         [this](TextSpan range) { played << range; });
        return *screen;
    }
    bool waitForRequests(int count)
    {
        return testsupport::waitUntil([&] { return service.heard().size() >= count; });
    }
    bool waitUntilPlaying(int chunks)
    {
        return testsupport::waitUntil([&] { return played.size() >= chunks && tts->isPlaying(); });
    }
    // Lets the chunk now playing reach its end, and no further: the time a chunk after it would
    // play does not pass.
    void finishChunk()
    {
        const qsizetype before = played.size();
        for (qint64 passed = 0; passed < kLongerThanAnyChunk && played.size() == before && tts->isPlaying(); passed += 20)
            clock.advance(20);
    }
    QList<Attachment*> documentsNamed(const QString& name)
    {
        QList<Attachment*> found;
        auto all = context().executeFetchRequestAs<Attachment>(store::FetchRequest{QStringLiteral("Attachment")});
        for (Attachment* a : all.value_or(QList<Attachment*>()))
            if (a->name() == name)
                found << a;
        return found;
    }
    QList<TextSpan> rangesOf(const QList<speech::NextText>& chunks)
    {
        QList<TextSpan> out;
        for (const auto& c : chunks)
            out << c.range;
        return out;
    }
    bool runIsIdle() const
    {
        return !tts->tvActivityIndicator()->isAnimating() && tts->pvProgress()->isHidden() && !tts->showsPause()
            && !tts->hasPlayer();
    }

    TessadriveAppDelegate app;
    media::AudioTestClock clock;
    FakeSpeechService service{QDir(testsupport::currentHome()).filePath(QStringLiteral("speech-cache"))};
    screentest::ScreenWindow stack;
    QPointer<TextToSpeechViewController> tts;
    QList<TextSpan> played;
};

} // namespace

TEST_F(TextToSpeechScreenTest, AHandedOverPhraseStartsByItselfWithTheRequestAsSent)
{
    defaults().setString(QStringLiteral("de"), SettingsKeys::SpeechLang);
    auto* screen = new TextToSpeechViewController;
    screen->setTextToSpeakString(QStringLiteral("Guten Tag, Welt!"));
    push(screen);
    EXPECT_EQ(screen->lbTitle()->text(), "Text To Speech");
    ASSERT_TRUE(waitUntilPlaying(1));
    ASSERT_EQ(service.heard().size(), 1);
    EXPECT_EQ(service.heard()[0].tl, "de");
    EXPECT_EQ(service.heard()[0].q, "Guten+Tag%2C+Welt");
    EXPECT_EQ(service.heard()[0].userAgent, T2SDownloader::userAgent());
    EXPECT_TRUE(service.refusals().isEmpty()) << service.refusals().join(", ").toStdString();
    EXPECT_EQ(screen->tvSource()->selectedRange(), (ui::TextRange{0, 16})) << "the chunk playing is selected";
    EXPECT_TRUE(screen->showsPause());
    EXPECT_FALSE(screen->tvSource()->canPerformAction(QStringLiteral("copy:")));

    finishChunk();
    EXPECT_TRUE(runIsIdle());
    EXPECT_FALSE(screen->isIgnoreChangeSelection());
}

TEST_F(TextToSpeechScreenTest, ChunksPlayInTextOrderWhateverOrderTheirAudioArrives)
{
    const QString text = textOfChunks(5);
    const QList<speech::NextText> chunks = chunksOf(text);
    ASSERT_EQ(chunks.size(), 5);
    TextToSpeechViewController& screen = openDocument(text);
    testsupport::processEvents();
    EXPECT_TRUE(service.heard().isEmpty()) << "a document waits for play";

    service.hold();
    screen.playPause();
    ASSERT_TRUE(waitForRequests(1));
    service.letGo(0);
    ASSERT_TRUE(waitUntilPlaying(1));
    ASSERT_TRUE(waitForRequests(2)) << "the next chunk is fetched while the first plays";
    finishChunk();
    ASSERT_TRUE(waitForRequests(3));
    // Chunks 2 and 3 are in flight; 3 answers first, then 4 (fetched after it), then 2.
    service.letGo(2);
    ASSERT_TRUE(waitForRequests(4));
    service.letGo(3);
    testsupport::processEvents(10);
    EXPECT_EQ(played.size(), 1) << "nothing plays before the chunk next in the text";
    service.letGo(1);
    ASSERT_TRUE(waitUntilPlaying(2));
    service.letGoAll();
    for (int i = 3; i <= 5; ++i) {
        finishChunk();
        ASSERT_TRUE(waitUntilPlaying(i)) << i;
    }
    finishChunk();
    EXPECT_EQ(played, rangesOf(chunks));
    EXPECT_EQ(service.heard().size(), 5);
    EXPECT_TRUE(runIsIdle());
}

TEST_F(TextToSpeechScreenTest, PauseStopsTheChunkAndTapsCountOnlyWhilePaused)
{
    const QString text = textOfChunks(3);
    const QList<speech::NextText> chunks = chunksOf(text);
    TextToSpeechViewController& screen = openDocument(text);
    screen.playPause();
    ASSERT_TRUE(waitUntilPlaying(1));

    // A tap while speaking is ignored.
    screen.tvSource()->setSelectedRange({5, 0});
    screen.textViewDidChangeSelection(*screen.tvSource());
    EXPECT_TRUE(screen.isPlaying());

    screen.playPause();
    EXPECT_FALSE(screen.isPlaying());
    EXPECT_FALSE(screen.showsPause());
    EXPECT_FALSE(screen.isIgnoreChangeSelection());
    clock.advance(kLongerThanAnyChunk);
    EXPECT_EQ(played.size(), 1) << "a paused chunk does not run out";
    EXPECT_TRUE(screen.hasPlayer());

    screen.playPause();
    EXPECT_TRUE(screen.isPlaying());
    EXPECT_TRUE(screen.showsPause());
    finishChunk();
    ASSERT_TRUE(waitUntilPlaying(2)) << "resumed, the chunk ends and the next follows";
    EXPECT_EQ(played[1], chunks[1].range);

    // A tap while paused drops the run; play starts again at the tap.
    screen.playPause();
    const int tap = int(text.indexOf(QStringLiteral(" "), chunks[2].range.location + 3)) + 1;
    screen.tvSource()->setSelectedRange({tap, 0});
    screen.textViewDidChangeSelection(*screen.tvSource());
    EXPECT_FALSE(screen.hasPlayer());
    EXPECT_EQ(screen.chunkCount(), 0);
    const int before = int(service.heard().size());
    screen.playPause();
    ASSERT_TRUE(waitUntilPlaying(3));
    EXPECT_EQ(played[2].location, tap);
    // The dropped run's request for its next chunk may still be on its way to the service on a
    // loaded machine, so the tap's text need not be the first heard after it.
    QList<QByteArray> heardSince;
    for (const auto& heard : service.heard().mid(before))
        heardSince << heard.q;
    EXPECT_TRUE(heardSince.contains(chunksOf(text.mid(tap)).first().outputString.toUtf8()))
        << heardSince.join(" | ").toStdString();
}

TEST_F(TextToSpeechScreenTest, AFailedChunkEndsTheRunAndSaysWhy)
{
    const struct {
        FakeSpeechService::Answer answer;
        const char* told;
    } cases[] = {{FakeSpeechService::Answer::ServerError, "500"}, {FakeSpeechService::Answer::Drop, "could not be reached"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        played.clear();
        TextToSpeechViewController& screen = openDocument(textOfChunks(4));
        service.queueAnswer(FakeSpeechService::Answer::Audio);
        service.queueAnswer(c.answer);
        screen.playPause();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !launchtest::alertsOnScreen().isEmpty(); }));
        EXPECT_TRUE(launchtest::toldOnScreen().contains(QLatin1String(c.told))) << launchtest::toldOnScreen().toStdString();
        EXPECT_TRUE(runIsIdle()) << "the playing chunk stops too";
        EXPECT_EQ(screen.chunkCount(), 0);
        EXPECT_FALSE(screen.isIgnoreChangeSelection());
        for (ui::AlertView* alert : launchtest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        stack.nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }

    defaults().setString(QString(), SettingsKeys::SpeechServiceAddress);
    const int asked = int(service.heard().size());
    openDocument(QStringLiteral("Nothing to say.")).playPause();
    testsupport::processEvents();
    EXPECT_TRUE(launchtest::toldOnScreen().contains(QLatin1String("No speech service address"))) << launchtest::toldOnScreen().toStdString();
    EXPECT_EQ(service.heard().size(), asked);
}

TEST_F(TextToSpeechScreenTest, AnEmptyAnswerIsSkipped)
{
    const QString text = textOfChunks(3);
    const QList<speech::NextText> chunks = chunksOf(text);
    TextToSpeechViewController& screen = openDocument(text);
    service.queueAnswer(FakeSpeechService::Answer::Audio);
    service.queueAnswer(FakeSpeechService::Answer::Empty);
    screen.playPause();
    ASSERT_TRUE(waitUntilPlaying(1));
    ASSERT_TRUE(waitForRequests(3)) << "the empty chunk is dropped and the next fetched";
    finishChunk();
    ASSERT_TRUE(waitUntilPlaying(2));
    finishChunk();
    EXPECT_EQ(played, (QList<TextSpan>{chunks[0].range, chunks[2].range}));
    EXPECT_TRUE(runIsIdle());
    EXPECT_TRUE(launchtest::alertsOnScreen().isEmpty());
}

TEST_F(TextToSpeechScreenTest, AnExportWithNothingLeftAfterTheReadingPositionSaysSo)
{
    TextToSpeechViewController& screen = openDocument(textOfChunks(1));
    screen.playPause();
    ASSERT_TRUE(waitUntilPlaying(1));
    finishChunk();
    ASSERT_TRUE(runIsIdle());

    screen.exportTextToMp3();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !launchtest::alertsOnScreen().isEmpty(); }));
    EXPECT_TRUE(launchtest::toldOnScreen().contains(QStringLiteral("Nothing to export")));
    EXPECT_TRUE(runIsIdle());
    EXPECT_TRUE(documentsNamed(QStringLiteral("Text To Speech")).isEmpty());
}

TEST_F(TextToSpeechScreenTest, TheLanguageButtonPushesThePickerAndTheFlagFollowsTheChoice)
{
    TextToSpeechViewController& screen = openDocument(textOfChunks(3));
    screen.playPause();
    ASSERT_TRUE(waitUntilPlaying(1));
    const graphics::Image english = screen.btnSpeechLang()->imageForState(ui::ControlStateNormal);
    screen.speechLangButton();
    testsupport::processEvents();
    ASSERT_NE(dynamic_cast<T2SLangViewController*>(stack.nav->topViewController()), nullptr);
    EXPECT_FALSE(screen.hasPlayer()) << "leaving the screen silences it";
    EXPECT_TRUE(runIsIdle());
    defaults().setString(QStringLiteral("fr"), SettingsKeys::SpeechLang);
    stack.nav->popViewControllerAnimated(false);
    testsupport::processEvents();
    EXPECT_NE(screen.btnSpeechLang()->imageForState(ui::ControlStateNormal).bitmap(), english.bitmap());
}

// On the tablet the language button opens the picker in a popover by the button; the screen
// stays, and so does its reading.
TEST_F(TextToSpeechScreenTest, OnTheTabletTheLanguageButtonOpensAPopover)
{
    setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    TextToSpeechViewController& screen = openDocument(textOfChunks(3));
    screen.speechLangButton();
    testsupport::processEvents();
    EXPECT_EQ(stack.nav->topViewController(), &screen);
    int wheels = 0;
    for (const ui::PickerView* wheel : stack.window->findChildren<ui::PickerView*>())
        wheels += wheel->isVisible();
    EXPECT_EQ(wheels, 1) << "the speech language wheel shows, once";
    setUserInterfaceIdiom(UserInterfaceIdiom::Unspecified);
}

TEST_F(TextToSpeechScreenTest, ExportOfTwelveChunksIsOneJoinedDocumentInTheFolder)
{
    auto* box = context().insertNewObject<Folder>();
    auto other = addNewDocument(context(), NewDocument{QStringLiteral("Earlier"), QStringLiteral("mp3"), "earlier bytes", std::nullopt}, box);
    ASSERT_TRUE(other.has_value());
    const QString text = textOfChunks(12);
    TextToSpeechViewController& screen = openDocument(text, box);
    // Exporting while speaking stops the sound and still exports from the chunk playing.
    service.hold();
    screen.playPause();
    ASSERT_TRUE(waitForRequests(1));
    service.letGo(0);
    ASSERT_TRUE(waitUntilPlaying(1));
    ASSERT_TRUE(waitForRequests(2));
    screen.actionButton();
    ASSERT_NE(screen.popoverActionsheet(), nullptr);
    EXPECT_EQ(screen.popoverActionsheet()->buttonTitleAtIndex(0), "Export Text to Speech");
    screen.actionSheetClickedButtonAtIndex(*screen.popoverActionsheet(), 0);
    testsupport::processEvents();
    EXPECT_FALSE(screen.hasPlayer());
    service.letGoAll();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !documentsNamed(QStringLiteral("Text To Speech")).isEmpty(); }));
    testsupport::processEvents();
    EXPECT_EQ(stack.nav->topViewController(), stack.root) << "the root screen is shown";
    EXPECT_TRUE(launchtest::alertsOnScreen().isEmpty()) << launchtest::toldOnScreen().toStdString();

    Attachment* made = documentsNamed(QStringLiteral("Text To Speech")).first();
    EXPECT_EQ(made->ext(), "mp3");
    EXPECT_EQ(made->folder(), box);
    EXPECT_NE(made->created(), (*other)->created());
    EXPECT_EQ(readAll(MyStringsExp::getFilePathForAttachment(**other)), "earlier bytes");

    ASSERT_EQ(service.heard().size(), 14);
    const QList<FakeSpeechService::Heard> heard = service.heard().mid(2);
    EXPECT_EQ(heard[0].q, chunksOf(text)[0].outputString.toUtf8());
    QByteArray audio;
    double sum = 0;
    QDir pieces(QDir(testsupport::currentHome()).filePath(QStringLiteral("pieces")));
    pieces.mkpath(QStringLiteral("."));
    for (int i = 0; i < heard.size(); ++i) {
        const QByteArray mp3 = service.mp3For(heard[i].q);
        audio += mp3;
        QFile piece(pieces.filePath(QString::number(i) + QStringLiteral(".mp3")));
        ASSERT_TRUE(piece.open(QIODevice::WriteOnly));
        piece.write(mp3);
        piece.close();
        sum += testsupport::ffprobeDuration(piece.fileName());
    }
    const QString path = MyStringsExp::getFilePathForAttachment(*made);
    const QByteArray joined = readAll(path);
    constexpr qsizetype kAudioStart = 460 + 4 * 12 + 12 * 14 + 20;
    ASSERT_EQ(kAudioStart, 696);
    EXPECT_EQ(joined.mid(21, 2), "12");
    EXPECT_EQ(joined.mid(kAudioStart, audio.size()), audio);
    EXPECT_EQ(joined.size(), kAudioStart + audio.size() + 1);
    EXPECT_EQ(testsupport::storedCrc(joined), testsupport::zlibCrcFrom472(joined));
    EXPECT_EQ(testsupport::mpg123DecodeError(path), QString());
    // Each piece may gain or lose up to one frame at its seams.
    EXPECT_NEAR(testsupport::ffprobeDuration(path), sum, 12 * 1152.0 / 16000.0);
}

TEST_F(TextToSpeechScreenTest, AnExportOfMoreThanAJoinTakesIsCutAndSaysHowFarItReached)
{
    service.setToneOnly(true);
    QString text;
    while (chunksOf(text).size() <= 260)
        text += QStringLiteral("go on ");
    TextToSpeechViewController& screen = openDocument(text);
    screen.exportTextToMp3();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !documentsNamed(QStringLiteral("Text To Speech")).isEmpty(); }));
    testsupport::processEvents();
    EXPECT_EQ(service.heard().size(), 255);
    const QString told = launchtest::toldOnScreen();
    EXPECT_TRUE(told.contains(QLatin1String("255"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QLatin1String("%"))) << told.toStdString();
    const QByteArray joined = readAll(MyStringsExp::getFilePathForAttachment(*documentsNamed(QStringLiteral("Text To Speech")).first()));
    EXPECT_EQ(joined.mid(21, 2), "55");
    EXPECT_EQ(stack.nav->topViewController(), stack.root);
}
