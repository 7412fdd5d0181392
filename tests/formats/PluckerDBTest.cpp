// The Plucker database reader over books made record by record, and over books bent to lie about
// their versions, indexes, sizes and compressed data.
#include "formats/PluckerDB.h"
#include "support/PalmBitmapFixture.h"
#include "support/PluckerFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace formats::palm;
using namespace plucker_fixture;

// Builds Plucker databases in memory with the fixture's Book, opens them through plkr_OpenDoc and
// asks the resulting document for fields and records by id. Damage is made either through the
// Book, by declaring false sizes or types, or by patching the finished bytes at fixed database
// offsets. Faults in the header, index, metadata or URL tables must stop the book from opening,
// while a record with a false size fails only when it is fetched. The last test calls
// UncompressDOC directly, without a book.
std::expected<PluckerDocumentPtr, PalmError> open(const Book& book) { return plkr_OpenDoc(memoryAccess(book.bytes())); }

// A book with a home page and nothing else reserved.
Book homeBook()
{
    // The result is a copy that each test extends, so ids from 3 upwards are free for its own
    // records.
    Book book;
    book.reserve(Home, 2).text(2, TextPage().add("Hello"));
    return book;
}

// High byte first, as the database stores its numbers: 2252 becomes 08 CC.
QByteArray be16(int v) { return QByteArray(1, char(v >> 8)) + char(v & 0xFF); }

TEST(PluckerDBTest, OpensAHomeBookWithItsHeaderFields)
{
    const auto doc = open(homeBook().name("My book"));
    ASSERT_TRUE(doc) << doc.error().message.toStdString();
    EXPECT_EQ(plkr_GetName(**doc), "My book");
    EXPECT_EQ(plkr_GetHomeRecordID(**doc), 2);
    // The fixture stores 3,000,000,000 s after the Palm epoch, 1904-01-01 00:00 UTC.
    EXPECT_EQ(plkr_GetCreationTime(**doc), QDateTime(QDate(1999, 1, 24), QTime(5, 20), Qt::UTC));
    // Without a metadata record the default charset is 0, and without URL records no number has a
    // URL.
    EXPECT_EQ(plkr_GetDefaultCharset(**doc), 0);
    EXPECT_FALSE(plkr_GetRecordURL(**doc, 1));
    EXPECT_FALSE(plkr_GetRecordURL(**doc, 0));
    const auto bytes = plkr_GetRecordBytes(**doc, 2);
    ASSERT_TRUE(bytes);
    // The text starts at byte 12: an 8-byte record header, then 4 bytes for the single paragraph.
    EXPECT_EQ(bytes->mid(12), "Hello");
}

// The bytes come from a function, so each broken book is built only when its case runs.
struct Refusal {
    const char* name;
    std::function<QByteArray()> bytes;
};

QByteArray withReserved(int count)
{
    // homeBook has already reserved Home, so the loop starts at 1 and the total comes to exactly
    // count.
    Book book = homeBook();
    for (int i = 1; i < count; ++i)
        book.reserve(7, 2);
    return book.bytes();
}

// Overwrites as many bytes as it is given, so nothing moves and the record offsets stay valid.
QByteArray patched(QByteArray bytes, qsizetype at, const QByteArray& with) { return bytes.replace(at, with.size(), with); }

