// The Dropbox browser's sheets: the actions sheet's rows, the details of a folder and of a file,
// the folder picker's rows in the service's order, and the account slots of earlier versions.
#include "dropbox/DropBoxLoginViewController.h"
#include "dropbox/DropBoxMoveToFolderViewController.h"
#include "dropbox/DropboxActionsViewController.h"
#include "dropbox/DropboxDetailsViewController.h"
#include "dropbox/MultipleDropBoxAccountsViewController.h"

#include "remote/RemoteScreenFixture.h"

#include "core/ImageResources.h"
#include "core/MyStringsExpAccounts.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "remote/FolderPickerModel.h"
#include "support/StubDropbox.h"

namespace {

using remote::Entry;
using remotetest::RemoteScreenTest;
using remotetest::rowTexts;
using testsupport::hrefs;
using testsupport::StubDropbox;

// A file gets a size text and a folder an empty one, which the details test relies on. As
// entryFor's result is dereferenced unchecked, the path must be one it accepts.
Entry row(const char* path, bool folder, const char* icon = "")
{
    clients::DropboxMetadata m;
    m.path = QString::fromUtf8(path);
    m.isDirectory = folder;
    m.icon = QString::fromLatin1(icon);
    m.size = folder ? QString() : QStringLiteral("2.5 MB");
    return *dropbox::entryFor(m);
}

// Returns the pixels, so that two images can be compared by content instead of by identity.
QImage image(const char* name) { return Operations::iphoneIpadImageNamed(QString::fromLatin1(name)).bitmap(); }

// Stands in for the browser behind the sheet. Each action appends its own name, so a test sees
// which action was reported, how often and in what order.
class Browser : public QObject, public DropboxActionsDelegate {
public:
    QStringList calls;
    void dropboxCreateFolder() override { calls << "dropboxCreateFolder"; }
    void dropboxUploadHire() override { calls << "dropboxUploadHire"; }
    void dropboxSelectAll() override { calls << "dropboxSelectAll"; }
    void dropboxUnSelectAll() override { calls << "dropboxUnSelectAll"; }
    void dropboxDownloadSelected() override { calls << "dropboxDownloadSelected"; }
    void dropboxMoveSelected() override { calls << "dropboxMoveSelected"; }
    void dropboxDeleteSelected() override { calls << "dropboxDeleteSelected"; }
};

class DropboxSheetsTest : public RemoteScreenTest {};

} // namespace

