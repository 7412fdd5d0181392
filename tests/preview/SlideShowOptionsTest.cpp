// The slide-show options sheet on a real navigation stack: its rows, the stored choices and
// the answer it hands to its opener, with songs made by ffmpeg in the music folder.
#include "core/SettingsKeysPreview.h"
#include "preview/SelectSlideShowOptionViewController.h"

#include "SlideShowFixtures.h"
#include "app/ScreenWindow.h"
#include "app/UIImageOperations.h"
#include "core/RegisteredSettings.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Holds the song's ID rather than the item, so an answer can still be compared after the sheet
// that gave it has been dismissed.
struct Answer {
    bool start = false;
    std::optional<quint64> songID;
};

// Plays both parts that a picture screen plays for the sheet: the controller that presents it and
// the delegate that receives its answer. The tests read the answers in the order they arrived.
class RecordingOpener : public ui::ViewController, public SelectSlideShowOptionDelegate {
public:
    void slideShowOptionDone(bool start, const std::optional<media::MediaItem>& song) override
    {
        // The song is read before the dismissal below, because the reference may point into the
        // sheet that is about to go. An empty song stays empty instead of becoming an ID of 0.
        answers.append({start, song ? std::optional(song->persistentID()) : std::nullopt});
        // Closing is the delegate's task, as WithoutADelegateTheSheetStays shows. Tests that
        // present one sheet after another depend on this call.
        dismissModalViewControllerAnimated(false);
    }
    QList<Answer> answers;
};

class SlideShowOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Presenting and dismissing then finish at once, so the tests can look at the modal
        // controller without waiting. The setting is static and outlives the test, which is why
        // TearDown switches it off again.
        ui::View::setAnimationsInstant(true);
        RegisteredSettings::registerDefaults();
        screentest::ScreenWindow stack = screentest::makeScreenWindow();
        // Ownership of the window moves into the fixture. The navigation controller is kept as a
        // bare pointer, usable only while that window lives.
        window = std::move(stack.window);
        nav = stack.nav;
        opener = new RecordingOpener;
        nav->pushViewController(opener, false);
    }
    void TearDown() override
    {
        // The window goes first and the event loop runs after it, so that work posted during the
        // teardown is done before the next test starts.
        window.reset();
        testsupport::processEvents();
        ui::View::setAnimationsInstant(false);
    }

    // Builds a new sheet on each call, so a second call shows what was stored and not what an
    // earlier sheet remembered. The delegate is set before the sheet appears, and the pointer
    // returned is good only until the opener dismisses it.
    SelectSlideShowOptionViewController* present()
    {
        auto* sheet = new SelectSlideShowOptionViewController;
        sheet->setDelegate(opener);
        opener->presentModalViewController(sheet, false);
        (void)sheet->view();
        testsupport::processEvents();
        return sheet;
    }

    // Asks the sheet for the cell directly instead of asking the table, so a row that is scrolled
    // out of sight can be checked too. Section 0 holds the song row and section 1 the transitions.
    static ui::TableViewCell* cell(SelectSlideShowOptionViewController* sheet, int section, int row)
    {
        return sheet->tableViewCellForRowAtIndexPath(*sheet->tableView(), ui::indexPathForRow(row, section));
    }
    // Finds the checked transitions by comparing each row's accessory picture with the two named
    // images. A row that shows neither picture fails the test instead of passing as unchecked.
    static QList<int> checkedRows(SelectSlideShowOptionViewController* sheet)
    {
        const QImage checked = Operations::iphoneIpadImageNamed(QStringLiteral("checked")).bitmap();
        const QImage unchecked = Operations::iphoneIpadImageNamed(QStringLiteral("unchecked")).bitmap();
        QList<int> rows;
        for (int row = 0; row < 14; ++row) {
            // The cast gives null when the accessory is not an image view. Such a row is reported
            // here, and again below where a null image is compared with the unchecked one.
            auto* mark = qobject_cast<ui::ImageView*>(cell(sheet, 1, row)->accessoryView());
            EXPECT_NE(mark, nullptr);
            if (mark && mark->image().bitmap() == checked)
                rows.append(row);
            else
                EXPECT_EQ(mark ? mark->image().bitmap() : QImage(), unchecked) << row;
        }
        return rows;
    }
    // Does in two steps what a touch on the switch does: the new position is set, then the sheet's
    // handler is called to act on it.
    static void flipSwitch(SelectSlideShowOptionViewController* sheet)
    {
        sheet->swPlayMusic()->setOn(!sheet->swPlayMusic()->isOn());
        sheet->toggleMusic();
    }

    std::unique_ptr<ui::Window> window;
    ui::NavigationController* nav = nullptr;
    RecordingOpener* opener = nullptr;
};

