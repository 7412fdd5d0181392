// The client against Apache httpd with mod_dav, once behind Basic and once behind Digest: every
// request on real files, what a wrong password costs, and names that every layer of encoding
// could get wrong. What the server did is checked on its disk, not only in its answers.
#include "WebDAV/WebDAV.h"
#include "WebDAV/WebDavRecorder.h"

#include "support/EventLoop.h"
#include "support/PatternBytes.h"
#include "support/WebDavServers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ApacheWebDav;
using webdavtest::held;
using webdavtest::listed;
using webdavtest::Recorder;
using Start = std::function<void(WebDAV&)>;

namespace {

struct Account {
    const char* scheme;
    const char* folder;
    const char* user;
};

const Account kAccounts[] = {{"Basic", "/basic/", "bob"}, {"Digest", "/digest/", "alice"}};

void PrintTo(const Account& account, std::ostream* os)
{
    *os << account.scheme;
}

const QString kRefused = QStringLiteral("The server refused the user name or password");

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class ApacheClientTest : public ::testing::TestWithParam<Account> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(serverFolder.isValid() && local.isValid());
        QString why;
        apache = ApacheWebDav::start(serverFolder.path(), &why);
        ASSERT_TRUE(apache) << qPrintable(why);
    }

    // The readable address of `path` in the account's folder.
    QString at(const QString& path) const { return apache->url(GetParam().folder + path); }
    // The same place on the server's disk.
    QString onDisk(const QString& path) const { return apache->documentRoot() + GetParam().folder + path; }
    // Puts a file in the account's folder behind the server's back.
    void place(const QString& path, const QByteArray& bytes) const
    {
        ASSERT_TRUE(apache->writeFile(QString::fromLatin1(GetParam().folder).mid(1) + path, bytes));
    }

    Recorder run(const Start& start, const QString& password = QStringLiteral("secret")) const
    {
        return webdavtest::run(GetParam().user, password, apache->url("/"), start);
    }
    // What one request with the right password delivered.
    QStringList events(const Start& start) const { return run(start).events; }
    QStringList listing(const QString& folder) const
    {
        const Recorder r = run([&](WebDAV& c) { c.listDir(at(folder)); });
        EXPECT_EQ(r.events, QStringList{"listDirSuccess"}) << qPrintable(apache->errorLogTail());
        return listed(r.entries);
    }

    QTemporaryDir serverFolder;
    QTemporaryDir local;
    std::unique_ptr<ApacheWebDav> apache;
};

std::string schemeName(const ::testing::TestParamInfo<Account>& info)
{
    return info.param.scheme;
}

