// The speech language picker pushed as the phone's speech screen pushes it, and held in a
// popover as the tablet's does; what it stores is read back from the settings.
#include "core/SettingsKeysLanguage.h"
#include "language/T2SLangViewController.h"

#include "app/ScreenWindow.h"
#include "core/RegisteredSettings.h"
#include "language/LangFlagAbbrev.h"
#include "language/SelectLangView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverController.h"
#include "support/EventLoop.h"

#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// Reads the current language first, then the two older ones. A key without a stored value gives
// its registered default, so untouched settings read en, de, fr.
SpeechLanguages stored()
{
    return {defaults().stringForKey(SettingsKeys::SpeechLang), defaults().stringForKey(SettingsKeys::SpeechLang1),
            defaults().stringForKey(SettingsKeys::SpeechLang2)};
}

// Repeats are kept, which matters here: the recent rows can hold one language twice.
QStringList codes(const QList<SelectLangRow>& rows)
{
    QStringList out;
    for (const SelectLangRow& row : rows)
        out << row.abbrString;
    return out;
}

// Takes ownership of the view made for the row. A row that is not a header fails the cast and
// gives an empty string, so a test on the wrong row fails in its comparison and does not crash.
QString headerText(T2SLangViewController& screen, int row)
{
    std::unique_ptr<ui::View> view(screen.pickerViewViewForRow(*screen.toPickerView(), row, 0, nullptr));
    auto* label = dynamic_cast<ui::Label*>(view.get());
    return label ? label->text() : QString();
}

// The count lets a test tell a Done that reports once from a Back that must add nothing.
class CountingDelegate : public T2SLangViewDelegate {
public:
    int calls = 0;
    void updateLanguageIcon() override { ++calls; }
};

class T2SLangScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::View::setAnimationsInstant(true);
        RegisteredSettings::registerDefaults();
        stack = screentest::makeScreenWindow();
    }
    void TearDown() override
    {
        // The window is destroyed before the events run, so that deletions it leaves to the event
        // loop are finished within this test.
        stack.window.reset();
        testsupport::processEvents();
        ui::View::setAnimationsInstant(false);
    }

    // The reference must not be used after Done or Back and a round of events, since the pop
    // destroys the screen; picker turns null at that moment.
    T2SLangViewController& push(T2SLangViewController* screen = new T2SLangViewController)
    {
        stack.nav->pushViewController(screen, true);
        testsupport::processEvents();
        picker = screen;
        return *screen;
    }
    // Turns the wheel to the language's row in the list of all speakable languages.
    void turnTo(const QString& code)
    {
        const int index = int(codes(picker->toPickerArray()).indexOf(code));
        // On failure only turnTo() is left: choose() would still press Done, with the wheel where
        // it was.
        ASSERT_GE(index, 0) << code.toStdString();
        // The two headers and the recent rows lie before the full list, so with three recent rows
        // the first language is row 5.
        picker->toPickerView()->selectRow(int(picker->recentToPickerArray().size()) + 2 + index, 0, false);
    }
    void choose(const QString& code)
    {
        turnTo(code);
        picker->doneAction();
        testsupport::processEvents();
    }

    screentest::ScreenWindow stack;
    QPointer<T2SLangViewController> picker;
};

} // namespace

