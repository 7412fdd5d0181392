// The SSH and FTP servers the transfer sessions are tested against, each answering a real
// client: OpenSSH's ssh and sftp for sshd, asyncssh's client for the password server, curl for
// both FTP servers. A start that fails says why, and a killed test takes its servers along.
#include "support/QtPrinters.h"
#include "support/TransferServers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace testsupport;

namespace {

// exitCode is -1 for a program that could not start, ran out of time or crashed. A normal exit
// gives 0 to 255, so the two cannot be confused.
struct Ran {
    int exitCode = -1;
    QString out;
};

// The program's exit code and everything it said.
Ran run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    // Error output joins standard output, so that a test finds messages such as "Permission
    // denied" in Ran::out.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {-1, process.errorString()};
    // The channel closes once the input is written, so a program that reads its standard input to
    // the end, as sftp does with its batch, sees that end instead of waiting for more.
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Collects the killed process before its QProcess is destroyed.
        process.waitForFinished();
        return {-1, QStringLiteral("timed out")};
    }
    // After a crash exitCode() means nothing, so it is read only for a normal exit.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// OpenSSH's clients strictly checking the host key and offering only `key`.
QStringList openSshOptions(const OpenSshServer& sshd, const QString& key)
{
    // The empty configuration file shuts out the user's own settings, and the two identity options
    // keep an agent's keys from being offered. BatchMode turns each question, such as one for a
    // password, into a failure, so a refused login ends by itself instead of waiting for an
    // answer.
    return {QStringLiteral("-F"), QStringLiteral("/dev/null"), QStringLiteral("-i"), key,
            QStringLiteral("-o"), QStringLiteral("IdentitiesOnly=yes"), QStringLiteral("-o"),
            QStringLiteral("IdentityAgent=none"), QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
            QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=yes"), QStringLiteral("-o"),
            QStringLiteral("UserKnownHostsFile=") + sshd.knownHosts()};
}

// asyncssh's client: logs in by `way` ("password" or "keyboard-interactive") with `answers`,
// then lists "/" over SFTP. Prints the prompts it was shown and the listing, or why it failed.
const char kAsyncSshClient[] = R"(
import asyncio, sys, warnings
warnings.filterwarnings("ignore")
import asyncssh
port, known_hosts, user, way = sys.argv[1:5]
answers = sys.argv[5:]

class Client(asyncssh.SSHClient):
    tried = False

    # Answers once: asyncssh's client asks again after each refusal, as a person would retry.
    def kbdint_auth_requested(self):
        if self.tried:
            return None
        self.tried = True
        return ""
    def kbdint_challenge_received(self, name, instructions, lang, prompts):
        if prompts:
            print("prompts:", "|".join(prompt for prompt, _ in prompts))
        return answers[:len(prompts)]

async def main():
    options = dict(known_hosts=known_hosts, username=user, client_keys=None, agent_path=None,
                   preferred_auth=way)
    if way == "password":
        options["password"] = answers[0]
    conn, _ = await asyncssh.create_connection(Client, "127.0.0.1", int(port), **options)
    async with conn:
        async with conn.start_sftp_client() as sftp:
            print("listed:", ",".join(sorted(await sftp.listdir("/"))))

try:
    asyncio.run(main())
except asyncssh.PermissionDenied:
    print("denied")
    sys.exit(2)
except asyncssh.HostKeyNotVerifiable:
    print("host key refused")
    sys.exit(3)
)";

// With -c, Python's sys.argv[0] is "-c", so the script finds port, known hosts, user and way at 1
// to 4 and the answers from 5 on. It exits with 0 after a listing, 2 when the login was denied and
// 3 when the host key was refused. Another exception ends Python with 1, so the tests can tell
// these cases apart.
Ran asyncSshClient(const AsyncSshServer& server, const QString& user, const QString& way, const QStringList& answers)
{
    return run(QStringLiteral("/usr/bin/python3"),
               QStringList{QStringLiteral("-c"), QString::fromLatin1(kAsyncSshClient), QString::number(server.port()),
                           server.knownHosts(), user, way}
                   + answers);
}

// -sS hides the progress meter but keeps error messages, so after a download the output is exactly
// the file's content. curl's limit of 30 seconds lies below the 60 of run(), which lets curl end
// by itself and say why.
Ran curl(const QStringList& options, const QString& url)
{
    return run(QStringLiteral("curl"), QStringList{QStringLiteral("-sS"), QStringLiteral("--max-time"),
                                                   QStringLiteral("30")}
                                           + options + QStringList{url});
}

