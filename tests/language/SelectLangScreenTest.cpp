// The language picker pushed as its openers push it, driven through its wheels and its Done
// and Back actions; what it stores is read back from the settings.
#include "core/SettingsKeysLanguage.h"
#include "language/SelectLangController.h"

#include "app/Pixels.h"
#include "app/ScreenRequest.h"
#include "app/ScreenWindow.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/RegisteredSettings.h"
#include "language/LangFlagAbbrev.h"
#include "language/SelectLangView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverController.h"
#include "support/EventLoop.h"

#include <QPointer>
#include <gtest/gtest.h>

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// Goes through the ordinary lookup, so a key with no stored value answers with its registered
// default: untouched settings give en, de, fr.
LanguageSettings stored()
{
    return {defaults().stringForKey(SettingsKeys::SourceLang), defaults().stringForKey(SettingsKeys::TargetLang),
            defaults().stringForKey(SettingsKeys::RecentLang)};
}

// Keeps the order of the rows and any repeats, so an index in the result is also the index of the
// row; turnTo() relies on that.
QStringList codes(const QList<SelectLangRow>& rows)
{
    QStringList out;
    for (const SelectLangRow& row : rows)
        out << row.abbrString;
    return out;
}

// Counts instead of setting a flag, so that a second call for one Done would show.
class CountingDelegate : public SelectLangControllerDelegate {
public:
    int calls = 0;
    void downloadAndTranslateDocument() override { ++calls; }
};

class SelectLangScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With instant animations a push or a pop is finished after one round of events, so the
        // tests need no timed waits.
        ui::View::setAnimationsInstant(true);
        RegisteredSettings::registerDefaults();
        // The observer captures the fixture, so TearDown has to replace it before the fixture
        // goes.
        setScreenRequestObserverForTesting([this](const ScreenRequest& r) { requests.push_back(r); });
        stack = screentest::makeScreenWindow();
    }
    void TearDown() override
    {
        // The window goes first and the events after it, so that deletions put off to the event
        // loop run while the observer and the instant animations are still in force.
        stack.window.reset();
        testsupport::processEvents();
        setScreenRequestObserverForTesting({});
        ui::View::setAnimationsInstant(false);
    }

    // The returned reference is good only until Done or Back takes the screen off the stack and
    // events are processed. After that only the guarded pointer picker may be asked.
    SelectLangController& push(SelectLangController* screen = new SelectLangController)
    {
        stack.nav->pushViewController(screen, true);
        testsupport::processEvents();
        picker = screen;
        return *screen;
    }
    // Shows the screen again, as a second opening does.
    void reappear()
    {
        picker->viewWillAppear(false);
        testsupport::processEvents();
    }
    // Turns a wheel to the language's row in the list of all languages.
    static void turnTo(ui::PickerView& wheel, const QList<SelectLangRow>& recent, const QList<SelectLangRow>& all,
                       const QString& code)
    {
        // indexOf gives -1 for a code that is not in the list, which the next check catches before
        // it can turn into a wrong row.
        const int index = int(codes(all).indexOf(code));
        // A failed assertion leaves turnTo() but not its caller, so the wheel then stays on its
        // old row and the test goes on.
        ASSERT_GE(index, 0) << code.toStdString();
        // Row 0 is the first header, the recent rows follow, then comes the second header: two
        // headers plus the recent rows lie before the full list. With three recent rows, index 0
        // is row 5.
        wheel.selectRow(int(recent.size()) + 2 + index, 0, false);
    }
    // Turns both wheels and presses Done as a user would. Where Done closes the screen, picker is
    // null on return.
    void choose(const QString& source, const QString& target)
    {
        turnTo(*picker->fromPickerView(), picker->recentFromPickerArray(), picker->fromPickerArray(), source);
        turnTo(*picker->toPickerView(), picker->recentToPickerArray(), picker->toPickerArray(), target);
        picker->doneAction();
        testsupport::processEvents();
    }

    screentest::ScreenWindow stack;
    // Becomes null by itself when the picker is destroyed, which is how the tests see that a
    // screen has really gone and not merely been hidden.
    QPointer<SelectLangController> picker;
    std::vector<ScreenRequest> requests;
};

} // namespace

