#include "remote/RemoteBrowserModel.h"
#include "platform/foundation/Paths.h"
#include "support/EventLoop.h"
#include "support/FakeRemoteBackend.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

using remote::Entry;
using remote::RemoteBrowserModel;
using testsupport::FakeRemoteBackend;
using testsupport::hrefs;

namespace {

// Ignoring case puts "alpha.txt" before "Zed.txt"; a plain comparison would put the capital Z
// first.
int byHref(const Entry& a, const Entry& b) { return QString::compare(a.href, b.href, Qt::CaseInsensitive); }
// Compares sizes as numbers, so 5, 30 and 200 come in that order; as text, "200" would come first.
// Comparing instead of subtracting also keeps a large difference from being squeezed into an int.
int bySize(const Entry& a, const Entry& b) { return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0); }
// Folders have no size here, so they go by name whatever the sort key.
remote::EntryComparison plainFolders(remote::SortKey) { return &byHref; }
remote::EntryComparison plainFiles(remote::SortKey key) { return key == remote::SortKey::Size ? &bySize : &byHref; }

// A server whose top is "http://h/": every folder below it has a "..".
FakeRemoteBackend::Rules plainRules()
{
    return {FakeRemoteBackend::parentsBelow(QStringLiteral("http://h/")), &plainFolders, &plainFiles};
}

// The size is text, as an entry carries it; size() gives the number used for sorting.
Entry file(const char* name, const char* size = "1") { return Entry{QString::fromUtf8(name), QString::fromLatin1(size), {}, {}}; }
Entry folder(const char* name) { return Entry{QString::fromUtf8(name), {}, {}, {}}; }

struct ModelTest : ::testing::Test {
    // Shared with the fake backend that the model owns, so a test can script answers while the
    // model runs and still read the log after destroying it.
    std::shared_ptr<FakeRemoteBackend::State> server = std::make_shared<FakeRemoteBackend::State>();
    std::unique_ptr<RemoteBrowserModel> model;

    void SetUp() override
    {
        server->folders[QStringLiteral("http://h/")] = {folder("a/")};
        // Files and folders are mixed and out of order on purpose: a correct result cannot come
        // from merely keeping the server's order.
        server->folders[QStringLiteral("http://h/a/")] = {file("Zed.txt", "30"), folder("sub/"), file("alpha.txt", "200"),
                                                          folder("Box/"), file("mid.txt", "5")};
        model = std::make_unique<RemoteBrowserModel>(std::make_unique<FakeRemoteBackend>(server, plainRules()));
        // With a real pause, a test that expects no relist after a failure would look too early
        // and pass without proving anything.
        model->setRelistDelay(0);
    }

    void listAndWait(const QString& address)
    {
        // The spy has to exist before the request, or an answer given at once would be missed. A
        // failed listing sends no such signal, so the wait then runs out and the assertion fails;
        // that ends this helper but not the test that called it.
        QSignalSpy listed(model.get(), &RemoteBrowserModel::listed);
        model->listDir(address);
        ASSERT_TRUE(testsupport::waitUntil([&] { return listed.count() == 1; }));
    }
};

} // namespace

TEST_F(ModelTest, ListingSplitsFoldersAndFilesAndPutsTheUpRowAmongTheFolders)
{
    // Asked for without the closing slash; the model adds it, and entry addresses are built on the
    // result.
    listAndWait(QStringLiteral("http://h/a"));
    EXPECT_EQ(model->listedAddress(), QStringLiteral("http://h/a/"));
    EXPECT_EQ(hrefs(model->dirEntries()), (QStringList{"..", "Box/", "sub/"}));
    // The up row carries the parent's full address, while its href is just "..".
    EXPECT_EQ(model->dirEntries().first().url, QStringLiteral("http://h/"));
    EXPECT_EQ(hrefs(model->listEntries()), (QStringList{"alpha.txt", "mid.txt", "Zed.txt"}));

    listAndWait(QStringLiteral("http://h/"));
    EXPECT_EQ(hrefs(model->dirEntries()), (QStringList{"a/"})) << "no \"..\" at the top";
    EXPECT_EQ(model->addressForFolderRow(model->dirEntries().first()), QStringLiteral("http://h/a/"));
}

