// The SFTP backend as the browsers drive it, against an asyncssh server with password logins and
// a real /bin/sh behind its exec channels.
#include "SFTP/FLXSSHSession.h"
#include "SFTP/SftpBackend.h"
#include "support/BackendAnswers.h"
#include "support/EventLoop.h"
#include "support/TransferServers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utime.h>

using remote::Entry;
using remote::Failure;
using remote::Result;
using testsupport::AsyncSshOptions;
using testsupport::AsyncSshServer;
using testsupport::answerOf;
using testsupport::Transfer;
using testsupport::waitUntil;
using testsupport::why;
using testsupport::writeFile;

namespace {

// An OpenSSH public key line is the key type, the Base64 key and perhaps a comment, parted by
// spaces. The digest is taken over the decoded second field, which makes it comparable with the
// raw bytes that FLXSSHHostFingerprints remembers.
QByteArray keyMD5(const QByteArray& publicKey)
{
    return QCryptographicHash::hash(QByteArray::fromBase64(publicKey.split(' ').value(1)), QCryptographicHash::Md5);
}

QByteArray randomBytes(qsizetype size)
{
    // The generator is seeded with the size, so its sequence does not change from run to run.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(size).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives a marker text and not an empty array, so it cannot pass
    // for an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Each test gets its own server, folders and remembered host keys. Backends made in one test share
// those keys, and that is how a second backend can notice that the server's key has changed.
class SftpBackendTest : public ::testing::Test {
protected:
    void SetUp() override { startServer(); }

    // Port 0 lets the system choose a free port. The host key test passes the old port, to bring a
    // server back at the same address.
    void startServer(quint16 port = 0)
    {
        AsyncSshOptions options;
        // removeRecursively() runs a command on the server, so SFTP alone would not be enough.
        options.shell = true;
        options.port = port;
        QString failure;
        server = AsyncSshServer::start(folder.path(), options, &failure);
        // A fatal failure during SetUp() keeps the test body from running, so the tests can use
        // the server without checking it.
        ASSERT_TRUE(server) << failure.toStdString();
    }

    std::unique_ptr<SftpBackend> makeBackend(const QString& password = QStringLiteral("secret"))
    {
        // The port is read from the running server, so a server must be up when this is called.
        // The backend keeps a pointer to the fixture's fingerprints and must not outlive them.
        return std::make_unique<SftpBackend>(SftpAccount{QStringLiteral("alice"), password, server->port()},
                                             &fingerprints);
    }

    // The address of a path below the server's root, as SFTP clients see it.
    static QString address(const QString& path) { return QStringLiteral("sftp://127.0.0.1") + path; }
    // The same path on this machine's disk, for preparing files and checking results behind the
    // backend's back.
    QString local(const QString& path) const { return server->root() + path; }

    Result<QList<Entry>> list(SftpBackend& backend, const QString& path)
    {
        // The lambda returns the request so that it stays held until the answer: dropping a
        // request cancels it, as the cancelling test shows.
        return answerOf<QList<Entry>>([&](auto done) { return backend.list(address(path), done); });
    }

    // Members are destroyed in reverse order, so the server is stopped before the folder it serves
    // is removed.
    QTemporaryDir folder;
    QTemporaryDir downloads;
    std::unique_ptr<AsyncSshServer> server;
    FLXSSHHostFingerprints fingerprints;
};

} // namespace

TEST_F(SftpBackendTest, ListsKindsSizesDatesAndModesOfAThousandEntriesOverOneLogin)
{
    ASSERT_TRUE(QDir(local("/")).mkpath(QStringLiteral("many/sub dir")));
    ASSERT_TRUE(writeFile(local("/many/a file.txt"), "hello"));
    // Access time and modification time, set after the write because writing would move the
    // latter.
    utimbuf times{1300000000, 1300000000};
    ASSERT_EQ(utime(QFile::encodeName(local("/many/a file.txt")).constData(), &times), 0);
    ASSERT_TRUE(QFile::setPermissions(local("/many/a file.txt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                     | QFileDevice::ReadGroup));
    // With the folder and the text file these make 1000 entries. The sizes run from 0 to 6 bytes;
    // f13 gets 13 % 7 = 6, which is checked below.
    for (int i = 0; i < 998; ++i)
        ASSERT_TRUE(writeFile(local(QStringLiteral("/many/f%1").arg(i)), QByteArray(i % 7, 'x')));

    auto backend = makeBackend();
    const Result<QList<Entry>> listed = list(*backend, "/many/");
    ASSERT_TRUE(listed) << listed.error().text.toStdString();
    ASSERT_EQ(listed->size(), 1000);
    // Keyed by href, where a folder's name ends in a slash and a file's does not.
    QHash<QString, Entry> byName;
    for (const Entry& e : *listed)
        byName.insert(e.href, e);
    ASSERT_TRUE(byName.contains("sub dir/"));
    ASSERT_TRUE(byName.contains("a file.txt"));
    const Entry file = byName.value("a file.txt");
    EXPECT_EQ(file.contentLength, "5");
    EXPECT_EQ(file.lastModified, "1300000000");
    // 0100000 marks a regular file, and 0640 is the read and write for the owner and read for the
    // group set above.
    EXPECT_EQ(file.mode, 0100640u);
    const Entry sub = byName.value("sub dir/");
    ASSERT_TRUE(sub.mode);
    // The mask keeps the file type bits, and 040000 is a folder. The permissions are left out
    // because they depend on the umask of whoever runs the test.
    EXPECT_EQ(*sub.mode & 0170000, 040000u);
    EXPECT_EQ(byName.value("f13").contentLength, "6");

    // The listing after a change, and a failure, go over the same login.
    EXPECT_TRUE(list(*backend, "/").has_value());
    const Result<QList<Entry>> missing = list(*backend, "/no such folder/");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().text.contains("NO_SUCH_FILE")) << missing.error().text.toStdString();
    EXPECT_TRUE(list(*backend, "/many/").has_value());
    // Four listings, one of them failed, and still a single login: an error from the server must
    // not cost the connection.
    EXPECT_EQ(server->loginCount(), 1) << server->logTail().toStdString();

    // An address without a host is refused before any connection.
    const Result<QList<Entry>> invalid =
        answerOf<QList<Entry>>([&](auto done) { return backend->list(QStringLiteral("sftp:///many/"), done); });
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().text, "Invalid URL");
}

TEST_F(SftpBackendTest, MakesRemovesAndMovesWithoutReplacingAnything)
{
    ASSERT_TRUE(QDir(local("/")).mkpath(QStringLiteral("full/inner")));
    ASSERT_TRUE(writeFile(local("/one.txt"), "one"));
    ASSERT_TRUE(writeFile(local("/two.txt"), "two"));
    auto backend = makeBackend();
    const auto change = [&](auto start) { return answerOf<void>(start); };

    // The "%41" must reach the disk as it stands. If the address were percent-decoded, the folder
    // would be called "new folderA".
    EXPECT_TRUE(change([&](auto done) { return backend->makeFolder(address("/new folder%41"), done); }));
    EXPECT_TRUE(QFileInfo(local("/new folder%41")).isDir());
    // Making a folder that is already there is an error, not a silent success.
    EXPECT_FALSE(change([&](auto done) { return backend->makeFolder(address("/new folder%41"), done); }));

    EXPECT_TRUE(change([&](auto done) { return backend->remove(address("/new folder%41/"), done); }));
    EXPECT_FALSE(QFileInfo::exists(local("/new folder%41")));
    // Plain remove() does not empty a folder first; that is left to removeRecursively(). The
    // refusal comes from the server and names an SFTP status.
    const Result<void> full = change([&](auto done) { return backend->remove(address("/full/"), done); });
    ASSERT_FALSE(full);
    EXPECT_TRUE(full.error().text.contains("LIBSSH2_FX_")) << why(full);
    EXPECT_TRUE(QFileInfo(local("/full/inner")).isDir());

    const Result<void> onto = change([&](auto done) { return backend->move(address("/one.txt"), address("/two.txt"), done); });
    ASSERT_FALSE(onto);
    EXPECT_FALSE(onto.error().text.isEmpty());
    // Both files are read back, since a refused move must neither lose the source nor touch the
    // target.
    EXPECT_EQ(readFile(local("/one.txt")), "one");
    EXPECT_EQ(readFile(local("/two.txt")), "two");
    // The "#" belongs to the name and must not cut the path off as a URL fragment would.
    EXPECT_TRUE(change([&](auto done) { return backend->move(address("/one.txt"), address("/full/1 #.txt"), done); }));
    EXPECT_EQ(readFile(local("/full/1 #.txt")), "one");

    EXPECT_TRUE(change([&](auto done) { return backend->remove(address("/two.txt"), done); }));
    EXPECT_FALSE(QFileInfo::exists(local("/two.txt")));
    EXPECT_EQ(server->loginCount(), 1);
}

TEST_F(SftpBackendTest, FilesGoBothWaysWholeWithProgressUpToTheirSize)
{
    // 3 MiB and 123 bytes make 3145851, an odd number, so the last piece of the transfer cannot
    // fill a buffer of even size.
    const QByteArray body = randomBytes(3 * 1024 * 1024 + 123);
    const QString source = downloads.filePath("source.bin");
    ASSERT_TRUE(writeFile(source, body));
    auto backend = makeBackend();

    Transfer up;
    EXPECT_TRUE(answerOf<void>([&](auto done) { return backend->uploadFile(source, address("/up.bin"), up.progress(), done); }));
    EXPECT_EQ(readFile(local("/up.bin")), body);
    up.expectWhole(body.size());

    Transfer data;
    const QByteArray small = randomBytes(40000);
    EXPECT_TRUE(answerOf<void>([&](auto done) { return backend->uploadData(small, address("/data.bin"), data.progress(), done); }));
    EXPECT_EQ(readFile(local("/data.bin")), small);
    data.expectWhole(small.size());

    Transfer down;
    const QString target = downloads.filePath("down.bin");
    // Fetches what the first upload stored, so the same bytes have gone both ways.
    EXPECT_TRUE(answerOf<void>([&](auto done) { return backend->download(address("/up.bin"), target, down.progress(), done); }));
    EXPECT_EQ(readFile(target), body);
    down.expectWhole(body.size());

    // A failed download leaves nothing, and an unreadable local file sends nothing.
    const QString missingTarget = downloads.filePath("missing.bin");
    // Progress may be null, here and in the upload below.
    EXPECT_FALSE(answerOf<void>([&](auto done) { return backend->download(address("/nothing.bin"), missingTarget, nullptr, done); }));
    EXPECT_FALSE(QFileInfo::exists(missingTarget));
    EXPECT_FALSE(answerOf<void>([&](auto done) {
        return backend->uploadFile(downloads.filePath("absent"), address("/absent"), nullptr, done);
    }));
    EXPECT_FALSE(QFileInfo::exists(local("/absent")));
}

TEST_F(SftpBackendTest, ACancelledDownloadLeavesNothingAndTheNextRequestIsServed)
{
    // Large enough for the download to be still under way when it is cancelled.
    ASSERT_TRUE(writeFile(local("/big.bin"), randomBytes(64 * 1024 * 1024)));
    auto backend = makeBackend();
    const QString target = downloads.filePath("big.bin");
    qint64 received = 0;
    bool answered = false;
    auto request = backend->download(
        address("/big.bin"), target, [&](qint64 done, qint64) { received = done; }, [&](Result<void>) { answered = true; });
    // Also ends when the download has already answered, so an early failure does not wait for
    // progress that never comes.
    ASSERT_TRUE(waitUntil([&] { return received > 0 || answered; }));
    // Dropped while the download holds the worker: never carried out.
    bool made = false;
    backend->makeFolder(address("/dropped"), [&](Result<void>) { made = true; }).reset();
    // Dropping the running request cancels it. Its callback must then stay silent, even for the
    // cancellation itself.
    request.reset();
    // The worker is serial: this listing is answered once the download has stopped.
    const Result<QList<Entry>> after = list(*backend, "/");
    ASSERT_TRUE(after) << after.error().text.toStdString();
    // Gives a late callback the chance to arrive before the flags are checked.
    testsupport::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_FALSE(made);
    EXPECT_FALSE(QFileInfo::exists(local("/dropped")));
    // Hidden files are listed too, so a partial file under another name would also be found.
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_F(SftpBackendTest, AWrongPasswordFailsWithItsCauseAndANewPasswordIsUsedNextTime)
{
    auto backend = makeBackend(QStringLiteral("wrong"));
    const Result<QList<Entry>> refused = list(*backend, "/");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text.contains("could not log in")) << refused.error().text.toStdString();
    // The refused login must not stick to the backend: its next request logs in again with the new
    // password.
    backend->setPassword(QStringLiteral("secret"));
    EXPECT_TRUE(list(*backend, "/").has_value());

    auto empty = makeBackend(QString());
    const Result<QList<Entry>> none = list(*empty, "/");
    ASSERT_FALSE(none);
    EXPECT_TRUE(none.error().text.contains("could not log in")) << none.error().text.toStdString();
}

TEST_F(SftpBackendTest, AChangedHostKeyIsReportedWithBothKeysAndTakenOnceRemembered)
{
    const QByteArray oldKey = keyMD5(server->hostPublicKey());
    const quint16 port = server->port();
    auto backend = makeBackend();
    // The first connection to an unknown host is accepted and its key remembered, which gives the
    // later one something to differ from.
    ASSERT_TRUE(list(*backend, "/").has_value());
    EXPECT_EQ(fingerprints.fingerprintFor("127.0.0.1", port), oldKey);
    backend.reset();

    server.reset();
    QString failure;
    ASSERT_TRUE(AsyncSshServer::changeHostKey(folder.path(), &failure)) << failure.toStdString();
    // Keys are remembered by host and port. On another port the new key would count as a first
    // meeting and raise nothing.
    startServer(port);
    const QByteArray newKey = keyMD5(server->hostPublicKey());
    ASSERT_NE(newKey, oldKey);

    backend = makeBackend();
    QStringList events;
    // Gets the remembered key first and the offered one second. The event it notes must come
    // before the answer, so the owner hears of the change before the request fails.
    backend->setHostKeyChanged([&](const QString& host, quint16 p, const QByteArray& remembered, const QByteArray& offered) {
        events << QStringLiteral("changed %1 %2").arg(host).arg(p);
        EXPECT_EQ(remembered, oldKey);
        EXPECT_EQ(offered, newKey);
    });
    std::optional<Result<QList<Entry>>> answer;
    // Written out without answerOf(), because the order of the two events matters here.
    auto request = backend->list(address("/"), [&](Result<QList<Entry>> result) {
        events << QStringLiteral("answered");
        answer = std::move(result);
    });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(events, QStringList({QStringLiteral("changed 127.0.0.1 %1").arg(port), "answered"}));
    ASSERT_FALSE(*answer);
    EXPECT_TRUE(answer->error().text.contains(FLXSSHHostFingerprints::text(oldKey))) << answer->error().text.toStdString();
    EXPECT_TRUE(answer->error().text.contains(FLXSSHHostFingerprints::text(newKey))) << answer->error().text.toStdString();
    // The new server object counts from 0, so the connection ended at the key, before a login was
    // made.
    EXPECT_EQ(server->loginCount(), 0);

    // The remove command's own connection is refused alike.
    events.clear();
    // The folder need not exist, since the key is refused before a command could run. The events
    // were cleared, so the entry at 0 belongs to this attempt.
    EXPECT_FALSE(answerOf<void>([&](auto done) { return backend->removeRecursively(address(local("/x/")), done); }));
    EXPECT_EQ(events.value(0), QStringLiteral("changed 127.0.0.1 %1").arg(port));

    // Remembering the offered key takes the place of the old one, and the same backend then
    // connects without being made anew.
    fingerprints.remember("127.0.0.1", port, newKey);
    EXPECT_TRUE(list(*backend, "/").has_value());
}

TEST_F(SftpBackendTest, RemovesExactlyTheFolderWhateverItsNameSays)
{
    // Paths in the command are the machine's own: the shell is not confined to the SFTP root.
    const QString name = QStringLiteral("a b'\"$(touch x)");
    ASSERT_TRUE(QDir(local("/")).mkpath(name + "/sub/deeper"));
    // A name split at its blanks or cut at the quote would hit this folder, and a pattern that
    // matched too much would hit the sibling.
    ASSERT_TRUE(QDir(local("/")).mkpath(QStringLiteral("a b")));
    ASSERT_TRUE(QDir(local("/")).mkpath(name + "-sibling"));
    ASSERT_TRUE(writeFile(local("/" + name + "/f.txt"), "f"));
    ASSERT_TRUE(writeFile(local("/" + name + "/sub/deeper/g.txt"), "g"));
    auto backend = makeBackend();

    const Result<void> removed =
        answerOf<void>([&](auto done) { return backend->removeRecursively(address(local("/" + name + "/")), done); });
    ASSERT_TRUE(removed) << why(removed);
    EXPECT_FALSE(QFileInfo::exists(local("/" + name)));
    EXPECT_TRUE(QFileInfo(local("/a b")).isDir());
    EXPECT_TRUE(QFileInfo(local("/" + name + "-sibling")).isDir());
    // If the shell had run the touch, the file x would lie in its working directory. The likely
    // ones are searched: the served root, the folder around it, the test's own directory and the
    // system's root.
    EXPECT_FALSE(QFileInfo::exists(local("/x")));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("x")));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("x")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/x")));

    // rm's own words come back when it fails: a name longer than the system takes.
    const QString tooLong = QString(300, QLatin1Char('n'));
    const Result<void> failed =
        answerOf<void>([&](auto done) { return backend->removeRecursively(address(local("/" + tooLong + "/y/")), done); });
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().text.contains("too long")) << why(failed);

    // The top of the server is never asked for.
    const int logins = server->loginCount();
    // The same top in three spellings: with a slash, without a path, and with a doubled slash.
    for (const char* top : {"sftp://127.0.0.1/", "sftp://127.0.0.1", "sftp://127.0.0.1//"})
        EXPECT_FALSE(answerOf<void>([&](auto done) { return backend->removeRecursively(top, done); })) << top;
    // The count has not moved, so the refusal came without a new login.
    EXPECT_EQ(server->loginCount(), logins);
}