// The two ways of logging in are spelled as asyncssh expects them in preferred_auth, and the
// script compares its argument with "password" too, so these texts must not be changed alone.
const QString kAlice = QStringLiteral("alice");
const QString kPassword = QStringLiteral("password");
const QString kKeyboard = QStringLiteral("keyboard-interactive");

// Active mode: the server connects back to the port curl opens.
const QStringList kActive{QStringLiteral("-P"), QStringLiteral("127.0.0.1")};

// True only if the file opened and took all bytes. The file is closed on return, so another
// process can read the content right after.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so a comparison with the expected content fails
// instead of stopping the test.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The process is gone, or only its exit status is left for a parent to collect.
bool ended(qint64 pid)
{
    // Signal 0 delivers nothing; the call only asks whether the process can be signalled.
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The program's name stands in parentheses and may itself hold spaces or a ")", so the last
    // one is searched for. In "42 (sshd) Z 1" it is at index 8, and the state letter follows at 8
    // + 2 = 10. Z marks a process that has ended but has not been collected.
    const qsizetype close = stat.lastIndexOf(')');
    // If the process vanishes between the two checks, stat is empty and close is -1. That answers
    // false for now, and the next poll finds the process gone through kill().
    return close > 0 && stat.mid(close + 2, 1) == "Z";
}

bool runningAsRoot() { return ::geteuid() == 0; }

} // namespace

TEST(OpenSshServerTest, LetsInRootWithTheFixtureKeyOnlyOverSshAndSftp)
{
    // Skipped rather than failed, so that the suite can still pass for an ordinary user.
    if (!runningAsRoot()) {
        GTEST_SKIP() << "sshd's public-key login as root needs the test to run as root";
    }
    QTemporaryDir folder;
    QString why;
    const auto sshd = OpenSshServer::start(folder.path(), &why);
    ASSERT_TRUE(sshd) << qPrintable(why);
    const QString port = QString::number(sshd->port());
    const QString target = QStringLiteral("root@127.0.0.1");

    // The command's output comes back merged with whatever ssh itself says, so the comparison
    // below also shows that ssh printed no warning.
    const Ran said = run(QStringLiteral("ssh"), openSshOptions(*sshd, sshd->clientKey())
                             + QStringList{QStringLiteral("-p"), port, target, QStringLiteral("echo hello")});
    EXPECT_EQ(said.exitCode, 0) << qPrintable(said.out + sshd->logTail());
    EXPECT_EQ(said.out.trimmed(), QStringLiteral("hello"));

    // sftp makes a folder, puts a file into it and lists it, in the test's own folder.
    const QString inside = folder.filePath(QStringLiteral("made by sftp"));
    ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("local.txt")), "sent over sftp"));
    // The names are quoted because they hold spaces. In batch mode sftp stops at the first of
    // these commands that fails and exits with an error, so exit code 0 covers mkdir, put and ls
    // together.
    const QByteArray batch = "mkdir \"" + QFile::encodeName(inside) + "\"\nput \""
        + QFile::encodeName(folder.filePath(QStringLiteral("local.txt"))) + "\" \"" + QFile::encodeName(inside)
        + "/a b.txt\"\nls -1 \"" + QFile::encodeName(inside) + "\"\n";
    // "-b -" reads the batch from standard input. The port is given with -P here, where ssh takes
    // -p.
    const Ran sftp = run(QStringLiteral("sftp"), openSshOptions(*sshd, sshd->clientKey())
                             + QStringList{QStringLiteral("-P"), port, QStringLiteral("-b"), QStringLiteral("-"),
                                           target},
                         batch);
    EXPECT_EQ(sftp.exitCode, 0) << qPrintable(sftp.out + sshd->logTail());
    EXPECT_TRUE(sftp.out.contains(QLatin1String("a b.txt"))) << qPrintable(sftp.out);
    // Reads the file from the disk directly, so the upload is proved without trusting what sftp
    // reported.
    EXPECT_EQ(readFile(inside + QStringLiteral("/a b.txt")), "sent over sftp");

    // Another key is not let in, nor is the host taken for another one.
    QTemporaryDir other;
    const QString stranger = other.filePath(QStringLiteral("key"));
    // Makes a fresh key pair in a folder of its own, which the server has never been told about.
    ASSERT_EQ(run(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                                 QStringLiteral("-N"), QString(), QStringLiteral("-f"), stranger})
                  .exitCode,
              0);
    // Host, user and options are those of the login that worked, and only the key differs, so the
    // refusal can be put down to the key.
    const Ran refused = run(QStringLiteral("ssh"), openSshOptions(*sshd, stranger)
                                + QStringList{QStringLiteral("-p"), port, target, QStringLiteral("true")});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.out.contains(QLatin1String("Permission denied"))) << qPrintable(refused.out);
    EXPECT_TRUE(readFile(sshd->knownHosts()).contains(sshd->hostPublicKey()));
}