// Choosing the current language changes nothing. Any other choice goes to the front, the current
// one becomes second and the second becomes third, without a search for repeats. From en, de, fr
// the choice de therefore gives de, en, de.
TEST(SpeechLanguagesAfterChoice, ANewCodePushesTheOlderTwoDown)
{
    const SpeechLanguages defaults{"en", "de", "fr"};
    const struct {
        const char* chosen;
        SpeechLanguages after;
    } cases[] = {
        {"en", {"en", "de", "fr"}}, // the current one: nothing changes
        {"es", {"es", "en", "de"}}, // a fourth language: "fr" is lost
        {"de", {"de", "en", "de"}}, // the previous one stays also in the last place
        {"fr", {"fr", "en", "de"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(speechLanguagesAfterChoice(defaults, QString::fromLatin1(c.chosen)), c.after);
    }
    // Case matters: a code differing only in case is another code.
    EXPECT_EQ(speechLanguagesAfterChoice(defaults, QStringLiteral("EN")), (SpeechLanguages{"EN", "en", "de"}));
}

TEST_F(T2SLangScreenTest, WithTheDefaultsTheWheelOpensOnTheCurrentLanguageAboveOnlySpeakableLanguages)
{
    T2SLangViewController& screen = push();
    EXPECT_EQ(screen.lbTitle()->text(), "Speech");
    EXPECT_EQ(codes(screen.recentToPickerArray()), QStringList({"en", "de", "fr"}));

    const LangFlagAbbrev& table = LangFlagAbbrev::sharedLangFlagAbbrev();
    const QList<SelectLangRow>& all = screen.toPickerArray();
    int speakable = 0;
    // Counted from the table's own records and not from the picker, so the expected number does
    // not depend on the filter being tested.
    for (const QVariant& record : table.abbrDictionary())
        speakable += record.toMap().value(QStringLiteral("t2s")).toBool() ? 1 : 0;
    ASSERT_GT(speakable, 0);
    // If every language could speak, a picker that filtered nothing would pass as well.
    ASSERT_LT(speakable, table.abbrDictionary().size()) << "the table should hold a language without speech";
    ASSERT_EQ(all.size(), speakable);
    for (int i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].abbrString.toStdString());
        EXPECT_TRUE(table.isSoundAvailableForLang(table.getLangForAbbr(all[i].abbrString)));
        EXPECT_FALSE(all[i].imageSound.isNull());
        EXPECT_FALSE(all[i].image.isNull());
        if (i > 0) {
            EXPECT_LE(QString::localeAwareCompare(all[i - 1].title, all[i].title), 0);
        }
    }

    ui::PickerView& wheel = *screen.toPickerView();
    // Two headers and three recent rows come on top of the speakable languages.
    EXPECT_EQ(wheel.numberOfRowsInComponent(0), speakable + 5);
    EXPECT_EQ(wheel.selectedRowInComponent(0), 1);
    EXPECT_EQ(headerText(screen, 0), "Recent Languages  ");
    EXPECT_EQ(headerText(screen, 4), "All Languages  ");
    // The last language of the full list can be reached and drawn.
    std::unique_ptr<ui::View> last(screen.pickerViewViewForRow(wheel, speakable + 4, 0, nullptr));
    // The full list starts at row 5, so its last language is row 5 + speakable - 1. An offset
    // wrong by one would show here first.
    auto* row = dynamic_cast<SelectLangView*>(last.get());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->abbrString(), all.last().abbrString);
    EXPECT_EQ(row->frame(), ui::RectMake(0, 0, 320, 44));
    EXPECT_EQ(screen.pickerViewWidthForComponent(wheel, 0), 320);
    EXPECT_EQ(screen.pickerViewRowHeightForComponent(wheel, 0), 44);
}

// A recent code the service cannot speak still gives a row, without the speech icon; a code
// the table lacks gives none, and the second header moves up.
TEST_F(T2SLangScreenTest, RecentRowsFollowTheTable)
{
    defaults().setString(QStringLiteral("bg"), SettingsKeys::SpeechLang1);
    defaults().setString(QStringLiteral("xx"), SettingsKeys::SpeechLang2);
    T2SLangViewController& screen = push();
    // Must stop the test on failure, since both rows are indexed next. The code xx has no record
    // in the table and drops out.
    ASSERT_EQ(codes(screen.recentToPickerArray()), QStringList({"en", "bg"}));
    EXPECT_FALSE(screen.recentToPickerArray()[0].imageSound.isNull());
    EXPECT_TRUE(screen.recentToPickerArray()[1].imageSound.isNull());
    // The full list is filtered by speech and the recent rows are not, so bg appears above and is
    // missing here.
    EXPECT_FALSE(codes(screen.toPickerArray()).contains("bg"));
    // Two recent rows put the second header at row 3.
    EXPECT_EQ(headerText(screen, 3), "All Languages  ");

    // Turning onto either header moves the wheel on; a header left in place stands for the row beneath.
    ui::PickerView& wheel = *screen.toPickerView();
    screen.pickerViewDidSelectRow(wheel, 3, 0);
    EXPECT_EQ(wheel.selectedRowInComponent(0), 4);
    screen.pickerViewDidSelectRow(wheel, 0, 0);
    EXPECT_EQ(wheel.selectedRowInComponent(0), 1);
    // Puts the wheel back on the header without reporting a choice, so Done itself has to find the
    // row beneath.
    wheel.selectRow(3, 0, false);
    const QString first = screen.toPickerArray().first().abbrString;
    screen.doneAction();
    testsupport::processEvents();
    // The stored codes were en, bg, xx. The choice pushes them down by one and xx falls off the
    // end; en and bg come from the settings, not from the rows shown.
    EXPECT_EQ(stored(), (SpeechLanguages{first, "en", "bg"}));
}

// With no recent rows the two headers are rows 0 and 1. The row under the first header is then
// itself a header, and Done has to go past both to reach a language.
TEST_F(T2SLangScreenTest, WithNoKnownRecentCodeDoneOnTheFirstHeaderTakesTheFirstLanguage)
{
    for (const QString* key : {&SettingsKeys::SpeechLang, &SettingsKeys::SpeechLang1, &SettingsKeys::SpeechLang2})
        defaults().setString(QStringLiteral("xx"), *key);
    T2SLangViewController& screen = push();
    EXPECT_TRUE(screen.recentToPickerArray().isEmpty());
    screen.toPickerView()->selectRow(0, 0, false);
    // Taken now: Done pops the screen, which then goes.
    const QString first = screen.toPickerArray().first().abbrString;
    screen.doneAction();
    testsupport::processEvents();
    EXPECT_EQ(stored().current, first);
}

