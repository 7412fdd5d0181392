// The 4shared entry point of the thumbnail caches against the fake service: a file's picture
// kept under its download link, the entries that load nothing, the placeholder a failed or
// pictureless load leaves for good, and caches that go while a load waits on the service.
#include "core/Entities.h"
#include "core/Notifications.h"
#include "core/ThumbnailCaches.h"
#include "fourshared/ForSharedFakeAccount.h"
#include "fourshared/ForSharedFile.h"
#include "platform/clients/ForSharedSettings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Model.h"
#include "platform/store/PersistentStore.h"
#include "support/EventLoop.h"
#include "support/FakeForShared.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using fourshared::File;
using testsupport::FakeForShared;
using testsupport::waitUntil;

namespace {

// The cached value is a variant, and get_if gives null when it holds something other than a
// string. A string alone is not enough either; it must be the placeholder.
bool holdsPlaceholder(const CachedThumbnail& value)
{
    const auto* text = std::get_if<QString>(&value);
    return text && *text == LoadingPlaceholder;
}

// Gives each test a fake service, an account that logs in to it, a preview picture and a count of
// the table update notices. Tests make their own ThumbnailCaches, so its lifetime can be part of
// what they check.
class ForSharedThumbnailsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.isRunning());
        ASSERT_TRUE(folder.isValid());
        // The client settings must point at the fake before a test starts a load, or the request
        // would go to whatever address was set before.
        clients::ForSharedSettings::setApiAddress(fake.address());
        clients::ForSharedSettings::setServiceNamespace(FakeForShared::kNamespace);
        const QString path = foundation::applicationSupportDirectory() + QLatin1String("/Tessadrive.sqlite");
        auto opened = store::PersistentStore::open(tessadriveManagedObjectModel(), path);
        ASSERT_TRUE(opened);
        context = std::make_unique<store::ManagedObjectContext>(*opened);
        account = context->insertNewObject<Accounts>();
        account->setServiceName(QStringLiteral("4Shared"));
        account->setLogin(FakeForShared::kLogin);
        account->setPassword(FakeForShared::kPassword);
        root = fake.rootId();
        picture = folder.filePath(QStringLiteral("preview.png"));
        // Twice the expected thumbnail in both directions: 150 by 100 must come out as 75 by 50.
        ASSERT_TRUE(fourshared::testing::writePicture(picture, QSize(150, 100)));
    }

    void TearDown() override { fourshared::testing::expectNoBrokenRules(fake); }

    // A file of the account whose preview is `preview`, as a listing gives it.
    File addFile(const QString& name, const QString& preview)
    {
        // The link serves as the cache key. The picture itself is fetched from the address that
        // getPreviewLink returns, so nothing needs to answer here.
        const QString link = QStringLiteral("http://127.0.0.1/file/") + name;
        const qint64 id = fake.addFile(root, {.name = name, .size = 4096, .link = link, .id = std::nullopt});
        fake.setContent(id, preview, preview);
        return File(id, root, u"2011-03-05T14:07:09Z", name, 4096, link, false, false);
    }

    // Once the queue has nothing left and what it handed over has arrived.
    bool settled(ThumbnailCaches& caches)
    {
        // The result is kept and returned, so a queue that never empties fails the caller's
        // assertion. Events are processed afterwards because an operation can finish before its
        // result has been delivered.
        const bool idle = waitUntil([&] { return caches.operationQueue().operationCount() == 0; });
        testsupport::processEvents();
        return idle;
    }

    FakeForShared fake{5000000000LL};
    QTemporaryDir folder;
    QString picture;
    qint64 root = 0;
    std::unique_ptr<store::ManagedObjectContext> context;
    Accounts* account = nullptr;
    int notices = 0;
    // Declared after notices, which its handler counts in: members are destroyed in reverse order,
    // so the token goes before the counter.
    foundation::ObserverToken observer = foundation::NotificationCenter::defaultCenter().addObserver(
        kTableUpdateDataNotification.name, [this](const foundation::Notification&) { ++notices; });
};

TEST_F(ForSharedThumbnailsTest, AFilesPictureIsKeptUnderItsDownloadLinkAndAskedForOnce)
{
    const File entry = addFile(QStringLiteral("beach photo.jpg"), picture);
    // The name has a space in it, so the key is made by QUrl from the link, as text comparison
    // could differ in how the space is written.
    const QUrl key(entry.link());
    ThumbnailCaches caches;
    EXPECT_TRUE(caches.forSharedCachedImageForFile(entry, *account).isNull());
    // The second call finds the placeholder left by the first and must not queue another load; the
    // request count at the end proves it.
    EXPECT_TRUE(caches.forSharedCachedImageForFile(entry, *account).isNull());
    EXPECT_TRUE(holdsPlaceholder(caches.cachedUrlImages().value(key)));
    // Waits by asking again and again, so this also shows that repeated asking during a load costs
    // no further requests.
    ASSERT_TRUE(waitUntil([&] { return !caches.forSharedCachedImageForFile(entry, *account).isNull(); }));

    EXPECT_EQ(caches.cachedUrlImages().size(), 1);
    // Scaled as every URL thumbnail, though this load hands over the picture as it came.
    EXPECT_EQ(caches.forSharedCachedImageForFile(entry, *account).size(), QSizeF(75, 50));
    EXPECT_EQ(notices, 1);
    // Settled before the log is read, so that a surplus load still under way would be counted.
    ASSERT_TRUE(settled(caches));
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, QStringLiteral("getPreviewLink"));
    // The fake logs the password as "***", so the check covers its place among the parameters and
    // not its value.
    EXPECT_EQ(requests[0].params, (QStringList{FakeForShared::kLogin, "***", QString::number(entry.Id())}));
    EXPECT_EQ(requests[1].path, QStringLiteral("/p/%1").arg(entry.Id()));
}

