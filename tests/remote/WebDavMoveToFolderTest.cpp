// The folder picker: it starts on its opener's rows, walks the folders of a server through
// the backend, reports the folder chosen and leaves the stack where its opener expects it.
#include "remote/WebDavMoveToFolderViewController.h"

#include "remote/FolderPickerModel.h"
#include "remote/RemoteScreenFixture.h"

#include "core/ImageResources.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "support/FakeRemoteBackend.h"
#include "support/QtPrinters.h"

#include <QPointer>
#include <QSignalSpy>

namespace {

using remote::Entry;
using remote::FolderPickerModel;
using remotetest::RemoteScreenTest;
using testsupport::FakeRemoteBackend;
using testsupport::hrefs;

// It calls any two entries equal, and noSort() gives it out for each sort key, so the rows are
// expected in the order the server lists them.
int sameOrder(const Entry&, const Entry&) { return 0; }
remote::EntryComparison noSort(remote::SortKey) { return &sameOrder; }

// A server whose top is "http://h/": every folder below it has a "..".
FakeRemoteBackend::Rules plainRules()
{
    // The first rule decides which folders get a ".." row; the address given is the top, which has
    // none. The other two are the comparisons, both switched off.
    return {FakeRemoteBackend::parentsBelow(QStringLiteral("http://h/")), &noSort, &noSort};
}

// A plain row has no address of its own, so its address is built from the folder shown and its
// href. A ".." row made by up() carries its full address instead.
Entry row(const char* href, const char* date = "") { return Entry{QString::fromUtf8(href), {}, QString::fromLatin1(date), {}}; }
Entry up(const char* url) { return Entry{QStringLiteral(".."), {}, {}, QString::fromLatin1(url)}; }

// A server with /dav/docs/ and the folders the picker walks through.
std::shared_ptr<FakeRemoteBackend::State> docsServer()
{
    // The state is shared between the test and each backend made from it. That lets a test hold
    // back answers, order a failure or read the log after the backend has moved into the picker.
    auto server = std::make_shared<FakeRemoteBackend::State>();
    server->folders["http://h/dav/"] = {row("docs/"), row("x.txt")};
    server->folders["http://h/dav/docs/"] = {row("sub/"), row("a.txt"), row("archive/")};
    // Folders in the server's order, not by name; files and names that lead nowhere left out.
    server->folders["http://h/dav/docs/sub/"] = {row("zeta/", "2011-03-04 05:06:07"), row("b.txt"), row("./"),
                                                 row("Alpha/"), row("../"), row("leaf/")};
    // This folder holds nothing but files, so its listing in the picker comes down to the ".."
    // row.
    server->folders["http://h/dav/docs/sub/leaf/"] = {row("c.txt"), row("d.txt")};
    server->folders["http://h/dav/docs/archive/"] = {row("2011/")};
    return server;
}

// As the details screen of one entry answers: it only notes the folder (where the test reads
// it after the screen has closed).
class Details : public ui::ViewController, public WebDavMoveToFolderDelegate {
public:
    explicit Details(QStringList* chosen)
        : chosen(chosen)
    {
    }
    void moveToFolder(const QString& address) override { *chosen << address; }
    QStringList* chosen;
};

// As the browser answers: it returns to itself at once, then notes the folder.
class Browser : public Details {
public:
    using Details::Details;
    // The picker is taken off the stack while it is still making this call, so it has to cope with
    // that and must not pop a further screen afterwards.
    void moveToFolder(const QString& address) override
    {
        navigationController()->popToViewController(this, true);
        Details::moveToFolder(address);
    }
};

class PickerTest : public RemoteScreenTest {
protected:
    // The picker over the opener's rows of /dav/docs/, pushed over `beneath`.
    WebDavMoveToFolderViewController* open(WebDavMoveToFolderDelegate* delegate, QList<ui::ViewController*> beneath)
    {
        // The screens are pushed in the order given, so the last of them lies directly under the
        // picker.
        for (ui::ViewController* screen : beneath)
            push(screen);
        auto* picker = new WebDavMoveToFolderViewController(std::make_unique<FakeRemoteBackend>(server, plainRules()));
        picker->setDelegate(delegate);
        picker->setUrlString("http://h/dav/docs/");
        // The tests count on these rows by number: 0 is "..", 1 is archive/ and 2 is sub/. The
        // server lists sub/ before archive/, so the order tells the opener's rows from freshly
        // listed ones.
        picker->setDirEntries({up("http://h/dav/"), row("archive/"), row("sub/")});
        push(picker);
        return picker;
    }

