// The FTP session against a scripted server of our own, for the replies no real server gives on
// demand, and for names in a single-byte encoding of the account.
#include "SFTP/FLXFTPSession.h"
#include "platform/foundation/TextEncoding.h"
#include "support/FakeFtpServer.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using testsupport::FakeFtpServer;
using Step = FakeFtpServer::Step;

// Answers what the session asks its delegate and keeps the reported errors in order. The tests
// tell a quiet failure from a reported one by this list.
struct Recorder : FLXFileTransferSessionDelegate {
    std::optional<quint32> encoding;
    QStringList errors;

    // The password goes back through `out`. It must be the one login() expects after PASS, or
    // every script with a full login breaks.
    std::optional<bool> sessionAuthenticateWithUsernamePassword(FLXFileTransferSession&, const QString&,
                                                                QString& out) override
    {
        out = QStringLiteral("secret");
        return true;
    }
    // Always passive, because listing() scripts a PASV and has no step for an active connection.
    std::optional<bool> sessionRequiresPassiveDataConnection(FLXFileTransferSession&) override { return true; }
    void sessionError(FLXFileTransferSession&, const FLXSessionError& error) override { errors << error.message; }
    // Empty unless a test sets an encoding for the account.
    std::optional<quint32> getCurrentEncoding() override { return encoding; }
};

// Takes a C string, so it suits text without NUL bytes; sendBytes() takes a byte array put
// together at run time, as the names in Latin-1 need.
Step send(const char* bytes) { return {Step::Send, bytes}; }
Step sendBytes(const QByteArray& bytes) { return {Step::Send, bytes}; }
// The line is written without its CR LF, unlike the replies, which carry theirs.
Step expect(const QByteArray& line) { return {Step::Expect, line}; }

// Greeting, USER and PASS as most servers answer them.
QList<Step> login(const char* greeting = "220 Ready\r\n")
{
    return {send(greeting), expect("USER bob"), send("331 Password\r\n"), expect("PASS secret"), send("230 In\r\n")};
}

// Joins the parts into one list of steps, in the order the conversation has to take.
QList<Step> script(std::initializer_list<QList<Step>> parts)
{
    QList<Step> steps;
    for (const QList<Step>& part : parts)
        steps += part;
    return steps;
}

// For scripts in which the session closes a connection that is still good. Where the connection is
// already lost, the script leaves it out.
const QList<Step> kQuit = {expect("QUIT"), send("221 Bye\r\n")};

// The recorder is declared before the session and so outlives it: members go in reverse order, and
// the session still holds a pointer to the recorder while it is being destroyed.
struct Client {
    Recorder recorder;
    FLXFTPSession session;
    // The time-out is in seconds, while the clocks in the tests count milliseconds.
    explicit Client(double timeout = 10)
    {
        session.setDelegate(&recorder);
        session.setTimeout(timeout);
    }
    bool connect(const FakeFtpServer& server) { return session.connectToHost(QStringLiteral("127.0.0.1"), QStringLiteral("bob"), server.port()); }
    std::string errors() const { return recorder.errors.join('\n').toStdString(); }
};

// A LIST through a passive connection the server describes with `pasv`.
QList<Step> listing(const QByteArray& pasv, const QByteArray& lines)
{
    // The order matters: PASV is answered before LIST is sent, 150 comes before the data and 226
    // after it. {p1} and {p2} stand where the protocol puts the two bytes of the data port, the
    // high one first; 195,80 would mean 195 * 256 + 80 = 50000.
    return {expect("TYPE A"), send("200 ok\r\n"), expect("PASV"), {Step::Passive, pasv}, expect("LIST /d"),
            send("150 Here\r\n"), {Step::DataSend, lines}, send("226 Done\r\n")};
}

} // namespace

