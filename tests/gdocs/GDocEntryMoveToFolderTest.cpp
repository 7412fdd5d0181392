// The Google Docs folder picker over a stand-in document list: it opens on the folders it was
// given, walks folders with its own listings (only folders, only top-level ones at the top),
// reports the folder chosen with the path it was listed in, and a listing the user walked away
// from changes nothing.
#include "gdocs/GDocEntryMoveToFolderViewController.h"

#include "EntryTitles.h"
#include "StubDocList.h"
#include "remote/RemoteScreenFixture.h"

#include "app/TessadriveAlert.h"
#include "core/ImageResources.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

#include <QPointer>

namespace {

using gdocs::GoogleDocsEntry;
using gdocs::GoogleDocsError;
using gdocstest::StubDocList;
using gdocstest::titles;
using remotetest::RemoteScreenTest;

// Stands for the details screen: notes each choice where the test reads it after the screen has
// gone with the picker.
class Details : public ui::ViewController, public GDocEntryMoveToFolderDelegate {
public:
    explicit Details(QStringList* chosen)
        : chosen(chosen)
    {
    }
    void moveToFolder(const std::optional<GoogleDocsEntry>& folder, const QList<GoogleDocsEntry>& level) override
    {
        *chosen << (folder ? folder->title : QStringLiteral("(top)")) + " in [" + titles(level).join('/') + "]";
    }
    QStringList* chosen;
};

class PickerTest : public RemoteScreenTest {
protected:
    void SetUp() override
    {
        RemoteScreenTest::SetUp();
        // A top level with two folders and a document; A holds B and a document, B holds C.
        a = docs.add("folder", "A");
        docs.add("folder", "Z");
        docs.add("document", "Top memo");
        b = docs.add("folder", "B", {a.resourceId});
        docs.add("document", "In A", {a.resourceId});
        c = docs.add("folder", "C", {b.resourceId});
    }
    // The picker over the browser and the details screen, on the level the browser showed.
    GDocEntryMoveToFolderViewController* open(const QList<GoogleDocsEntry>& level, const QList<GoogleDocsEntry>& folders)
    {
        push(new ui::ViewController); // the browser
        details = new Details(&chosen);
        push(details);
        auto* picker = new GDocEntryMoveToFolderViewController([this]() -> gdocs::DocListService& { return docs; });
        picker->setFoldersLevelArray(level);
        picker->setGoogleFoldersArray(folders);
        picker->setDelegate(details);
        push(picker);
        return picker;
    }
    static QString rowText(GDocEntryMoveToFolderViewController* picker, int row)
    {
        ui::TableViewCell* cell = picker->tableView()->cellForRowAtIndexPath({0, row});
        if (auto* folder = qobject_cast<GoogleDocsTableViewCell*>(cell))
            return folder->m_docNameLabel()->text();
        return cell ? cell->textLabel()->text() : QStringLiteral("(no cell)");
    }
    static QStringList rows(GDocEntryMoveToFolderViewController* picker)
    {
        QStringList out;
        for (int row = 0; row < picker->tableView()->numberOfRowsInSection(0); ++row)
            out << rowText(picker, row);
        return out;
    }
    // Taps the row and waits for its listing to end.
    void walk(GDocEntryMoveToFolderViewController* picker, int row)
    {
        tapRow(picker->tableView(), row);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !picker->isListing(); }));
        testsupport::processEvents();
    }
    static void tapMoveButton(GDocEntryMoveToFolderViewController* picker, int row)
    {
        ui::TableViewCell* cell = picker->tableView()->cellForRowAtIndexPath({0, row});
        ASSERT_NE(cell, nullptr);
        auto* folder = qobject_cast<GoogleDocsTableViewCell*>(cell);
        QWidget* button = folder ? static_cast<QWidget*>(folder->m_downloadButton()) : cell->accessoryView();
        ASSERT_NE(button, nullptr);
        testsupport::tap(button);
        testsupport::processEvents();
    }

    StubDocList docs;
    GoogleDocsEntry a, b, c;
    QPointer<Details> details;
    QStringList chosen;
};

TEST_F(PickerTest, ItOpensOnTheGivenFoldersWithoutARequest)
{
    GDocEntryMoveToFolderViewController* picker = open({a}, {b});
    EXPECT_TRUE(docs.log.isEmpty());
    EXPECT_EQ(picker->lbTitle()->text(), "Select Folder");
    EXPECT_EQ(picker->mbBarButtonBack()->title(), "Back");
    EXPECT_EQ(rows(picker), (QStringList{"..", "B"}));
    ui::TableViewCell* up = picker->tableView()->cellForRowAtIndexPath({0, 0});
    EXPECT_EQ(up->accessoryView(), nullptr) << "\"..\" has no move button";
    auto* folder = qobject_cast<GoogleDocsTableViewCell*>(picker->tableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->m_docTypeLabel()->text(), "folder");
    EXPECT_EQ(folder->m_docStarLabel()->text(), QString(QChar(0x2606)));
    EXPECT_EQ(folder->m_downloadButton()->imageForState(ui::ControlStateNormal).bitmap(),
              Operations::iphoneIpadImageNamed("MoveToFolder").bitmap());

    // The opener's lists are copies: the walk leaves them.
    const QList<GoogleDocsEntry> given = {a};
    walk(picker, 0);
    EXPECT_EQ(given.size(), 1);
    EXPECT_EQ(picker->foldersLevelArray().size(), 0);
}