// The registered defaults are source en, target de and recent fr. Each wheel lists its own
// language first, the other wheel's second and the recent one third.
TEST_F(SelectLangScreenTest, WithTheDefaultsEachWheelStartsOnItsLanguageUnderThreeRecentRows)
{
    SelectLangController& screen = push();
    const int n = int(LangFlagAbbrev::sharedLangFlagAbbrev().abbrDictionary().size());
    ASSERT_GT(n, 0);
    EXPECT_EQ(codes(screen.recentFromPickerArray()), QStringList({"en", "de", "fr"}));
    EXPECT_EQ(codes(screen.recentToPickerArray()), QStringList({"de", "en", "fr"}));
    for (ui::PickerView* wheel : {screen.fromPickerView(), screen.toPickerView()}) {
        // The five extra rows are the two headers and the three recent languages.
        EXPECT_EQ(wheel->numberOfRowsInComponent(0), n + 5);
        // Row 1 is the first recent row, just under the header, and so the wheel's own language.
        EXPECT_EQ(wheel->selectedRowInComponent(0), 1);
    }
    EXPECT_EQ(screen.lbTitle()->text(), "Translate");
    EXPECT_EQ(screen.lbFrom()->text(), "From");
    EXPECT_EQ(screen.lbTo()->text(), "To");

    // The full lists are in the table's order of names; only the source rows speak.
    const QList<SelectLangRow>& all = screen.fromPickerArray();
    ASSERT_EQ(all.size(), n);
    // Equal titles are allowed; only a step backwards in the order fails.
    for (int i = 1; i < n; ++i)
        EXPECT_LE(QString::localeAwareCompare(all[i - 1].title, all[i].title), 0) << all[i].title.toStdString();
    const LangFlagAbbrev& table = LangFlagAbbrev::sharedLangFlagAbbrev();
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(all[i].abbrString.toStdString());
        EXPECT_FALSE(all[i].image.isNull());
        // Compares the two as booleans, so a missing icon on a speakable language fails as much as
        // an icon on a silent one.
        EXPECT_EQ(!all[i].imageSound.isNull(), table.isSoundAvailableForLang(table.getLangForAbbr(all[i].abbrString)));
        EXPECT_TRUE(screen.toPickerArray()[i].imageSound.isNull());
    }

    // The rows as the wheel draws them: two headers around the recent rows.
    ui::PickerView& from = *screen.fromPickerView();
    // The null last argument offers no old view for reuse. The view that comes back belongs to the
    // caller, hence the deletes below.
    auto* header = dynamic_cast<ui::Label*>(screen.pickerViewViewForRow(from, 0, 0, nullptr));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), "Recent Languages  ");
    delete header;
    // Row 4 is the second header: one header and three recent rows lie above it.
    header = dynamic_cast<ui::Label*>(screen.pickerViewViewForRow(from, 4, 0, nullptr));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), "All Languages  ");
    delete header;
    // Row 2 is the second recent row, which on the source wheel is the target language.
    auto* row = dynamic_cast<SelectLangView*>(screen.pickerViewViewForRow(from, 2, 0, nullptr));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->abbrString(), "de");
    EXPECT_EQ(row->frame(), ui::RectMake(0, 0, 320, 44));
    delete row;
}

