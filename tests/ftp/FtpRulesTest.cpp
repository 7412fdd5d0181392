// The FTP browsers' address, mode and order rules, as tables.
#include "ftp/FtpBackend.h"
#include "ftp/FtpRules.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <algorithm>

using remote::Entry;

namespace {

// Feeds the FTP rules tables of inputs with the exact results they must give: typed addresses,
// percent escapes, parent folders, joined paths, mode texts and row orders. The encoding numbers
// here go to the address and escape tests, where the same letter must become different bytes or be
// refused. The two ordering tests take a comparison's negative result as "comes first" and sort
// the same rows from many starting orders, so a result that depends on the incoming order shows
// up.
constexpr quint32 kUtf8 = 4;
constexpr quint32 kMacRoman = 30;
constexpr quint32 kLatin1 = 12;

} // namespace

TEST(FtpRules, AddressesBecomeTheServerThePortAndThePathTheyName)
{
    struct Case {
        const char* text;
        quint32 encoding;
        const char* host; // nullptr: no URL
        int port;
        const char* path;
    };
    // A missing scheme means ftp, a missing port 21 and a missing path "/". Blanks and tabs around
    // the text are dropped, the host comes out in lower case, and "#", "?" and "%" stay in the
    // path instead of starting a fragment, a query or an escape. The padded row thus gives port
    // 2121 and "/pub/docs/".
    const Case cases[] = {
        {"host.example/pub/", kUtf8, "host.example", 21, "/pub/"},
        {"  \tftp://host.example:2121/pub/docs/ \t", kUtf8, "host.example", 2121, "/pub/docs/"},
        {"FTP://Host.Example/", kUtf8, "host.example", 21, "/"},
        {"ftp://host.example", kUtf8, "host.example", 21, "/"},
        {"ftp://host.example/a b/100%/#1?x/", kUtf8, "host.example", 21, "/a b/100%/#1?x/"},
        {"ftp://host.example/caf\u00e9/", kLatin1, "host.example", 21, "/caf\u00e9/"},
        {"ftp://host.example/caf\u00e9/", kMacRoman, "host.example", 21, "/caf\u00e9/"},
        {"ftp://[::1]:21/x", kUtf8, "::1", 21, "/x"},
        {"http://host.example/", kUtf8, nullptr, 0, nullptr},
        {"sftp://host.example/", kUtf8, nullptr, 0, nullptr},
        {"   ", kUtf8, nullptr, 0, nullptr},
        {"ftp:///pub/", kUtf8, nullptr, 0, nullptr},
        {"ftp://host.example:99999/", kUtf8, nullptr, 0, nullptr},
        // Latin 1 has no letter for it.
        {"ftp://host.example/\u4e2d/", kLatin1, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto location = ftp::locationOf(QString::fromUtf8(c.text), c.encoding);
        if (!c.host) {
            // The streamed host is evaluated only when the expectation fails, which is when a
            // location exists, so the dereference is sound.
            EXPECT_FALSE(location) << location->host.toStdString();
            continue;
        }
        // The lines below dereference the location, so a missing one has to end the test here.
        ASSERT_TRUE(location);
        EXPECT_EQ(location->host, QString::fromUtf8(c.host));
        EXPECT_EQ(location->port, c.port);
        EXPECT_EQ(location->path, QString::fromUtf8(c.path));
    }
}

TEST(FtpRules, EscapesAreTheBytesOfTheAccountsEncoding)
{
    // One name holds a two-byte UTF-8 letter, a blank, a percent sign and the euro sign; the
    // slashes must come through unescaped.
    const QString name = QStringLiteral("/caf\u00e9 %/\u20ac");
    EXPECT_EQ(ftp::percentEscapesStringUsingCurrentEncoding(name, kUtf8), QStringLiteral("/caf%C3%A9%20%25/%E2%82%AC"));
    // Mac Roman is expected to give the same escapes as UTF-8, not its own single bytes.
    EXPECT_EQ(ftp::percentEscapesStringUsingCurrentEncoding(name, kMacRoman),
              QStringLiteral("/caf%C3%A9%20%25/%E2%82%AC"));
    // Here the accented letter is the single byte E9, and the euro sign is 80, its place in
    // Windows-1252.
    EXPECT_EQ(ftp::percentEscapesStringUsingCurrentEncoding(name, kLatin1), QStringLiteral("/caf%E9%20%25/%80"));
    EXPECT_EQ(ftp::percentEscapesStringUsingCurrentEncoding(QStringLiteral("u@h:1/[x]"), kUtf8),
              QStringLiteral("u@h:1/[x]"));
    // A letter the encoding lacks gives no result at all, not a replacement character.
    EXPECT_FALSE(ftp::percentEscapesStringUsingCurrentEncoding(QStringLiteral("\u4e2d"), kLatin1));
    EXPECT_EQ(ftp::smartURLForString(QStringLiteral("h/caf\u00e9"), kLatin1)->toEncoded(),
              QByteArray("ftp://h/caf%E9"));
}

TEST(FtpRules, ParentsAndTheLoginFolderPaths)
{
    const std::pair<const char*, const char*> parents[] = {
        {"ftp://h/pub/docs/", "ftp://h/pub/"},
        {"ftp://h/pub/", "ftp://h/"},
        {"ftp://h:2121/pub", "ftp://h:2121/"},
        {"host.example/pub/", "host.example/"},
        {"ftp://h/a//", "ftp://h/"},
        {"ftp://h/", nullptr},
        {"ftp://h", nullptr},
        {"host.example/", nullptr},
    };
    for (const auto& [folder, parent] : parents) {
        SCOPED_TRACE(folder);
        const auto found = ftp::parentAddress(QString::fromUtf8(folder));
        EXPECT_EQ(ftp::canGoUpLevel(QString::fromUtf8(folder)), parent != nullptr);
        // With no parent, what parentAddress returns is left open; canGoUpLevel is the answer to
        // ask first.
        if (parent)
            EXPECT_EQ(found, QString::fromUtf8(parent));
    }
    // The second path goes beneath the first even though it begins with a slash, and the closing
    // slash is dropped unless the result is the bare root.
    EXPECT_EQ(ftp::joinedPath(QStringLiteral("/"), QStringLiteral("/pub/docs/")), QStringLiteral("/pub/docs"));
    EXPECT_EQ(ftp::joinedPath(QStringLiteral("/home/user"), QStringLiteral("/pub/")), QStringLiteral("/home/user/pub"));
    EXPECT_EQ(ftp::joinedPath(QStringLiteral("/home/user/"), QStringLiteral("/")), QStringLiteral("/home/user"));
    EXPECT_EQ(ftp::joinedPath(QStringLiteral("/"), QStringLiteral("/")), QStringLiteral("/"));
}

TEST(FtpRules, PermissionTextsAsLsWritesThem)
{
    struct Case {
        std::optional<quint32> mode;
        int type;
        const char* text;
    };
    // Type 4 gives "d", 8 gives "-", 10 gives "l" and 0 gives "?". In 02640 the digits 6, 4, 0
    // read rw-, r--, ---, and the set-group bit without group execute turns the sixth permission
    // letter into a capital S. Without a mode even a known type is not shown.
    const Case cases[] = {
        {0755, 4, "drwxr-xr-x "}, {0644, 8, "-rw-r--r-- "}, {0777, 10, "lrwxrwxrwx "},
        {04755, 8, "-rwsr-xr-x "}, {02640, 8, "-rw-r-S--- "}, {01777, 4, "drwxrwxrwt "},
        {0644, 0, "?rw-r--r-- "}, {std::nullopt, 8, "???????????"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ftp::permissionText(c.mode, c.type), QString::fromLatin1(c.text));
}

TEST(FtpRules, ComparisonsAreTotalOrdersWhateverTheRowsOrder)
{
    auto entry = [](const char* href, const char* size, qint64 date) {
        Entry e;
        e.href = QString::fromUtf8(href);
        e.contentLength = QString::fromLatin1(size);
        // Zero leaves the date empty, which is not the same as a date of 0.
        if (date)
            e.lastModified = QString::number(date);
        return e;
    };
    // Three rows share size 10 and date 300, so that only the name can part them, and two of those
    // differ only in case.
    QList<Entry> rows = {entry("b.TXT", "10", 300), entry("a.txt", "10", 300), entry("A.txt", "10", 300),
                         entry("c.pdf", "5", 100),  entry("c.pdf/", "", 0),      entry("noext", "", 200)};
    // Equal keys fall back to the name order. Extensions ignore case, since b.TXT stands with the
    // txt rows. Sizes rise from the empty ones through 5 to 10, while dates fall from 300 to 100
    // with the undated row last.
    const struct {
        remote::EntryComparison compare;
        QStringList order;
    } sorts[] = {
        {&ftp::ftpCompareName, {"A.txt", "a.txt", "b.TXT", "c.pdf", "c.pdf/", "noext"}},
        {&ftp::ftpCompareType, {"noext", "c.pdf", "c.pdf/", "A.txt", "a.txt", "b.TXT"}},
        {&ftp::ftpCompareSize, {"c.pdf/", "noext", "c.pdf", "A.txt", "a.txt", "b.TXT"}},
        {&ftp::ftpCompareDate, {"A.txt", "a.txt", "b.TXT", "noext", "c.pdf", "c.pdf/"}},
    };
    for (const auto& sort : sorts) {
        // next_permutation visits every order only when it starts from the ascending one, by the
        // same comparison; six distinct names make 720 orders.
        std::sort(rows.begin(), rows.end(), [](const Entry& a, const Entry& b) { return a.href < b.href; });
        do {
            QList<Entry> sorted = rows;
            std::sort(sorted.begin(), sorted.end(), [&](const Entry& a, const Entry& b) { return sort.compare(a, b) < 0; });
            QStringList got;
            for (const Entry& e : sorted)
                got << e.href;
            ASSERT_EQ(got, sort.order);
        } while (std::next_permutation(rows.begin(), rows.end(),
                                       [](const Entry& a, const Entry& b) { return a.href < b.href; }));
    }
}

TEST(FtpRules, TheUpRowLeadsUnderTheDateAndTakesItsNamesPlaceUnderTheName)
{
    auto folder = [](const char* href, qint64 date) {
        Entry e;
        e.href = QString::fromUtf8(href);
        if (date)
            e.lastModified = QString::number(date);
        return e;
    };
    Entry up;
    up.href = QStringLiteral("..");
    up.url = QStringLiteral("ftp://h/");
    // "!" comes before "." in character order, so "!old/" tests whether ".." is forced to the top.
    const QList<Entry> rows = {folder("docs/", 300), folder("!old/", 100), up, folder("new/", 900), folder("undated/", 0)};
    const FtpBackend backend(FtpAccount{});
    // Under the date ".." leads although it has none, and the rest run 900, 300, 100, undated. No
    // row has a size, so that order is the name order.
    const struct {
        remote::SortKey key;
        QStringList order;
    } sorts[] = {
        {remote::SortKey::Date, {"..", "new/", "docs/", "!old/", "undated/"}},
        {remote::SortKey::Name, {"!old/", "..", "docs/", "new/", "undated/"}},
        {remote::SortKey::Size, {"!old/", "..", "docs/", "new/", "undated/"}},
    };
    for (const auto& sort : sorts) {
        SCOPED_TRACE(int(sort.key));
        const remote::EntryComparison compare = backend.folderComparison(sort.key);
        for (qsizetype first = 0; first < rows.size(); ++first) {
            QList<Entry> sorted = rows;
            std::rotate(sorted.begin(), sorted.begin() + first, sorted.end());
            // A stable sort keeps tied rows as they came, so a tie between two rows would show in
            // one of the rotations.
            std::stable_sort(sorted.begin(), sorted.end(), [&](const Entry& a, const Entry& b) { return compare(a, b) < 0; });
            QStringList got;
            for (const Entry& e : sorted)
                got << e.href;
            EXPECT_EQ(got.join(u' ').toStdString(), sort.order.join(u' ').toStdString());
        }
    }
}
