// The metadata of help files from crafted inner files: which source wins, languages and their
// code pages, and damaged counts, offsets and lengths.
#include "formats/ChmMetadata.h"

#include "platform/foundation/TextEncoding.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

// Low byte first, and bits above the sixteenth are dropped: 1049 is 0x0419 and becomes 19 04.
void le16(QByteArray& out, quint32 value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// The low half goes first, so 1049 becomes 19 04 00 00.
void le32(QByteArray& out, quint32 value)
{
    le16(out, value & 0xFFFF);
    le16(out, value >> 16);
}

// One entry of /#SYSTEM. Its length is not stored here: system() takes it from data, so damaged
// lengths have to be appended by hand.
struct Record {
    quint16 code;
    QByteArray data;
};

QByteArray string(const QByteArray& text) { return text + '\0'; }
// A language record of 28 bytes, with the language number in the first four and zeros after it.
QByteArray lcid(quint32 value)
{
    QByteArray data;
    le32(data, value);
    return data + QByteArray(24, '\0');
}

// Four leading bytes, then the records back to back: code, length and data, without padding. Code
// 3 with "T" and its NUL becomes 03 00 02 00 54 00.
QByteArray system(const std::vector<Record>& records)
{
    QByteArray out(4, '\0');
    for (const Record& r : records) {
        le16(out, r.code);
        le16(out, quint32(r.data.size()));
        out += r.data;
    }
    return out;
}

// One window entry whose four strings sit at the given /#STRINGS offsets.
QByteArray windows(quint32 title, quint32 toc, quint32 index, quint32 home, quint32 count = 1, quint32 size = 196)
{
    QByteArray out;
    le32(out, count);
    le32(out, size);
    QByteArray entry(int(std::min<quint32>(size, 196)), '\0'); // a huge size is only stated
    for (auto [offset, value] : {std::pair{20, title}, {96, toc}, {100, index}, {104, home}}) {
        // A field that does not fit into a shortened entry is left out. With size 24 the title at
        // bytes 20 to 23 still fits, and the other three do not.
        if (offset + 4 > entry.size())
            continue;
        QByteArray field;
        le32(field, value);
        // Four bytes replace four, so the entry keeps its length and the later offsets stay right.
        entry.replace(offset, 4, field);
    }
    return out + entry;
}

// Stands in for a help file: a map from object path to bytes, with no compiled file behind it.
struct Files {
    QMap<QString, QByteArray> objects;

    ChmMetadata read(const QString& encoding = QStringLiteral("iso-8859-1")) const
    {
        return chm::readMetadata(
            [this](const QString& path) -> std::optional<QByteArray> {
                // Keeps a missing object apart from an empty one; value() alone would return an
                // empty array for both.
                if (!objects.contains(path))
                    return std::nullopt;
                return objects.value(path);
            },
            [this](const QString& path) { return objects.contains(path); }, encoding);
    }
};

QString str(const std::optional<QString>& value) { return value ? *value : QStringLiteral("<none>"); }

TEST(ChmMetadata, CodePagesByLanguage)
{
    // 1047 lies right beside mapped languages and has no code page, so a lookup that takes the
    // nearest entry would fail. 0 and 0xFFFFFFFF are the ends of the range.
    const std::pair<quint32, const char*> cases[] = {
        {1049, "CP1251"}, {1048, "CP1250"}, {1047, nullptr}, {1033, "CP1252"}, {1041, "CP932"},
        {2052, "CP936"},  {1054, "CP874"},  {1037, "CP1255"}, {0, nullptr},    {0xFFFFFFFF, nullptr},
    };
    for (auto [lcid, name] : cases)
        EXPECT_EQ(chm::LCIDtoEncodingName(lcid), name ? QString::fromLatin1(name) : QString()) << lcid;
    // Every name of the table is one the program can decode with.
    for (quint32 lcid : {1029u, 1026u, 1027u, 1032u, 1055u, 1025u, 1061u, 1066u, 1042u, 1028u})
        EXPECT_TRUE(foundation::encodingForCharsetName(chm::LCIDtoEncodingName(lcid))) << lcid;
}

TEST(ChmMetadata, WindowsComeFirstThenSystemRecords)
{
    Files files;
    // The leading empty string makes offset 0 mean "nothing". The title takes bytes 1 to 17 with
    // its NUL, so the next strings start at 18, 24 and 30. Its surrounding white space must be
    // trimmed.
    files.objects["/#STRINGS"] = string("") + string("  Window Title \n") + string("w.hhc") + string("w.hhk") + string("w.htm");
    files.objects["/#WINDOWS"] = windows(1, 18, 24, 30);
    files.objects["/#SYSTEM"] = system({{2, string("s.htm")}, {3, string("System title")}, {0, string("s.hhc")}, {1, string("s.hhk")}});
    const ChmMetadata meta = files.read();
    EXPECT_EQ(str(meta.title), "Window Title");
    EXPECT_EQ(str(meta.homePath), "w.htm");
    EXPECT_EQ(str(meta.tocPath), "w.hhc");
    EXPECT_EQ(str(meta.indexPath), "w.hhk");

    // An empty window field is filled by the records.
    files.objects["/#WINDOWS"] = windows(0, 0, 24, 0);
    // The choice is made field by field: only the index still has an offset, so it stays with the
    // window while the other three come from the records.
    const ChmMetadata partly = files.read();
    EXPECT_EQ(str(partly.title), "System title");
    EXPECT_EQ(str(partly.homePath), "s.htm");
    EXPECT_EQ(str(partly.tocPath), "s.hhc");
    EXPECT_EQ(str(partly.indexPath), "w.hhk");
}

TEST(ChmMetadata, LanguageRecordDecidesTheDecodingOfTheRecordsAfterIt)
{
    const QString russian = QString::fromUtf8("Справка");
    const QByteArray cp1251 = *foundation::encodeText(russian, *foundation::encodingForCharsetName("CP1251"));
    // Records are decoded in file order, starting with the charset passed to read(). The CP1251
    // title begins with the bytes D1 EF, which Latin-1 reads as two letters but UTF-8 refuses,
    // since EF cannot follow D1. The same bytes thus give the right title, a garbled one or none,
    // depending on what came before them.
    struct Case {
        const char* what;
        std::vector<Record> records;
        QString title;
        QString encodingName;
    } const cases[] = {
        {"Russian", {{4, lcid(1049)}, {3, string(cp1251)}}, russian, "CP1251"},
        {"title before the language keeps the first charset", {{3, string(cp1251)}, {4, lcid(1049)}},
         QString::fromLatin1(cp1251), "CP1251"},
        {"a language without code page reads UTF-8", {{4, lcid(1047)}, {3, string(russian.toUtf8())}}, russian, QString()},
        {"bytes the charset cannot read give no title", {{4, lcid(1047)}, {3, string(cp1251)}}, "<none>", QString()},
        {"a title of white space only is none", {{3, string(" \r\n\t ")}}, "<none>", "iso-8859-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files files;
        files.objects["/#SYSTEM"] = system(c.records);
        const ChmMetadata meta = files.read();
        EXPECT_EQ(str(meta.title), c.title);
        EXPECT_EQ(meta.encodingName, c.encodingName);
    }
}

TEST(ChmMetadata, BaseNameRecordNamesContentsAndIndexThatExist)
{
    Files files;
    files.objects["/#SYSTEM"] = system({{6, string("manual")}});
    files.objects["/manual.hhc"] = "<UL></UL>";
    ChmMetadata meta = files.read();
    EXPECT_EQ(str(meta.tocPath), "/manual.hhc");
    // The base name alone is no proof: without /manual.hhk in the file, no index path is given.
    EXPECT_EQ(str(meta.indexPath), "<none>");

    files.objects.remove("/manual.hhc");
    files.objects["/manual.hhk"] = "<UL></UL>";
    meta = files.read();
    EXPECT_EQ(str(meta.tocPath), "<none>");
    EXPECT_EQ(str(meta.indexPath), "/manual.hhk");

    // A contents record wins over the base name.
    files.objects["/manual.hhc"] = "<UL></UL>";
    files.objects["/#SYSTEM"] = system({{0, string("named.hhc")}, {6, string("manual")}});
    // The path from the record is taken as it stands, with no slash added and although the map
    // holds no such object.
    EXPECT_EQ(str(files.read().tocPath), "named.hhc");
}

TEST(ChmMetadata, WithoutSystemOnlyTheWindowsCount)
{
    Files files;
    // "Title" starts at offset 1 and takes six bytes with its NUL, so "home.htm" starts at 7.
    files.objects["/#STRINGS"] = string("") + string("Title") + string("home.htm");
    files.objects["/#WINDOWS"] = windows(1, 0, 0, 7);
    const ChmMetadata meta = files.read();
    EXPECT_FALSE(meta.systemRead);
    EXPECT_EQ(str(meta.title), "Title");
    EXPECT_EQ(str(meta.homePath), "home.htm");
    // Windows without their strings give nothing.
    files.objects.remove("/#STRINGS");
    // The window entry still points at offset 1, but there is nothing to look it up in.
    EXPECT_EQ(str(files.read().title), "<none>");
}

TEST(ChmMetadata, DamagedOffsetsAndLengthsAreRefusedFieldByField)
{
    const QByteArray strings = string("") + string("Title") + string("home.htm");
    // One damaged value must cost only its own field. 0xFFFFFFF0 is 16 below the 32-bit limit, so
    // adding a length to it could wrap round to a small offset. The product of the huge count and
    // size wraps as well: 0xFFFFFFFF squared is 1 in 32 bits. The overlong record states 32767
    // bytes with 8 left, yet the contents path read before it is kept.
    struct Case {
        const char* what;
        QByteArray windows;
        QByteArray strings;
        // In the record without a NUL, a scan past the record's end would meet one in the next
        // record's code and give a wrong home page. The search has to stop at the stated length,
        // after which the walk goes on to the title.
        QByteArray system;
        QString title, home, toc;
    } const cases[] = {
        {"string offset past the strings", windows(1000, 0, 0, 0xFFFFFFF0), strings, {}, "<none>", "<none>", ""},
        {"string without its NUL", windows(1, 0, 0, 0), "xTitle", {}, "<none>", "<none>", "<none>"},
        {"huge entry count of size 0 reads one entry", windows(1, 0, 0, 7, 0xFFFFFFFF, 0), strings, {}, "<none>",
         "<none>", "<none>"},
        {"huge entry count and size", windows(1, 0, 0, 7, 0xFFFFFFFF, 0xFFFFFFFF), strings, {}, "Title", "home.htm", ""},
        {"entry shorter than its fields", windows(1, 0, 0, 7, 1, 24), strings, {}, "Title", "<none>", "<none>"},
        {"window header cut short", QByteArray("\x01\0\0", 3), strings, {}, "<none>", "<none>", "<none>"},
        {"record running past the end stops the walk",
         {}, {}, system({{0, string("toc.hhc")}}) + QByteArray("\x02\0\xFF\x7F", 4) + "home.htm", "<none>", "<none>",
         "toc.hhc"},
        {"record header cut short", {}, {}, system({{3, string("T")}}) + QByteArray("\x02", 1), "T", "<none>", "<none>"},
        {"string without its NUL inside its record", {}, {}, system({{2, "home.htm"}, {3, string("T")}}), "T", "<none>", "<none>"},
        {"language record too short", {}, {}, system({{4, "\x19\x04"}, {3, string("T")}}), "T", "<none>", "<none>"},
        {"system shorter than its first four bytes", {}, {}, QByteArray("\0\0", 2), "<none>", "<none>", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files files;
        // Null, not empty, marks an object the case leaves out, so the reader sees it as missing.
        if (!c.windows.isNull())
            files.objects["/#WINDOWS"] = c.windows;
        if (!c.strings.isNull())
            files.objects["/#STRINGS"] = c.strings;
        if (!c.system.isNull())
            files.objects["/#SYSTEM"] = c.system;
        const ChmMetadata meta = files.read();
        EXPECT_EQ(str(meta.title), c.title);
        EXPECT_EQ(str(meta.homePath), c.home);
        EXPECT_EQ(str(meta.tocPath), c.toc);
    }
}

} // namespace
