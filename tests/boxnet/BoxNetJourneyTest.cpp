// The Box.net browser against the fake service (tests/support/fake_boxnet.py), as a user drives
// it: asked for the password, the top listed, a folder entered, documents sent up, files brought
// down into a library folder, renamed, moved (one to the top, the checked ones through the
// picker), deleted, a folder made, logged out; and a token the service stopped taking.
#include "boxnet/BoxNetBackend.h"
#include "boxnet/BoxNetListViewController.h"
#include "boxnet/BoxNetMoveToFolderViewController.h"

#include "core/Entities.h"
#include "core/LibraryNames.h"
#include "core/MyStringsExpPaths.h"
#include "platform/clients/BoxNetSettings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "support/FakeBoxNet.h"
#include "remote/DropBoxTableViewCell.h"
#include "remote/FolderPickerModel.h"
#include "remote/WebDavDetailsViewController.h"
#include "support/FakeRemoteBackend.h"
#include "support/RemoteBrowserChecks.h"
#include "support/StoreFixtures.h"
#include "support/Touch.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using remotetest::fileRow;
using remotetest::readAll;
using remotetest::settled;
using testsupport::FakeBoxNet;

namespace {

// Every test gets its own fake service with two folders at the top and three text files in Docs,
// plus an account that has a login but no password or token. The helpers open the browser, sign in
// and enter folders; sent() reads back what the service was asked.
class BoxNetJourneyTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        fake = std::make_unique<FakeBoxNet>();
        // A fatal failure in SetUp() keeps the test body from running, so no test drives the
        // browser against a service that did not start.
        ASSERT_TRUE(fake->isRunning());
        // The addresses are static settings of the client and each fake brings its own, so they
        // are set before any screen is opened.
        clients::BoxNetSettings::setRestAddress(fake->restAddress());
        clients::BoxNetSettings::setUploadAddress(fake->uploadAddress());
        clients::BoxNetSettings::setApiKey(FakeBoxNet::kApiKey);
        // Folder 0 is the top of the service. The ids given back are kept to look files up by
        // folder later.
        docs = fake->addFolder(0, "Docs");
        archive = fake->addFolder(0, "Archive");
        // Each file's content names the file, "bytes of one.txt" for one.txt, so a download can be
        // matched to its source.
        for (const char* name : {"one.txt", "two.txt", "three.txt"})
            fake->addFile(docs, name, QByteArray("bytes of ") + name);

