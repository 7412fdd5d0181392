// The FTP session against pyftpdlib and vsftpd on loopback, in passive and in active mode, and
// its own parsing of PWD and PASV replies.
#include "SFTP/FLXFTPSession.h"
#include "support/TransferServers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Answers the session's questions from its fields and keeps what the session reports, so a test
// sets the fields before connecting and reads the lists afterwards. The session holds a plain
// pointer to it, so declare it before the session: locals are destroyed in reverse order.
struct Recorder : FLXFileTransferSessionDelegate {
    QString password = QStringLiteral("secret");
    bool passive = true;
    std::optional<quint32> encoding;
    QStringList errors;
    QByteArray sent;

    std::optional<bool> sessionAuthenticateWithUsernamePassword(FLXFileTransferSession&, const QString&,
                                                                QString& out) override
    {
        out = password;
        return true;
    }
    std::optional<bool> sessionRequiresPassiveDataConnection(FLXFileTransferSession&) override { return passive; }
    void sessionError(FLXFileTransferSession&, const FLXSessionError& error) override { errors << error.message; }
    void sessionData(FLXFileTransferSession&, const QByteArray& bytes, int direction) override
    {
        // Direction 1 is what the session sends. Replies are dropped, so `sent` can be compared
        // with exact command text.
        if (direction == 1)
            sent += bytes;
    }
    std::optional<quint32> getCurrentEncoding() override { return encoding; }
};

QByteArray sha(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

// An unreadable file and an empty one both give an empty array, so only a comparison with
// non-empty content proves that the file exists.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parameter is the answer to the passive-mode question: true for passive, false for active.
class FtpSessionTest : public ::testing::TestWithParam<bool> {};

} // namespace

TEST(FtpSessionParsing, PwdAndPasvRepliesInTheirSeveralForms)
{
    // The 4 is the offset at which the search starts, just past "257 ".
    EXPECT_EQ(FLXFTPSession::quotedStringInData("257 \"/home/bob\" is the current directory\r\n", 4), QStringLiteral("/home/bob"));
    // Inside the quotes a doubled quote stands for one quote and does not end the string, so the
    // path runs on to the last single quote.
    EXPECT_EQ(FLXFTPSession::quotedStringInData("257 \"/a \"\"quoted\"\" b\" here\r\n", 4), QStringLiteral("/a \"quoted\" b"));
    EXPECT_EQ(FLXFTPSession::quotedStringInData("257 no quotes\r\n", 4), std::nullopt);

    struct Case {
        const char* reply;
        bool ok;
        quint32 address;
        quint16 port;
    };
    // The first four numbers are the address, high byte first, and the last two the port: 19 * 256
    // + 137 = 5001. Parentheses are optional. A number above 255, too few numbers or letters make
    // the reply invalid.
    const Case cases[] = {
        {"227 Entering Passive Mode (192,168,1,2,19,137).\r\n", true, 0xc0a80102, 5001},
        {"227 Entering Passive Mode 127,0,0,1,200,10\r\n", true, 0x7f000001, 51210},
        {"227 =10,0,0,1,0,21\r\n", true, 0x0a000001, 21},
        {"227 Entering Passive Mode (300,0,0,1,1,1)\r\n", false, 0, 0},
        {"227 Entering Passive Mode (1,2,3)\r\n", false, 0, 0},
        {"227 Entering Passive Mode (a,b,c,d,e,f)\r\n", false, 0, 0},
    };
    for (const Case& c : cases) {
        quint32 address = 0;
        quint16 port = 0;
        EXPECT_EQ(FLXFTPSession::parsePassiveResponse(c.reply, 4, address, port), c.ok) << c.reply;
        // After a failed parse nothing is expected of the two output values, so they are compared
        // only on success.
        if (c.ok) {
            EXPECT_EQ(address, c.address) << c.reply;
            EXPECT_EQ(port, c.port) << c.reply;
        }
    }
    // The reverse of the parsing above: 5001 / 256 = 19, remainder 137. Address 0 names no host
    // that the server could connect to, so it gives no string.
    EXPECT_EQ(FLXFTPSession::portStringForAddress(0x7f000001, 5001), QStringLiteral("127,0,0,1,19,137"));
    EXPECT_EQ(FLXFTPSession::portStringForAddress(0, 5001), std::nullopt);
}