TEST(FtpSessionOdd, LoginsInTheirSeveralForms)
{
    {
        SCOPED_TRACE("a greeting of several lines, one of them plain text");
        // "2x0" stands inside a reply opened by "220-", so it is text. The same bytes as a first
        // line are an error, as the last block of this test shows.
        FakeFtpServer server(script({login("220-Welcome\r\nplain text line\r\n2x0 text that looks like a code\r\n220 Ready\r\n"), kQuit}));
        Client client;
        ASSERT_TRUE(client.connect(server)) << client.errors();
        // Closing comes before the faults are looked at, so that the QUIT exchange is part of what
        // is checked.
        client.session.close();
        EXPECT_TRUE(server.faults().isEmpty()) << server.faults().join('\n').toStdString();
        EXPECT_TRUE(client.recorder.errors.isEmpty()) << client.errors();
    }
    {
        SCOPED_TRACE("230 right after USER: no PASS is sent");
        // QUIT is the next line the script expects after USER, so a PASS sent in spite of the 230
        // would not match.
        FakeFtpServer server(script({{send("220 Ready\r\n"), expect("USER bob"), send("230 No password needed\r\n")}, kQuit}));
        Client client;
        ASSERT_TRUE(client.connect(server)) << client.errors();
        client.session.close();
        EXPECT_TRUE(server.faults().isEmpty()) << server.faults().join('\n').toStdString();
    }
    {
        SCOPED_TRACE("530 to PASS: no error report, no QUIT, the connection closes");
        FakeFtpServer server({send("220 Ready\r\n"), expect("USER bob"), send("331 Password\r\n"), expect("PASS secret"),
                              send("530 Login incorrect\r\n")});
        Client client;
        EXPECT_FALSE(client.connect(server));
        EXPECT_FALSE(client.session.isConnected());
        EXPECT_TRUE(server.faults().isEmpty()) << server.faults().join('\n').toStdString();
        // A refused password shows only in the result of connect(), which leaves the caller to ask
        // for another one.
        EXPECT_TRUE(client.recorder.errors.isEmpty()) << client.errors();
    }
    // A greeting without a readable code ends the attempt before USER, so the script holds nothing
    // but the greeting.
    for (const char* greeting : {"2200 Ready\r\n", "2x0 Ready\r\n"}) {
        SCOPED_TRACE(std::string("no code: ") + greeting);
        FakeFtpServer server({send(greeting)});
        Client client;
        EXPECT_FALSE(client.connect(server));
        EXPECT_TRUE(client.recorder.errors.contains(QStringLiteral("Unable to parse response"))) << client.errors();
        EXPECT_TRUE(server.faults().isEmpty()) << server.faults().join('\n').toStdString();
    }
}

TEST(FtpSessionOdd, AFourDigitCodeToACommandFailsIt)
{
    // Only the command fails here. The session stays connected after the unreadable reply, which
    // is why the script still ends with a QUIT.
    FakeFtpServer server(script({login(), {expect("CWD /d"), send("2500 Done\r\n")}, kQuit}));
    Client client;
    ASSERT_TRUE(client.connect(server)) << client.errors();
    EXPECT_FALSE(client.session.changeDirectoryAtPath(QStringLiteral("/d")));
    EXPECT_TRUE(client.recorder.errors.contains(QStringLiteral("Unable to parse response"))) << client.errors();
    // Cleared so that the last check sees only what close() reports.
    client.recorder.errors.clear();
    client.session.close();
    EXPECT_TRUE(server.faults().isEmpty()) << server.faults().join('\n').toStdString();
    EXPECT_TRUE(client.recorder.errors.isEmpty()) << client.errors();
}

TEST(FtpSessionOdd, AServerClosingInsteadOfAnsweringFailsTheCommandAloud)
{
    // The caller shows the user every report: a silent NO would leave them with nothing.
    FakeFtpServer server(script({login(), {expect("CWD /d"), {Step::Close, {}}}}));
    Client client;
    ASSERT_TRUE(client.connect(server)) << client.errors();
    EXPECT_FALSE(client.session.changeDirectoryAtPath(QStringLiteral("/d")));
    // 000 is the code reported when no reply came at all.
    EXPECT_TRUE(client.recorder.errors.contains(QStringLiteral("Unexpected FTP response code: 000"))) << client.errors();
    EXPECT_TRUE(server.faults().isEmpty()) << server.faults().join('\n').toStdString();
}

TEST(FtpSessionOdd, AQuitWithoutReplyIsNoError)
{
    // The same close as in the test before, but after QUIT, where the end of the connection is
    // what both sides want.
    FakeFtpServer server(script({login(), {expect("QUIT"), {Step::Close, {}}}}));
    Client client;
    ASSERT_TRUE(client.connect(server)) << client.errors();
    client.session.close();
    EXPECT_FALSE(client.session.isConnected());
    EXPECT_TRUE(client.recorder.errors.isEmpty()) << client.errors();
    EXPECT_TRUE(server.faults().isEmpty()) << server.faults().join('\n').toStdString();
}

