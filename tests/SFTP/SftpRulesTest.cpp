// The SFTP browsers' rules and the backend's addresses, without a server.
#include "SFTP/FLXSSHSession.h"
#include "SFTP/SftpBackend.h"
#include "SFTP/SftpHostFingerprints.h"
#include "SFTP/SftpRules.h"
#include "platform/foundation/Paths.h"
#include "support/TestHome.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <random>

using remote::Entry;

namespace {

// Fills in just what the comparisons look at. A size or date left out is an empty string, which
// stands for a row that has none; the mode stays unset.
Entry entry(const char* href, const char* size = "", const char* date = "")
{
    Entry e;
    e.href = QString::fromUtf8(href);
    e.contentLength = QString::fromUtf8(size);
    e.lastModified = QString::fromUtf8(date);
    return e;
}

// Sorts its own copy, turning the three-way result into the less-than that std::sort needs.
// std::sort doesn't keep the order of equal items, so a comparison that left two different rows
// equal could give varying results.
QStringList sortedNames(QList<Entry> entries, remote::EntryComparison compare)
{
    std::sort(entries.begin(), entries.end(), [compare](const Entry& a, const Entry& b) { return compare(a, b) < 0; });
    QStringList names;
    for (const Entry& e : entries)
        names << e.href;
    return names;
}

} // namespace

TEST(SftpRulesTest, AddressTextsBecomeSftpUrlsWithTheirTextAsPlainNames)
{
    const struct {
        const char* text;
        const char* host; // nullptr: no URL
        const char* path;
        int port;
    } cases[] = {
        {" \thost.example/a b\t ", "host.example", "/a b", -1},
        {"host.example", "host.example", "/", -1},
        {"SFTP://Host.example/Docs/", "host.example", "/Docs", -1},
        {"sftp://alice@host:2222/dir//", "host", "/dir", 2222},
        {"sftp://host/100%/%41%2F", "host", "/100%/%41%2F", -1},
        {"sftp://host/a#b?c=d", "host", "/a#b?c=d", -1},
        {"sftp://host/caf\xc3\xa9", "host", "/caf\xc3\xa9", -1},
        {"", nullptr, nullptr, 0},
        {" \t ", nullptr, nullptr, 0},
        {"ftp://host/x", nullptr, nullptr, 0},
        {"http://host/x", nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QUrl> url = sftp::smartURLForString(QString::fromUtf8(c.text));
        // A null host marks the texts that must be refused, by the path lookup as well as by the
        // URL builder.
        if (!c.host) {
            EXPECT_FALSE(url);
            EXPECT_FALSE(sftp::serverPathOf(QString::fromUtf8(c.text)));
            continue;
        }
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme(), "sftp");
        // Host names come back in lower case, so "Host.example" is expected as "host.example"; the
        // path keeps its case.
        EXPECT_EQ(url->host(), QString::fromUtf8(c.host));
        // QUrl reports -1 when the text names no port; no default is filled in.
        EXPECT_EQ(url->port(), c.port);
        EXPECT_EQ(sftp::serverPath(*url), QString::fromUtf8(c.path));
        EXPECT_EQ(sftp::serverPathOf(QString::fromUtf8(c.text)), QString::fromUtf8(c.path));
        EXPECT_EQ(sftp::hostOf(QString::fromUtf8(c.text)), QString::fromUtf8(c.host));
    }
    // A URL without a host names no server path.
    EXPECT_FALSE(sftp::serverPathOf(QStringLiteral("sftp:///etc")));
    EXPECT_EQ(sftp::hostOf(QStringLiteral("ftp://host/")), QString());
}

// A type letter, nine permission letters and a space. Set-id and sticky bits take the place of an
// execute letter, small if execute is set too and capital if not: 0104755 gives "rws" for the
// owner, 0104644 gives "rwS". A mode without type bits starts with "?", and no mode at all gives
// eleven question marks.
TEST(SftpRulesTest, ModesReadAsListingsShowThem)
{
    const struct {
        std::optional<quint32> mode;
        const char* text;
    } cases[] = {
        {0100644, "-rw-r--r-- "}, {040755, "drwxr-xr-x "}, {0120777, "lrwxrwxrwx "}, {0104755, "-rwsr-xr-x "},
        {0104644, "-rwSr--r-- "}, {0102750, "-rwxr-s--- "}, {0102640, "-rw-r-S--- "}, {041777, "drwxrwxrwt "},
        {041776, "drwxrwxrwT "},  {020620, "crw--w---- "},  {060660, "brw-rw---- "},  {010600, "prw------- "},
        {0140755, "srwxr-xr-x "}, {0644, "?rw-r--r-- "},    {std::nullopt, "???????????"},
    };
    for (const auto& c : cases) {
        const QString text = sftp::permissionText(c.mode);
        EXPECT_EQ(text, c.text) << std::oct << c.mode.value_or(0);
        // Known or not, a mode takes the same width, so text after it lines up.
        EXPECT_EQ(text.size(), 11);
    }
    // The mode alone doesn't decide: 040755 is a folder with 4 as the first argument but not with
    // 0, and 0100644 stays a file even with 15.
    EXPECT_TRUE(sftp::isDirectory(4, 040755));
    EXPECT_FALSE(sftp::isDirectory(0, 040755));
    EXPECT_FALSE(sftp::isDirectory(15, 0100644));
}

