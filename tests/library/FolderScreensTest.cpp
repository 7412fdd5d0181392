// The new-folder, rename and duplicate screens on a real navigation stack over a real store,
// driven by key presses and bar button taps.
#include "library/DuplicateViewController.h"
#include "library/EditFolderViewController.h"
#include "app/Entities.h"
#include "library/LibraryFixtures.h"
#include "library/NewFolderViewController.h"
#include "app/MyStringsExpPaths.h"
#include "platform/foundation/Paths.h"
#include "platform/store/PersistentStore.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "support/Touch.h"

#include <QLineEdit>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

enum class Leave { Button, ReturnKey, Back };

class FolderScreensTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        if (HasFatalFailure())
            return;
        sqlite3_commit_hook(context->persistentStore().connection(), librarytest::countCommits, &commits);
    }
    void TearDown() override
    {
        sqlite3_commit_hook(context->persistentStore().connection(), nullptr, nullptr);
        ScreenStackTest::TearDown();
    }

    QList<Folder*> folders()
    {
        auto all = context->executeFetchRequestAs<Folder>({"Folder"});
        return all ? *all : QList<Folder*>();
    }
    void push(ui::ViewController* screen)
    {
        nav->pushViewController(screen, true);
        testsupport::processEvents();
        shown = screen;
    }
    static QLineEdit* editorOf(ui::TextField* field) { return field->findChild<QLineEdit*>(); }
    // Replaces the field's text the way a person does: select everything, then type over it.
    static void retype(ui::TextField* field, const QString& text)
    {
        QLineEdit* edit = editorOf(field);
        edit->selectAll();
        if (text.isEmpty())
            testsupport::pressKey(edit, Qt::Key_Backspace);
        else
            testsupport::typeText(edit, text);
    }
    void tapItem(ui::Toolbar* bar, const ui::BarButtonItemRef& item)
    {
        ASSERT_NE(bar->viewForItem(item.get()), nullptr);
        testsupport::tap(bar->viewForItem(item.get()));
        testsupport::processEvents();
    }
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
    const QList<Case> cases = {
        {"untouched, save button", std::nullopt, Leave::Button, "New Folder"},
        {"cleared, return key", QString(""), Leave::ReturnKey, ""},
        {"spaces kept, save button", QString("  Trips  "), Leave::Button, "  Trips  "},
        {"a name taken already, return key", QString("New Folder"), Leave::ReturnKey, "New Folder"},
    };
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
        EXPECT_FALSE(context->hasChanges());
    }
    int named = 0;
    for (const Folder* f : folders())
        named += f->name() == "New Folder";
    EXPECT_EQ(named, 2) << "two folders may share a name";
}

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
        bool writes;
    };
    const QList<Case> cases = {
        {"done button", QString("Trips"), Leave::Button, "Trips", true},
        {"return key, emptied", QString(""), Leave::ReturnKey, "", true},
        {"back, changed", QString(" Work "), Leave::Back, " Work ", true},
        {"back, unchanged", std::nullopt, Leave::Back, "Work", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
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
        EXPECT_EQ(commits > 0, c.writes);

        context->deleteObject(folder);
        ASSERT_TRUE(context->save());
    }
}

TEST_F(FolderScreensTest, DuplicateCopiesUnderTheTypedNameAndReturnsToTheList)
{
    auto names = LibraryNames::load(*context);
    ASSERT_TRUE(names.has_value());
    Attachment* source = librarytest::makeDocument(*context, *names, "Report", "pdf", nullptr, "pdf bytes");
    ASSERT_TRUE(context->save());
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
            nav->popToRootViewControllerAnimated(false);
            continue;
        }
        EXPECT_EQ(nav->topViewController(), list);
        ASSERT_EQ(all->size(), 2);
        Attachment* copy = all->at(0) == source ? all->at(1) : all->at(0);
        EXPECT_EQ(copy->name(), *c.copy);
        EXPECT_EQ(copy->ext(), "pdf");
        QFile file(MyStringsExp::getFilePathForAttachment(*copy));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "pdf bytes");
        context->deleteObject(copy);
        ASSERT_TRUE(context->save());
    }
}

} // namespace