TEST(AsyncSshServerTest, LogsInByPasswordAndListsItsRootOverSftp)
{
    QTemporaryDir folder;
    QString why;
    // Default options: the logins below show that these accept alice with the password "secret".
    const auto server = AsyncSshServer::start(folder.path(), {}, &why);
    ASSERT_TRUE(server) << qPrintable(why);
    // A space and a letter outside ASCII show that file names come through the server and the
    // client unharmed.
    ASSERT_TRUE(writeFile(server->root() + QStringLiteral("/é b.txt"), "x"));
    ASSERT_TRUE(QDir(server->root()).mkdir(QStringLiteral("sub")));

    const Ran listed = asyncSshClient(*server, kAlice, kPassword, {QStringLiteral("secret")});
    EXPECT_EQ(listed.exitCode, 0) << qPrintable(listed.out + server->logTail());
    // Either form of listing passes, with or without the entries for the folder itself and its
    // parent. Python sorts by code point, so "." comes first and "é" comes after "sub".
    EXPECT_TRUE(listed.out.contains(QStringLiteral("listed: .,..,sub,é b.txt"))
                || listed.out.contains(QStringLiteral("listed: sub,é b.txt")))
        << qPrintable(listed.out);

    // One pair has the right user with a wrong password, the other an unknown user with the right
    // password. Both must be denied, which shows that each half of the login counts.
    for (const auto& [user, password] : {std::pair{"alice", "wrong"}, std::pair{"mallory", "secret"}}) {
        const Ran denied = asyncSshClient(*server, QLatin1String(user), kPassword, {QLatin1String(password)});
        EXPECT_EQ(denied.exitCode, 2) << user << ' ' << qPrintable(denied.out);
    }
    // Keyboard-interactive is not offered when no prompts were given.
    EXPECT_EQ(asyncSshClient(*server, kAlice, kKeyboard,
                             {QStringLiteral("secret")})
                  .exitCode,
              2);
}

TEST(AsyncSshServerTest, AsksEachKeyboardInteractivePromptAndWantsEveryAnswer)
{
    const QList<std::pair<QString, QString>> two{{QStringLiteral("Password: "), QStringLiteral("secret")},
                                                 {QStringLiteral("Code: "), QStringLiteral("123456")}};
    // Runs once with the first prompt alone and once with both, each time with a new folder and
    // server.
    for (const auto& prompts : {two.mid(0, 1), two}) {
        SCOPED_TRACE(prompts.size());
        QTemporaryDir folder;
        QString why;
        AsyncSshOptions options;
        // Takes the default password away, so the prompts are the one way left to log in.
        options.password.reset();
        options.prompts = prompts;
        const auto server = AsyncSshServer::start(folder.path(), options, &why);
        ASSERT_TRUE(server) << qPrintable(why);
        QStringList answers;
        QStringList shown;
        // Splits the pairs into two lists in the same order, since the client answers prompts by
        // position.
        for (const auto& [prompt, answer] : prompts) {
            answers << answer;
            shown << prompt;
        }

        const Ran in = asyncSshClient(*server, kAlice, kKeyboard, answers);
        EXPECT_EQ(in.exitCode, 0) << qPrintable(in.out + server->logTail());
        // The script joins the prompts with "|", so two of them appear as "prompts: Password:
        // |Code: ".
        EXPECT_TRUE(in.out.contains(QStringLiteral("prompts: ") + shown.join(QLatin1Char('|')))) << qPrintable(in.out);
        EXPECT_TRUE(in.out.contains(QLatin1String("listed:"))) << qPrintable(in.out);

        // Only the last answer is spoiled. With two prompts the first stays right, so a server
        // that checked just the first answer would be caught here. The client answers one round
        // and then gives up, which turns the refusal into exit code 2.
        answers.last() = QStringLiteral("wrong");
        EXPECT_EQ(asyncSshClient(*server, kAlice, kKeyboard, answers).exitCode, 2);
        // No password logins were asked for.
        EXPECT_EQ(asyncSshClient(*server, kAlice, kPassword, {QStringLiteral("secret")})
                      .exitCode,
                  2);
    }
}

