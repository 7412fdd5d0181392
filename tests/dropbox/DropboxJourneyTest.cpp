// The Dropbox browser against the fake service (tests/support/fake_dropbox.py), as a user drives
// it: signed in, a folder listed, documents sent up, files brought down into a library folder,
// renamed, moved (one, and the checked ones through the picker), deleted, a folder made; every
// request signed. And a queue of uploads that the service refuses halfway.
#include "dropbox/DropBoxListViewController.h"
#include "dropbox/DropBoxMoveToFolderViewController.h"
#include "dropbox/DropboxBackend.h"

#include "core/Entities.h"
#include "core/LibraryNames.h"
#include "core/MyStringsExpPaths.h"
#include "platform/clients/DropboxRestClient.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "remote/FolderPickerModel.h"
#include "support/FakeDropbox.h"
#include "support/FakeRemoteBackend.h"
#include "support/RemoteBrowserChecks.h"
#include "support/StoreFixtures.h"
#include "support/TestHome.h"
#include "support/Touch.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

using remotetest::fileRow;
using remotetest::readAll;
using remotetest::settled;
using testsupport::FakeDropbox;

namespace {

// Runs the browser with its real backend against a fake service that keeps its files in a
// directory of the test's home, so results can be checked on disk as well as on screen. SetUp
// fills that directory, starts the fake, points the client settings at it and saves an account for
// /Docs; open() then returns a screen that has signed in and listed. Tests act, wait until the
// screen has settled, and compare the files, the library, the alerts and the requests the fake
// recorded. File rows are looked up in the current listing, so each step has to settle before the
// next one names a file.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    // Opening a file for writing does not create missing directories, so the path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure too: all bytes have to be taken.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Owns the fake service and the directory it serves. Each test gets its own, along with an account
// that opens in /Docs.
class DropboxJourneyTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        root = QDir(testsupport::currentHome()).filePath("dropbox");
        // Each file holds its own name, as in "bytes of one.txt", so a download that mixed two
        // files up would show.
        for (const char* name : {"one.txt", "two.txt", "three.txt"})
            ASSERT_TRUE(writeFile(root + "/Docs/" + name, QByteArray("bytes of ") + name));
        // Photos and Archive start empty and serve as targets for the moves.
        ASSERT_TRUE(QDir().mkpath(root + "/Photos"));
        ASSERT_TRUE(QDir().mkpath(root + "/Archive"));
        testsupport::FakeDropboxAccount service;
        service.root = root;
        fake = std::make_unique<FakeDropbox>(service);
        // If the fake did not start, this ends SetUp and the test body is not run; the message
        // carries the fake's own reason.
        ASSERT_TRUE(fake->running()) << fake->why().toStdString();
        // These settings are shared by the whole process rather than held by a backend, so they
        // are set for every test, before a screen makes its backend. Key and secret must be the
        // ones given to the fake, or the signatures would not match.
        clients::DropboxSettings::setApiAddress(fake->apiAddress());
        clients::DropboxSettings::setContentAddress(fake->contentAddress());
        clients::DropboxSettings::setConsumerKey(service.consumerKey);
        clients::DropboxSettings::setConsumerSecret(service.consumerSecret);

        account = context->insertNewObject<Accounts>();
        account->setServiceName("Dropbox");
        account->setLogin(service.email);
        account->setPassword(service.password);
        account->setAddress("/Docs");
        ASSERT_TRUE(context->save());
    }

    DropBoxListViewController* open()
    {
        // Uses the application's own backend factory, so requests really go through the client to
        // the fake.
        auto* screen = new DropBoxListViewController([this] { return context; }, &makeDropboxBackend);
        screen->setAccount(account);
        nav->pushViewController(screen, false);
        // Waits here, unlike a bare push, so callers can use the rows at once.
        EXPECT_TRUE(settled(screen));
        return screen;
    }

    void checkDocuments(std::initializer_list<const char*> names) { remotetest::checkDocuments(*context, names); }

    // The requests answered so far whose path starts with `prefix`, as "METHOD path".
    QStringList requests(const QString& prefix) const
    {
        QStringList out;
        // Covers what has been recorded since the last clearLog(). The prefix "/0/" takes in the
        // sign-in and listings, while "/0/files/" leaves just the transfers, uploads and downloads
        // alike.
        for (const FakeDropbox::Request& request : fake->requests())
            if (request.path.startsWith(prefix))
                out << request.method + " " + request.path;
        return out;
    }

    QString root;
    std::unique_ptr<FakeDropbox> fake;
    Accounts* account = nullptr;
};

} // namespace

