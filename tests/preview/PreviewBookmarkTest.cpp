// The bookmark list and its name editor pushed over a stand-in previewer, on a real navigation
// stack over the application's real store; rows are chosen, swiped and opened through the
// calls the table makes, the editor is left by its buttons and keys.
#include "preview/EditPreviewBookmarkViewController.h"
#include "preview/PreviewBookmarkViewController.h"

#include "app/ScreenWindow.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/RegisteredSettings.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStore.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"
#include "support/TestHome.h"
#include "support/Touch.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>

namespace {

// A commit hook for SQLite, with the fixture's counter as its argument. It lets a test tell that
// something was written, or that nothing was.
int countCommits(void* counter)
{
    ++*static_cast<int*>(counter);
    // Zero lets the commit go ahead; any other value would turn it into a rollback.
    return 0;
}

// Keeps the positions it is handed in order of arrival, so a test can compare values as well as
// the number of calls.
class RecordingDelegate : public PreviewBookmarkViewControllerDelegate {
public:
    QList<float> loaded;
    void loadBookmark(float scrollTo) override { loaded.append(scrollTo); }
};

// Being a QObject as well lets the list notice when this delegate is destroyed, which a plain
// delegate cannot offer.
class ObjectDelegate : public QObject, public RecordingDelegate {};

// Runs the list and its editor over the store of a real application object. The helpers make
// bookmarks, open the screens and act on rows; commits counts what reaches the database after the
// last addBookMark().
class PreviewBookmarkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pushes and pops finish at once, so the tests need not wait for them. The setting is
        // global, and TearDown() switches it back.
        ui::View::setAnimationsInstant(true);
        RegisteredSettings::registerDefaults();
        app = std::make_unique<TessadriveAppDelegate>();
        context = app->managedObjectContext();
        ASSERT_NE(context, nullptr);
        screentest::ScreenWindow stack = screentest::makeScreenWindow();
        window = std::move(stack.window);
        nav = stack.nav;
        previewer = stack.root;
        document = newDocument("Notes");
        // Set after the document is saved, so that its commit is not counted.
        sqlite3_commit_hook(context->persistentStore().connection(), countCommits, &commits);
    }
    void TearDown() override
    {
        // The hook holds the address of a member of this fixture, so it is taken off before
        // anything is torn down.
        sqlite3_commit_hook(context->persistentStore().connection(), nullptr, nullptr);
        // The screens go first, and the events let deferred deletions run, while the store their
        // records belong to still exists. The application, which holds the store, goes last.
        window.reset();
        testsupport::processEvents();
        app.reset();
        ui::View::setAnimationsInstant(false);
    }

    Attachment* newDocument(const QString& name)
    {
        auto* made = context->insertNewObject<Attachment>();
        made->setName(name);
        made->setExt("txt");
        made->setCreated(QDateTime::currentDateTimeUtc());
        EXPECT_TRUE(context->save());
        return made;
    }
    // As the previewer adds one: both sides of the relationship set, then saved.
    PreviewBookMark* addBookMark(const QString& name, double scrollTo, int minutesAgo, Attachment* to = nullptr)
    {
        Attachment* owner = to ? to : document;
        auto* bookMark = context->insertNewObject<PreviewBookMark>();
        bookMark->setName(name);
        bookMark->setScrollTo(scrollTo);
        // A larger minutesAgo means an older bookmark, so a test fixes the order of the rows apart
        // from the order in which it adds them.
        bookMark->setCreated(QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo));
        bookMark->setAttachment(owner);
        owner->addPreviewBookMarksObject(bookMark);
        EXPECT_TRUE(context->save());
        // The save above has been counted, so the count starts afresh: what a test sees later
        // comes from the screens.
        commits = 0;
        return bookMark;
    }
    // The document and the delegate are set before the push, so the list has them when it first
    // fills its rows. The delegate may be null.
    PreviewBookmarkViewController& openList(PreviewBookmarkViewControllerDelegate* delegate)
    {
        auto* screen = new PreviewBookmarkViewController;
        screen->setAttachment(document);
        screen->setDelegate(delegate);
        nav->pushViewController(screen, true);
        testsupport::processEvents();
        list = screen;
        return *screen;
    }
    QStringList rowNames() const
    {
        QStringList names;
        ui::TableView* table = list->tableView();
        for (int row = 0; row < table->numberOfRowsInSection(0); ++row)
            names << cell(row)->textLabel()->text();
        return names;
    }
    // A missing cell is reported with its row but still returned as null, so callers should ask
    // for rows that exist.
    ui::TableViewCell* cell(int row) const
    {
        ui::TableViewCell* shown = list->tableView()->cellForRowAtIndexPath(ui::indexPathForRow(row, 0));
        EXPECT_NE(shown, nullptr) << "row " << row;
        return shown;
    }
    // Calls the table's selection method directly, so a test can also pass a row that no tap could
    // reach.
    void choose(int row) { list->tableViewDidSelectRowAtIndexPath(*list->tableView(), ui::indexPathForRow(row, 0)); }
    void swipeDelete(int row)
    {
        list->tableViewCommitEditingStyle(*list->tableView(), ui::TableViewCellEditingStyle::Delete,
                                          ui::indexPathForRow(row, 0));
        testsupport::processEvents();
    }
    // Opens the editor through the row's accessory button. The result is null when the screen on
    // top is not the editor.
    EditPreviewBookmarkViewController* openEditor(int row)
    {
        list->tableViewAccessoryButtonTappedForRowWithIndexPath(*list->tableView(), ui::indexPathForRow(row, 0));
        testsupport::processEvents();
        return dynamic_cast<EditPreviewBookmarkViewController*>(nav->topViewController());
    }
    // A failed fetch gives -1, so it cannot pass for an empty store.
    int storedBookMarks()
    {
        auto all = context->executeFetchRequestAs<PreviewBookMark>({PreviewBookMark::kEntityName});
        return all ? int(all->size()) : -1;
    }
    // Builds the date as the row is expected to show it: local time, in the short format of the
    // default locale. The bookmark must have a date, since the optional is read without a check.
    static QString shortDate(const PreviewBookMark* bookMark)
    {
        return QLocale().toString(bookMark->created()->toLocalTime(), QLocale::ShortFormat);
    }
    // As a relaunch sees the store: the screens gone, a new application over the same file.
    void reopenStore()
    {
        // The same order as in TearDown(): hook, screens, pending deletions, application.
        // Afterwards context is the new one, but document, nav and previewer still point into what
        // was destroyed and must not be used.
        sqlite3_commit_hook(context->persistentStore().connection(), nullptr, nullptr);
        window.reset();
        testsupport::processEvents();
        app.reset();
        app = std::make_unique<TessadriveAppDelegate>();
        context = app->managedObjectContext();
        ASSERT_NE(context, nullptr);
        sqlite3_commit_hook(context->persistentStore().connection(), countCommits, &commits);
    }
    // Taps the view that the toolbar shows for the item, so an item that is not on the bar fails
    // here instead of being triggered directly.
    void tapItem(ui::Toolbar* bar, const ui::BarButtonItemRef& item)
    {
        ASSERT_NE(bar->viewForItem(item.get()), nullptr);
        testsupport::tap(bar->viewForItem(item.get()));
        testsupport::processEvents();
    }

    // Declared before window, so that if both are still set when the fixture is destroyed, the
    // window with its screens goes first.
    std::unique_ptr<TessadriveAppDelegate> app;
    store::ManagedObjectContext* context = nullptr;
    std::unique_ptr<ui::Window> window;
    ui::NavigationController* nav = nullptr;
    ui::ViewController* previewer = nullptr;
    Attachment* document = nullptr;
    // The navigation stack may delete the list when it is popped; this pointer then becomes null
    // instead of dangling.
    QPointer<PreviewBookmarkViewController> list;
    int commits = 0;
};

