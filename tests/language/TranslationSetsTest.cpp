// Translated phrases filed as cards in the set of their pair of languages, and the list of
// sets: its rows, its deletes and its reordering.
#include "FlashCardsFixture.h"

#include "core/SettingsKeysLanguage.h"
#include "language/TranslationCardsTableViewController.h"
#include "language/TranslationSets.h"
#include "language/TranslationSetsTableCell.h"
#include "language/TranslationSetsTableViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <chrono>

namespace {

using cardstest::FlashCardsTest;

// Files translated phrases through addTranslatedPhraseToSets, or builds sets directly with
// makeSet, and then checks both the stored records and the screen that lists them. Each test works
// on the context inherited from the flash card fixture and opens the list by pushing a real
// screen. A clock that the test moves by hand supplies the dates, so they can be compared exactly.
// The last part runs one move scenario over several starting orders and checks the result in the
// open list and again in a newly opened one.
class TranslationSetsTest : public FlashCardsTest {
protected:
    QStringList namesOf(const QList<AllCardsSet*>& sets)
    {
        QStringList names;
        for (const AllCardsSet* set : sets)
            names.append(set->Name());
        return names;
    }
    QList<qint64> ordersOf(const QList<AllCardsSet*>& sets)
    {
        QList<qint64> orders;
        for (const AllCardsSet* set : sets)
            orders.append(set->displayOrder());
        return orders;
    }
    TranslationSetsTableViewController& openList() { return push(new TranslationSetsTableViewController); }