TEST_F(DropboxJourneyTest, SignInListUploadDownloadRenameMoveDeleteAndNewFolder)
{
    checkDocuments({"a", "b", "c"});
    DropBoxListViewController* screen = open();
    EXPECT_EQ(requests("/0/"), (QStringList{"POST /0/token", "GET /0/metadata/dropbox/Docs/"}));
    // The rows are in order of name, which puts three.txt before two.txt.
    EXPECT_EQ(testsupport::hrefs(screen->model()->listEntries()), (QStringList{"one.txt", "three.txt", "two.txt"}));

    // Three checked documents go up, in their order, and the folder is listed again.
    fake->clearLog();
    // Attached before the upload starts, so the listing that follows it is not missed.
    QSignalSpy listings(screen->model(), &remote::RemoteBrowserModel::listed);
    ASSERT_TRUE(screen->uploadHere());
    ASSERT_TRUE(remotetest::relisted(screen, 0, listings));
    // The address of an upload names the folder and not the file, so the three lines are equal.
    // Which file went where is shown by the contents read from disk next.
    EXPECT_EQ(requests("/0/files/"), (QStringList{"POST /0/files/dropbox/Docs", "POST /0/files/dropbox/Docs",
                                                  "POST /0/files/dropbox/Docs"}));
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(readAll(root + "/Docs/" + name + ".txt"), QByteArray("up ") + name);

    // Two checked files come down into a library folder.
    Folder* target = librarytest::makeFolder(*context, "From Dropbox");
    ASSERT_TRUE(context->save());
    screen->setFolder(target);
    screen->model()->toggleCheck(fileRow(screen, "one.txt"));
    screen->model()->toggleCheck(fileRow(screen, "two.txt"));
    screen->dropboxDownloadSelected();
    ASSERT_TRUE(settled(screen));
    QStringList arrived;
    for (const Attachment* document : librarytest::allDocuments(*context)) {
        // The uploaded documents a, b and c are in the library as well, so only those in the
        // target folder are counted.
        if (document->folder() == target)
            arrived << document->name() + "=" + readAll(MyStringsExp::getFilePathForAttachment(*document));
    }
    // Sorted so that the comparison does not depend on the order in which the library returns its
    // documents.
    arrived.sort();
    EXPECT_EQ(arrived, (QStringList{"one=bytes of one.txt", "two=bytes of two.txt"}));

    // A rename and a move of one file from its details.
    screen->updateDocument(fileRow(screen, "three.txt"), "renamed.txt");
    // The folder must be listed again before renamed.txt can be found among the rows for the move.
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(QFile::exists(root + "/Docs/renamed.txt"));
    screen->moveDocToFolder("/Archive/", fileRow(screen, "renamed.txt"));
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(QFile::exists(root + "/Archive/renamed.txt"));

    // The checked files move through the picker: up to the top, then the check of "Photos".
    screen->model()->toggleCheck(fileRow(screen, "one.txt"));
    screen->model()->toggleCheck(fileRow(screen, "two.txt"));
    screen->dropboxMoveSelected();
    testsupport::processEvents();
    auto* picker = qobject_cast<DropBoxMoveToFolderViewController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    // Selecting a row opens that folder. Row 0 is "..", which leads from /Docs to the top.
    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), ui::IndexPath{0, 0});
    // The picker loads the folder first; until its notice is gone, the rows may still be those of
    // /Docs.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !picker->model()->isBusy() && librarytest::alertsOnScreen().isEmpty(); }));
    const QList<remote::Entry>& folders = picker->model()->dirEntries();
    const auto photos = std::find_if(folders.cbegin(), folders.cend(), [](const remote::Entry& e) { return e.href == "Photos/"; });
    ASSERT_NE(photos, folders.cend());
    // The place of Photos in the list is also its row in section 0, so it is worked out from the
    // iterator instead of being assumed.
    auto* cell = qobject_cast<DropBoxTableViewCell*>(
        picker->tableView()->cellForRowAtIndexPath(ui::IndexPath{0, int(photos - folders.cbegin())}));
    ASSERT_NE(cell, nullptr);
    // The check button chooses the folder as the target, whereas selecting its row would open it.
    testsupport::tap(cell->checkButton());
    // The picker leaves the stack by itself once a folder is chosen; the moves are waited for
    // separately after that.
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() == screen; }));
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(QFile::exists(root + "/Photos/one.txt"));
    EXPECT_TRUE(QFile::exists(root + "/Photos/two.txt"));
    // Absence from the old place shows a move and not a copy.
    EXPECT_FALSE(QFile::exists(root + "/Docs/one.txt"));

    // A delete and a new folder.
    screen->deleteDocument(fileRow(screen, "a.txt"));
    ASSERT_TRUE(settled(screen));
    EXPECT_FALSE(QFile::exists(root + "/Docs/a.txt"));
    screen->createNewFolder("New");
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(QFileInfo(root + "/Docs/New").isDir());
    EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty());

    // The log was last cleared before the uploads, so this goes through every request from there
    // on.
    for (const FakeDropbox::Request& request : fake->requests())
        EXPECT_TRUE(request.signatureOk) << request.method.toStdString() << " " << request.path.toStdString();
    EXPECT_TRUE(QDir(foundation::temporaryDirectory()).entryList(QDir::Files).isEmpty()) << "no work file left";
}