TEST_F(PreviewBookmarkTest, ListsOnlyTheDocumentsBookmarksOldestFirstWhateverTheirNames)
{
    openList(nullptr);
    EXPECT_EQ(list->lbTitle()->text(), "BookMarks");
    EXPECT_EQ(list->mbBarButtonBack()->title(), "Back");
    const ui::View* back = list->m_topToolBar()->viewForItem(list->mbBarButtonBack().get());
    ASSERT_NE(back, nullptr);
    EXPECT_LE(back->frame().right(), list->lbTitle()->frame().left()) << "Back stands clear of the title";
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0) << "a document without bookmarks";
    nav->popViewControllerAnimated(true);
    testsupport::processEvents();

    // Added newest first and named against their age, so neither the order of insertion nor the
    // order of names gives the expected rows.
    PreviewBookMark* newest = addBookMark("a first by name", 0.9, 1);
    PreviewBookMark* oldest = addBookMark("zz", 0.1, 30);
    addBookMark("middle", 0.5, 10);
    // At 20 minutes old it would stand between "zz" and "middle" if the list did not keep to its
    // own document.
    addBookMark("another document's", 0.5, 20, newDocument("Other"));

    openList(nullptr);
    EXPECT_EQ(rowNames(), QStringList({"zz", "middle", "a first by name"}));
    EXPECT_EQ(cell(0)->detailTextLabel()->text(), shortDate(oldest));
    EXPECT_EQ(cell(2)->detailTextLabel()->text(), shortDate(newest));
    EXPECT_EQ(cell(0)->accessoryType(), ui::TableViewCellAccessoryType::DetailDisclosureButton);
    EXPECT_EQ(commits, 0) << "showing the list writes nothing";

    tapItem(list->m_topToolBar(), list->mbBarButtonBack());
    EXPECT_EQ(nav->topViewController(), previewer);
}

