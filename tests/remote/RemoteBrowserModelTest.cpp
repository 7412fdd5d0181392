#include "remote/RemoteBrowserModel.h"
#include "support/EventLoop.h"
#include "support/FakeRemoteBackend.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using remote::Entry;
using remote::RemoteBrowserModel;
using testsupport::FakeRemoteBackend;
using testsupport::hrefs;

namespace {

int byHref(const Entry& a, const Entry& b) { return QString::compare(a.href, b.href, Qt::CaseInsensitive); }
int bySize(const Entry& a, const Entry& b) { return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0); }
remote::EntryComparison plainFolders(remote::SortKey) { return &byHref; }
remote::EntryComparison plainFiles(remote::SortKey key) { return key == remote::SortKey::Size ? &bySize : &byHref; }

// A server whose top is "http://h/": every folder below it has a "..".
FakeRemoteBackend::Rules plainRules()
{
    return {FakeRemoteBackend::parentsBelow(QStringLiteral("http://h/")), &plainFolders, &plainFiles};
}

Entry file(const char* name, const char* size = "1") { return Entry{QString::fromUtf8(name), QString::fromLatin1(size), {}, {}}; }
Entry folder(const char* name) { return Entry{QString::fromUtf8(name), {}, {}, {}}; }

struct ModelTest : ::testing::Test {
    std::shared_ptr<FakeRemoteBackend::State> server = std::make_shared<FakeRemoteBackend::State>();
    std::unique_ptr<RemoteBrowserModel> model;

    void SetUp() override
    {
        server->folders[QStringLiteral("http://h/")] = {folder("a/")};
        server->folders[QStringLiteral("http://h/a/")] = {file("Zed.txt", "30"), folder("sub/"), file("alpha.txt", "200"),
                                                          folder("Box/"), file("mid.txt", "5")};
        model = std::make_unique<RemoteBrowserModel>(std::make_unique<FakeRemoteBackend>(server, plainRules()));
        model->setRelistDelay(0);
    }

    void listAndWait(const QString& address)
    {
        QSignalSpy listed(model.get(), &RemoteBrowserModel::listed);
        model->listDir(address);
        ASSERT_TRUE(testsupport::waitUntil([&] { return listed.count() == 1; }));
    }
};

} // namespace

TEST_F(ModelTest, ListingSplitsFoldersAndFilesAndPutsTheUpRowAmongTheFolders)
{
    listAndWait(QStringLiteral("http://h/a"));
    EXPECT_EQ(model->listedAddress(), QStringLiteral("http://h/a/"));
    EXPECT_EQ(hrefs(model->dirEntries()), (QStringList{"..", "Box/", "sub/"}));
    EXPECT_EQ(model->dirEntries().first().url, QStringLiteral("http://h/"));
    EXPECT_EQ(hrefs(model->listEntries()), (QStringList{"alpha.txt", "mid.txt", "Zed.txt"}));

    listAndWait(QStringLiteral("http://h/"));
    EXPECT_EQ(hrefs(model->dirEntries()), (QStringList{"a/"})) << "no \"..\" at the top";
    EXPECT_EQ(model->addressForFolderRow(model->dirEntries().first()), QStringLiteral("http://h/a/"));
}

TEST_F(ModelTest, SortingKeepsChecksAndANewListingClearsThem)
{
    listAndWait(QStringLiteral("http://h/a/"));
    model->toggleCheck(file("mid.txt", "5"));
    model->toggleCheck(folder("sub/"));
    model->setSortKey(remote::SortKey::Size);
    EXPECT_EQ(hrefs(model->listEntries()), (QStringList{"mid.txt", "Zed.txt", "alpha.txt"}));
    EXPECT_EQ(hrefs(model->arrayFilesToGet()), (QStringList{"mid.txt"})) << "folders take no check";

    model->checkAllFiles();
    EXPECT_EQ(model->arrayFilesToGet().size(), 3);
    listAndWait(QStringLiteral("http://h/a/"));
    EXPECT_TRUE(model->arrayFilesToGet().isEmpty());
}

TEST_F(ModelTest, EntriesAreAddressedInTheFolderTheyWereListedFrom)
{
    listAndWait(QStringLiteral("http://h/a/"));
    QSignalSpy failed(model.get(), &RemoteBrowserModel::failed);
    model->listDir(QStringLiteral("http://h/elsewhere/"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.first().at(1).toString(), QStringLiteral("404 Not Found"));
    EXPECT_EQ(model->listedAddress(), QStringLiteral("http://h/a/")) << "the rows still show the old folder";
    EXPECT_EQ(model->listEntries().size(), 3);

    QSignalSpy listed(model.get(), &RemoteBrowserModel::listed);
    model->deleteEntry(file("mid.txt", "5"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed.count() == 1; }));
    EXPECT_EQ(server->log.mid(2), (QStringList{"DELETE http://h/a/mid.txt", "LIST http://h/a/"}))
        << "the delete hits the listed folder's entry and that folder is listed again";
    EXPECT_EQ(model->gop(), RemoteBrowserModel::kGopListing);

    model->createNewFolder(QStringLiteral("New_Folder"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed.count() == 2; }));
    EXPECT_EQ(server->log.mid(4), (QStringList{"MKCOL http://h/a/New_Folder/", "LIST http://h/a/"}));
}

TEST_F(ModelTest, AFailedChangeKeepsRowsAndChecksAndListsNothing)
{
    listAndWait(QStringLiteral("http://h/a/"));
    model->toggleCheck(file("Zed.txt", "30"));
    server->failNext = QStringLiteral("403 Forbidden");
    QSignalSpy failed(model.get(), &RemoteBrowserModel::failed);
    model->deleteEntry(file("alpha.txt", "200"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.first().at(0).value<RemoteBrowserModel::Operation>(), RemoteBrowserModel::Operation::Delete);
    testsupport::processEvents();
    EXPECT_EQ(server->log.last(), QStringLiteral("DELETE http://h/a/alpha.txt"));
    EXPECT_EQ(model->gop(), RemoteBrowserModel::kGopDelete);
    EXPECT_EQ(hrefs(model->arrayFilesToGet()), (QStringList{"Zed.txt"}));

    model->deleteEntry(model->dirEntries().first());
    EXPECT_EQ(server->log.last(), QStringLiteral("DELETE http://h/a/alpha.txt")) << "\"..\" is never deleted";
}

TEST_F(ModelTest, OnlyTheLatestRequestIsAnswered)
{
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