TEST_F(DropboxJourneyTest, AFailedSecondUploadStopsTheQueue)
{
    checkDocuments({"a", "b", "c"});
    DropBoxListViewController* screen = open();
    // Uploads are counted from one, so a.txt passes and b.txt is refused.
    fake->failUpload(2);
    ASSERT_TRUE(screen->uploadHere());
    // The progress notice is an alert as well, so one alert is not enough: its text must differ
    // and the model must be idle.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return screen->model()->isIdle() && librarytest::alertsOnScreen().size() == 1
               && librarytest::alertsOnScreen().first()->message() != "Please wait...";
    }));
    EXPECT_EQ(librarytest::alertsOnScreen().first()->message(), "Upload Failed \u201Cb.txt\u201D: Upload 2 failed");
    // What went up before the failure stays there; the queue is stopped, not undone.
    EXPECT_TRUE(QFile::exists(root + "/Docs/a.txt"));
    EXPECT_FALSE(QFile::exists(root + "/Docs/b.txt"));
    EXPECT_FALSE(QFile::exists(root + "/Docs/c.txt")) << "the third is never sent";
    EXPECT_EQ(requests("/0/files/").size(), 2);
}

TEST_F(DropboxJourneyTest, ABrokenReplyShowsTheFailureAndLeavesNothingBehind)
{
    DropBoxListViewController* screen = open();
    // Returns the text of the failure alert and answers it, so the next case starts with none on
    // screen. If no alert came, the text is empty and the comparison of its beginning fails.
    const auto alertAfterwards = [&] {
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return screen->model()->isIdle() && librarytest::alertsOnScreen().size() == 1
                   && librarytest::alertsOnScreen().first()->message() != "Please wait...";
        }));
        const QString shown = librarytest::alertsOnScreen().isEmpty() ? QString() : librarytest::alertsOnScreen().first()->message();
        librarytest::answerAlert("OK");
        return shown;
    };
    // Four ways for a download to fail, from a missing file to a body that is cut short. Just the
    // beginning of the alert is compared, since the rest depends on the fault.
    const struct {
        FakeDropbox::Fault fault;
        const char* starts; // the alert begins so
    } downloads[] = {
        {FakeDropbox::Fault::NotFound, "Download Failed "},
        {FakeDropbox::Fault::ServerError, "Download Failed "},
        {FakeDropbox::Fault::ExpiredToken, "Download Failed "},
        {FakeDropbox::Fault::CutBody, "Download Failed "},
    };
    for (const auto& c : downloads) {
        // Names the case in the output, as a failure inside the loop would otherwise not tell
        // which fault was set.
        SCOPED_TRACE(int(c.fault));
        // The fault is tied to this one path and taken away after each turn, so it cannot reach a
        // later case.
        fake->setFault("/0/files/dropbox/Docs/one.txt", c.fault);
        screen->downloadDocument(fileRow(screen, "one.txt"));
        EXPECT_TRUE(alertAfterwards().startsWith(c.starts));
        fake->clearFaults();
    }
    EXPECT_TRUE(librarytest::allDocuments(*context).isEmpty()) << "nothing entered in the library";
    EXPECT_TRUE(QDir(foundation::temporaryDirectory()).entryList(QDir::Files).isEmpty()) << "no work file left";

    // A reply that cannot be parsed is only expected to begin with "Failed ", while an expired
    // token must show its status 401.
    const struct {
        FakeDropbox::Fault fault;
        const char* starts;
    } listings[] = {
        {FakeDropbox::Fault::MalformedJson, "Failed "},
        {FakeDropbox::Fault::ExpiredToken, "Failed 401 "},
    };
    for (const auto& c : listings) {
        SCOPED_TRACE(int(c.fault));
        fake->setFault("/0/metadata/dropbox/Docs/", c.fault);
        // Lists the folder already shown, so there are rows that the failure could have wiped out.
        screen->listAction();
        EXPECT_TRUE(alertAfterwards().startsWith(c.starts));
        fake->clearFaults();
    }
    EXPECT_EQ(testsupport::hrefs(screen->model()->listEntries()), (QStringList{"one.txt", "three.txt", "two.txt"}))
        << "the rows shown stay";
}