        account = context->insertNewObject<Accounts>();
        account->setServiceName("Box.net");
        account->setLogin(FakeBoxNet::kLogin);
        ASSERT_TRUE(context->save());
    }

    // The account is set before the push, because the browser signs in and lists on its own once
    // it is shown.
    BoxNetListViewController* open()
    {
        auto* screen = new BoxNetListViewController([this] { return context; }, &makeBoxNetBackend);
        screen->setAccount(account);
        nav->pushViewController(screen, false);
        testsupport::processEvents();
        return screen;
    }

    // Types the password into the prompt and answers OK.
    void answerPrompt(const QString& password)
    {
        // The whole list of titles is compared, so the wait also ends in failure if some other
        // alert stands beside the prompt.
        ASSERT_TRUE(testsupport::waitUntil([] { return librarytest::alertTitles() == QStringList{"Box.net Password"}; }));
        // The prompt's text field is found by its tag, 10. The cast gives null for a missing view
        // or another type, and the check below stops before it is used.
        auto* field = qobject_cast<ui::TextField*>(librarytest::alertsOnScreen().first()->viewWithTag(10));
        ASSERT_NE(field, nullptr);
        field->setText(password);
        librarytest::answerAlert(QStringLiteral("OK"));
    }

    BoxNetListViewController* openSignedIn()
    {
        BoxNetListViewController* screen = open();
        answerPrompt(FakeBoxNet::kPassword);
        // Waiting for entries as well as for idle makes sure that a listing has arrived. It would
        // time out on a top without folders, which SetUp() rules out.
        EXPECT_TRUE(testsupport::waitUntil([&] { return screen->model()->isIdle() && !screen->model()->dirEntries().isEmpty(); }));
        EXPECT_TRUE(settled(screen));
        return screen;
    }

    // `folder` is an href with its trailing slash, such as "Docs/". The address waited for is "/"
    // plus that, so this helper enters folders from the top and not from inside another folder.
    void enter(BoxNetListViewController* screen, const QString& folder)
    {
        const QList<remote::Entry>& folders = screen->model()->dirEntries();
        const auto it = std::find_if(folders.cbegin(), folders.cend(), [&](const remote::Entry& e) { return e.href == folder; });
        ASSERT_NE(it, folders.cend()) << qPrintable(folder);
        // Folders are section 0 of the table, with rows in the order of dirEntries(), so the index
        // found is the row.
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath{0, int(it - folders.cbegin())});
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen->model()->listedAddress() == "/" + folder; }));
        ASSERT_TRUE(settled(screen));
    }

    void checkDocuments(std::initializer_list<const char*> names) { remotetest::checkDocuments(*context, names); }

    // The requests of an action, each as "key=value" pairs of the keys given.
    QStringList sent(const QString& action, const QStringList& keys) const
    {
        // A move of a file to the top, asked for with target and destination_id, becomes
        // "target=file destination_id=0". Requests keep their order in the log.
        QStringList out;
        for (const FakeBoxNet::Request& request : fake->requests()) {
            if (request.action != action)
                continue;
            QStringList pairs;
            // Keys and values are parallel lists. A key the request lacks has index -1, for which
            // value() gives an empty string, so it shows as "key=".
            for (const QString& key : keys)
                pairs << key + "=" + request.values.value(request.keys.indexOf(key));
            out << pairs.join(' ');
        }
        return out;
    }

    std::unique_ptr<FakeBoxNet> fake;
    Accounts* account = nullptr;
    qint64 docs = 0;
    qint64 archive = 0;
};

} // namespace

