// The web bookmarks list and its address editor on a real navigation stack over the
// application's real store; rows are chosen, swiped and opened through the calls the table
// makes, the editor is left by its buttons and keys.
#include "browser/EditWebBookmarksViewController.h"
#include "browser/WebBookmarksViewController.h"
#include "browser/WebBookmarksViewControllerDelegate.h"

#include "app/LaunchFixture.h"
#include "app/ScreenRequest.h"
#include "app/ScreenWindow.h"
#include "app/TessadriveAppDelegate.h"
#include "app/UIImageOperations.h"
#include "browser/GoogleWebModel.h"
#include "browser/GoogleWebViewController.h"
#include "core/Entities.h"
#include "core/RegisteredSettings.h"
#include "core/SettingsKeysThemes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStore.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WebView.h"
#include "support/EventLoop.h"
#include "support/NginxSite.h"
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

// Keeps the addresses in the order they arrive, so a test can check the exact text and also that
// no further call was made.
class RecordingDelegate : public WebBookmarksViewControllerDelegate {
public:
    QStringList loaded;
    void loadBookmark(const QString& url) override { loaded.append(url); }
};

// The QObject base makes the receiver's destruction noticeable. The test that deletes one while
// the list is open expects delegate() to read null afterwards.
class ObjectDelegate : public QObject, public RecordingDelegate {};

// A fixed instant in UTC, so the order of bookmarks depends neither on the clock nor on the
// machine's time zone.
const QDateTime kMidday = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);

// Finds the Qt editor inside the field, which is where key presses have to be sent. A null field,
// or one without such a child, gives null.
QLineEdit* lineEdit(ui::TextField* field)
{
    return field ? field->findChild<QLineEdit*>() : nullptr;
}

// The item must have a view in this bar. A failed assertion leaves only this helper, so the
// calling test runs on and reports its own expectations as well.
void tapItem(ui::Toolbar* bar, const ui::BarButtonItemRef& item)
{
    ASSERT_NE(bar->viewForItem(item.get()), nullptr);
    testsupport::tap(bar->viewForItem(item.get()));
    testsupport::processEvents();
}

class WebBookmarksScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This is a global switch, so TearDown sets it back. With it on, the tests look at the
        // navigation stack after processing events instead of waiting out transitions.
        ui::View::setAnimationsInstant(true);
        RegisteredSettings::registerDefaults();
        app = std::make_unique<TessadriveAppDelegate>();
        context = app->managedObjectContext();
        ASSERT_NE(context, nullptr);
        stack = screentest::makeScreenWindow();
    }
    void TearDown() override
    {
        // The screens go first because they work on objects of the context, which comes from the
        // application. Processing events in between lets work the window left queued run while the
        // store still exists.
        stack.window.reset();
        testsupport::processEvents();
        app.reset();
        ui::View::setAnimationsInstant(false);
    }

    // As the browser adds one: the address as typed, the time of adding, saved at once.
    WebBookMark* addBookMark(const QString& url, int minutesAfterMidday)
    {
        auto* bookMark = context->insertNewObject<WebBookMark>();
        bookMark->setUrl(url);
        // The offset may be negative: -600 gives 02:00 on the same day, and 24 * 60 gives midday
        // on the next.
        bookMark->setCreated(kMidday.addSecs(60 * minutesAfterMidday));
        // Saving here leaves the context without pending changes, so a later hasChanges() or
        // changeCount() check speaks for the screen's own work.
        EXPECT_TRUE(context->save());
        return bookMark;
    }
    // The delegate may be null and stays the caller's. The navigation stack holds the screen from
    // here on, while list merely watches it and turns null once the screen is deleted.
    WebBookmarksViewController& openList(WebBookmarksViewControllerDelegate* delegate)
    {
        auto* screen = new WebBookmarksViewController;
        screen->setDelegate(delegate);
        stack.nav->pushViewController(screen, true);
        testsupport::processEvents();
        list = screen;
        return *screen;
    }
    // Another screen comes over the list and goes, as the editor does.
    void coverAndUncoverList()
    {
        // The list fetches when it appears, so this is how a test makes an open list take up
        // bookmarks added since, or run into a broken store.
        stack.nav->pushViewController(new ui::ViewController, false);
        testsupport::processEvents();
        stack.nav->popViewControllerAnimated(false);
        testsupport::processEvents();
    }
    // Reads the texts from the cells and not from the controller's array, so a row shown wrongly
    // is noticed even when the array is right.
    QStringList rowTexts() const
    {
        QStringList texts;
        ui::TableView* table = list->tableView();
        for (int row = 0; row < table->numberOfRowsInSection(0); ++row)
            texts << cell(row)->textLabel()->text();
        return texts;
    }
    ui::TableViewCell* cell(int row) const
    {
        ui::TableViewCell* shown = list->tableView()->cellForRowAtIndexPath(ui::indexPathForRow(row, 0));
        // An ASSERT cannot be used in a function that returns a value, so a missing cell is
        // reported here and null is still returned. Callers pass rows the table has.
        EXPECT_NE(shown, nullptr) << "row " << row;
        return shown;
    }
    // Goes straight to the controller's method, so a row number no real touch could produce can be
    // passed. It leaves events unprocessed; a test that expects the list to close must process
    // them before looking at list.
    void choose(int row) { list->tableViewDidSelectRowAtIndexPath(*list->tableView(), ui::indexPathForRow(row, 0)); }
    void swipe(int row, ui::TableViewCellEditingStyle style = ui::TableViewCellEditingStyle::Delete)
    {
        list->tableViewCommitEditingStyle(*list->tableView(), style, ui::indexPathForRow(row, 0));
        testsupport::processEvents();
    }
    // Gives null when the top screen is not an editor, so callers check the result before using
    // it.
    EditWebBookmarksViewController* openEditor(int row)
    {
        list->tableViewAccessoryButtonTappedForRowWithIndexPath(*list->tableView(), ui::indexPathForRow(row, 0));
        testsupport::processEvents();
        return dynamic_cast<EditWebBookmarksViewController*>(stack.nav->topViewController());
    }
    QStringList storedUrls()
    {
        // The request names no sort order, hence the sort below; expected lists must be written in
        // string order. A failed fetch reads as an empty list here.
        auto all = context->executeFetchRequestAs<WebBookMark>({WebBookMark::kEntityName});
        QStringList urls;
        for (const WebBookMark* bookMark : all.value_or(QList<WebBookMark*>()))
            urls << bookMark->url();
        urls.sort();
        return urls;
    }
    // As a relaunch sees the store: the screens gone, a new application over the same file.
    void reopenStore()
    {
        // Same order as in TearDown. Afterwards list is null and bookmark pointers taken from the
        // old context must not be used; tests go on with storedUrls(), which asks the new one.
        stack.window.reset();
        testsupport::processEvents();
        app.reset();
        app = std::make_unique<TessadriveAppDelegate>();
        context = app->managedObjectContext();
        ASSERT_NE(context, nullptr);
    }
    // The bookmark must have a creation time. The expected text is worked out with the running
    // locale and time zone, so the comparison holds on a machine with other settings.
    static QString shortDate(const WebBookMark* bookMark)
    {
        return QLocale().toString(bookMark->created()->toLocalTime(), QLocale::ShortFormat);
    }

    std::unique_ptr<TessadriveAppDelegate> app;
    // Borrowed from app and valid only as long as app is; reopenStore() fetches it anew for that
    // reason.
    store::ManagedObjectContext* context = nullptr;
    screentest::ScreenWindow stack;
    QPointer<WebBookmarksViewController> list;
};

TEST_F(WebBookmarksScreenTest, ListsEveryBookmarkOldestFirstAndFetchesAgainOnEachAppearance)
{
    openList(nullptr);
    EXPECT_EQ(list->lbTitle()->text(), "BookMarks");
    EXPECT_EQ(list->mbBarButtonBack()->title(), "Back");
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0) << "no bookmarks, no rows and no message";

    // Added out of date order, with the addresses the browser's field may hold.
    WebBookMark* newest = addBookMark("https://example.org/a", 30);
    WebBookMark* oldest = addBookMark("example.org/no-scheme", -600);
    addBookMark("", 0);
    // Taken after the last insertion, so whatever it counts from here on would come from covering,
    // fetching and drawing.
    const quint64 before = context->changeCount();
    coverAndUncoverList();
    EXPECT_EQ(rowTexts(), QStringList({"example.org/no-scheme", "", "https://example.org/a"}));
    EXPECT_EQ(cell(0)->detailTextLabel()->text(), shortDate(oldest));
    EXPECT_EQ(cell(2)->detailTextLabel()->text(), shortDate(newest));
    EXPECT_EQ(cell(0)->accessoryType(), ui::TableViewCellAccessoryType::DetailDisclosureButton);
    EXPECT_EQ(context->changeCount(), before) << "showing the list writes nothing";

    addBookMark("just added", 24 * 60);
    coverAndUncoverList();
    // value(3) gives an empty string when there is no fourth row, so a missing row fails the
    // comparison instead of ending the run.
    EXPECT_EQ(rowTexts().value(3), "just added") << "the newest bookmark is the last row";

    tapItem(list->m_topToolBar(), list->mbBarButtonBack());
    EXPECT_EQ(stack.nav->topViewController(), stack.root);
}