// The third language kept is the old source if the new pair lacks it, else the old target if the
// pair lacks that, else the old recent one. From en, de, fr the choice es, it keeps en; en, en
// keeps de; the swap de, en finds both old languages in use and keeps fr.
TEST_F(SelectLangScreenTest, DoneKeepsTheLanguageThatDroppedOutOfThePair)
{
    const struct {
        const char* source;
        const char* target;
        LanguageSettings after;
        QStringList recentFrom;
        QStringList recentTo;
    } cases[] = {
        {"fr", "de", {"fr", "de", "en"}, {"fr", "de", "en"}, {"de", "fr", "en"}},
        {"de", "en", {"de", "en", "fr"}, {"de", "en", "fr"}, {"en", "de", "fr"}},   // a swap
        {"es", "it", {"es", "it", "en"}, {"es", "it", "en"}, {"it", "es", "en"}},   // both new: the old target is lost
        {"en", "en", {"en", "en", "de"}, {"en", "en", "de"}, {"en", "en", "de"}},   // the same language twice
        {"en", "fr", {"en", "fr", "de"}, {"en", "fr", "de"}, {"fr", "en", "de"}},   // the recent one becomes the target
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.target);
        RegisteredSettings::registerDefaults();
        // A stored value hides the registered default, so the values of the last case are removed
        // to let each case start again from en, de, fr.
        for (const QString* key : {&SettingsKeys::SourceLang, &SettingsKeys::TargetLang, &SettingsKeys::RecentLang})
            defaults().removeObjectForKey(*key);
        push();
        choose(QString::fromLatin1(c.source), QString::fromLatin1(c.target));
        EXPECT_EQ(stored(), c.after);
        EXPECT_TRUE(picker.isNull()) << "Done closes the screen";
        // A new picker, which has nothing but the settings to build its recent rows from.
        push();
        EXPECT_EQ(codes(picker->recentFromPickerArray()), c.recentFrom);
        EXPECT_EQ(codes(picker->recentToPickerArray()), c.recentTo);
        // Popped directly, without Done or Back, so that leaving the screen cannot itself change
        // what the next case starts from.
        stack.nav->popViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

TEST_F(SelectLangScreenTest, HeaderRowsStandForTheRowBeneathThem)
{
    SelectLangController& screen = push();
    ui::PickerView& from = *screen.fromPickerView();
    ui::PickerView& to = *screen.toPickerView();
    // Resting on the first header takes the first recent row; on the second, the first language.
    from.selectRow(0, 0, false);
    // With three recent rows the second header is row 4, and the row beneath it is the first of
    // the full list.
    to.selectRow(4, 0, false);
    // Copied before Done, which may take the screen and its lists away.
    const QString firstLanguage = screen.toPickerArray().first().abbrString;
    screen.doneAction();
    EXPECT_EQ(stored().source, "en");
    EXPECT_EQ(stored().target, firstLanguage);

    // A header chosen by hand moves on to the row beneath it.
    push();
    picker->fromPickerView()->selectRow(4, 0, false);
    // The test reports the choice itself, as the wheel would after a turn by hand; selectRow()
    // above only puts the wheel on the header.
    picker->pickerViewDidSelectRow(*picker->fromPickerView(), 4, 0);
    EXPECT_EQ(picker->fromPickerView()->selectedRowInComponent(0), 5);
    picker->pickerViewDidSelectRow(*picker->fromPickerView(), 0, 0);
    EXPECT_EQ(picker->fromPickerView()->selectedRowInComponent(0), 1);
}

// The unknown code is skipped, not shown as an empty row. Two recent rows remain, so the second
// header moves from row 4 to row 3.
TEST_F(SelectLangScreenTest, AStoredCodeTheTableLacksGivesNoRecentRow)
{
    defaults().setString(QStringLiteral("xx"), SettingsKeys::RecentLang);
    SelectLangController& screen = push();
    EXPECT_EQ(codes(screen.recentFromPickerArray()), QStringList({"en", "de"}));
    auto* header = dynamic_cast<ui::Label*>(screen.pickerViewViewForRow(*screen.fromPickerView(), 3, 0, nullptr));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), "All Languages  ");
    delete header;
}