TEST_F(ModelTest, SortingKeepsChecksAndANewListingClearsThem)
{
    listAndWait(QStringLiteral("http://h/a/"));
    // The entry is built anew and not taken from the model's rows, so the check has to be matched
    // by what the entry says, not by which object it is.
    model->toggleCheck(file("mid.txt", "5"));
    model->toggleCheck(folder("sub/"));
    model->setSortKey(remote::SortKey::Size);
    EXPECT_EQ(hrefs(model->listEntries()), (QStringList{"mid.txt", "Zed.txt", "alpha.txt"}));
    EXPECT_EQ(hrefs(model->arrayFilesToGet()), (QStringList{"mid.txt"})) << "folders take no check";

    // "mid.txt" is checked already and must neither be counted twice nor be switched off: three
    // files, three checks.
    model->checkAllFiles();
    EXPECT_EQ(model->arrayFilesToGet().size(), 3);
    // The same folder is listed again, which shows that the listing itself clears the checks, not
    // a change of folder.
    listAndWait(QStringLiteral("http://h/a/"));
    EXPECT_TRUE(model->arrayFilesToGet().isEmpty());
}

TEST_F(ModelTest, EntriesAreAddressedInTheFolderTheyWereListedFrom)
{
    listAndWait(QStringLiteral("http://h/a/"));
    QSignalSpy failed(model.get(), &RemoteBrowserModel::failed);
    // The server has no such folder and answers 404. From here on, the address last asked for
    // differs from the one whose rows are shown.
    model->listDir(QStringLiteral("http://h/elsewhere/"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.first().at(1).toString(), QStringLiteral("404 Not Found"));
    EXPECT_EQ(model->listedAddress(), QStringLiteral("http://h/a/")) << "the rows still show the old folder";
    EXPECT_EQ(model->listEntries().size(), 3);

    QSignalSpy listed(model.get(), &RemoteBrowserModel::listed);
    model->deleteEntry(file("mid.txt", "5"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed.count() == 1; }));
    // The first two log lines are the good and the failed listing, so mid(2) starts at the delete.
    // Its two lines bring the log to four, hence mid(4) for the new folder below.
    EXPECT_EQ(server->log.mid(2), (QStringList{"DELETE http://h/a/mid.txt", "LIST http://h/a/"}))
        << "the delete hits the listed folder's entry and that folder is listed again";
    // The relist is an operation of its own and has replaced the delete as the current one.
    EXPECT_EQ(model->gop(), RemoteBrowserModel::kGopListing);

    model->createNewFolder(QStringLiteral("New_Folder"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed.count() == 2; }));
    EXPECT_EQ(server->log.mid(4), (QStringList{"MKCOL http://h/a/New_Folder/", "LIST http://h/a/"}));
}