TEST_F(PreviewBookmarkTest, ChoosingARowHandsItsStoredPositionOnUnchangedAndLeavesTheListOpen)
{
    // Fractions, the boundary 1, offsets in points, and a value a float holds only roughly.
    const QList<double> positions = {0.0, 0.25, 1.0, 1.5, 2048.0, 0.3333333333, 123456.75};
    // The first position is 100 minutes old and each next one a minute younger, so row i holds
    // positions[i].
    for (int i = 0; i < positions.size(); ++i)
        addBookMark(QString::number(positions[i]), positions[i], 100 - i);
    RecordingDelegate delegate;
    openList(&delegate);
    for (int row = 0; row < positions.size(); ++row)
        choose(row);
    // loadBookmark() takes a float, so the stored doubles are narrowed in the same way before an
    // exact comparison. 0.3333333333 becomes the nearest float, while 1.5 and 2048 pass unchanged.
    QList<float> expected;
    for (double position : positions)
        expected << float(position);
    EXPECT_EQ(delegate.loaded, expected);
    EXPECT_EQ(nav->topViewController(), list.data()) << "the previewer closes the list, not the list itself";
    EXPECT_FALSE(list->tableView()->indexPathForSelectedRow());

    // One before the first row, one past the last (7 rows, so row 7), and a very large number.
    for (int row : {-1, int(positions.size()), 1 << 30})
        choose(row);
    EXPECT_EQ(delegate.loaded.size(), positions.size()) << "a row out of range does nothing";
    EXPECT_EQ(commits, 0);
}

TEST_F(PreviewBookmarkTest, ChoosingARowWithoutALiveDelegateOnlyDeselects)
{
    addBookMark("one", 0.5, 1);
    openList(nullptr);
    // With no delegate at all, choosing must neither crash nor close the list.
    choose(0);
    EXPECT_EQ(nav->topViewController(), list.data());

    auto gone = std::make_unique<ObjectDelegate>();
    list->setDelegate(gone.get());
    gone.reset();
    // The list was not told of the deletion; it must have noticed by itself that the delegate is
    // gone.
    EXPECT_EQ(list->delegate(), nullptr);
    choose(0); // must not reach the deleted receiver
    EXPECT_EQ(nav->topViewController(), list.data());
}

