// The SFTP browser's actions sheet: the family's rows for each pair of flags, and a tapped row
// reaching the SFTP browser's method for it.
#include "SFTP/SftpActionsViewController.h"

#include "remote/RemoteScreenFixture.h"
#include "remote/WebDavActionsViewController.h"

#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QPointer>

namespace {

using remotetest::RemoteScreenTest;
using remotetest::rowTexts;

// Answers both protocols, so that a row sent to the WebDAV browser's method shows. As a browser
// does, it takes the sheet off the stack first.
class Browser : public QObject, public SftpActionsDelegate, public WebDavActionsDelegate {
public:
    // The controller is borrowed and must outlive the browser; the tests pass the fixture's own.
    explicit Browser(ui::NavigationController* nav)
        : nav(nav)
    {
    }
    // The names of the methods called, in order. Comparing the whole list catches a second call as
    // well as a wrong one.
    QStringList calls;

    void sftpCreateFolder() override { answer("sftpCreateFolder"); }
    void sftpSelectAll() override { answer("sftpSelectAll"); }
    void sftpUnSelectAll() override { answer("sftpUnSelectAll"); }
    void sftpDownloadSelected() override { answer("sftpDownloadSelected"); }
    void sftpUploadHire() override { answer("sftpUploadHire"); }
    void sftpDeleteSelected() override { answer("sftpDeleteSelected"); }
    void sftpMoveSelected() override { answer("sftpMoveSelected"); }

    void webDavCreateFolder() override { answer("webDavCreateFolder"); }
    void webDavSelectAll() override { answer("webDavSelectAll"); }
    void webDavUnSelectAll() override { answer("webDavUnSelectAll"); }
    void webDavDownloadSelected() override { answer("webDavDownloadSelected"); }
    void webDavUploadHire() override { answer("webDavUploadHire"); }
    void webDavDeleteSelected() override { answer("webDavDeleteSelected"); }
    void webDavMoveSelected() override { answer("webDavMoveSelected"); }

private:
    void answer(const char* method)
    {
        // Popped without animation, so the sheet leaves the stack inside the tap itself, while the
        // sheet's own code may still be running.
        nav->popViewControllerAnimated(false);
        calls << QString::fromLatin1(method);
    }
    ui::NavigationController* nav;
};

class SftpActionsTest : public RemoteScreenTest {
protected:
    // The delegate may be null, for tests that only look at the rows. The flags are set before the
    // push, and the sheet then belongs to the navigation stack.
    SftpActionsViewController* open(SftpActionsDelegate* delegate, bool isSelected, bool isUploadAvailable)
    {
        auto* sheet = new SftpActionsViewController;
        sheet->setDelegate(delegate);
        sheet->setIsSelected(isSelected);
        sheet->setIsUploadAvailable(isUploadAvailable);
        push(sheet);
        return sheet;
    }
};

// The rows themselves are the family's, checked title by title with the WebDAV sheet.
TEST_F(SftpActionsTest, EachPairOfFlagsShowsTheFamilysRows)
{
    // Two rows are there in each case. An available upload adds one and a selection adds four, so
    // both together give 2 + 1 + 4 = 7.
    const struct {
        bool isSelected;
        bool isUploadAvailable;
        int rows;
    } cases[] = {{false, false, 2}, {false, true, 3}, {true, false, 6}, {true, true, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << c.isSelected << ", upload " << c.isUploadAvailable);
        SftpActionsViewController* sheet = open(nullptr, c.isSelected, c.isUploadAvailable);
        EXPECT_EQ(sheet->lbTitle()->text(), "Actions");
        // The titles are compared with the WebDAV rows for the same flags, so a change to one
        // family member alone fails here. The count after it is asked of the table, which shows
        // that the rows reach the screen too.
        EXPECT_EQ(rowTexts(sheet->actionsArray()), rowTexts(webDavActionRows(c.isSelected, c.isUploadAvailable)));
        EXPECT_EQ(sheet->tableView()->numberOfRowsInSection(0), c.rows);
        // Leaving by the Back button also clears the stack for the next pair of flags.
        tapItem(sheet->m_topToolBar(), sheet->mbBarButtonBack());
        EXPECT_TRUE(backAtTheRoot());
    }
}

TEST_F(SftpActionsTest, ATappedRowCallsTheSftpMethodOnly)
{
    // The order is that of the sheet's rows with both flags set, because the index in this list is
    // used as the row to tap. A row added or moved in the sheet needs the same change here.
    const QStringList methods = {"sftpCreateFolder",   "sftpUploadHire",       "sftpSelectAll",
                                 "sftpUnSelectAll",    "sftpDownloadSelected", "sftpMoveSelected",
                                 "sftpDeleteSelected"};
    for (int row = 0; row < methods.size(); ++row) {
        SCOPED_TRACE(methods[row].toStdString());
        // A new browser for each row starts with no calls, so one name is the whole expected list.
        Browser browser(stack.nav);
        // The tap destroys the sheet, so a plain pointer would dangle by the last check; the
        // QPointer turns null.
        QPointer<SftpActionsViewController> sheet = open(&browser, true, true);
        tapRow(sheet->tableView(), row);
        EXPECT_EQ(browser.calls, QStringList{methods[row]});
        // Deleting asks nothing first: the browser starts at once.
        EXPECT_EQ(alertsOnScreen(), 0);
        EXPECT_TRUE(backAtTheRoot()) << "the browser took the sheet off, and the sheet did not pop another screen";
        EXPECT_FALSE(sheet) << "a sheet taken off is gone";
    }
}

TEST_F(SftpActionsTest, ABrowserGoneFromUnderItsSheetIsNotCalled)
{
    // Held by a unique_ptr so that it can be destroyed while its sheet is still on the stack.
    auto browser = std::make_unique<Browser>(stack.nav);
    SftpActionsViewController* sheet = open(browser.get(), true, false);
    browser.reset();
    // The sheet must notice the loss by itself, since nobody calls setDelegate(nullptr) here. The
    // tap below would otherwise go through a dangling pointer.
    EXPECT_EQ(sheet->delegate(), nullptr);
    tapRow(sheet->tableView(), 0);
    EXPECT_EQ(top(), sheet) << "nothing took the sheet off, and it does not leave by itself";
}

} // namespace
