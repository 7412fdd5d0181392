// The 4shared browser against the fake service (tests/support/fake_4shared.py), as a user drives
// it: a refused sign-in and the next listing signing in again, a folder entered and left by
// "..", a rename and new folders the service refuses, two checked files moved in one request, a
// delete queue of three with one listing after it, and a folder deleted by a swipe.
#include "forshared/ForSharedBackend.h"
#include "forshared/ForSharedListViewController.h"

#include "core/Entities.h"
#include "platform/clients/ForSharedSettings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "support/FakeForShared.h"
#include "support/FakeRemoteBackend.h"
#include "support/StoreFixtures.h"

#include <QSet>
#include <gtest/gtest.h>

using testsupport::FakeForShared;

namespace {

constexpr int kFolders = 0;

class ForSharedJourneyTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        fake = std::make_unique<FakeForShared>();
        ASSERT_TRUE(fake->isRunning());
        clients::ForSharedSettings::setApiAddress(fake->address());
        clients::ForSharedSettings::setServiceNamespace(FakeForShared::kNamespace);
        root = fake->rootId();
        docs = fake->addFolder(root, "Docs");
        archive = fake->addFolder(root, "Archive");
        inner = fake->addFolder(docs, "Inner");
        for (const char* name : {"one.txt", "two.txt", "three.txt"})
            docFiles << fake->addFile(docs, {QString::fromLatin1(name), 10});
        for (const char* name : {"a.txt", "b.txt"})
            topFiles << fake->addFile(root, {QString::fromLatin1(name), 20});

        account = context->insertNewObject<Accounts>();
        account->setServiceName("4Shared");
        account->setLogin(FakeForShared::kLogin);
        account->setPassword(FakeForShared::kPassword);
        ASSERT_TRUE(context->save());
    }
    void TearDown() override
    {
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        ScreenStackTest::TearDown();
    }

    ForSharedListViewController* open()
    {
        auto* screen = new ForSharedListViewController([this] { return context; }, &makeForSharedBackend);
        screen->setAccount(account);
        nav->pushViewController(screen, false);
        EXPECT_TRUE(idle(screen));
        return screen;
    }
    static bool idle(ForSharedListViewController* screen)
    {
        return testsupport::waitUntil([&] { return screen->model() && screen->model()->isIdle(); });
    }
    // The methods the service was sent since the last call, each with its arguments after the
    // password ("getItems 1000").
    QStringList sent()
    {
        QStringList out;
        for (const FakeForShared::Request& request : fake->requests()) {
            EXPECT_TRUE(request.problem.isEmpty()) << request.problem.toStdString();
            QStringList words{request.method};
            words << request.params.mid(2);
            for (qint64 id : request.fileIds)
                words << QStringLiteral("file:%1").arg(id);
            for (qint64 id : request.dirIds)
                words << QStringLiteral("dir:%1").arg(id);
            out << words.join(' ');
        }
        fake->clearLog();
        return out;
    }
    static QStringList takeAlerts()
    {
        QStringList out;
        for (ui::AlertView* alert : librarytest::alertsOnScreen()) {
            out << alert->message();
            alert->dismissWithClickedButtonIndex(0, false);
        }
        testsupport::processEvents();
        return out;
    }
    // The Folders row of that name; -1 when none shows it.
    static int folderRow(ForSharedListViewController* screen, const QString& href)
    {
        const QList<remote::Entry>& rows = screen->model()->dirEntries();
        for (int row = 0; row < rows.size(); ++row)
            if (rows[row].href == href)
                return row;
        return -1;
    }
    void select(ForSharedListViewController* screen, const QString& href)
    {
        const int row = folderRow(screen, href);
        ASSERT_GE(row, 0) << href.toStdString();
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {kFolders, row});
        ASSERT_TRUE(idle(screen));
    }
    void check(ForSharedListViewController* screen, const QStringList& names)
    {
        for (const remote::Entry& entry : screen->model()->listEntries())
            if (names.contains(entry.href))
                screen->model()->toggleCheck(entry);
    }
    static QString id(qint64 value) { return QString::number(value); }

    std::unique_ptr<FakeForShared> fake;
    Accounts* account = nullptr;
    qint64 root = 0, docs = 0, archive = 0, inner = 0;
    QList<qint64> docFiles, topFiles;
};

} // namespace

