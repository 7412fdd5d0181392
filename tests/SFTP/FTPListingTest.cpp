/*
 * Checks the FTP listing parser on server lines written into the tests, with no network involved.
 * Tables hold raw listing bytes beside the expected entries; list() drives a parser through
 * append, takeEntries and finish and gathers entries and problem messages for comparison. Running
 * the same bytes whole and in small pieces shows that the place where a read happens to end
 * changes nothing. The parses share kNow as the present, since many listing dates name no year.
 * Other tests cover name encodings, the bytes consumed per line, overlong lines and names that
 * must not become path components.
 */
#include "SFTP/FTPListing.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace ftp {
// Entries in gtest messages field by field.
void PrintTo(const FtpResource& e, std::ostream* os)
{
    *os << "{" << e.name.toStdString() << " type " << e.type << " mode " << (e.mode ? int(*e.mode) : -1) << " size "
        << (e.size ? *e.size : -1) << " date " << (e.modDate ? e.modDate->toString(Qt::ISODate).toStdString() : "-")
        << " link " << e.link.toStdString() << " owner " << e.owner.toStdString() << " group " << e.group.toStdString()
        << "}";
}
} // namespace ftp

namespace {

using namespace ftp;

// A fixed present keeps the results independent of the clock. A date without a year takes the
// latest year that does not put it ahead of this moment: Dec 18 04:54 is in 2026, but Dec 20 10:00
// falls in 2025.
const QDateTime kNow(QDate(2026, 12, 18), QTime(5, 0), QTimeZone::utc());

// Midnight is the default because a line that gives a year has no time of day: "Jan 01  2020" is
// expected as 2020-01-01 00:00.
QDateTime utc(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc());
}

// Fills every field a Unix line can give. An empty group stands for a server that sends none, and
// an empty link for anything but a symbolic link.
FtpResource unixEntry(const QString& name, int type, quint32 mode, qint64 size, const QDateTime& date,
                      const QString& owner, const QString& group, const QString& link = {})
{
    FtpResource e;
    e.name = name;
    e.type = type;
    e.mode = mode;
    e.size = size;
    e.modDate = date;
    e.owner = owner;
    e.group = group;
    e.link = link;
    return e;
}

// DOS lines carry no mode, owner, group or link, so those stay at their defaults. A folder has no
// size at all, which differs from a file of size 0.
FtpResource dosEntry(const QString& name, int type, std::optional<qint64> size, const QDateTime& date)
{
    FtpResource e;
    e.name = name;
    e.type = type;
    e.size = size;
    e.modDate = date;
    return e;
}

struct Listed {
    QList<FtpResource> entries;
    QStringList problems;
};

// Feeds the bytes in pieces of `chunk` bytes, as a data connection might deliver them. `chunk`
// must be above zero when there are bytes, or the loop never advances.
Listed list(const QByteArray& bytes, quint32 encoding, qsizetype chunk)
{
    FtpListingParser parser(encoding, kNow);
    Listed listed;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        // The last piece may be shorter, and sliced() must stay within the bytes: 10 bytes in
        // chunks of 4 go in as 4, 4 and 2.
        parser.append(QByteArrayView(bytes).sliced(at, std::min(chunk, bytes.size() - at)));
        listed.entries += parser.takeEntries();
    }
    // Only finish() tells the parser that a last line without a line end is complete, so entries
    // have to be taken once more after it. The "kept" line of the garbage case comes out here.
    parser.finish();
    listed.entries += parser.takeEntries();
    for (const auto& p : parser.problems())
        listed.problems.append(p.message);
    return listed;
}


// The folder both real servers listed: a name with blanks around it, a UTF-8 name, a link to
// it, a set-user-id file from 2020, a pipe and a folder.
QList<FtpResource> sampleFolder(const QString& owner)
{
    // Six minutes before kNow, so the lines without a year belong to 2026.
    const QDateTime listed = utc(2026, 12, 18, 4, 54);
    return {unixEntry(" two blanks ", FtpResourceTypeFile, 0644, 1, listed, owner, owner),
            unixEntry(QStringLiteral("café.txt"), FtpResourceTypeFile, 0644, 5, listed, owner, owner),
            unixEntry("current", FtpResourceTypeLink, 0777, 9, listed, owner, owner, QStringLiteral("café.txt")),
            unixEntry("old.bin", FtpResourceTypeFile, 04755, 0, utc(2020, 1, 1), owner, owner),
            unixEntry("pipe", FtpResourceTypeFifo, 0644, 0, listed, owner, owner),
            unixEntry("sub dir", FtpResourceTypeFolder, 0755, 4096, listed, owner, owner)};
}

