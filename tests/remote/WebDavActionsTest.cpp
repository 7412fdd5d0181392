// The actions sheet: its rows for each pair of flags, and a tapped row reaching exactly one
// method of the browser that opened it.
#include "remote/WebDavActionsViewController.h"

#include "remote/RemoteScreenFixture.h"

#include "app/UIImageOperations.h"
#include "core/ImageResources.h"
#include "core/SettingsKeysThemes.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

#include <QPointer>

namespace {

using remotetest::RemoteScreenTest;
using remotetest::rowTexts;

// As a browser answers: it takes the sheet off the stack first, then notes what it was asked.
class Browser : public QObject, public WebDavActionsDelegate {
public:
    // The navigation controller is borrowed, not owned, and answer() pops it, so it has to outlive
    // this object.
    explicit Browser(ui::NavigationController* nav)
        : nav(nav)
    {
    }
    QStringList calls;

    void webDavCreateFolder() override { answer("webDavCreateFolder"); }
    void webDavSelectAll() override { answer("webDavSelectAll"); }
    void webDavUnSelectAll() override { answer("webDavUnSelectAll"); }
    void webDavDownloadSelected() override { answer("webDavDownloadSelected"); }
    void webDavUploadHire() override { answer("webDavUploadHire"); }
    void webDavDeleteSelected() override { answer("webDavDeleteSelected"); }
    void webDavMoveSelected() override { answer("webDavMoveSelected"); }

private:
    // The pop comes while the sheet is still dealing with its tap, so the sheet has to bear being
    // taken off the stack in the middle of its call to the delegate. The call is noted afterwards,
    // so a name in the list also means that the pop has returned.
    void answer(const char* method)
    {
        nav->popViewControllerAnimated(false);
        calls << QString::fromLatin1(method);
    }
    ui::NavigationController* nav;
};

TEST(WebDavActionRows, EachPairOfFlagsGivesItsRowsInOrder)
{
    // Each expected string is a row's name and the name of its picture, joined by a bar, which is
    // the form rowTexts() gives.
    struct Case {
        bool isSelected;
        bool isUploadAvailable;
        QStringList rows;
    };
    // The two flags act independently. Upload puts one row in second place, and a selection
    // appends four rows after "Check All Files". That gives 2 rows with neither flag, 3 with
    // upload, 6 with a selection and 7 with both.
    const QList<Case> cases = {
        {false, false, {"Create New Folder|NewFolder", "Check All Files|checkAll"}},
        {false, true, {"Create New Folder|NewFolder", "Upload Here|upload", "Check All Files|checkAll"}},
        {true, false,
         {"Create New Folder|NewFolder", "Check All Files|checkAll", "Uncheck All Files|uncheckAll",
          "Download Selected Files|download", "Move Sel. To Folder|MoveToFolder", "Delete Selected Files|trash_can"}},
        {true, true,
         {"Create New Folder|NewFolder", "Upload Here|upload", "Check All Files|checkAll", "Uncheck All Files|uncheckAll",
          "Download Selected Files|download", "Move Sel. To Folder|MoveToFolder", "Delete Selected Files|trash_can"}},
    };
    for (const Case& c : cases) {
        // The four cases share the same assertions, so the flags are put into the failure message
        // to tell which case broke.
        SCOPED_TRACE(testing::Message() << "selected " << c.isSelected << ", upload " << c.isUploadAvailable);
        const QList<WebDavActionRow> rows = webDavActionRows(c.isSelected, c.isUploadAvailable);
        EXPECT_EQ(rowTexts(rows), c.rows);
        // Every row's picture is one the program has.
        for (const WebDavActionRow& row : rows)
            EXPECT_FALSE(Operations::iphoneIpadImageNamed(row.image).isNull()) << row.image.toStdString();
    }
}

class WebDavActionsTest : public RemoteScreenTest {
protected:
    // The flags and the delegate are set before the push because the rows are built once from the
    // flags, and a flag set later leaves them as they are. A null delegate is allowed.
    WebDavActionsViewController* open(WebDavActionsDelegate* delegate, bool isSelected, bool isUploadAvailable)
    {
        auto* sheet = new WebDavActionsViewController;
        sheet->setDelegate(delegate);
        sheet->setIsSelected(isSelected);
        sheet->setIsUploadAvailable(isUploadAvailable);
        push(sheet);
        return sheet;
    }
};

TEST_F(WebDavActionsTest, TheSheetShowsItsRowsInTheRemoteServiceTheme)
{
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // The library's theme and the services' apart, so that a mix-up shows.
    defaults.setInteger(7, SettingsKeys::CurrentThemeKey);
    defaults.setInteger(2, SettingsKeys::CurrentGoogleThemeKey);
    // The colour is stored as red, green and blue fractions from 0 to 1, so this list is pure
    // blue, the same as QColor::fromRgbF(0, 0, 1) in the check of the cells below.
    defaults.setObject(QVariantList{0.0, 0.0, 1.0}, SettingsKeys::CustomGoogleText1Color);
    WebDavActionsViewController* sheet = open(nullptr, true, false);

    EXPECT_EQ(sheet->m_topToolBar()->barStyle(), ui::BarStyle::Black);
    const QImage googleTheme = Operations::getCurrentGoogleTheme().bitmap();
    // If both settings gave the same picture, the next check would pass with the wrong theme too,
    // so the test stops here in that case.
    ASSERT_NE(googleTheme, Operations::getCurrentTheme().bitmap());
    EXPECT_EQ(sheet->miv_theme()->image().bitmap(), googleTheme);
    EXPECT_EQ(sheet->lbTitle()->text(), "Actions");
    EXPECT_EQ(sheet->mbBarButtonBack()->title(), "Back");

    ui::TableView* table = sheet->tableView();
    // A selection without upload gives 2 + 4 rows. The test stops on any other count, because the
    // loop below reads actionsArray() by row number.
    ASSERT_EQ(table->numberOfRowsInSection(0), 6);
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        ui::TableViewCell* cell = table->cellForRowAtIndexPath({0, row});
        ASSERT_NE(cell, nullptr);
        const WebDavActionRow& action = sheet->actionsArray().at(row);
        EXPECT_EQ(cell->reuseIdentifier(), "RootFolderCell");
        EXPECT_EQ(cell->textLabel()->text(), action.name);
        EXPECT_EQ(cell->textLabel()->textColor(), QColor::fromRgbF(0, 0, 1));
        EXPECT_EQ(cell->imageView()->image().bitmap(), Operations::iphoneIpadImageNamed(action.image).bitmap());
        // The cast gives null both for a row without an accessory and for one whose accessory is
        // no image view, so one check covers the two before the picture is read.
        auto* accessory = qobject_cast<ui::ImageView*>(cell->accessoryView());
        ASSERT_NE(accessory, nullptr);
        EXPECT_EQ(accessory->image().bitmap(), Operations::iphoneIpadImageNamed("myAccessory").bitmap());
    }