TEST_F(PreviewBookmarkTest, SwipeDeleteRemovesTheRecordFromTheStoreAndTheDocumentAndSaves)
{
    addBookMark("first", 0.1, 30);
    addBookMark("second", 0.2, 20);
    addBookMark("third", 0.3, 10);
    openList(nullptr);

    // A style other than Delete on a valid row, then Delete on row 3 of a list whose rows are 0 to
    // 2: both must leave the store alone.
    list->tableViewCommitEditingStyle(*list->tableView(), ui::TableViewCellEditingStyle::Insert,
                                      ui::indexPathForRow(1, 0));
    swipeDelete(3);
    EXPECT_EQ(rowNames(), QStringList({"first", "second", "third"})) << "only the delete style, on a row, acts";
    EXPECT_EQ(commits, 0);

    swipeDelete(1);
    EXPECT_EQ(rowNames(), QStringList({"first", "third"}));
    EXPECT_EQ(storedBookMarks(), 2);
    QStringList left;
    for (const PreviewBookMark* kept : document->previewBookMarks())
        left << kept->name();
    // Sorted because the relationship is checked for its members, not for their order.
    left.sort();
    EXPECT_EQ(left, QStringList({"first", "third"}));
    EXPECT_FALSE(context->hasChanges());
    // Removing the record and taking it out of the document go to the store in one commit, not in
    // two.
    EXPECT_EQ(commits, 1);

    // After the first of these "third" moves up to row 0, so the same row is deleted twice to
    // empty the list.
    swipeDelete(0);
    swipeDelete(0);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(document->previewBookMarks().isEmpty());
    EXPECT_EQ(storedBookMarks(), 0);
    EXPECT_FALSE(context->hasChanges());

    // Up to here the answers came from the live context. A new application reads the file again,
    // which shows that the deletions were stored.
    reopenStore();
    EXPECT_EQ(storedBookMarks(), 0) << "the deletions reached the file";
    auto documents = context->executeFetchRequestAs<Attachment>({Attachment::kEntityName});
    ASSERT_TRUE(documents && documents->size() == 1);
    EXPECT_TRUE(documents->first()->previewBookMarks().isEmpty());
}

// The ways out of the editor. Each of them must keep a changed name, Back included.
enum class Leave { DoneButton, ReturnKey, Back };

TEST_F(PreviewBookmarkTest, RenamingKeepsTheTypedNameHoweverTheEditorIsLeftAndTheRowKeepsItsPlace)
{
    struct Case {
        const char* name;
        // No value and an empty string differ: the first leaves the field untouched, the second
        // clears it.
        std::optional<QString> typed; // none: the field as it came
        Leave leave;
        QString result;
        // Whether leaving the editor may commit. It is false just for the case where the name
        // stays as it was.
        bool writes;
    };
    const QList<Case> cases = {
        {"done button", QString("Chapter 2"), Leave::DoneButton, "Chapter 2", true},
        {"return key, spaces kept", QString("  zz top "), Leave::ReturnKey, "  zz top ", true},
        {"back, changed", QString("Appendix"), Leave::Back, "Appendix", true},
        {"back, emptied", QString(""), Leave::Back, "", true},
        {"back, unchanged", std::nullopt, Leave::Back, "Bookmark_2", false},
        {"done, a name the first one has", QString("Bookmark_1"), Leave::DoneButton, "Bookmark_1", true},
    };
    // These two are 30 and 10 minutes old, so the bookmark each case adds at 20 minutes stands
    // between them in row 1.
    addBookMark("Bookmark_1", 0.1, 30);
    addBookMark("Bookmark_3", 0.3, 10);
    openList(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewBookMark* bookMark = addBookMark("Bookmark_2", 0.2, 20);
        // The list is already open and does not know of the bookmark just added, so it is made to
        // refill as it does when it comes back into view.
        list->viewWillAppear(false);

        EditPreviewBookmarkViewController* editor = openEditor(1);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->lbTitle()->text(), "Edit BookMark");
        EXPECT_EQ(editor->mtfName()->text(), "Bookmark_2");
        EXPECT_TRUE(editor->mtfName()->isEditing()) << "the keyboard is up at once";
        QLineEdit* edit = editor->mtfName()->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        if (c.typed) {
            edit->selectAll();
            // Typing an empty string would send no key and leave the old name, so the selected
            // text is removed with Backspace.
            if (c.typed->isEmpty())
                testsupport::pressKey(edit, Qt::Key_Backspace);
            else
                testsupport::typeText(edit, *c.typed);
        }
        switch (c.leave) {
        case Leave::DoneButton:
            tapItem(editor->m_topToolBar(), editor->doneButton());
            break;
        case Leave::ReturnKey:
            testsupport::pressKey(edit, Qt::Key_Return);
            break;
        case Leave::Back:
            tapItem(editor->m_topToolBar(), editor->mbBarButtonBack());
            break;
        }
        testsupport::processEvents();

        ASSERT_EQ(nav->topViewController(), list.data());
        EXPECT_EQ(bookMark->name(), c.result);
        EXPECT_FALSE(context->hasChanges());
        // addBookMark() set the count to zero, so a commit here comes from the editor. Going back
        // without a change must not write.
        EXPECT_EQ(commits > 0, c.writes);
        // The same record must still be in row 1, also when its new name equals that of row 0.
        // value() gives null if the list has become too short.
        EXPECT_EQ(list->bookMarksArray().value(1), bookMark);
        EXPECT_EQ(cell(1)->textLabel()->text(), c.result) << "the list refills when the editor closes";
        EXPECT_EQ(cell(1)->detailTextLabel()->text(), shortDate(bookMark));
        EXPECT_FLOAT_EQ(bookMark->scrollTo(), 0.2) << "a rename leaves the position alone";

        // Leaves the two neighbours for the next case. The commit this makes is wiped out by the
        // next addBookMark().
        swipeDelete(1);
    }
}

