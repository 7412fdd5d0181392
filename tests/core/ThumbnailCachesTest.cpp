/*
 * Runs the thumbnail caches for web addresses and for files against a local HTTP server and
 * freshly made pictures. A first ask returns at once, with a null image for an address or a
 * generic icon for a file, and leaves a placeholder in the cache while an operation queue loads
 * the picture. Finished thumbnails are announced on the main thread, so the tests have to let the
 * event loop run before they look. The server's request log tells how often something was fetched,
 * and a counter tells how often a change was announced.
 */
#include "core/ThumbnailCaches.h"

#include "core/Notifications.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/EventLoop.h"
#include "support/HttpTestServer.h"
#include "support/PngKinds.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using testsupport::HttpTestServer;

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? QString() : QString::fromLocal8Bit(p.readAllStandardError());
}

// Needs ImageMagick's convert program, which picks the file format from the name's ending. The
// check is an EXPECT because ASSERT cannot be used in a function that returns a value.
QString makeImage(const QString& name, int w, int h)
{
    const QString path = QDir(testsupport::currentHome()).filePath(name);
    const QString error = run(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(w).arg(h),
                                                          QStringLiteral("gradient:red-blue"), path});
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return path;
}

bool waitFor(const std::function<bool()>& pred, int ms = 10000)
{
    return testsupport::waitUntil(pred, std::chrono::milliseconds(ms));
}

// Serves the test home's files by name; anything else is a 404.
HttpTestServer::Reply serveHome(const HttpTestServer::Request& request)
{
    // mid(1) drops the leading slash, so "/a.png" is looked up as "a.png" in the home.
    QFile file(QDir(testsupport::currentHome()).filePath(QString::fromUtf8(request.target.mid(1))));
    if (!file.open(QIODevice::ReadOnly))
        return {404, {}, "missing", false};
    return {200, {{"Content-Type", "application/octet-stream"}}, file.readAll(), false};
}

int requestsFor(const HttpTestServer& server, const QByteArray& target)
{
    int n = 0;
    for (const auto& r : server.requests())
        n += r.target == target;
    return n;
}

struct NotificationCounter {
    int count = 0;
    bool allOnMainThread = true;
    // The handler keeps this, so a counter must stay where it was made; a copy would not be the
    // one counting. The token comes last so that both fields above are set before a notice can
    // arrive.
    foundation::ObserverToken token = foundation::NotificationCenter::defaultCenter().addObserver(
        kTableUpdateDataNotification.name, [this](const foundation::Notification& n) {
            ++count;
            // Once false it stays false, so a single notice off the main thread or with an object
            // attached is still seen at the end.
            allOnMainThread = allOnMainThread && foundation::isMainThread() && !n.object.isValid();
        });
};

bool holdsPlaceholder(const CachedThumbnail& value)
{
    // A cache entry is either an image or a string, and get_if gives null when it is the image.
    const auto* text = std::get_if<QString>(&value);
    return text && *text == LoadingPlaceholder;
}

} // namespace

TEST(ThumbnailCaches, urlThumbnailsScaleTheLongerSideTo75PointsOnTheMainThreadNotice)
{
    struct Case {
        int w, h, tw, th;
    };
    // The factor is 75 divided by the longer side, and small pictures are enlarged: 50x20 is
    // scaled by 1.5 to 75x30.
    const Case cases[] = {{150, 100, 75, 50}, {100, 100, 75, 75}, {50, 20, 75, 30}, {100, 150, 50, 75}};
    HttpTestServer server(serveHome);
    ThumbnailCaches caches;
    NotificationCounter notices;
    for (const auto& c : cases) {
        const QString name = QStringLiteral("%1x%2.png").arg(c.w).arg(c.h);
        makeImage(name, c.w, c.h);
        const QUrl url = server.url(QLatin1Char('/') + name);
        EXPECT_TRUE(caches.cachedImageForURL(url).isNull());
        ASSERT_TRUE(waitFor([&] { return !caches.cachedImageForURL(url).isNull(); })) << name.toStdString();
        const graphics::Image thumb = caches.cachedImageForURL(url);
        EXPECT_EQ(thumb.size(), QSizeF(c.tw, c.th)) << name.toStdString();
        EXPECT_EQ(thumb.bitmap().size(), QSize(c.tw, c.th));
    }
    // One notice for each picture; the repeated asks while waiting add none.
    EXPECT_EQ(notices.count, 4);
    EXPECT_TRUE(notices.allOnMainThread);
}