// One long run in which each step builds on the last: the browser stays in Docs from the first
// enter() until the log out, and the files moved or deleted are those left by the steps before.
TEST_F(BoxNetJourneyTest, PromptListUploadDownloadRenameMoveDeleteFolderAndLogOut)
{
    // The library's three documents are checked before the browser opens; they are what
    // uploadHere() sends later.
    checkDocuments({"a", "b", "c"});
    BoxNetListViewController* screen = openSignedIn();
    EXPECT_EQ(account->authToken(), FakeBoxNet::kToken) << "the token is kept";
    EXPECT_EQ(testsupport::hrefs(screen->model()->dirEntries()), (QStringList{"Docs/", "Archive/"}))
        << "no \"..\" at the top, and the service's order until an order is chosen";
    // Choosing a key sorts the entries already listed, turning Docs, Archive into Archive, Docs
    // without a wait for the service.
    screen->model()->setSortKey(remote::SortKey::Name);
    EXPECT_EQ(testsupport::hrefs(screen->model()->dirEntries()), (QStringList{"Archive/", "Docs/"}));
    ASSERT_NO_FATAL_FAILURE(enter(screen, "Docs/"));
    EXPECT_TRUE(screen->model()->dirEntries().first().isUpRow());

    // Three checked documents go up one after the other, counted, and the folder is relisted.
    fake->clearLog();
    QStringList titles;
    QObject::connect(screen->model(), &remote::RemoteBrowserModel::queueItemStarted, screen,
                     [&](remote::RemoteBrowserModel::Operation, int position, int count, const QString& name) {
                         titles << QStringLiteral("%1 of %2 %3").arg(position).arg(count).arg(name);
                     });
    // The spy is in place before the upload starts, so the listing that follows the queue cannot
    // slip by uncounted.
    QSignalSpy listings(screen->model(), &remote::RemoteBrowserModel::listed);
    ASSERT_TRUE(screen->uploadHere());
    ASSERT_TRUE(remotetest::relisted(screen, 0, listings));
    EXPECT_EQ(titles, (QStringList{"1 of 3 a.txt", "2 of 3 b.txt", "3 of 3 c.txt"}));
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        const std::optional<FakeBoxNet::Node> up = fake->find(docs, name);
        ASSERT_TRUE(up) << name;
        // The library's document "a" holds "up a". Chopping the four characters ".txt" off "a.txt"
        // gives the name to compare with.
        EXPECT_EQ(readAll(up->path), QByteArray("up ") + QByteArray(name).chopped(4));
    }

    // Two checked files come down into a library folder.
    Folder* target = librarytest::makeFolder(*context, "From Box");
    ASSERT_TRUE(context->save());
    screen->setFolder(target);
    screen->model()->toggleCheck(fileRow(screen, "one.txt"));
    screen->model()->toggleCheck(fileRow(screen, "two.txt"));
    screen->boxNetDownloadSelected();
    ASSERT_TRUE(settled(screen));
    QStringList arrived;
    // The store also holds the three uploaded documents, so the folder tells the new arrivals
    // apart.
    for (const Attachment* document : librarytest::allDocuments(*context))
        if (document->folder() == target)
            arrived << document->name() + "=" + readAll(MyStringsExp::getFilePathForAttachment(*document));
    // Sorting makes the check independent of the order in which the store returns the documents.
    // The names arrive without their extension: one.txt becomes "one".
    arrived.sort();
    EXPECT_EQ(arrived, (QStringList{"one=bytes of one.txt", "two=bytes of two.txt"}));

    // A rename, and a move of one file to the top.
    fake->clearLog();
    screen->updateDocument(fileRow(screen, "three.txt"), "renamed.txt");
    ASSERT_TRUE(settled(screen));
    const qint64 renamed = fake->find(docs, "renamed.txt").value_or(FakeBoxNet::Node{}).id;
    EXPECT_NE(renamed, 0);
    screen->moveDocToFolder("/", fileRow(screen, "renamed.txt"));
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(fake->find(0, "renamed.txt"));
    // Comparing the whole list also shows that a single move was sent; "/" was turned into the
    // service's folder id 0.
    EXPECT_EQ(sent("move", {"target", "destination_id"}), QStringList{"target=file destination_id=0"});

    // The checked files move as a queue through the picker: one to the top by its Root row, one
    // into Archive.
    const auto pickerAtTop = [&]() -> BoxNetMoveToFolderViewController* {
        // At least one file must be checked before this is called. The picker opens in the
        // browser's current folder, Docs, where row 0 leads up, so selecting that row brings it to
        // the top.
        screen->boxNetMoveSelected();
        testsupport::processEvents();
        auto* picker = qobject_cast<BoxNetMoveToFolderViewController*>(nav->topViewController());
        if (!picker)
            return nullptr;
        // An alert on screen counts as not idle, so a move that ends in an error message times out
        // here.
        const auto idle = [&] { return !picker->model()->isBusy() && librarytest::alertsOnScreen().isEmpty(); };
        // ASSERT_TRUE cannot be used in a lambda that returns a value, hence EXPECT_TRUE here and
        // a null result for the callers to check.
        EXPECT_TRUE(testsupport::waitUntil(idle));
        picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), ui::IndexPath{0, 0}); // ".."
        EXPECT_TRUE(testsupport::waitUntil(idle));
        return picker;
    };
    fake->clearLog();
    // toggleCheck() flips the mark, so this relies on the earlier download having left one.txt
    // unchecked. The single move request expected below also shows that two.txt was no longer
    // checked.
    screen->model()->toggleCheck(fileRow(screen, "one.txt"));
    BoxNetMoveToFolderViewController* picker = pickerAtTop();
    ASSERT_NE(picker, nullptr);
    // At the top, row 0 is no longer ".." but "Root", which stands for the top itself as a
    // destination.
    ui::TableViewCell* root = picker->tableView()->cellForRowAtIndexPath(ui::IndexPath{0, 0});
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->textLabel()->text(), "Root");
    auto* rootButton = qobject_cast<ui::Button*>(root->accessoryView());
    ASSERT_NE(rootButton, nullptr);
    // The button picks the destination, while selecting a row moves through the folders. The
    // picker then leaves the stack by itself, which the next line waits for.
    testsupport::tap(rootButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() == screen; }));
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(sent("move", {"destination_id"}), QStringList{"destination_id=0"});
    EXPECT_TRUE(fake->find(0, "one.txt"));

    screen->model()->toggleCheck(fileRow(screen, "two.txt"));
    picker = pickerAtTop();
    ASSERT_NE(picker, nullptr);
    const QList<remote::Entry>& folders = picker->model()->dirEntries();
    const auto archived = std::find_if(folders.cbegin(), folders.cend(), [](const remote::Entry& e) { return e.href == "Archive/"; });
    ASSERT_NE(archived, folders.cend());
    // The Root row takes row 0, so entry n of dirEntries() sits in row n + 1.
    auto* cell = qobject_cast<DropBoxTableViewCell*>(
        picker->tableView()->cellForRowAtIndexPath(ui::IndexPath{0, 1 + int(archived - folders.cbegin())}));
    ASSERT_NE(cell, nullptr);
    testsupport::tap(cell->checkButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() == screen; }));
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(fake->find(archive, "two.txt"));

    // The checked files are deleted as a queue; a folder with "&" and "é" arrives as typed.
    screen->model()->toggleCheck(fileRow(screen, "a.txt"));
    screen->model()->toggleCheck(fileRow(screen, "b.txt"));
    screen->boxNetDeleteSelected();
    ASSERT_TRUE(settled(screen));
    EXPECT_FALSE(fake->find(docs, "a.txt"));
    EXPECT_FALSE(fake->find(docs, "b.txt"));
    // c.txt came up with the other two but was not checked, so the queue must leave it alone.
    EXPECT_TRUE(fake->find(docs, "c.txt"));
    // "&" separates parameters in a request and "é" lies outside ASCII, so the name survives only
    // if it is encoded on the way. The folder is made in Docs, where the browser still is.
    screen->createNewFolder(QStringLiteral("R&D_\u00e9t\u00e9"));
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(fake->find(docs, QStringLiteral("R&D_\u00e9t\u00e9")));
    EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty());

    // Log Out forgets the token, asks nothing of the service, and leaves the browser.
    fake->clearLog();
    screen->boxNetLogOut();
    EXPECT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() == list; }));
    EXPECT_EQ(account->authToken(), QString());
    // The log was cleared just before the log out, so an empty one proves that no request was sent
    // for it.
    EXPECT_TRUE(fake->requests().isEmpty());
}

