// The set screen, the card editor and the .xcards export, with its hand-over to this program.
#include "FlashCardsFixture.h"

#include "core/BuildSettings.h"
#include "core/MyStringsExpPaths.h"
#include "language/EditTranslationViewController.h"
#include "language/TranslationCardsTableViewController.h"
#include "language/XCardsFile.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

namespace {

using cardstest::FlashCardsTest;
using launchtest::readAll;

QByteArray golden(const char* name) { return readAll(QStringLiteral(TD_LANGUAGE_TEST_DATA "/") + name); }

// The export goes to one fixed file name whatever the set is called, so a later export lands on
// the same file as an earlier one.
QString exportPath() { return foundation::temporaryDirectory() + QStringLiteral("/MySet.xcards"); }

// Taps the menu's button of that title, as a person does.
void chooseInMenu(ui::DocumentInteractionController& controller, const QString& title)
{
    ui::ActionSheet* menu = controller.openInMenu();
    // A fatal assertion leaves this helper alone, which has to return void for it; the calling
    // test goes on with its own checks.
    ASSERT_NE(menu, nullptr);
    for (ui::View* v : menu->subviews())
        if (ui::isAlertButton(v) && static_cast<ui::AlertButton*>(v)->title() == title) {
            // The tap may change the menu's views, so the loop ends with it instead of walking on
            // over them.
            testsupport::tap(static_cast<ui::AlertButton*>(v));
            testsupport::processEvents();
            return;
        }
    FAIL() << "no button " << title.toStdString();
}

class FlashCardSetScreenTest : public FlashCardsTest {
protected:
    // The golden file's set: three cards, one with an empty back, one whose texts hold a line
    // break and a tab.
    AllCardsSet* goldenSet()
    {
        AllCardsSet* set = makeSet("English German", 0);
        addCard(set, "street", QString::fromUtf8("Stra\u00dfe"));
        addCard(set, "empty back", "");
        addCard(set, "two\nlines", "tab\there");
        // Saved before the set is returned, so a later check for unsaved changes speaks of what
        // the screen did and not of these cards.
        save();
        return set;
    }
    TranslationCardsTableViewController& openSet(AllCardsSet* set)
    {
        auto* screen = new TranslationCardsTableViewController;
        // The set is handed over before the push, because push runs the event loop and its callers
        // read the fields and rows straight afterwards.
        screen->setMAllCardsSet(set);
        return push(screen);
    }
};

TEST_F(FlashCardSetScreenTest, ExportWritesTheStoredSetAsTheGoldenFile)
{
    TranslationCardsTableViewController& screen = openSet(goldenSet());
    ASSERT_EQ(screen.tableView()->numberOfRowsInSection(0), 3);
    // This changes the text field and nothing in the store. The file must still equal the golden
    // one, which shows that the export is built from the stored set and not from the fields.
    screen.mtf_Name()->setText("typed but not stored");
    screen.clickOpen();
    EXPECT_EQ(readAll(exportPath()), golden("three-cards.xcards"));
    ASSERT_NE(screen.docInteractionController(), nullptr);
    // clickOpen leaves its menu up, so a test that picks nothing from it dismisses it.
    screen.docInteractionController()->dismissMenuAnimated(false);
}

TEST_F(FlashCardSetScreenTest, AnEmptySetExportsItsHeaderAndAnUnknownLanguageItsCode)
{
    AllCardsSet* set = makeSet("Odd", 0, "xx", "de");
    save();
    // The header is four lines: both languages parted by a tab, the category, the name and the
    // author. "de" is written as its language name, while "xx" has none and stands as the code
    // itself. Without cards nothing follows the author.
    EXPECT_EQ(xcardsContent(*set), QByteArray("xx\tGerman\nWords\nOdd\nTD v4.9\n"));

    TranslationCardsTableViewController& screen = openSet(set);
    screen.clickOpen();
    screen.docInteractionController()->dismissMenuAnimated(false);
    // The card joins the set while the screen is already open. The second export must hold it, so
    // the content is put together anew at each clickOpen and not kept from the first.
    addCard(set, "hello", "hallo");
    save();
    screen.clickOpen();
    screen.docInteractionController()->dismissMenuAnimated(false);
    EXPECT_EQ(readAll(exportPath()), QByteArray("xx\tGerman\nWords\nOdd\nTD v4.9\nhello\thallo\n"))
        << "the second export replaces the first";
}

TEST_F(FlashCardSetScreenTest, AnExportThatCannotBeWrittenIsToldAndOffersNoMenu)
{
    TranslationCardsTableViewController& screen = openSet(goldenSet());
    // A file where the temporary folder should be: nothing can be written there.
    QDir(foundation::temporaryDirectory()).removeRecursively();
    // The folder had to go first, since a file cannot be created at the path of an existing
    // directory.
    launchtest::write(foundation::temporaryDirectory(), "in the way");
    screen.clickOpen();
    EXPECT_EQ(alertTitles(), QStringList{"Error"});
    // Both outcomes are accepted: no controller was made at all, or there is one but it has no
    // open menu.
    EXPECT_TRUE(screen.docInteractionController() == nullptr || !screen.docInteractionController()->openInMenu());
}

TEST_F(FlashCardSetScreenTest, OpenInThisProgramAddsTheSetToTheLibraryAndGoesBackToTheList)
{
    AllCardsSet* set = goldenSet();
    TranslationCardsTableViewController& screen = openSet(set);
    screen.mtf_Author()->setText("dropped");
    screen.clickOpen();
    ASSERT_NE(screen.docInteractionController(), nullptr);
    // The button with this program's own title takes the hand-over inside the process: the
    // exported file becomes a document of the library and the screen leaves the stack.
    chooseInMenu(*screen.docInteractionController(), "Tessadrive");

    const QList<Attachment*> documents = all<Attachment>();
    ASSERT_EQ(documents.size(), 1);
    const Attachment* document = documents.first();
    // The document has a name of its own, taken neither from the set, "English German", nor from
    // the file, "MySet".
    EXPECT_EQ(document->name(), "My Translations Set");
    EXPECT_EQ(document->ext(), "xcards");
    EXPECT_EQ(document->folder(), nullptr);
    EXPECT_FALSE(document->checked());
    EXPECT_EQ(document->orderedBy(), 0);
    EXPECT_EQ(readAll(MyStringsExp::getFilePathForAttachment(*document)), golden("three-cards.xcards"));
    // The new document is already saved, and the author typed above has not slipped into the
    // context as a pending change.
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(alertTitles(), QStringList{"File copied."});
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_EQ(set->Author(), "TD v4.9") << "edits not stored by Back are dropped";
}

TEST_F(FlashCardSetScreenTest, OpenInAnotherProgramLeavesTheLibraryAlone)
{
    TranslationCardsTableViewController& screen = openSet(goldenSet());
    // Sets up the controller before clickOpen so that its application list and launcher can be
    // replaced. clickOpen has to reuse this one: a fresh controller would lose both replacements,
    // and the reference taken here would no longer be the screen's.
    screen.setupDocumentControllerWithURL(QUrl::fromLocalFile(exportPath()));
    ui::DocumentInteractionController& controller = *screen.docInteractionController();
    controller.setApplicationsForURL([](const QUrl&) { return QList<ui::OpenInApplication>{{"viewer.desktop", "Viewer"}}; });
    QStringList launched;
    // Records the call instead of starting a program. The list is captured by reference, so it has
    // to live as long as the launcher may be called.
    controller.setLauncher([&launched](const QString& id, const QUrl& url) { launched.append(id + " " + url.toLocalFile()); });
    screen.clickOpen();
    EXPECT_EQ(screen.docInteractionController(), &controller) << "one controller for the screen's life";
    chooseInMenu(controller, "Viewer");

    EXPECT_EQ(launched, QStringList{"viewer.desktop " + exportPath()});
    EXPECT_TRUE(all<Attachment>().isEmpty());
    EXPECT_EQ(nav->topViewController(), &screen);
}

TEST_F(FlashCardSetScreenTest, BackStoresTheFieldsAndDeletingTheLastCardKeepsTheSet)
{
    AllCardsSet* set = makeSet("Name", 0);
    addCard(set, "only", "einzig");
    save();
    // The fixture gives the set a fixed date in the past, so a new stamp made by deleting a card
    // would differ from this value.
    const std::optional<QDateTime> modified = set->modifyedDate();
    TranslationCardsTableViewController& screen = openSet(set);
    EXPECT_EQ(screen.mtf_Category()->text(), "Words");
    EXPECT_EQ(screen.mtf_Name()->text(), "Name");
    EXPECT_EQ(screen.mtf_Author()->text(), "TD v4.9");
    auto* row = screen.tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->textLabel()->text(), "only");
    EXPECT_EQ(row->detailTextLabel()->text(), "einzig");

