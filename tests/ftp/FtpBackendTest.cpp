// The FTP backend as the browsers drive it, against pyftpdlib (a virtual user), vsftpd when the
// tests run as root, and a scripted fake for the names, refusals and silences no real server
// gives on demand.
#include "ftp/FtpBackend.h"
#include "support/BackendAnswers.h"
#include "support/EventLoop.h"
#include "support/FakeFtpServer.h"
#include "support/TransferServers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

using remote::Entry;
using remote::Failure;
using remote::Result;
using testsupport::FakeFtpServer;
using testsupport::PyFtpServer;
using testsupport::answerOf;
using testsupport::Transfer;
using testsupport::waitUntil;
using testsupport::why;
using testsupport::writeFile;
using Step = FakeFtpServer::Step;

namespace {

// The size is also the seed, so the same size gives the same sequence in each run.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(quint32(size)).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// A file that cannot be opened or read gives a marker text. That has 12 bytes and a SHA-256 digest
// has 32, so it can never pass for the hash of real contents.
QByteArray hashOf(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray("<unreadable>");
}

// The result points into the caller's list and is good only as long as that list lives and stays
// unchanged. Null means that no entry has this name.
const Entry* find(const QList<Entry>& entries, const QString& href)
{
    for (const Entry& e : entries) {
        if (e.href == href)
            return &e;
    }
    return nullptr;
}

QStringList hrefs(const QList<Entry>& entries)
{
    QStringList names;
    for (const Entry& e : entries)
        names << e.href;
    names.sort();
    return names;
}

// Gives each test its own server on an empty folder and a backend that logs in to it. A test
// changes the tree through one side and checks it from the other: what the backend did is looked
// up on the disk, and what was put on the disk is asked of the backend.
class FtpBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString failure;
        // On failure start gives null and puts the reason into the text, which the ASSERT then
        // prints.
        server = PyFtpServer::start(folder.path(), QStringLiteral("bob"), QStringLiteral("secret"), &failure);
        ASSERT_TRUE(server) << failure.toStdString();
        backend = makeBackend();
    }

    std::unique_ptr<FtpBackend> makeBackend(const QString& password = QStringLiteral("secret"))
    {
        return std::make_unique<FtpBackend>(FtpAccount{QStringLiteral("bob"), password});
    }

    // The same path from both sides: address is what the backend is given, and local is where the
    // server keeps the file on disk.
    QString address(const QString& path) const { return server->url(path); }
    QString local(const QString& path) const { return server->root() + path; }

    Result<QList<Entry>> list(const QString& path)
    {
        // answerOf turns the callback style into a plain return value. The lambda gets the
        // callback to pass on and returns the request that the backend gives for it.
        return answerOf<QList<Entry>>([&](auto done) { return backend->list(address(path), done); });
    }

    // Members are destroyed from the last to the first: the backend goes before the server it
    // talks to, and the server before the folder it serves.
    QTemporaryDir folder;
    QTemporaryDir downloads;
    std::unique_ptr<PyFtpServer> server;
    std::unique_ptr<FtpBackend> backend;
};

} // namespace

