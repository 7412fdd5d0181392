#include "WebDAV/WebDavBackend.h"

#include "support/EventLoop.h"
#include "support/HttpTestServer.h"
#include "support/QtPrinters.h"
#include "support/TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

using remote::Entry;
using remote::Result;
using testsupport::HttpTestServer;
using testsupport::waitUntil;

TEST(WebDavBackendTest, AddressesAreMadeFromTheListedFolder)
{
    const WebDavBackend backend("owner", "secret", "http://host/");
    const struct {
        const char* folder;
        const char* href;
        const char* entry;
    } entries[] = {
        {"http://host/dav/docs/", "a#b.txt", "http://host/dav/docs/a#b.txt"},
        {"http://host/dav/docs", "a.txt", "http://host/dav/docs/a.txt"},
        {"http://host/dav/docs//", "sub/", "http://host/dav/docs/sub/"},
        {"http://host/", "/x", "http://host/x"},
    };
    for (const auto& e : entries)
        EXPECT_EQ(backend.entryAddress(e.folder, e.href), e.entry) << e.folder << " + " << e.href;

    EXPECT_EQ(backend.folderAddress("http://host/dav/docs"), "http://host/dav/docs/");
    EXPECT_EQ(backend.folderAddress("http://host/dav/docs/"), "http://host/dav/docs/");

    // No ".." row at the server's root nor in the login's own folder below it.
    EXPECT_EQ(backend.parentAddress("http://host/"), std::nullopt);
    EXPECT_EQ(backend.parentAddress("http://host/owner/"), std::nullopt);
    EXPECT_EQ(backend.parentAddress("http://host/owner/x/"), "http://host/owner/");
    EXPECT_EQ(backend.parentAddress("http://host/other/"), "http://host/");
}

TEST(WebDavBackendTest, ResultsComeOnALaterTurnAndNeverOnceTheRequestIsGone)
{
    WebDavBackend backend("bob", "secret", "http://127.0.0.1/");
    std::optional<Result<QList<Entry>>> listed;
    auto request = backend.list("not an address/", [&](Result<QList<Entry>> r) { listed = std::move(r); });
    EXPECT_FALSE(listed);
    testsupport::processEvents();
    ASSERT_TRUE(listed);
    ASSERT_FALSE(*listed);
    EXPECT_EQ(listed->error().text, "Failed to create URL, maybe the filename is invalid?");

    bool called = false;
    auto dropped = backend.makeFolder("", [&](Result<void>) { called = true; });
    dropped.reset();
    testsupport::processEvents();
    EXPECT_FALSE(called);
}

TEST(WebDavBackendTest, ADownloadReportsItsRunningTotalAgainstTheWhole)
{
    const QByteArray body(2 << 20, 'z');
    HttpTestServer server([body](const HttpTestServer::Request& r) {
        if (r.method == "GET" && r.target == "/dav/a%20b.bin")
            return HttpTestServer::Reply{200, {}, body, false};
        return HttpTestServer::Reply{400, {}, {}, false};
    });
    WebDavBackend backend("bob", "secret", server.url("/").toString());
    const QString target = testsupport::currentHome() + "/a b.bin";
    QList<std::pair<qint64, qint64>> progress;
    std::optional<Result<void>> done;
    auto request = backend.download(
        server.url("/dav/").toString() + "a b.bin", target,
        [&](qint64 bytes, qint64 total) { progress.append({bytes, total}); }, [&](Result<void> r) { done = r; });
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    ASSERT_TRUE(*done) << done->error().text.toStdString();
    ASSERT_FALSE(progress.isEmpty());
    for (qsizetype i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i].first, progress[i - 1].first);
    EXPECT_EQ(progress.last(), std::make_pair(qint64(body.size()), qint64(body.size())));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), body);
}