// Follows the stored codes through three openings: en, de, fr becomes es, en, de, then en, es, en.
// Each push makes a new picker, so what it shows comes from the settings.
TEST_F(T2SLangScreenTest, DoneStoresTheChoiceAndEachOpeningShowsItFirst)
{
    push();
    choose(QStringLiteral("es"));
    EXPECT_TRUE(picker.isNull()) << "Done pops the screen";
    EXPECT_EQ(stored(), (SpeechLanguages{"es", "en", "de"}));

    // Choosing the previous language leaves it twice among the recent rows.
    push();
    EXPECT_EQ(codes(picker->recentToPickerArray()), QStringList({"es", "en", "de"}));
    // Row 2 is the second recent row, en, which was the current language before es.
    picker->toPickerView()->selectRow(2, 0, false);
    picker->doneAction();
    testsupport::processEvents();
    EXPECT_EQ(stored(), (SpeechLanguages{"en", "es", "en"}));
    push();
    EXPECT_EQ(codes(picker->recentToPickerArray()), QStringList({"en", "es", "en"}));

    // The current language again writes nothing.
    defaults().removeObjectForKey(SettingsKeys::SpeechLang1);
    // Row 1 is the current language, where the wheel also opens.
    picker->toPickerView()->selectRow(1, 0, false);
    picker->doneAction();
    testsupport::processEvents();
    EXPECT_FALSE(defaults().hasPersistentValue(SettingsKeys::SpeechLang1));
}

// Back must neither store nor report. Done on a pushed picker stores but still leaves the delegate
// alone; the popover test below shows the case in which it is told.
TEST_F(T2SLangScreenTest, CancelStoresNothingAndPushedDoneTellsNoDelegate)
{
    CountingDelegate delegate;
    auto* screen = new T2SLangViewController;
    screen->setDelegate(&delegate);
    push(screen);
    // Moved off the current language, so that a Back which stored the wheel's row would be
    // noticed.
    turnTo(QStringLiteral("it"));
    screen->cancelAction();
    testsupport::processEvents();
    EXPECT_TRUE(picker.isNull());
    EXPECT_EQ(stored(), (SpeechLanguages{"en", "de", "fr"}));
    // The codes above equal the defaults and would look the same if they had been written, so the
    // absence of a stored value is checked too.
    EXPECT_FALSE(defaults().hasPersistentValue(SettingsKeys::SpeechLang));

    // Back has destroyed the first picker, so the second half needs another one with the same
    // delegate.
    auto* again = new T2SLangViewController;
    again->setDelegate(&delegate);
    push(again);
    choose(QStringLiteral("it"));
    EXPECT_EQ(stored().current, "it");
    EXPECT_EQ(delegate.calls, 0) << "the speech screen reads the language when it reappears";
}

// The tablet's speech screen makes one picker in a popover and shows it on every tap.
TEST_F(T2SLangScreenTest, InAPopoverDoneTellsTheDelegateAndBothActionsCloseIt)
{
    CountingDelegate delegate;
    auto* screen = new T2SLangViewController;
    ui::PopoverController popover(screen);
    popover.setPopoverContentSize(ui::Size(320, 260));
    screen->setSelectLanguagesPopover(&popover);
    screen->setDelegate(&delegate);
    // Nothing is pushed here, so the pointer that turnTo() and choose() use is set by hand.
    picker = screen;
    const auto show = [&] {
        popover.presentPopoverFromRect(ui::RectMake(10, 10, 40, 40), stack.root->view(), ui::PopoverArrowDirectionAny, true);
        testsupport::processEvents();
        // Leaves only the lambda on failure, not the test.
        ASSERT_TRUE(popover.isPopoverVisible());
    };
    show();
    choose(QStringLiteral("ja"));
    EXPECT_FALSE(popover.isPopoverVisible());
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(stored(), (SpeechLanguages{"ja", "en", "de"}));

    // The picker is the same object as before. Its rows and wheel must be read again from the
    // settings each time it is shown, or it would still open on en.
    show();
    EXPECT_EQ(codes(screen->recentToPickerArray()), QStringList({"ja", "en", "de"}));
    EXPECT_EQ(screen->toPickerView()->selectedRowInComponent(0), 1);
    turnTo(QStringLiteral("ko"));
    screen->cancelAction();
    testsupport::processEvents();
    EXPECT_FALSE(popover.isPopoverVisible());
    // Still the one call from Done: Back closes the popover without telling the delegate.
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(stored().current, "ja");
    // In a popover both actions must leave the navigation stack alone, since the picker was never
    // on it.
    EXPECT_EQ(stack.nav->topViewController(), stack.root) << "nothing was pushed or popped";
}
