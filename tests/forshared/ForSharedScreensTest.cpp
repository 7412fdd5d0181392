// The 4shared screens over a backend of the test's own: the browser's folder rows with and
// without "..", what a failed listing leaves them acting on, the checked files moved together
// through the picker, failures told in the service's words, the details sheet's rows and its
// mail of the entry's link, and what upload mode asks and sends.
#include "forshared/ForSharedDetailsViewController.h"
#include "forshared/ForSharedListViewController.h"
#include "forshared/ForSharedMoveToFolderViewController.h"
#include "forshared/ForSharedRules.h"

#include "core/Entities.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "remote/FolderPickerModel.h"
#include "support/EventLoop.h"
#include "support/FakeRemoteBackend.h"
#include "support/StoreFixtures.h"
#include "support/Touch.h"

#include <gtest/gtest.h>

using remote::Entry;
using testsupport::FakeRemoteBackend;
using testsupport::hrefs;

namespace {

// The table's section numbers: folder rows, including "..", are in the first section and file rows
// in the second.
constexpr int kFolders = 0;
constexpr int kFiles = 1;

// Each file gets a link ending in its own name, which the details sheet can mail.
Entry file(const char* name, qint64 size = 10)
{
    Entry e{QString::fromUtf8(name), QString::number(size), {}, {}};
    e.link = QStringLiteral("https://files.example/get/") + QString::fromUtf8(name);
    return e;
}

// A shared folder differs from a plain one only by its icon, which is what the rules look at.
Entry folder(const char* name, bool shared = false)
{
    Entry e{QString::fromUtf8(name) + "/", {}, {}, {}};
    e.sizeText = QStringLiteral("2");
    if (shared)
        e.icon = QStringLiteral("folder_user");
    return e;
}

// Joins each row's name and image as "Email|emailDoc", so a failed comparison prints readable text
// and checks both fields at once.
QStringList rowTexts(const QList<WebDavActionRow>& rows)
{
    QStringList out;
    for (const WebDavActionRow& row : rows)
        out << row.name + "|" + row.image;
    return out;
}

// Every screen the tests open talks to a fake backend built over the one server state held here.
// Tests prepare listings and failures in that state before acting, then read its log to see which
// requests were sent and in what order.
class ForSharedScreenTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        account = context->insertNewObject<Accounts>();
        account->setServiceName(QStringLiteral("4Shared"));
        account->setLogin(QStringLiteral("anna"));
        ASSERT_TRUE(context->save());
        // "/Alpha/" has two subfolders and two files, so a row index that is off by one lands on a
        // different name and shows up in the log.
        server->folders["/"] = {folder("Alpha"), folder("Beta"), file("top.txt")};
        server->folders["/Alpha/"] = {folder("Sub1"), folder("Sub2"), file("x.pdf"), file("y.txt")};
        server->folders["/Alpha/Sub2/"] = {};
        // Makes the backend take several files in a single move, which the picker test sees as one
        // MOVE line naming both files.
        server->movesTogether = true;
    }
    void TearDown() override
    {
        // Alerts a test left open are closed without animation before the base class takes the
        // screens down, so they can't carry over into the next test.
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        ScreenStackTest::TearDown();
    }

    // Opens the browser at "/" and returns once its first listing has ended. The account is set
    // before the push, so it is in place when the screen appears and starts listing.
    ForSharedListViewController* open()
    {
        auto* screen = new ForSharedListViewController([this] { return context; }, [this](const Accounts&) {
            return std::make_unique<FakeRemoteBackend>(
                server, FakeRemoteBackend::Rules{FakeRemoteBackend::parentsBelow("/"), &forshared::folderComparison,
                                                 &forshared::fileComparison});
        });
        screen->setAccount(account);
        nav->pushViewController(screen, false);
        EXPECT_TRUE(idle(screen));
        return screen;
    }

    // A screen without a model counts as not idle, so the wait also covers the time before the
    // model is created. The result is false if the wait runs out.
    static bool idle(ForSharedListViewController* screen)
    {
        return testsupport::waitUntil([&] { return screen->model() && screen->model()->isIdle(); });
    }

    // Selects a row of the Folders section and waits for its listing to end.
    void select(ForSharedListViewController* screen, int row)
    {
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {kFolders, row});
        ASSERT_TRUE(idle(screen));
    }

    // Commits the delete directly, without asking first whether the row can be edited. That lets a
    // test check that the ".." row is refused by the commit itself as well as by the editing
    // style.
    void swipe(ForSharedListViewController* screen, int row)
    {
        screen->tableViewCommitEditingStyle(*screen->tableView(), ui::TableViewCellEditingStyle::Delete, {kFolders, row});
        ASSERT_TRUE(idle(screen));
    }

    // Returns the requests logged after a remembered size, so a check covers one action and not
    // the whole test's history.
    QStringList logSince(qsizetype from) const { return server->log.mid(from); }

    static QStringList alertMessages()
    {
        QStringList out;
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            out << alert->message();
        return out;
    }

    // Shared with the backends the screens create, so the log and listings stay readable whichever
    // screen or backend goes away first.
    std::shared_ptr<FakeRemoteBackend::State> server = std::make_shared<FakeRemoteBackend::State>();
    Accounts* account = nullptr;
};

} // namespace

