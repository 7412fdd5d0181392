// The WebDAV browser's queues and one-entry operations against Apache httpd with mod_dav: what
// arrives on the server is compared with the library's bytes, what arrives in the library with
// the server's.
#include "WebDAV/WebDavBackend.h"
#include "WebDAV/WebDavListViewController.h"
#include "core/Entities.h"
#include "platform/media/MediaLibrary.h"
#include "platform/ui/PrintInteractionController.h"
#include "support/EventLoop.h"
#include "support/PdfChecks.h"
#include "support/PrintedPdfs.h"
#include "support/RemoteBrowserChecks.h"
#include "support/StoreFixtures.h"
#include "support/Touch.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "support/WebDavServers.h"

#include <QSignalSpy>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using remote::Entry;
using remote::RemoteBrowserModel;
using remotetest::readAll;
using remotetest::relisted;
using remotetest::settled;
using testsupport::pdfOfPages;

namespace {

// Gives each test its own Apache and an account in the library's store that points at the /basic/
// folder. Tests put files on the server with writeFile, open a browser screen on them, and look at
// the result on disk through onServer, so the client is not checked by its own listing alone.
class WebDavTransfers : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        // The base class comes first: the context used below, and the nav that open uses, are its
        // members.
        ScreenStackTest::SetUp();
        QString why;
        apache = testsupport::ApacheWebDav::start(serverFolder.path(), &why);
        ASSERT_TRUE(apache) << qPrintable(why);
        account = context->insertNewObject<Accounts>();
        account->setServiceName(QStringLiteral("Other WebDAV"));
        account->setLogin(QStringLiteral("bob"));
        // Port and host come from the running server, so the account can be filled in only after
        // the start succeeded.
        account->setAddress(apache->url(QStringLiteral("/basic/")));
        ASSERT_TRUE(context->save());
        // Writing a file is how the target folder comes to exist. The move test needs it as a
        // destination, and the other tests have a folder beside their files.
        ASSERT_TRUE(apache->writeFile(QStringLiteral("basic/target/.keep"), ""));
    }

    // Pushes a browser screen for the account and waits until it has settled. The before function
    // runs after the account is set and before the push, so it can set the screen up before it is
    // shown. A screen that does not settle is reported, but still returned.
    WebDavListViewController* open(const std::function<void(WebDavListViewController&)>& before = {})
    {
        // The screen gets its context and its server connection through these two functions. The
        // address is taken from the account, while login and password are fixed here, so no
        // password has to be stored with the account.
        auto* screen = new WebDavListViewController([this] { return context; }, [](const Accounts& a) {
            return std::make_unique<WebDavBackend>(QStringLiteral("bob"), QStringLiteral("secret"), a.address());
        });
        screen->setAccount(account);
        if (before)
            before(*screen);
        nav->pushViewController(screen, false);
        EXPECT_TRUE(settled(screen));
        return screen;
    }

    // Takes the plain name, not the encoded one: "Report #1.pdf" is looked for on disk just so.
    QString onServer(const QString& relative) const { return apache->documentRoot() + QStringLiteral("/basic/") + relative; }
    const Entry& file(WebDavListViewController* screen, const QString& href) { return remotetest::fileRow(screen, href); }

    // The order of the members matters: the folder is declared before the server, so it is removed
    // only after the server object is gone.
    QTemporaryDir serverFolder;
    std::unique_ptr<testsupport::ApacheWebDav> apache;
    Accounts* account = nullptr;
};

} // namespace

