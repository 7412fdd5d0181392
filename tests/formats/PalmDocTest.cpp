// Palm DOC books written by txt2pdbdoc, the compression's rules byte by byte, and damaged or
// hostile databases made by hand; then how the one entry for .pdb files tells the kinds apart.
#include "formats/PalmConvert.h"
#include "formats/PalmDoc.h"
#include "platform/foundation/Paths.h"
#include "support/PalmDocFixtures.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace formats::palm;
using namespace palmtest;

QByteArray decoded(const QByteArray& data)
{
    auto text = decodePalmDoc(bytesOf(data));
    return text ? *text : "error: " + text.error().message.toUtf8();
}

QByteArray uncompressed(const QByteArray& record)
{
    auto text = uncompressPalmDoc(bytesOf(record));
    return text ? *text : "error: " + text.error().message.toUtf8();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(PalmDocTest, BooksOfTxt2pdbdocDecodeToTheirText)
{
    const QByteArray text = bookText(1 << 20);
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed);
        const QString path = txt2pdbdoc(testsupport::currentHome(), text, compressed);
        ASSERT_FALSE(path.isEmpty());
        const QByteArray book = readAll(path);
        // The compressed book really is compressed, so the decoder's pairs and runs are exercised.
        EXPECT_EQ(compressed, book.size() < text.size() * 3 / 4) << book.size();
        const QByteArray out = decoded(book);
        ASSERT_EQ(out.size(), text.size());
        EXPECT_TRUE(out == text);
    }
}

TEST(PalmDocTest, CompressionRulesByteByByte)
{
    const struct {
        QByteArray record, text;
    } cases[] = {
        {QByteArray("\x00\x09hi~\x7F", 6), QByteArray("\x00\x09hi~\x7F", 6)},
        {"\xC1\xFF", " A \x7F"},
        {"\x03\x80\xC1\x01" "z", "\x80\xC1\x01z"},          // a literal run passes any byte
        {"abcdefghij\x80\x57", "abcdefghijabcdefghij"},   // distance 10, length field 7: ten bytes
        {"a\x80\x0A", "aaaaaa"},                         // distance 1, length 5: repeats "a"
        {"xab\x80\x10", "xababa"},                       // distance 2, length 3 overlaps
        {"abcdefghij\x80\x50" "Z", "abcdefghijabcZ"},    // distance 10, length 3: no more than three
        {"abcdefghi\x80\x4F", "abcdefghiabcdefghia"},     // distance 9, length 10 overlaps
        {"\x01X\xC1" "abcdefg", "X Aabcdefg"},             // a short run with more bytes behind it
        {"\x08" "12345678", "12345678"},                   // a full run ending the record
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record.toHex().toStdString());
        EXPECT_EQ(uncompressed(c.record), c.text);
    }
}

TEST(PalmDocTest, DamagedCompressionIsRefusedWithoutReadingOutside)
{
    for (const QByteArray& record : {QByteArray("ab\x80"),          // pair cut off by the end
                                    QByteArray("ab\x05xy"),        // run cut off by the end
                                    QByteArray("ab\x80\x02"),      // distance 0
                                    QByteArray("ab\x80\x18"),      // distance 3 with 2 bytes made
                                    QByteArray("\xBF\xFF")}) {     // distance 2047 with none made
        SCOPED_TRACE(record.toHex().toStdString());
        EXPECT_EQ(uncompressed(record), "error: Damaged PalmDOC record");
    }
}

TEST(PalmDocTest, RecordsAreDecodedOneByOneAndAppended)
{
    // A back-reference never reaches into the record before.
    EXPECT_EQ(decoded(palmDoc(2, {"abc", "\x80\x18"})), "error: Damaged PalmDOC record 2");
    EXPECT_EQ(decoded(palmDoc(2, {"abc\x80\x18", "x\xE1"})), "abcabcx a");
    EXPECT_EQ(decoded(palmDoc(2, {"abcdefghij\x80\x50", "\x01X", "\x02YZ"})), "abcdefghijabcXYZ");
    // Stored records go in as they are, whatever record 0 says of their number; the last runs to
    // the end of the file.
    EXPECT_EQ(decoded(palmDoc(1, {"ab\x80\x18", QByteArray("\x00\xC1", 2), "tail\n"})),
              QByteArray("ab\x80\x18\x00\xC1tail\n", 11));
    EXPECT_EQ(decoded(palmDoc(2, {})), "");
    EXPECT_EQ(decoded(palmDoc(1, {})), "");
}