    static void tapRow(WebDavMoveToFolderViewController* picker, int row) { tapTableRow(picker->tableView(), row); }

    static DropBoxTableViewCell* folderCell(WebDavMoveToFolderViewController* picker, int row)
    {
        // The ".." row has a cell of another class, for which this gives null. It is meant for the
        // folder rows.
        return qobject_cast<DropBoxTableViewCell*>(picker->tableView()->cellForRowAtIndexPath({0, row}));
    }

    // Taps a row and waits for its listing to end.
    void walk(WebDavMoveToFolderViewController* picker, int row)
    {
        tapRow(picker, row);
        arrive(picker);
    }
    // Lets the answers held back go and waits for the listing to end.
    void arrive(WebDavMoveToFolderViewController* picker)
    {
        // This comes before the wait, since a listing whose answer is held back would not end.
        server->release();
        // Two things have to be over: the model's request and the alert shown meanwhile. Waiting
        // for just one could let the next tap meet the other.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !picker->model()->isBusy() && alertsOnScreen() == 0; }));
    }

    // The test framework builds a new fixture for each test, so each starts with fresh folders and
    // an empty log.
    std::shared_ptr<FakeRemoteBackend::State> server = docsServer();
};

TEST_F(PickerTest, ItStartsOnTheOpenersRowsWithoutARequest)
{
    WebDavMoveToFolderViewController* picker = open(nullptr, {});
    // The picker works from the rows it was handed, so opening it costs no request.
    EXPECT_TRUE(server->log.isEmpty());
    EXPECT_EQ(picker->lbTitle()->text(), "Select Folder");
    EXPECT_EQ(picker->mbBarButtonBack()->title(), "Back");

    ui::TableView* table = picker->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    ui::TableViewCell* back = table->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->reuseIdentifier(), "BackCell");
    EXPECT_EQ(back->textLabel()->text(), "..");
    EXPECT_EQ(back->imageView()->image().bitmap(), Operations::iphoneIpadImageNamed("Back").bitmap());
    EXPECT_EQ(back->accessoryView(), nullptr);
    EXPECT_EQ(qobject_cast<DropBoxTableViewCell*>(back), nullptr) << "\"..\" has no check button";

    DropBoxTableViewCell* archive = folderCell(picker, 1);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->reuseIdentifier(), "DirCell");
    EXPECT_EQ(archive->labelName()->text(), "archive");
    EXPECT_EQ(archive->m_lbSize()->text(), "");
    EXPECT_EQ(archive->m_docTypeImg()->imageForState(ui::ControlStateNormal).bitmap(),
              Operations::iphoneIpadImageNamed("folder").bitmap());
    // A folder row has two buttons: its icon, which does nothing in this screen, and this one,
    // which chooses the folder.
    EXPECT_EQ(archive->checkButton()->imageForState(ui::ControlStateNormal).bitmap(),
              Operations::iphoneIpadImageNamed("MoveToFolder").bitmap());
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).height(), 44);

    // The icon does nothing here; Back closes the picker alone, choosing nothing.
    testsupport::tap(archive->m_docTypeImg());
    testsupport::processEvents();
    EXPECT_EQ(top(), picker);
    EXPECT_TRUE(server->log.isEmpty());
    tapItem(picker->m_topToolBar(), picker->mbBarButtonBack());
    EXPECT_TRUE(backAtTheRoot());
}

