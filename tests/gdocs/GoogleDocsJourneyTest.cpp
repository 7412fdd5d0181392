// The Google Docs browser against the fake document-list service (tests/support/fake_gdocs.py)
// through the real client: the sign-in and a listing in pages, a wrong password, the queue's
// requests as the service receives them (new folder, rename and star, a refused ETag, a move
// three levels down and out of the old folder, delete), both previews and a thumbnail; and the
// entry details with the folder picker: a rename, a star and a move chosen in the picker.
#include "app/TessadriveAlert.h"
#include "BrowserSettled.h"
#include "gdocs/GDocEntryDetailsViewController.h"
#include "gdocs/GDocEntryMoveToFolderViewController.h"
#include "gdocs/ImportGoogleDocsViewController.h"
#include "hub/HubFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "support/EventLoop.h"
#include "support/FakeGoogleDocs.h"

#include <QFile>
#include <QLineEdit>

namespace {

using gdocs::GoogleDocsEntry;
using testsupport::FakeGoogleDocs;

// A picture as text, which the fake serves as it is given.
const char* const kThumbnailXpm = "/* XPM */\nstatic char *t[] = {\"2 2 1 1\", \". c #FF0000\", \"..\", \"..\"};\n";

// Requests as "METHOD path", sign-ins left out.
QStringList sequence(const QList<FakeGoogleDocs::Request>& requests)
{
    QStringList list;
    // The result keeps the order and number of the requests, so comparing it with an exact list
    // also catches a request too many. A request with method PUT and path /feeds/x would give "PUT
    // /feeds/x".
    for (const auto& r : requests)
        if (r.path != QLatin1String("/accounts/ClientLogin"))
            list << r.method + u' ' + r.path;
    return list;
}

// The fixture joins three parts: the fake service, the real client built on its address, and the
// browser screen pushed onto the navigation stack. The browser works asynchronously, so a test
// calls settle() after starting a sequence and before it reads the fake's log, its entries or the
// alerts.
class GoogleDocsJourneyTest : public hubtest::HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // client that has no service behind it.
        ASSERT_TRUE(fake.isRunning());
        service = gdocs::makeClientDocListService({fake.address(), fake.feedRoot()});
    }
    void TearDown() override
    {
        // The busy alert is reached through a shared accessor rather than the fixture, so a test
        // that stopped in mid-sequence could leave it up for the next one.
        TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
        HubTest::TearDown();
    }
    // Signs in with the given password and returns the browser once its first listing has
    // succeeded or failed. It returns a reference, so it cannot hold an ASSERT itself. One that
    // fails inside settle() ends settle() alone, and the caller goes on.
    ImportGoogleDocsViewController& open(const QString& password = FakeGoogleDocs::kPassword)
    {
        Accounts* record = account("Google Docs", FakeGoogleDocs::kLogin, 0, "Ann");
        record->setPassword(password);
        save();
        // The browser gets the client through a callback that returns a reference, so the service
        // member has to live as long as the browser may use it.
        auto* browser = new ImportGoogleDocsViewController([this]() -> gdocs::DocListService& { return *service; });
        browser->setAccount(record);
        nav->pushViewController(browser, true);
        // This has to be set before settle(), which waits on whatever screen points to. A second
        // open() in the same test redirects it to the new browser.
        screen = browser;
        settle();
        return *browser;
    }
    void settle() { ASSERT_TRUE(gdocstest::settled(screen)); }
    // Looks through the folders first, then the documents, so a folder wins over a document of the
    // same title; no match gives nullptr. The pointer leads into the model's own list, which a
    // later listing can replace. Tests therefore copy the entry when they need it after another
    // request.
    const GoogleDocsEntry* listed(const QString& title) const
    {
        for (const auto* list : {&screen->model()->googleFoldersArray(), &screen->model()->googleDocsArray()})
            for (const GoogleDocsEntry& e : *list)
                if (e.title == title)
                    return &e;
        return nullptr;
    }
    // Taps the folder's row in the level shown.
    void enter(const QString& title)
    {
        const QList<GoogleDocsEntry>& folders = screen->model()->googleFoldersArray();
        int index = 0;
        while (index < folders.size() && folders.at(index).title != title)
            ++index;
        // A title that was not found leaves index equal to the size, and this stops the test
        // before it taps a row that belongs to something else.
        ASSERT_LT(index, folders.size()) << title.toStdString();
        // Inside a folder row 0 leads up, so the first folder, index 0, is at row 1. At the top
        // level there is no such row and index and row are the same.
        const int row = index + (screen->model()->isTopLevel() ? 0 : 1);
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), ui::indexPathForRow(row, 0));
        settle();
        ASSERT_EQ(screen->m_titleLabel()->text(), title);
    }

    // Members are destroyed in reverse order, so the client goes before the fake it talks to. The
    // QPointer turns null by itself if the navigation stack deletes the browser.
    FakeGoogleDocs fake;
    std::unique_ptr<gdocs::DocListService> service;
    QPointer<ImportGoogleDocsViewController> screen;
};