TEST_F(SelectLangScreenTest, CancelStoresNothing)
{
    SelectLangController& screen = push();
    // The wheel is moved off the stored source first, so that a Back which did store would be
    // seen.
    turnTo(*screen.fromPickerView(), screen.recentFromPickerArray(), screen.fromPickerArray(), QStringLiteral("es"));
    screen.cancelAction();
    testsupport::processEvents();
    EXPECT_TRUE(picker.isNull());
    EXPECT_EQ(stored(), (LanguageSettings{"en", "de", "fr"}));
    // The values alone could not tell an untouched setting from one written with its default; this
    // shows that nothing was written.
    EXPECT_FALSE(defaults().hasPersistentValue(SettingsKeys::SourceLang));
}

// The stack is root, list, details, picker. With a delegate set, Done goes back two screens, past
// the details, and the list is on top.
TEST_F(SelectLangScreenTest, FromTheEntryDetailsDoneTellsTheDelegateOnceAndReturnsToTheList)
{
    auto* list = new ui::ViewController;
    stack.nav->pushViewController(list, false);
    stack.nav->pushViewController(new ui::ViewController, false);
    CountingDelegate delegate;
    auto* screen = new SelectLangController;
    screen->setDelegate(&delegate);
    push(screen);
    choose(QStringLiteral("fr"), QStringLiteral("de"));
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(stored(), (LanguageSettings{"fr", "de", "en"}));
    EXPECT_EQ(stack.nav->topViewController(), list);
}

// With an attachment set, Done stores the pair and then asks for the next screen through a
// request, which the observer in SetUp catches. The request has to carry the same document, folder
// and account that the picker was given.
TEST_F(SelectLangScreenTest, WithADocumentDoneGoesOnToTheTranslatedUploadAndStaysBeneath)
{
    TessadriveAppDelegate app;
    store::ManagedObjectContext* context = app.managedObjectContext();
    ASSERT_NE(context, nullptr);
    auto* document = context->insertNewObject<Attachment>();
    auto* box = context->insertNewObject<Folder>();
    auto* account = context->insertNewObject<Accounts>();
    auto* screen = new SelectLangController;
    screen->setAttachment(document);
    screen->setFolder(box);
    screen->setAccount(account);
    push(screen);
    choose(QStringLiteral("de"), QStringLiteral("en"));
    EXPECT_EQ(stored(), (LanguageSettings{"de", "en", "fr"}));
    // Must stop the test on failure, since the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].screen, LibraryScreen::ImportGoogleDocsViewController);
    EXPECT_EQ(requests[0].attachment, document);
    EXPECT_EQ(requests[0].folder, box);
    EXPECT_EQ(requests[0].account, account);
    EXPECT_FALSE(requests[0].biIsOCR);
    EXPECT_FALSE(requests[0].biIsUploadOnly);
    EXPECT_FALSE(picker.isNull()) << "the picker stays on the stack";
    // Done here and not left to TearDown: app is a local of this test and would be gone by then,
    // while the picker on the stack still refers to objects made in its context.
    stack.window.reset();
    testsupport::processEvents();
}

// The tablet's openers keep one picker in a popover and show it again on every tap.
TEST_F(SelectLangScreenTest, InAPopoverDoneAndBackCloseThePopoverAndEachShowingStartsFromTheSettings)
{
    auto* screen = new SelectLangController;
    ui::PopoverController popover(screen);
    popover.setPopoverContentSize(ui::Size(320, 460));
    screen->setSelectLanguagesPopover(&popover);
    // Set by hand because push() is not used here; choose() works through this pointer.
    picker = screen;
    const auto show = [&] {
        popover.presentPopoverFromRect(ui::RectMake(10, 10, 40, 40), stack.root->view(), ui::PopoverArrowDirectionAny, true);
        testsupport::processEvents();
        ASSERT_TRUE(popover.isPopoverVisible());
    };
    show();
    choose(QStringLiteral("fr"), QStringLiteral("de"));
    EXPECT_FALSE(popover.isPopoverVisible());
    EXPECT_EQ(stored(), (LanguageSettings{"fr", "de", "en"}));

    // The same picker object is shown again, so its recent rows and wheel positions must be
    // rebuilt on showing and not just when it is made.
    show();
    EXPECT_EQ(codes(screen->recentFromPickerArray()), QStringList({"fr", "de", "en"}));
    EXPECT_EQ(screen->fromPickerView()->selectedRowInComponent(0), 1);
    // Leaves the wheel on a language that Back must not store.
    turnTo(*screen->toPickerView(), screen->recentToPickerArray(), screen->toPickerArray(), QStringLiteral("es"));
    screen->cancelAction();
    testsupport::processEvents();
    EXPECT_FALSE(popover.isPopoverVisible());
    EXPECT_EQ(stored(), (LanguageSettings{"fr", "de", "en"}));
    EXPECT_EQ(stack.nav->topViewController(), stack.root) << "nothing was pushed or popped";
}

