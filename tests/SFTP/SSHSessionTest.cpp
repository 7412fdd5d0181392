// The SSH and SFTP sessions against OpenSSH's sshd (public-key login, file operations, large
// files) and an asyncssh server (password and keyboard-interactive logins, host keys).
#include "SFTP/FLXSFTPSession.h"
#include "SFTP/FLXSSHSession.h"
#include "SFTP/FLXSocketStream.h"
#include "support/TransferServers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using testsupport::AsyncSshOptions;
using testsupport::AsyncSshServer;
using testsupport::OpenSshServer;

namespace {

// Plays the user for an SSH login. By default it accepts any host key and declines each way of
// logging in, so a test switches on just the way it wants tried.
struct SshRecorder : FLXFileTransferSessionDelegate {
    bool acceptHostKey = true;
    bool tryNone = false;
    // The hash from the latest host key question, stored even when the answer is no.
    QByteArray offeredKey;
    // Without a value the password question is declined, which differs from answering with an
    // empty password.
    std::optional<QString> password;
    QString privateKey;
    // Counts the password and key questions but not the one about logging in without credentials.
    // Zero therefore means the session never asked for a secret.
    int credentialQuestions = 0;
    QStringList errors;
    // The sizes of the pieces of file data the session reported, by direction.
    QList<qsizetype> piecesIn, piecesOut;
    // Off by default, so the large transfers don't fill the two lists with thousands of sizes.
    bool recordPieces = false;

    void sessionData(FLXFileTransferSession&, const QByteArray& bytes, int direction) override
    {
        // Direction 0 is data coming in; any other value is counted as going out.
        if (recordPieces)
            (direction == 0 ? piecesIn : piecesOut) << bytes.size();
    }

    std::optional<bool> sessionAuthenticateWithUsernamePassword(FLXFileTransferSession&, const QString&,
                                                                QString& out) override
    {
        ++credentialQuestions;
        if (!password)
            return false;
        out = *password;
        return true;
    }
    std::optional<bool> sessionAuthenticateWithUsername(FLXFileTransferSession&, const QString&) override
    {
        return tryNone;
    }
    std::optional<bool> sessionAuthenticateWithUsernamePublicKeyPathPrivateKeyPathPassphrase(
        FLXFileTransferSession&, const QString&, QString& publicKey, QString& privateKeyPath, QString&) override
    {
        ++credentialQuestions;
        // Declining is no failure of the login as a whole: the tests with a password have no key
        // and still get in. The passphrase is left as the session passed it, since the test keys
        // have none.
        if (privateKey.isEmpty())
            return false;
        publicKey = privateKey + QStringLiteral(".pub");
        privateKeyPath = privateKey;
        return true;
    }
    std::optional<bool> sessionAcceptConnectionToHostWithFingerprintMD5(FLXFileTransferSession&, const QString&,
                                                                        const QByteArray& md5) override
    {
        offeredKey = md5;
        return acceptHostKey;
    }
    void sessionError(FLXFileTransferSession&, const FLXSessionError& error) override { errors << error.message; }
};

// The MD5 hash of a key as "ssh-ed25519 AAAA..." shows it.
QByteArray keyMD5(const QByteArray& publicKey)
{
    // The second field of the line is the base64 of the raw key, and the hash is taken over those
    // raw bytes, not over the text. If the field is missing, value(1) gives an empty array instead
    // of reading out of range.
    return QCryptographicHash::hash(QByteArray::fromBase64(publicKey.split(' ').value(1)), QCryptographicHash::Md5);
}

// Gives an empty array when the file can't be read, so two missing files would compare as equal.
// The tests therefore make sure that at least one side exists.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The hash reads from the open file piece by piece, so a file of 100 MiB is never held in
    // memory whole.
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// `size` bytes of noise, written a mebibyte at a time.
bool writeNoise(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    while (size > 0) {
        // fillRange counts 32-bit words, hence the division by 4. The block is filled anew each
        // time, so a piece that arrives twice or in the wrong place changes the file's hash.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        // The last piece may be shorter: for 16385 bytes the loop runs once and writes only 16385
        // of the block. For size 0 it doesn't run at all, and opening the file has already created
        // it empty.
        const qint64 piece = std::min<qint64>(size, block.size());
        if (file.write(block.constData(), piece) != piece)
            return false;
        size -= piece;
    }
    return true;
}

// Gives each test a running sshd and a session already logged in to it. The server works on this
// machine's own file system, so tests can prepare and check "remote" files directly with QFile and
// QDir.
class SshdSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a failed ASSERT in SetUp keeps the test body from running, so the bodies can
        // rely on a connected session.
        if (::geteuid() != 0)
            GTEST_SKIP() << "sshd's public-key login as root needs the test to run as root";
        QString why;
        // The server's own files get a folder apart from `files`, so they never turn up in a
        // listing that a test compares.
        ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("server"))));
        sshd = OpenSshServer::start(folder.filePath(QStringLiteral("server")), &why);
        ASSERT_TRUE(sshd) << qPrintable(why);
        // The key and the delegate must be in place before connecting, because the login asks for
        // them during the call.
        recorder.privateKey = sshd->clientKey();
        session.setDelegate(&recorder);
        ASSERT_TRUE(session.connectToHost(QStringLiteral("127.0.0.1"), QStringLiteral("root"), sshd->port()))
            << qPrintable(recorder.errors.join(QLatin1Char('\n')) + sshd->logTail());
        files = folder.filePath(QStringLiteral("files"));
        ASSERT_TRUE(QDir().mkpath(files));
    }

    // The order of the members matters, as they are destroyed from last to first: the session goes
    // before the recorder it points to, then the server stops, and the folder with its files is
    // removed last.
    QTemporaryDir folder;
    std::unique_ptr<OpenSshServer> sshd;
    SshRecorder recorder;
    FLXSFTPSession session;
    QString files;
};

} // namespace