struct ListingCase {
    const char* server;
    QByteArray bytes;
    QList<FtpResource> entries;
};

TEST(FTPListing, RealServerLinesGiveTheirEntriesAtOnceAndByteByByte)
{
    // Modes are octal with the special bits in front: "rwxr-sr-t" is 0755 plus 02000 and 01000, so
    // 03755, while the capital S in "rwSr--r--" sets 04000 without the execute bit, so 04644. An
    // arrow splits off a target only on a link line; on a plain file it belongs to the name.
    // 5368709120 is 5 * 2^30, too large for 32 bits. In DOS times 12:00AM is 00:00 and 12:30PM
    // stays 12:30, and the two-digit years 99 and 26 mean 1999 and 2026.
    const QList<ListingCase> cases = {
        // Both listed the same folder; the lines are as the servers sent them.
        {"vsftpd 3.0.3",
         "-rw-r--r--    1 0        0               1 Dec 18 04:54  two blanks \r\n"
         "-rw-r--r--    1 0        0               5 Dec 18 04:54 caf\xc3\xa9.txt\r\n"
         "lrwxrwxrwx    1 0        0               9 Dec 18 04:54 current -> caf\xc3\xa9.txt\r\n"
         "-rwsr-xr-x    1 0        0               0 Jan 01  2020 old.bin\r\n"
         "prw-r--r--    1 0        0               0 Dec 18 04:54 pipe\r\n"
         "drwxr-xr-x    2 0        0            4096 Dec 18 04:54 sub dir\r\n",
         sampleFolder("0")},
        {"pyftpdlib 1.5.7",
         "-rw-r--r--   1 root     root            1 Dec 18 04:54  two blanks \r\n"
         "-rw-r--r--   1 root     root            5 Dec 18 04:54 caf\xc3\xa9.txt\r\n"
         "lrwxrwxrwx   1 root     root            9 Dec 18 04:54 current -> caf\xc3\xa9.txt\r\n"
         "-rwsr-xr-x   1 root     root            0 Jan 01  2020 old.bin\r\n"
         "prw-r--r--   1 root     root            0 Dec 18 04:54 pipe\r\n"
         "drwxr-xr-x   2 root     root         4096 Dec 18 04:54 sub dir\r\n",
         sampleFolder("root")},
        {"a server with 64-bit sizes and a date ahead of the year",
         "-rw-r--r--    1 1000     1000      5368709120 Mar 03  2024 big.iso\r\n"
         "-rw-r--r--    1 1000     1000      12 Dec 20 10:00 tool\r\n",
         {unixEntry("big.iso", FtpResourceTypeFile, 0644, 5368709120LL, utc(2024, 3, 3), "1000", "1000"),
          // December 20th would be ahead of now: it is last year's.
          unixEntry("tool", FtpResourceTypeFile, 0644, 12, utc(2025, 12, 20, 10, 0), "1000", "1000")}},
        {"proftpd (day padded with a blank, block total, ACL mark)",
         "total 12\r\n"
         "drwxr-sr-t   2 alice    staff        4096 Jan  1  2020 shared\r\n"
         "-rwSr--r--+  1 alice    staff           0 Jun  3 12:34 a -> b\r\n",
         {unixEntry("shared", FtpResourceTypeFolder, 03755, 4096, utc(2020, 1, 1), "alice", "staff"),
          unixEntry("a -> b", FtpResourceTypeFile, 04644, 0, utc(2026, 6, 3, 12, 34), "alice", "staff")}},
        {"a server without links count or group",
         "-rw-r--r-- owner 77 Feb 02 2021 file name\n",
         {unixEntry("file name", FtpResourceTypeFile, 0644, 77, utc(2021, 2, 2), "owner", "")}},
        {"DOS style",
         "12-18-26  04:50AM       <DIR>          My Documents\r\n"
         "01-02-2025  11:07PM                12345 report final.pdf\r\n"
         "06-30-99  12:00AM                    0 midnight\r\n"
         "07-04-21  12:30PM                    1 noon\r\n"
         "10-05-2024  17:45       <DIR>          logs\r\n",
         {dosEntry("My Documents", FtpResourceTypeFolder, std::nullopt, utc(2026, 12, 18, 4, 50)),
          dosEntry("report final.pdf", FtpResourceTypeFile, 12345, utc(2025, 1, 2, 23, 7)),
          dosEntry("midnight", FtpResourceTypeFile, 0, utc(1999, 6, 30, 0, 0)),
          dosEntry("noon", FtpResourceTypeFile, 1, utc(2021, 7, 4, 12, 30)),
          dosEntry("logs", FtpResourceTypeFolder, std::nullopt, utc(2024, 10, 5, 17, 45))}},
        {"garbage lines are skipped",
         "This is not a listing\r\n"
         "\r\n"
         "-rw-r--r-- 1 a b notanumber Dec 18 04:50 x\r\n"
         "-rw-r--r-- 1 a b 12 Dec 18 04:50\r\n"
         "zrw-r--r-- 1 a b 12 Dec 18 04:50 bad type\r\n"
         "-rwxrwxrwq 1 a b 12 Dec 18 04:50 bad mode\r\n"
         "13-45-26  04:50AM <DIR> bad date\r\n"
         "-rw-r--r-- 1 a b 3 Dec 18 04:50 kept",
         {unixEntry("kept", FtpResourceTypeFile, 0644, 3, utc(2026, 12, 18, 4, 50), "a", "b")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        const Listed once = list(c.bytes, FtpDefaultEncoding, c.bytes.size());
        EXPECT_EQ(once.entries, c.entries);
        // Lines that are no listing are passed over silently; they are not reported as problems.
        // The garbage case relies on this.
        EXPECT_TRUE(once.problems.isEmpty()) << once.problems.join(u'\n').toStdString();
        // One byte at a time puts a break at every possible place, including between CR and LF and
        // inside the two bytes of "é".
        const Listed byByte = list(c.bytes, FtpDefaultEncoding, 1);
        EXPECT_EQ(byByte.entries, once.entries);
        EXPECT_EQ(byByte.problems, once.problems);
    }
}

TEST(FTPListing, NamesAreReadInTheAccountEncoding)
{
    // The same name in two encodings: "é" is C3 A9 in UTF-8 and the single byte E9 in Latin-1. E9
    // followed by CR is not valid UTF-8.
    const QByteArray utf8 = "-rw-r--r-- 1 a b 1 Dec 18 04:50 caf\xc3\xa9\r\n";
    const QByteArray latin = "-rw-r--r-- 1 a b 1 Dec 18 04:50 caf\xe9\r\n";
    struct EncodingCase {
        const char* what;
        QByteArray bytes;
        quint32 encoding;
        QString name; // empty: refused as undecodable
    };
    // Only the default encoding falls back when the bytes are not UTF-8, and then E9 reads as "È".
    // An account set to UTF-8 refuses such a name instead of guessing. A single-byte account takes
    // every byte as one letter, so C3 A9 becomes two.
    const QList<EncodingCase> cases = {
        {"default, UTF-8 bytes", utf8, FtpDefaultEncoding, QStringLiteral("café")},
        {"default, bytes that are not UTF-8 read as Mac OS Roman", latin, FtpDefaultEncoding, QStringLiteral("cafÈ")},
        {"UTF-8 account", utf8, 4, QStringLiteral("café")},
        {"UTF-8 account, bytes that are not UTF-8", latin, 4, {}},
        {"Windows Latin 1 account", latin, 12, QStringLiteral("café")},
        {"Windows Latin 1 account reads UTF-8 bytes as two letters", utf8, 12, QStringLiteral("cafÃ©")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Listed listed = list(c.bytes, c.encoding, c.bytes.size());
        if (c.name.isEmpty()) {
            EXPECT_TRUE(listed.entries.isEmpty());
            // The size is asserted before the first element is read, since a failed EXPECT would
            // go on and index an empty list.
            ASSERT_EQ(listed.problems.size(), 1);
            EXPECT_TRUE(listed.problems[0].contains(u"UTF-8")) << listed.problems[0].toStdString();
        } else {
            ASSERT_EQ(listed.entries.size(), 1);
            EXPECT_EQ(listed.entries[0].name, c.name);
            EXPECT_TRUE(listed.problems.isEmpty());
        }
    }
}

TEST(FTPListing, LineByLineConsumesOnlyWholeLines)
{
    const QByteArray bytes = "total 4\r\n-rw-r--r-- 1 a b 1 Dec 18 04:50 x\r\n-rw-r--r-- 1 a b 1 Dec 18 04:5";
    const ParsedListingLine total = createParsedResourceListing(bytes, FtpDefaultEncoding, kNow);
    // "total 4" and its CR LF make 9 bytes. A line that gives no entry is still consumed, so a
    // caller can step over it.
    EXPECT_EQ(total.consumed, 9);
    EXPECT_FALSE(total.entry);
    const ParsedListingLine x = createParsedResourceListing(QByteArrayView(bytes).sliced(9), FtpDefaultEncoding, kNow);
    ASSERT_TRUE(x.entry);
    EXPECT_EQ(x.entry->name, "x");
    // The second line has 35 bytes, so the rest begins at byte 44 and holds the 30 bytes of the
    // unfinished line.
    const QByteArrayView rest = QByteArrayView(bytes).sliced(9 + x.consumed);
    // Zero consumed means that more data is needed; a caller that looped on it without adding
    // bytes would never end.
    EXPECT_EQ(createParsedResourceListing(rest, FtpDefaultEncoding, kNow).consumed, 0);
    // At the end of the data the last line counts without its line end.
    const ParsedListingLine last = createParsedResourceListing(rest, FtpDefaultEncoding, kNow, true);
    EXPECT_EQ(last.consumed, rest.size());
    EXPECT_FALSE(last.entry); // "04:5" is no time
}

TEST(FTPListing, OverlongLineIsReportedAndDroppedWithoutHoldingIt)
{
    QByteArray bytes = "-rw-r--r-- 1 a b 1 Dec 18 04:50 before\r\n";
    // The name alone is three times the bound, so the line runs over it well before its end
    // arrives.
    bytes += "-rw-r--r-- 1 a b 1 Dec 18 04:50 " + QByteArray(3 * FtpListingParser::maxLineBytes, 'n') + "\r\n";
    bytes += "-rw-r--r-- 1 a b 1 Dec 18 04:50 after\r\n";
    // The overlong line must give exactly one problem whether it comes in one append or in
    // thousands, and the lines on both sides of it must survive.
    for (qsizetype chunk : {bytes.size(), qsizetype(4096), qsizetype(1)}) {
        SCOPED_TRACE(chunk);
        const Listed listed = list(bytes, FtpDefaultEncoding, chunk);
        ASSERT_EQ(listed.entries.size(), 2);
        EXPECT_EQ(listed.entries[0].name, "before");
        EXPECT_EQ(listed.entries[1].name, "after");
        ASSERT_EQ(listed.problems.size(), 1);
        EXPECT_TRUE(listed.problems[0].contains(u"longer than"));
    }
}

TEST(FTPListing, NamesThatWouldNameAnotherPlaceAreRefused)
{
    // The parser lists what the server sent; the names are refused where they become paths.
    static const char raw[] = "12-18-26  04:50AM       <DIR>          ..\r\n"
                             "-rw-r--r-- 1 a b 1 Dec 18 04:50 .\r\n"
                             "-rw-r--r-- 1 a b 1 Dec 18 04:50 ../../etc/passwd\r\n"
                             "-rw-r--r-- 1 a b 1 Dec 18 04:50 nul\0byte\r\n"
                             "-rw-r--r-- 1 a b 1 Dec 18 04:50 ..hidden\r\n";
    // The length is given because one name holds a NUL; reading `raw` as a C string would stop
    // there and lose the last line. The 1 taken off is the closing NUL of the literal.
    const QByteArray bytes(raw, sizeof raw - 1);
    const Listed listed = list(bytes, FtpDefaultEncoding, bytes.size());
    ASSERT_EQ(listed.entries.size(), 5);
    // The first four are the parent folder, the folder itself, a name with slashes and one with a
    // NUL. The fifth only starts with two dots and is an ordinary name, so a check on the prefix
    // would be too strict.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(listed.entries[i].name.toStdString());
        const auto component = pathComponentForName(listed.entries[i].name);
        ASSERT_FALSE(component.has_value());
        EXPECT_FALSE(component.error().message.isEmpty());
    }
    EXPECT_EQ(pathComponentForName(listed.entries[4].name), QStringLiteral("..hidden"));
    EXPECT_FALSE(pathComponentForName(QString()).has_value());
}

} // namespace