TEST_F(GoogleDocsJourneyTest, SignsInListsEveryPageAndAWrongPasswordSaysSo)
{
    // Five entries follow: one folder, three named documents and a bare one. At two to a page they
    // come as 2, 2 and 1, which makes three listing requests.
    fake.setPageSize(2);
    fake.addFolder("Projects");
    for (const char* title : {"a", "b", "c"})
        fake.add({.title = title});
    fake.add({.noKind = true, .noTitle = true});
    // Cleared before the browser opens, so that the sign-in is request 0 in the log.
    fake.clearLog();
    ImportGoogleDocsViewController& browser = open();
    EXPECT_EQ(browser.model()->googleDocsArray().size(), 4);
    EXPECT_EQ(browser.model()->googleFoldersArray().size(), 1);
    // An entry without kind or title: "unknown", no name.
    browser.m_sortSegmentedControl()->setSelectedSegmentIndex(1);
    // Sorted by name, the empty title comes before "a", which puts the bare entry at row 0 of the
    // document section.
    browser.toggleSortCriteria();
    auto* bare = qobject_cast<GoogleDocsTableViewCell*>(
        browser.tableViewCellForRowAtIndexPath(*browser.tableView(), ui::indexPathForRow(0, 1)));
    EXPECT_EQ(bare->m_docTypeLabel()->text(), "unknown");
    EXPECT_EQ(bare->m_docNameLabel()->text(), "");
    const QList<FakeGoogleDocs::Request> requests = fake.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests.at(0).service, "writely");
    // Requests 1 to 3 are the three pages. Their path is the same, so the count is what shows that
    // the client went on to the end.
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(requests.at(i).path, "/feeds/default/private/full/root/contents");
        EXPECT_EQ(requests.at(i).auth, "ok");
    }
    EXPECT_TRUE(hubtest::takeAlertMessages().isEmpty());

    // A reply cut short names its reason and leaves the table as it was.
    fake.fault("feed", "malformed");
    // The fault is set after the first listing has finished, so this refresh is what meets it,
    // with four documents already in the table to be kept.
    browser.refreshClicked();
    settle();
    const QStringList cut = hubtest::takeAlertMessages();
    ASSERT_EQ(cut.size(), 1);
    EXPECT_TRUE(cut.first().startsWith("Listing failed: ")) << cut.first().toStdString();
    EXPECT_EQ(browser.model()->googleDocsArray().size(), 4);

    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();
    open("wrong");
    EXPECT_EQ(hubtest::takeAlertMessages(),
              QStringList{"Authentication error.\nGo to <Actions>/<Google Accounts> to change the password."});
}