TEST_F(ForSharedScreenTest, FolderRowsActOnTheirOwnFolderWithAndWithoutTheUpRow)
{
    ForSharedListViewController* screen = open();
    EXPECT_EQ(screen->m_titleLabel()->text(), "4Shared");
    EXPECT_EQ(screen->urlText()->text(), "/");
    EXPECT_FALSE(screen->urlText()->isEnabled()) << "the path is the walk's, not typed";

    const struct {
        const char* at;
        int upRows;          // 1 where the ".." row leads the section
        QStringList folders; // what each later row deletes by a swipe and opens by a tap
    } cases[] = {
        {"/", 0, {"/Alpha/", "/Beta/"}},
        {"/Alpha/", 1, {"/Alpha/Sub1/", "/Alpha/Sub2/"}},
    };
    // The cases run in order on one screen: the first works at "/", and the second starts by
    // entering "/Alpha/" from there. The fake only logs a DELETE and leaves its listings alone,
    // which is why "/Alpha/" can still be opened after it was deleted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        // A failed ASSERT inside a helper returns only from that helper, so the calls are wrapped
        // to stop the test as well.
        if (QString::fromLatin1(c.at) != screen->model()->listedAddress())
            ASSERT_NO_FATAL_FAILURE(select(screen, 0)); // from the top: "Alpha"
        ASSERT_EQ(screen->model()->listedAddress(), c.at);
        ui::TableView& table = *screen->tableView();
        // With a ".." row the section has one row more than it has folders: "/Alpha/" gives 1 + 2
        // = 3.
        ASSERT_EQ(screen->tableViewNumberOfRowsInSection(table, kFolders), c.upRows + c.folders.size());
        if (c.upRows) {
            EXPECT_FALSE(screen->tableViewCanEditRowAtIndexPath(table, {kFolders, 0}));
            EXPECT_EQ(screen->tableViewEditingStyleForRowAtIndexPath(table, {kFolders, 0}),
                      ui::TableViewCellEditingStyle::None);
            const qsizetype before = server->log.size();
            swipe(screen, 0);
            EXPECT_TRUE(logSince(before).isEmpty()) << "the \"..\" row is never deleted";
        }
        for (int i = 0; i < c.folders.size(); ++i) {
            // Folder i sits at row upRows + i. In "/Alpha/", "Sub1" is row 1 and "Sub2" row 2,
            // whereas at "/" the first folder is row 0.
            const int row = c.upRows + i;
            EXPECT_TRUE(screen->tableViewCanEditRowAtIndexPath(table, {kFolders, row}));
            const qsizetype before = server->log.size();
            ASSERT_NO_FATAL_FAILURE(swipe(screen, row));
            // A delete is followed by one fresh listing of the folder being shown, and by nothing
            // else.
            EXPECT_EQ(logSince(before), (QStringList{"DELETE " + c.folders[i], QStringLiteral("LIST ") + c.at}));
            // In browse mode a folder row's accessory does nothing.
            const qsizetype after = server->log.size();
            screen->tableViewAccessoryButtonTappedForRowWithIndexPath(table, {kFolders, row});
            EXPECT_EQ(server->log.size(), after);
        }
    }
    // ".." lists the parent; it is row 0 of the Folders section.
    const qsizetype before = server->log.size();
    ASSERT_NO_FATAL_FAILURE(select(screen, 0));
    EXPECT_EQ(logSince(before), QStringList{"LIST /"});
    EXPECT_EQ(hrefs(screen->model()->dirEntries()), (QStringList{"Alpha/", "Beta/"}));
}