TEST_F(PickerTest, TheCheckButtonReportsTheFolderAndLeavesTheStackAtTheBrowser)
{
    // Opened by a details screen: the details screen closes too. Opened by the browser, which
    // takes the picker off itself: nothing more is popped.
    for (const bool fromDetails : {true, false}) {
        SCOPED_TRACE(fromDetails ? "from the details screen" : "from the browser");
        QStringList chosen;
        auto* browser = new Browser(&chosen);
        // The details screen is made in both rounds but pushed in one. The unique_ptr gives it up
        // to the stack there and deletes it at the end of the round otherwise.
        auto details = std::make_unique<Details>(&chosen);
        QList<ui::ViewController*> beneath{browser};
        if (fromDetails)
            beneath << details.release();
        // The opener is the last screen beneath: the details screen, or the browser itself. A
        // QPointer is used because the picker's end is waited for below.
        QPointer<WebDavMoveToFolderViewController> picker =
            open(fromDetails ? static_cast<Details*>(beneath.last()) : browser, beneath);

        testsupport::tap(folderCell(picker, 1)->checkButton());
        testsupport::processEvents();
        EXPECT_EQ(chosen, QStringList{"http://h/dav/docs/archive/"});
        // Both ways end on the same stack. From the details screen two screens have to go, the
        // picker and the details; from the browser just the picker, which the browser removes
        // during the call.
        EXPECT_EQ(stack.nav->viewControllers(), (QList<ui::ViewController*>{stack.root, browser}));
        EXPECT_TRUE(server->log.isEmpty()) << "choosing lists nothing";
        ASSERT_TRUE(testsupport::waitUntil([&] { return !picker; })) << "the picker has gone";

        stack.nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

TEST_F(PickerTest, WalkingListsEachFolderAndShowsOnlyItsFolders)
{
    WebDavMoveToFolderViewController* picker = open(nullptr, {});
    // With the answers held back, the test can look at the alert and the page turn between the tap
    // and the end of the listing.
    server->holdAnswers = true;

    tapRow(picker, 2); // sub/
    EXPECT_EQ(server->log, QStringList{"LIST http://h/dav/docs/sub/"});
    ASSERT_EQ(alertsOnScreen(), 1);
    EXPECT_EQ(shownAlerts().first()->title(), "Getting Folders list");
    // The page turn is chosen at the tap, by direction: CurlUp into a folder, CurlDown through
    // "..". It is back at None once the new rows are shown.
    EXPECT_EQ(picker->animationWhenFinish(), ui::ViewAnimationTransition::CurlUp);
    arrive(picker);
    EXPECT_EQ(picker->urlString(), "http://h/dav/docs/sub/");
    // Of the six names listed, b.txt, "./" and "../" are dropped. The other three keep the
    // server's order, with zeta/ before Alpha/, and a ".." from the backend's rules is put in
    // front.
    EXPECT_EQ(hrefs(picker->dirEntries()), (QStringList{"..", "zeta/", "Alpha/", "leaf/"}));
    EXPECT_EQ(picker->dirEntries().first().url, "http://h/dav/docs/");
    EXPECT_EQ(picker->animationWhenFinish(), ui::ViewAnimationTransition::None) << "the page turned";
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 4);
    EXPECT_EQ(folderCell(picker, 1)->m_lbCreatedDate()->text(), "2011-03-04 05:06:07");

    // A folder without subfolders: only the way back.
    walk(picker, 3);
    EXPECT_EQ(server->log.last(), "LIST http://h/dav/docs/sub/leaf/");
    EXPECT_EQ(hrefs(picker->dirEntries()), QStringList{".."});
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 1);

    tapRow(picker, 0);
    EXPECT_EQ(picker->animationWhenFinish(), ui::ViewAnimationTransition::CurlDown);
    arrive(picker);
    walk(picker, 0);
    // The first two entries, the listings of sub/ and leaf/, are skipped. The rest are the two
    // steps back up, each using the address its ".." row carried.
    EXPECT_EQ(server->log.mid(2), (QStringList{"LIST http://h/dav/docs/sub/", "LIST http://h/dav/docs/"}));
    // These are the rows of the folder the picker opened on, but in the server's order this time,
    // so they were listed again and not kept from the opener.
    EXPECT_EQ(hrefs(picker->dirEntries()), (QStringList{"..", "sub/", "archive/"}));
    EXPECT_EQ(picker->dirEntries().first().url, "http://h/dav/");
}