    foundation::ManualClock clock;
};

TEST_F(TranslationSetsTest, FirstPhraseOfAPairMakesItsSetAndTheNextJoinsIt)
{
    // Read before the first phrase is filed; the clock stands still until advance(), so the set's
    // created date must equal this value exactly.
    const QDateTime first = clock.now();
    EXPECT_TRUE(addTranslatedPhraseToSets(*context, "good morning", "guten Morgen", clock));
    // Keeps the two dates apart. Without the step, created and modified dates would be equal and
    // the check on the second card would prove nothing.
    clock.advance(std::chrono::minutes(5));
    EXPECT_TRUE(addTranslatedPhraseToSets(*context, "thank you", "danke", clock));
    EXPECT_FALSE(context->hasChanges()) << "each card is saved";

    const QList<AllCardsSet*> sets = all<AllCardsSet>();
    ASSERT_EQ(sets.size(), 1);
    const AllCardsSet* set = sets.first();
    EXPECT_EQ(set->Source(), "en");
    EXPECT_EQ(set->Dest(), "de");
    EXPECT_EQ(set->Name(), "English German");
    EXPECT_EQ(set->Category(), "Words");
    EXPECT_EQ(set->Author(), "TD v4.9");
    EXPECT_EQ(set->displayOrder(), 0);
    EXPECT_EQ(set->createdDate(), first);
    EXPECT_EQ(set->modifyedDate(), clock.now()) << "the second card moves the date";
    QStringList fronts;
    for (const CardsSet* card : set->cardssets())
        fronts.append(card->Front() + "=" + card->Back());
    EXPECT_EQ(fronts, (QStringList{"good morning=guten Morgen", "thank you=danke"}));
}

TEST_F(TranslationSetsTest, AnotherPairStartsItsOwnSetAndTabsBecomeSpaces)
{
    ASSERT_TRUE(addTranslatedPhraseToSets(*context, "one", "eins", clock));
    // The target language is not an argument of the call but is read from the shared defaults, so
    // this line alone switches the pair from en-de to en-fr.
    foundation::UserDefaults::standardUserDefaults().setObject(QStringLiteral("fr"), SettingsKeys::TargetLang);
    ASSERT_TRUE(addTranslatedPhraseToSets(*context, "a\tb", "c\t\td", clock));

    const QList<AllCardsSet*> sets = allSetsInDisplayOrder(*context);
    ASSERT_EQ(sets.size(), 2);
    // The sets are told apart by target language and not by position, so the checks below do not
    // depend on which of the two is listed first.
    AllCardsSet* french = sets.at(0)->Dest() == "fr" ? sets.at(0) : sets.at(1);
    AllCardsSet* german = sets.at(0)->Dest() == "fr" ? sets.at(1) : sets.at(0);
    EXPECT_EQ(french->Name(), "English French");
    EXPECT_EQ(french->displayOrder(), 0);
    ASSERT_EQ(french->cardssets().size(), 1);
    EXPECT_EQ(french->cardssets().first()->Front(), "a b");
    // Each tab becomes one space and runs are not collapsed: two tabs between c and d give two
    // spaces.
    EXPECT_EQ(french->cardssets().first()->Back(), "c  d");
    EXPECT_EQ(german->cardssets().size(), 1) << "the old set keeps its cards";
}

TEST_F(TranslationSetsTest, ABlankTranslationFilesNoCardAndMakesNoSet)
{
    // A null string and one made only of whitespace count alike as blank, and the false result
    // tells the caller that nothing was filed.
    for (const QString& translation : {QString(), QStringLiteral(" \t\n")})
        EXPECT_FALSE(addTranslatedPhraseToSets(*context, "apple", translation, clock));
    // Sets are checked as well as cards, because a set created before the blank test would stay
    // behind empty.
    EXPECT_TRUE(all<AllCardsSet>().isEmpty());
    EXPECT_TRUE(all<CardsSet>().isEmpty());
}

TEST_F(TranslationSetsTest, ACardJoinsTheSetOfThePairThatComesFirstInTheList)
{
    // Made first but placed last, so a lookup that went by order of creation would pick this set
    // and fail.
    AllCardsSet* later = makeSet("later", 3);
    AllCardsSet* earlier = makeSet("earlier", 1);
    // Has the lowest order of all but another target language, so a lookup that ignored the pair
    // would land here.
    makeSet("other pair", 0, "en", "fr");
    save();
    ASSERT_TRUE(addTranslatedPhraseToSets(*context, "yes", "ja", clock));
    EXPECT_EQ(earlier->cardssets().size(), 1);
    EXPECT_EQ(later->cardssets().size(), 0);
    // Still the three sets made above: a matching pair must not start a fourth.
    EXPECT_EQ(all<AllCardsSet>().size(), 3);
}

TEST_F(TranslationSetsTest, ListShowsEachSetWithItsCountAndCategory)
{
    AllCardsSet* one = makeSet("Solo", 0);
    one->setCategory("Verbs");
    addCard(one, "go", "gehen");
    AllCardsSet* none = makeSet("Empty", 1, "fr", "en");
    save();
    TranslationSetsTableViewController& list = openList();
    EXPECT_EQ(list.lbTitle()->text(), "Sets");
    ASSERT_EQ(list.tableView()->numberOfRowsInSection(0), 2);
    auto* cell = dynamic_cast<TranslationSetsTableCell*>(list.tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->allCardsSet(), one);
    EXPECT_EQ(cell->labelName()->text(), "Solo");
    EXPECT_EQ(cell->m_lbCreatedDate()->text(), "1 cards") << "one plural form for every count";
    EXPECT_EQ(cell->m_lbExt()->text(), "Verbs");
    auto* empty = dynamic_cast<TranslationSetsTableCell*>(list.tableView()->cellForRowAtIndexPath(ui::indexPathForRow(1, 0)));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->allCardsSet(), none);
    EXPECT_EQ(empty->m_lbCreatedDate()->text(), "0 cards");

    // Row 1 is chosen so that a handler which ignored the row and opened the first set would fail.
    // It also shows that a set without cards can be opened.
    list.tableViewDidSelectRowAtIndexPath(*list.tableView(), ui::indexPathForRow(1, 0));
    testsupport::processEvents();
    auto* opened = dynamic_cast<TranslationCardsTableViewController*>(nav->topViewController());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->mAllCardsSet(), none);
}