TEST(AsyncSshServerTest, KeepsItsHostKeyAcrossStartsUntilItIsChanged)
{
    QTemporaryDir folder;
    QString why;
    auto server = AsyncSshServer::start(folder.path(), {}, &why);
    ASSERT_TRUE(server) << qPrintable(why);
    const QByteArray first = server->hostPublicKey();
    ASSERT_TRUE(first.startsWith("ssh-ed25519 "));
    // Kept as the memory of a client that met the server under its first key.
    const QByteArray knownBefore = readFile(server->knownHosts());
    AsyncSshOptions samePort;
    // The later starts take the same port, so that the saved known-hosts entry still speaks of the
    // same address.
    samePort.port = server->port();
    // The old server has to be gone before the next start, or its port would still be taken.
    server.reset();

    server = AsyncSshServer::start(folder.path(), samePort, &why);
    ASSERT_TRUE(server) << qPrintable(why);
    EXPECT_EQ(server->hostPublicKey(), first);
    server.reset();

    // The key is changed while no server runs in the folder, and the next start picks it up.
    ASSERT_TRUE(AsyncSshServer::changeHostKey(folder.path(), &why)) << qPrintable(why);
    server = AsyncSshServer::start(folder.path(), samePort, &why);
    ASSERT_TRUE(server) << qPrintable(why);
    EXPECT_NE(server->hostPublicKey(), first);
    // A client that knew the first key refuses the new one.
    ASSERT_TRUE(writeFile(server->knownHosts(), knownBefore));
    // The login itself is correct, so exit code 3 can come only from the host key, which is
    // checked before any password is sent.
    const Ran refused = asyncSshClient(*server, kAlice, kPassword, {QStringLiteral("secret")});
    EXPECT_EQ(refused.exitCode, 3) << qPrintable(refused.out);
}

TEST(PyFtpServerTest, ServesItsUserPassiveAndActive)
{
    QTemporaryDir folder;
    QString why;
    const auto ftp = PyFtpServer::start(folder.path(), QStringLiteral("bob"), QStringLiteral("p w"), &why);
    ASSERT_TRUE(ftp) << qPrintable(why);
    ASSERT_TRUE(writeFile(ftp->root() + QStringLiteral("/there.txt"), "here"));
    // curl splits this at the colon into the user "bob" and the password "p w". No shell is
    // involved, so the space needs no quoting.
    const QStringList bob{QStringLiteral("-u"), QStringLiteral("bob:p w")};

    // An empty list leaves curl in passive mode, its default. The same checks then run with the
    // server opening the data connection.
    for (const QStringList& mode : {QStringList(), kActive}) {
        SCOPED_TRACE(mode.isEmpty() ? "passive" : "active");
        // -l asks for bare names instead of a full listing.
        const Ran listed = curl(bob + mode + QStringList{QStringLiteral("-l")}, ftp->url(QStringLiteral("/")));
        EXPECT_EQ(listed.exitCode, 0) << qPrintable(listed.out + ftp->logTail());
        EXPECT_TRUE(listed.out.contains(QLatin1String("there.txt"))) << qPrintable(listed.out);
        const Ran got = curl(bob + mode, ftp->url(QStringLiteral("/there.txt")));
        EXPECT_EQ(got.out, QStringLiteral("here"));
    }

    ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("up.txt")), "uploaded"));
    // The folder "new" does not exist yet; --ftp-create-dirs has curl make it before it uploads,
    // so this covers making folders as well as storing a file.
    const Ran put = curl(bob + QStringList{QStringLiteral("--ftp-create-dirs"), QStringLiteral("-T"),
                                           folder.filePath(QStringLiteral("up.txt"))},
                         ftp->url(QStringLiteral("/new/up.txt")));
    EXPECT_EQ(put.exitCode, 0) << qPrintable(put.out);
    EXPECT_EQ(readFile(ftp->root() + QStringLiteral("/new/up.txt")), "uploaded");

    // curl's exit code 67: the login was refused.
    EXPECT_EQ(curl({QStringLiteral("-u"), QStringLiteral("bob:wrong")}, ftp->url(QStringLiteral("/"))).exitCode, 67);
}