// The numbers may stand with or without brackets, after an equals sign, with blanks between them,
// or on the last line of a longer reply. Only the port is taken from them; the host is the one the
// control connection already has.
TEST(FtpSessionOdd, PassiveRepliesInTheirFormsAndTheDataGoesToTheControlPeer)
{
    // The last form names a host that is not the server: following it would send the listing's
    // data connection elsewhere (and here, nowhere within the time-out).
    const QByteArray forms[] = {
        "227 Entering Passive Mode (127,0,0,1,{p1},{p2}).\r\n",
        "227 Entering Passive Mode 127,0,0,1,{p1},{p2}\r\n",
        "227 =127,0,0,1,{p1},{p2}\r\n",
        "227-Passive\r\n227 Entering Passive Mode ( 127, 0, 0, 1, {p1}, {p2} )\r\n",
        "227 Entering Passive Mode (10,99,99,99,{p1},{p2}).\r\n",
    };
    for (const QByteArray& form : forms) {
        SCOPED_TRACE(form.toStdString());
        // A fresh server and client for each form, so a form that fails cannot disturb the next.
        FakeFtpServer server(script({login(), listing(form, "-rw-r--r-- 1 u g 5 Jan 22 2010 a.txt\r\n"), kQuit}));
        Client client(5);
        ASSERT_TRUE(client.connect(server)) << client.errors();
        // With the 10,99,99,99 form this name can arrive only if the session kept to the host of
        // the control connection.
        EXPECT_EQ(client.session.directoryContentsAtPath(QStringLiteral("/d")), QStringList{QStringLiteral("a.txt")}) << client.errors();
        client.session.close();
        EXPECT_TRUE(server.faults().isEmpty()) << server.faults().join('\n').toStdString();
    }
}

// Folders, files, links and devices all give their names, and a link gives its own without the
// target. A device has the two numbers "1, 3" where a size would be, and its name must still be
// found after them. The total and the plain text give nothing, and the last line counts although
// the data ends without a line end. The first line is 4 MiB long.
TEST(FtpSessionOdd, DosAndOddListingLines)
{
    // A first line far longer than any listing line is dropped on its bound, not kept whole.
    const QByteArray lines = QByteArray(4 << 20, 'x') + "\r\n"
                             "total 12\r\n"
                             "01-22-10  06:00PM       <DIR>          Folder One\r\n"
                             "01-22-10  06:00AM                 1234 file.txt\r\n"
                             "lrwxrwxrwx 1 u g 4 Jan 22  2010 link -> target\r\n"
                             "crw-rw-rw- 1 root root 1, 3 Jan 22  2010 null\r\n"
                             "this line is no listing\r\n"
                             "-rw-r--r-- 1 u g 5 Jan 22 18:00 last without end";
    FakeFtpServer server(script({login(), listing("227 (127,0,0,1,{p1},{p2})\r\n", lines), kQuit}));
    Client client;
    ASSERT_TRUE(client.connect(server)) << client.errors();
    const auto names = client.session.directoryContentsAtPath(QStringLiteral("/d"));
    // Asserted because the next line reads through the optional, which is empty when the listing
    // failed.
    ASSERT_TRUE(names) << client.errors();
    // The names keep the order in which the server sent them.
    EXPECT_EQ(*names, (QStringList{"Folder One", "file.txt", "link", "null", "last without end"}));
    client.session.close();
    EXPECT_TRUE(server.faults().isEmpty()) << server.faults().join('\n').toStdString();
}

TEST(FtpSessionOdd, AnEndlessLineOrSilenceEndsWithinTheTimeOut)
{
    {
        SCOPED_TRACE("a greeting line that never ends");
        // Far more than the reply reader keeps: the session must give up on its bound, not
        // read on until the server stops.
        FakeFtpServer server({send("220 "), {Step::Flood, {}, qsizetype(256) << 20}});
        Client client(5);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(client.connect(server));
        EXPECT_FALSE(client.recorder.errors.isEmpty());
        // Under the time-out of 5 seconds, so it was the bound that ended the attempt and not the
        // clock.
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_LT(server.flooded(), qsizetype(256) << 20) << "the session read the whole flood";
    }
    {
        SCOPED_TRACE("a server that stops answering after PASS");
        // The last reply is open in two ways: its dash announces more lines, and the line itself
        // has no end. Hold then leaves the session waiting.
        FakeFtpServer server({send("220 Ready\r\n"), expect("USER bob"), send("331 Password\r\n"), expect("PASS secret"),
                              send("230-Half a reply"), {Step::Hold, {}}});
        Client client(1);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(client.connect(server));
        EXPECT_FALSE(client.recorder.errors.isEmpty()) << "a time-out is reported";
        // The time-out is 1 second; the rest is room for a slow machine.
        EXPECT_LT(clock.elapsed(), 4000);
    }
}