TEST(SelectLangView, DrawsTheFlagTheNameAndTheSpeechIconInTheirPlaces)
{
    const auto picture = [](const graphics::Image& flag, const graphics::Image& sound) {
        // The rectangle given is deliberately not the row's size: the view takes 320 by 44 at the
        // origin whatever it is passed.
        SelectLangView row(ui::RectMake(5, 5, 100, 10));
        EXPECT_EQ(row.frame(), ui::RectMake(0, 0, 320, 44));
        row.setTitle(QStringLiteral("MMMM"));
        row.setImage(flag);
        row.setImageSound(sound);
        row.resize(320, 44);
        QImage out(320, 44, QImage::Format_ARGB32);
        out.fill(Qt::white);
        row.render(&out);
        return out;
    };
    // Gives the first column from the given x that holds a dark pixel, or -1 if there is none,
    // which then fails the lower bounds below.
    const auto leftmostInk = [](const QImage& image, int from) {
        for (int x = from; x < image.width(); ++x)
            if (pixeltest::pixelsIn(image, QRect(x, 0, 1, 44), [](QRgb p) { return qGray(p) < 128; }) > 0)
                return x;
        return -1;
    };
    QImage flagBitmap(36, 24, QImage::Format_RGB32);
    flagBitmap.fill(Qt::red);
    const graphics::Image flag(flagBitmap);
    const graphics::Image sound(QImage(QStringLiteral(":/images/text-speak.png")));
    // Without this check a missing resource would show up only as a missing icon in the drawing.
    ASSERT_FALSE(sound.isNull());

    const QImage full = picture(flag, sound);
    // The flag is 36 by 24 and starts at 20, 10, so its last pixel is 55, 33: 20 + 36 - 1 and 10 +
    // 24 - 1. The row is 44 high, which leaves 10 above and below.
    EXPECT_EQ(full.pixelColor(20, 10), QColor(Qt::red));
    EXPECT_EQ(full.pixelColor(55, 33), QColor(Qt::red));
    EXPECT_NE(full.pixelColor(19, 22), QColor(Qt::red));
    // Pure red has a grey value of 87 and so counts as ink; the search has to start to the right
    // of the flag.
    const int text = leftmostInk(full, 57);
    EXPECT_GE(text, 56);
    EXPECT_LE(text, 60);
    EXPECT_GT(pixeltest::pixelsIn(full, QRect(264, 0, 56, 44), [](QRgb p) { return qGray(p) < 128; }), 0);

    // Without a flag the name starts 20 points in; without the icon its place stays empty.
    const QImage bare = picture(graphics::Image(), graphics::Image());
    const int bareText = leftmostInk(bare, 0);
    // The few points of slack allow for the blank space a font leaves before its first letter.
    EXPECT_GE(bareText, 20);
    EXPECT_LE(bareText, 24);
    EXPECT_EQ(pixeltest::pixelsIn(bare, QRect(264, 0, 56, 44), [](QRgb p) { return qGray(p) < 128; }), 0);
}