TEST_F(SlideShowOptionsTest, FirstUseHasMusicOffAndFadeChecked)
{
    SelectSlideShowOptionViewController* sheet = present();
    EXPECT_FALSE(sheet->swPlayMusic()->isOn());
    // With music off the song row is absent altogether, not merely empty.
    EXPECT_EQ(sheet->tableView()->numberOfRowsInSection(0), 0);
    // An assertion that stops the test, since the loops below index fourteen rows and fourteen
    // expected titles.
    ASSERT_EQ(sheet->tableView()->numberOfRowsInSection(1), 14);
    EXPECT_EQ(sheet->tableViewTitleForHeaderInSection(*sheet->tableView(), 1), QStringLiteral("Transition"));
    // The order matters beyond the display, because the row number itself is what gets stored: 5
    // means "Push From Right" and 13 means "Random". Moving a title would change the meaning of
    // choices already saved.
    const QStringList expected{"Fade", "Move In From Right", "Move In From Left", "Move In From Top",
                               "Move In From Bottom", "Push From Right", "Push From Left", "Push From Top",
                               "Push From Bottom", "Reveal From Right", "Reveal From Left", "Reveal From Top",
                               "Reveal From Bottom", "Random"};
    for (int row = 0; row < 14; ++row)
        EXPECT_EQ(cell(sheet, 1, row)->textLabel()->text(), expected.at(row));
    EXPECT_EQ(checkedRows(sheet), QList<int>{0});
}

TEST_F(SlideShowOptionsTest, ChoosingARowStoresItAndMovesTheCheck)
{
    SelectSlideShowOptionViewController* sheet = present();
    // A middle row, the last row, then the first again, so the check is seen to move both down and
    // up and to leave the earlier row each time.
    for (const int row : {5, 13, 0}) {
        sheet->tableViewDidSelectRowAtIndexPath(*sheet->tableView(), ui::indexPathForRow(row, 1));
        EXPECT_EQ(foundation::UserDefaults::standardUserDefaults().integerForKey(SettingsKeys::CurrentTransition), row);
        EXPECT_EQ(checkedRows(sheet), QList<int>{row});
    }
    // The rows run from 0 to 13, so 20 matches none of them. The value is written behind the
    // sheet's back, hence the reload.
    foundation::UserDefaults::standardUserDefaults().setInteger(20, SettingsKeys::CurrentTransition);
    sheet->tableView()->reloadData();
    EXPECT_TRUE(checkedRows(sheet).isEmpty()) << "a stored value outside the rows checks none";
}

TEST_F(SlideShowOptionsTest, ThePickedSongIsKeptAndFoundAgain)
{
    // The song has to be in the library before the picker lists it, so it is made before the sheet
    // is presented.
    const std::optional<media::MediaItem> song = slideshowtest::song(QStringLiteral("Sunrise"));
    ASSERT_TRUE(song);
    SelectSlideShowOptionViewController* sheet = present();
    flipSwitch(sheet);
    EXPECT_TRUE(foundation::UserDefaults::standardUserDefaults().boolForKey(SettingsKeys::IsCurrentMusicEnabled));
    ASSERT_EQ(sheet->tableView()->numberOfRowsInSection(0), 1);
    // Music is on but nothing has been picked yet: the row exists and its text is empty.
    EXPECT_EQ(cell(sheet, 0, 0)->textLabel()->text(), QString());

    // The song row opens the picker; a pick comes back through the picker's delegate.
    sheet->tableViewDidSelectRowAtIndexPath(*sheet->tableView(), ui::indexPathForRow(0, 0));
    auto* picker = qobject_cast<SongPickerViewController*>(sheet->modalViewController());
    ASSERT_NE(picker, nullptr);
    // Exactly one song is required, because the pick below takes row 0 without looking at its
    // title.
    ASSERT_EQ(picker->songs().size(), 1);
    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), ui::indexPathForRow(0, 0));
    testsupport::processEvents();
    EXPECT_EQ(sheet->modalViewController(), nullptr);
    EXPECT_EQ(cell(sheet, 0, 0)->textLabel()->text(), QStringLiteral("Sunrise"));

    // Switching the music off removes the row but must not forget the song. Switching it on again
    // brings back the same title without another pick.
    flipSwitch(sheet);
    EXPECT_EQ(sheet->tableView()->numberOfRowsInSection(0), 0);
    flipSwitch(sheet);
    EXPECT_EQ(cell(sheet, 0, 0)->textLabel()->text(), QStringLiteral("Sunrise"));
    sheet->back();
    testsupport::processEvents();

    // A new sheet shares no members with the first, so the switch position and the song found here
    // can only have come through the settings.
    SelectSlideShowOptionViewController* again = present();
    EXPECT_TRUE(again->swPlayMusic()->isOn());
    ASSERT_TRUE(again->mMediaItem().has_value());
    EXPECT_EQ(again->mMediaItem()->persistentID(), song->persistentID());
}