TEST(SftpStatusNames, KnownStatusesByNameOthersUnknown)
{
    // Success has no name. 21 is the last status known and 22 the first past it; the largest
    // unsigned long shows that no value, however big, reaches beyond the known names.
    EXPECT_EQ(FLXSFTPStatusName(0), QString());
    EXPECT_EQ(FLXSFTPStatusName(2), QStringLiteral("LIBSSH2_FX_NO_SUCH_FILE"));
    EXPECT_EQ(FLXSFTPStatusName(21), QStringLiteral("LIBSSH2_FX_LINK_LOOP"));
    EXPECT_EQ(FLXSFTPStatusName(22), QStringLiteral("Unknown error"));
    EXPECT_EQ(FLXSFTPStatusName(~0UL), QStringLiteral("Unknown error"));
}

TEST_F(SshdSessionTest, LogsInWithTheKeyAndChecksTheHostKeyByMD5)
{
    EXPECT_TRUE(session.isConnected());
    // The expected hash is computed from the server's public key file, independently of what the
    // session received.
    EXPECT_EQ(recorder.offeredKey, keyMD5(sshd->hostPublicKey()));
    EXPECT_EQ(session.currentDirectoryPath(), QStringLiteral("/root"));

    // Key files that are not there, or a key the server does not know: no login, with the cause.
    const QString stranger = folder.filePath(QStringLiteral("stranger"));
    // Makes a valid key pair without a passphrase that the server was never told about. execute()
    // waits for the program to end, so the files exist when the loop starts.
    ASSERT_EQ(QProcess::execute(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"),
                                                               QStringLiteral("ed25519"), QStringLiteral("-N"),
                                                               QString(), QStringLiteral("-f"), stranger}),
              0);
    for (const QString& key : {folder.filePath(QStringLiteral("missing")), stranger}) {
        SCOPED_TRACE(qPrintable(key));
        // Each refused login has its own recorder and session, so the errors counted below are its
        // own and the fixture's connection is not disturbed.
        SshRecorder other;
        other.privateKey = key;
        FLXSFTPSession refused;
        refused.setDelegate(&other);
        EXPECT_FALSE(refused.connectToHost(QStringLiteral("127.0.0.1"), QStringLiteral("root"), sshd->port()));
        EXPECT_FALSE(refused.isConnected());
        // One failed login gives one error, however many steps went wrong on the way, and the text
        // names the user.
        ASSERT_EQ(other.errors.size(), 1);
        EXPECT_TRUE(other.errors.first().contains(QLatin1String("root"))) << qPrintable(other.errors.first());
    }
}