TEST(SftpRulesTest, EachSortKeyIsATotalOrderWhateverTheRowsArrivalOrder)
{
    // Full of near ties: names that differ only in case or in the ending slash, equal sizes, equal
    // dates, and rows with neither.
    const QList<Entry> rows = {
        entry("b.TXT", "10", "300"),   entry("a.txt", "10", "100"),  entry("B.txt", "2", "300"),
        entry("c", "", ""),            entry("a.txt/", "", "200"),   entry("..", "", ""),
        entry("z.pdf", "1000", "50"),  entry("y.Pdf", "99", "400"),
    };
    // Sizes and dates are compared as numbers: 2, 10, 99, 1000, where text order would put 1000
    // before 2. Rows without a size come first, in order of name.
    const struct {
        remote::EntryComparison compare;
        QStringList order;
    } keys[] = {
        {&sftp::sftpCompareName, {"..", "a.txt", "a.txt/", "B.txt", "b.TXT", "c", "y.Pdf", "z.pdf"}},
        // Extensions ignore case; no extension first; names decide among equals.
        {&sftp::sftpCompareType, {"..", "c", "y.Pdf", "z.pdf", "a.txt", "a.txt/", "B.txt", "b.TXT"}},
        {&sftp::sftpCompareSize, {"..", "a.txt/", "c", "B.txt", "a.txt", "b.TXT", "y.Pdf", "z.pdf"}},
        // Newest first; "..", which has no date of its own, ahead of all; an undated row last.
        {&sftp::sftpCompareDate, {"..", "y.Pdf", "B.txt", "b.TXT", "a.txt/", "a.txt", "z.pdf", "c"}},
    };
    // A fixed seed makes a failing round come back on the next run.
    std::mt19937 random(7);
    for (const auto& key : keys) {
        QList<Entry> shuffled = rows;
        for (int round = 0; round < 20; ++round) {
            std::shuffle(shuffled.begin(), shuffled.end(), random);
            ASSERT_EQ(sortedNames(shuffled, key.compare), key.order) << round;
        }
        // Swapping the arguments must flip the sign. The pairs include each row with itself, where
        // only zero equals its own negative.
        for (const Entry& a : rows)
            for (const Entry& b : rows)
                EXPECT_EQ(key.compare(a, b), -key.compare(b, a)) << a.href.toStdString() << " " << b.href.toStdString();
    }
}

TEST(SftpRulesTest, BackendAddressesAndComparisons)
{
    FLXSSHHostFingerprints fingerprints;
    // Holds a pointer to the fingerprints, which are declared first and so outlive it. The port is
    // 22, and the addresses below still keep the port they name.
    const SftpBackend backend(SftpAccount{QStringLiteral("alice"), QString(), 22}, &fingerprints);
    // Addresses are joined as plain text: "#" and spaces are not encoded, and a slash is added
    // only where the folder has none.
    EXPECT_EQ(backend.entryAddress("sftp://h/a b/", "c#d.txt"), "sftp://h/a b/c#d.txt");
    EXPECT_EQ(backend.entryAddress("sftp://h/a b", "sub/"), "sftp://h/a b/sub/");
    EXPECT_EQ(backend.folderAddress("sftp://h/a"), "sftp://h/a/");
    EXPECT_EQ(backend.folderAddress("sftp://h/a/"), "sftp://h/a/");

    const struct {
        const char* folder;
        std::optional<QString> parent;
    } parents[] = {
        {"sftp://h/", std::nullopt},
        {"sftp://h", std::nullopt},
        {"sftp://h:2222//", std::nullopt},
        {"sftp://h/a/", QStringLiteral("sftp://h/")},
        {"sftp://h:2222/a b/c%41/", QStringLiteral("sftp://h:2222/a b/")},
        {"sftp://h/a/b", QStringLiteral("sftp://h/a/")},
    };
    for (const auto& p : parents)
        EXPECT_EQ(backend.parentAddress(p.folder), p.parent) << p.folder;

    EXPECT_EQ(backend.folderComparison(remote::SortKey::Date), &sftp::sftpCompareDate);
    // Folders follow the date key only; for type and size they stay in order of name, while files
    // have a comparison for each key.
    for (const remote::SortKey key : {remote::SortKey::Name, remote::SortKey::Type, remote::SortKey::Size})
        EXPECT_EQ(backend.folderComparison(key), &sftp::sftpCompareName);
    EXPECT_EQ(backend.fileComparison(remote::SortKey::Date), &sftp::sftpCompareDate);
    EXPECT_EQ(backend.fileComparison(remote::SortKey::Name), &sftp::sftpCompareName);
    EXPECT_EQ(backend.fileComparison(remote::SortKey::Type), &sftp::sftpCompareType);
    EXPECT_EQ(backend.fileComparison(remote::SortKey::Size), &sftp::sftpCompareSize);
}

