// The new-folder, rename and duplicate screens on a real navigation stack over a real store,
// driven by key presses and bar button taps.
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "library/DuplicateViewController.h"
#include "library/EditFolderViewController.h"
#include "library/LibraryFixtures.h"
#include "library/NewFolderViewController.h"
#include "platform/foundation/Paths.h"
#include "platform/store/PersistentStore.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "support/Touch.h"

#include <QLineEdit>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Drives the three name-entry screens through real widgets and checks what each one leaves behind
// in the store and on the navigation stack. Each case makes a screen, pushes it over the list,
// perhaps retypes its field, leaves by one of the three ways below and then processes events
// before looking. The SQLite commit counter tells a screen that wrote from one that did not, so
// tests that save records of their own set it to zero before the screen is used. Table-driven
// cases share one store, and each loop either removes its records or allows for those already
// there.
enum class Leave { Button, ReturnKey, Back };

class FolderScreensTest : public librarytest::ScreenStackTest {
protected:
    // The hook goes in after the base set-up, so commits made while the fixture is built are not
    // counted. A fatal failure in the base only returns from the base's own function, hence the
    // explicit check before the context is used.
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        if (HasFatalFailure())
            return;
        // SQLite calls the hook at each commit on this connection and hands it the address of the
        // counter, which therefore has to outlive the hook.
        sqlite3_commit_hook(context->persistentStore().connection(), librarytest::countCommits, &commits);
    }
    // The hook is taken off while the connection is still open, and before the base class runs, so
    // no later commit can reach the counter of a finished test.
    void TearDown() override
    {
        sqlite3_commit_hook(context->persistentStore().connection(), nullptr, nullptr);
        ScreenStackTest::TearDown();
    }

    // A fetch that fails gives an empty list, the same as a store without folders.
    QList<Folder*> folders()
    {
        auto all = context->executeFetchRequestAs<Folder>({"Folder"});
        return all ? *all : QList<Folder*>();
    }
    // Events are processed after the push so that the screen has appeared and its field can have
    // the keyboard before a test looks. The screen is then remembered in a guarded pointer, which
    // becomes null once the screen is destroyed.
    void push(ui::ViewController* screen)
    {
        nav->pushViewController(screen, true);
        testsupport::processEvents();
        shown = screen;
    }
    // Key presses have to go to the Qt line edit inside the field, since that is the widget that
    // handles them.
    static QLineEdit* editorOf(ui::TextField* field) { return field->findChild<QLineEdit*>(); }
    // Replaces the field's text the way a person does: select everything, then type over it.
    static void retype(ui::TextField* field, const QString& text)
    {
        QLineEdit* edit = editorOf(field);
        edit->selectAll();
        // Typing an empty string would send no keys and leave the selected text in place, so
        // emptying the field takes a Backspace over the selection.
        if (text.isEmpty())
            testsupport::pressKey(edit, Qt::Key_Backspace);
        else
            testsupport::typeText(edit, text);
    }
    // The item must already have a view in the bar. The assertion leaves only this helper, so the
    // calling test carries on after a failure here and its own checks fail in turn.
    void tapItem(ui::Toolbar* bar, const ui::BarButtonItemRef& item)
    {
        ASSERT_NE(bar->viewForItem(item.get()), nullptr);
        testsupport::tap(bar->viewForItem(item.get()));
        testsupport::processEvents();
    }
    // Both halves matter: the list has to be on top, and the pushed screen has to be destroyed. A
    // screen that was popped but is still held by something fails the second half.
    bool backAtTheList() const { return nav->topViewController() == list && !shown; }

    QPointer<ui::ViewController> shown;
    int commits = 0;
};

