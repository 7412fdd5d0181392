// The WebDAV servers the client is tested against, checked with curl: each asks for its password
// as configured, serves what the fixture puts in place, and Apache's log shows what reached it.
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/WebDavServers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::ApacheWebDav;
using testsupport::RcloneWebDav;

namespace {

// A status of 0 means that curl itself failed, so it matches none of the codes the tests expect.
struct Answer {
    int status = 0;
    QByteArray body;
};

// curl's answer to one request; `options` gives the method, the credentials and the rest.
Answer curl(const QStringList& options, const QString& url)
{
    QProcess process;
    // -w prints the status code on a line of its own after the body. -sS hides the progress meter
    // but keeps the error text, which the failure message below shows.
    process.start(QStringLiteral("curl"),
                  QStringList{QStringLiteral("-sS"), QStringLiteral("-w"), QStringLiteral("\n%{http_code}")} + options
                      + QStringList{url});
    // Only a curl that could not start, took over 60 seconds or got no proper answer counts as
    // failed. Without -f an HTTP error such as 401 still exits with 0, so refusals reach the
    // caller as a status.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "curl " << qPrintable(options.join(' ')) << ' ' << qPrintable(url) << ": "
                      << process.readAllStandardError().constData();
        return {};
    }
    QByteArray out = process.readAllStandardOutput();
    // The last newline is the one -w wrote, as the code after it has none, so newlines in the body
    // do no harm. For "bytes\n200" the cut is at 5: the body is "bytes" and the status 200.
    const qsizetype cut = out.lastIndexOf('\n');
    return {out.mid(cut + 1).toInt(), out.left(cut)};
}

// Options for listing a folder and its direct children. Credentials are "user:password"; an empty
// string leaves out -u, so the request goes without any. With -u alone curl sends Basic at once;
// --digest makes it wait for the server's challenge.
QStringList propfind(const QString& credentials, bool digest = false)
{
    QStringList options{QStringLiteral("-X"), QStringLiteral("PROPFIND"), QStringLiteral("-H"), QStringLiteral("Depth: 1")};
    if (digest)
        options << QStringLiteral("--digest");
    if (!credentials.isEmpty())
        options << QStringLiteral("-u") << credentials;
    return options;
}

} // namespace

TEST(ApacheWebDavTest, AsksEachPathForItsOwnPasswordAndLogsEveryRequest)
{
    // Declared before the server, so it is destroyed after it: the folder is not removed while the
    // server object still uses it.
    QTemporaryDir folder;
    QString why;
    const auto apache = ApacheWebDav::start(folder.path(), &why);
    ASSERT_TRUE(apache) << qPrintable(why);

    // 207 is the Multi-Status answer of a PROPFIND that was let in, 401 a refusal. The two
    // protected paths have different users, bob for Basic and alice for Digest.
    EXPECT_EQ(curl(propfind(QStringLiteral("bob:secret")), apache->url(QStringLiteral("/basic/"))).status, 207);
    EXPECT_EQ(curl(propfind(QStringLiteral("bob:wrong")), apache->url(QStringLiteral("/basic/"))).status, 401);
    EXPECT_EQ(curl(propfind(QStringLiteral("alice:secret"), true), apache->url(QStringLiteral("/digest/"))).status, 207);
    EXPECT_EQ(curl(propfind(QStringLiteral("alice:wrong"), true), apache->url(QStringLiteral("/digest/"))).status, 401);
    // Digest is not Basic: the right password sent plainly is refused.
    EXPECT_EQ(curl(propfind(QStringLiteral("alice:secret")), apache->url(QStringLiteral("/digest/"))).status, 401);
    EXPECT_EQ(curl(propfind(QString()), apache->url(QStringLiteral("/open/"))).status, 207);

    // curl's Digest first asks without credentials, as the client does, and is challenged. The
    // server logs a request after answering it: the last line can come a moment later.
    testsupport::waitUntil([&] { return apache->accessLog().size() >= 8; }, std::chrono::seconds(10));
    // Six calls make eight lines: each of the two --digest calls is logged twice, 401 for the
    // challenge and then its result, 207 or 401. The other four send what they have at once and
    // give one line each. The wait above is not checked itself; if it runs out, this comparison
    // fails and shows the error log.
    EXPECT_EQ(apache->accessLog(), (QStringList{
                                       QStringLiteral("PROPFIND /basic/ 207"),
                                       QStringLiteral("PROPFIND /basic/ 401"),
                                       QStringLiteral("PROPFIND /digest/ 401"),
                                       QStringLiteral("PROPFIND /digest/ 207"),
                                       QStringLiteral("PROPFIND /digest/ 401"),
                                       QStringLiteral("PROPFIND /digest/ 401"),
                                       QStringLiteral("PROPFIND /digest/ 401"),
                                       QStringLiteral("PROPFIND /open/ 207"),
                                   }))
        << qPrintable(apache->errorLogTail());
}

