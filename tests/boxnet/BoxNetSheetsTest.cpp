// The Box.net browser's sheets: the actions sheet's rows and its Log Out, the details of a
// folder and of a file (the folder line, Print only for the extensions that print), and the
// account form's new and edited records.
#include "boxnet/AddEditBoxNetAccountViewController.h"
#include "boxnet/BoxNetActionsViewController.h"
#include "boxnet/BoxNetDetailsViewController.h"
#include "boxnet/BoxNetRules.h"

#include "hub/HubFixture.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "remote/RemoteScreenFixture.h"

#include <QPointer>

namespace {

using remote::Entry;
using remotetest::RemoteScreenTest;
using remotetest::rowTexts;

// Makes an entry through the real rules, with 2048 bytes unless told otherwise. The result of
// entryFor is dereferenced unchecked, so the name must be one it accepts.
Entry row(const char* name, bool folder, std::optional<qint64> size = 2048)
{
    clients::BoxNetEntry e;
    e.name = QString::fromUtf8(name);
    e.isFolder = folder;
    // A folder never gets a size here, even though the parameter has a default, so folder rows
    // need no extra argument.
    e.size = folder ? std::nullopt : size;
    e.fileCount = 4;
    return *boxnet::entryFor(e);
}

// Stands in for the browser behind the sheet. Each callback does nothing but append its own name,
// so a test can check both which actions were asked for and in what order.
class Browser : public QObject, public BoxNetActionsDelegate {
public:
    QStringList calls;
    void boxNetLogOut() override { calls << "boxNetLogOut"; }
    void boxNetCreateFolder() override { calls << "boxNetCreateFolder"; }
    void boxNetUploadHire() override { calls << "boxNetUploadHire"; }
    void boxNetSelectAll() override { calls << "boxNetSelectAll"; }
    void boxNetUnSelectAll() override { calls << "boxNetUnSelectAll"; }
    void boxNetDownloadSelected() override { calls << "boxNetDownloadSelected"; }
    void boxNetMoveSelected() override { calls << "boxNetMoveSelected"; }
    void boxNetDeleteSelected() override { calls << "boxNetDeleteSelected"; }
};

class BoxNetSheetsTest : public RemoteScreenTest {};

} // namespace