    // Flags set once the rows are built change nothing.
    sheet->setIsUploadAvailable(true);
    // Reloading makes the table count its rows afresh. Six and not seven shows that the count
    // comes from the rows already built and not from the flag just changed.
    table->reloadData();
    EXPECT_EQ(table->numberOfRowsInSection(0), 6);

    tapItem(sheet->m_topToolBar(), sheet->mbBarButtonBack());
    EXPECT_TRUE(backAtTheRoot());
}

TEST_F(WebDavActionsTest, ATappedRowCallsItsOneMethodAndNothingElse)
{
    // The methods stand in the order of the rows with both flags set, so one index serves for the
    // row and for its method: row 1 is "Upload Here" and has to reach webDavUploadHire.
    const QStringList methods = {"webDavCreateFolder",   "webDavUploadHire",       "webDavSelectAll",
                                 "webDavUnSelectAll",    "webDavDownloadSelected", "webDavMoveSelected",
                                 "webDavDeleteSelected"};
    for (int row = 0; row < methods.size(); ++row) {
        SCOPED_TRACE(methods[row].toStdString());
        // A new browser for each row keeps the list of calls down to what this one tap caused.
        Browser browser(stack.nav);
        // The browser's pop destroys the sheet. A QPointer turns null when that happens, so the
        // last check of the loop can ask about the sheet without touching freed memory.
        QPointer<WebDavActionsViewController> sheet = open(&browser, true, true);
        tapRow(sheet->tableView(), row);
        // Comparing the whole list catches a second call as well as a wrong one.
        EXPECT_EQ(browser.calls, QStringList{methods[row]});
        // Deleting asks nothing first: the browser starts at once.
        EXPECT_EQ(alertsOnScreen(), 0);
        EXPECT_TRUE(backAtTheRoot()) << "the browser took the sheet off, and the sheet did not pop another screen";
        EXPECT_FALSE(sheet) << "a sheet taken off is gone";
    }
}

TEST_F(WebDavActionsTest, WithoutADelegateATapLeavesTheSheetOpen)
{
    for (const bool hadOne : {false, true}) {
        SCOPED_TRACE(hadOne ? "its delegate has gone" : "never had one");
        // The browser is held by a unique_ptr so that it can be destroyed while the sheet is still
        // open. In the first round it exists but is not handed to the sheet.
        auto gone = std::make_unique<Browser>(stack.nav);
        WebDavActionsViewController* sheet = open(hadOne ? gone.get() : nullptr, false, false);
        // In the second round this destroys the delegate under an open sheet. The sheet has to
        // notice it by itself, since nobody calls setDelegate(nullptr), and from then on
        // delegate() has to give null.
        gone.reset();
        EXPECT_EQ(sheet->delegate(), nullptr);
        // With both flags off, rows 0 and 1 are all the rows there are: "Create New Folder" and
        // "Check All Files".
        tapRow(sheet->tableView(), 0);
        tapRow(sheet->tableView(), 1);
        EXPECT_EQ(top(), sheet);
        // Nothing has closed the sheet, so it is taken off by hand to let the next round start
        // from the root again.
        stack.nav->popViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

} // namespace