// The browser's theme, not the library's: the two are set apart so that a mix-up shows.
TEST_F(WebBookmarksScreenTest, BothScreensWearTheRemoteServiceTheme)
{
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // The settings are in place before either screen is made. The two custom colours, blue and
    // green as red-green-blue parts from 0 to 1, differ so that swapped labels would show.
    defaults.setInteger(7, SettingsKeys::CurrentThemeKey);
    defaults.setInteger(2, SettingsKeys::CurrentGoogleThemeKey);
    defaults.setObject(QVariantList{0.0, 0.0, 1.0}, SettingsKeys::CustomGoogleText1Color);
    defaults.setObject(QVariantList{0.0, 1.0, 0.0}, SettingsKeys::CustomGoogleText2Color);
    addBookMark("example.org", 0);
    openList(nullptr);
    EXPECT_EQ(list->m_topToolBar()->barStyle(), ui::BarStyle::Black);
    const QImage googleTheme = Operations::getCurrentGoogleTheme().bitmap();
    // Guards the comparisons below: if both themes had the same picture, a screen using the wrong
    // one would still pass.
    ASSERT_NE(googleTheme, Operations::getCurrentTheme().bitmap());
    EXPECT_EQ(list->miv_theme()->image().bitmap(), googleTheme);
    EXPECT_EQ(cell(0)->textLabel()->textColor(), QColor::fromRgbF(0, 0, 1));
    EXPECT_EQ(cell(0)->detailTextLabel()->textColor(), QColor::fromRgbF(0, 1, 0));

    EditWebBookmarksViewController* editor = openEditor(0);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->m_topToolBar()->barStyle(), ui::BarStyle::Black);
    EXPECT_EQ(editor->miv_theme()->image().bitmap(), googleTheme);
}

TEST_F(WebBookmarksScreenTest, ChoosingARowHandsItsAddressAsStoredToTheOpenerAndCloses)
{
    addBookMark("example.org/first", 0);
    addBookMark("  HTTP://Example.org/Second?q=1#top ", 1);
    addBookMark("", 2);
    RecordingDelegate opener;
    // Choosing pops the list, so each pass opens a new one. Row 1 has capitals, outer spaces, a
    // query and a fragment that must arrive untouched; row 2 shows that an empty address is handed
    // over too.
    for (int row : {1, 2}) {
        openList(&opener);
        choose(row);
        testsupport::processEvents();
        EXPECT_EQ(stack.nav->topViewController(), stack.root) << "row " << row;
        EXPECT_TRUE(list.isNull()) << "the list is gone once popped";
    }
    EXPECT_EQ(opener.loaded, QStringList({"  HTTP://Example.org/Second?q=1#top ", ""}));

    openList(&opener);
    // With three bookmarks the valid rows are 0 to 2, so these are one below, one past the end and
    // one far beyond it.
    for (int row : {-1, 3, 1 << 30})
        choose(row);
    EXPECT_EQ(stack.nav->topViewController(), list.data()) << "a row out of range does nothing";
    EXPECT_FALSE(list->tableView()->indexPathForSelectedRow());
    EXPECT_EQ(opener.loaded.size(), 2);
}