TEST(VsftpdTest, ServesAnonymousWithUploadsAndNewFolders)
{
    if (!runningAsRoot()) {
        GTEST_SKIP() << "vsftpd needs the test to run as root";
    }
    QTemporaryDir folder;
    QString why;
    const auto ftp = Vsftpd::start(folder.path(), &why);
    ASSERT_TRUE(ftp) << qPrintable(why);
    ASSERT_TRUE(writeFile(ftp->root() + QStringLiteral("/there.txt"), "here"));
    // By default vsftpd hands anonymous users only files that everyone may read. Setting the
    // permissions outright keeps the test independent of the umask it runs under.
    ASSERT_TRUE(QFile::setPermissions(ftp->root() + QStringLiteral("/there.txt"),
                                      QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    for (const QStringList& mode : {QStringList(), kActive}) {
        SCOPED_TRACE(mode.isEmpty() ? "passive" : "active");
        const Ran listed = curl(mode + QStringList{QStringLiteral("-l")}, ftp->url(QStringLiteral("/")));
        EXPECT_EQ(listed.exitCode, 0) << qPrintable(listed.out + ftp->logTail());
        EXPECT_TRUE(listed.out.contains(QLatin1String("there.txt"))) << qPrintable(listed.out);
        // The test never made this folder, so the start must have.
        EXPECT_TRUE(listed.out.contains(QLatin1String("upload"))) << qPrintable(listed.out);
        EXPECT_EQ(curl(mode, ftp->url(QStringLiteral("/there.txt"))).out, QStringLiteral("here"));
    }

    ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("up.txt")), "uploaded"));
    const QStringList upload{QStringLiteral("--ftp-create-dirs"), QStringLiteral("-T"),
                             folder.filePath(QStringLiteral("up.txt"))};
    // Both the new folder and the file go below /upload.
    const Ran put = curl(upload, ftp->url(QStringLiteral("/upload/new/up.txt")));
    EXPECT_EQ(put.exitCode, 0) << qPrintable(put.out + ftp->logTail());
    EXPECT_EQ(readFile(ftp->root() + QStringLiteral("/upload/new/up.txt")), "uploaded");
    // The root itself is not the anonymous user's to write.
    EXPECT_NE(curl(upload, ftp->url(QStringLiteral("/up.txt"))).exitCode, 0);
    // The exit code alone would not show whether a part of the file was left behind.
    EXPECT_FALSE(QFile::exists(ftp->root() + QStringLiteral("/up.txt")));
}

TEST(TransferServersTest, AStartThatFailsSaysWhy)
{
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("missing"));
    QString why;
    // The folder was never created, and the path ends in "missing", so finding that word means the
    // message names the path.
    EXPECT_FALSE(PyFtpServer::start(missing, QStringLiteral("bob"), QStringLiteral("secret"), &why));
    EXPECT_TRUE(why.contains(QLatin1String("missing"))) << qPrintable(why);
    EXPECT_FALSE(AsyncSshServer::start(missing, {}, &why));
    EXPECT_TRUE(why.contains(QLatin1String("missing"))) << qPrintable(why);

    // Another process holds the port asked for: the server's own words say so.
    QTcpServer holder;
    // The socket stays open to the end of the test, so the port cannot be taken by the server
    // started below.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost));
    AsyncSshOptions taken;
    taken.port = holder.serverPort();
    EXPECT_FALSE(AsyncSshServer::start(folder.path(), taken, &why));
    // Compared without regard to case, since the wording comes from the system and may begin with
    // a capital.
    EXPECT_TRUE(why.contains(QLatin1String("address already in use"), Qt::CaseInsensitive)) << qPrintable(why);

    if (!runningAsRoot()) {
        // Without root the start itself must refuse and name the reason. What follows needs root,
        // so the test ends here.
        EXPECT_FALSE(OpenSshServer::start(folder.path(), &why));
        EXPECT_TRUE(why.contains(QLatin1String("root"))) << qPrintable(why);
        return;
    }
    EXPECT_FALSE(Vsftpd::start(missing, &why));
    EXPECT_TRUE(why.contains(QLatin1String("missing"))) << qPrintable(why);
    // sshd cannot write its log where a folder stands in its way, and says so.
    QTemporaryDir blocked;
    // Even root cannot open a folder as a file for writing, while mere permissions would not stop
    // root.
    ASSERT_TRUE(QDir(blocked.path()).mkdir(QStringLiteral("sshd.log")));
    EXPECT_FALSE(OpenSshServer::start(blocked.path(), &why));
    EXPECT_TRUE(why.contains(QLatin1String("sshd.log"))) << qPrintable(why);
}