TEST(PluckerDBTest, RefusesBrokenOrForeignDatabases)
{
    // The patched offsets follow the database layout: creator at 64, record count at 76, then from
    // 78 a list of 8-byte entries that each begin with a record's offset. homeBook has two
    // records, so the index record starts at 78 + 2 * 8 + 2 = 96 and its compression field sits at
    // 98. The patch at 78 + 8 moves the second record to 0x100000, far past the end.
    const std::vector<Refusal> cases = {
        {"version 0", [] { return Book(homeBook()).version(0).bytes(); }},
        {"version 2", [] { return Book(homeBook()).version(2).bytes(); }},
        {"creator not Plkr", [] { return patched(homeBook().bytes(), 64, "Plkx"); }},
        {"shorter than its header", [] { return homeBook().bytes().left(70); }},
        {"no records", [] { return patched(homeBook().bytes().left(78), 76, be16(0)); }},
        {"index id 2", [] { return Book(homeBook()).indexId(2).bytes(); }},
        {"compression 3", [] { return patched(homeBook().bytes(), 78 + 2 * 8 + 2 + 2, be16(3)); }},
        {"nine reserved entries", [] { return withReserved(9); }},
        {"record past the file's end", [] { return patched(homeBook().bytes(), 78 + 8, QByteArray("\x00\x10\x00\x00", 4)); }},
        {"record list cut", [] { return homeBook().bytes().left(80); }},
        {"compressed record of size 0",
         [] {
             Book book = homeBook();
             book.text(3, TextPage().add("x"), true).declaredSize = 0;
             return book.bytes();
         }},
        {"metadata of unknown type", [] { return Book(homeBook()).metadata(9, Book::metadataEntry(7, 0, {}), 1).bytes(); }},
        {"metadata locked to an owner",
         [] { return Book(homeBook()).metadata(9, Book::metadataEntry(3, 2, "abcd"), 1).bytes(); }},
        {"metadata charset of a missing record",
         [] { return Book(homeBook()).metadata(9, Book::metadataEntry(2, 2, be16(40) + be16(4)), 1).bytes(); }},
        {"metadata cut short",
         [] { return Book(homeBook()).metadata(9, Book::metadataEntry(5, 40, "short"), 1).bytes(); }},
        {"metadata record missing", [] { return Book(homeBook()).reserve(Metadata, 40).bytes(); }},
        {"categories of the wrong type", [] { return Book(homeBook()).reserve(Categories, 2).bytes(); }},
        {"URL record of the wrong type",
         [] {
             // The URL index in record 20 points to record 21, which is then written with type 0
             // and plain text.
             Book book = homeBook();
             book.urls(20, 21, {{"http://a/"}});
             book.record(21, 0, "not urls");
             return book.bytes();
         }},
    };
    for (const Refusal& c : cases)
        EXPECT_FALSE(plkr_OpenDoc(memoryAccess(c.bytes()))) << c.name;
    // The other side of the limit: eight reserved entries open, nine were refused above.
    EXPECT_TRUE(plkr_OpenDoc(memoryAccess(withReserved(8))));
}

TEST(PluckerDBTest, IgnoresUnknownReservedNamesAndReadsMetadata)
{
    Book book = homeBook();
    // Neither entry may stop the book from opening, not even the second, whose record 99 does not
    // exist.
    book.reserve(1, 2).reserve(5, 99);
    // A charset entry takes 6 bytes whatever its length says; the title after it still reads.
    book.metadata(9, Book::metadataEntry(1, 3, be16(2252)) + Book::metadataEntry(5, 2, "Tale") +
                     Book::metadataEntry(4, 1, "Al") + Book::metadataEntry(2, 2, be16(3) + be16(17)),
                  4);
    book.text(3, TextPage().add("second"));
    book.image(4, testsupport::palmBitmap(2, 2, std::vector<unsigned>(2 * 2, 0)));
    book.categories(10, {"news", "sport"});
    const auto doc = open(book);
    ASSERT_TRUE(doc) << doc.error().message.toStdString();
    EXPECT_EQ(plkr_GetTitle(**doc), "Tale");
    EXPECT_EQ(plkr_GetAuthor(**doc), "Al");
    EXPECT_EQ(plkr_GetDefaultCharset(**doc), 2252);
    // Record 2 has no charset of its own and falls back to the default, while record 3 has the
    // pair (3, 17) in the metadata.
    EXPECT_EQ(plkr_GetRecordCharset(**doc, 2), 2252);
    EXPECT_EQ(plkr_GetRecordCharset(**doc, 3), 17);
    // The default applies to neither the image record nor an id that is not in the book; both
    // answer 0.
    EXPECT_EQ(plkr_GetRecordCharset(**doc, 4), 0);
    EXPECT_EQ(plkr_GetRecordCharset(**doc, 77), 0);
    EXPECT_EQ(plkr_GetRecordType(**doc, 4), 2);
    EXPECT_EQ(plkr_GetRecordType(**doc, 77), 65535);
    // Categories come back in the reverse of the order they were given to the fixture.
    EXPECT_EQ(plkr_GetCategories(**doc), (QList<QByteArray>{"sport", "news"}));
}