// Writes keys with one object and reads them with another on the same path, so what is found has
// come from the disk.
TEST(SftpRulesTest, HostKeysOutlastTheProgramInAnOwnerOnlyFile)
{
    QTemporaryDir folder;
    // The folder keys/ doesn't exist yet; remembering a key has to create it.
    const QString path = folder.filePath(QStringLiteral("keys/hosts.json"));
    const QByteArray first(16, '\x01');
    const QByteArray second(16, '\xfe');
    {
        FLXSSHHostFingerprints keys(path);
        // Hosts match whatever their case, and each port has its own key: the same host has first
        // at 22 and second at 2222.
        keys.remember(QStringLiteral("Host.Example"), 22, first);
        keys.remember(QStringLiteral("host.example"), 2222, second);
        keys.remember(QStringLiteral("gone"), 22, first);
        keys.forget(QStringLiteral("gone"), 22);
    }
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask takes in the set-id and sticky bits too, so exactly 0600 is accepted: read and
    // write for the owner, nothing for others.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    FLXSSHHostFingerprints reloaded(path);
    EXPECT_EQ(reloaded.fingerprintFor(QStringLiteral("host.example"), 22), first);
    EXPECT_EQ(reloaded.fingerprintFor(QStringLiteral("HOST.example"), 2222), second);
    EXPECT_EQ(reloaded.fingerprintFor(QStringLiteral("gone"), 22), std::nullopt);

    // Damaged files read as no keys (or only the whole ones), and the next change writes a sound one.
    const QByteArray damaged[] = {
        "{\"hosts\": [{\"host\": \"a\", \"port\": 22, \"md5\": \"0101",
        "\x00\xff garbage",
        "{\"hosts\": [{\"host\": \"a\", \"port\": 99999, \"md5\": \"01010101010101010101010101010101\"},"
        " {\"host\": \"b\", \"port\": 22, \"md5\": \"0101\"}, 7, {\"host\": \"c\", \"port\": 22,"
        " \"md5\": \"01010101010101010101010101010101\"}]}",
        "[1, 2, 3]",
    };
    // In the longest sample, host a has port 99999, beyond the 16 bits of a port number, and host
    // b has two bytes where a fingerprint has 16. Neither may be returned, and neither may stop
    // the reading or the next write.
    for (const QByteArray& bytes : damaged) {
        QFile file(path);
        // Truncating clears what the round before wrote, so each sample is alone in the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        FLXSSHHostFingerprints keys(path);
        EXPECT_EQ(keys.fingerprintFor(QStringLiteral("a"), 22), std::nullopt) << bytes.constData();
        EXPECT_EQ(keys.fingerprintFor(QStringLiteral("b"), 22), std::nullopt) << bytes.constData();
        keys.remember(QStringLiteral("d"), 22, second);
        // Read by a new object, which can know the key only from the rewritten file.
        EXPECT_EQ(FLXSSHHostFingerprints(path).fingerprintFor(QStringLiteral("d"), 22), second);
    }
    // The entry for c was in an earlier sample; the last round wrote "[1, 2, 3]" over the file,
    // and a list at the top level gives no hosts.
    EXPECT_EQ(FLXSSHHostFingerprints(path).fingerprintFor(QStringLiteral("c"), 22), std::nullopt);
}

TEST(SftpRulesTest, TheProgramsHostKeysLiveInItsHome)
{
    const QByteArray key(16, '\x42');
    // The shared object is asked for again at each step and not kept in a reference, because the
    // steps below reset the state it belongs to.
    sftpHostFingerprints().remember(QStringLiteral("server"), 22, key);
    EXPECT_TRUE(QFileInfo(foundation::preferencesDirectory() + QStringLiteral("/SSHHostKeys.json")).isFile());
    // A relaunch in the same home reads them back; another home has its own.
    foundation::resetSharedState();
    EXPECT_EQ(sftpHostFingerprints().fingerprintFor(QStringLiteral("server"), 22), key);
    testsupport::useFreshHome();
    EXPECT_EQ(sftpHostFingerprints().fingerprintFor(QStringLiteral("server"), 22), std::nullopt);
}