// The store refuses every change to a bookmark; the child process runs the test again up to
// its action, in the same home.
TEST_F(PreviewBookmarkTest, AFailedSaveEndsTheProcessWhetherDeletingOrRenaming)
{
    // In this style the child starts the program anew and runs the test from its beginning,
    // SetUp() included, against the same database. That is why the triggers are made with IF NOT
    // EXISTS: the child finds them already there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Still works in the child, as the triggers refuse deletes and updates but not inserts. Each
    // run lists the bookmarks of its own new document, so row 0 is the one added here.
    addBookMark("kept", 0.4, 5);
    for (const char* trigger : {"CREATE TRIGGER IF NOT EXISTS refuseDelete BEFORE DELETE ON PreviewBookMark "
                                "BEGIN SELECT RAISE(ABORT, 'disk says no'); END;",
                                "CREATE TRIGGER IF NOT EXISTS refuseUpdate BEFORE UPDATE ON PreviewBookMark "
                                "BEGIN SELECT RAISE(ABORT, 'disk says no'); END;"})
        ASSERT_EQ(sqlite3_exec(context->persistentStore().connection(), trigger, nullptr, nullptr, nullptr), SQLITE_OK);
    openList(nullptr);
    // The message box blocks its caller, so the answer must be queued before the action that
    // fails. The timer fires once the box runs its event loop, copies the text to stderr, where
    // EXPECT_EXIT looks for its pattern, and closes the box so that the process can go on to end.
    const auto acceptMessage = [] {
        QTimer::singleShot(0, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                std::fprintf(stderr, "shown: %s\n", qPrintable(box->text()));
                box->accept();
            }
        });
    };
    // Deleting row 0 meets the first trigger. The process must show the database's own message and
    // then end with code 255.
    EXPECT_EXIT(
        {
            acceptMessage();
            swipeDelete(0);
        },
        ::testing::ExitedWithCode(255), "shown: .*disk says no");
    // Renaming meets the second trigger. If the editor does not open, the child leaves with code
    // 3, which fails the check plainly instead of crashing on a null pointer.
    EXPECT_EXIT(
        {
            EditPreviewBookmarkViewController* editor = openEditor(0);
            if (!editor)
                std::_Exit(3);
            editor->mtfName()->setText("renamed");
            acceptMessage();
            editor->done();
        },
        ::testing::ExitedWithCode(255), "shown: .*disk says no");
}

} // namespace