TEST_F(FolderScreensTest, NewFolderTakesTheFieldsTextAsTypedHoweverItIsSaved)
{
    struct Case {
        const char* name;
        std::optional<QString> typed; // none: the field left as it came
        Leave leave;
        QString folderName;
    };
    // The folders pile up from row to row, which is what makes the last row a duplicate: the first
    // row has already stored a "New Folder" by then.
    const QList<Case> cases = {
        {"untouched, save button", std::nullopt, Leave::Button, "New Folder"},
        {"retyped, return key", QString("Letters"), Leave::ReturnKey, "Letters"},
        {"spaces kept, save button", QString("  Trips  "), Leave::Button, "  Trips  "},
        {"a name taken already, return key", QString("New Folder"), Leave::ReturnKey, "New Folder"},
    };
    // Remembers the folders of earlier rows, so that each pass can pick out its own. In the third
    // pass the store holds three folders, two of them are in here, and one is left as fresh.
    QSet<Folder*> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* screen = new NewFolderViewController(*context);
        push(screen);
        ui::TextField* field = screen->instructionsText();
        EXPECT_EQ(screen->lbTitle()->text(), "New Folder Name");
        EXPECT_EQ(screen->mbBarButtonBack()->title(), "Back");
        EXPECT_EQ(field->text(), "New Folder");
        EXPECT_TRUE(field->isEditing()) << "the keyboard shows at once";
        if (c.typed)
            retype(field, *c.typed);
        // This table has no row that leaves by Back, so anything but the button means the return
        // key.
        if (c.leave == Leave::Button)
            tapItem(screen->m_topToolBar(), screen->saveButton());
        else
            testsupport::pressKey(editorOf(field), Qt::Key_Return);
        testsupport::processEvents();

        EXPECT_TRUE(backAtTheList());
        QList<Folder*> fresh;
        for (Folder* f : folders())
            if (!seen.contains(f))
                fresh.append(f);
        ASSERT_EQ(fresh.size(), 1);
        const Folder* folder = fresh.first();
        seen.insert(fresh.first());
        EXPECT_EQ(folder->name(), c.folderName);
        EXPECT_EQ(folder->orderedBy(), 0);
        EXPECT_FALSE(folder->checked());
        EXPECT_TRUE(folder->Attachments().isEmpty());
        ASSERT_TRUE(folder->created());
        EXPECT_LE(folder->created()->secsTo(QDateTime::currentDateTimeUtc()), 5);
        // Nothing may be left pending in the context: the screen has to save the folder itself and
        // not leave that to a later save.
        EXPECT_FALSE(context->hasChanges());
    }
    // Counts by adding booleans. The first and last rows give 1 each, "Letters" and "  Trips  "
    // give 0, so the total is 2.
    int named = 0;
    for (const Folder* f : folders())
        named += f->name() == "New Folder";
    EXPECT_EQ(named, 2) << "two folders may share a name";
}

// A name is typed first, so the screen holds something it could have saved. The commit count adds
// to the empty folder list by showing that nothing was written and then removed again.
TEST_F(FolderScreensTest, LeavingTheNewFolderScreenByBackMakesNothing)
{
    auto* screen = new NewFolderViewController(*context);
    push(screen);
    retype(screen->instructionsText(), "Unwanted");
    tapItem(screen->m_topToolBar(), screen->mbBarButtonBack());
    EXPECT_TRUE(backAtTheList());
    EXPECT_TRUE(folders().isEmpty());
    EXPECT_EQ(commits, 0);
}