TEST(PalmDocTest, HostileDatabasesEndInAnErrorOrTheTextBeforeTheDamage)
{
    const QByteArray good = palmDoc(2, {"one ", "two ", "three"});
    const auto patched = [&](qsizetype at, quint32 value, int width = 4) {
        QByteArray data = good;
        width == 4 ? putBE32(data, at, value) : putBE16(data, at, quint16(value));
        return data;
    };
    const qsizetype list = 78;
    const struct {
        const char* name;
        QByteArray data, text;
    } cases[] = {
        {"sound", good, "one two three"},
        {"empty file", {}, "error: Error reading PDB"},
        {"header cut short", good.left(77), "error: Error reading PDB"},
        {"no record", database("TEXtREAd", {}), "error: File access error"},
        {"record list cut off", good.left(80), "error: File access error"},
        {"record 0 past the end", patched(list, 0xFFFFFFF0), "error: File access error"},
        {"record 0 cut short", database("TEXtREAd", {firstRecord(2).left(15)}), "error: File access error"},
        {"unknown compression", palmDoc(3, {"x"}), "error: Unknown PalmDOC Compression type"},
        {"stored as 0", palmDoc(0, {"x"}), "error: Unknown PalmDOC Compression type"},
        {"a record ends past the end", patched(list + 24, 0x7FFFFFFF), "one "},
        {"offsets going backwards", patched(list + 24, 10), "one "},
        {"file cut inside the list", good.left(list + 8 * 3), "error: File access error"},
        {"file cut inside the last record", good.chopped(2), "one two thr"},
        {"huge record count", patched(76, 0xFFFF, 2), "one two "},
        {"back-reference before the start", palmDoc(2, {"ok", "\x80\x09"}), "error: Damaged PalmDOC record 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decoded(c.data), c.text);
    }
}

class ReadPDBFileTest : public ::testing::Test {
protected:
    QString write(const QByteArray& data, const QString& name = QStringLiteral("book.pdb"))
    {
        const QString path = QDir(testsupport::currentHome()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }
};

TEST_F(ReadPDBFileTest, PalmDocIsKnownByItsTypeWithAnyCreator)
{
    for (const char* typeAndCreator : {"TEXtREAd", "TEXt\0\0\0\0", "TEXtXYZW"}) {
        const auto book = ReadPDBFile(write(database(QByteArrayView(typeAndCreator, 8), {firstRecord(1), "text"})));
        ASSERT_TRUE(book);
        EXPECT_EQ(book->kind, "txt");
        EXPECT_EQ(book->type, "DATA");
        EXPECT_EQ(book->bytes, "text");
        EXPECT_TRUE(book->imageFolder.isEmpty());
    }
    // The reader's messages come as the text of the book.
    const auto damaged = ReadPDBFile(write(database("TEXtREAd", {firstRecord(7)})));
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->bytes, "Unknown PalmDOC Compression type");
}

TEST_F(ReadPDBFileTest, OtherDatabasesAnswerTheUnknownTypeMessage)
{
    const auto message = [&](const QByteArray& data) {
        const auto book = ReadPDBFile(write(data));
        EXPECT_TRUE(book && book->type == "STRING" && book->kind == "txt");
        return book ? book->text : QString();
    };
    EXPECT_EQ(message(database("DataXXXX", {firstRecord(1)})), "Got unknown PDB magic of DataXXXX\n");
    EXPECT_EQ(message(database("TEXTREAd", {firstRecord(1)})), "Got unknown PDB magic of TEXTREAd\n");
    EXPECT_EQ(message(database(QByteArrayView("BO\0KREAd", 8), {})), "Got unknown PDB magic of BO\n");
    EXPECT_EQ(message(database("A\x01\xFF" "BCDEF", {})), "Got unknown PDB magic of A??BCDEF\n");
    // Too short to hold a type: never taken for a book, even with "TEXt" in place.
    EXPECT_EQ(message(database("TEXtREAd", {}).left(67)), "Got unknown PDB magic of TEXtREA\n");
}

TEST_F(ReadPDBFileTest, PluckerBooksGetAnEmptyImageFolderOfTheirOwnInTheCache)
{
    const QString first = write(database("DataPlkr", {}), QStringLiteral("one.pdb"));
    const QString second = write(database("DataPlkr", {}), QStringLiteral("two.pdb"));
    const QString folder = pluckerImageFolder(first);
    EXPECT_TRUE(folder.startsWith(foundation::cachesDirectory() + "/plucker/")) << folder.toStdString();
    EXPECT_NE(folder, pluckerImageFolder(second));
    EXPECT_EQ(folder, pluckerImageFolder(QDir(testsupport::currentHome()).filePath("x/../one.pdb")));

    ASSERT_TRUE(QDir().mkpath(folder));
    QFile stale(folder + "/r7.jpg");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    const auto book = ReadPDBFile(first);
    ASSERT_FALSE(book);
    EXPECT_EQ(book.error().message, "The Plucker version 0 is not supported");
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(ReadPDBFileTest, AFileThatCannotBeReadIsAnError)
{
    const auto book = ReadPDBFile(QDir(testsupport::currentHome()).filePath("missing.pdb"));
    ASSERT_FALSE(book);
    EXPECT_TRUE(book.error().message.contains("missing.pdb"));
}

} // namespace