TEST_F(WebDavTransfers, TheCheckedDocumentsAPhotoAndASongGoUpWithTheirBytes)
{
    LibraryNames libraryNames = LibraryNames::fromRecords({}, {});
    Attachment* first = librarytest::makeDocument(*context, libraryNames, QStringLiteral("Report #1"), "pdf", nullptr,
                                                  pdfOfPages(2));
    Attachment* second = librarytest::makeDocument(*context, libraryNames, QStringLiteral("notes é"), "txt", nullptr,
                                                   "some notes");
    Attachment* unchecked = librarytest::makeDocument(*context, libraryNames, QStringLiteral("left"), "txt");
    first->setChecked(true);
    // The order is the reverse of the one the documents were made in: first gets 2, second gets 1.
    // A queue that went by creation would send the report first and fail the check on started
    // below.
    first->setOrderedBy(2);
    second->setChecked(true);
    second->setOrderedBy(1);
    unchecked->setChecked(false);
    ASSERT_TRUE(context->save());

    WebDavListViewController* screen = open();
    // The spies are made after open has settled, so the first listing is not counted, and the 0
    // given to relisted below is the true count before the upload.
    QSignalSpy listings(screen->model(), &RemoteBrowserModel::listed);
    QSignalSpy started(screen->model(), &RemoteBrowserModel::queueItemStarted);
    screen->webDavUploadHire();
    ASSERT_TRUE(relisted(screen, 0, listings));
    // Two of the three documents are checked, so a third start would mean that the unchecked one
    // was sent.
    EXPECT_EQ(started.count(), 2);
    EXPECT_EQ(started.first().at(3).toString(), QStringLiteral("notes é.txt")) << "sent in the library's order";
    // The # must be encoded by the client; sent bare, it would cut the name to "Report ".
    // Comparing the bytes with the library's file shows that the PDF arrived whole.
    EXPECT_EQ(readAll(onServer("Report #1.pdf")), readAll(MyStringsExp::getFilePathForAttachment(*first)));
    EXPECT_EQ(readAll(onServer("notes é.txt")), QByteArray("some notes"));
    EXPECT_FALSE(QFile::exists(onServer("left.txt")));
    // The row comes from the listing made after the upload, so this checks the size the browser
    // shows against the server's file.
    EXPECT_EQ(file(screen, QStringLiteral("Report #1.pdf")).size(), QFileInfo(onServer("Report #1.pdf")).size());

    // Leaves the first browser before the shared check opens screens of its own.
    nav->popToRootViewControllerAnimated(false);
    // The shared check knows nothing of WebDAV. It gets two functions: one opens a screen, with
    // its settings applied before the push, the other turns a name into the path where the bytes
    // should be.
    remotetest::sendAPhotoAndASong(
        [&](std::function<void(RemoteListViewController&)> set) {
            return open([&](WebDavListViewController& s) { set(s); });
        },
        [&](const QString& name) { return onServer(name); });
}

TEST_F(WebDavTransfers, CheckedFilesComeDownAsDocumentsOfTheirOwn)
{
    // One name has its extension in capitals and one has none. Each content holds its own name, so
    // files that were swapped would show.
    for (const char* name : {"one.txt", "two.TXT", "three"})
        ASSERT_TRUE(apache->writeFile(QStringLiteral("basic/") + name, QByteArray("bytes of ") + name));
    WebDavListViewController* screen = open();
    screen->webDavSelectAll();
    // The target folder lies beside the files, yet the count is 3: selecting all checks files
    // only.
    ASSERT_EQ(screen->model()->arrayFilesToGet().size(), 3);
    screen->webDavDownloadSelected();
    // Read right after the call, before settled lets the event loop run: the download goes on
    // after webDavDownloadSelected has returned.
    EXPECT_EQ(screen->model()->gop(), RemoteBrowserModel::kGopDownloadQueue);
    ASSERT_TRUE(settled(screen));

    remotetest::expectTheThreeFilesDownloaded(*context);
    EXPECT_EQ(screen->model()->arrayFilesToGet().size(), 3) << "the checks stay";
}

TEST_F(WebDavTransfers, ANotFoundSecondDownloadStopsTheQueueNamingIt)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        ASSERT_TRUE(apache->writeFile(QStringLiteral("basic/") + name, name));
    WebDavListViewController* screen = open();
    screen->webDavSelectAll();
    // Removed behind the client's back, after the listing. The row and its check are still there,
    // so the queue asks for the file and gets 404.
    ASSERT_TRUE(QFile::remove(onServer("b.txt")));
    screen->webDavDownloadSelected();
    // The alert is the sign that the queue has stopped. The wait asks for exactly one, so a second
    // failure shown along with it would not pass.
    ASSERT_TRUE(testsupport::waitUntil([] {
        const auto alerts = librarytest::alertsOnScreen();
        return alerts.size() == 1 && alerts.first()->message().startsWith(QStringLiteral("Download Failed."));
    }));
    const QString message = librarytest::alertsOnScreen().first()->message();
    EXPECT_TRUE(message.contains(QLatin1String("b.txt")) && message.contains(QLatin1String("404"))) << qPrintable(message);
    // The alert is answered before the library is counted, and the loop then turns, so a queue
    // that wrongly went on to c.txt would have a chance to show it.
    librarytest::answerAlert(QStringLiteral("OK"));
    testsupport::processEvents();
    const QList<Attachment*> documents = librarytest::allDocuments(*context);
    // Only a.txt, fetched before the failure, became a document; c.txt after it was not asked for.
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents.first()->name(), QStringLiteral("a"));
    EXPECT_EQ(screen->model()->arrayFilesToGet().size(), 3) << "the checks stay";
    // Counts what lies in the library itself, not the records, so a leftover of b.txt without a
    // record would be found.
    EXPECT_EQ(librarytest::libraryEntries().size(), 1) << librarytest::libraryEntries().join(' ').toStdString();
}