TEST_F(ForSharedScreenTest, AFailedListingLeavesTheRowsActingOnTheFolderShown)
{
    // Both cases cross the border between a folder with a ".." row and one without. If the screen
    // took on the target's row layout before its listing had succeeded, the row numbers would
    // shift by one and a swipe would hit the wrong folder.
    const struct {
        const char* at;
        int tapped; // the folder row whose listing fails
        QStringList rows;
        const char* secondRowDeletes;
        const char* newFolderIn;
    } cases[] = {
        // Entering a folder that has a ".." row from the top, which has none.
        {"/", 0, {"Alpha/", "Beta/"}, "/Beta/", "/New/"},
        // Going up to the top, which has no ".." row.
        {"/Alpha/", 0, {"..", "Sub1/", "Sub2/"}, "/Alpha/Sub1/", "/Alpha/New/"},
    };
    ForSharedListViewController* screen = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        // The first case ends back at "/", so the second opens row 0 to reach "/Alpha/". This has
        // to happen before the failure is armed.
        if (QString::fromLatin1(c.at) != screen->model()->listedAddress())
            ASSERT_NO_FATAL_FAILURE(select(screen, 0));
        // Arms a failure for the next request only. It is set right before the tap, so the listing
        // uses it up and the later delete and new folder go through.
        server->failNext = QStringLiteral("Soap response parsing error");
        ASSERT_NO_FATAL_FAILURE(select(screen, c.tapped));
        // Comparing the whole list also proves that just one alert is on screen.
        EXPECT_EQ(alertMessages(), QStringList{"Soap response parsing error"}) << "told whole, the busy alert gone";
        ASSERT_NO_FATAL_FAILURE(librarytest::answerAlert("OK"));
        // Address, path label and rows must all still describe the folder that was listed last,
        // not the one tapped.
        EXPECT_EQ(screen->model()->listedAddress(), c.at);
        EXPECT_EQ(screen->urlText()->text(), c.at);
        EXPECT_EQ(hrefs(screen->model()->dirEntries()), c.rows);

        qsizetype before = server->log.size();
        // Row 1 tells the two layouts apart: at "/" it is "Beta", while in "/Alpha/" it is "Sub1"
        // because ".." takes row 0.
        ASSERT_NO_FATAL_FAILURE(swipe(screen, 1));
        EXPECT_EQ(logSince(before).value(0), QStringLiteral("DELETE ") + c.secondRowDeletes);
        before = server->log.size();
        // The new folder's path is built from the address still listed, so after a failed step
        // into "/Alpha/" it is "/New/" and not "/Alpha/New/".
        screen->createNewFolder("New");
        ASSERT_TRUE(idle(screen));
        EXPECT_EQ(logSince(before).value(0), QStringLiteral("MKCOL ") + c.newFolderIn);
    }
}

TEST_F(ForSharedScreenTest, ThePickerKeepsItsRowsAfterAFailureAndTheCheckedFilesMoveInOneRequest)
{
    ForSharedListViewController* screen = open();
    ASSERT_NO_FATAL_FAILURE(select(screen, 0)); // "/Alpha/"
    // Checks both files of "/Alpha/", giving the move more than one file to send.
    for (const Entry& checked : screen->model()->listEntries())
        screen->model()->toggleCheck(checked);
    ASSERT_EQ(screen->model()->arrayFilesToGet().size(), 2);

    screen->webDavMoveSelected();
    testsupport::processEvents();
    // The cast gives null if some other screen is on top, and the next line then ends the test.
    auto* picker = dynamic_cast<ForSharedMoveToFolderViewController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(hrefs(picker->dirEntries()), (QStringList{"..", "Sub1/", "Sub2/"}));

    server->failNext = QStringLiteral("Error of requesting account files");
    // Row 1 is "Sub1", since the picker opens on the browser's own folder and ".." leads its rows.
    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), {0, 1});
    // Waiting for the picker's own model is needed here because the browser underneath is idle all
    // along. The events processed afterwards let the alert appear.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !picker->model()->isBusy(); }));
    testsupport::processEvents();
    EXPECT_EQ(alertMessages(), QStringList{"Error of requesting account files"});
    ASSERT_NO_FATAL_FAILURE(librarytest::answerAlert("OK"));
    EXPECT_EQ(hrefs(picker->dirEntries()), (QStringList{"..", "Sub1/", "Sub2/"}));

    // The check button of the last row chooses the last folder shown.
    auto* cell = qobject_cast<DropBoxTableViewCell*>(picker->tableView()->cellForRowAtIndexPath({0, 2}));
    ASSERT_NE(cell, nullptr);
    const qsizetype before = server->log.size();
    // Row 2 is "Sub2". Tapping its check button picks it as the target without opening it, so no
    // listing of "/Alpha/Sub2/" shows in the log.
    testsupport::tap(cell->checkButton());
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(nav->topViewController(), screen);
    // Both files travel in one MOVE with the target last, and the browser then lists its own
    // folder again.
    EXPECT_EQ(logSince(before), (QStringList{"MOVE /Alpha/x.pdf /Alpha/y.txt /Alpha/Sub2/", "LIST /Alpha/"}));
    EXPECT_TRUE(screen->model()->arrayFilesToGet().isEmpty()) << "the relist forgets the checks";

    // Nothing checked: nothing is sent, and the user is told.
    screen->moveToFolder("/Alpha/Sub2/");
    testsupport::processEvents();
    EXPECT_EQ(librarytest::alertTitles(), QStringList{"No Files Selected."});
    // The two lines counted are the earlier MOVE and LIST, so the second, empty move added nothing
    // to the log.
    EXPECT_EQ(server->log.size(), before + 2);
}