TEST(FtpSessionFactory, OnlyAnFtpAddressMakesASession)
{
    Recorder recorder;
    EXPECT_EQ(FLXFileTransferSession::fileTransferSessionWithURL(QUrl(QStringLiteral("sftp://h/x")), &recorder), nullptr);
    auto session = FLXFileTransferSession::fileTransferSessionWithURL(QUrl(QStringLiteral("ftp://bob@h/x")), &recorder);
    ASSERT_NE(session, nullptr);
    // Making the session opens no connection. The host "h" is never contacted; only the URL is
    // taken apart.
    EXPECT_FALSE(session->isConnected());
    EXPECT_EQ(session->user(), QStringLiteral("bob"));
    EXPECT_EQ(session->delegate(), &recorder);
}

// Runs once for each mode. The steps build on each other: names without a slash are resolved in
// the directory entered last, so moving a step changes which file the later ones touch.
TEST_P(FtpSessionTest, EveryCommandAgainstPyftpdlib)
{
    QTemporaryDir folder;
    QString why;
    auto server = testsupport::PyFtpServer::start(folder.path(), QStringLiteral("bob"), QStringLiteral("secret"), &why);
    ASSERT_TRUE(server) << why.toStdString();
    Recorder recorder;
    recorder.passive = GetParam();
    // User info is stripped from the URL, so the login name comes from the setURL call below and
    // the password from the recorder.
    auto session = FLXFileTransferSession::fileTransferSessionWithURL(QUrl(server->url(QStringLiteral("/"))).adjusted(QUrl::RemoveUserInfo), &recorder);
    ASSERT_TRUE(session);
    QUrl url = session->URL();
    url.setUserName(QStringLiteral("bob"));
    session->setURL(url);
    ASSERT_TRUE(session->connect()) << recorder.errors.join('\n').toStdString();

    EXPECT_EQ(session->currentDirectoryPath(), QStringLiteral("/"));
    // The name holds a space, quotes and a non-ASCII letter, which tests both the quoting in PWD
    // replies and the encoding of names.
    ASSERT_TRUE(session->createDirectoryAtPath(QStringLiteral("a \"q\" é")));
    ASSERT_TRUE(session->changeDirectoryAtPath(QStringLiteral("a \"q\" é")));
    EXPECT_EQ(session->currentDirectoryPath(), QStringLiteral("/a \"q\" é")) << "a quote in the path comes back as one";

    QByteArray big(10 << 20, Qt::Uninitialized);
    // The fixed seed gives the same bytes in each run. fillRange counts 32-bit words, and since 10
    // MiB divides by 4, no byte stays uninitialized.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
    ASSERT_TRUE(session->createFileAtPath(QStringLiteral("big.bin"), big)) << recorder.errors.join('\n').toStdString();
    ASSERT_TRUE(session->createFileAtPath(QStringLiteral("empty"), QByteArray()));
    // Read straight from the server's folder, so an error that upload and download had in common
    // could not hide. A missing file hashes as empty data and fails too.
    EXPECT_EQ(sha(fileBytes(server->root() + QStringLiteral("/a \"q\" é/big.bin"))), sha(big));

    // An empty path lists the current directory. The names are sorted before the comparison
    // because the order of a listing is up to the server.
    const auto names = session->directoryContentsAtPath(QString());
    ASSERT_TRUE(names) << recorder.errors.join('\n').toStdString();
    QStringList sorted = *names;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{"big.bin", "empty"}));

    // FTP renames with two commands, and the second must directly follow the first; put no other
    // command between them.
    ASSERT_TRUE(session->renameFromFileAtPath(QStringLiteral("empty")));
    ASSERT_TRUE(session->renameToFileAtPath(QStringLiteral("renamed")));
    EXPECT_TRUE(QFile::exists(server->root() + QStringLiteral("/a \"q\" é/renamed")));
    ASSERT_TRUE(session->removeFileAtPath(QStringLiteral("renamed")));
    ASSERT_TRUE(session->removeFileAtPath(QStringLiteral("big.bin")));
    // The folder is emptied and left before it is removed: its name is relative to "/", and a
    // server refuses to remove a folder that has files in it.
    ASSERT_TRUE(session->changeDirectoryAtPath(QStringLiteral("/")));
    ASSERT_TRUE(session->removeDirectoryAtPath(QStringLiteral("a \"q\" é")));
    EXPECT_FALSE(QDir(server->root() + QStringLiteral("/a \"q\" é")).exists());

    // A failed command is reported and the session goes on.
    recorder.errors.clear();
    EXPECT_FALSE(session->removeFileAtPath(QStringLiteral("missing")));
    EXPECT_TRUE(recorder.errors.join(' ').contains(QLatin1String("Unexpected FTP response code: 550")))
        << recorder.errors.join('\n').toStdString();
    // A name with a line end never reaches the server as a second command.
    recorder.errors.clear();
    // Comparing everything sent before and after shows that the name is refused before a single
    // byte goes out, not merely that the server rejects it.
    const QByteArray before = recorder.sent;
    EXPECT_FALSE(session->removeFileAtPath(QStringLiteral("x\r\nDELE other")));
    EXPECT_EQ(recorder.sent, before);
    EXPECT_FALSE(recorder.errors.isEmpty());
    EXPECT_TRUE(session->changeDirectoryAtPath(QStringLiteral("/")));

    session->close();
    EXPECT_FALSE(session->isConnected());
    EXPECT_TRUE(recorder.sent.endsWith("QUIT\r\n"));
}