TEST_F(DropboxJourneyTest, APictureShowsInItsRowOnceItsThumbnailHasCome)
{
    QImage red(64, 32, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Saved before the screen opens, so the first listing already includes it.
    ASSERT_TRUE(red.save(root + "/Docs/red.png", "PNG"));
    DropBoxListViewController* screen = open();
    // The index is -1 when the row is missing, which the next check catches before it is used as a
    // table row.
    const int row = int(screen->model()->listEntries().indexOf(fileRow(screen, "red.png")));
    ASSERT_GE(row, 0);
    // Looks the cell up each time, as it may be replaced while the picture is on its way; without
    // a cell the image is empty.
    const auto shown = [&] {
        auto* cell = qobject_cast<DropBoxTableViewCell*>(screen->tableView()->cellForRowAtIndexPath({1, row}));
        return cell ? cell->m_docTypeImg()->imageForState(ui::ControlStateNormal).bitmap() : QImage();
    };
    // 64 by 32 is scaled by 40/64 to 40 by 20. The wait ends at exactly that size, so an icon of
    // another size does not pass for the picture.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown().size() == QSize(40, 20); }));
    EXPECT_EQ(QColor(shown().pixel(10, 10)), QColor(Qt::red));
    // One request is enough, although the cell is looked at repeatedly during the wait.
    EXPECT_EQ(requests("/0/thumbnails/"), QStringList{"GET /0/thumbnails/dropbox/Docs/red.png"});
    EXPECT_TRUE(QDir(foundation::temporaryDirectory()).entryList(QDir::Files).isEmpty()) << "its file is gone";
}