TEST_F(BoxNetSheetsTest, TheActionsSheetShowsThreeRowsOrAllEightWithLogOutFirst)
{
    // Both flags are off or both are on. Together they add five rows to the three that are always
    // there: Upload Here, Uncheck All Files, and the three that act on selected files.
    const struct {
        bool isSelected, isUploadAvailable;
        QStringList rows;
    } cases[] = {
        {false, false, {"Log Out|system-log-out", "Create New Folder|NewFolder", "Check All Files|checkAll"}},
        {true, true,
         {"Log Out|system-log-out", "Create New Folder|NewFolder", "Upload Here|upload", "Check All Files|checkAll",
          "Uncheck All Files|uncheckAll", "Download Selected Files|download", "Move Sel. To Folder|MoveToFolder",
          "Delete Selected Files|trash_can"}},
    };
    for (const auto& c : cases) {
        // The browser lives for one round only and the sheet is given its address, so the sheet is
        // popped and pending events are run before the round ends.
        Browser browser;
        auto* sheet = new BoxNetActionsViewController;
        sheet->setDelegate(&browser);
        sheet->setIsSelected(c.isSelected);
        sheet->setIsUploadAvailable(c.isUploadAvailable);
        push(sheet);
        EXPECT_EQ(rowTexts(sheet->actionsArray()), c.rows);
        tapTableRow(sheet->tableView(), 0);
        // The last row depends on the case: index 2 of three rows is Check All Files, index 7 of
        // eight is Delete Selected Files. Tapping both ends catches a row wired to its neighbour's
        // action.
        tapTableRow(sheet->tableView(), int(c.rows.size()) - 1);
        EXPECT_EQ(browser.calls, (QStringList{"boxNetLogOut", c.isSelected ? "boxNetDeleteSelected" : "boxNetSelectAll"}));
        // The second tap above depends on this too, as the sheet has to be still open after Log
        // Out.
        EXPECT_EQ(top(), sheet) << "the sheet leaves it to the browser to close it";
        stack.nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

TEST(BoxNetDetailsRows, FoldersMoveAndDeleteFilesPrintOnlyTheirExtensions)
{
    // REPORT.PDF appears twice to show that Print needs both a printable extension and printing
    // turned on. page.html can be previewed but not printed, and a file without an extension can
    // only be moved, deleted or downloaded. The ".." entry is built by hand because entryFor
    // refuses that name, and it gets no rows at all.
    const struct {
        Entry entry;
        bool printing;
        QStringList actions;
        QStringList downloads;
    } cases[] = {
        {row("Pictures", true), true, {"Move to Folder|MoveToFolder", "Delete|trash_can"}, {}},
        {row("REPORT.PDF", false), true,
         {"Preview|Preview", "Print|printer", "Move to Folder|MoveToFolder", "Delete|trash_can"}, {"Download|download"}},
        {row("REPORT.PDF", false), false,
         {"Preview|Preview", "Move to Folder|MoveToFolder", "Delete|trash_can"}, {"Download|download"}},
        {row("page.html", false), true, {"Preview|Preview", "Move to Folder|MoveToFolder", "Delete|trash_can"},
         {"Download|download"}},
        {row("noext", false), true, {"Move to Folder|MoveToFolder", "Delete|trash_can"}, {"Download|download"}},
        {Entry{"..", {}, {}, "/"}, true, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.href.toStdString());
        // The rows come from a free function of the entry and the printing flag, so this test
        // needs no screen.
        const WebDavDetailsRows rows = boxNetDetailsRows(c.entry, c.printing);
        EXPECT_EQ(rowTexts(rows.actionsArray), c.actions);
        EXPECT_EQ(rowTexts(rows.downloadArray), c.downloads);
    }
}

TEST_F(BoxNetSheetsTest, TheDetailsNameTheFolderHoldingTheEntryAndShowADashForNoSize)
{
    // The folder line shows the last part of the path, so "/Work/2011/" reads "2011", while the
    // top reads "/". 2048 bytes read "2.00 KB". An unknown file size reads "-", but a folder's
    // size line stays empty.
    const struct {
        Entry entry;
        const char* folder;
        const char* lbFolder;
        const char* size;
    } cases[] = {
        {row("a.txt", false), "/", "/", "2.00 KB"},
        {row("b.txt", false, std::nullopt), "/Work/2011/", "2011", "-"},
        {row("Sub", true), "/Work/", "Work", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.href.toStdString());
        auto* details = new BoxNetDetailsViewController;
        details->setListEntry(c.entry);
        // This is the path of the folder that holds the entry, not the path of the entry itself.
        details->setUrlString(QString::fromLatin1(c.folder));
        push(details);
        EXPECT_EQ(details->lbFolder()->text(), QString::fromLatin1(c.lbFolder));
        EXPECT_EQ(details->m_lbSize()->text(), QString::fromLatin1(c.size));
        stack.nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

namespace {

class BoxNetAccountFormTest : public hubtest::HubTest {
protected:
    // Builds the stack a user would have reached: hub, chooser and form for a new account, or hub
    // and form when a record is edited. The reference returned is good only while the form stays
    // on the stack, so it must not be used after the form has been saved and popped.
    AddEditBoxNetAccountViewController& openForm(Accounts* record, int numberOfAccounts)
    {
        hubScreen = new ui::ViewController;
        chooserScreen = new ui::ViewController;
        nav->pushViewController(hubScreen, false);
        // Without a record the chooser lies between hub and form, which lets the test see that
        // saving goes back two screens and not one.
        if (!record)
            nav->pushViewController(chooserScreen, false);
        auto* form = new AddEditBoxNetAccountViewController;
        form->setAccount(record);
        form->setNumberOfAccounts(numberOfAccounts);
        form->setAddressString(QString());
        nav->pushViewController(form, true);
        testsupport::processEvents();
        return *form;
    }

    // These become null when a screen is deleted, so a later comparison with the top screen cannot
    // meet a dangling pointer.
    QPointer<ui::ViewController> hubScreen;
    QPointer<ui::ViewController> chooserScreen;
};

} // namespace

TEST_F(BoxNetAccountFormTest, ANewAccountHasNoPasswordAddressOrTokenAndAnEditKeepsThem)
{
    AddEditBoxNetAccountViewController& form = openForm(nullptr, 2);
    EXPECT_EQ(form.lbTitle()->text(), "Box.net Account");
    EXPECT_EQ(form.aliasTextField()->placeholder(), "<alias>");
    EXPECT_EQ(form.loginTextField()->placeholder(), "<login>");
    EXPECT_TRUE(form.passwordTextField()->isHidden()) << "the browser asks for the password";
    form.aliasTextField()->setText("Work");
    form.loginTextField()->setText("ann@example.com");
    form.save();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), hubScreen) << "past the chooser, to the hub";
    // A failed fetch is turned into an empty list, which the size check below then reports.
    const QList<Accounts*> all =
        context->executeFetchRequestAs<Accounts>({"Accounts", std::nullopt, {}}).value_or(QList<Accounts*>());
    ASSERT_EQ(all.size(), 1);
    Accounts* added = all.first();
    EXPECT_EQ(added->serviceName(), "Box.net");
    // The number of accounts passed to the form becomes the new record's place in the order.
    EXPECT_EQ(added->orderedBy(), 2);
    EXPECT_EQ(added->alias(), "Work");
    EXPECT_EQ(added->login(), "ann@example.com");
    EXPECT_EQ(added->password(), "");
    EXPECT_EQ(added->address(), "");
    EXPECT_EQ(added->authToken(), "");

    // Gives the record a password and a token, which the form does not set, so that the edit below
    // has something it could lose.
    added->setPassword("pw");
    added->setAuthToken("kept-token");
    // This is the fixture's save, not the form's.
    save();
    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();
    // The count of 9 differs from the record's place, 2, so an edit that renumbered the account
    // would show up at the end.
    AddEditBoxNetAccountViewController& edit = openForm(added, 9);
    EXPECT_EQ(edit.loginTextField()->text(), "ann@example.com");
    // Login and alias are both emptied to show that the form saves them as they are, without
    // refusing or restoring the old values.
    edit.loginTextField()->setText("");
    edit.aliasTextField()->setText("");
    edit.save();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), hubScreen);
    EXPECT_EQ(added->login(), "") << "nothing is checked";
    EXPECT_EQ(added->password(), "pw");
    EXPECT_EQ(added->authToken(), "kept-token") << "a changed login keeps the token";
    EXPECT_EQ(added->orderedBy(), 2);
}