TEST_F(TranslationSetsTest, EditModeDeletesASetWithAllItsCards)
{
    // Two cards here and one in the kept set make the later count telling: 3 would mean orphaned
    // cards, 0 would mean that the other set lost its card too.
    AllCardsSet* doomed = makeSet("doomed", 0);
    addCard(doomed, "a", "b");
    addCard(doomed, "c", "d");
    AllCardsSet* kept = makeSet("kept", 1, "en", "fr");
    addCard(kept, "e", "f");
    save();
    TranslationSetsTableViewController& list = openList();
    // One method toggles the mode: the first call starts editing and titles the button "Done", the
    // second at the end of the test brings "Edit" back.
    list.editButtonClicked();
    EXPECT_TRUE(list.tableView()->isEditing());
    EXPECT_EQ(list.mbBarButtonEdit()->title(), "Done");
    list.tableViewCommitEditingStyle(*list.tableView(), ui::TableViewCellEditingStyle::Delete, {0, 0});

    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(namesOf(list.foldersArray()), QStringList{"kept"});
    // Counted by SQL on the table and not through the context's objects, so cards that were merely
    // detached from the deleted set would still be counted.
    EXPECT_EQ(launchtest::peer("SELECT COUNT(*) FROM CardsSet"), "1") << "the cards go with their set";
    EXPECT_EQ(list.tableView()->numberOfRowsInSection(0), 1);
    list.editButtonClicked();
    EXPECT_EQ(list.mbBarButtonEdit()->title(), "Edit");
}

// Each case: the sets' displayOrder values as stored, a row deleted first (or none), then a move.
struct MoveCase {
    const char* what;
    // One entry per set. The set at index i is named by the letter 'A' + i, so the names in rows
    // can be traced back to these values.
    QList<qint64> orders;
    // A negative value skips the deletion.
    int deleteRow;
    // Both rows are counted after the deletion, and the target is where the row ends up: moving 4
    // to 1 in A B C D E F gives A E B C D F.
    int from;
    int to;
    QStringList rows; // the names after the move, as a new list shows them
};

// GoogleTest finds this function by its name and uses it to print the parameter in its output.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.what; }

class TranslationSetsMoveTest : public TranslationSetsTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(TranslationSetsMoveTest, EveryRowIsNumberedAndTheOrderHoldsInTheNextList)
{
    const MoveCase& c = GetParam();
    for (int i = 0; i < c.orders.size(); ++i)
        makeSet(QString(QChar('A' + i)), c.orders.at(i), "en", QStringLiteral("x%1").arg(i));
    save();
    {
        // The block ends the use of both references before the next list is opened, since
        // cancelAction() below closes the screen they belong to.
        TranslationSetsTableViewController& list = openList();
        ui::TableView& table = *list.tableView();
        if (c.deleteRow >= 0)
            list.tableViewCommitEditingStyle(table, ui::TableViewCellEditingStyle::Delete, ui::indexPathForRow(c.deleteRow, 0));
        list.tableViewMoveRowAtIndexPath(table, ui::indexPathForRow(c.from, 0), ui::indexPathForRow(c.to, 0));
        EXPECT_EQ(namesOf(list.foldersArray()), c.rows) << c.what;
        // Whatever values were stored at the start, the rows must end up numbered 0, 1, 2 and so
        // on without gaps or repeats.
        QList<qint64> expected;
        for (int row = 0; row < c.rows.size(); ++row)
            expected.append(row);
        EXPECT_EQ(ordersOf(list.foldersArray()), expected) << c.what;
        // Saves what is pending before the list closes, so the next list is filled from stored
        // orders.
        save();
        list.cancelAction();
        testsupport::processEvents();
    }
    EXPECT_EQ(namesOf(openList().foldersArray()), c.rows) << c.what;
}

// In the second case exchanging two equal zeros would record nothing, so every row has to be
// numbered. In the third, deleting A leaves the orders 1 to 4 on rows 0 to 3; moving row 3 to row
// 2 puts E before D, and the numbers start at 0 again.
INSTANTIATE_TEST_SUITE_P(
    Moves, TranslationSetsMoveTest,
    ::testing::Values(MoveCase{"rows 4 to 1 of numbered sets", {0, 1, 2, 3, 4, 5}, -1, 4, 1, {"A", "E", "B", "C", "D", "F"}},
                      MoveCase{"sets that all started at 0", {0, 0, 0}, -1, 0, 1, {"B", "A", "C"}},
                      MoveCase{"after a deletion left a gap", {0, 1, 2, 3, 4}, 0, 3, 2, {"B", "C", "E", "D"}}));

} // namespace