TEST(FtpSessionOdd, ASilentDataConnectionEndsWithinTheTimeOut)
{
    // The control connection has answered everything up to 150, so the wait that has to end is the
    // one on the data connection.
    FakeFtpServer server(script({login(),
                                 {expect("TYPE A"), send("200 ok\r\n"), expect("PASV"), {Step::Passive, "227 (127,0,0,1,{p1},{p2})\r\n"},
                                  expect("LIST /d"), send("150 Here\r\n"), {Step::DataHold, {}}}}));
    Client client(1);
    ASSERT_TRUE(client.connect(server)) << client.errors();
    QElapsedTimer clock;
    clock.start();
    // No list at all, which a caller can tell from the empty list of an empty folder.
    EXPECT_EQ(client.session.directoryContentsAtPath(QStringLiteral("/d")), std::nullopt);
    EXPECT_FALSE(client.recorder.errors.isEmpty()) << "a time-out is reported";
    EXPECT_LT(clock.elapsed(), 4000);
    // The reply that ends the transfer may still arrive. On a connection kept open it would be
    // read as the answer to the next command, so the session gives the connection up.
    EXPECT_FALSE(client.session.isConnected()) << "the transfer's last reply is still to come";
    // There is no QUIT in the script: closing a session that has already let go of its connection
    // must send nothing.
    client.session.close();
    EXPECT_TRUE(server.faults().isEmpty()) << server.faults().join('\n').toStdString();
}

TEST(FtpSessionOdd, AReplyTooLateIsNeverTakenForTheNextCommands)
{
    // The late "250" answers the first DELE; a session that went on would take it as the
    // second's and say a file was removed that never was.
    FakeFtpServer server(script({login(), {expect("DELE a"), {Step::Pause, {}, 1500}, send("250 a removed\r\n")}}));
    Client client(0.5);
    ASSERT_TRUE(client.connect(server)) << client.errors();
    EXPECT_FALSE(client.session.removeFileAtPath(QStringLiteral("a")));
    EXPECT_FALSE(client.recorder.errors.isEmpty()) << "a time-out is reported";
    EXPECT_FALSE(client.session.isConnected());
    // With the half second already waited this makes about 2 seconds, so the late 250 has had its
    // time to be sent before the second DELE is tried.
    QThread::msleep(1500);
    // Fails for want of a connection; a success here could only come from the reply to "a".
    EXPECT_FALSE(client.session.removeFileAtPath(QStringLiteral("b")));
    client.session.close();
    EXPECT_TRUE(server.faults().isEmpty()) << server.faults().join('\n').toStdString();
}

TEST(FtpSessionOdd, NamesGoOnTheWireInTheAccountsSingleByteEncoding)
{
    // "é" is the one byte E9 in Latin-1. In UTF-8 it would be C3 A9, and the lines the script
    // expects would not match.
    const QByteArray cafe = "caf\xe9";
    // The name passes both ways: as an argument to MKD and CWD, inside the quotes of the 257
    // replies, and in a listing line on the data connection.
    FakeFtpServer server(script({login(),
                                 {expect("MKD " + cafe), sendBytes("257 \"/" + cafe + "\" created\r\n"), expect("CWD " + cafe),
                                  send("250 ok\r\n"), expect("PWD"), sendBytes("257 \"/" + cafe + "\"\r\n")},
                                 listing("227 (127,0,0,1,{p1},{p2})\r\n", "-rw-r--r-- 1 u g 5 Jan 22 2010 " + cafe + "\r\n"),
                                 kQuit}));
    Client client;
    // Set before connecting, so the answer is in place whenever the session asks for it.
    client.recorder.encoding = foundation::ISOLatin1StringEncoding;
    ASSERT_TRUE(client.connect(server)) << client.errors();
    EXPECT_TRUE(client.session.createDirectoryAtPath(QStringLiteral("café"))) << client.errors();
    EXPECT_TRUE(client.session.changeDirectoryAtPath(QStringLiteral("café"))) << client.errors();
    // The path is the quoted part of the 257 reply, turned from Latin-1 back into text.
    EXPECT_EQ(client.session.currentDirectoryPath(), QStringLiteral("/café"));
    EXPECT_EQ(client.session.directoryContentsAtPath(QStringLiteral("/d")), QStringList{QStringLiteral("café")}) << client.errors();
    // A name Latin-1 cannot carry fails before any byte of it leaves (the server would take a
    // stray command for its QUIT and record a fault).
    client.recorder.errors.clear();
    EXPECT_FALSE(client.session.removeFileAtPath(QStringLiteral("日本")));
    // Compared as a whole list: exactly one report, and it names the command that could not be
    // sent.
    EXPECT_EQ(client.recorder.errors, QStringList{QStringLiteral("DELE command failed")});
    // The connection is still good after that failure, so QUIT goes out as the very next line the
    // server sees.
    client.session.close();
    EXPECT_TRUE(server.faults().isEmpty()) << server.faults().join('\n').toStdString();
}