TEST_F(SshdSessionTest, ListsAThousandEntriesWithoutDotsAndWithTheirKinds)
{
    QStringList made;
    for (int i = 0; i < 1000; ++i) {
        // The number is padded with zeros to four digits, so 6 gives "entry 0006 é".
        const QString name = QStringLiteral("entry %1 é").arg(i, 4, 10, QLatin1Char('0'));
        QFile file(files + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sizes run from 0 to 6 bytes. Entry 6 gets 6 % 7 = 6 bytes, the size checked below.
        file.write(QByteArray(i % 7, 'x'));
        made << name;
    }
    ASSERT_TRUE(QDir(files).mkdir(QStringLiteral("sub")));
    made << QStringLiteral("sub");

    const auto entries = session.directoryEntriesAtPath(files);
    ASSERT_TRUE(entries) << qPrintable(recorder.errors.join(QLatin1Char('\n')));
    QStringList names;
    for (const FLXSFTPEntry& entry : *entries) {
        names << entry.name;
        EXPECT_EQ(entry.attributes.isDirectory(), entry.name == QLatin1String("sub")) << qPrintable(entry.name);
        if (entry.name == QLatin1String("entry 0006 é")) {
            EXPECT_EQ(entry.attributes.size, 6u);
        }
    }
    names.sort();
    made.sort();
    // Equality of the sorted lists rules out missing and doubled names as well as "." and "..",
    // which a server usually sends along.
    EXPECT_EQ(names, made);

    // A missing folder gives no value at all, which keeps it apart from an empty folder.
    EXPECT_FALSE(session.directoryEntriesAtPath(files + QStringLiteral("/missing")));
    ASSERT_FALSE(recorder.errors.isEmpty());
    EXPECT_TRUE(recorder.errors.last().contains(QLatin1String("LIBSSH2_FX_NO_SUCH_FILE"))) << qPrintable(recorder.errors.last());
}

TEST_F(SshdSessionTest, FilesGoBothWaysInPiecesAndArriveWhole)
{
    // No data at all, one byte more than a block of 16384, and a file of many blocks: the places
    // where a loop over blocks goes wrong first.
    for (const qint64 size : {qint64(0), qint64(16385), qint64(100) << 20}) {
        SCOPED_TRACE(size);
        const QString local = folder.filePath(QStringLiteral("local-%1").arg(size));
        const QString remote = files + QStringLiteral("/remote-%1").arg(size);
        const QString back = folder.filePath(QStringLiteral("back-%1").arg(size));
        ASSERT_TRUE(writeNoise(local, size));
        ASSERT_TRUE(session.createFileAtPathContentsFromLocalFile(remote, local))
            << qPrintable(recorder.errors.join(QLatin1Char('\n')));
        // The remote path is read directly from disk, so the upload is proved before the download
        // below depends on it.
        EXPECT_EQ(fileHash(remote), fileHash(local));
        ASSERT_TRUE(session.contentsAtPathToLocalFile(remote, back)) << qPrintable(recorder.errors.join(QLatin1Char('\n')));
        EXPECT_EQ(fileHash(back), fileHash(local));
        const auto attributes = session.fileAttributesAtPath(remote);
        ASSERT_TRUE(attributes);
        EXPECT_EQ(attributes->size, quint64(size));
        // The mask drops the bits for the file type, which SFTP sends in the same number.
        EXPECT_EQ(attributes->mode & 0777, 0644u);
    }

    // From memory too; the delegate hears of the bytes a block at a time, both ways, so that
    // progress moves on in small steps.
    const QByteArray bytes = QByteArray(16385, 'a') + "end";
    recorder.recordPieces = true;
    ASSERT_TRUE(session.createFileAtPath(files + QStringLiteral("/memory"), bytes));
    // 16385 + 3 = 16388 bytes make one full block of 16384 and a rest of 4. The lists hold just
    // this transfer, because recording was switched on right before it.
    EXPECT_EQ(recorder.piecesOut, (QList<qsizetype>{16384, 4}));
    QByteArray read;
    ASSERT_TRUE(session.contentsAtPath(files + QStringLiteral("/memory"), [&](const QByteArray& piece) {
        read += piece;
        return true;
    }));
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(recorder.piecesIn, (QList<qsizetype>{16384, 4}));
    recorder.recordPieces = false;

    // A download that fails leaves the local file as it was, and nothing beside it.
    const QString older = folder.filePath(QStringLiteral("older"));
    ASSERT_TRUE(writeNoise(older, 10));
    // Taken before the attempt, since the contents are random and can't be known otherwise.
    const QByteArray olderHash = fileHash(older);
    // Counts the entries of the folder, so a temporary file left behind by the failed download
    // would show as one more.
    const int before = QDir(folder.path()).count();
    EXPECT_FALSE(session.contentsAtPathToLocalFile(files + QStringLiteral("/missing"), older));
    EXPECT_TRUE(recorder.errors.last().startsWith(QLatin1String("contentsAtPath: LIBSSH2_FX_NO_SUCH_FILE")));
    EXPECT_EQ(fileHash(older), olderHash);
    EXPECT_EQ(QDir(folder.path()).count(), before);

    EXPECT_FALSE(session.createFileAtPathContentsFromLocalFile(files + QStringLiteral("/x"), folder.filePath(QStringLiteral("none"))));
    EXPECT_TRUE(recorder.errors.last().contains(QLatin1String("Unable to stat file")));
    // Here the local path is a folder. Both this and the missing file above are refused before
    // anything is created on the server, which the check for "/x" confirms.
    EXPECT_FALSE(session.createFileAtPathContentsFromLocalFile(files + QStringLiteral("/x"), files));
    EXPECT_TRUE(recorder.errors.last().contains(QLatin1String("Not a regular file")));
    EXPECT_FALSE(QFile::exists(files + QStringLiteral("/x")));
}

TEST_F(SshdSessionTest, MakesRenamesAndRemovesWithoutOverwriting)
{
    const QString made = files + QStringLiteral("/made");
    ASSERT_TRUE(session.createDirectoryAtPath(made));
    bool isDirectory = false;
    EXPECT_TRUE(session.fileExistsAtPath(made, &isDirectory));
    EXPECT_TRUE(isDirectory);
    // Without the execute bit the owner could not enter the new folder.
    EXPECT_EQ(QFileInfo(made).permissions() & QFile::ExeOwner, QFile::ExeOwner);
    EXPECT_FALSE(session.createDirectoryAtPath(made));

    ASSERT_TRUE(session.createFileAtPath(made + QStringLiteral("/a"), "first"));
    ASSERT_TRUE(session.createFileAtPath(made + QStringLiteral("/b"), "second"));
    // Onto an existing name: refused, and both files keep their contents.
    EXPECT_FALSE(session.renameFileAtPathDestination(made + QStringLiteral("/a"), made + QStringLiteral("/b")));
    // Read from disk, so the answer doesn't depend on the session. That "a" survived the refused
    // rename shows in the next one, which succeeds.
    QFile b(made + QStringLiteral("/b"));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), "second");
    EXPECT_TRUE(session.renameFileAtPathDestination(made + QStringLiteral("/a"), made + QStringLiteral("/c")));
    EXPECT_FALSE(session.fileExistsAtPath(made + QStringLiteral("/a")));
    // isDirectory is still true from the folder above, so the false expected next proves that the
    // call writes it for files too.
    EXPECT_TRUE(session.fileExistsAtPath(made + QStringLiteral("/c"), &isDirectory));
    EXPECT_FALSE(isDirectory);

    // The owner's bits of the mode, each on its own; a missing path has none.
    const QString c = made + QStringLiteral("/c");
    struct Bits {
        QFile::Permissions permissions;
        bool readable, writable, executable;
    };
    // The test runs as root, who may read and write a file whatever its mode says. The expected
    // answers can therefore come only from the mode bits, not from trying to open the file.
    for (const Bits& bits : {Bits{QFile::ReadOwner, true, false, false}, Bits{QFile::WriteOwner, false, true, false},
                             Bits{QFile::ExeOwner, false, false, true}}) {
        // The mode is changed behind the session's back, so each answer needs the attributes
        // fetched anew; remembered ones would fail from the second round on.
        ASSERT_TRUE(QFile::setPermissions(c, bits.permissions));
        EXPECT_EQ(session.isReadableFileAtPath(c), bits.readable);
        EXPECT_EQ(session.isWritableFileAtPath(c), bits.writable);
        EXPECT_EQ(session.isExecutableFileAtPath(c), bits.executable);
    }
    ASSERT_TRUE(QFile::setPermissions(c, QFile::ReadOwner | QFile::WriteOwner));
    // "a" was renamed away, so this is a missing path: the answer is no.
    EXPECT_FALSE(session.isReadableFileAtPath(made + QStringLiteral("/a")));

    // A folder with files in it stays.
    EXPECT_FALSE(session.removeDirectoryAtPath(made));
    EXPECT_TRUE(QFileInfo::exists(made));
    // The files go first because the folder can be removed only when it is empty.
    EXPECT_TRUE(session.removeFileAtPath(made + QStringLiteral("/b")));
    EXPECT_TRUE(session.removeFileAtPath(made + QStringLiteral("/c")));
    // The second removal of the same file fails, and the error begins with the method's name
    // followed by the status.
    EXPECT_FALSE(session.removeFileAtPath(made + QStringLiteral("/c")));
    EXPECT_TRUE(recorder.errors.last().startsWith(QLatin1String("removeFileAtPath: LIBSSH2_FX_NO_SUCH_FILE")))
        << qPrintable(recorder.errors.last());
    EXPECT_TRUE(session.removeDirectoryAtPath(made));
    EXPECT_FALSE(QFileInfo::exists(made));
    EXPECT_FALSE(session.fileAttributesAtPath(made));
}