// The picker's title goes by the key "AddSongsPrompt": a string table's text for it, or English
// words where no table has it, never the key itself.
TEST_F(SlideShowOptionsTest, TheSongPickerIsTitledInWords)
{
    // Only a German table is written. The "en" case therefore finds no text for the key and must
    // fall back to the built-in English words.
    QTemporaryDir tables;
    ASSERT_TRUE(QDir(tables.path()).mkpath(QStringLiteral("de")));
    QFile german(tables.path() + QStringLiteral("/de/Localizable.json"));
    ASSERT_TRUE(german.open(QIODevice::WriteOnly));
    german.write(R"({"AddSongsPrompt": "Ein Lied w\u00e4hlen"})");
    german.close();

    const struct {
        const char* language;
        QString title;
    } cases[] = {{"en", QStringLiteral("Choose a Song")}, {"de", QStringLiteral("Ein Lied w\u00e4hlen")}};
    // Kept so it can be put back at the end. A null array means the variable was not set at all,
    // which is different from being set to nothing.
    const QByteArray language = qgetenv("TESSADRIVE_LANGUAGE");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        qputenv("TESSADRIVE_LANGUAGE", c.language);
        foundation::setLocalizationDirectory(tables.path());
        SelectSlideShowOptionViewController* sheet = present();
        // The switch is set to on, not flipped as elsewhere: the first pass leaves music enabled
        // in the settings, so in the second pass a flip would turn it off and take away the song
        // row.
        sheet->swPlayMusic()->setOn(true);
        sheet->toggleMusic();
        sheet->tableViewDidSelectRowAtIndexPath(*sheet->tableView(), ui::indexPathForRow(0, 0));
        auto* picker = qobject_cast<SongPickerViewController*>(sheet->modalViewController());
        ASSERT_NE(picker, nullptr);
        // Texts of all labels in the picker are gathered, so the check does not depend on which
        // label carries the title.
        QStringList texts;
        for (const ui::Label* label : picker->view()->findChildren<ui::Label*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(c.title)) << texts.join(" | ").toStdString();
        EXPECT_FALSE(texts.contains(QStringLiteral("AddSongsPrompt")));
        // The picker is on top of the sheet and goes first. Then back() lets the opener dismiss
        // the sheet, leaving the stack ready for the next language.
        sheet->dismissModalViewControllerAnimated(false);
        sheet->back();
        testsupport::processEvents();
    }
    if (language.isNull())
        qunsetenv("TESSADRIVE_LANGUAGE");
    else
        qputenv("TESSADRIVE_LANGUAGE", language);
    foundation::setLocalizationDirectory(QString());
}

TEST_F(SlideShowOptionsTest, AnswersCarryTheSongOnlyWithMusicOn)
{
    const std::optional<media::MediaItem> song = slideshowtest::song(QStringLiteral("Evening"));
    ASSERT_TRUE(song);
    // Stored directly, as if picked earlier, so the first sheet already has a song to hold back
    // while its music is off.
    foundation::UserDefaults::standardUserDefaults().setUnsignedLongLong(song->persistentID(), SettingsKeys::CurrentMusicItem);

    present()->startSlideshow();                    // music off
    SelectSlideShowOptionViewController* on = present();
    flipSwitch(on);
    on->startSlideshow();                           // music on
    // Music is still enabled and a song is still stored, yet going back must answer with neither a
    // start nor a song.
    present()->back();
    ASSERT_EQ(opener->answers.size(), 3);
    EXPECT_TRUE(opener->answers[0].start);
    EXPECT_FALSE(opener->answers[0].songID.has_value());
    EXPECT_TRUE(opener->answers[1].start);
    EXPECT_EQ(opener->answers[1].songID, song->persistentID());
    EXPECT_FALSE(opener->answers[2].start);
    EXPECT_FALSE(opener->answers[2].songID.has_value());
}

TEST_F(SlideShowOptionsTest, AStoredSongNoLongerInTheLibraryGivesNone)
{
    // No song is made in this test, so the stored ID matches nothing in the library, as after a
    // file has been deleted.
    foundation::UserDefaults::standardUserDefaults().setUnsignedLongLong(12345, SettingsKeys::CurrentMusicItem);
    foundation::UserDefaults::standardUserDefaults().setBool(true, SettingsKeys::IsCurrentMusicEnabled);
    SelectSlideShowOptionViewController* sheet = present();
    EXPECT_FALSE(sheet->mMediaItem().has_value());
    EXPECT_EQ(cell(sheet, 0, 0)->textLabel()->text(), QString());
    sheet->startSlideshow();
    ASSERT_EQ(opener->answers.size(), 1);
    // The missing song does not stop the show. It starts without one even though music is enabled.
    EXPECT_TRUE(opener->answers[0].start);
    EXPECT_FALSE(opener->answers[0].songID.has_value());
}

TEST_F(SlideShowOptionsTest, WithoutADelegateTheSheetStays)
{
    SelectSlideShowOptionViewController* sheet = present();
    // The delegate is taken away after presenting, so both buttons have nobody to answer to. The
    // sheet must not dismiss itself in either case.
    sheet->setDelegate(nullptr);
    sheet->startSlideshow();
    sheet->back();
    EXPECT_EQ(opener->modalViewController(), sheet);
    EXPECT_TRUE(opener->answers.isEmpty());
}

} // namespace