TEST_P(ApacheClientTest, FilesGoUpAreListedMovedAndComeBackByteForByte)
{
    const QByteArray fileBytes = testsupport::bytesOfSize(3 << 20, 'f');
    const QByteArray dataBytes = testsupport::bytesOfSize(70000, 'd');
    const QString source = local.filePath("source.bin");
    ASSERT_TRUE(write(source, fileBytes));

    EXPECT_EQ(events([&](WebDAV& c) { c.makeDir(at("docs/")); }), QStringList{"makeDirSuccess"});
    EXPECT_EQ(events([&](WebDAV& c) { c.makeDir(at("docs/sub/")); }), QStringList{"makeDirSuccess"});
    // A file streamed from disk answers its first challenge with the whole body sent again.
    const Recorder up = run([&](WebDAV& c) { c.uploadFile(source, at("docs/from file.bin")); });
    EXPECT_EQ(up.events, QStringList{"uploadFileSuccess"}) << qPrintable(apache->errorLogTail());
    EXPECT_EQ(up.lastUpload, std::make_pair(qint64(fileBytes.size()), qint64(fileBytes.size())));
    EXPECT_EQ(events([&](WebDAV& c) { c.uploadData(dataBytes, at("docs/from bytes.txt")); }),
              QStringList{"uploadDataSuccess"});
    const QString empty = local.filePath("empty");
    ASSERT_TRUE(write(empty, ""));
    EXPECT_EQ(events([&](WebDAV& c) { c.uploadFile(empty, at("docs/empty.txt")); }), QStringList{"uploadFileSuccess"});
    EXPECT_TRUE(contents(onDisk("docs/from file.bin")) == fileBytes);
    EXPECT_EQ(contents(onDisk("docs/from bytes.txt")), dataBytes);

    // A folder made again is there, as asked, with what it held.
    EXPECT_EQ(events([&](WebDAV& c) { c.makeDir(at("docs/")); }), QStringList{"makeDirSuccess"});
    const QStringList expected{"empty.txt|0", "from bytes.txt|70000", "from file.bin|3145728", "sub/"};
    EXPECT_EQ(listing("docs/"), expected);
    EXPECT_EQ(held(onDisk("docs")), expected);

    EXPECT_EQ(events([&](WebDAV& c) { c.moveFile(at("docs/from file.bin"), at("docs/renamed.bin")); }),
              QStringList{"moveFileSuccess"});
    EXPECT_EQ(events([&](WebDAV& c) { c.moveFile(at("docs/renamed.bin"), at("docs/sub/renamed.bin")); }),
              QStringList{"moveFileSuccess"});
    EXPECT_EQ(listing("docs/"), (QStringList{"empty.txt|0", "from bytes.txt|70000", "sub/"}));
    EXPECT_EQ(listing("docs/sub/"), QStringList{"renamed.bin|3145728"});
    EXPECT_EQ(held(onDisk("docs/sub")), QStringList{"renamed.bin|3145728"});

    const struct {
        const char* remote;
        const QByteArray& bytes;
    } downloads[] = {{"docs/sub/renamed.bin", fileBytes}, {"docs/from bytes.txt", dataBytes}};
    for (const auto& d : downloads) {
        const QString target = local.filePath("got");
        const Recorder got = run([&](WebDAV& c) { c.downloadFile(target, at(d.remote)); });
        EXPECT_EQ(got.events, QStringList{"downloadFileSuccess: " + target}) << d.remote;
        EXPECT_EQ(got.downloaded, d.bytes.size()) << d.remote;
        EXPECT_TRUE(contents(target) == d.bytes) << d.remote;
    }

    EXPECT_EQ(events([&](WebDAV& c) { c.deleteFile(at("docs/sub/renamed.bin")); }), QStringList{"deleteFileSuccess"});
    EXPECT_EQ(events([&](WebDAV& c) { c.deleteFile(at("docs/sub/")); }), QStringList{"deleteFileSuccess"});
    EXPECT_EQ(listing("docs/"), (QStringList{"empty.txt|0", "from bytes.txt|70000"}));
    EXPECT_EQ(held(onDisk("docs")), (QStringList{"empty.txt|0", "from bytes.txt|70000"}));
}

TEST_P(ApacheClientTest, AMoveOntoATakenNameFailsAndLeavesBothEntries)
{
    place("a.txt", "first");
    place("b.txt", "second");
    place("in/a.txt", "third");
    place("x/inner.txt", "fourth");
    const QStringList before{"a.txt|5", "b.txt|6", "in/", "x/"};
    ASSERT_EQ(held(onDisk("")), before);

    const struct {
        const char* from;
        const char* to;
    } moves[] = {
        {"a.txt", "b.txt"},    // a rename
        {"a.txt", "in/a.txt"}, // into a folder
        {"x/", "in/"},         // a folder onto a folder
    };
    for (const auto& m : moves) {
        EXPECT_EQ(events([&](WebDAV& c) { c.moveFile(at(m.from), at(m.to)); }),
                  QStringList{"moveFileFailed: An entry of that name already exists (412 Precondition Failed)"})
            << m.from << " -> " << m.to;
    }
    EXPECT_EQ(held(onDisk("")), before);
    EXPECT_EQ(contents(onDisk("a.txt")), "first");
    EXPECT_EQ(contents(onDisk("b.txt")), "second");
    EXPECT_EQ(held(onDisk("in")), QStringList{"a.txt|5"});
    EXPECT_EQ(contents(onDisk("in/a.txt")), "third");
    EXPECT_EQ(held(onDisk("x")), QStringList{"inner.txt|6"});
}