// The suffix becomes part of the test's name, so a failure shows its mode.
INSTANTIATE_TEST_SUITE_P(Modes, FtpSessionTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

TEST(FtpSessionLogin, AWrongPasswordOrNoPasswordDoesNotLogIn)
{
    QTemporaryDir folder;
    QString why;
    auto server = testsupport::PyFtpServer::start(folder.path(), QStringLiteral("bob"), QStringLiteral("secret"), &why);
    ASSERT_TRUE(server) << why.toStdString();
    Recorder recorder;
    recorder.password = QStringLiteral("wrong");
    FLXFTPSession session;
    session.setDelegate(&recorder);
    EXPECT_FALSE(session.connectToHost(QStringLiteral("127.0.0.1"), QStringLiteral("bob"), server->port()));
    EXPECT_FALSE(session.isConnected());
    // The refusal shows only in the return value and in isConnected().
    EXPECT_TRUE(recorder.errors.isEmpty()) << "a refused password is no error report";

    FLXFTPSession silent; // no delegate: no password, no login
    EXPECT_FALSE(silent.connectToHost(QStringLiteral("127.0.0.1"), QStringLiteral("bob"), server->port()));
}

TEST(FtpSessionVsftpd, AnonymousUploadAndListingInBothModes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "vsftpd runs only as root";
    QTemporaryDir folder;
    QString why;
    auto server = testsupport::Vsftpd::start(folder.path(), &why);
    ASSERT_TRUE(server) << why.toStdString();
    // Both rounds use one server and folder, so each uploads under its own name; otherwise the
    // second could pass on the first one's file. For the same reason the listing is searched for
    // the name and not compared as a whole.
    for (bool passive : {true, false}) {
        Recorder recorder;
        recorder.password = QStringLiteral("guest@");
        recorder.passive = passive;
        FLXFTPSession session;
        session.setDelegate(&recorder);
        ASSERT_TRUE(session.connectToHost(QStringLiteral("127.0.0.1"), QStringLiteral("anonymous"), server->port()))
            << recorder.errors.join('\n').toStdString();
        ASSERT_TRUE(session.changeDirectoryAtPath(QStringLiteral("/upload")));
        const QString name = passive ? QStringLiteral("p.txt") : QStringLiteral("a.txt");
        ASSERT_TRUE(session.createFileAtPath(name, "hello")) << recorder.errors.join('\n').toStdString();
        const auto names = session.directoryContentsAtPath(QString());
        ASSERT_TRUE(names) << recorder.errors.join('\n').toStdString();
        EXPECT_TRUE(names->contains(name)) << names->join(' ').toStdString();
        EXPECT_EQ(fileBytes(server->root() + QStringLiteral("/upload/") + name), QByteArray("hello"));
    }
}