TEST_F(ModelTest, AFailedChangeKeepsRowsAndChecksAndListsNothing)
{
    listAndWait(QStringLiteral("http://h/a/"));
    model->toggleCheck(file("Zed.txt", "30"));
    // Makes the next request fail with this text, which here is the delete.
    server->failNext = QStringLiteral("403 Forbidden");
    QSignalSpy failed(model.get(), &RemoteBrowserModel::failed);
    model->deleteEntry(file("alpha.txt", "200"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.first().at(0).value<RemoteBrowserModel::Operation>(), RemoteBrowserModel::Operation::Delete);
    testsupport::processEvents();
    EXPECT_EQ(server->log.last(), QStringLiteral("DELETE http://h/a/alpha.txt"));
    // With no relist after the failure, the failed delete stays the current operation.
    EXPECT_EQ(model->gop(), RemoteBrowserModel::kGopDelete);
    EXPECT_EQ(hrefs(model->arrayFilesToGet()), (QStringList{"Zed.txt"}));

    // The first folder row is the up row. A request for it would be a new last line in the log,
    // but the last line is still the earlier delete.
    model->deleteEntry(model->dirEntries().first());
    EXPECT_EQ(server->log.last(), QStringLiteral("DELETE http://h/a/alpha.txt")) << "\"..\" is never deleted";
}

TEST_F(ModelTest, OnlyTheLatestRequestIsAnswered)
{
    // Answers are kept back, so both requests are open at once; release() then lets both come in,
    // and the older must be dropped without a signal.
    server->holdAnswers = true;
    QSignalSpy listed(model.get(), &RemoteBrowserModel::listed);
    model->listDir(QStringLiteral("http://h/a/"));
    model->listDir(QStringLiteral("http://h/"));
    EXPECT_TRUE(model->isBusy());
    server->release();
    testsupport::processEvents();
    EXPECT_EQ(listed.count(), 1);
    EXPECT_EQ(model->listedAddress(), QStringLiteral("http://h/"));
    EXPECT_FALSE(model->isBusy());
}

namespace {

struct Arrived {
    QString bytes;
    QString href;
    // Counts from 1: the first file of a queue arrives with position 1.
    int position;
};

// The queues' work lists, what reaches the library and the signals that end them.
struct QueueTest : ModelTest {
    QList<Arrived> arrived;
    // Kept apart from the records because the files are gone by the time a test looks; the paths
    // show whether they were separate and have been removed.
    QStringList paths;

    void SetUp() override
    {
        ModelTest::SetUp();
        // Stands in for the library. It reads the file during the call, since the temporary copy
        // does not outlive the queue, and reports a file it cannot open as a failure.
        model->setArrival([this](const QString& path, const Entry& entry, int position) -> remote::Result<void> {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return std::unexpected(remote::Failure{QStringLiteral("missing")});
            arrived.append({QString::fromUtf8(file.readAll()), entry.href, position});
            paths << path;
            return {};
        });
        listAndWait(QStringLiteral("http://h/a/"));
        // Drops the setup's own listing, so each test's log starts with the requests it causes.
        server->log.clear();
    }
    void checkAllThree()
    {
        // The order differs from the rows on screen (alpha, mid, Zed), and the queues below run in
        // this order. The folder must be listed, because the search result is used unchecked. As
        // this toggles, calling it with the files already checked would uncheck them.
        for (const char* name : {"Zed.txt", "alpha.txt", "mid.txt"})
            model->toggleCheck(*std::find_if(model->listEntries().cbegin(), model->listEntries().cend(),
                                             [name](const Entry& e) { return e.href == QLatin1String(name); }));
    }
};

} // namespace

TEST_F(QueueTest, ADownloadQueueStopsAtTheFailedItemAndNamesIt)
{
    checkAllThree();
    // The middle one of three fails, so the test sees an item done before it and one that must not
    // be started after it.
    server->failAt[QStringLiteral("http://h/a/alpha.txt")] = QStringLiteral("404 Not Found");
    QSignalSpy started(model.get(), &RemoteBrowserModel::queueItemStarted);
    QSignalSpy failed(model.get(), &RemoteBrowserModel::failed);
    model->downloadChecked();
    EXPECT_EQ(model->gop(), RemoteBrowserModel::kGopDownloadQueue);
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed.count() == 1; }));
    testsupport::processEvents();

    EXPECT_EQ(server->log, (QStringList{"GET http://h/a/Zed.txt", "GET http://h/a/alpha.txt"}))
        << "the third is never tried, and no listing follows";
    ASSERT_EQ(arrived.size(), 1);
    EXPECT_EQ(arrived[0].bytes, QStringLiteral("bytes of http://h/a/Zed.txt"));
    EXPECT_EQ(arrived[0].position, 1);
    const QString reason = failed.first().at(1).toString();
    EXPECT_TRUE(reason.contains(QLatin1String("alpha.txt")) && reason.contains(QLatin1String("404 Not Found"))) << qPrintable(reason);
    EXPECT_EQ(model->arrayFilesToGet().size(), 3) << "the checks stay";
    EXPECT_EQ(started.count(), 2);
    // The signal carries the position, the total and the name: the second start reads 2, 3 and
    // "alpha.txt", although that item then fails.
    EXPECT_EQ(started.at(1).at(1).toInt(), 2);
    EXPECT_EQ(started.at(1).at(2).toInt(), 3);
    EXPECT_EQ(started.at(1).at(3).toString(), QStringLiteral("alpha.txt"));
}

