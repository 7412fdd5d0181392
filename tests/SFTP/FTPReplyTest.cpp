/*
 * Checks how FTP control replies are put together from bytes, both as a stream and line by line.
 * The helpers append bytes to a reader and drain it after every append, turning replies and errors
 * into one ordered list of strings that tables can state. Most streams run whole and byte by byte,
 * and both ways must agree. Further tests push lines and replies past their bounds, call the line
 * parser directly and check which command arguments are refused.
 */
#include "SFTP/FTPReply.h"

#include <gtest/gtest.h>

namespace {

using ftp::FtpReplyReader;

// What a reader gives for the bytes: "226" for a reply, "!message" for an error, in order.
struct Taken {
    QStringList results;
    // Filled for replies only, so after an error its indexes no longer match those of `results`.
    QList<QByteArray> replyBytes;
    // Bytes the reader still holds once everything complete has been taken.
    qsizetype pending = 0;
};

// One append can complete several replies, so the reader is asked until it has nothing ready. The
// outer optional says whether there is a result, the inner expected whether it is a reply or an
// error; an error does not end the loop, because replies may follow it.
void drain(FtpReplyReader& reader, Taken& taken)
{
    while (auto reply = reader.takeReply()) {
        if (*reply) {
            taken.results.append(QString::number((*reply)->code));
            taken.replyBytes.append((*reply)->bytes);
        } else {
            taken.results.append(u'!' + reply->error().message);
        }
    }
}

Taken readAtOnce(const QByteArray& bytes)
{
    FtpReplyReader reader;
    Taken taken;
    reader.append(bytes);
    drain(reader, taken);
    taken.pending = reader.pendingBytes();
    return taken;
}

Taken readByteByByte(const QByteArray& bytes)
{
    FtpReplyReader reader;
    Taken taken;
    for (char c : bytes) {
        // The view points at the loop variable, which the next round overwrites, so it is good
        // only during this call.
        reader.append(QByteArrayView(&c, 1));
        drain(reader, taken);
    }
    taken.pending = reader.pendingBytes();
    return taken;
}

struct ReplyCase {
    const char* what;
    QByteArray bytes;
    QStringList results;
};

// The "!" is the mark drain() puts before an error message.
const QString kUnparsable = QStringLiteral("!Unable to parse response");

TEST(FTPReply, RepliesAreTheSameAtOnceAndByteByByte)
{
    // The first line with a code decides how later lines are read. Once "250-" has opened a reply,
    // "2x0 odd" is mere text; with no reply open, "2a0 nope" is an error, and reading goes on at
    // the next line. An open reply ends at any line with a code and a blank, even another code:
    // "220-hello" then "221 bye" gives 221.
    const QList<ReplyCase> cases = {
        {"single line", "220 (vsFTPd 3.0.3)\r\n", {"220"}},
        {"LF without CR", "230 Login successful.\n", {"230"}},
        {"multi-line greeting with a plain text line (proftpd style)",
         "220-Welcome to the archive\r\n   plain text, no code\r\n220-More\r\n220 Ready\r\n", {"220"}},
        {"pyftpdlib FEAT-like reply with text lines", "211-Features supported:\r\n EPRT\r\n MDTM\r\n211 End FEAT.\r\n", {"211"}},
        {"a text line inside a reply that looks like garbage is skipped", "250-Listing\r\nxyz\r\n2x0 odd\r\n250 Done\r\n", {"250"}},
        {"two replies back to back", "331 Please specify the password.\r\n230 Login successful.\r\n", {"331", "230"}},
        {"empty line and bare code decide nothing", "\r\n150\r\n226 Transfer complete.\r\n", {"226"}},
        {"four-digit code", "2200 hello\r\n", {kUnparsable}},
        {"letter in the code before any code", "2a0 nope\r\n220 fine\r\n", {kUnparsable, "220"}},
        {"fifth byte no blank or dash", "220x\r\n", {kUnparsable}},
        {"CR inside the code is not a line end", "22\r0 x\r\n", {kUnparsable}},
        {"short garbage", "ab\r\n", {kUnparsable}},
        {"code ending a reply that began with another", "220-hello\r\n221 bye\r\n", {"221"}},
        {"incomplete reply waits", "220-hello\r\n220 almost", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Taken once = readAtOnce(c.bytes);
        EXPECT_EQ(once.results, c.results);
        const Taken byByte = readByteByByte(c.bytes);
        EXPECT_EQ(byByte.results, once.results);
        EXPECT_EQ(byByte.replyBytes, once.replyBytes);
        // The incomplete case gives no results either way, so only this comparison shows that both
        // readers still hold the same bytes.
        EXPECT_EQ(byByte.pending, once.pending);
    }
}

TEST(FTPReply, ReplyBytesHoldEveryLineOfTheReply)
{
    const QByteArray greeting = "220-Welcome\r\ntext\r\n220 Ready\r\n";
    const Taken taken = readAtOnce(greeting + "331 Password\r\n");
    ASSERT_EQ(taken.replyBytes.size(), 2);
    // The plain text line and the line ends belong to the reply, and the 331 that came in the same
    // append does not.
    EXPECT_EQ(taken.replyBytes[0], greeting);
    EXPECT_EQ(taken.replyBytes[1], "331 Password\r\n");
}

TEST(FTPReply, LineWithoutEndIsBoundedAndTheReaderRecovers)
{
    // A server that never ends its line must not make the reader grow without end.
    FtpReplyReader reader;
    const QByteArray chunk(4096, 'x');
    std::optional<std::expected<ftp::FtpReply, ftp::FtpError>> result;
    qsizetype sent = 0;
    // The limit of four times the bound lets the test fail rather than run forever if no error
    // ever comes.
    while (!result && sent < 4 * FtpReplyReader::maxLineBytes) {
        reader.append(chunk);
        sent += chunk.size();
        result = reader.takeReply();
        // A bound can only be checked after a chunk is in, so up to one chunk more than the bound
        // is allowed.
        EXPECT_LE(reader.pendingBytes(), FtpReplyReader::maxLineBytes + chunk.size());
    }
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(*result);
    EXPECT_TRUE(result->error().message.contains(u"longer than"));

    // The rest of the overlong line goes, however long; the reply after it reads.
    for (int i = 0; i < 40; ++i) {
        reader.append(chunk);
        EXPECT_FALSE(reader.takeReply().has_value());
        // After the error the reader drops the rest of the line as it arrives: 40 chunks of 4096
        // bytes leave nothing behind.
        EXPECT_EQ(reader.pendingBytes(), 0);
    }
    // "tail" still belongs to the overlong line. Its LF ends the dropping, and 226 is the first
    // line read normally again.
    reader.append("tail\r\n226 Done\r\n");
    const auto next = reader.takeReply();
    ASSERT_TRUE(next && *next);
    EXPECT_EQ((*next)->code, 226u);
}

TEST(FTPReply, OverlongLineAndEndlessReplyGiveTheSameErrorsAtOnceAndByteByByte)
{
    // The four bytes of "220 " put the line over the bound even before its CR LF is counted.
    const QByteArray longLine = "220 " + QByteArray(FtpReplyReader::maxLineBytes, 'y') + "\r\n230 ok\r\n";
    const Taken once = readAtOnce(longLine);
    ASSERT_EQ(once.results.size(), 2);
    EXPECT_TRUE(once.results[0].startsWith(u'!'));
    EXPECT_EQ(once.results[1], "230");
    EXPECT_EQ(readByteByByte(longLine).results, once.results);

    // A reply that keeps announcing more lines is cut at its bound too.
    QByteArray endless = "250-start\r\n";
    // Each of these lines has 1006 bytes. The error expected below names the reply, so it is the
    // sum of the lines that goes over, not one line.
    const QByteArray more = "250-" + QByteArray(1000, 'z') + "\r\n";
    while (endless.size() <= FtpReplyReader::maxReplyBytes)
        endless += more;
    endless += "250 end\r\n";
    const Taken cut = readAtOnce(endless);
    ASSERT_FALSE(cut.results.isEmpty());
    EXPECT_TRUE(cut.results.front().contains(u"reply longer than"));
}

TEST(FTPReply, ParseLineIsAtEndGivesTheCodeOfEachLine)
{
    struct LineCase {
        QByteArray line;
        bool atEnd;
        std::optional<unsigned> code;
        bool error;
    };
    // A line ends a reply only with three digits and a blank. Too short a line or a bare code is
    // neither an end nor an error, while a fourth digit, a letter in the code or a CR without LF
    // after it is an error.
    const QList<LineCase> cases = {
        {"226 Done\r\n", true, 226, false},
        {"220-Hello\r\n", false, 220, false},
        {"007 odd but three digits\n", true, 7, false},
        {"\r\n", false, std::nullopt, false},
        {"123\r\n", false, std::nullopt, false},
        {"12\r\n", false, std::nullopt, false},
        {"1234 x\r\n", false, std::nullopt, true},
        {"1x3 x\r\n", false, std::nullopt, true},
        {"123\rX\n", false, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // Starts at a code no case expects, so the test notices if a line without a code leaves
        // the old value standing.
        std::optional<unsigned> code = 999;
        std::optional<ftp::FtpError> error;
        EXPECT_EQ(ftp::parseLineIsAtEnd(c.line, code, error), c.atEnd);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(error.has_value(), c.error);
    }
}

TEST(FTPReply, CommandArgumentsWithLineBreaksOrNulAreRefused)
{
    EXPECT_TRUE(ftp::checkCommandArgument(QStringLiteral("/pub/a file.txt")).has_value());
    EXPECT_TRUE(ftp::checkCommandArgument(QStringLiteral("ünïcode ✓")).has_value());
    // The control connection carries one command per line, so a line break in a name would start a
    // second command: "a" followed by "DELE other".
    for (const QString& bad : {QStringLiteral("a\r\nDELE other"), QStringLiteral("a\nb"), QStringLiteral("a\rb"),
                               QString(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"))}) {
        const auto checked = ftp::checkCommandArgument(bad);
        ASSERT_FALSE(checked.has_value());
        EXPECT_FALSE(checked.error().message.isEmpty());
    }
}

} // namespace