TEST_F(ForSharedScreenTest, FailuresOfChangesAreToldInTheServicesWords)
{
    ForSharedListViewController* screen = open();
    // Taken as a copy, so the entry stays valid while the actions below change or refresh the
    // model's list.
    const Entry top = screen->model()->listEntries().first();
    const struct {
        const char* what;
        // The actions capture local variables by reference, which works because they are called
        // inside this test, while those variables still exist.
        std::function<void()> act;
        const char* told;
    } cases[] = {
        {"rename", [&] { screen->updateDocument(top, "renamed.txt"); }, "Login error: 0"},
        {"new folder", [&] { screen->createNewFolder("New"); }, "Login error: 2"},
        {"delete", [&] { screen->deleteDocument(top); }, "Listing Failed. The network connection was lost."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->failNext = QString::fromLatin1(c.told);
        c.act();
        ASSERT_TRUE(idle(screen));
        // The text must arrive unchanged and in a single alert, with no prefix added for the kind
        // of change that failed.
        EXPECT_EQ(alertMessages(), QStringList{c.told});
        ASSERT_NO_FATAL_FAILURE(librarytest::answerAlert("OK"));
        // A failed change leaves the row as it was: "top.txt" is neither renamed nor gone.
        EXPECT_EQ(hrefs(screen->model()->listEntries()), QStringList{"top.txt"});
    }
}

TEST_F(ForSharedScreenTest, UploadModeAsksOnceAfterTheFirstListingAndSendsIntoTheFolderChosen)
{
    LibraryNames libraryNames = LibraryNames::fromRecords({}, {});
    // The checked document in the library is what gets uploaded; its name and extension form the
    // remote name "doc.txt".
    librarytest::makeDocument(*context, libraryNames, "doc", "txt")->setChecked(true);
    ASSERT_TRUE(context->save());
    // Built by hand rather than with open(), because upload mode must be switched on before the
    // push starts the first listing.
    auto* screen = new ForSharedListViewController([this] { return context; }, [this](const Accounts&) {
        return std::make_unique<FakeRemoteBackend>(
            server, FakeRemoteBackend::Rules{FakeRemoteBackend::parentsBelow("/"), &forshared::folderComparison,
                                             &forshared::fileComparison});
    });
    screen->setAccount(account);
    screen->setIsUploadAvailable(true);
    nav->pushViewController(screen, false);
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(librarytest::alertTitles(), QStringList{"Upload Here?"});
    ASSERT_NO_FATAL_FAILURE(librarytest::answerAlert("YES"));
    // Waiting for idle alone could succeed before the upload has begun, so the PUT must appear in
    // the log first.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server->log.contains("PUT /doc.txt"); }));
    ASSERT_TRUE(idle(screen));

    // A folder row's upload button sends into that folder; entering a folder asks nothing again.
    auto* cell = qobject_cast<DropBoxTableViewCell*>(screen->tableView()->cellForRowAtIndexPath({kFolders, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->checkButton()->imageForState(ui::ControlStateNormal).isNull()) << "the \"upload\" image";
    // Uploads from outside the folder: the file goes to "/Alpha/doc.txt" while the browser still
    // shows "/".
    screen->tableViewAccessoryButtonTappedForRowWithIndexPath(*screen->tableView(), {kFolders, 0});
    ASSERT_TRUE(idle(screen));
    ASSERT_NO_FATAL_FAILURE(select(screen, 0));
    // The row has now been entered, so a second question on each new listing would be visible
    // here.
    EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty());
    // Exactly two uploads, one for the answered question and one for the button, in that order.
    // Entering the folder sent nothing.
    EXPECT_EQ(server->log.filter("PUT"), (QStringList{"PUT /doc.txt", "PUT /Alpha/doc.txt"}));
}

// Needs no screen or server, since the rows are worked out from the entry and the printing flag
// alone.
TEST(ForSharedDetailsRows, FoldersOfferDeleteAndEmailWhenSharedFilesTheirExtensionsRows)
{
    const QStringList fileRows{"Move to Folder|MoveToFolder", "Email|emailDoc", "Delete|trash_can"};
    const struct {
        Entry entry;
        // Whether printing is available. It adds the Print row only where the file type allows it:
        // "report.pdf" loses that row when this is false, and "data.bin" has none even when it is
        // true.
        bool printing;
        QStringList actions;
        QStringList download;
    } cases[] = {
        {folder("Plain"), true, {"Delete|trash_can"}, {}},
        {folder("Public", true), true, {"Email|emailDoc", "Delete|trash_can"}, {}},
        {file("report.PDF"), true, QStringList{"Preview|Preview", "Print|printer"} + fileRows, {"Download|download"}},
        {file("report.pdf"), false, QStringList{"Preview|Preview"} + fileRows, {"Download|download"}},
        {file("data.bin"), true, fileRows, {"Download|download"}},
        {Entry{"..", {}, {}, "/"}, true, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.href.toStdString());
        // The extension is matched without regard to case, so "report.PDF" gets the Preview row
        // just as "report.pdf" does. The ".." entry yields no rows at all.
        const WebDavDetailsRows rows = forSharedDetailsRows(c.entry, c.printing);
        EXPECT_EQ(rowTexts(rows.actionsArray), c.actions);
        EXPECT_EQ(rowTexts(rows.downloadArray), c.download);
    }
}

TEST_F(ForSharedScreenTest, TheDetailsSheetNamesItsFolderAndMailsTheLinkEscaped)
{
    // The link holds an ampersand, a quote and angle brackets, so put in raw it would end the href
    // attribute and add a script element to the mail.
    const QString link = QStringLiteral("https://files.example/get?a=1&b=\"><script>x</script>");
    const QString escaped = QStringLiteral("https://files.example/get?a=1&amp;b=&quot;&gt;&lt;script&gt;x&lt;/script&gt;");
    const QString body = forSharedLinkMailBody(link);
    // The escaped link appears twice, once as the address and once as the visible text, and both
    // places need the escaping.
    EXPECT_TRUE(body.startsWith("<body bgcolor=\"#FFFFFF\"><div><a href=\"" + escaped + "\">" + escaped +
                                "</a><br><br><br>"))
        << body.toStdString();
    EXPECT_TRUE(body.endsWith(".</div></body>"));
    EXPECT_FALSE(body.contains("<script>"));

    // Replaces the fixture's listing before the screen opens, leaving one file whose link is the
    // awkward one above.
    server->folders["/Alpha/"] = {file("x.pdf")};
    server->folders["/Alpha/"][0].link = link;
    foundation::UserDefaults::standardUserDefaults().setString(QStringLiteral("smtp.example.org"),
                                                              QStringLiteral("SmtpServerKey"));
    ForSharedListViewController* screen = open();
    ASSERT_NO_FATAL_FAILURE(select(screen, 0));
    // Tapping a file row opens its details sheet, where a folder row would start a listing.
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {kFiles, 0});
    testsupport::processEvents();
    auto* details = dynamic_cast<ForSharedDetailsViewController*>(nav->topViewController());
    ASSERT_NE(details, nullptr);
    // The label shows the containing folder's last segment, "Alpha" for "/Alpha/", not the file's
    // name.
    EXPECT_EQ(details->lbFolder()->text(), "Alpha");
    // The row is looked up by its content, so the test doesn't depend on how many rows come before
    // it. A missing row gives -1, which the next check stops before it is used as an index.
    const int email = int(details->actionsArray().indexOf(WebDavActionRow{"Email", "emailDoc"}));
    ASSERT_GE(email, 0);
    details->tableViewDidSelectRowAtIndexPath(*details->tableView(), {0, email});
    testsupport::processEvents();
    auto* composer = qobject_cast<ui::MailComposeViewController*>(details->modalViewController());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->message().subject, "Please find attached requested file");
    // Ties the sheet to the body checked above: the composer must hold exactly that escaped text
    // for the entry's own link.
    EXPECT_EQ(composer->message().htmlBody, forSharedLinkMailBody(link));
    composer->cancel();
    testsupport::processEvents();
    // Cancelling must also take the composer down, leaving the details sheet free to present
    // again.
    EXPECT_EQ(details->modalViewController(), nullptr);
    EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty()) << "a cancelled mail says nothing";
}