TEST_F(QueueTest, DownloadsGoToFreshTemporaryFilesAndAllArrive)
{
    checkAllThree();
    // A file of the temporary folder named as the server names one must survive.
    const QString bystander = foundation::temporaryDirectory() + QStringLiteral("/Zed.txt");
    QDir().mkpath(foundation::temporaryDirectory());
    // Removes a leftover from an earlier run, so the content read at the end is what this test
    // wrote.
    QFile::remove(bystander);
    {
        QFile file(bystander);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    QSignalSpy succeeded(model.get(), &RemoteBrowserModel::succeeded);
    QSignalSpy listed(model.get(), &RemoteBrowserModel::listed);
    model->downloadChecked();
    ASSERT_TRUE(testsupport::waitUntil([&] { return succeeded.count() == 1; }));
    testsupport::processEvents();
    EXPECT_EQ(arrived.size(), 3);
    // A set drops repeats, so three paths in it mean that no two downloads shared a file.
    EXPECT_EQ(QSet<QString>(paths.cbegin(), paths.cend()).size(), 3) << "each download has its own file";
    EXPECT_FALSE(paths.contains(bystander));
    QFile file(bystander);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("mine"));
    file.remove();
    for (const QString& path : std::as_const(paths))
        EXPECT_FALSE(QFile::exists(path)) << "no temporary copy is left: " << qPrintable(path);
    EXPECT_EQ(listed.count(), 0) << "a download changes nothing on the server";
    EXPECT_EQ(model->arrayFilesToGet().size(), 3) << "the checks stay";
}

TEST_F(QueueTest, DeleteAndMoveQueuesWorkOnTheCheckedFilesThenRelist)
{
    QSignalSpy listed(model.get(), &RemoteBrowserModel::listed);
    QSignalSpy started(model.get(), &RemoteBrowserModel::queueItemStarted);
    // Nothing is checked yet, so this is the empty queue: no item starts, but the closing relist
    // still comes.
    model->deleteChecked();
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed.count() == 1; }));
    EXPECT_EQ(server->log, (QStringList{"LIST http://h/a/"})) << "nothing checked: a relist and nothing else";
    EXPECT_EQ(started.count(), 0);

    server->log.clear();
    checkAllThree();
    // The target is given without its closing slash; the log shows it joined properly, as
    // ".../sub/Zed.txt". One relist follows the whole queue, not one per file.
    model->moveChecked(QStringLiteral("http://h/a/sub"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed.count() == 2; }));
    EXPECT_EQ(server->log, (QStringList{"MOVE http://h/a/Zed.txt http://h/a/sub/Zed.txt",
                                        "MOVE http://h/a/alpha.txt http://h/a/sub/alpha.txt",
                                        "MOVE http://h/a/mid.txt http://h/a/sub/mid.txt", "LIST http://h/a/"}));

    server->log.clear();
    // The relist after the move has cleared the checks, so toggling sets them again.
    checkAllThree();
    server->failAt[QStringLiteral("http://h/a/alpha.txt")] = QStringLiteral("423 Locked");
    QSignalSpy failed(model.get(), &RemoteBrowserModel::failed);
    model->deleteChecked();
    EXPECT_EQ(model->gop(), RemoteBrowserModel::kGopDeleteQueue);
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed.count() == 1; }));
    testsupport::processEvents();
    // The first delete stands, the second fails, "mid.txt" is left alone and no relist follows.
    EXPECT_EQ(server->log, (QStringList{"DELETE http://h/a/Zed.txt", "DELETE http://h/a/alpha.txt"}));
    EXPECT_EQ(model->arrayFilesToGet().size(), 3) << "the checks stay";
}