// Each case starts its own server and tries one answer against it. The password in the recorder
// serves both the password login and the keyboard-interactive prompt.
TEST(AsyncSshSessionTest, PasswordAndOnePromptLogInTwoPromptsAndWrongPasswordsDoNot)
{
    struct Case {
        const char* name;
        std::optional<QString> serverPassword;
        QList<std::pair<QString, QString>> prompts;
        QString answer;
        bool logsIn;
    };
    // Each prompt is paired with the reply the server expects. In the case of two prompts "secret"
    // would be right for both, so the login fails because of their number and not because of a
    // wrong reply: a single stored password answers a single prompt.
    const QList<Case> cases = {
        {"password", QStringLiteral("secret"), {}, QStringLiteral("secret"), true},
        {"one prompt", std::nullopt, {{QStringLiteral("Password: "), QStringLiteral("secret")}}, QStringLiteral("secret"), true},
        {"two prompts",
         std::nullopt,
         {{QStringLiteral("Password: "), QStringLiteral("secret")}, {QStringLiteral("Code: "), QStringLiteral("secret")}},
         QStringLiteral("secret"),
         false},
        {"wrong password", QStringLiteral("secret"), {{QStringLiteral("Password: "), QStringLiteral("secret")}},
         QStringLiteral("wrong"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        AsyncSshOptions options;
        options.password = c.serverPassword;
        options.prompts = c.prompts;
        QString why;
        const auto server = AsyncSshServer::start(folder.path(), options, &why);
        ASSERT_TRUE(server) << qPrintable(why);
        SshRecorder recorder;
        recorder.password = c.answer;
        // The server refuses a login without credentials; the next ways are still tried.
        recorder.tryNone = true;
        FLXSFTPSession session;
        session.setDelegate(&recorder);
        EXPECT_EQ(session.connectToHost(QStringLiteral("127.0.0.1"), QStringLiteral("alice"), server->port()), c.logsIn)
            << qPrintable(recorder.errors.join(QLatin1Char('\n')) + server->logTail());
        EXPECT_EQ(session.isConnected(), c.logsIn);
        if (c.logsIn) {
            // Writing a file shows that file operations work after the login, which isConnected()
            // alone doesn't. The path "/hello" lies in the server's root folder on disk, where it
            // is read back.
            EXPECT_TRUE(session.createFileAtPath(QStringLiteral("/hello"), "hi"));
            QFile file(server->root() + QStringLiteral("/hello"));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), "hi");
        } else {
            // Several ways of logging in were tried, yet the delegate hears of one error for the
            // whole attempt.
            ASSERT_EQ(recorder.errors.size(), 1);
            EXPECT_TRUE(recorder.errors.first().contains(QLatin1String("could not log in"))) << qPrintable(recorder.errors.first());
        }
    }
}