TEST_F(FolderScreensTest, RenameKeepsAChangedNameHoweverTheScreenIsLeft)
{
    struct Case {
        const char* name;
        std::optional<QString> typed;
        Leave leave;
        QString result;
        // Whether the way of leaving should reach the store. Going back with the name untouched
        // must not cause a commit.
        bool writes;
    };
    const QList<Case> cases = {
        {"done button", QString("Trips"), Leave::Button, "Trips", true},
        {"return key", QString("Archive"), Leave::ReturnKey, "Archive", true},
        {"back, changed", QString(" Work "), Leave::Back, " Work ", true},
        {"back, unchanged", std::nullopt, Leave::Back, "Work", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from a fresh folder named "Work", saved before the screen opens so that
        // a later commit can only come from the rename.
        auto* folder = context->insertNewObject<Folder>();
        folder->setName("Work");
        folder->setCreated(QDateTime::currentDateTimeUtc());
        ASSERT_TRUE(context->save());
        commits = 0;

        auto* screen = new EditFolderViewController;
        screen->setFolder(folder);
        push(screen);
        EXPECT_EQ(screen->lbTitle()->text(), "Edit Folder Name");
        EXPECT_EQ(screen->mtfName()->text(), "Work");
        EXPECT_TRUE(screen->mtfName()->isEditing());
        if (c.typed)
            retype(screen->mtfName(), *c.typed);
        switch (c.leave) {
        case Leave::Button:
            tapItem(screen->m_topToolBar(), screen->doneButton());
            break;
        case Leave::ReturnKey:
            testsupport::pressKey(editorOf(screen->mtfName()), Qt::Key_Return);
            break;
        case Leave::Back:
            tapItem(screen->m_topToolBar(), screen->mbBarButtonBack());
            break;
        }
        testsupport::processEvents();

        EXPECT_TRUE(backAtTheList());
        EXPECT_EQ(folder->name(), c.result);
        EXPECT_FALSE(context->hasChanges());
        // Compares only whether there was a commit, so a rename that saves in more than one step
        // would pass too.
        EXPECT_EQ(commits > 0, c.writes);

        // Removes the folder so the next row starts without it. The commit this causes is wiped
        // when the next row resets the counter.
        context->deleteObject(folder);
        ASSERT_TRUE(context->save());
    }
}

// What cannot be a name: shown as nothing, or taken for a path wherever the name becomes a
// file's name.
const QList<std::pair<const char*, QString>> kUnusableNames = {
    {"empty", ""}, {"blanks", "   "}, {"a slash", "a/b"}, {"the parent", ".."}, {"the folder itself", "."}};

// Finds the button that confirms the name on whichever of the three screens is given. The first
// two casts give null for another type and fall through, while the last is a reference cast and
// throws for a screen that is none of the three.
ui::BarButtonItemRef doneOf(NameFieldViewController* screen)
{
    if (auto* made = dynamic_cast<NewFolderViewController*>(screen))
        return made->saveButton();
    if (auto* renamed = dynamic_cast<EditFolderViewController*>(screen))
        return renamed->doneButton();
    return dynamic_cast<DuplicateViewController&>(*screen).doneButton();
}

// Runs five unusable names through five combinations of screen and way of leaving, 25 rounds in
// all, against one folder and one document that must come out unchanged.
TEST_F(FolderScreensTest, ANameThatIsEmptyOrAPathIsRefusedAndTheScreenStays)
{
    auto* kept = context->insertNewObject<Folder>();
    kept->setName("Work");
    kept->setCreated(QDateTime::currentDateTimeUtc());
    auto names = LibraryNames::load(*context);
    ASSERT_TRUE(names.has_value());
    Attachment* source = librarytest::makeDocument(*context, *names, "Report", "pdf", nullptr, "pdf bytes");
    ASSERT_TRUE(context->save());
    // The save just above counted as a commit. From here on the counter has to stay at zero
    // through all the rounds.
    commits = 0;

    for (const auto& [what, typed] : kUnusableNames) {
        SCOPED_TRACE(what);
        // Each row builds its screen anew through a function, because one table serves several
        // rounds and a pushed screen is not used again. The rename rows include Back, since
        // leaving that way also tries to keep the name.
        const struct {
            const char* screen;
            std::function<NameFieldViewController*()> make;
            Leave leave;
            QString title;
        } screens[] = {
            {"new folder", [&] { return new NewFolderViewController(*context); }, Leave::Button, "Folder not made."},
            {"new folder", [&] { return new NewFolderViewController(*context); }, Leave::ReturnKey, "Folder not made."},
            {"rename", [&] { auto* s = new EditFolderViewController; s->setFolder(kept); return s; }, Leave::Button,
             "Folder not renamed."},
            {"rename", [&] { auto* s = new EditFolderViewController; s->setFolder(kept); return s; }, Leave::Back,
             "Folder not renamed."},
            {"duplicate", [&] { auto* s = new DuplicateViewController; s->setAttachment(source); return s; },
             Leave::ReturnKey, "File not copied."},
        };
        for (const auto& c : screens) {
            SCOPED_TRACE(c.screen);
            NameFieldViewController* screen = c.make();
            push(screen);
            // The screens name their text fields differently, so the field is looked up by type in
            // the view.
            ui::TextField* field = screen->view()->findChild<ui::TextField*>();
            ASSERT_NE(field, nullptr);
            retype(field, typed);
            switch (c.leave) {
            case Leave::Button: tapItem(screen->m_topToolBar(), doneOf(screen)); break;
            case Leave::ReturnKey: testsupport::pressKey(editorOf(field), Qt::Key_Return); break;
            case Leave::Back: tapItem(screen->m_topToolBar(), screen->mbBarButtonBack()); break;
            }
            testsupport::processEvents();

            const QList<ui::AlertView*> alerts = librarytest::alertsOnScreen();
            ASSERT_EQ(alerts.size(), 1);
            EXPECT_EQ(alerts.first()->title(), c.title);
            // Only blanks count as empty: "   " trims to nothing and gets the first message, while
            // "a/b" and ".." get the second. Trimming serves this choice alone, as names with
            // outer spaces are kept as typed elsewhere.
            EXPECT_EQ(alerts.first()->message(), typed.trimmed().isEmpty()
                                                      ? "A name cannot be empty."
                                                      : "A name cannot contain \"/\", nor be \".\" or \"..\".");
            // The alert has to be answered before the next round, which again expects exactly one
            // on screen.
            librarytest::answerAlert("OK");
            EXPECT_EQ(nav->topViewController(), screen) << "the screen stays for another name";
            EXPECT_EQ(commits, 0);
            // A refused screen does not leave by itself, so the test takes it off the stack before
            // pushing the next one.
            nav->popToRootViewControllerAnimated(false);
            testsupport::processEvents();
        }
    }
    EXPECT_EQ(folders().size(), 1);
    EXPECT_EQ(kept->name(), "Work");
    EXPECT_EQ(librarytest::allDocuments(*context).size(), 1);
}

// Success and Back end in different places, which is why another screen is put between the list
// and this one: a finished copy returns past it to the list, while Back stops at it.
TEST_F(FolderScreensTest, DuplicateCopiesUnderTheTypedNameAndReturnsToTheList)
{
    auto names = LibraryNames::load(*context);
    ASSERT_TRUE(names.has_value());
    Attachment* source = librarytest::makeDocument(*context, *names, "Report", "pdf", nullptr, "pdf bytes");
    ASSERT_TRUE(context->save());
    // An empty copy name means that no second document is expected.
    const struct {
        const char* name;
        std::optional<QString> typed;
        Leave leave;
        std::optional<QString> copy;
    } cases[] = {
        {"done button", std::nullopt, Leave::Button, QString("Report copy")},
        {"return key, a dot in the name", QString("Notes.txt"), Leave::ReturnKey, QString("Notes.txt")},
        {"back", QString("Unwanted"), Leave::Back, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file actions screen the duplicate is opened from.
        auto* actions = new ui::ViewController;
        nav->pushViewController(actions, false);
        auto* screen = new DuplicateViewController;
        screen->setAttachment(source);
        push(screen);
        EXPECT_EQ(screen->lbTitle()->text(), "Duplicate File Name");
        EXPECT_EQ(screen->mtfName()->text(), "Report copy");
        EXPECT_TRUE(screen->mtfName()->isEditing());
        if (c.typed)
            retype(screen->mtfName(), *c.typed);
        switch (c.leave) {
        case Leave::Button: tapItem(screen->m_topToolBar(), screen->doneButton()); break;
        case Leave::ReturnKey: testsupport::pressKey(editorOf(screen->mtfName()), Qt::Key_Return); break;
        case Leave::Back: tapItem(screen->m_topToolBar(), screen->mbBarButtonBack()); break;
        }
        testsupport::processEvents();

        auto all = context->executeFetchRequestAs<Attachment>({"Attachment"});
        ASSERT_TRUE(all.has_value());
        if (!c.copy) {
            EXPECT_EQ(nav->topViewController(), actions);
            EXPECT_EQ(all->size(), 1);
            // Back has left the actions screen on the stack, so it is removed before the next
            // round.
            nav->popToRootViewControllerAnimated(false);
            continue;
        }
        EXPECT_EQ(nav->topViewController(), list);
        ASSERT_EQ(all->size(), 2);
        // The fetch asks for no order, so the copy is whichever of the two is not the source.
        Attachment* copy = all->at(0) == source ? all->at(1) : all->at(0);
        EXPECT_EQ(copy->name(), *c.copy);
        // The extension comes from the source and not from the typed name: "Notes.txt" stays whole
        // as the name and the copy is still a pdf.
        EXPECT_EQ(copy->ext(), "pdf");
        QFile file(MyStringsExp::getFilePathForAttachment(*copy));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "pdf bytes");
        // Takes the copy away again, because the next row expects "Report copy" to be offered once
        // more and counts the documents from one.
        context->deleteObject(copy);
        ASSERT_TRUE(context->save());
    }
}

} // namespace
