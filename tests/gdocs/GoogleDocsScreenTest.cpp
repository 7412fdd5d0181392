// The Google Docs browser screen over a stand-in document list: what its rows show, the edit
// mode's "Add New Folder" row and deletes, Back, and previews.
#include "EntryTitles.h"
#include "StubDocList.h"

#include "app/TessadriveAlert.h"
#include "BrowserSettled.h"
#include "gdocs/GDocEntryDetailsViewController.h"
#include "gdocs/ImportGoogleDocsViewController.h"
#include "hub/HubFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "remote/NewWebDavFolderViewController.h"
#include "support/EventLoop.h"

#include <QFile>

namespace {

using gdocs::GoogleDocsEntry;
using gdocstest::StubDocList;
using gdocstest::titles;

// Drives the Google Docs browser by calling its table, button and alert handlers directly, then
// compares what the screen and its model hold with the request log that StubDocList keeps. A test
// fills docs first, because the browser lists the root as soon as it is pushed. openBrowser then
// signs in an account, pushes the screen and waits for its queue; openInWork builds a nested
// folder and enters it. The other helpers go through the screen pointer, so they work only after
// one of these two has run. Tests clear docs.log before the step they measure, so counts cover
// that step alone.
class GoogleDocsScreenTest : public hubtest::HubTest {
protected:
    ImportGoogleDocsViewController& openBrowser()
    {
        // The password is set and saved before the screen gets the record, since opening the
        // screen is what sends login and password to the service.
        Accounts* record = account("Google Docs", "ann@example.com", 0, "Ann");
        record->setPassword("secret");
        save();
        // The function hands out the fixture's own docs by reference, so the screen lists the
        // entries a test added and its requests land in the log the test reads.
        auto* browser = new ImportGoogleDocsViewController([this]() -> gdocs::DocListService& { return docs; });
        browser->setAccount(record);
        nav->pushViewController(browser, true);
        // Must be set before settle(), which waits on this pointer.
        screen = browser;
        settle();
        return *browser;
    }
    // The folder "Work" holding the folder "Inner" and the document "Memo", entered.
    ImportGoogleDocsViewController& openInWork()
    {
        // The id is copied out as a string, so it does not depend on the returned reference
        // surviving the next add. It serves as the parent of both children and later as the "GET
        // <id>" line of the log.
        work = docs.add("folder", "Work").resourceId;
        docs.add("folder", "Inner", {work});
        docs.add("document", "Memo", {work});
        ImportGoogleDocsViewController& browser = openBrowser();
        // At the top level there is no ".." row, so row 0 of the folder section is "Work" itself.
        select(0, 0);
        settle();
        return browser;
    }
    // The queue has run out and the busy alert is down.
    void settle() { ASSERT_TRUE(gdocstest::settled(screen)) << docs.log.join('\n').toStdString(); }
    // Asks the screen for the cell as the table would. The cast gives null for a row drawn with
    // another cell class, so callers check before they read the labels.
    GoogleDocsTableViewCell* cellAt(int section, int row)
    {
        return qobject_cast<GoogleDocsTableViewCell*>(
            screen->tableViewCellForRowAtIndexPath(*screen->tableView(), ui::indexPathForRow(row, section)));
    }
    // Reads the plain text label instead of the Google Docs labels, which suits rows such as ".."
    // and "Add New Folder".
    QString textAt(int section, int row)
    {
        return screen->tableViewCellForRowAtIndexPath(*screen->tableView(), ui::indexPathForRow(row, section))
            ->textLabel()
            ->text();
    }
    // Delivers pending events but does not wait for requests; a selection that enters a folder
    // needs settle() after it.
    void select(int section, int row)
    {
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), ui::indexPathForRow(row, section));
        testsupport::processEvents();
    }

    // Null when something else is on top. It looks again on each call, so a test need not keep a
    // pointer to a details screen that has been cancelled.
    GDocEntryDetailsViewController* detailsOnTop() const
    {
        return qobject_cast<GDocEntryDetailsViewController*>(nav->topViewController());
    }

    StubDocList docs;
    // A QPointer turns null when the browser is destroyed, so it does not dangle after the screen
    // is popped.
    QPointer<ImportGoogleDocsViewController> screen;
    // The resource id of "Work", filled by openInWork and empty in the tests that do not call it.
    QString work;
};