TEST_F(FtpBackendTest, ListsKindsSizesDatesAndModes)
{
    ASSERT_TRUE(QDir(local("/")).mkpath(QStringLiteral("pub/sub dir")));
    ASSERT_TRUE(writeFile(local("/pub/a b.txt"), "hello"));
    ASSERT_TRUE(writeFile(local("/pub/caf\u00e9.pdf"), QByteArray(3000, 'x')));
    ASSERT_EQ(chmod(QFile::encodeName(local("/pub/a b.txt")).constData(), 0640), 0);
    // A day ago to the minute, as a listing writes it.
    const qint64 when = (QDateTime::currentSecsSinceEpoch() - 86400) / 60 * 60;
    // The access time comes first, then the modification time, which is the one listed. A listing
    // gives no seconds for it, so a file of 12:34:56 would come back as 12:34:00 and fail the
    // exact comparison.
    const utimbuf times{when, when};
    ASSERT_EQ(utime(QFile::encodeName(local("/pub/a b.txt")).constData(), &times), 0);

    const Result<QList<Entry>> listed = list(QStringLiteral("/pub/"));
    ASSERT_TRUE(listed) << listed.error().text.toStdString();
    // A folder's name ends in a slash and a file's does not. Spaces and accents arrive as they
    // are, not escaped.
    EXPECT_EQ(hrefs(*listed), (QStringList{"a b.txt", "caf\u00e9.pdf", "sub dir/"}));
    const Entry* file = find(*listed, QStringLiteral("a b.txt"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->contentLength, QStringLiteral("5"));
    EXPECT_EQ(file->lastModified, QString::number(when));
    // Mode 0640 reads as rw- for the owner, r-- for the group and --- for the others. The text
    // ends with a space.
    EXPECT_EQ(backend->modeText(*file), QStringLiteral("-rw-r----- "));
    EXPECT_FALSE(backend->dateText(*file).isEmpty());
    EXPECT_EQ(find(*listed, QStringLiteral("caf\u00e9.pdf"))->size(), 3000);
    EXPECT_TRUE(backend->modeText(*find(*listed, QStringLiteral("sub dir/"))).startsWith(QLatin1Char('d')));

    // The login folder, an empty folder, and one that is not there.
    const Result<QList<Entry>> top = list(QStringLiteral("/"));
    ASSERT_TRUE(top) << top.error().text.toStdString();
    EXPECT_EQ(hrefs(*top), QStringList{"pub/"});
    // An empty folder is a success with no entries, while a missing one below is a failure with
    // the server's 550. The two must not be mixed up.
    const Result<QList<Entry>> empty = list(QStringLiteral("/pub/sub dir/"));
    ASSERT_TRUE(empty) << empty.error().text.toStdString();
    EXPECT_TRUE(empty->isEmpty());
    const Result<QList<Entry>> missing = list(QStringLiteral("/nowhere/"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().text.startsWith(QLatin1String("550"))) << missing.error().text.toStdString();
}

TEST_F(FtpBackendTest, ChangesTheTreeAndAMoveNeverReplaces)
{
    ASSERT_TRUE(QDir(local("/")).mkpath(QStringLiteral("pub/docs")));
    ASSERT_TRUE(writeFile(local("/pub/a.txt"), "a"));
    ASSERT_TRUE(writeFile(local("/pub/b.txt"), "b"));
    // A file of the same name as /pub/b.txt but with other contents, so that the refused move
    // below has something it could destroy.
    ASSERT_TRUE(writeFile(local("/pub/docs/b.txt"), "old b"));
    auto run = [&](auto start) { return answerOf<void>(start); };

    EXPECT_TRUE(run([&](auto done) { return backend->makeFolder(address("/pub/new folder"), done); }));
    EXPECT_TRUE(QFileInfo(local("/pub/new folder")).isDir());
    // An address typed without its scheme names the same server and folder.
    const QString typed = QStringLiteral("127.0.0.1:%1/pub/typed/").arg(server->port());
    EXPECT_TRUE(run([&](auto done) { return backend->makeFolder(typed, done); }));
    EXPECT_TRUE(QFileInfo(local("/pub/typed")).isDir());
    const Result<QList<Entry>> typedParent =
        answerOf<QList<Entry>>([&](auto done) { return backend->list(*backend->parentAddress(typed), done); });
    ASSERT_TRUE(typedParent) << typedParent.error().text.toStdString();
    EXPECT_TRUE(find(*typedParent, QStringLiteral("typed/")));
    // The slash at the end names a folder, as in a listing. The file further down is removed by an
    // address without one.
    EXPECT_TRUE(run([&](auto done) { return backend->remove(address("/pub/new folder/"), done); }));
    EXPECT_FALSE(QFileInfo::exists(local("/pub/new folder")));
    EXPECT_TRUE(run([&](auto done) { return backend->move(address("/pub/a.txt"), address("/pub/docs/a.txt"), done); }));
    EXPECT_TRUE(QFileInfo::exists(local("/pub/docs/a.txt")));
    // Moves up and gives a new name in one step, so a move is also the way to rename.
    EXPECT_TRUE(run([&](auto done) { return backend->move(address("/pub/docs/a.txt"), address("/pub/c.txt"), done); }));
    EXPECT_TRUE(QFileInfo::exists(local("/pub/c.txt")));

    // The rename command of FTP replaces an existing target on some servers, so the refusal cannot
    // be left to the server.
    const Result<void> refused =
        run([&](auto done) { return backend->move(address("/pub/b.txt"), address("/pub/docs/b.txt"), done); });
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text.contains(QLatin1String("already exists"))) << why(refused);
    // Both files have to be as before: the target with its old contents and the source still in
    // its place.
    EXPECT_EQ(hashOf(local("/pub/docs/b.txt")), QCryptographicHash::hash("old b", QCryptographicHash::Sha256));
    EXPECT_TRUE(QFileInfo::exists(local("/pub/b.txt")));

    EXPECT_TRUE(run([&](auto done) { return backend->remove(address("/pub/b.txt"), done); }));
    EXPECT_FALSE(QFileInfo::exists(local("/pub/b.txt")));
    // The server's own words for a refusal: a folder that is not empty.
    const Result<void> notEmpty = run([&](auto done) { return backend->remove(address("/pub/docs/"), done); });
    // The folder still holds b.txt, so the server refuses to remove it. Removing does not empty a
    // folder first.
    ASSERT_FALSE(notEmpty);
    EXPECT_TRUE(notEmpty.error().text.startsWith(QLatin1String("550"))) << why(notEmpty);
}

TEST_F(FtpBackendTest, UploadsAndDownloadsWholeWithProgress)
{
    ASSERT_TRUE(QDir(local("/")).mkpath(QStringLiteral("in")));
    // 5 MiB and 7 bytes make 5242887 bytes, which is no multiple of a usual buffer size, so the
    // last piece is a short one.
    const QByteArray bytes = randomBytes(5 * 1024 * 1024 + 7);
    const QString source = downloads.filePath(QStringLiteral("source.bin"));
    ASSERT_TRUE(writeFile(source, bytes));

    Transfer up;
    EXPECT_TRUE(answerOf<void>([&](auto done) {
        return backend->uploadFile(source, address("/in/up.bin"), up.progress(), done);
    }));
    up.expectWhole(bytes.size());
    // The hashes compare the contents, which a right count of bytes alone would not prove.
    EXPECT_EQ(hashOf(local("/in/up.bin")), hashOf(source));

    Transfer data;
    EXPECT_TRUE(answerOf<void>([&](auto done) {
        // The same upload from memory instead of a file, with the first 1000 bytes.
        return backend->uploadData(bytes.left(1000), address("/in/data.bin"), data.progress(), done);
    }));
    data.expectWhole(1000);
    EXPECT_EQ(hashOf(local("/in/data.bin")), QCryptographicHash::hash(bytes.left(1000), QCryptographicHash::Sha256));

    Transfer down;
    // The name is used twice: first for a download that succeeds and then for one that fails,
    // which must leave the first result alone.
    const QString target = downloads.filePath(QStringLiteral("down.bin"));
    const Result<void> fetched =
        answerOf<void>([&](auto done) { return backend->download(address("/in/up.bin"), target, down.progress(), done); });
    ASSERT_TRUE(fetched) << why(fetched);
    down.expectWhole(bytes.size());
    EXPECT_EQ(hashOf(target), hashOf(source));

    // A file that is not there leaves nothing, not even an earlier download under its name.
    const Result<void> missing =
        answerOf<void>([&](auto done) { return backend->download(address("/in/none.bin"), target, nullptr, done); });
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().text.startsWith(QLatin1String("550"))) << why(missing);
    // The earlier download under this name is still there with all its contents, so a failed
    // request does not clear its target.
    EXPECT_EQ(hashOf(target), hashOf(source));
    // The two files are source.bin and down.bin. A leftover part of the failed download would make
    // a third.
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(FtpBackendTest, ACancelledDownloadLeavesNothing)
{
    // 256 MiB, so that much of the transfer is still to come when the first progress is reported
    // and the cancel falls in the middle of it.
    ASSERT_TRUE(writeFile(local("/big.bin"), randomBytes(256 * 1024 * 1024)));
    const QString target = downloads.filePath(QStringLiteral("big.bin"));
    bool answered = false;
    qint64 seen = 0;
    // Both callbacks write to variables of this test. The request is kept in a variable because
    // giving it up cancels the transfer.
    auto request = backend->download(
        address("/big.bin"), target, [&](qint64 done, qint64) { seen = done; },
        [&](Result<void>) { answered = true; });
    // Waits for the first bytes, so that the download has really begun. A cancel before that would
    // not show whether a partial file is cleared away.
    ASSERT_TRUE(waitUntil([&] { return seen > 0; }));
    request.reset();
    // The next request runs after the cancelled one has ended.
    ASSERT_TRUE(list(QStringLiteral("/")));
    // A cancelled request does not answer at all, not even with an error.
    EXPECT_FALSE(answered);
    // Hidden files are counted as well, so that a partial file under a name with a leading dot
    // would be found.
    EXPECT_TRUE(QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}

TEST_F(FtpBackendTest, ARefusedLoginFailsInTheServersWords)
{
    // Only the backend is replaced. The server still expects the password it was started with.
    backend = makeBackend(QStringLiteral("wrong"));
    const Result<QList<Entry>> listed = list(QStringLiteral("/"));
    ASSERT_FALSE(listed);
    EXPECT_TRUE(listed.error().text.startsWith(QLatin1String("530"))) << listed.error().text.toStdString();
    const Result<void> made =
        answerOf<void>([&](auto done) { return backend->makeFolder(address("/x"), done); });
    // The login is refused for a command just as for a listing, and the folder is not made.
    ASSERT_FALSE(made);
    EXPECT_TRUE(made.error().text.startsWith(QLatin1String("530"))) << why(made);
    EXPECT_FALSE(QFileInfo::exists(local("/x")));

    // This backend still has the wrong password, yet the answer is "Invalid URL" and not 530. The
    // scheme is thus judged before any login.
    const Result<void> invalid =
        answerOf<void>([&](auto done) { return backend->makeFolder(QStringLiteral("http://h/x"), done); });
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().text, QStringLiteral("Invalid URL"));
}

TEST(FtpBackendVsftpd, ListsFetchesAndChangesTheTreeAnonymously)
{
    // Skipped, not failed, for an ordinary user, so a run without root does not cover this server.
    if (geteuid() != 0)
        GTEST_SKIP() << "vsftpd needs root";
    QTemporaryDir folder;
    QString failure;
    const auto server = testsupport::Vsftpd::start(folder.path(), &failure);
    ASSERT_TRUE(server) << failure.toStdString();
    ASSERT_TRUE(writeFile(server->root() + QStringLiteral("/readme.txt"), "read me"));
    // An account with nothing filled in logs in anonymously.
    FtpBackend backend(FtpAccount{});
    const Result<QList<Entry>> listed =
        answerOf<QList<Entry>>([&](auto done) { return backend.list(server->url(QStringLiteral("/")), done); });
    ASSERT_TRUE(listed) << listed.error().text.toStdString();
    const Entry* readme = find(*listed, QStringLiteral("readme.txt"));
    ASSERT_TRUE(readme);
    EXPECT_EQ(readme->size(), 7);
    // Only the owner's part is compared, since the rest of the mode depends on the settings under
    // which the file was made.
    EXPECT_TRUE(backend.modeText(*readme).startsWith(QLatin1String("-rw")));
    QTemporaryDir downloads;
    const QString target = downloads.filePath(QStringLiteral("readme.txt"));
    // A null progress callback is allowed for downloads, and for uploads below.
    EXPECT_TRUE(answerOf<void>(
        [&](auto done) { return backend.download(server->url(QStringLiteral("/readme.txt")), target, nullptr, done); }));
    EXPECT_EQ(hashOf(target), QCryptographicHash::hash("read me", QCryptographicHash::Sha256));

    // Changes go one folder down, where vsftpd lets its anonymous user write.
    auto run = [&](auto start) { return answerOf<void>(start); };
    const QByteArray bytes = randomBytes(300 * 1024);
    // The paths hold an "é" as UTF-8 bytes in the source, so they are converted as UTF-8 before
    // they become an address.
    const auto at = [&](const char* path) { return server->url(QString::fromUtf8(path)); };
    EXPECT_TRUE(run([&](auto done) { return backend.uploadData(bytes, at("/upload/sent.bin"), nullptr, done); }));
    EXPECT_EQ(hashOf(server->root() + QStringLiteral("/upload/sent.bin")),
              QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    // A folder can be made by an address with a slash at the end, as here, or without one.
    EXPECT_TRUE(run([&](auto done) { return backend.makeFolder(at("/upload/made é/"), done); }));
    EXPECT_TRUE(run([&](auto done) { return backend.move(at("/upload/sent.bin"), at("/upload/made é/sent.bin"), done); }));
    EXPECT_TRUE(QFileInfo::exists(server->root() + QStringLiteral("/upload/made é/sent.bin")));
    // The file goes first, because the folder can be removed only when it is empty.
    EXPECT_TRUE(run([&](auto done) { return backend.remove(at("/upload/made é/sent.bin"), done); }));
    EXPECT_TRUE(run([&](auto done) { return backend.remove(at("/upload/made é/"), done); }));
    EXPECT_FALSE(QFileInfo::exists(server->root() + QStringLiteral("/upload/made é")));
}

namespace {

Step send(const QByteArray& bytes) { return {Step::Send, bytes}; }
// The expected line is written without its line end, while the bytes to send carry theirs.
Step expect(const QByteArray& line) { return {Step::Expect, line}; }

// What the backend says before a listing of /d/ or a file's transfer.
QList<Step> loginAndPassive()
{
    // The login, the way into d and the opening of a data connection, in the order in which the
    // backend has to send its commands. EPSV is refused with 500, so the backend must go on with
    // PASV. In that reply a port is split in two as p1 * 256 + p2: port 2121 would be 8 and 73.
    return {send("220 Ready\r\n"), expect("USER bob"), send("331 Password\r\n"), expect("PASS secret"),
            send("230 In\r\n"),    expect("PWD"),      send("257 \"/\"\r\n"),   expect("CWD d"),
            send("250 ok\r\n"),    expect("EPSV"),     send("500 no\r\n"),      expect("PASV"),
            {Step::Passive, "227 Entering Passive Mode (127,0,0,1,{p1},{p2}).\r\n"}};
}

// The backend lives for this one call, so it is gone before the caller reads the server's faults.
Result<QList<Entry>> listFake(FakeFtpServer& server, quint32 encoding)
{
    FtpBackend backend(FtpAccount{QStringLiteral("bob"), QStringLiteral("secret"), encoding});
    return answerOf<QList<Entry>>([&](auto done) {
        return backend.list(QStringLiteral("ftp://127.0.0.1:%1/d/").arg(server.port()), done);
    });
}

} // namespace

TEST(FtpBackendFake, NamesAreReadInTheAccountsEncodingAndNoneIsDropped)
{
    // Eight lines, of which four are expected back. The entries "." and ".." are left out, and so
    // are a file called ".." and a name with a slash in it, which could not be used as one name
    // within the folder. The DOS style line is read like the others, and the last line counts
    // although it has no line end. The bytes \xe9 and \xc0 are letters in Windows Latin 1 but no
    // valid UTF-8 where they stand.
    const QByteArray lines = "-rw-r--r-- 1 u g 5 Jan 22  2010 caf\xe9.txt\r\n"
                             "drwxr-xr-x 2 u g 0 Jan 22  2010 \xc0 la carte\r\n"
                             "drwxr-xr-x 2 u g 0 Jan 22  2010 .\r\n"
                             "drwxr-xr-x 2 u g 0 Jan 22  2010 ..\r\n"
                             "-rw-r--r-- 1 u g 5 Jan 22  2010 ..\r\n"
                             "-rw-r--r-- 1 u g 5 Jan 22  2010 a/b\r\n"
                             "01-22-10  04:50PM       <DIR>          dos folder\r\n"
                             "-rw-r--r-- 1 u g 7 Jan 22  2010 plain.txt";
    QList<Step> script = loginAndPassive();
    // The listing itself travels over the data connection, between the 150 and the 226 on the
    // control connection.
    script << expect("TYPE A") << send("200 ok\r\n") << expect("LIST") << send("150 Here\r\n")
           << Step{Step::DataSend, lines} << send("226 Done\r\n") << expect("QUIT") << send("221 Bye\r\n");
    {
        SCOPED_TRACE("Windows Latin 1");
        FakeFtpServer server(script);
        const Result<QList<Entry>> listed = listFake(server, 12);
        ASSERT_TRUE(listed) << listed.error().text.toStdString();
        EXPECT_EQ(hrefs(*listed),
                  (QStringList{"caf\u00e9.txt", "dos folder/", "plain.txt", "\u00c0 la carte/"}));
        EXPECT_TRUE(server.faults().isEmpty()) << server.faults().join('\n').toStdString();
    }
    {
        SCOPED_TRACE("UTF-8: the names it cannot read are shown escaped");
        FakeFtpServer server(script);
        const Result<QList<Entry>> listed = listFake(server, 4);
        ASSERT_TRUE(listed) << listed.error().text.toStdString();
        // A byte that is not UTF-8 appears as a percent sign and its two hex digits, so \xe9
        // becomes %E9. The entry stays in the list and the plain names are unchanged.
        EXPECT_EQ(hrefs(*listed), (QStringList{"%C0 la carte/", "caf%E9.txt", "dos folder/", "plain.txt"}));
        EXPECT_TRUE(server.faults().isEmpty()) << server.faults().join('\n').toStdString();
    }
}

TEST(FtpBackendFake, AServerThatStopsAnsweringFailsWithinTheTimeOut)
{
    // A listing and a single command are tried in turn, as each has to end by itself when the
    // server goes silent.
    for (const bool command : {false, true}) {
        SCOPED_TRACE(command ? "a command" : "a listing");
        // The server takes the user name and then holds the connection open without a word, so no
        // closed connection tells the backend that something is wrong.
        FakeFtpServer server({send("220 Ready\r\n"), expect("USER bob"), {Step::Hold, {}}});
        FtpBackend backend(FtpAccount{QStringLiteral("bob"), QStringLiteral("secret")});
        const QString address = QStringLiteral("ftp://127.0.0.1:%1/d/").arg(server.port());
        QElapsedTimer clock;
        clock.start();
        const QString text = command
            ? answerOf<void>([&](auto done) { return backend.makeFolder(address + "x", done); }).error().text
            : answerOf<QList<Entry>>([&](auto done) { return backend.list(address, done); }).error().text;
        EXPECT_FALSE(text.isEmpty());
        // An answer must come from the backend. The text "no answer" would mean that none had
        // arrived, so it is ruled out here as a reason.
        EXPECT_NE(text, QStringLiteral("no answer"));
        // The limit is 30 seconds, counted in milliseconds from just before the request.
        EXPECT_LT(clock.elapsed(), 30000) << text.toStdString();
    }
    {
        SCOPED_TRACE("silent after a refusal the client went past");
        QList<Step> script = loginAndPassive();
        // Holds right after the passive reply, so the refusal of EPSV is the last error the server
        // has sent.
        script << Step{Step::Hold, {}};
        FakeFtpServer server(script);
        const Result<QList<Entry>> listed = listFake(server, 4);
        ASSERT_FALSE(listed);
        // The 500 was dealt with by going on to PASV. Reporting it now would give an old refusal
        // as the cause of a silence.
        EXPECT_FALSE(listed.error().text.startsWith(QLatin1String("500"))) << listed.error().text.toStdString();
        EXPECT_NE(listed.error().text, QStringLiteral("no answer"));
    }
}

TEST(FtpBackendFake, NamesGoOnTheWireInTheAccountsEncoding)
{
    QList<Step> script = loginAndPassive();
    // The name has to go out with the single byte \xe9, in SIZE and in RETR. In UTF-8 the same
    // letter would be the two bytes \xc3 \xa9, and the script would not match. The size reply of 5
    // fits the five bytes of "hello".
    script << expect("TYPE I") << send("200 ok\r\n") << expect("SIZE caf\xe9.txt") << send("213 5\r\n")
           << expect("RETR caf\xe9.txt") << send("150 Here\r\n") << Step{Step::DataSend, "hello"}
           << send("226 Done\r\n") << expect("QUIT") << send("221 Bye\r\n");
    FakeFtpServer server(script);
    QTemporaryDir downloads;
    const QString target = downloads.filePath(QStringLiteral("got.txt"));
    {
        // The backend ends with this block, before the server's faults are read below.
        FtpBackend backend(FtpAccount{QStringLiteral("bob"), QStringLiteral("secret"), 12});
        Transfer progress;
        const Result<void> fetched = answerOf<void>([&](auto done) {
            return backend.download(QStringLiteral("ftp://127.0.0.1:%1/d/caf\u00e9.txt").arg(server.port()), target,
                                    progress.progress(), done);
        });
        ASSERT_TRUE(fetched) << why(fetched);
        progress.expectWhole(5);
    }
    EXPECT_EQ(hashOf(target), QCryptographicHash::hash("hello", QCryptographicHash::Sha256));
    // The right contents alone would not prove the commands. An empty list of faults shows that
    // the script was followed as written.
    EXPECT_TRUE(server.faults().isEmpty()) << server.faults().join('\n').toStdString();
}