TEST_F(WebBookmarksScreenTest, WithoutALiveOpenerChoosingOnlyCloses)
{
    addBookMark("example.org", 0);
    openList(nullptr);
    choose(0);
    testsupport::processEvents();
    EXPECT_EQ(stack.nav->topViewController(), stack.root);

    auto gone = std::make_unique<ObjectDelegate>();
    openList(gone.get());
    // The receiver dies while the list still holds it as delegate, which is the case the next
    // lines depend on.
    gone.reset();
    EXPECT_EQ(list->delegate(), nullptr);
    choose(0); // must not reach the deleted receiver
    testsupport::processEvents();
    EXPECT_EQ(stack.nav->topViewController(), stack.root);
}

TEST_F(WebBookmarksScreenTest, ASwipeDeletesFromTheStoreAtOnceAndTheRowStaysGone)
{
    addBookMark("first", 0);
    addBookMark("second", 1);
    addBookMark("third", 2);
    openList(nullptr);
    const quint64 before = context->changeCount();
    // Each call breaks one condition alone: the first has a valid row with the wrong style, the
    // second the right style with row 3, one past the end.
    swipe(1, ui::TableViewCellEditingStyle::Insert);
    swipe(3);
    EXPECT_EQ(rowTexts(), QStringList({"first", "second", "third"})) << "only the delete style, on a row, acts";
    EXPECT_EQ(context->changeCount(), before);
    EXPECT_TRUE(list->tableViewCanEditRowAtIndexPath(*list->tableView(), ui::indexPathForRow(2, 0)));

    swipe(1);
    EXPECT_EQ(rowTexts(), QStringList({"first", "third"}));
    EXPECT_EQ(storedUrls(), QStringList({"first", "third"}));
    EXPECT_FALSE(context->hasChanges()) << "saved at once";
    coverAndUncoverList();
    EXPECT_EQ(rowTexts(), QStringList({"first", "third"})) << "not back when the list shows again";

    // The first swipe removes "first", which moves "third" up to row 0, where the second swipe
    // finds it.
    swipe(0);
    swipe(0);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
    // Asking the old context would only show what it holds in memory; a new application has to
    // read the file.
    reopenStore();
    EXPECT_EQ(storedUrls(), QStringList()) << "the deletions reached the file";
}

// The ways out of the editor: two are taps on toolbar items, while the return key goes to the text
// field.
enum class Leave { DoneButton, ReturnKey, Back };

TEST_F(WebBookmarksScreenTest, TheEditorStoresATypedAddressHoweverItIsLeftAndAnUnchangedOneNotAtAll)
{
    struct Case {
        const char* name;
        // An absent value and an empty string are different cases: the first leaves the field
        // untouched, the second clears it.
        std::optional<QString> typed; // none: the field as it came
        Leave leave;
        QString result;
        bool writes;
    };
    const QList<Case> cases = {
        {"done button", QString("example.org/renamed"), Leave::DoneButton, "example.org/renamed", true},
        {"return key, spaces kept", QString(" https://x.test/ "), Leave::ReturnKey, " https://x.test/ ", true},
        {"back, changed", QString("ftp://files.test/"), Leave::Back, "ftp://files.test/", true},
        {"back, unchanged", std::nullopt, Leave::Back, "example.org/middle", false},
        {"done, emptied", QString(""), Leave::DoneButton, "", true},
        {"back, emptied", QString(""), Leave::Back, "", true},
    };
    // The neighbours stand at minutes 0 and 20 and the edited bookmark at 10, so it is row 1 in
    // each case, with a row on either side to show a change of place.
    addBookMark("example.org/old", 0);
    addBookMark("example.org/new", 20);
    openList(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds its own bookmark and swipes it away at the end, so no case sees the
        // address left by the one before.
        WebBookMark* bookMark = addBookMark("example.org/middle", 10);
        coverAndUncoverList();

        EditWebBookmarksViewController* editor = openEditor(1);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->mWebBookMark(), bookMark);
        EXPECT_EQ(editor->lbTitle()->text(), "Edit BookMark");
        EXPECT_EQ(editor->mbBarButtonBack()->title(), "Back");
        EXPECT_EQ(editor->mtfName()->text(), "example.org/middle");
        EXPECT_TRUE(editor->mtfName()->isEditing()) << "the keyboard is up at once";
        QLineEdit* edit = lineEdit(editor->mtfName());
        ASSERT_NE(edit, nullptr);
        if (c.typed) {
            // With the whole text selected, the first typed character replaces it. An empty
            // address has no character to type, so Backspace removes the selection instead.
            edit->selectAll();
            if (c.typed->isEmpty())
                testsupport::pressKey(edit, Qt::Key_Backspace);
            else
                testsupport::typeText(edit, *c.typed);
        }
        // Counted after the typing, so the difference measured below belongs to leaving the
        // editor. The unchanged case must leave the count as it is.
        const quint64 before = context->changeCount();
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

        ASSERT_EQ(stack.nav->topViewController(), list.data());
        EXPECT_EQ(bookMark->url(), c.result);
        EXPECT_FALSE(context->hasChanges());
        EXPECT_EQ(context->changeCount() != before, c.writes);
        // Rows are ordered by creation time, which editing leaves alone. Comparing pointers also
        // shows that the bookmark was changed in place and not replaced by a new one.
        EXPECT_EQ(list->bookMarksArray().value(1), bookMark) << "a new address keeps the row's place";
        EXPECT_EQ(cell(1)->textLabel()->text(), c.result) << "the list fetches again when the editor closes";
        EXPECT_EQ(cell(1)->detailTextLabel()->text(), shortDate(bookMark));

        swipe(1);
    }
    reopenStore();
    // Each edited bookmark was swiped away in its own pass, so just the two neighbours may be left
    // in the file.
    EXPECT_EQ(storedUrls(), QStringList({"example.org/new", "example.org/old"}));
}