TEST_F(GoogleDocsScreenTest, RowsShowStarKindTitleAndTheAccountSignsTheService)
{
    docs.add("folder", "Projects");
    // The dates fall in the order of adding, so the newest entry is also the first added and the
    // expected rows are the same by either order.
    docs.add("document", "Starred notes", {}, "2021-02-01T00:00:00Z", true);
    docs.add("spreadsheet", "Budget", {}, "2021-01-01T00:00:00Z");
    ImportGoogleDocsViewController& browser = openBrowser();
    EXPECT_EQ(docs.login, "ann@example.com");
    EXPECT_EQ(docs.password, "secret");
    // Opening lists the root once and sends nothing else that the stub logs.
    EXPECT_EQ(docs.log, QStringList{"GET root"});
    EXPECT_EQ(browser.m_titleLabel()->text(), "Google Docs");
    EXPECT_EQ(browser.tableViewTitleForHeaderInSection(*browser.tableView(), 0), "Folders");
    EXPECT_EQ(browser.tableViewTitleForHeaderInSection(*browser.tableView(), 1), "Documents");

    // U+2605 is the filled star and U+2606 the outlined one, so just "Starred notes" expects the
    // filled form.
    const struct {
        int section, row;
        const char* name;
        const char* kind;
        QChar star;
    } rows[] = {
        {0, 0, "Projects", "folder", QChar(0x2606)},
        {1, 0, "Starred notes", "document", QChar(0x2605)},
        {1, 1, "Budget", "spreadsheet", QChar(0x2606)},
    };
    for (const auto& r : rows) {
        GoogleDocsTableViewCell* cell = cellAt(r.section, r.row);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->reuseIdentifier(), "GoogleDocsCellIdentifier");
        EXPECT_EQ(cell->m_docNameLabel()->text(), r.name);
        EXPECT_EQ(cell->m_docTypeLabel()->text(), r.kind);
        EXPECT_EQ(cell->m_docStarLabel()->text(), QString(r.star)) << r.name;
        // Only the presence of a date is checked; its wording is left open.
        EXPECT_FALSE(cell->m_docCreatedLabel()->text().isEmpty());
    }
}

TEST_F(GoogleDocsScreenTest, EditModeAddsTheNewFolderRowAndOnlyAFolderDeleteAsksFirst)
{
    ImportGoogleDocsViewController& browser = openInWork();
    EXPECT_EQ(browser.m_titleLabel()->text(), "Work");
    EXPECT_EQ(textAt(0, 0), "..");

    browser.editButtonClicked();
    EXPECT_EQ(browser.mbBarButtonEdit()->title(), "Done");
    // One row for "..", one for "Inner" and one for "Add New Folder" make 3, which puts the insert
    // row at index 2.
    EXPECT_EQ(browser.tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(textAt(0, 2), "Add New Folder");
    EXPECT_EQ(browser.tableViewEditingStyleForRowAtIndexPath(*browser.tableView(), ui::indexPathForRow(2, 0)),
              ui::TableViewCellEditingStyle::Insert);
    // The ".." row is not an entry and must stay out of editing, or it would offer a delete.
    EXPECT_FALSE(browser.tableViewCanEditRowAtIndexPath(*browser.tableView(), ui::indexPathForRow(0, 0)));
    select(0, 2);
    EXPECT_NE(qobject_cast<NewWebDavFolderViewController*>(nav->topViewController()), nullptr);
    // Leaves the new folder screen without creating anything, so the row numbers used below still
    // hold.
    nav->popViewControllerAnimated(false);
    testsupport::processEvents();

    // A document goes at once.
    docs.log.clear();
    browser.tableViewCommitEditingStyle(*browser.tableView(), ui::TableViewCellEditingStyle::Delete,
                                        ui::indexPathForRow(0, 1));
    settle();
    EXPECT_TRUE(hubtest::alertsOnScreen().isEmpty());
    // The delete comes first and one further request follows it. The size is asserted so that
    // at(0) cannot run on an empty log.
    ASSERT_EQ(docs.log.size(), 2);
    EXPECT_TRUE(docs.log.at(0).startsWith("DELETE document:"));

    // A folder asks; NO sends nothing, YES deletes it.
    docs.log.clear();
    // Index 0 is NO and index 1 confirms. The log is cleared before the loop and not inside it, so
    // the two lines counted afterwards are the sum of both answers: none for NO, two for YES.
    for (int answer : {0, 1}) {
        browser.tableViewCommitEditingStyle(*browser.tableView(), ui::TableViewCellEditingStyle::Delete,
                                            ui::indexPathForRow(1, 0));
        const QList<ui::AlertView*> alerts = hubtest::alertsOnScreen();
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts.first()->title(), "Delete Folder ?");
        EXPECT_EQ(alerts.first()->message(), "Delete the Folder \"Inner\"?");
        EXPECT_EQ(alerts.first()->buttonTitleAtIndex(0), "NO");
        // The handler is called directly and the alert is then dismissed with the same index, so
        // the next pass again finds exactly one alert on screen.
        browser.alertViewClickedButtonAtIndex(*alerts.first(), answer);
        alerts.first()->dismissWithClickedButtonIndex(answer, false);
        settle();
    }
    ASSERT_EQ(docs.log.size(), 2);
    EXPECT_TRUE(docs.log.at(0).startsWith("DELETE folder:"));
    // The model's array holds real folders and not the ".." row, so it is empty once "Inner" is
    // gone.
    EXPECT_EQ(browser.model()->googleFoldersArray().size(), 0);
}