TEST_F(QueueTest, UploadsGoIntoTheFolderAskedForAndAFailedNewOneIsCleanedUp)
{
    using remote::UploadItem;
    // The server must know this folder, or the listing after the upload would be answered with a
    // 404.
    server->folders[QStringLiteral("http://h/a/sub/")] = {};
    QSignalSpy listed(model.get(), &RemoteBrowserModel::listed);
    QSignalSpy started(model.get(), &RemoteBrowserModel::queueItemStarted);
    // One item has a path and the other has none but content in its place; both are sent under
    // their names into the target, which is not the folder listed at that moment.
    model->uploadQueue({UploadItem{"one.txt", "/x/one.txt", {}, {}}, UploadItem{"two.jpg", {}, "jpeg", {}}},
                       QStringLiteral("http://h/a/sub"));
    EXPECT_EQ(model->gop(), RemoteBrowserModel::kGopUpload);
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed.count() == 1; }));
    EXPECT_EQ(server->log, (QStringList{"PUT http://h/a/sub/one.txt", "PUT http://h/a/sub/two.jpg", "LIST http://h/a/sub/"}))
        << "the folder uploaded into is listed after";
    EXPECT_EQ(started.count(), 2);

    // The upload left "sub/" listed. Back in "a/", the folder holds "mid.txt" but not "new.txt",
    // and that difference decides what happens after the two failures below.
    listAndWait(QStringLiteral("http://h/a/"));
    server->log.clear();
    server->failAt[QStringLiteral("http://h/a/new.txt")] = QStringLiteral("507 Insufficient Storage");
    server->failAt[QStringLiteral("http://h/a/mid.txt")] = QStringLiteral("507 Insufficient Storage");
    QSignalSpy failed(model.get(), &RemoteBrowserModel::failed);
    model->uploadQueue({UploadItem{"new.txt", "/x/new.txt", {}, {}}}, QStringLiteral("http://h/a/"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed.count() == 1; }));
    // The failure signal may come before the clean-up request, so the test waits for the second
    // log line instead of reading the log at once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server->log.size() == 2; }));
    EXPECT_EQ(server->log, (QStringList{"PUT http://h/a/new.txt", "DELETE http://h/a/new.txt"}))
        << "what a failed upload of a new name left is removed";

    server->log.clear();
    model->uploadQueue({UploadItem{"mid.txt", "/x/mid.txt", {}, {}}}, QStringLiteral("http://h/a/"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed.count() == 2; }));
    // Gives a wrong delete the time to reach the log before it is compared.
    testsupport::processEvents();
    EXPECT_EQ(server->log, (QStringList{"PUT http://h/a/mid.txt"})) << "a file that was there is never deleted";

    server->log.clear();
    // The first item arrives with its own error text and no content. The queue fails on it before
    // sending anything, so "b.txt" is not uploaded either.
    model->uploadQueue({UploadItem{"a.jpg", {}, {}, "The photo's file cannot be read."},
                        UploadItem{"b.txt", "/x/b.txt", {}, {}}},
                       QStringLiteral("http://h/a/"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed.count() == 3; }));
    testsupport::processEvents();
    EXPECT_TRUE(server->log.isEmpty()) << qPrintable(server->log.join('\n'));
    EXPECT_TRUE(failed.last().at(1).toString().contains(QLatin1String("a.jpg")));
}

