// The three encoding pickers on a real navigation stack: the table of all encodings in sections
// by first letter with an index, the recent rows read from the settings, check marks, the Edit
// and Font rows, and what a choice sends and where it leaves the stack. Also the names and the
// recent-encodings rule the pickers and their receivers share.
#include "app/UIImageOperations.h"
#include "core/RegisteredSettings.h"
#include "core/SettingsKeysPreview.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "preview/NSStringEncoding.h"
#include "preview/TextEncodingViewControllers.h"
#include "support/TestHome.h"
#include "support/Touch.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace NSString_Encoding;

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// Fills the three places in order, newest first. The settings take signed numbers, so an encoding
// with the high bit set goes in as a negative one: 0x80000A01 becomes -2147481087.
void setRecent(quint32 r1, quint32 r2, quint32 r3)
{
    defaults().setInteger(int(r1), SettingsKeys::RecentEncoding1);
    defaults().setInteger(int(r2), SettingsKeys::RecentEncoding2);
    defaults().setInteger(int(r3), SettingsKeys::RecentEncoding3);
}

// Records every callback, in order, as "name" or "name:number".
struct Receiver : PreviewTextEncodingDelegate, EditTextEncodingDelegate, SaveAsTextEncodingDelegate {
    // One list for all three delegate interfaces, so a test also sees when a picker calls the
    // wrong one or calls twice.
    QStringList calls;
    void editDocument() override { calls << QStringLiteral("editDocument"); }
    void selectFont() override { calls << QStringLiteral("selectFont"); }
    // The number is written in hexadecimal without a prefix and in lower case, so 0x80000A02 is
    // recorded as "changeEncoding:80000a02" and 10 would be recorded as "a".
    void changeEncoding(quint32 e) override { calls << QStringLiteral("changeEncoding:%1").arg(e, 0, 16); }
    void saveWithEncoding(quint32 e) override { calls << QStringLiteral("saveWithEncoding:%1").arg(e, 0, 16); }
};