TEST_F(ForSharedJourneyTest, SignInRefusedThenListedEnteredAndLeftByTheUpRow)
{
    fake->fault("login", "refuse", "Invalid login or password");
    ForSharedListViewController* screen = open();
    EXPECT_EQ(sent(), QStringList{"login"});
    EXPECT_EQ(takeAlerts(), QStringList{"Login error: Invalid login or password"});
    EXPECT_TRUE(screen->model()->dirEntries().isEmpty());

    screen->listAction();
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(sent(), (QStringList{"login", "getRoot", "getItems " + id(root)}));
    EXPECT_TRUE(takeAlerts().isEmpty());
    EXPECT_EQ(testsupport::hrefs(screen->model()->dirEntries()), (QStringList{"Archive/", "Docs/"})) << "no \"..\" at the top";
    EXPECT_EQ(testsupport::hrefs(screen->model()->listEntries()), (QStringList{"a.txt", "b.txt"}));

    ASSERT_NO_FATAL_FAILURE(select(screen, "Docs/"));
    EXPECT_EQ(sent(), QStringList{"getItems " + id(docs)}) << "signed in: one request";
    EXPECT_EQ(testsupport::hrefs(screen->model()->dirEntries()), (QStringList{"..", "Inner/"}));
    EXPECT_EQ(screen->urlText()->text(), "/Docs/");

    ASSERT_NO_FATAL_FAILURE(select(screen, ".."));
    EXPECT_EQ(sent(), (QStringList{"getDirInfo " + id(root), "getItems " + id(root)}));
    EXPECT_EQ(screen->model()->listedAddress(), "/");

    // A folder the service no longer describes: the rows stay the top's.
    fake->fault("getItems", "not_xml");
    ASSERT_NO_FATAL_FAILURE(select(screen, "Docs/"));
    EXPECT_EQ(takeAlerts(), QStringList{"Soap response parsing error"});
    EXPECT_EQ(screen->model()->listedAddress(), "/");
    EXPECT_EQ(testsupport::hrefs(screen->model()->dirEntries()), (QStringList{"Archive/", "Docs/"}));
}

TEST_F(ForSharedJourneyTest, RefusalsAMoveOfTwoADeleteQueueAndASwipedFolder)
{
    ForSharedListViewController* screen = open();
    sent();
    ASSERT_EQ(testsupport::hrefs(screen->model()->listEntries()), (QStringList{"a.txt", "b.txt"}));
    const remote::Entry a = screen->model()->listEntries().first();

    // A rename the service refuses with 0, then one it takes.
    fake->fault("renameFile", "refuse", "0");
    screen->updateDocument(a, "renamed.txt");
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(takeAlerts(), QStringList{"Login error: 0"});
    EXPECT_EQ(sent(), QStringList{"renameFile " + id(topFiles[0]) + " renamed.txt"});
    screen->updateDocument(a, "renamed.txt");
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(sent(), (QStringList{"renameFile " + id(topFiles[0]) + " renamed.txt", "getItems " + id(root)}));
    EXPECT_EQ(fake->node(topFiles[0])->name, "renamed.txt");

    // New folders refused with 1 and with 2.
    for (const char* refusal : {"1", "2"}) {
        fake->fault("createNewFolder", "refuse", refusal);
        screen->createNewFolder("New");
        ASSERT_TRUE(idle(screen));
        EXPECT_EQ(takeAlerts(), QStringList{QStringLiteral("Login error: ") + refusal});
        EXPECT_EQ(sent(), QStringList{"createNewFolder " + id(root) + " New"});
    }

    // Two checked files into Archive, in one request.
    check(screen, {"renamed.txt", "b.txt"});
    screen->moveToFolder("/Archive/");
    ASSERT_TRUE(idle(screen));
    EXPECT_TRUE(takeAlerts().isEmpty());
    // In the order they were checked: the rows' order by name.
    EXPECT_EQ(sent(), (QStringList{"pasteFilesDirs " + id(archive) + " false file:" + id(topFiles[1]) + " file:" +
                                       id(topFiles[0]),
                                   "getItems " + id(root)}));
    EXPECT_EQ(fake->node(topFiles[1])->parent, archive);
    EXPECT_TRUE(screen->model()->listEntries().isEmpty());

    // Three checked files deleted one by one, then one listing.
    ASSERT_NO_FATAL_FAILURE(select(screen, "Docs/"));
    sent();
    screen->model()->checkAllFiles();
    screen->webDavDeleteSelected();
    ASSERT_TRUE(idle(screen));
    QStringList deletes;
    for (qint64 file : docFiles)
        deletes << "deleteFile " + id(file);
    const QStringList queue = sent();
    EXPECT_EQ(queue.mid(0, 3).size(), 3);
    EXPECT_EQ(QSet<QString>(queue.cbegin(), queue.cbegin() + 3), QSet<QString>(deletes.cbegin(), deletes.cend()));
    EXPECT_EQ(queue.mid(3), QStringList{"getItems " + id(docs)});
    EXPECT_TRUE(screen->model()->listEntries().isEmpty());

    // A swipe on a folder row deletes the folder.
    const int innerRow = folderRow(screen, "Inner/");
    ASSERT_GE(innerRow, 0);
    screen->tableViewCommitEditingStyle(*screen->tableView(), ui::TableViewCellEditingStyle::Delete,
                                        {kFolders, innerRow});
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(sent(), (QStringList{"deleteFolder " + id(inner), "getItems " + id(docs)}));
    EXPECT_EQ(testsupport::hrefs(screen->model()->dirEntries()), QStringList{".."});
    EXPECT_FALSE(fake->node(inner));
}