TEST(AsyncSshSessionTest, SessionsOnSeveralThreadsAnswerThePromptWithTheirOwnPassword)
{
    // Each thread's login is in flight while the others set their passwords; an answer kept
    // anywhere but in its own connection would reach the wrong server.
    QTemporaryDir folders[2];
    // Declared after the folders, so the servers stop before their folders are removed.
    std::unique_ptr<AsyncSshServer> servers[2];
    const QString passwords[2] = {QStringLiteral("first secret"), QStringLiteral("second secret")};
    for (int i = 0; i < 2; ++i) {
        AsyncSshOptions options;
        options.password = std::nullopt;
        // Each server accepts only its own password at the prompt, so a mixed-up answer shows as a
        // failed login.
        options.prompts = {{QStringLiteral("Password: "), passwords[i]}};
        QString why;
        servers[i] = AsyncSshServer::start(folders[i].path(), options, &why);
        ASSERT_TRUE(servers[i]) << qPrintable(why);
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Six threads with three logins each make 18. Threads 0, 2 and 4 go to the first server, the
    // others to the second, so both passwords are in use at the same time.
    for (int t = 0; t < 6; ++t) {
        // `t` is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds only because all threads are joined before those variables go out
        // of scope.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                // Recorder and session belong to one login, so the threads share nothing of the
                // test's own but the servers, the passwords and the atomic counter.
                SshRecorder recorder;
                recorder.password = passwords[t % 2];
                FLXSFTPSession session;
                session.setDelegate(&recorder);
                if (!session.connectToHost(QStringLiteral("127.0.0.1"), QStringLiteral("alice"), servers[t % 2]->port()))
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(AsyncSshSessionTest, ARefusedHostKeyEndsTheConnectionBeforeAnyCredential)
{
    QTemporaryDir folder;
    QString why;
    const auto server = AsyncSshServer::start(folder.path(), {}, &why);
    ASSERT_TRUE(server) << qPrintable(why);
    SshRecorder recorder;
    recorder.password = QStringLiteral("secret");
    recorder.acceptHostKey = false;
    FLXSFTPSession session;
    session.setDelegate(&recorder);
    EXPECT_FALSE(session.connectToHost(QStringLiteral("127.0.0.1"), QStringLiteral("alice"), server->port()));
    // The key was offered and hashed correctly, so the connection ended through the refusal and
    // not through some earlier failure.
    EXPECT_EQ(recorder.offeredKey, keyMD5(server->hostPublicKey()));
    // The host key is checked before any login; otherwise a password could go to a server that the
    // user has just turned down.
    EXPECT_EQ(recorder.credentialQuestions, 0);
    ASSERT_EQ(recorder.errors.size(), 1);
    EXPECT_TRUE(recorder.errors.first().contains(FLXSSHHostFingerprints::text(recorder.offeredKey)));
    // The user name must not have reached the server either, so the last 50 lines of its log are
    // searched for it.
    EXPECT_FALSE(server->logTail(50).contains(QLatin1String("alice"))) << qPrintable(server->logTail(50));
}

TEST(AsyncSshSessionTest, AHostileListingGivesOnlyUsableNamesAndAnOddStatusIsNamed)
{
    QTemporaryDir folder;
    AsyncSshOptions options;
    options.hostile = true;
    QString why;
    const auto server = AsyncSshServer::start(folder.path(), options, &why);
    ASSERT_TRUE(server) << qPrintable(why);
    // The folder has to exist on the server for the listing below.
    ASSERT_TRUE(QDir(server->root()).mkdir(QStringLiteral("hostile")));
    SshRecorder recorder;
    recorder.password = QStringLiteral("secret");
    FLXSFTPSession session;
    session.setDelegate(&recorder);
    ASSERT_TRUE(session.connectToHost(QStringLiteral("127.0.0.1"), QStringLiteral("alice"), server->port()))
        << qPrintable(recorder.errors.join(QLatin1Char('\n')) + server->logTail());

    // A name with a "/" would be joined into a path that leaves the folder listed.
    const auto entries = session.directoryEntriesAtPath(QStringLiteral("/hostile"));
    ASSERT_TRUE(entries) << qPrintable(recorder.errors.join(QLatin1Char('\n')));
    QStringList names;
    for (const FLXSFTPEntry& entry : *entries)
        names << entry.name;
    // Unusable names are left out while the listing itself succeeds.
    EXPECT_EQ(names, QStringList{QStringLiteral("fine")});
    // Errors and a result can come together here: success is told by the returned value, not by an
    // empty error list. One of the errors quotes the name that was left out.
    EXPECT_EQ(recorder.errors.size(), 2);
    EXPECT_TRUE(recorder.errors.join(QLatin1Char('\n')).contains(QLatin1String("../../escaped")));

    recorder.errors.clear();
    EXPECT_FALSE(session.contentsAtPathToLocalFile(QStringLiteral("/unsupported"), folder.filePath(QStringLiteral("got"))));
    ASSERT_EQ(recorder.errors.size(), 1);
    EXPECT_TRUE(recorder.errors.first().contains(QLatin1String("LIBSSH2_FX_OP_UNSUPPORTED"))) << qPrintable(recorder.errors.first());
    // The failed download leaves no local file, not even an empty one.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("got"))));
}

// Connects to two servers on one address, then gives the first a new key on its old port. The
// remembered hashes live in `fingerprints`, which outlasts the sessions.
TEST(AsyncSshSessionTest, RemembersKeysByHostAndPortAndReportsAChangedOneWithBoth)
{
    QTemporaryDir first;
    QTemporaryDir second;
    QString why;
    auto server = AsyncSshServer::start(first.path(), {}, &why);
    ASSERT_TRUE(server) << qPrintable(why);
    const auto other = AsyncSshServer::start(second.path(), {}, &why);
    ASSERT_TRUE(other) << qPrintable(why);
    // Port and hash are noted now, because the server is stopped and replaced further down.
    const quint16 port = server->port();
    const QByteArray oldKey = keyMD5(server->hostPublicKey());

    FLXSSHHostFingerprints fingerprints;
    SshRecorder recorder;
    recorder.password = QStringLiteral("secret");
    // Each call makes a new session that ends on return, so what is known about a host can pass
    // from one call to the next only through `fingerprints`.
    auto connect = [&](quint16 to) {
        FLXSFTPSession session;
        session.setDelegate(&recorder);
        session.setHostFingerprints(&fingerprints);
        return session.connectToHost(QStringLiteral("127.0.0.1"), QStringLiteral("alice"), to);
    };
    // Two servers behind one name, each with its own key.
    ASSERT_TRUE(connect(port)) << qPrintable(recorder.errors.join(QLatin1Char('\n')));
    // Same host with a different key: if keys were remembered by host alone, this would count as a
    // changed key and fail.
    ASSERT_TRUE(connect(other->port())) << qPrintable(recorder.errors.join(QLatin1Char('\n')));
    // The second server's key has not replaced the first one's, and the next connect finds it
    // unchanged.
    EXPECT_EQ(fingerprints.fingerprintFor(QStringLiteral("127.0.0.1"), port), oldKey);
    EXPECT_TRUE(connect(port));

    // The old server has to be gone before its key is changed and its port is used again.
    server.reset();
    ASSERT_TRUE(AsyncSshServer::changeHostKey(first.path(), &why)) << qPrintable(why);
    AsyncSshOptions options;
    // The same port is needed, because the lookup goes by host and port; on another port the new
    // key would pass as that of an unknown server.
    options.port = port;
    server = AsyncSshServer::start(first.path(), options, &why);
    ASSERT_TRUE(server) << qPrintable(why);
    const QByteArray newKey = keyMD5(server->hostPublicKey());
    // If the key had stayed the same, the refusal expected below would prove nothing.
    ASSERT_NE(newKey, oldKey);

    // The earlier logins asked for the password too, so both records start afresh for the checks
    // below.
    recorder.errors.clear();
    recorder.credentialQuestions = 0;
    // The recorder still accepts any host key, so the refusal comes from the remembered hash: the
    // delegate's consent doesn't override a mismatch.
    EXPECT_FALSE(connect(port));
    EXPECT_EQ(recorder.credentialQuestions, 0);
    ASSERT_EQ(recorder.errors.size(), 1);
    EXPECT_TRUE(recorder.errors.first().contains(FLXSSHHostFingerprints::text(oldKey))) << qPrintable(recorder.errors.first());
    EXPECT_TRUE(recorder.errors.first().contains(FLXSSHHostFingerprints::text(newKey))) << qPrintable(recorder.errors.first());
    // The refused key was not stored, so a further attempt would be refused as well.
    EXPECT_EQ(fingerprints.fingerprintFor(QStringLiteral("127.0.0.1"), port), oldKey);
}

TEST(SshSessionTest, ANothingListeningPortReachesTheDelegateWithItsCause)
{
    // Listening on a port and closing it again yields a number on which nothing listens, without a
    // fixed port that might be in use on some machine.
    const auto listener = FLXSocketStream::listenOnAnyPort();
    ASSERT_TRUE(listener);
    const quint16 port = listener->localPort();
    listener->close();
    SshRecorder recorder;
    FLXSFTPSession session;
    session.setDelegate(&recorder);
    EXPECT_FALSE(session.connectToHost(QStringLiteral("127.0.0.1"), QStringLiteral("alice"), port));
    // The failed connection is reported once, with the port in the text.
    ASSERT_EQ(recorder.errors.size(), 1);
    EXPECT_TRUE(recorder.errors.first().contains(QStringLiteral("port %1").arg(port))) << qPrintable(recorder.errors.first());
}

TEST(SshSessionTest, AServerThatNeverSpeaksEndsTheConnectWithinTheTimeout)
{
    // The system accepts the connection into the backlog; nothing ever answers on it.
    const auto listener = FLXSocketStream::listenOnAnyPort();
    // The listener must stay open to the end of the test: once closed, the connection would be
    // refused at once and the timeout never reached.
    ASSERT_TRUE(listener);
    SshRecorder recorder;
    FLXSFTPSession session;
    session.setDelegate(&recorder);
    // Set before connecting, as it has to cover the handshake inside connectToHost.
    session.setTimeout(0.5);
    EXPECT_FALSE(session.connectToHost(QStringLiteral("127.0.0.1"), QStringLiteral("alice"), listener->localPort()));
    ASSERT_EQ(recorder.errors.size(), 1);
    // The connection itself succeeds, so the error names the handshake as the step that failed,
    // and no credential has been asked for by then.
    EXPECT_TRUE(recorder.errors.first().contains(QLatin1String("handshake"))) << qPrintable(recorder.errors.first());
    EXPECT_EQ(recorder.credentialQuestions, 0);
}