TEST_F(WebDavTransfers, MoveAndDeleteQueuesAndARenameChangeTheServersTree)
{
    for (const char* name : {"x 1.txt", "x#2.txt", "keep.txt"})
        ASSERT_TRUE(apache->writeFile(QStringLiteral("basic/") + name, name));
    WebDavListViewController* screen = open();
    QSignalSpy listings(screen->model(), &RemoteBrowserModel::listed);
    // Only two of the three files are checked; keep.txt has to stay behind for the rename.
    screen->model()->toggleCheck(file(screen, QStringLiteral("x 1.txt")));
    screen->model()->toggleCheck(file(screen, QStringLiteral("x#2.txt")));
    // The destination is chosen in the folder picker, by the check button of its row.
    const int beforeMove = listings.count();
    screen->webDavMoveSelected();
    auto* picker = qobject_cast<WebDavMoveToFolderViewController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    // Row 0 is ".." and row 1 the folder target, which is why the cell is fetched at section 0,
    // row 1.
    ASSERT_EQ(picker->tableView()->numberOfRowsInSection(0), 2) << "\"..\" and target/";
    auto* target = qobject_cast<DropBoxTableViewCell*>(picker->tableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->labelName()->text(), QStringLiteral("target"));
    // The tap both chooses the folder and closes the picker: the browser is on top again at once,
    // and the move runs after that.
    testsupport::tap(target->checkButton());
    EXPECT_EQ(nav->topViewController(), screen);
    ASSERT_TRUE(relisted(screen, beforeMove, listings));
    EXPECT_TRUE(QFile::exists(onServer("target/x 1.txt")));
    EXPECT_TRUE(QFile::exists(onServer("target/x#2.txt")));
    EXPECT_FALSE(QFile::exists(onServer("x 1.txt")));

    // The rename is made on the details screen of the file's row.
    int before = listings.count();
    // The row is looked up in the model, since the move has changed the list. The files are in
    // section 1 of the table, hence the 1 in the index path.
    const int row = int(screen->model()->listEntries().indexOf(file(screen, QStringLiteral("keep.txt"))));
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath{1, row});
    auto* details = qobject_cast<WebDavDetailsViewController*>(nav->topViewController());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->mtfName()->text(), QStringLiteral("keep.txt"));
    // The new name has a space, a letter outside ASCII and a ?, which would start a query if it
    // were not encoded in the destination.
    details->mtfName()->setText(QStringLiteral("kept ü?.txt"));
    // The handlers are called directly, in the order in which they follow an edit: the change
    // first, then the confirmation.
    details->valueChanged();
    details->done();
    ASSERT_TRUE(relisted(screen, before, listings));
    EXPECT_EQ(nav->topViewController(), screen);
    // The content is still the old name, written when the file was made, so the file was renamed
    // and not made anew.
    EXPECT_EQ(readAll(onServer("kept ü?.txt")), QByteArray("keep.txt"));
    // The folder target is still on the server but is not counted: listEntries holds only the
    // files.
    ASSERT_EQ(screen->model()->listEntries().size(), 1);
    EXPECT_EQ(screen->model()->listEntries().first().href, QStringLiteral("kept ü?.txt"));

    screen->webDavSelectAll();
    // Taken again after the rename's listing, so that relisted waits for the one the delete causes
    // and is not satisfied by an older one.
    before = listings.count();
    screen->webDavDeleteSelected();
    ASSERT_TRUE(relisted(screen, before, listings));
    EXPECT_FALSE(QFile::exists(onServer("kept ü?.txt")));
    EXPECT_TRUE(screen->model()->listEntries().isEmpty());
    EXPECT_TRUE(QFile::exists(onServer("target/x#2.txt"))) << "only the checked files went";
}

TEST_F(WebDavTransfers, APdfOnTheServerPrintsWithAllItsPages)
{
    ui::PrintInteractionController* controller = ui::PrintInteractionController::sharedPrintController();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(apache->writeFile(QStringLiteral("basic/three.pdf"), pdfOfPages(3)));
    WebDavListViewController* screen = open();
    // In the test's own temporary folder, so the printed file goes away with it.
    const QString printed = serverFolder.filePath(QStringLiteral("printed.pdf"));
    // Sends the output to a PDF file and not to a printer. It is set before printDocument, on the
    // controller's own printer, so the job that follows uses it.
    controller->printer().setOutputFormat(QPrinter::PdfFormat);
    controller->printer().setOutputFileName(printed);
    screen->printDocument(file(screen, QStringLiteral("three.pdf")));
    QPrintDialog* dialog = testsupport::shownPrintDialog();
    ASSERT_NE(dialog, nullptr);
    // Accepting the dialog starts the printing; the loop then turns before the pages are counted.
    dialog->accept();
    testsupport::processEvents();
    EXPECT_EQ(pdftest::pageCount(printed), 3);
}