// Password and token are both stored, so the browser can renew the sign-in without a prompt. The
// fake refuses the old token from expireToken() on.
TEST_F(BoxNetJourneyTest, AnExpiredTokenSignsInAgainOnceAndLists)
{
    account->setPassword(FakeBoxNet::kPassword);
    account->setAuthToken(FakeBoxNet::kToken);
    ASSERT_TRUE(context->save());
    fake->expireToken();
    BoxNetListViewController* screen = open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !screen->model()->dirEntries().isEmpty(); }));
    ASSERT_TRUE(settled(screen));
    // The list holds one entry, so the refusal led to exactly one sign-in. The token check below
    // cannot show this, since the expected token equals the one stored at the start.
    EXPECT_EQ(sent("authorization", {"login"}), QStringList{"login=" + FakeBoxNet::kLogin});
    EXPECT_EQ(testsupport::hrefs(screen->model()->dirEntries()), (QStringList{"Docs/", "Archive/"}));
    EXPECT_EQ(account->authToken(), FakeBoxNet::kToken);

    // A change meets the same: one sign-in, then the change goes through.
    fake->expireToken();
    fake->clearLog();
    // The browser is at the top this time, so the folder is looked for under id 0.
    screen->createNewFolder("New");
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(fake->find(0, "New"));
    // The log was cleared after the listing, so this counts the sign-ins caused by the change
    // alone.
    EXPECT_EQ(sent("authorization", {"login"}).size(), 1);
    EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty());
}