TEST_F(GoogleDocsJourneyTest, TheQueueSendsEachSequenceAndAMoveLeavesTheOldFolder)
{
    // A holds B and B holds C, so C is three levels down. Memo starts in Old, which gives the move
    // a folder to leave; Note lies at the top level.
    const QString a = fake.addFolder("A");
    const QString b = fake.addFolder("B", {a});
    const QString c = fake.addFolder("C", {b});
    const QString old = fake.addFolder("Old");
    const QString memo = fake.add({.title = "Memo", .parents = {old}});
    const QString note = fake.add({.title = "Note"});
    ImportGoogleDocsViewController& browser = open();

    // Rename and star; then the same again after the entry changed on the service.
    fake.clearLog();
    // A copy, because the listing after the update replaces the model's entries. It also carries
    // the ETag from the listing, which the PUT sends as its If-Match.
    GoogleDocsEntry changed = *listed("Note");
    changed.title = "Note 2";
    changed.starred = true;
    browser.updateDocument(changed);
    settle();
    EXPECT_EQ(sequence(fake.requests()), (QStringList{"PUT /feeds/default/private/full/" + note,
                                                      "GET /feeds/default/private/full/root/contents"}));
    EXPECT_FALSE(fake.requests().at(0).ifMatch.isEmpty());
    EXPECT_EQ(fake.entry(note)->title, "Note 2");
    EXPECT_TRUE(fake.entry(note)->starred);

    fake.touch(note);
    // Taken from the browser's last listing, which was made before the touch, so its ETag is out
    // of date and the service answers 412.
    GoogleDocsEntry stale = *listed("Note 2");
    stale.title = "Note 3";
    browser.updateDocument(stale);
    settle();
    const QStringList refused = hubtest::takeAlertMessages();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.first().startsWith("Update failed: ")) << refused.first().toStdString();
    EXPECT_TRUE(refused.first().contains("412"));
    EXPECT_EQ(fake.entry(note)->title, "Note 2");

    // The memo as listed in Old, then the move three levels down: the screen ends in C, the
    // entry there alone.
    enter("Old");
    // Copied before going up, since Memo is not among the top level's entries and the pointer into
    // Old's list would not outlast the next listing.
    const GoogleDocsEntry moving = *listed("Memo");
    browser.model()->goUp();
    settle();
    // Each folder on the way is copied from the level that lists it before the next one is
    // entered. The browser is therefore showing B, not the top level, when the move starts.
    const GoogleDocsEntry folderA = *listed("A");
    enter("A");
    const GoogleDocsEntry folderB = *listed("B");
    enter("B");
    const GoogleDocsEntry folderC = *listed("C");
    ImportGoogleDocsViewController& again = browser;
    fake.clearLog();
    // The last argument is the path to the target, outermost first and without the target itself.
    // A and B plus the target C give the three levels checked below.
    again.moveDocToFolder(folderC, moving, {folderA, folderB});
    settle();
    // The entry is added to C before it is taken out of Old, so a failure between the two would
    // leave it in both folders rather than in none.
    EXPECT_EQ(sequence(fake.requests()),
              (QStringList{"GET /feeds/default/private/full/" + c + "/contents",
                           "POST /feeds/default/private/full/" + c + "/contents",
                           "DELETE /feeds/default/private/full/" + old + "/contents/" + memo,
                           "GET /feeds/default/private/full/" + c + "/contents"}));
    EXPECT_EQ(fake.entry(memo)->parents, QStringList{c});
    EXPECT_EQ(again.m_titleLabel()->text(), "C");
    EXPECT_EQ(again.model()->foldersLevelArray().size(), 3);
    EXPECT_NE(listed("Memo"), nullptr);

    // A new folder in C, then the memo's delete.
    fake.clearLog();
    // No parent is passed: the folder goes into the level shown, which after the move is C.
    again.createNewFolder("Fresh");
    settle();
    EXPECT_EQ(sequence(fake.requests()), (QStringList{"POST /feeds/default/private/full/" + c + "/contents",
                                                      "GET /feeds/default/private/full/" + c + "/contents"}));
    ASSERT_NE(listed("Fresh"), nullptr);
    fake.clearLog();
    again.deleteDocument(*listed("Memo"));
    settle();
    // This DELETE addresses the entry itself, and the entry is gone from the service. The move's
    // DELETE went to the entry under Old's contents and merely took it out of that folder.
    EXPECT_EQ(sequence(fake.requests()), (QStringList{"DELETE /feeds/default/private/full/" + memo,
                                                      "GET /feeds/default/private/full/" + c + "/contents"}));
    EXPECT_FALSE(fake.entry(memo));
    EXPECT_TRUE(hubtest::takeAlertMessages().isEmpty());
}