TEST(ApacheWebDavTest, ServesAndChangesWhatTheFixturePutsInPlace)
{
    QTemporaryDir folder;
    QString why;
    const auto apache = ApacheWebDav::start(folder.path(), &why);
    ASSERT_TRUE(apache) << qPrintable(why);
    ASSERT_TRUE(apache->writeFile(QStringLiteral("basic/deep/er/a b.txt"), "bytes"));
    // A path that climbs out with ".." must be refused by the fixture, so a test cannot write
    // beside the server's tree.
    ASSERT_FALSE(apache->writeFile(QStringLiteral("../outside.txt"), "bytes"));
    const QStringList bob{QStringLiteral("-u"), QStringLiteral("bob:secret")};

    // curl is given the URL already encoded: %20 here is the space in the name that writeFile put
    // on disk.
    const Answer got = curl(bob, apache->url(QStringLiteral("/basic/deep/er/a%20b.txt")));
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "bytes");
    const Answer listed = curl(propfind(QStringLiteral("bob:secret")), apache->url(QStringLiteral("/basic/deep/er/")));
    EXPECT_EQ(listed.status, 207);
    // The listing names the file by its encoded path, so the search is for %20 and not for a
    // space.
    EXPECT_TRUE(listed.body.contains("/basic/deep/er/a%20b.txt")) << listed.body.constData();

    // The server may change what the fixture made: its workers own it.
    EXPECT_EQ(curl(bob + QStringList{QStringLiteral("-X"), QStringLiteral("PUT"), QStringLiteral("--data-binary"),
                                     QStringLiteral("new")},
                   apache->url(QStringLiteral("/basic/deep/er/a%20b.txt")))
                  .status,
              204);
    // %23 is needed because a bare # would start a fragment, which is not sent, and the file would
    // be called "a". This file is new, so the answer is 201, where the overwrite above gave 204.
    EXPECT_EQ(curl(bob + QStringList{QStringLiteral("-X"), QStringLiteral("PUT"), QStringLiteral("--data-binary"),
                                     QStringLiteral("hash")},
                   apache->url(QStringLiteral("/basic/deep/a%23b.txt")))
                  .status,
              201);
    // Read from disk and not through the server, to show that %23 was decoded to # in the file's
    // name.
    QFile put(apache->documentRoot() + QStringLiteral("/basic/deep/a#b.txt"));
    ASSERT_TRUE(put.open(QIODevice::ReadOnly));
    EXPECT_EQ(put.readAll(), "hash");
    // Deleting a folder takes what is in it too, here "a b.txt"; a single request is enough.
    EXPECT_EQ(curl(bob + QStringList{QStringLiteral("-X"), QStringLiteral("DELETE")},
                   apache->url(QStringLiteral("/basic/deep/er/")))
                  .status,
              204);
    EXPECT_FALSE(QDir(apache->documentRoot() + QStringLiteral("/basic/deep/er")).exists());
}

TEST(ApacheWebDavTest, AStartThatFailsSaysWhy)
{
    QTemporaryDir folder;
    // httpd cannot open its error log where a folder stands in its way.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("error.log")));
    QString why;
    EXPECT_FALSE(ApacheWebDav::start(folder.path(), &why));
    EXPECT_TRUE(why.contains(QLatin1String("error log"))) << qPrintable(why);

    // This time the folder itself does not exist, and the reason must name it.
    EXPECT_FALSE(ApacheWebDav::start(folder.filePath(QStringLiteral("missing")), &why));
    EXPECT_TRUE(why.contains(QLatin1String("missing"))) << qPrintable(why);
}

TEST(RcloneWebDavTest, ListsItsRootForTheRightPasswordOnly)
{
    QTemporaryDir root;
    // Besides the space and #, the name has a letter of two UTF-8 bytes and one of three; the
    // listing must show them as %C3%A9 and %E6%BC%A2.
    QFile file(root.filePath(QStringLiteral("a b#é漢.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    // Closed by hand because the object lives to the end of the test, and the byte must be on disk
    // before the server lists it.
    file.close();
    QString why;
    const auto rclone = RcloneWebDav::start(root.path(), QStringLiteral("carol"), QStringLiteral("p w"), &why);
    ASSERT_TRUE(rclone) << qPrintable(why);

    const Answer listed = curl(propfind(QStringLiteral("carol:p w")), rclone->url(QStringLiteral("/")));
    EXPECT_EQ(listed.status, 207);
    EXPECT_TRUE(listed.body.contains("/a%20b%23%C3%A9%E6%BC%A2.txt")) << listed.body.constData();
    EXPECT_EQ(curl(propfind(QStringLiteral("carol:wrong")), rclone->url(QStringLiteral("/"))).status, 401);
    // No credentials at all must be refused as a wrong password is, unlike Apache's /open/ path.
    EXPECT_EQ(curl(propfind(QString()), rclone->url(QStringLiteral("/"))).status, 401);
}
