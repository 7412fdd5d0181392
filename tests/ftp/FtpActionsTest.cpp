// The FTP browser's actions sheet: its rows for each state of the browser, and a tapped row
// reaching the FTP browser's method for it and no other.
#include "ftp/FtpActionsViewController.h"

#include "remote/RemoteScreenFixture.h"

#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QPointer>

namespace {

using remotetest::RemoteScreenTest;
using remotetest::rowTexts;

// As a browser does, it takes the sheet off the stack first.
class Browser : public QObject, public FtpActionsDelegate {
public:
    // The navigation controller is borrowed from the test and has to outlive this object.
    explicit Browser(ui::NavigationController* nav)
        : nav(nav)
    {
    }
    // The names of the methods called, in order, so that a second or a wrong call shows as well as
    // a missing one.
    QStringList calls;

    void ftpCreateFolder() override { answer("ftpCreateFolder"); }
    void ftpSelectAll() override { answer("ftpSelectAll"); }
    void ftpUnSelectAll() override { answer("ftpUnSelectAll"); }
    void ftpDownloadSelected() override { answer("ftpDownloadSelected"); }
    void ftpUploadHire() override { answer("ftpUploadHire"); }
    void ftpDeleteSelected() override { answer("ftpDeleteSelected"); }
    void ftpMoveSelected() override { answer("ftpMoveSelected"); }

private:
    // Closes the sheet and then notes the call. The sheet is thus taken off the stack while its
    // own row tap is still being handled, and it has to survive that.
    void answer(const char* method)
    {
        nav->popViewControllerAnimated(false);
        calls << QString::fromLatin1(method);
    }
    ui::NavigationController* nav;
};

class FtpActionsTest : public RemoteScreenTest {
protected:
    // The delegate and both flags are set before the push, because the rows are built from them
    // then and not again.
    FtpActionsViewController* open(FtpActionsDelegate* delegate, bool isSelected, bool isUploadAvailable)
    {
        auto* sheet = new FtpActionsViewController;
        sheet->setDelegate(delegate);
        sheet->setIsSelected(isSelected);
        sheet->setIsUploadAvailable(isUploadAvailable);
        push(sheet);
        return sheet;
    }
};

TEST_F(FtpActionsTest, TheRowsFollowTheBrowsersStateWhenPushed)
{
    // Each text is a row's title and its image name, joined with a bar as rowTexts gives them.
    const QString folder = "Create New Folder|NewFolder", upload = "Upload Here|upload",
                  checkAll = "Check All Files|checkAll", uncheck = "Uncheck All Files|uncheckAll",
                  download = "Download Selected Files|download", move = "Move Sel. To Folder|MoveToFolder",
                  trash = "Delete Selected Files|trash_can";
    // The two flags work independently. An available upload adds one row in second place, and a
    // selection adds four rows at the end. With neither there are two rows, and with both there
    // are seven.
    const struct {
        bool isSelected;
        bool isUploadAvailable;
        QStringList rows;
    } cases[] = {
        {false, false, {folder, checkAll}},
        {false, true, {folder, upload, checkAll}},
        {true, false, {folder, checkAll, uncheck, download, move, trash}},
        {true, true, {folder, upload, checkAll, uncheck, download, move, trash}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << c.isSelected << ", upload " << c.isUploadAvailable);
        // The rows depend on the flags alone, so no delegate is needed to build them.
        FtpActionsViewController* sheet = open(nullptr, c.isSelected, c.isUploadAvailable);
        EXPECT_EQ(sheet->lbTitle()->text(), "Actions");
        EXPECT_EQ(sheet->mbBarButtonBack()->title(), "Back");
        EXPECT_EQ(rowTexts(sheet->actionsArray()), c.rows);
        EXPECT_EQ(sheet->tableView()->numberOfRowsInSection(0), c.rows.size());
        // Built once: a later change of the flags does not rebuild the rows on screen.
        sheet->setIsSelected(!c.isSelected);
        // Reloading asks the sheet for its rows again, with the flag now turned round. The same
        // count shows that the answer comes from the built list and not from the flag.
        sheet->tableView()->reloadData();
        EXPECT_EQ(sheet->tableView()->numberOfRowsInSection(0), c.rows.size());
        tapItem(sheet->m_topToolBar(), sheet->mbBarButtonBack());
        EXPECT_TRUE(backAtTheRoot());
    }
}

TEST_F(FtpActionsTest, ATappedRowCallsItsFtpMethodAndTheBrowserClosesTheSheet)
{
    // In the order of the rows with both flags set, since the index serves as the row to tap. A
    // change to the order of the rows has to be made here too.
    const QStringList methods = {"ftpCreateFolder",     "ftpUploadHire",    "ftpSelectAll",     "ftpUnSelectAll",
                                 "ftpDownloadSelected", "ftpMoveSelected", "ftpDeleteSelected"};
    for (int row = 0; row < methods.size(); ++row) {
        SCOPED_TRACE(methods[row].toStdString());
        // A new browser for each row, so its list holds the calls of one tap only.
        Browser browser(stack.nav);
        // Turns null once the sheet is deleted, which the last check of the round relies on.
        QPointer<FtpActionsViewController> sheet = open(&browser, true, true);
        tapRow(sheet->tableView(), row);
        // Compares the whole list, so one extra call would fail it.
        EXPECT_EQ(browser.calls, QStringList{methods[row]});
        EXPECT_EQ(alertsOnScreen(), 0) << "no action asks first, deleting included";
        EXPECT_TRUE(backAtTheRoot()) << "only the browser took the sheet off";
        EXPECT_FALSE(sheet);
    }
}

TEST_F(FtpActionsTest, WithoutItsBrowserATapLeavesTheSheetWhereItIs)
{
    // Held by a unique_ptr so that it can be destroyed while the sheet is still on the stack.
    auto browser = std::make_unique<Browser>(stack.nav);
    FtpActionsViewController* sheet = open(browser.get(), false, false);
    browser.reset();
    // The sheet does not keep the old address: its delegate reads as null once the browser is
    // gone.
    EXPECT_EQ(sheet->delegate(), nullptr);
    // With both flags off, row 1 is "Check All Files". With nobody to call, the tap does nothing,
    // and the sheet stays because closing it is the browser's part.
    tapRow(sheet->tableView(), 1);
    EXPECT_EQ(top(), sheet);
}

} // namespace