TEST_F(GoogleDocsJourneyTest, PreviewsAndThumbnailsComeWithTheAccountsAuthorisation)
{
    // The dates fix the rows: newest first, Letter of March is at row 0 and scan.pdf of February
    // at row 1, where the cell below is taken from.
    const QString letter = fake.add({.title = "Letter", .updated = "2021-03-01T00:00:00.000Z"});
    const QString scan = fake.add({.kind = "pdf", .title = "scan.pdf", .data = QByteArray("%PDF-1.4 scan"),
                                   .thumbnail = QByteArray(kThumbnailXpm), .updated = "2021-02-01T00:00:00.000Z"});
    ImportGoogleDocsViewController& browser = open();
    ASSERT_EQ(browser.model()->googleDocsArray().size(), 2);

    // The row asks for the thumbnail; it shows once it came.
    auto cell = [&] {
        // The cell is asked for again at each call, so the wait below sees the picture as soon as
        // the browser has it.
        return qobject_cast<GoogleDocsTableViewCell*>(
            browser.tableViewCellForRowAtIndexPath(*browser.tableView(), ui::indexPathForRow(1, 1)));
    };
    // This first call gives the icon shown before the thumbnail has come. The wait compares sizes,
    // which works because the thumbnail is just two by two pixels.
    const graphics::Image icon = cell()->m_docTypeButton()->imageForState(ui::ControlStateNormal);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return cell()->m_docTypeButton()->imageForState(ui::ControlStateNormal).size() !=
               icon.size();
    }));
    // Starting from false makes the check fail also when no thumbnail was requested at all.
    bool thumbnailAuthorised = false;
    for (const auto& r : fake.requests())
        if (r.path == "/thumbnail/" + scan)
            thumbnailAuthorised = r.auth == "ok";
    EXPECT_TRUE(thumbnailAuthorised);

    // This is the list inherited from the base fixture, holding what was handed over for preview;
    // fake.requests() is the service's log.
    requests.clear();
    browser.previewDocument(*listed("Letter"));
    // A document is previewed by its web address, so the request is there as soon as the call
    // returns. The PDF below is downloaded first and has to be waited for.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).urlRequest->url.path(), "/doc/" + letter);

    requests.clear();
    fake.clearLog();
    browser.previewDocument(*listed("scan.pdf"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !requests.isEmpty(); }));
    // A single request means that the download used the sign-in already made.
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests().at(0).path, "/content/" + scan);
    EXPECT_EQ(fake.requests().at(0).auth, "ok");
    // The PDF reaches the preview as a local file, whose bytes must be those the service sent.
    QFile file(requests.at(0).m_url.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "%PDF-1.4 scan");
}