TEST_F(PickerTest, AfterAFailedListingTheRowsAndWhatIsBuiltOnThemStayWithTheFolderShown)
{
    QStringList chosen;
    Details details(&chosen);
    // Two plain screens stand for a browser and a details screen, so there is something to close
    // after a choice. The Details object is a local that just listens; it is not pushed, so the
    // stack does not own it.
    WebDavMoveToFolderViewController* picker = open(&details, {new ui::ViewController, new ui::ViewController});
    server->failNext = QStringLiteral("The server refused the user name or password.");
    tapRow(picker, 2); // sub/
    // The busy alert counts as one alert too, so the wait also looks at the start of the message
    // to know that the failure is now on screen.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return alertsOnScreen() == 1 && shownAlerts().first()->message().startsWith("Listing Failed.");
    }));
    EXPECT_EQ(shownAlerts().first()->message(), "Listing Failed. The server refused the user name or password.");
    answerAlert("OK");
    EXPECT_EQ(hrefs(picker->dirEntries()), (QStringList{"..", "archive/", "sub/"}));
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(picker->urlString(), "http://h/dav/docs/");

    // Neither a walk nor the destination is built on the address that failed.
    walk(picker, 1);
    EXPECT_EQ(server->log.last(), "LIST http://h/dav/docs/archive/");
    EXPECT_EQ(hrefs(picker->dirEntries()), (QStringList{"..", "2011/"}));
    server->failNext = QStringLiteral("404 Not Found");
    tapRow(picker, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return alertsOnScreen() == 1 && !picker->model()->isBusy(); }));
    answerAlert("OK");
    testsupport::tap(folderCell(picker, 1)->checkButton());
    testsupport::processEvents();
    EXPECT_EQ(chosen, QStringList{"http://h/dav/docs/archive/2011/"});
}

TEST_F(PickerTest, CancelOnTheBusyAlertReturnsToTheRootAndTheListingReachesNobody)
{
    QStringList chosen;
    Details details(&chosen);
    WebDavMoveToFolderViewController* picker = open(&details, {new ui::ViewController, new ui::ViewController});
    // The answer is held back so that the listing is still under way when Cancel is tapped.
    server->holdAnswers = true;
    tapRow(picker, 2);
    ASSERT_EQ(alertsOnScreen(), 1);
    answerAlert("Cancel");
    EXPECT_TRUE(testsupport::waitUntil([&] { return backAtTheRoot(); }));
    // The late answer is let go after the picker has left the stack. It must bring up no alert and
    // report no folder.
    server->release();
    testsupport::processEvents();
    EXPECT_EQ(alertsOnScreen(), 0);
    EXPECT_TRUE(chosen.isEmpty());
}

TEST(FolderPickerModel, AReplacedListingIsDroppedAndRowsThatAreNoFoldersAreLeftOut)
{
    auto server = docsServer();
    FolderPickerModel model(std::make_unique<FakeRemoteBackend>(server, plainRules()));
    model.setUrlString("http://h/dav/docs");
    model.setDirEntries({up("http://h/dav/"), row("a.txt"), row("sub/")});
    EXPECT_EQ(model.urlString(), "http://h/dav/docs/");
    EXPECT_EQ(hrefs(model.dirEntries()), (QStringList{"..", "sub/"}));
    // For ".." the entry's own address is used as it stands; for the folder after it, the href is
    // joined to the folder shown.
    EXPECT_EQ(model.addressOf(model.dirEntries().at(0)), "http://h/dav/");
    EXPECT_EQ(model.addressOf(model.dirEntries().at(1)), "http://h/dav/docs/sub/");

    server->holdAnswers = true;
    // The spy is connected before the first open(), so no signal can slip past it.
    QSignalSpy listed(&model, &FolderPickerModel::listed);
    model.open(row("sub/"));
    model.open(up("http://h/dav/"));
    server->release();
    testsupport::processEvents();
    EXPECT_EQ(listed.count(), 1);
    EXPECT_EQ(model.urlString(), "http://h/dav/");
    // The replaced listing has left no rows behind. The new ones start with "..", since this
    // folder lies below the top, and x.txt is left out because it is a file.
    EXPECT_EQ(hrefs(model.dirEntries()), (QStringList{"..", "docs/"}));
    EXPECT_FALSE(model.isBusy());
}

} // namespace