TEST(ThumbnailCaches, theSameUrlAskedFiveTimesIsFetchedOnce)
{
    makeImage(QStringLiteral("a.png"), 150, 100);
    HttpTestServer server(serveHome);
    ThumbnailCaches caches;
    const QUrl url = server.url(QStringLiteral("/a.png"));
    // The first ask leaves the placeholder, and the other four find it and start nothing.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(caches.cachedImageForURL(url).isNull());
    EXPECT_TRUE(holdsPlaceholder(caches.cachedUrlImages().value(url)));
    // Looks into the cache instead of asking for the image, so the wait cannot start a fetch
    // itself.
    ASSERT_TRUE(waitFor([&] { return std::holds_alternative<graphics::Image>(caches.cachedUrlImages().value(url)); }));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(caches.cachedImageForURL(url).isNull());
    // With the queue drained, a second fetch still on its way would show up in the count.
    caches.operationQueue().waitUntilAllOperationsAreFinished();
    EXPECT_EQ(requestsFor(server, "/a.png"), 1);
}

TEST(ThumbnailCaches, aUrlThatGivesNoImageKeepsThePlaceholderAndIsNotTriedAgain)
{
    QFile text(QDir(testsupport::currentHome()).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("plain words, not a picture");
    text.close();
    HttpTestServer server(serveHome);
    ThumbnailCaches caches;
    NotificationCounter notices;
    // Three ways to fail: a 404, a good answer that is not a picture, and a refused connection.
    // The last never reaches the server, so only two requests are expected below.
    const QList<QUrl> urls = {server.url(QStringLiteral("/missing.png")), server.url(QStringLiteral("/notes.txt")),
                              QUrl(QStringLiteral("http://127.0.0.1:1/refused.png"))};
    for (const auto& url : urls)
        EXPECT_TRUE(caches.cachedImageForURL(url).isNull());
    caches.operationQueue().waitUntilAllOperationsAreFinished();
    // Gives anything posted to the main thread its turn; without this a wrong notice could arrive
    // after the checks.
    QCoreApplication::processEvents();
    for (const auto& url : urls) {
        EXPECT_TRUE(caches.cachedImageForURL(url).isNull());
        EXPECT_TRUE(holdsPlaceholder(caches.cachedUrlImages().value(url))) << url.toString().toStdString();
    }
    // The second round of asks found placeholders and queued no new work.
    EXPECT_EQ(caches.operationQueue().operationCount(), 0);
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(notices.count, 0);
}

TEST(ThumbnailCaches, fileThumbnailsAre40PointsAndShowTheGenericIconUntilThen)
{
    const QString tall = makeImage(QStringLiteral("tall.png"), 400, 800);
    ThumbnailCaches caches;
    const graphics::Image icon = caches.cachedImageForFile(tall);
    EXPECT_FALSE(icon.isNull());
    ASSERT_TRUE(waitFor([&] { return std::holds_alternative<graphics::Image>(caches.cachedImages().value(tall)); }));
    // 40 / 800 = 0.05, so the width of 400 becomes 20.
    EXPECT_EQ(caches.cachedImageForFile(tall).size(), QSizeF(20, 40));

    // This file is never made, so its load fails and callers go on getting the icon.
    const QString broken = QDir(testsupport::currentHome()).filePath(QStringLiteral("nothing.png"));
    EXPECT_FALSE(caches.cachedImageForFile(broken).isNull());
    caches.operationQueue().waitUntilAllOperationsAreFinished();
    QCoreApplication::processEvents();
    EXPECT_TRUE(holdsPlaceholder(caches.cachedImages().value(broken)));
    EXPECT_EQ(caches.cachedImageForFile(broken).bitmap(), icon.bitmap());
}

TEST(ThumbnailCaches, photosAreDrawnUprightFromTheirExifOrientation)
{
    const QString path = QDir(testsupport::currentHome()).filePath(QStringLiteral("turned.jpg"));
    ASSERT_EQ(run(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("150x100"),
                                              QStringLiteral("xc:green"), path}),
              QString());
    // Orientation 6 means the picture is shown after a quarter turn clockwise, and "#=" makes
    // exiftool take the value as a number.
    ASSERT_EQ(run(QStringLiteral("exiftool"),
                  {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Orientation#=6"), path}),
              QString());
    ThumbnailCaches caches;
    (void)caches.cachedImageForFile(path);
    ASSERT_TRUE(waitFor([&] { return std::holds_alternative<graphics::Image>(caches.cachedImages().value(path)); }));
    const graphics::Image thumb = caches.cachedImageForFile(path);
    EXPECT_EQ(thumb.imageOrientation(), graphics::ImageOrientation::Up);
    // Upright, the 150x100 picture is 100x150, and 100 * 40 / 150 = 26.7 rounds to 27. Ignoring
    // the orientation would give 40x27.
    EXPECT_EQ(thumb.bitmap().size(), QSize(27, 40));
}

// Shrunk by more than half, a 1-bit picture came out dithered to black and white.
TEST(ThumbnailCaches, everyKindOfPngKeepsItsColourInItsThumbnails)
{
    for (const auto& kind : testsupport::pngKinds()) {
        SCOPED_TRACE(kind.name);
        const QString path = QDir(testsupport::currentHome()).filePath(QString::fromUtf8(kind.name) + ".png");
        ASSERT_TRUE(testsupport::makePng(kind, path, 800, 600));
        ThumbnailCaches caches;
        (void)caches.cachedImageForFile(path);
        ASSERT_TRUE(waitFor([&] { return std::holds_alternative<graphics::Image>(caches.cachedImages().value(path)); }));
        EXPECT_TRUE(testsupport::showsColourOf(kind, caches.cachedImageForFile(path).bitmap()));
        // Checks the size used for web addresses directly, without a server.
        EXPECT_TRUE(testsupport::showsColourOf(
            kind, thumbnailOfImage(graphics::Image::imageWithContentsOfFile(path), kUrlThumbnailSide).bitmap()));
    }
}

TEST(ThumbnailCaches, aMemoryWarningEmptiesBothCachesAndTheNextAskLoadsAgain)
{
    makeImage(QStringLiteral("a.png"), 150, 100);
    const QString file = makeImage(QStringLiteral("b.png"), 80, 80);
    HttpTestServer server(serveHome);
    ThumbnailCaches caches;
    const QUrl url = server.url(QStringLiteral("/a.png"));
    const QUrl missing = server.url(QStringLiteral("/gone.png"));
    (void)caches.cachedImageForURL(url);
    (void)caches.cachedImageForURL(missing);
    (void)caches.cachedImageForFile(file);
    // The missing address is left out, as it keeps its placeholder and would never meet the
    // condition.
    ASSERT_TRUE(waitFor([&] {
        return std::holds_alternative<graphics::Image>(caches.cachedUrlImages().value(url))
            && std::holds_alternative<graphics::Image>(caches.cachedImages().value(file));
    }));
    // Placeholders go as well, so an address that failed gets another try, which the count of 2
    // for /gone.png confirms.
    caches.removeAllObjects();
    EXPECT_TRUE(caches.cachedUrlImages().isEmpty());
    EXPECT_TRUE(caches.cachedImages().isEmpty());

    (void)caches.cachedImageForURL(url);
    (void)caches.cachedImageForURL(missing);
    ASSERT_TRUE(waitFor([&] { return !caches.cachedImageForURL(url).isNull(); }));
    caches.operationQueue().waitUntilAllOperationsAreFinished();
    EXPECT_EQ(requestsFor(server, "/a.png"), 2);
    EXPECT_EQ(requestsFor(server, "/gone.png"), 2);
}

TEST(ThumbnailCaches, goingAwayStopsTheQueueAndDropsResultsOnTheirWay)
{
    makeImage(QStringLiteral("a.png"), 150, 100);
    HttpTestServer server(serveHome);
    // Declared outside the block so that it outlives the caches and can still count a notice that
    // comes too late.
    NotificationCounter notices;
    {
        ThumbnailCaches caches;
        // The differing queries make twenty separate cache keys, so each ask queues a load of its
        // own.
        for (int i = 0; i < 20; ++i)
            (void)caches.cachedImageForURL(server.url(QStringLiteral("/a.png?%1").arg(i)));
    }
    // Results posted before the caches were destroyed would be delivered now, and must neither
    // reach the dead object nor be announced.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.count, 0);
    // Fewer than twenty requests shows that loads still waiting were dropped instead of being run
    // to the end.
    EXPECT_LT(server.requests().size(), 20);
}
