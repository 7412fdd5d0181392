#include "WebDAV/WebDavListViewController.h"
#include "WebDAV/WebDavRules.h"
#include "core/Entities.h"
#include "support/EventLoop.h"
#include "support/FakeRemoteBackend.h"
#include "support/QtPrinters.h"
#include "support/StoreFixtures.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using remote::Entry;
using remote::RemoteBrowserModel;
using remote::SortKey;
using testsupport::FakeRemoteBackend;

namespace {

FakeRemoteBackend::Rules webDavRules(const QString& login)
{
    return {[login](const QString& folder) { return WebDavRules::parentAddress(folder, login); },
            &WebDavRules::folderComparison, &WebDavRules::fileComparison};
}

Entry row(const char* href, const char* length = "", const char* date = "")
{
    return Entry{QString::fromUtf8(href), QString::fromLatin1(length), QString::fromLatin1(date), {}};
}

QStringList hrefs(const QList<Entry>& entries)
{
    QStringList out;
    for (const Entry& e : entries)
        out << e.href;
    return out;
}

std::unique_ptr<RemoteBrowserModel> listed(const std::shared_ptr<FakeRemoteBackend::State>& server,
                                           const QString& login, const QString& address)
{
    auto model = std::make_unique<RemoteBrowserModel>(std::make_unique<FakeRemoteBackend>(server, webDavRules(login)));
    QSignalSpy spy(model.get(), &RemoteBrowserModel::listed);
    model->listDir(address);
    EXPECT_TRUE(testsupport::waitUntil([&] { return spy.count() == 1; })) << address.toStdString();
    return model;
}

} // namespace

TEST(WebDavBrowserRules, TheUpRowIsMissingAtTheServersRootAndInTheLoginFolder)
{
    struct Case {
        const char* address;
        const char* up; // none: no ".." row
    } cases[] = {
        {"http://h/", nullptr},
        {"http://h", nullptr},
        {"http://h/bob/", nullptr},
        {"http://h/bob/docs/", "http://h/bob/"},
        {"http://h/dav/", "http://h/"},
        {"http://h:8080/dav/My Docs/", "http://h:8080/dav/"},
        {"h/", nullptr},
    };
    for (const Case& c : cases) {
        auto server = std::make_shared<FakeRemoteBackend::State>();
        QString folder = QString::fromLatin1(c.address);
        if (!folder.endsWith('/'))
            folder += '/';
        server->folders[folder] = {row("f/")};
        auto model = listed(server, QStringLiteral("bob"), QString::fromLatin1(c.address));
        const bool hasUp = model->dirEntries().first().isUpRow();
        EXPECT_EQ(hasUp, c.up != nullptr) << c.address;
        if (c.up && hasUp) {
            EXPECT_EQ(model->dirEntries().first().url, QString::fromLatin1(c.up)) << c.address;
        }
    }
}

TEST(WebDavBrowserRules, EachSortSegmentOrdersBothSections)
{
    auto server = std::make_shared<FakeRemoteBackend::State>();
    server->folders[QStringLiteral("http://h/dav/docs/")] = {
        row("zeta/", "", "2011-03-04 05:06:07 "),
        row("Alpha/", "", "Tue, 01 Mar 2011 10:00:00 GMT"),
        row("big.MOV", "3221225472", "2010-01-01 00:00:00 "),
        row("notes.txt", "12", "Sat, 05 Mar 2011 08:00:00 GMT"),
        row("Archive.zip", "2000000", "2011-03-04 05:06:08 "),
        row("readme", "", "not a date"),
    };
    auto model = listed(server, QStringLiteral("bob"), QStringLiteral("http://h/dav/docs/"));
    struct Case {
        SortKey key;
        QStringList folders;
        QStringList files;
    } cases[] = {
        {SortKey::Date, {"..", "zeta/", "Alpha/"}, {"readme", "notes.txt", "Archive.zip", "big.MOV"}},
        {SortKey::Name, {"..", "Alpha/", "zeta/"}, {"Archive.zip", "big.MOV", "notes.txt", "readme"}},
        {SortKey::Type, {"..", "Alpha/", "zeta/"}, {"readme", "big.MOV", "notes.txt", "Archive.zip"}},
        {SortKey::Size, {"..", "Alpha/", "zeta/"}, {"readme", "notes.txt", "Archive.zip", "big.MOV"}},
    };
    for (const Case& c : cases) {
        model->setSortKey(c.key);
        EXPECT_EQ(hrefs(model->dirEntries()), c.folders) << int(c.key);
        EXPECT_EQ(hrefs(model->listEntries()), c.files) << int(c.key);
    }
}