TEST_F(PickerTest, RootReportsTheTopWithAnEmptyPathAndItsRowItselfDoesNothing)
{
    GDocEntryMoveToFolderViewController* picker = open({}, {a, docs.add("folder", "Z2")});
    EXPECT_EQ(rows(picker), (QStringList{"Root", "A", "Z2"}));
    tapRow(picker->tableView(), 0);
    EXPECT_TRUE(docs.log.isEmpty());
    EXPECT_EQ(top(), picker);
    tapMoveButton(picker, 0);
    EXPECT_EQ(chosen, QStringList{"(top) in []"});
    EXPECT_EQ(stack.nav->viewControllers().size(), 2) << "back at the browser, the details gone too";
}

TEST_F(PickerTest, GoingUpListsTheParentUnderItsTitleAndTheTopUnderGoogleDocs)
{
    docs.rootListsEverything = true;
    GDocEntryMoveToFolderViewController* picker = open({a, b}, {c});
    walk(picker, 0);
    EXPECT_EQ(docs.log, QStringList{"GET " + a.resourceId});
    EXPECT_EQ(picker->lbTitle()->text(), "A");
    // Inside a folder every folder it holds, never a document.
    EXPECT_EQ(rows(picker), (QStringList{"..", "B"}));

    walk(picker, 0);
    EXPECT_EQ(docs.log.last(), "GET root");
    EXPECT_EQ(picker->lbTitle()->text(), "Google Docs");
    // At the top only what lies in no folder, though the service sent more.
    EXPECT_EQ(rows(picker), (QStringList{"Root", "A", "Z"}));

    walk(picker, 1);
    EXPECT_EQ(picker->lbTitle()->text(), "A");
    EXPECT_EQ(rows(picker), (QStringList{"..", "B"}));
}

TEST_F(PickerTest, AMoveReportsThePathOfTheListingTheFolderWasShownIn)
{
    GDocEntryMoveToFolderViewController* picker = open({}, {a});
    walk(picker, 1); // into A
    walk(picker, 1); // into B
    EXPECT_EQ(rows(picker), (QStringList{"..", "C"}));
    tapMoveButton(picker, 1);
    EXPECT_EQ(chosen, QStringList{"C in [A/B]"});
    EXPECT_EQ(stack.nav->viewControllers().size(), 2);
}

TEST_F(PickerTest, AFailedListingSaysWhyAndLeavesTheWayBackUp)
{
    const struct {
        GoogleDocsError error;
        QString message;
    } cases[] = {
        {{GoogleDocsError::SignInRefused, 403, "403 BadAuthentication"},
         "Authentication error.\nGo to <Actions>/<Google Accounts> to change the password."},
        {{GoogleDocsError::HTTPStatus, 500, "500 Internal Server Error"}, "Listing failed: 500 Internal Server Error"},
    };
    for (const auto& c : cases) {
        GDocEntryMoveToFolderViewController* picker = open({}, {a});
        docs.failNext("GET " + a.resourceId, c.error);
        walk(picker, 1);
        const QList<ui::AlertView*> alerts = shownAlerts();
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts.first()->message(), c.message);
        answerAlert("OK");
        EXPECT_EQ(rows(picker), QStringList{".."});
        EXPECT_EQ(picker->lbTitle()->text(), "A");
        walk(picker, 0);
        EXPECT_EQ(rows(picker), (QStringList{"Root", "A", "Z"}));
        stack.nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

TEST_F(PickerTest, ALateListingAfterCancelOrAfterThePickerWentChangesNothing)
{
    // The row chosen as a tap chooses it, the listing's answer still to come.
    QPointer<GDocEntryMoveToFolderViewController> picker = open({}, {a});
    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), {0, 1});
    ASSERT_TRUE(picker->isListing());
    QList<ui::AlertView*> alerts = shownAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first()->title(), "Getting document list");
    ASSERT_EQ(alerts.first()->buttonTitleAtIndex(0), "Cancel");
    picker->alertViewClickedButtonAtIndex(*alerts.first(), 0);
    EXPECT_FALSE(picker->isListing());
    EXPECT_EQ(docs.cancelled, 1);
    EXPECT_TRUE(testsupport::waitUntil([&] { return backAtTheRoot(); }));
    testsupport::processEvents();
    EXPECT_EQ(alertsOnScreen(), 0);
    if (picker) {
        EXPECT_EQ(titles(picker->googleFoldersArray()), QStringList{"A"});
    }
    EXPECT_TRUE(chosen.isEmpty());

    // The picker taken off the stack by other means while it lists: its listing goes with it,
    // and so does the busy alert that stood for it.
    picker = open({}, {a});
    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), {0, 1});
    ASSERT_TRUE(picker->isListing());
    stack.nav->popToRootViewControllerAnimated(false);
    EXPECT_EQ(docs.cancelled, 2);
    testsupport::processEvents();
    if (picker) {
        EXPECT_EQ(titles(picker->googleFoldersArray()), QStringList{"A"});
    }
    EXPECT_EQ(alertsOnScreen(), 0);
    EXPECT_TRUE(TessadriveAlert::sharedTessadriveAlert().shouldAutorotate());
}

} // namespace