TEST_F(BoxNetJourneyTest, ARefusedPasswordSaysSoAndAsksAgain)
{
    BoxNetListViewController* screen = open();
    answerPrompt(QStringLiteral("wrong"));
    ASSERT_TRUE(testsupport::waitUntil([] { return librarytest::alertTitles().contains("Box.net Password"); }));
    // One alert, which says why it asks again.
    ASSERT_EQ(librarytest::alertsOnScreen().size(), 1) << qPrintable(librarytest::alertTitles().join('|'));
    EXPECT_TRUE(librarytest::alertsOnScreen().first()->message().startsWith("Login failed"));
    // A refused sign-in must leave no token on the account.
    EXPECT_EQ(account->authToken(), QString());
    for (ui::AlertView* alert : librarytest::alertsOnScreen())
        if (alert->title() != "Box.net Password")
            alert->dismissWithClickedButtonIndex(0, false);
    // The second prompt takes the same path as the first, and a right password now signs in on the
    // same screen without reopening it.
    answerPrompt(FakeBoxNet::kPassword);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !screen->model()->dirEntries().isEmpty(); }));
    EXPECT_EQ(account->authToken(), FakeBoxNet::kToken);
}

TEST_F(BoxNetJourneyTest, APictureShowsInItsRowFromTheAddressItsListingGave)
{
    // The picture is twice as wide as high, so its scaled size tells whether the proportions are
    // kept: 64 x 32 fitted to a width of 40 gives 40 x 20.
    QImage red(64, 32, QImage::Format_RGB32);
    red.fill(Qt::red);
    // QTemporaryDir deletes its folder when it goes out of scope, so it is a local of the test and
    // lasts until the picture has been fetched.
    QTemporaryDir pictures;
    ASSERT_TRUE(red.save(pictures.filePath("red.png"), "PNG"));
    fake->addFileFrom(docs, "red.png", pictures.filePath("red.png"));
    BoxNetListViewController* screen = openSignedIn();
    enter(screen, "Docs/");
    // Files are section 1 of the table and their row is the index in listEntries(). indexOf()
    // gives -1 for a missing entry, which the next line stops on.
    const int row = int(screen->model()->listEntries().indexOf(fileRow(screen, "red.png")));
    ASSERT_GE(row, 0);
    EXPECT_FALSE(fileRow(screen, "one.txt").hasThumbnail) << "the listing gave a text file no picture";
    // The cell is asked for again at each poll, as the table may replace it. Without a cell the
    // lambda gives a null image, whose size cannot match, so the wait goes on.
    const auto shown = [&] {
        auto* cell = qobject_cast<DropBoxTableViewCell*>(screen->tableView()->cellForRowAtIndexPath({1, row}));
        return cell ? cell->m_docTypeImg()->imageForState(ui::ControlStateNormal).bitmap() : QImage();
    };
    // The type icon may stand in the row until the fetched picture arrives, so the test waits for
    // the picture's size before it looks at a pixel.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown().size() == QSize(40, 20); }));
    EXPECT_EQ(QColor(shown().pixel(10, 10)), QColor(Qt::red));

    // Its details sheet shows the same picture in place of the type icon.
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath{1, row});
    auto* details = qobject_cast<WebDavDetailsViewController*>(nav->topViewController());
    ASSERT_NE(details, nullptr);
    testsupport::processEvents();
    EXPECT_EQ(QColor(details->m_docTypeImg()->image().bitmap().pixel(10, 10)), QColor(Qt::red));
    int fetched = 0;
    for (const FakeBoxNet::Request& request : fake->requests())
        fetched += request.action == "thumbnail";
    // Row and details sheet together cost one thumbnail request, so the sheet shows the picture
    // already fetched for the row.
    EXPECT_EQ(fetched, 1);
}