// The store refuses the change (or has lost the table); the child process runs the test again
// up to its action, in the same home.
TEST_F(WebBookmarksScreenTest, AFailedFetchOrSaveEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    addBookMark("kept", 0);
    // The context's own connection, so the triggers and the dropped table act on the very database
    // the screens use.
    sqlite3* connection = context->persistentStore().connection();
    // IF NOT EXISTS lets a child process repeat these statements on a file that already has the
    // triggers. RAISE(ABORT) makes the statement fail with the given text, which the patterns
    // below look for in the message box.
    for (const char* trigger : {"CREATE TRIGGER IF NOT EXISTS refuseDelete BEFORE DELETE ON WebBookMark "
                                "BEGIN SELECT RAISE(ABORT, 'disk says no'); END;",
                                "CREATE TRIGGER IF NOT EXISTS refuseUpdate BEFORE UPDATE ON WebBookMark "
                                "BEGIN SELECT RAISE(ABORT, 'disk says no'); END;"})
        ASSERT_EQ(sqlite3_exec(connection, trigger, nullptr, nullptr, nullptr), SQLITE_OK);
    openList(nullptr);
    // Watches until the message shows, however many turns of the loop come before it.
    const auto acceptMessage = [] {
        // The message box is modal and holds up the code that opened it, so the watch has to be
        // running before the action. The timer still fires inside the box's own event loop and
        // closes it from there.
        auto* watch = new QTimer(qApp);
        QObject::connect(watch, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // EXPECT_EXIT matches its pattern against the child's standard error, so the text
                // of the box is written there.
                std::fprintf(stderr, "shown: %s\n", qPrintable(box->text()));
                box->accept();
            }
        });
        watch->start(10);
    };
    EXPECT_EXIT(
        {
            acceptMessage();
            swipe(0);
        },
        ::testing::ExitedWithCode(255), "shown: .*disk says no");
    // An exit code of 3 cannot be mistaken for the expected 255, so a missing editor fails the
    // test. The text is set directly and cancel() is called without a tap, since just the failing
    // save matters here.
    EXPECT_EXIT(
        {
            EditWebBookmarksViewController* editor = openEditor(0);
            if (!editor)
                std::_Exit(3);
            editor->mtfName()->setText("renamed");
            acceptMessage();
            editor->cancel();
        },
        ::testing::ExitedWithCode(255), "shown: .*disk says no");
    // This comes last because the drop reaches the store the other cases need. Dropping a table
    // fires no delete trigger, so the refusal above does not stop it; the fetch then fails as the
    // list reappears. The pattern asks only for some message, as the trigger's text plays no part.
    EXPECT_EXIT(
        {
            if (sqlite3_exec(connection, "DROP TABLE WebBookMark", nullptr, nullptr, nullptr) != SQLITE_OK)
                std::_Exit(3);
            acceptMessage();
            coverAndUncoverList();
        },
        ::testing::ExitedWithCode(255), "shown: ");
}

} // namespace