TEST_P(ApacheClientTest, AWrongPasswordIsTriedOnceAndFailsOnce)
{
    place("kept.txt", "kept");
    const QString source = local.filePath("source.txt");
    ASSERT_TRUE(write(source, "some bytes"));
    const QString target = local.filePath("got.txt");
    const QString folder = QString::fromLatin1(GetParam().folder);
    const struct {
        Start start;
        QString request;
        QString outcome;
    } requests[] = {
        {[&](WebDAV& c) { c.listDir(at("")); }, "PROPFIND " + folder, "listDirFailed"},
        {[&](WebDAV& c) { c.makeDir(at("new/")); }, "MKCOL " + folder + "new/", "makeDirFailed"},
        {[&](WebDAV& c) { c.uploadData("bytes", at("new.txt")); }, "PUT " + folder + "new.txt", "uploadDataFailed"},
        {[&](WebDAV& c) { c.uploadFile(source, at("new.txt")); }, "PUT " + folder + "new.txt", "uploadFileFailed"},
        {[&](WebDAV& c) { c.deleteFile(at("kept.txt")); }, "DELETE " + folder + "kept.txt", "deleteFileFailed"},
        {[&](WebDAV& c) { c.moveFile(at("kept.txt"), at("moved.txt")); }, "MOVE " + folder + "kept.txt",
         "moveFileFailed"},
        {[&](WebDAV& c) { c.downloadFile(target, at("kept.txt")); }, "GET " + folder + "kept.txt",
         "downloadFileFailed"},
    };
    for (const auto& r : requests) {
        const qsizetype logged = apache->accessLog().size();
        EXPECT_EQ(run(r.start, QStringLiteral("wrong")).events, QStringList{r.outcome + ": " + kRefused})
            << qPrintable(r.request);
        // The first 401 is the challenge, answered once; the second refuses the answer. The server
        // logs a request after it has answered it, so the last line can come a moment later.
        const QStringList expected{r.request + " 401", r.request + " 401"};
        testsupport::waitUntil([&] { return apache->accessLog().size() >= logged + expected.size(); },
                               std::chrono::seconds(10));
        EXPECT_EQ(apache->accessLog().mid(logged), expected);
    }
    EXPECT_EQ(held(onDisk("")), QStringList{"kept.txt|4"});
    // No download, nor its temporary file.
    EXPECT_EQ(held(local.path()), QStringList{"source.txt|10"});
}

TEST_P(ApacheClientTest, NamesKeepEveryCharacterThroughEachRequest)
{
    // Where a name cut at "#", "?" or ";", or a "%41" decoded twice, would land instead.
    const QStringList decoys{"a", "what", "semi", "A.txt"};
    for (const QString& d : decoys)
        place("names/" + d, "decoy");
    const QStringList names{"with blank.txt", "a#b.txt", "what?.txt", "100%.txt", "%41.txt", "semi;colon.txt",
                            "café.txt", "文件.txt"};
    const QString folder = QStringLiteral("dossier #?;% é 文件/");
    const QString inner = QStringLiteral("文件 #1.txt");
    const QStringList entries = QStringList(names) << folder;

    // Each file holds its own name, so a download shows which file it reached.
    const auto rows = [&](const QString& prefix) {
        QStringList r;
        for (const QString& d : decoys)
            r << d + "|5";
        for (const QString& n : names)
            r << prefix + n + '|' + QString::number(n.toUtf8().size());
        r << prefix + folder;
        r.sort();
        return r;
    };
    for (const QString& n : names)
        EXPECT_EQ(events([&](WebDAV& c) { c.uploadData(n.toUtf8(), at("names/" + n)); }),
                  QStringList{"uploadDataSuccess"}) << qPrintable(n);
    EXPECT_EQ(events([&](WebDAV& c) { c.makeDir(at("names/" + folder)); }), QStringList{"makeDirSuccess"});
    EXPECT_EQ(events([&](WebDAV& c) { c.uploadData("inner", at("names/" + folder + inner)); }),
              QStringList{"uploadDataSuccess"});
    EXPECT_EQ(held(onDisk("names")), rows(""));
    EXPECT_EQ(listing("names/"), rows(""));
    // The folder itself is no entry of its own listing, however its name is spelled.
    EXPECT_EQ(listing("names/" + folder), QStringList{inner + "|5"});

    for (const QString& n : entries) {
        const QString renamed = "renamed " + n;
        EXPECT_EQ(events([&](WebDAV& c) { c.moveFile(at("names/" + n), at("names/" + renamed)); }),
                  QStringList{"moveFileSuccess"}) << qPrintable(n);
        if (n.endsWith('/'))
            continue;
        const QString target = local.filePath("got");
        ASSERT_EQ(events([&](WebDAV& c) { c.downloadFile(target, at("names/" + renamed)); }),
                  QStringList{"downloadFileSuccess: " + target}) << qPrintable(n);
        EXPECT_EQ(contents(target), n.toUtf8()) << qPrintable(n);
    }
    EXPECT_EQ(held(onDisk("names")), rows("renamed "));
    EXPECT_EQ(listing("names/"), rows("renamed "));

    for (const QString& n : entries)
        EXPECT_EQ(events([&](WebDAV& c) { c.deleteFile(at("names/renamed " + n)); }), QStringList{"deleteFileSuccess"})
            << qPrintable(n);
    EXPECT_EQ(held(onDisk("names")), (QStringList{"A.txt|5", "a|5", "semi|5", "what|5"}));
    for (const QString& d : decoys)
        EXPECT_EQ(contents(onDisk("names/" + d)), "decoy") << qPrintable(d);
}

INSTANTIATE_TEST_SUITE_P(Apache, ApacheClientTest, ::testing::ValuesIn(kAccounts), schemeName);

} // namespace