// Encoding names translated for one test, in a language of their own.
class TranslatedNames {
public:
    // Takes the whole JSON table, whose keys are the English names. It must be created before the
    // picker under test is opened, since the picker sorts its rows by the names it finds then.
    explicit TranslatedNames(const char* json)
    {
        QDir().mkpath(m_dir.filePath("xx"));
        QFile file(m_dir.filePath("xx/Encodings.json"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        // Closed before the directory is switched, so the complete table is on disk when it is
        // looked up.
        file.close();
        qputenv("TESSADRIVE_LANGUAGE", "xx");
        foundation::setLocalizationDirectory(m_dir.path());
    }
    // Leaves the language before the files go: m_dir is destroyed after this body has run, and
    // only then is the directory removed.
    ~TranslatedNames()
    {
        qunsetenv("TESSADRIVE_LANGUAGE");
        foundation::setLocalizationDirectory(QString());
    }

private:
    QTemporaryDir m_dir;
};

// These tests call the shared functions directly and need no window, only the registered defaults,
// which supply the first recent list.
class EncodingRulesTest : public ::testing::Test {
protected:
    void SetUp() override { RegisteredSettings::registerDefaults(); }
};

TEST_F(EncodingRulesTest, NamesComeFromTranslationThenTableElseEmpty)
{
    EXPECT_EQ(stringForEncoding(4), "Unicode (UTF-8)");
    EXPECT_EQ(stringForEncoding(1), "Western (ASCII)");
    EXPECT_EQ(stringForEncoding(10), "Unicode (UTF-16)");
    EXPECT_EQ(stringForEncoding(0x80000A01), "Japanese (Shift JIS)");
    EXPECT_EQ(stringForEncoding(8), "Japanese (Windows, DOS)");
    EXPECT_EQ(stringForEncoding(6), "Symbol (Mac OS)") << "named although nothing converts it";
    // Numbers with no name give an empty string that is not null, so a caller gets real, if blank,
    // text for a row.
    for (quint32 stranger : {0u, 16u, 0x80000201u}) {
        EXPECT_TRUE(stringForEncoding(stranger).isEmpty());
        EXPECT_FALSE(stringForEncoding(stranger).isNull());
    }

    // The j in the raw string's delimiter is needed because the JSON itself contains a closing
    // bracket followed by a quote, which would end a plain raw string early. The table translates
    // one name, so encoding 4 still falls back to the built-in one.
    const TranslatedNames names(R"j({"Western (ASCII)": "Westeuropäisch (ASCII)"})j");
    EXPECT_EQ(stringForEncoding(1), QString::fromUtf8("Westeuropäisch (ASCII)"));
    EXPECT_EQ(stringForEncoding(4), "Unicode (UTF-8)");
}

TEST_F(EncodingRulesTest, RecentRuleKeepsKnownPlacesAndPushesNewOnesFirst)
{
    EXPECT_EQ(recentEncodings(), (QList<quint32>{4, 1, 10})) << "registered defaults";
    struct Step {
        quint32 chosen;
        bool changes;
        QList<quint32> after;
    };
    // Each step starts from the list the one before it left, so their order matters. Choosing 5
    // puts it in front of 4, 1, 10 and drops 10. Choosing 4 then changes nothing, because a known
    // encoding keeps its place. Later 0x80000A01 pushes out 1, so 1 counts as new again in the
    // last step.
    const Step steps[] = {
        {10, false, {4, 1, 10}},
        {5, true, {5, 4, 1}},
        {4, false, {5, 4, 1}},
        {0x80000A01, true, {0x80000A01, 5, 4}},
        {0x80000A01, false, {0x80000A01, 5, 4}},
        {1, true, {1, 0x80000A01, 5}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(applyRecentEncoding(s.chosen), s.changes) << std::hex << s.chosen;
        EXPECT_EQ(recentEncodings(), s.after) << std::hex << s.chosen;
    }
    // A high number stored as its unsigned value (not as a negative int) is the same encoding.
    defaults().setObject(qint64(0x80000A02), SettingsKeys::RecentEncoding3);
    // The list is now 1, 0x80000A01, 0x80000A02, so the choice is found in the third place and
    // nothing is written. Were the stored number compared as a signed one, it would be missed and
    // inserted a second time.
    EXPECT_FALSE(applyRecentEncoding(0x80000A02));
    EXPECT_EQ(recentEncodings().value(2), 0x80000A02u);
}

TEST_F(EncodingRulesTest, ListHoldsEveryNamedConvertibleEncodingInPlainNameOrder)
{
    const EncodingList list = buildEncodingList();
    QList<quint32> listed;
    // Checks each entry against the shared naming function while collecting the numbers, so the
    // list cannot carry a name that differs from the one shown elsewhere.
    for (const EncodingEntry& e : list.actionsArray) {
        listed << e.enc;
        EXPECT_EQ(e.name, stringForEncoding(e.enc));
        EXPECT_EQ(e.image, "encoding");
    }
    QList<quint32> expected = availableEncodings();
    // Compared before the sorting below, so the two lists must agree in their order as well as in
    // their members.
    EXPECT_EQ(expected, foundation::availableStringEncodings()) << "every convertible encoding has a name";
    // The list under test is ordered by name and the expected one is not, so both are sorted by
    // number first. Since whole lists are compared, a duplicate entry would fail as surely as a
    // missing one.
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
    // Encoding 6 has a name but no converter; having a name is not enough to be listed.
    EXPECT_FALSE(listed.contains(6u)) << "no converter, not offered";

    // Starts at 1 to compare each entry with its predecessor. Equal names are allowed.
    for (qsizetype i = 1; i < list.actionsArray.size(); ++i)
        EXPECT_LE(compareEncodingName(list.actionsArray[i - 1].name, list.actionsArray[i].name), 0);
    // Letters under which no name falls are left out, so the index goes from C straight to G.
    EXPECT_EQ(list.lettersArray, (QStringList{"A", "B", "C", "G", "H", "I", "J", "K", "L", "N", "P", "R", "S", "T",
                                              "U", "V", "W"}));

    // Characters are compared by their codes: Z is 90 and a is 97, so "Zulu" comes first although
    // an alphabetical order would put it last.
    EXPECT_LT(compareEncodingName("Zulu", "alpha"), 0) << "upper case before lower case";
    // The names differ first where one has a closing bracket, code 41, and the other a B, code 66,
    // so the shorter name comes first.
    EXPECT_LT(compareEncodingName("Unicode (UTF-16)", "Unicode (UTF-16BE)"), 0);
    EXPECT_EQ(compareEncodingName("Same", "Same"), 0);
}

// Puts a root and an opener on the stack, with the picker under test pushed above them. With two
// controllers below, closing only the picker can be told apart from returning to the root.
class TextEncodingPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisteredSettings::registerDefaults();
        // The pickers are pushed with animation, as in use. Making animations instant lets the
        // tests read the top of the stack right afterwards.
        ui::View::setAnimationsInstant(true);
        window = std::make_unique<ui::Window>(ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
        root = new ui::ViewController;
        nav = new ui::NavigationController(root);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        opener = new ui::ViewController;
        nav->pushViewController(opener, false);
        testsupport::processEvents();
    }
    void TearDown() override
    {
        // Destroying the window while the receiver member still exists means that no picker
        // outlives the delegate it points to.
        window.reset();
        testsupport::processEvents();
        ui::View::setAnimationsInstant(false);
    }

    // Pushed as the openers push them: delegate and encoding set first.
    template <class Picker, class Delegate>
    Picker* open(quint32 encoding, Delegate* delegate, bool isSelFont = false)
    {
        auto* picker = new Picker;
        picker->setDelegate(delegate);
        picker->setNsStringEncoding(encoding);
        // Only the preview picker has this setter. The compile-time test drops the call for the
        // other two, for which the isSelFont argument has no effect.
        if constexpr (std::is_same_v<Picker, PreviewTextEncodingViewController>)
            picker->setIsSelFont(isSelFont);
        nav->pushViewController(picker, true);
        testsupport::processEvents();
        return picker;
    }

    // Scrolls the row into view first, because a table may keep no cell for a row that is off
    // screen. The result can still be null, which the helpers below allow for.
    static ui::TableViewCell* cell(ui::TableView* table, const ui::IndexPath& at)
    {
        table->scrollToRowAtIndexPath(at, ui::TableViewScrollPosition::Middle, false);
        testsupport::processEvents();
        return table->cellForRowAtIndexPath(at);
    }
    static QString text(ui::TableView* table, const ui::IndexPath& at)
    {
        ui::TableViewCell* c = cell(table, at);
        // A missing cell gives a visible marker instead of an empty text, because an empty text is
        // a valid result for an encoding without a name.
        return c ? c->textLabel()->text() : QStringLiteral("<no cell>");
    }
    // A row with no cell, or with an accessory that is not an image, counts as not checked. A test
    // that expects false therefore does not prove that the row was shown.
    static bool isChecked(ui::TableView* table, const ui::IndexPath& at)
    {
        ui::TableViewCell* c = cell(table, at);
        auto* mark = c ? dynamic_cast<ui::ImageView*>(c->accessoryView()) : nullptr;
        return mark && mark->image().bitmap() == Operations::iphoneIpadImageNamed("checked").bitmap();
    }
    // Sends a real touch through the table instead of calling its delegate, so the row must be on
    // screen and able to take the tap.
    static void tapRow(ui::TableView* table, const ui::IndexPath& at)
    {
        table->scrollToRowAtIndexPath(at, ui::TableViewScrollPosition::Middle, false);
        testsupport::processEvents();
        const ui::Rect r = table->rectForRowAtIndexPath(at);
        // The row's rectangle is in content coordinates and the touch is in the table's own, so
        // the scroll offset is subtracted: a row centred at 2000 in a table scrolled by 1800 is
        // tapped at 200.
        testsupport::tap(table, QPoint(100, int(r.center().y() - table->contentOffset().y())));
        testsupport::processEvents();
    }
    // Where an encoding stands in the table of all encodings.
    static std::optional<ui::IndexPath> placeOf(TextEncodingPicker* picker, quint32 encoding)
    {
        // The position of a letter in the list is its section number, and the position within that
        // letter's entries is the row. An encoding that is not offered gives no place, so callers
        // may dereference the result only for one known to be listed.
        for (int s = 0; s < picker->lettersArray().size(); ++s) {
            const auto rows = picker->arrayForTitleChar(picker->lettersArray()[s]);
            for (int r = 0; r < rows.size(); ++r)
                if (rows[r].enc == encoding)
                    return ui::IndexPath{s, r};
        }
        return std::nullopt;
    }
    // Visits the whole table row by row, scrolling as it goes, and leaves it at the last row. It
    // catches a second check mark that looking at a single row would miss.
    static int checkedRowsOfAll(TextEncodingPicker* picker)
    {
        ui::TableView* table = picker->tableView();
        int checked = 0;
        for (int s = 0; s < table->numberOfSections(); ++s)
            for (int r = 0; r < table->numberOfRowsInSection(s); ++r)
                checked += isChecked(table, {s, r});
        return checked;
    }

    // The window is the only owner held here. The three controllers below are plain pointers into
    // its tree and must not be used after it is reset.
    std::unique_ptr<ui::Window> window;
    ui::ViewController* root = nullptr;
    ui::ViewController* opener = nullptr;
    ui::NavigationController* nav = nullptr;
    Receiver receiver;
};

TEST_F(TextEncodingPickerTest, AllEncodingsStandInLetterSectionsWithAnIndex)
{
    auto* picker = open<EditTextEncodingViewController>(4, &receiver);
    ui::TableView* all = picker->tableView();
    const QStringList letters = picker->lettersArray();
    ASSERT_FALSE(letters.isEmpty());
    EXPECT_EQ(picker->lbTitle()->text(), "Text Encoding");
    EXPECT_FALSE(picker->miv_theme()->image().isNull()) << "the theme's picture behind the tables";
    EXPECT_EQ(all->numberOfSections(), letters.size());
    EXPECT_EQ(all->dataSource()->sectionIndexTitlesForTableView(*all), letters);
    EXPECT_EQ(all->dataSource()->tableViewTitleForHeaderInSection(*all, 0), "All Encoding")
        << "section 0 is headed so although its letter stands in the index";
    EXPECT_EQ(all->dataSource()->tableViewTitleForHeaderInSection(*all, 1), letters[1]);

    int rows = 0;
    for (int s = 0; s < letters.size(); ++s) {
        rows += all->numberOfRowsInSection(s);
        // The last row is the count less one, which relies on each letter having at least one
        // encoding. Rows are in name order, so looking at both ends of a section shows whether a
        // neighbouring letter has leaked in.
        const ui::IndexPath last{s, all->numberOfRowsInSection(s) - 1};
        EXPECT_TRUE(text(all, {s, 0}).startsWith(letters[s])) << letters[s].toStdString();
        EXPECT_TRUE(text(all, last).startsWith(letters[s])) << letters[s].toStdString();
    }
    // The section counts must add up to the whole list, so no encoding is lost between sections or
    // shown twice.
    EXPECT_EQ(rows, picker->actionsArray().size());
    EXPECT_EQ(text(all, {0, 0}), "Arabic (DOS)");
}

TEST_F(TextEncodingPickerTest, LowerCaseNamesFollowTheUpperCaseOnesOfTheirLetter)
{
    // The translated name begins with a small u. The names object stays alive for the whole test
    // because the cells and lists use the translation while it is in force.
    const TranslatedNames names(R"j({"Unicode (UTF-7)": "utf-7 (mail)"})j");
    auto* picker = open<EditTextEncodingViewController>(4, &receiver);
    const QList<EncodingEntry> u = picker->arrayForTitleChar("U");

    ASSERT_FALSE(u.isEmpty());
    // Within the section the plain order still holds: a small u has code 117 and a capital U has
    // 85, so the translated name goes below all the capitalised ones.
    EXPECT_EQ(u.last().name, "utf-7 (mail)");
    EXPECT_EQ(u.last().enc, 0x84000100u);
    EXPECT_EQ(u.first().name, "Ukrainian (KOI8-U)");
    // In the plain order the small u comes after the names under V and W, so the entries for U are
    // not next to each other in the full list. The letter must still appear once and not be added
    // again for the second run.
    EXPECT_EQ(picker->lettersArray().count("U"), 1);
}

TEST_F(TextEncodingPickerTest, RecentRowsReadTheSettingsAndMarkTheEncodingInUse)
{
    // Encoding 10 is in the third recent place by default, so a mark that simply followed the
    // first row would be noticed.
    auto* picker = open<SaveAsTextEncodingViewController>(10, &receiver);
    ui::TableView* recent = picker->tableViewRecent();
    EXPECT_EQ(picker->lbTitle()->text(), "Save As");
    ASSERT_EQ(recent->numberOfSections(), 1);
    EXPECT_EQ(recent->dataSource()->tableViewTitleForHeaderInSection(*recent, 0), "Recent Encoding");
    EXPECT_EQ(recent->dataSource()->sectionIndexTitlesForTableView(*recent), QStringList{"  "});
    EXPECT_EQ(text(recent, {0, 0}), "Unicode (UTF-8)");
    EXPECT_EQ(text(recent, {0, 1}), "Western (ASCII)");
    EXPECT_EQ(text(recent, {0, 2}), "Unicode (UTF-16)");
    EXPECT_FALSE(isChecked(recent, {0, 0}));
    EXPECT_TRUE(isChecked(recent, {0, 2}));

    // The encoding in use is marked in both tables, and the place in the full one is looked up
    // because it depends on the names.
    const auto place = placeOf(picker, 10);
    ASSERT_TRUE(place);
    EXPECT_TRUE(isChecked(picker->tableView(), *place));
    EXPECT_EQ(checkedRowsOfAll(picker), 1);

    // An encoding from an old store that nothing converts marks no row of the full table.
    picker->setNsStringEncoding(6);
    // No reload is asked for here: setting the encoding must be enough to remove the old mark from
    // the rows as they are shown again.
    EXPECT_EQ(checkedRowsOfAll(picker), 0);
}

TEST_F(TextEncodingPickerTest, AChoiceIsSentAndClosesThePickerWithoutTouchingTheSettings)
{
    auto* edit = open<EditTextEncodingViewController>(4, &receiver);
    tapRow(edit->tableView(), *placeOf(edit, 0x80000A02));
    EXPECT_EQ(receiver.calls, QStringList{"changeEncoding:80000a02"});
    EXPECT_EQ(nav->topViewController(), opener);
    // The picker only reports the choice. If it updated the list as well, 0x80000A02 would stand
    // first here.
    EXPECT_EQ(recentEncodings(), (QList<quint32>{4, 1, 10})) << "the receiver keeps the recent list";

    // A recent row sends what its setting holds when tapped, named or not.
    receiver.calls.clear();
    auto* preview = open<PreviewTextEncodingViewController>(4, &receiver);
    // Changed after the picker is already on screen with 4, 1, 10. The tap on the second row must
    // send 5, the value stored now, and not the 1 it was opened with.
    setRecent(4, 5, 0x12345);
    // Section 1, because the preview picker's upper table has its Edit section first. In the other
    // two pickers the recent rows are section 0.
    tapRow(preview->tableViewRecent(), {1, 1});
    EXPECT_EQ(receiver.calls, QStringList{"changeEncoding:5"});
    EXPECT_EQ(nav->topViewController(), opener);

    receiver.calls.clear();
    auto* named = open<EditTextEncodingViewController>(4, &receiver);
    // 0x12345 has no name, so its row is blank, but it can still be tapped and sends its number.
    EXPECT_EQ(text(named->tableViewRecent(), {0, 2}), "");
    tapRow(named->tableViewRecent(), {0, 2});
    EXPECT_EQ(receiver.calls, QStringList{"changeEncoding:12345"});

    // Saving returns to the root: the editor below closes too.
    receiver.calls.clear();
    // The opener stands for the editor here. Saving must remove both it and the picker, where the
    // other two pickers go back by one level.
    auto* saveAs = open<SaveAsTextEncodingViewController>(4, &receiver);
    tapRow(saveAs->tableViewRecent(), {0, 0});
    EXPECT_EQ(receiver.calls, QStringList{"saveWithEncoding:4"});
    EXPECT_EQ(nav->viewControllers(), QList<ui::ViewController*>{root});
}

TEST_F(TextEncodingPickerTest, APickerCoveredByItsReceiverClosesItselfNotTheOpener)
{
    struct Covering : EditTextEncodingDelegate {
        ui::NavigationController* nav = nullptr;
        // Pushes another screen from inside the callback, so when the picker comes to close itself
        // it is no longer on top of the stack.
        void changeEncoding(quint32) override { nav->pushViewController(new ui::ViewController, false); }
    } covering;
    covering.nav = nav;
    auto* edit = open<EditTextEncodingViewController>(4, &covering);
    tapRow(edit->tableViewRecent(), {0, 0});
    // The stack was root, opener, picker and the new screen. Going back one level would have left
    // the picker showing, and going back from the picker twice would have lost the opener.
    EXPECT_EQ(nav->viewControllers(), (QList<ui::ViewController*>{root, opener}));
}

TEST_F(TextEncodingPickerTest, WithoutADelegateAChoiceOnlyCloses)
{
    // The cast gives the null pointer a type, without which the compiler could not deduce the
    // delegate parameter of open().
    auto* edit = open<EditTextEncodingViewController>(4, static_cast<EditTextEncodingDelegate*>(nullptr));
    tapRow(edit->tableViewRecent(), {0, 0});
    EXPECT_EQ(nav->topViewController(), opener);

    auto* preview = open<PreviewTextEncodingViewController>(4, static_cast<PreviewTextEncodingDelegate*>(nullptr), true);
    tapRow(preview->tableViewRecent(), {0, 0});
    // Row 1 exists only because the picker was opened with the font option on.
    tapRow(preview->tableViewRecent(), {0, 1});
    EXPECT_EQ(nav->topViewController(), preview) << "Edit and Font do nothing";
    // An encoding row closes the picker even with nobody to tell, in contrast to the Edit and Font
    // rows just tapped.
    tapRow(preview->tableView(), {0, 0});
    EXPECT_EQ(nav->topViewController(), opener);

    open<SaveAsTextEncodingViewController>(4, static_cast<SaveAsTextEncodingDelegate*>(nullptr));
    // The picker is taken from the top of the stack and used through the base class, which is all
    // that is needed to reach the upper table.
    tapRow(static_cast<TextEncodingPicker*>(nav->topViewController())->tableViewRecent(), {0, 0});
    EXPECT_EQ(nav->viewControllers(), QList<ui::ViewController*>{root});
}

TEST_F(TextEncodingPickerTest, PreviewPickerOffersEditAndForTextKindsFont)
{
    auto* plain = open<PreviewTextEncodingViewController>(4, &receiver, false);
    ui::TableView* upper = plain->tableViewRecent();
    ASSERT_EQ(upper->numberOfSections(), 2);
    EXPECT_EQ(upper->dataSource()->tableViewTitleForHeaderInSection(*upper, 0), "Edit");
    EXPECT_EQ(upper->dataSource()->tableViewTitleForHeaderInSection(*upper, 1), "Recent Encoding");
    ASSERT_EQ(upper->numberOfRowsInSection(0), 1);
    EXPECT_EQ(text(upper, {0, 0}), "Edit");
    EXPECT_EQ(upper->numberOfRowsInSection(1), 3);
    // Back closes the picker by one level. The receiver list is checked afterwards to show that
    // leaving is not treated as choosing the current encoding again.
    plain->cancel();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), opener);
    EXPECT_TRUE(receiver.calls.isEmpty()) << "Back sends nothing";

    auto* text_ = open<PreviewTextEncodingViewController>(4, &receiver, true);
    // The pointer has to be fetched again, because the table it named belonged to the picker that
    // has just been closed.
    upper = text_->tableViewRecent();
    ASSERT_EQ(upper->numberOfRowsInSection(0), 2);
    EXPECT_EQ(text(upper, {0, 1}), "Font");
    EXPECT_TRUE(isChecked(upper, {1, 0})) << "the recent rows sit in section 1";
    // Both rows are tapped in the same picker, which works only because neither closes it. The
    // recorded order shows that each row reaches its own callback.
    tapRow(upper, {0, 0});
    tapRow(upper, {0, 1});
    EXPECT_EQ(receiver.calls, (QStringList{"editDocument", "selectFont"}));
    EXPECT_EQ(nav->topViewController(), text_) << "the picker stays under the editor or font screen";
}

} // namespace