TEST_F(GoogleDocsScreenTest, DetailsOpenFromADocumentAFolderInEditModeAndAFoldersTypeButton)
{
    ImportGoogleDocsViewController& browser = openInWork();

    select(1, 0);
    GDocEntryDetailsViewController* details = detailsOnTop();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->importDoc().title, "Memo");
    // The details get both the path down to the open folder, here "Work", and the folders inside
    // it, here "Inner".
    EXPECT_EQ(titles(details->foldersLevelArray()), QStringList{"Work"});
    EXPECT_EQ(titles(details->googleFoldersArray()), QStringList{"Inner"});
    // The cast converts the browser to its delegate base, so both sides of the comparison have the
    // same pointer type.
    EXPECT_EQ(details->delegate(), static_cast<GDocEntryDetailsDelegate*>(&browser));
    EXPECT_EQ(details->account(), browser.account());
    EXPECT_EQ(browser.model()->importDoc()->title, "Memo");
    details->cancel();
    testsupport::processEvents();

    // A folder's type button opens its details; its row enters it outside the edit mode only.
    auto* inner = qobject_cast<GoogleDocsTableViewCell*>(browser.tableView()->cellForRowAtIndexPath(ui::indexPathForRow(1, 0)));
    ASSERT_NE(inner, nullptr);
    testsupport::tap(inner->m_docTypeButton());
    testsupport::processEvents();
    ASSERT_NE(detailsOnTop(), nullptr);
    EXPECT_EQ(detailsOnTop()->importDoc().title, "Inner");
    detailsOnTop()->cancel();
    testsupport::processEvents();
    browser.editButtonClicked();
    // The same row that enters "Inner" in normal mode opens its details in edit mode.
    select(0, 1);
    ASSERT_NE(detailsOnTop(), nullptr);
    EXPECT_EQ(detailsOnTop()->importDoc().title, "Inner");
    EXPECT_EQ(browser.model()->importDoc()->title, "Memo") << "a folder's details leave the entry the queue works on";
    // The whole log of the test: the root and "Work". Opening and cancelling details three times
    // sent nothing.
    EXPECT_EQ(docs.log, (QStringList{"GET root", "GET " + work}));
}

TEST_F(GoogleDocsScreenTest, AStarLeftWithBackReachesNeitherTheServiceNorTheListedEntry)
{
    docs.add("document", "Memo");
    ImportGoogleDocsViewController& browser = openBrowser();
    docs.log.clear();
    select(1, 0);
    ASSERT_NE(detailsOnTop(), nullptr);
    // The tap changes the star in the details alone; cancel() must drop it without touching the
    // listed entry or the model's current one.
    testsupport::tap(detailsOnTop()->m_btnStar());
    detailsOnTop()->cancel();
    testsupport::processEvents();
    EXPECT_TRUE(docs.log.isEmpty());
    EXPECT_FALSE(browser.model()->googleDocsArray().at(0).starred);
    EXPECT_FALSE(browser.model()->importDoc()->starred);

    // A later rename sends the star as the service has it.
    select(1, 0);
    detailsOnTop()->mtfName()->setText("Memo 2");
    // The test reports the edit itself after setting the text, then done() submits it.
    detailsOnTop()->valueChanged();
    detailsOnTop()->done();
    settle();
    ASSERT_EQ(docs.log.size(), 2);
    EXPECT_TRUE(docs.log.at(0).startsWith("PUT document:1 Memo 2 unstarred")) << docs.log.at(0).toStdString();
    EXPECT_EQ(browser.model()->googleDocsArray().at(0).title, "Memo 2");

    // Delete from the details: at once, and the browser is on top again.
    docs.log.clear();
    select(1, 0);
    GDocEntryDetailsViewController* details = detailsOnTop();
    ASSERT_NE(details, nullptr);
    // Row 3 of the first section is the delete row, as the DELETE line below confirms. No alert is
    // answered here, since a document goes without asking.
    details->tableViewDidSelectRowAtIndexPath(*details->tableView(), ui::indexPathForRow(3, 0));
    settle();
    EXPECT_EQ(nav->topViewController(), &browser);
    ASSERT_FALSE(docs.log.isEmpty());
    EXPECT_TRUE(docs.log.at(0).startsWith("DELETE document:1")) << docs.log.at(0).toStdString();
    EXPECT_TRUE(browser.model()->googleDocsArray().isEmpty());
}