    screen.editButtonClicked();
    EXPECT_EQ(screen.mbBarButtonEdit()->title(), "Done");
    // Calls the table's delete handler directly, as a confirmed delete of the first row would.
    screen.tableViewCommitEditingStyle(*screen.tableView(), ui::TableViewCellEditingStyle::Delete, {0, 0});
    EXPECT_EQ(screen.tableView()->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(context->hasChanges());
    // Counts the rows by SQL and not through the context, so the deletion must have reached the
    // store itself, before Back is used.
    EXPECT_EQ(launchtest::peer("SELECT COUNT(*) FROM CardsSet"), "0");
    EXPECT_EQ(set->modifyedDate(), modified);

    screen.mtf_Category()->setText("Phrases");
    screen.mtf_Name()->setText("Renamed");
    screen.mtf_Author()->setText("me");
    // Despite its name, this way out keeps the edits: the set holds the three typed values
    // afterwards and the context has nothing left to save.
    screen.cancelAction();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_FALSE(context->hasChanges());
    ASSERT_EQ(all<AllCardsSet>().size(), 1) << "an empty set stays";
    EXPECT_EQ(set->Category(), "Phrases");
    EXPECT_EQ(set->Name(), "Renamed");
    EXPECT_EQ(set->Author(), "me");
}

// Both ways out of the card editor store the card as typed; the export still keeps one card a
// line of two fields.
class CardEditorTest : public FlashCardSetScreenTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CardEditorTest, LeavingStoresTheCardAsTypedAndTheExportKeepsItsTwoFields)
{
    // False leaves through cancel(), true through the Return key in the front field. The checks
    // after the branch are shared, so both ways must end in the same state.
    const bool byReturn = GetParam();
    AllCardsSet* set = makeSet("Set", 0);
    CardsSet* card = addCard(set, "old", "alt");
    save();
    TranslationCardsTableViewController& screen = openSet(set);
    screen.tableViewDidSelectRowAtIndexPath(*screen.tableView(), {0, 0});
    testsupport::processEvents();
    // The cast gives null when another screen is on top, so the next check also proves that
    // selecting the row opened the editor.
    auto* editor = dynamic_cast<EditTranslationViewController*>(nav->topViewController());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->mtfSource()->text(), "old");
    EXPECT_EQ(editor->mtfDest()->text(), "alt");
    EXPECT_TRUE(editor->mtfDest()->isFirstResponder());

    editor->mtfSource()->setText("new");
    // The tab is the export's field separator. The card keeps it as typed, but the exported line
    // reads "new", a tab, "neu and more": the inner tab has become a space, since otherwise the
    // line would have three fields.
    editor->mtfDest()->setText("neu\tand more");
    if (byReturn)
        EXPECT_TRUE(editor->textFieldShouldReturn(*editor->mtfSource()));
    else
        editor->cancel();
    testsupport::processEvents();

    EXPECT_EQ(nav->topViewController(), &screen);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(card->Front(), "new");
    EXPECT_EQ(card->Back(), "neu\tand more");
    EXPECT_EQ(screen.tableView()->cellForRowAtIndexPath({0, 0})->textLabel()->text(), "new");
    EXPECT_TRUE(xcardsContent(*set).endsWith("TD v4.9\nnew\tneu and more\n"));
}

// The generator turns the values into the test name endings "Back" and "Return", so a failing run
// names the way out instead of an index.
INSTANTIATE_TEST_SUITE_P(WaysOut, CardEditorTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Return" : "Back"; });

} // namespace