TEST(PluckerDBTest, URLNumbersFillTheTableInIndexOrder)
{
    Book book = homeBook();
    // The URLs are split over two records, two in the first and one in the second. Numbers start
    // at 1 and run on across records, so number 3 is the first URL of the second record.
    book.urls(20, 21, {{"http://a/", "http://b/"}, {"http://c/"}});
    const auto doc = open(book);
    ASSERT_TRUE(doc) << doc.error().message.toStdString();
    EXPECT_EQ(plkr_GetRecordURL(**doc, 1), QByteArray("http://a/"));
    EXPECT_EQ(plkr_GetRecordURL(**doc, 3), QByteArray("http://c/"));
    EXPECT_FALSE(plkr_GetRecordURL(**doc, 4));
}

TEST(PluckerDBTest, ARecordIsReadOnceAndThenServedFromTheCache)
{
    const QByteArray bytes = homeBook().bytes();
    int reads = 0;
    PluckerFileAccess access = memoryAccess(bytes);
    // The capture copies the original reader before the assignment replaces it; otherwise the
    // wrapper would call itself.
    access.FpRead = [inner = access.FpRead, &reads](char* buffer, qint64 count) {
        ++reads;
        return inner(buffer, count);
    };
    const auto doc = plkr_OpenDoc(access);
    ASSERT_TRUE(doc);
    const auto first = plkr_GetRecordBytes(**doc, 2);
    // Opening the book reads too, so the count is taken after the first fetch and not compared
    // with zero.
    const int readsAfterFirst = reads;
    const auto second = plkr_GetRecordBytes(**doc, 2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(reads, readsAfterFirst);
    // Equal data pointers show that both results share one buffer, not two equal copies.
    EXPECT_EQ(first->constData(), second->constData());
}

TEST(PluckerDBTest, CompressedTextKeepsItsParagraphTableAndInflatesItsText)
{
    // The text holds bytes that PalmDOC cannot store bare: 0x01 and 0x08 would be read as run
    // lengths, and C3 A9 as part of a pair. The 300 equal letters give the compressor something to
    // refer back to.
    const QByteArray text = QByteArray("Caf\xC3\xA9 \x01\x08 and ") + QByteArray(300, 'z');
    for (const Compression compression : {Compression::DOC, Compression::ZLib}) {
        Book book;
        book.compression(compression).reserve(Home, 2).text(2, TextPage().add(text, 5), true);
        const auto doc = open(book);
        ASSERT_TRUE(doc) << doc.error().message.toStdString();
        const auto bytes = plkr_GetRecordBytes(**doc, 2);
        ASSERT_TRUE(bytes) << int(compression);
        // The paragraph entry must survive decompression unchanged: the length of 13 + 300 = 313
        // bytes, then the attributes 5 given to add().
        EXPECT_EQ(bytes->mid(8, 4), be16(int(text.size())) + be16(5));
        EXPECT_EQ(bytes->mid(12), text) << int(compression);
    }
}

TEST(PluckerDBTest, TheLastRecordRunsToTheEndOfTheFile)
{
    Book book = homeBook();
    // No record follows to mark where this one stops and its declared size is 0, so the end of the
    // file has to set its length.
    book.record(3, 4, "mailto bytes").declaredSize = 0;
    const auto doc = open(book);
    ASSERT_TRUE(doc);
    EXPECT_EQ(plkr_GetRecordBytes(**doc, 3)->mid(8), "mailto bytes");
}

TEST(PluckerDBTest, RecordsThatLieAboutTheirSizeAreNotRead)
{
    Book book = homeBook();
    // Plain data declared longer than the file holds.
    book.record(3, 4, "tiny").declaredSize = 60000;
    // A zlib bomb: megabytes of zeros behind a declared size of 100.
    Record& bomb = book.record(4, 7, QByteArray(100, 'u'));
    // Four MiB of zeros, 4,194,304 bytes, behind a declared size of 100: the output must be held
    // to the declared size while inflating.
    bomb.storedPayload = zlibCompressed(QByteArray(4 << 20, '\0'));
    // A zlib stream that is cut off before its end.
    book.record(5, 7, "abc").storedPayload = zlibCompressed(QByteArray(100, 'x')).left(8);
    book.compression(Compression::ZLib);
    // Opening still succeeds, because these sizes only come into play when a record is fetched.
    const auto doc = open(book);
    ASSERT_TRUE(doc) << doc.error().message.toStdString();
    EXPECT_FALSE(plkr_GetRecordBytes(**doc, 3));
    EXPECT_FALSE(plkr_GetRecordBytes(**doc, 4));
    EXPECT_FALSE(plkr_GetRecordBytes(**doc, 5));
    EXPECT_FALSE(plkr_GetRecordBytes(**doc, 99));
}

TEST(PluckerDBTest, WhatADocumentHoldsDecodedIsBounded)
{
    // Two thousand tiny records that each inflate to 64 KB: 128 MB from a file of a few KB.
    Book book = homeBook();
    for (std::uint16_t id = 3; id < 2003; ++id) {
        // Ids 3 to 2002, each one byte of data that claims to unpack to 65,535.
        Record& r = book.record(id, 3, "x");
        r.declaredSize = 65535;
    }
    const auto doc = open(book);
    ASSERT_TRUE(doc) << doc.error().message.toStdString();
    int decoded = 0;
    for (std::uint16_t id = 3; id < 2003; ++id)
        decoded += plkr_GetRecordBytes(**doc, id) ? 1 : 0;
    // The bounds allow 901 to 1099 records, roughly 59 to 72 million bytes. Later fetches must
    // fail once the limit is reached; if older records were dropped to make room, all 2000 would
    // succeed.
    EXPECT_GT(decoded, 900);
    EXPECT_LT(decoded, 1100);
}

TEST(PluckerDBTest, PalmDocDecodingStaysInsideItsRecord)
{
    const auto decode = [](const QByteArray& source, int size) {
        // The buffer is filled with 'x' beforehand, so a byte the decoder neither writes nor
        // clears would show up in the comparison.
        QByteArray out(size, 'x');
        UncompressDOC(bytesOf(source), out);
        return out;
    };
    // "a" then distance 1, length 5; a space pair; a literal run.
    EXPECT_EQ(decode(QByteArray("a\x80\x0A\xC1\x02yz", 7), 10), QByteArray("aaaaaa Ayz"));
    // More than the declared size is cut; what is not produced stays zero.
    EXPECT_EQ(decode("abcdef", 3), "abc");
    EXPECT_EQ(decode("ab", 4), QByteArray("ab\0\0", 4));
    // A reference before the first byte, or a run cut by the record's end, leaves zeros.
    EXPECT_EQ(decode(QByteArray("a\x80\x7A", 3), 4), QByteArray(4, '\0'));
    // The run promises five bytes and only two follow. The whole output is zero, including the 'a'
    // that came before the damage.
    EXPECT_EQ(decode(QByteArray("a\x05xy", 4), 4), QByteArray(4, '\0'));
}

} // namespace