TEST_F(GoogleDocsScreenTest, BackFromThreeLevelsDownLeavesTheScreenAtOnce)
{
    const QString a = docs.add("folder", "A").resourceId;
    const QString b = docs.add("folder", "B", {a}).resourceId;
    docs.add("folder", "C", {b});
    ImportGoogleDocsViewController& browser = openBrowser();
    for (const char* title : {"A", "B", "C"}) {
        // Below the top level row 0 is "..", so the first folder moves to row 1: "A" is row 0 of
        // the root, "B" row 1 of "A" and "C" row 1 of "B".
        select(0, browser.model()->isTopLevel() ? 0 : 1);
        settle();
        EXPECT_EQ(browser.m_titleLabel()->text(), title);
    }
    // Taken after the descent, so an equal count later proves that Back does not list the parent
    // folders on its way out.
    const qsizetype sent = docs.log.size();
    browser.backClicked();
    testsupport::processEvents();
    // One controller left means the browser itself is gone, not just one folder level. The browser
    // reference must not be used from here on.
    EXPECT_EQ(nav->viewControllers().size(), 1);
    EXPECT_EQ(docs.log.size(), sent);
}

TEST_F(GoogleDocsScreenTest, APreviewOpensADocumentsPageAndAStoredFileFetchedWithTheAccount)
{
    // The dates fall from March to January, so the three entries are listed at 0, 1 and 2 in the
    // order they are added. Each link is set before the next add, while the returned reference is
    // fresh.
    GoogleDocsEntry& page = docs.add("document", "Letter", {}, "2021-03-01T00:00:00Z");
    page.alternateLink = QUrl("http://docs.test/Doc?id=1");
    GoogleDocsEntry& stored = docs.add("pdf", "scan.pdf", {}, "2021-02-01T00:00:00Z");
    stored.contentSrc = QUrl("http://docs.test/content/pdf:2");
    GoogleDocsEntry& bare = docs.add("file", "nothing.bin", {}, "2021-01-01T00:00:00Z");
    Q_UNUSED(bare);
    ImportGoogleDocsViewController& browser = openBrowser();
    docs.log.clear();
    requests.clear();

    browser.previewDocument(browser.model()->googleDocsArray().at(0));
    // A document's page is requested at once, without a fetch through the service, so there is
    // nothing to wait for and docs.log stays empty.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).screen, LibraryScreen::GoogleWebViewController);
    EXPECT_EQ(requests.at(0).urlRequest->url, QUrl("http://docs.test/Doc?id=1"));
    EXPECT_TRUE(requests.at(0).urlRequest->headers.isEmpty());
    EXPECT_TRUE(docs.log.isEmpty());

    requests.clear();
    browser.previewDocument(browser.model()->googleDocsArray().at(1));
    // A stored file is first fetched through the service, so the request to show it arrives later
    // and has to be waited for.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !requests.isEmpty(); }));
    EXPECT_EQ(docs.log, QStringList{"GET http://docs.test/content/pdf:2"});
    const QUrl local = requests.at(0).m_url;
    EXPECT_TRUE(local.isLocalFile());
    // The local copy keeps the extension of the entry.
    EXPECT_TRUE(local.toLocalFile().endsWith(".pdf"));
    QFile file(local.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "bytes of http://docs.test/content/pdf:2");

    // Without the address it needs, nothing opens.
    requests.clear();
    browser.previewDocument(browser.model()->googleDocsArray().at(2));
    testsupport::processEvents();
    EXPECT_TRUE(requests.isEmpty());
}

} // namespace