namespace {

class WebDavBrowserScreen : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        account = context->insertNewObject<Accounts>();
        account->setServiceName(QStringLiteral("Other WebDAV"));
        account->setLogin(QStringLiteral("bob"));
        account->setAddress(QStringLiteral("http://h/dav"));
        ASSERT_TRUE(context->save());
        server->folders[QStringLiteral("http://h/dav/")] = {row("docs/"), row("a.txt", "3")};
        server->folders[QStringLiteral("http://h/dav/docs/")] = {row("b.txt", "4")};
    }

    WebDavListViewController* open()
    {
        auto* screen = new WebDavListViewController([this] { return context; }, [this](const Accounts&) {
            return std::make_unique<FakeRemoteBackend>(server, webDavRules(QStringLiteral("bob")));
        });
        screen->setAccount(account);
        nav->pushViewController(screen, false);
        testsupport::processEvents();
        return screen;
    }

    bool waitForListing(WebDavListViewController* screen, const QString& address)
    {
        return testsupport::waitUntil([&] {
            return screen->model() && screen->model()->listedAddress() == address && !screen->model()->isBusy()
                   && librarytest::alertsOnScreen().isEmpty();
        });
    }

    std::shared_ptr<FakeRemoteBackend::State> server = std::make_shared<FakeRemoteBackend::State>();
    Accounts* account = nullptr;
};

} // namespace

TEST_F(WebDavBrowserScreen, WalksIntoFoldersAndKeepsTheLastOneInTheAccount)
{
    WebDavListViewController* screen = open();
    ASSERT_TRUE(waitForListing(screen, QStringLiteral("http://h/dav/")));
    ui::TableView& table = *screen->tableView();
    EXPECT_EQ(screen->tableViewTitleForHeaderInSection(table, 0), QStringLiteral("Folders"));
    EXPECT_EQ(screen->tableViewTitleForHeaderInSection(table, 1), QStringLiteral("Files"));
    EXPECT_EQ(screen->urlText()->text(), QStringLiteral("http://h/dav/"));

    // Row 0 is "..", row 1 the folder "docs".
    screen->tableViewDidSelectRowAtIndexPath(table, ui::IndexPath{0, 1});
    ASSERT_TRUE(waitForListing(screen, QStringLiteral("http://h/dav/docs/")));
    EXPECT_EQ(account->address(), QStringLiteral("http://h/dav/docs/"));
    EXPECT_FALSE(context->hasChanges()) << "the address is saved at once";
    EXPECT_EQ(hrefs(screen->model()->listEntries()), (QStringList{"b.txt"}));

    screen->tableViewDidSelectRowAtIndexPath(table, ui::IndexPath{0, 0});
    ASSERT_TRUE(waitForListing(screen, QStringLiteral("http://h/dav/")));
    EXPECT_EQ(account->address(), QStringLiteral("http://h/dav/"));
}

TEST_F(WebDavBrowserScreen, AFailureShowsOneAlertAndCancelLeavesForTheRoot)
{
    server->failNext = QStringLiteral("The server refused the user name or password.");
    WebDavListViewController* screen = open();
    ASSERT_TRUE(testsupport::waitUntil([] {
        return librarytest::alertsOnScreen().size() == 1
               && librarytest::alertsOnScreen().first()->message().startsWith(QStringLiteral("Listing Failed."));
    }));
    EXPECT_EQ(librarytest::alertsOnScreen().first()->message(),
              QStringLiteral("Listing Failed. The server refused the user name or password."));
    librarytest::answerAlert(QStringLiteral("OK"));

    server->holdAnswers = true;
    screen->listAction();
    ASSERT_EQ(librarytest::alertsOnScreen().size(), 1);
    librarytest::answerAlert(QStringLiteral("Cancel"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() == list; }));
}

TEST_F(WebDavBrowserScreen, ASwipeDeleteAfterAFailedListingHitsTheFolderShown)
{
    WebDavListViewController* screen = open();
    ASSERT_TRUE(waitForListing(screen, QStringLiteral("http://h/dav/")));
    screen->urlText()->setText(QStringLiteral("http://h/elsewhere/"));
    screen->listAction();
    ASSERT_TRUE(testsupport::waitUntil([] {
        return librarytest::alertsOnScreen().size() == 1
               && librarytest::alertsOnScreen().first()->message().startsWith(QStringLiteral("Listing Failed."));
    }));
    librarytest::answerAlert(QStringLiteral("OK"));

    ui::TableView& table = *screen->tableView();
    ASSERT_TRUE(screen->tableViewCanEditRowAtIndexPath(table, ui::IndexPath{1, 0}));
    EXPECT_FALSE(screen->tableViewCanEditRowAtIndexPath(table, ui::IndexPath{0, 0})) << "\"..\" has no delete";
    server->log.clear();
    screen->tableViewCommitEditingStyle(table, ui::TableViewCellEditingStyle::Delete, ui::IndexPath{1, 0});
    ASSERT_TRUE(testsupport::waitUntil([&] { return server->log.size() == 2 && !screen->model()->isBusy(); }));
    EXPECT_EQ(server->log, (QStringList{"DELETE http://h/dav/a.txt", "LIST http://h/dav/"}));
    ASSERT_TRUE(waitForListing(screen, QStringLiteral("http://h/dav/")));
    EXPECT_EQ(screen->urlText()->text(), QStringLiteral("http://h/dav/"));
    EXPECT_EQ(account->address(), QStringLiteral("http://h/dav/")) << "the account follows the rows";
}