TEST_F(DropboxSheetsTest, TheActionsSheetShowsTwoRowsOrAllSevenAndReportsToTheDropboxDelegate)
{
    // Each row reads as title, bar, image name. With both flags off two rows remain, with both on
    // there are seven.
    const struct {
        bool isSelected, isUploadAvailable;
        QStringList rows;
    } cases[] = {
        {false, false, {"Create New Folder|NewFolder", "Check All Files|checkAll"}},
        {true, true,
         {"Create New Folder|NewFolder", "Upload Here|upload", "Check All Files|checkAll", "Uncheck All Files|uncheckAll",
          "Download Selected Files|download", "Move Sel. To Folder|MoveToFolder", "Delete Selected Files|trash_can"}},
    };
    for (const auto& c : cases) {
        // A fresh recorder for each case. It must outlive the sheet's time on the stack, as the
        // sheet reports to it; the pop at the end of the loop body comes before it goes out of
        // scope.
        Browser browser;
        auto* sheet = new DropboxActionsViewController;
        sheet->setDelegate(&browser);
        // The delegate and both flags are set before the push, so the sheet has them by the time
        // it shows.
        sheet->setIsSelected(c.isSelected);
        sheet->setIsUploadAvailable(c.isUploadAvailable);
        push(sheet);
        EXPECT_EQ(rowTexts(sheet->actionsArray()), c.rows);
        // Taps the last row, whose place depends on the case: row 1, "Check All Files", of two, or
        // row 6, "Delete Selected Files", of seven. A tap that used fixed row numbers would report
        // the wrong action in one of them.
        tapTableRow(sheet->tableView(), int(c.rows.size()) - 1);
        EXPECT_EQ(browser.calls, QStringList{c.isSelected ? "dropboxDeleteSelected" : "dropboxSelectAll"});
        EXPECT_EQ(top(), sheet) << "the sheet leaves it to the browser to close it";
        stack.nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

TEST_F(DropboxSheetsTest, TheDetailsOfAFolderAndOfAFile)
{
    // "folder_photos" is an icon the screen knows, while "folder_app" falls back to the plain
    // folder. REPORT.PDF gets a preview row although its extension is in capitals, and data.xyz
    // gets none. A null icon means that the picture is not checked for that case.
    const struct {
        Entry entry;
        QStringList actions;
        QStringList downloads;
        const char* icon;
        const char* size;
    } cases[] = {
        {row("/Docs/Pictures", true, "folder_photos"), {"Delete|trash_can"}, {}, "folder_photos", ""},
        {row("/Docs/Shared", true, "folder_app"), {"Delete|trash_can"}, {}, "folder", ""},
        {row("/Docs/REPORT.PDF", false),
         {"Preview|Preview", "Move to Folder|MoveToFolder", "Delete|trash_can"}, {"Download|download"}, nullptr, "2.5 MB"},
        {row("/Docs/data.xyz", false), {"Move to Folder|MoveToFolder", "Delete|trash_can"}, {"Download|download"}, nullptr,
         "2.5 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.href.toStdString());
        auto* details = new DropboxDetailsViewController;
        // The entry and the path of its folder are both given before the push, as the rows and
        // labels are built from them.
        details->setListEntry(c.entry);
        details->setUrlString(QStringLiteral("/Docs/"));
        push(details);
        EXPECT_EQ(rowTexts(details->actionsArray()), c.actions);
        EXPECT_EQ(rowTexts(details->downloadArray()), c.downloads);
        // The download rows have a section of their own, which is dropped when there are none: a
        // folder shows one section and a file two.
        EXPECT_EQ(details->numberOfSectionsInTableView(*details->tableView()), c.downloads.isEmpty() ? 1 : 2);
        EXPECT_EQ(details->m_lbSize()->text(), QString::fromLatin1(c.size)) << "the service's own words";
        EXPECT_EQ(details->lbFolder()->text(), QStringLiteral("/Docs")) << "the path that holds the entry";
        if (c.icon) {
            EXPECT_EQ(details->m_docTypeImg()->image().bitmap(), image(c.icon));
        }
        // Takes the screen off the stack and lets pending events run, so the next case starts from
        // the root.
        stack.nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

TEST(DropboxFolderLine, IsThePathThatHoldsTheEntry)
{
    // The closing slash is dropped, so "/Work/2011/" reads "/Work/2011". The root keeps its slash,
    // since nothing would be left to show, and an empty path reads as the root.
    const QList<std::pair<QString, QString>> cases = {
        {"/Work/2011/", "/Work/2011"}, {"/Docs", "/Docs"}, {"/", "/"}, {"", "/"}};
    for (const auto& [folder, shown] : cases)
        EXPECT_EQ(dropboxFolderPathText(folder), shown) << folder.toStdString();
}

TEST_F(DropboxSheetsTest, ThePickerListsFoldersInTheServicesOrder)
{
    auto service = std::make_shared<StubDropbox::Service>();
    // The folders are out of alphabetical order on purpose: a picker that sorted them would show
    // Alpha before leaf and zeta. The file b.txt sits between them to show that files are left
    // out.
    service->folders[QStringLiteral("/Docs/Sub/")] = {row("/Docs/Sub/zeta", true), row("/Docs/Sub/b.txt", false),
                                                      row("/Docs/Sub/Alpha", true), row("/Docs/Sub/leaf", true)};
    // The picker owns its client, while the test keeps a share of the service behind it to read
    // the log.
    auto* picker = new DropBoxMoveToFolderViewController(std::make_unique<StubDropbox>(service));
    picker->setUrlString(QStringLiteral("/Docs/"));
    // These are the rows the browser already has. Row 0 is "..", so the tap on row 1 below opens
    // Sub.
    picker->setDirEntries({Entry{"..", {}, {}, "/"}, row("/Docs/Sub", true)});
    push(picker);
    EXPECT_TRUE(service->log.isEmpty()) << "the browser's rows show without a request";
    tapTableRow(picker->tableView(), 1);
    // Waits for the model to be idle and for the alerts to be gone, as the rows are settled only
    // after the listing has been answered.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !picker->model()->isBusy() && alertsOnScreen() == 0; }));
    // Opening a folder costs exactly one request, made with the trailing slash that the stub's
    // folders are keyed by.
    EXPECT_EQ(service->log, QStringList{"LIST /Docs/Sub/"});
    EXPECT_EQ(hrefs(picker->model()->dirEntries()), (QStringList{"..", "zeta/", "Alpha/", "leaf/"}));
    // The ".." row was not in the service's answer; it is derived from the listed path,
    // "/Docs/Sub/" giving "/Docs".
    EXPECT_EQ(picker->model()->dirEntries().first().url, QStringLiteral("/Docs"));
}

TEST_F(DropboxSheetsTest, TheFirstSlotIsKeptUnderTheKeysWithoutADigit)
{
    auto* list = new MultipleDropBoxAccountsViewController;
    push(list);
    EXPECT_EQ(list->lbTitle()->text(), "Dropbox Accounts");
    // There are eight slots whether filled or not. The number before each name counts from one,
    // while the index counts from zero.
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 8);
    EXPECT_EQ(list->tableView()->cellForRowAtIndexPath({0, 0})->textLabel()->text(), "1. DropBox Account 1");
    tapRow(list->tableView(), 0, 100);
    auto* editor = qobject_cast<DropBoxLoginViewController*>(top());
    // Stops here if the tap did not open the editor, since the lines below use the pointer.
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->lbTitle()->text(), "Dropbox Account");
    // An account without a saved address starts at the root.
    EXPECT_EQ(editor->addressTextField()->text(), "/");

    const struct {
        ui::TextField* field;
        const char* typed;
    } edits[] = {{editor->aliasTextField(), "Work"}, {editor->loginTextField(), "anna@example.org"},
                 {editor->addressTextField(), "/Work"}};
    // Each field is tapped and the events are run before its text is replaced, so the typing
    // happens in a field that is being edited, as it would for a user.
    for (const auto& e : edits) {
        testsupport::tap(editorOf(e.field));
        testsupport::processEvents();
        retype(e.field, QString::fromLatin1(e.typed));
    }
    tapItem(editor->m_topToolBar(), editor->saveButton());
    foundation::UserDefaults& defaults = foundation::UserDefaults::standardUserDefaults();
    // The keys of slot 0 do not follow one pattern: alias and login carry no digit, but the
    // address ends in 0. Accounts stored by earlier versions are found under these exact names, so
    // making them uniform would lose them.
    EXPECT_EQ(defaults.stringForKey("DropBoxAliasKey"), "Work");
    EXPECT_EQ(defaults.stringForKey("DropBoxLoginKey"), "anna@example.org");
    EXPECT_EQ(defaults.stringForKey("DropBoxAddress0"), "/Work");
    // Index 1 is the second slot, hence the 2 in its default name. It shows that the save wrote to
    // its own slot.
    EXPECT_EQ(MyStringsExp::getDropBoxAliasForIndex(1), "DropBox Account 2") << "slot 1 untouched";
    // The list shows the new alias after the save without being opened again. The "1. " comes from
    // the row's position, as the stored alias is just "Work".
    EXPECT_EQ(list->tableView()->cellForRowAtIndexPath({0, 0})->textLabel()->text(), "1. Work");
}