TEST_F(GoogleDocsJourneyTest, TheDetailsRenameStarAndMoveThroughThePicker)
{
    const QString old = fake.addFolder("Old");
    const QString inner = fake.addFolder("Inner", {old});
    const QString memo = fake.add({.title = "Memo"});
    ImportGoogleDocsViewController& browser = open();
    // The memo is the top level's one document.
    auto detailsOfMemo = [&]() -> GDocEntryDetailsViewController* {
        browser.tableViewDidSelectRowAtIndexPath(*browser.tableView(), ui::indexPathForRow(0, 1));
        // Lets the push take effect before the top controller is read. If that is not the details
        // screen, the cast gives nullptr and the caller's assertion stops the test.
        testsupport::processEvents();
        return qobject_cast<GDocEntryDetailsViewController*>(nav->topViewController());
    };

    // A new name typed and the star, confirmed with Done.
    GDocEntryDetailsViewController* details = detailsOfMemo();
    ASSERT_NE(details, nullptr);
    QLineEdit* edit = details->mtfName()->findChild<QLineEdit*>();
    edit->setFocus();
    // With the old name selected, typing replaces it instead of adding to it.
    edit->selectAll();
    testsupport::typeText(edit, "Memo 2");
    testsupport::tap(details->m_btnStar());
    fake.clearLog();
    details->done();
    // This waits on the browser, not on the details: Done hands the change to the browser's queue,
    // which sends one PUT for both changes and then lists.
    settle();
    EXPECT_EQ(sequence(fake.requests()), (QStringList{"PUT /feeds/default/private/full/" + memo,
                                                      "GET /feeds/default/private/full/root/contents"}));
    EXPECT_EQ(fake.requests().at(0).body.value("title").toString(), "Memo 2");
    EXPECT_TRUE(fake.requests().at(0).body.value("starred").toBool());
    EXPECT_EQ(fake.entry(memo)->title, "Memo 2");
    EXPECT_TRUE(fake.entry(memo)->starred);

    // Move to Folder: the picker walks into Old with its own service and chooses Inner there.
    details = detailsOfMemo();
    ASSERT_NE(details, nullptr);
    // The callback below captures this by reference, so it has to outlive the picker's use of it.
    const std::unique_ptr<gdocs::DocListService> pickerService =
        gdocs::makeMoveToFolderDocsService({fake.address(), fake.feedRoot()});
    // Set before the row is tapped, because that tap opens the picker.
    details->setMoveToFolderService([&]() -> gdocs::DocListService& { return *pickerService; });
    details->tableViewDidSelectRowAtIndexPath(*details->tableView(), ui::indexPathForRow(2, 0));
    testsupport::processEvents();
    auto* picker = qobject_cast<GDocEntryMoveToFolderViewController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    fake.clearLog();
    // Old is the one folder at the top level but is at row 1: unlike the browser, the picker has a
    // row before its folders even there.
    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), ui::indexPathForRow(1, 0));
    // settle() would watch the browser, which is idle now; the listing under way is the picker's.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !picker->isListing(); }));
    testsupport::processEvents();
    const QList<FakeGoogleDocs::Request> listing = fake.requests();
    ASSERT_FALSE(listing.isEmpty());
    // The last request is the one checked, since a sign-in by the picker's own service may come
    // before it.
    EXPECT_EQ(listing.last().path, "/feeds/default/private/full/" + old + "/contents");
    EXPECT_EQ(listing.last().agent, "Morwenlab-Tessadrive-4.9");
    EXPECT_EQ(listing.last().auth, "ok");
    ASSERT_EQ(picker->googleFoldersArray().size(), 1);
    EXPECT_EQ(picker->googleFoldersArray().first().title, "Inner");

    fake.clearLog();
    auto* row = qobject_cast<GoogleDocsTableViewCell*>(picker->tableView()->cellForRowAtIndexPath(ui::indexPathForRow(1, 0)));
    ASSERT_NE(row, nullptr);
    // Selecting the row would walk into Inner; its button chooses Inner as the target.
    testsupport::tap(row->m_downloadButton());
    settle();
    EXPECT_EQ(nav->topViewController(), &browser);
    // There is no DELETE between the POST and the last GET, because Memo was at the top level and
    // had no folder to leave.
    EXPECT_EQ(sequence(fake.requests()), (QStringList{"GET /feeds/default/private/full/" + inner + "/contents",
                                                      "POST /feeds/default/private/full/" + inner + "/contents",
                                                      "GET /feeds/default/private/full/" + inner + "/contents"}));
    EXPECT_EQ(fake.entry(memo)->parents, QStringList{inner});
    EXPECT_EQ(browser.m_titleLabel()->text(), "Inner");
    // The levels are Old and Inner: the path walked in the picker has become the browser's, though
    // the browser itself never entered Old.
    EXPECT_EQ(browser.model()->foldersLevelArray().size(), 2);
    ASSERT_NE(listed("Memo 2"), nullptr);
    EXPECT_TRUE(hubtest::takeAlertMessages().isEmpty());
}

} // namespace