TEST_F(ForSharedThumbnailsTest, FoldersAndLinksThatMakeNoURLLoadNothing)
{
    const File fileEntry = addFile(QStringLiteral("a.png"), picture);
    const auto withLink = [&](const QString& link) {
        File entry = fileEntry;
        entry.setLink(link);
        return entry;
    };
    struct Case {
        const char* what;
        File entry;
    };
    // The folder carries the same good link as the file, so only its folder flag can stop the
    // load. The last link is invalid because its bracket is never closed.
    const QList<Case> cases{
        {"a folder", File(fileEntry.Id(), root, u"", QStringLiteral("Pictures"), 0, fileEntry.link(), false, true)},
        {"an empty link", withLink(QString())},
        {"a link that is no URL", withLink(QStringLiteral("http://[::1/broken"))},
    };
    ThumbnailCaches caches;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(caches.forSharedCachedImageForFile(c.entry, *account).isNull());
        // Not even a placeholder is left for these entries, unlike for a load that was tried and
        // failed.
        EXPECT_TRUE(caches.cachedUrlImages().isEmpty());
        EXPECT_EQ(caches.operationQueue().operationCount(), 0);
    }
    ASSERT_TRUE(settled(caches));
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(ForSharedThumbnailsTest, AFailedOrPicturelessLoadKeepsThePlaceholderAndIsNotTriedAgain)
{
    const QString words = folder.filePath(QStringLiteral("words.txt"));
    ASSERT_TRUE(fourshared::testing::writeWords(words));
    // requests is how far a load gets: 1 if it ends at getPreviewLink, 2 if the picture was also
    // asked for.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString preview;
        int requests;
    };
    const QList<Case> cases{
        {"an empty preview link", [&] { fake.fault("getPreviewLink", "refuse", ""); }, picture, 1},
        {"a failed SOAP call", [&] { fake.fault("getPreviewLink", "http_500"); }, picture, 1},
        {"the picture answered 404", [&] { fake.serveNext("error"); }, picture, 2},
        {"bytes that are no picture", [] {}, words, 2},
    };
    ThumbnailCaches caches;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new name for each case gives a new link and so a new cache key; otherwise the
        // placeholder of the case before would stop the load.
        const File entry = addFile(QStringLiteral("photo-%1.jpg").arg(++n), c.preview);
        fake.clearLog();
        // The fault is set just before the load it is meant for. The third case relies on
        // getPreviewLink working again after the second.
        c.arrange();
        EXPECT_TRUE(caches.forSharedCachedImageForFile(entry, *account).isNull());
        ASSERT_TRUE(settled(caches));
        EXPECT_EQ(fake.requests().size(), c.requests);
        // Asking again after the failure must find the placeholder and start nothing, so the queue
        // stays empty and the request count stays the same.
        EXPECT_TRUE(caches.forSharedCachedImageForFile(entry, *account).isNull());
        EXPECT_TRUE(holdsPlaceholder(caches.cachedUrlImages().value(QUrl(entry.link()))));
        EXPECT_EQ(caches.operationQueue().operationCount(), 0);
        ASSERT_TRUE(settled(caches));
        EXPECT_EQ(fake.requests().size(), c.requests);
    }
    // No notice for any of the four cases, since no picture arrived that a table would need to
    // show.
    EXPECT_EQ(notices, 0);
}

TEST_F(ForSharedThumbnailsTest, CachesThatGoWhileALoadWaitsNeitherHangNorHearOfIt)
{
    // Three files, so that two loads are still queued while the first is held up by the service.
    QList<File> entries;
    for (int i = 0; i < 3; ++i)
        entries << addFile(QStringLiteral("slow-%1.png").arg(i), picture);
    fake.clearLog();
    fake.fault("getPreviewLink", "stall");
    auto caches = std::make_unique<ThumbnailCaches>();
    for (const File& entry : entries)
        (void)caches->forSharedCachedImageForFile(entry, *account);
    // Waits until the first load has reached the stalled service; destroying the caches earlier
    // would test only loads that never began.
    ASSERT_TRUE(waitUntil([&] { return fake.requests().size() == 1; }));
    caches.reset();
    testsupport::processEvents();
    EXPECT_EQ(notices, 0);
    // Still one request: the two queued loads were dropped with the caches and did not go out
    // afterwards.
    EXPECT_EQ(fake.requests().size(), 1);
}

} // namespace
