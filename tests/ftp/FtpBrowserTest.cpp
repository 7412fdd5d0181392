// The FTP browser over pyftpdlib, as a user drives it: folders walked, checked files downloaded,
// documents uploaded, a folder made, a file renamed from its details, the checked files moved
// through the picker and deleted; and an FTP address opened in the web previewer, shown from its
// local copy.
#include "browser/GoogleWebViewController.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "ftp/FtpDetailsViewController.h"
#include "ftp/FtpMoveToFolderViewController.h"
#include "ftp/ListController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"
#include "support/RemoteBrowserChecks.h"
#include "support/StoreFixtures.h"
#include "support/Touch.h"
#include "support/TransferServers.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using remote::Entry;
using remotetest::readAll;
using remotetest::relisted;
using remotetest::settled;

namespace {

// Runs the browser against a real FTP server whose root is a temporary folder. Tests act through
// the screen, wait for the model to list again, then check the result on disk through onServer(),
// so the browser's own view of the server is not the only evidence.
class FtpBrowserOnServer : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        QString why;
        // A server that does not start leaves its reason in why, and the assertion ends the set-up
        // before the null pointer is used.
        server = testsupport::PyFtpServer::start(serverFolder.path(), QStringLiteral("bob"), QStringLiteral("secret"), &why);
        ASSERT_TRUE(server) << qPrintable(why);
        account = context->insertNewObject<Accounts>();
        account->setServiceName(QStringLiteral("FTP"));
        account->setLogin(QStringLiteral("bob"));
        account->setPassword(QStringLiteral("secret"));
        account->setAddress(server->url(QStringLiteral("/")));
        ASSERT_TRUE(context->save());
    }

    // The optional set callback runs after the account is given and before the push, so a test can
    // adjust the screen ahead of its first listing. No backend factory is passed, so the screen
    // uses its own default.
    ListController* open(const std::function<void(RemoteListViewController&)>& set = {})
    {
        auto* screen = new ListController([this] { return context; });
        screen->setAccount(account);
        if (set)
            set(*screen);
        nav->pushViewController(screen, false);
        EXPECT_TRUE(settled(screen));
        return screen;
    }
    QString onServer(const QString& name) const { return server->root() + QLatin1Char('/') + name; }
    // A failed assertion here leaves only this helper, not the calling test. The file is closed
    // when it goes out of scope, so the bytes are on disk when put() returns.
    void put(const QString& name, const QByteArray& bytes) const
    {
        QFile file(onServer(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Declared before the server, and so destroyed after it: the server stops before its folder is
    // removed.
    QTemporaryDir serverFolder;
    std::unique_ptr<testsupport::PyFtpServer> server;
    Accounts* account = nullptr;
};

} // namespace

TEST_F(FtpBrowserOnServer, WalksDownloadsUploadsAndChangesTheServersTree)
{
    ASSERT_TRUE(QDir(server->root()).mkpath(QStringLiteral("target/inner")));
    // Each file holds its own name, as in "bytes of one.txt", so a mix-up between files shows in
    // the contents.
    for (const char* name : {"one.txt", "two.TXT", "three"})
        put(QString::fromLatin1(name), QByteArray("bytes of ") + name);

    ListController* screen = open();
    EXPECT_EQ(screen->m_titleLabel()->text(), QStringLiteral("FTP"));
    // The spy is made after open(), so the opening listing is not counted and the first wait can
    // start from 0.
    QSignalSpy listings(screen->model(), &remote::RemoteBrowserModel::listed);

    // Into a folder and back up by "..".
    ui::TableView& table = *screen->tableView();
    ASSERT_EQ(screen->model()->dirEntries().size(), 1) << "the top folder has no \"..\"";
    screen->tableViewDidSelectRowAtIndexPath(table, ui::IndexPath{0, 0});
    ASSERT_TRUE(relisted(screen, 0, listings));
    EXPECT_EQ(account->address(), server->url(QStringLiteral("/target/")));
    ASSERT_TRUE(screen->model()->dirEntries().first().isUpRow());
    // The count is taken before the action that triggers a listing. Read afterwards, it could
    // already include that listing, and the wait would look for one more that never comes.
    int before = listings.count();
    // In a subfolder row 0 of the folder section is the ".." row, so the same tap that went down
    // now goes up.
    screen->tableViewDidSelectRowAtIndexPath(table, ui::IndexPath{0, 0});
    ASSERT_TRUE(relisted(screen, before, listings));
    EXPECT_EQ(account->address(), server->url(QStringLiteral("/")));

    screen->ftpSelectAll();
    screen->ftpDownloadSelected();
    // A download leaves the server's tree as it was, so this waits for the screen to settle and
    // not for a new listing.
    ASSERT_TRUE(settled(screen));
    remotetest::expectTheThreeFilesDownloaded(*context);
    const QList<Attachment*> documents = librarytest::allDocuments(*context);

    // The downloaded documents go back up, checked, beside their originals.
    for (Attachment* document : documents) {
        // The check is set before the rename: once "three" became "copy of three" the comparison
        // would hold for it too, and it would be uploaded.
        document->setChecked(document->name() != QLatin1String("three"));
        document->setName(QStringLiteral("copy of ") + document->name());
    }
    ASSERT_TRUE(context->save());
    before = listings.count();
    screen->ftpUploadHire();
    ASSERT_TRUE(relisted(screen, before, listings));
    EXPECT_EQ(readAll(onServer("copy of one.txt")), QByteArray("bytes of one.txt"));
    // The local document carries the extension in lower case, so two.TXT goes back up as "copy of
    // two.txt" with its bytes unchanged.
    EXPECT_EQ(readAll(onServer("copy of two.txt")), QByteArray("bytes of two.TXT"));
    EXPECT_FALSE(QFile::exists(onServer("copy of three")));

    before = listings.count();
    // The accented letter makes the name non-ASCII, so the test also covers how names are encoded
    // on the way to the server.
    screen->createNewFolder(QStringLiteral("made é"));
    ASSERT_TRUE(relisted(screen, before, listings));
    EXPECT_TRUE(QFileInfo(onServer("made é")).isDir());

    // A rename from the details of a file row.
    const int row = int(screen->model()->listEntries().indexOf(remotetest::fileRow(screen, QStringLiteral("three"))));
    before = listings.count();
    screen->tableViewDidSelectRowAtIndexPath(table, ui::IndexPath{1, row});
    auto* details = qobject_cast<FtpDetailsViewController*>(nav->topViewController());
    ASSERT_NE(details, nullptr);
    details->mtfName()->setText(QStringLiteral("three renamed"));
    // Called by hand after the text is set in code, in place of the user's typing, and before
    // done() submits the new name.
    details->valueChanged();
    details->done();
    ASSERT_TRUE(relisted(screen, before, listings));
    EXPECT_EQ(readAll(onServer("three renamed")), QByteArray("bytes of three"));

    // The checked files into the folder picked by its row's check button, then deleted there.
    screen->ftpUnSelectAll();
    screen->model()->toggleCheck(remotetest::fileRow(screen, QStringLiteral("one.txt")));
    screen->model()->toggleCheck(remotetest::fileRow(screen, QStringLiteral("two.TXT")));
    before = listings.count();
    screen->ftpMoveSelected();
    auto* picker = qobject_cast<FtpMoveToFolderViewController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    // Stays -1 when no row is labelled "target", and the assertion after the loop then stops the
    // test before that index is used.
    int targetRow = -1;
    for (int i = 0; i < picker->tableView()->numberOfRowsInSection(0); ++i) {
        auto* cell = qobject_cast<DropBoxTableViewCell*>(picker->tableView()->cellForRowAtIndexPath({0, i}));
        if (cell && cell->labelName()->text() == QLatin1String("target"))
            targetRow = i;
    }
    ASSERT_GE(targetRow, 0);
    // The cast is used without a null test because the loop has already found a cell of this type
    // at this row.
    testsupport::tap(qobject_cast<DropBoxTableViewCell*>(picker->tableView()->cellForRowAtIndexPath({0, targetRow}))->checkButton());
    ASSERT_TRUE(relisted(screen, before, listings));
    EXPECT_EQ(readAll(onServer("target/one.txt")), QByteArray("bytes of one.txt"));
    EXPECT_EQ(readAll(onServer("target/two.TXT")), QByteArray("bytes of two.TXT"));
    // The original is gone from the top folder, which tells a move from a copy.
    EXPECT_FALSE(QFile::exists(onServer("one.txt")));

    // The two files checked for the move have left this folder, so this is the one file meant to
    // be checked when the delete runs.
    screen->model()->toggleCheck(remotetest::fileRow(screen, QStringLiteral("three renamed")));
    before = listings.count();
    screen->ftpDeleteSelected();
    ASSERT_TRUE(relisted(screen, before, listings));
    EXPECT_FALSE(QFile::exists(onServer("three renamed")));
    EXPECT_TRUE(QFile::exists(onServer("copy of one.txt"))) << "only the checked file went";
}

TEST_F(FtpBrowserOnServer, APhotoAndASongArriveWhole)
{
    // The shared check is handed the fixture's open() and onServer() as callbacks. It can thus set
    // up the screen before its first listing and find the files on this server's disk.
    remotetest::sendAPhotoAndASong([&](std::function<void(RemoteListViewController&)> set) { return open(set); },
                                   [&](const QString& name) { return onServer(name); });
}

TEST_F(FtpBrowserOnServer, TheWebPreviewerShowsAnFtpFileFromItsLocalCopy)
{
    put(QStringLiteral("page.html"), "<html><body><p id=x>served over ftp</p></body></html>");
    auto* browser = new GoogleWebViewController;
    QUrl address(server->url(QStringLiteral("/page.html")));
    // The previewer is not given the account, so the login and password travel in the address
    // itself.
    address.setUserName(QStringLiteral("bob"));
    address.setPassword(QStringLiteral("secret"));
    ui::URLRequest request;
    request.url = address;
    // The request is set before the push, so it is there when the previewer's view appears.
    browser->setRequest(request);
    nav->pushViewController(browser, false);
    // The web view may not exist at first, hence the null check. The wait ends when its request
    // points to a local file instead of the FTP address.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return browser->myWebView() && browser->myWebView()->request().url.isLocalFile();
    })) << "the engine was given the local copy";
    // The local copy is compared with the file on the server's disk, so a cut or altered transfer
    // would show.
    EXPECT_EQ(readAll(browser->myWebView()->request().url.toLocalFile()), readAll(onServer("page.html")));
}