TEST_F(QueueTest, OneEntryIsRenamedMovedAndFetched)
{
    QSignalSpy listed(model.get(), &RemoteBrowserModel::listed);
    // A rename is a move within the listed folder. The blank in the new name stays a blank in the
    // address the backend gets.
    model->renameEntry(file("mid.txt", "5"), QStringLiteral("b c.txt"));
    EXPECT_EQ(model->gop(), RemoteBrowserModel::kGopMove);
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed.count() == 1; }));
    model->moveEntry(file("Zed.txt", "30"), QStringLiteral("http://h/a/sub"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed.count() == 2; }));
    EXPECT_EQ(server->log, (QStringList{"MOVE http://h/a/mid.txt http://h/a/b c.txt", "LIST http://h/a/",
                                        "MOVE http://h/a/Zed.txt http://h/a/sub/Zed.txt", "LIST http://h/a/"}));

    QSignalSpy fetched(model.get(), &RemoteBrowserModel::fetched);
    // A preview ends with fetched() and the path of a copy that still exists then; the test
    // removes that copy itself.
    model->fetchEntry(file("alpha.txt", "200"), RemoteBrowserModel::Operation::Preview);
    EXPECT_EQ(model->gop(), RemoteBrowserModel::kGopPreview);
    ASSERT_TRUE(testsupport::waitUntil([&] { return fetched.count() == 1; }));
    const QString path = fetched.first().at(1).toString();
    EXPECT_TRUE(path.endsWith(QLatin1String(".txt"))) << "players and printers go by the extension";
    QFile copy(path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("bytes of http://h/a/alpha.txt"));
    copy.remove();
    EXPECT_TRUE(arrived.isEmpty()) << "a preview does not enter the library";

    QSignalSpy succeeded(model.get(), &RemoteBrowserModel::succeeded);
    // The same call as a download hands the file to the library instead and ends with succeeded().
    model->fetchEntry(file("alpha.txt", "200"), RemoteBrowserModel::Operation::Download);
    EXPECT_EQ(model->gop(), RemoteBrowserModel::kGopDownload);
    ASSERT_TRUE(testsupport::waitUntil([&] { return succeeded.count() == 1; }));
    ASSERT_EQ(arrived.size(), 1);
    EXPECT_EQ(arrived[0].href, QStringLiteral("alpha.txt"));
}

TEST_F(QueueTest, ClosingDuringAnUploadOfANewFileRemovesWhatItLeft)
{
    // The answer is held back so that the upload is still open when the model is destroyed.
    server->holdAnswers = true;
    QSignalSpy started(model.get(), &RemoteBrowserModel::queueItemStarted);
    model->uploadQueue({remote::UploadItem{"new.txt", "/x/new.txt", {}, {}}}, QStringLiteral("http://h/a/"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return started.count() == 1; }));
    // Destroying the model must itself send the clean-up delete; the log outlives it because the
    // test shares the server state.
    model.reset();
    EXPECT_EQ(server->log, (QStringList{"PUT http://h/a/new.txt", "DELETE http://h/a/new.txt"}));
    // The held answer was meant for the model just destroyed, so it is dropped and not released.
    server->held.clear();

    // A file the folder held is never removed.
    model = std::make_unique<RemoteBrowserModel>(std::make_unique<FakeRemoteBackend>(server, plainRules()));
    // The listing needs its answer, so holding is switched off for it and on again before the
    // upload.
    server->holdAnswers = false;
    listAndWait(QStringLiteral("http://h/a/"));
    server->holdAnswers = true;
    server->log.clear();
    // The earlier spy watched the destroyed model; the new model needs its own.
    QSignalSpy again(model.get(), &RemoteBrowserModel::queueItemStarted);
    model->uploadQueue({remote::UploadItem{"mid.txt", "/x/mid.txt", {}, {}}}, QStringLiteral("http://h/a/"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return again.count() == 1; }));
    model.reset();
    EXPECT_EQ(server->log, (QStringList{"PUT http://h/a/mid.txt"}));
    server->held.clear();
}