// Started by the test below in a process of its own, which it then kills.
TEST(TransferServersKilledTest, HoldsItsServersUntilKilled)
{
    // The variable is both the switch and the message: it is set only by the parent test, and its
    // value is the file in which that test expects the process numbers.
    const QString pids = qEnvironmentVariable("TD_HELD_SERVER_PIDS");
    if (pids.isEmpty())
        GTEST_SKIP() << "only run by AKilledTestTakesItsServersAlong";
    QTemporaryDir ssh, asyncssh, pyftp, vsftpd;
    QString why;
    QByteArray held;
    const auto password = AsyncSshServer::start(asyncssh.path(), {}, &why);
    ASSERT_TRUE(password) << qPrintable(why);
    const auto ftp = PyFtpServer::start(pyftp.path(), QStringLiteral("bob"), QStringLiteral("secret"), &why);
    ASSERT_TRUE(ftp) << qPrintable(why);
    // Single spaces separate the numbers and none follows the last, because the parent splits at
    // each space and counts the pieces: "101 102" gives two.
    held += QByteArray::number(password->processId()) + ' ' + QByteArray::number(ftp->processId());
    // Declared outside the block below, so that these servers live on after it.
    std::unique_ptr<OpenSshServer> sshd;
    std::unique_ptr<Vsftpd> anonymous;
    if (runningAsRoot()) {
        sshd = OpenSshServer::start(ssh.path(), &why);
        ASSERT_TRUE(sshd) << qPrintable(why);
        anonymous = Vsftpd::start(vsftpd.path(), &why);
        ASSERT_TRUE(anonymous) << qPrintable(why);
        held += ' ' + QByteArray::number(sshd->processId()) + ' ' + QByteArray::number(anonymous->processId());
    }
    // The parent waits just for the file to exist. Writing under another name and then renaming,
    // which is atomic within a folder, keeps it from reading a half-written list.
    ASSERT_TRUE(writeFile(pids + QStringLiteral(".part"), held));
    ASSERT_TRUE(QFile::rename(pids + QStringLiteral(".part"), pids));
    // pause() returns after a handled signal, hence the loop. It never ends, so the servers'
    // destructors are not reached and the process has to be killed from outside.
    for (;;)
        ::pause();
}

TEST(TransferServersKilledTest, AKilledTestTakesItsServersAlong)
{
    QTemporaryDir folder;
    const QString pids = folder.filePath(QStringLiteral("pids"));
    QProcess held;
    // A process environment replaces the inherited one as a whole, so it starts as a copy;
    // otherwise PATH, among others, would be lost.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TD_HELD_SERVER_PIDS"), pids);
    held.setProcessEnvironment(environment);
    held.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test program again, with a filter that leaves just the holding test.
    held.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=TransferServersKilledTest.HoldsItsServersUntilKilled")});
    ASSERT_TRUE(held.waitForStarted());
    const QDeadlineTimer guard(120000);
    // Ends when the file appears, when the child stops early or after two minutes. The short wait
    // is also what keeps held.state() up to date, since no event loop runs here.
    while (!QFile::exists(pids) && held.state() == QProcess::Running && !guard.hasExpired())
        held.waitForFinished(100);
    // If the child failed or skipped its test, its output is shown as the reason.
    ASSERT_TRUE(QFile::exists(pids)) << qPrintable(QString::fromLocal8Bit(held.readAll()));

    const QList<QByteArray> servers = readFile(pids).split(' ');
    EXPECT_EQ(servers.size(), runningAsRoot() ? 4 : 2);
    // Checked before the kill, or servers that had died earlier would pass for ones taken along.
    for (const QByteArray& pid : servers)
        EXPECT_FALSE(ended(pid.toLongLong())) << pid.constData();
    ::kill(pid_t(held.processId()), SIGKILL);
    // SIGKILL cannot be caught, so no code of the child ran to stop its servers; they must end
    // without its help.
    held.waitForFinished();

    // One limit of 30 seconds for all servers together, not for each.
    const QDeadlineTimer gone(30000);
    for (const QByteArray& pid : servers) {
        // A server that has ended but still waits to be collected counts as gone. Its parent is
        // dead, and the process that inherits it may be slow to collect it.
        while (!ended(pid.toLongLong()) && !gone.hasExpired())
            QThread::msleep(20);
        EXPECT_TRUE(ended(pid.toLongLong())) << "server " << pid.constData() << " outlived its test";
    }
}
