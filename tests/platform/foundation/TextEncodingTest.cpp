/*
 * Checks the table of text encodings and the conversions built on it, from bytes to text and back.
 * An encoding number can be unknown, known by name only, or known and convertible, and the tests
 * pin down how each state answers. Conversions are compared with fixed bytes as well as by round
 * trip, and bad input must give an error and not partial or substituted text. The last test links
 * charset names to the same numbers.
 */
#include "platform/foundation/TextEncoding.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace foundation;

namespace {

// Pairs a number with its expected display name. The position in the table matters too, as it is
// compared with the order of the known encodings.
struct Named {
    quint32 number;
    const char* name;
};

// Every encoding number the program stores, offers or converts, with the name the pickers show,
// in the order the pickers receive them.
const Named kNamed[] = {
    {30, "Western (Mac OS Roman)"}, {0x80000001, "Japanese (Mac OS)"}, {0x80000002, "Traditional Chinese (Mac OS)"},
    {0x80000003, "Korean (Mac OS)"}, {0x80000004, "Arabic (Mac OS)"}, {0x80000005, "Hebrew (Mac OS)"},
    {0x80000006, "Greek (Mac OS)"}, {0x80000007, "Cyrillic (Mac OS)"}, {0x80000009, "Devanagari (Mac OS)"},
    {0x8000000A, "Gurmukhi (Mac OS)"}, {0x8000000B, "Gujarati (Mac OS)"}, {0x80000015, "Thai (Mac OS)"},
    {0x80000019, "Simplified Chinese (Mac OS)"}, {0x8000001A, "Tibetan (Mac OS)"},
    {0x8000001D, "Central European (Mac OS)"}, {6, "Symbol (Mac OS)"}, {0x80000022, "Dingbats (Mac OS)"},
    {0x80000023, "Turkish (Mac OS)"}, {0x80000024, "Croatian (Mac OS)"}, {0x80000025, "Icelandic (Mac OS)"},
    {0x80000026, "Romanian (Mac OS)"}, {0x80000027, "Celtic (Mac OS)"}, {0x80000028, "Gaelic (Mac OS)"},
    {0x80000029, "Keyboard Symbols (Mac OS)"}, {0x8000008C, "Farsi (Mac OS)"},
    {0x80000098, "Cyrillic (Mac OS Ukrainian)"}, {0x800000EC, "Inuit (Mac OS)"}, {0x9C000100, "Unicode (UTF-32LE)"},
    {4, "Unicode (UTF-8)"}, {0x84000100, "Unicode (UTF-7)"}, {10, "Unicode (UTF-16)"},
    {0x90000100, "Unicode (UTF-16BE)"}, {0x94000100, "Unicode (UTF-16LE)"}, {0x8C000100, "Unicode (UTF-32)"},
    {0x98000100, "Unicode (UTF-32BE)"}, {5, "Western (ISO Latin 1)"}, {9, "Central European (ISO Latin 2)"},
    {0x80000203, "Western (ISO Latin 3)"}, {0x80000204, "Central European (ISO Latin 4)"},
    {0x80000205, "Cyrillic (ISO 8859-5)"}, {0x80000206, "Arabic (ISO 8859-6)"}, {0x80000207, "Greek (ISO 8859-7)"},
    {0x80000208, "Hebrew (ISO 8859-8)"}, {0x80000209, "Turkish (ISO Latin 5)"}, {0x8000020A, "Nordic (ISO Latin 6)"},
    {0x8000020B, "Thai (ISO 8859-11)"}, {0x8000020D, "Baltic Rim (ISO Latin 7)"},
    {0x8000020E, "Celtic (ISO Latin 8)"}, {0x8000020F, "Western (ISO Latin 9)"},
    {0x80000210, "Romanian (ISO Latin 10)"}, {0x80000400, "Latin-US (DOS)"}, {0x80000405, "Greek (DOS)"},
    {0x80000406, "Baltic Rim (DOS)"}, {0x80000410, "Western (DOS Latin 1)"}, {0x80000411, "Greek (DOS Greek 1)"},
    {0x80000412, "Central European (DOS Latin 2)"}, {0x80000413, "Cyrillic (DOS)"}, {0x80000414, "Turkish (DOS)"},
    {0x80000415, "Portuguese (DOS)"}, {0x80000416, "Icelandic (DOS)"}, {0x80000417, "Hebrew (DOS)"},
    {0x80000418, "Canadian French (DOS)"}, {0x80000419, "Arabic (DOS)"}, {0x8000041A, "Nordic (DOS)"},
    {0x8000041B, "Russian (DOS)"}, {0x8000041C, "Greek (DOS Greek 2)"}, {0x8000041D, "Thai (Windows, DOS)"},
    {8, "Japanese (Windows, DOS)"}, {0x80000421, "Simplified Chinese (Windows, DOS)"},
    {0x80000422, "Korean (Windows, DOS)"}, {0x80000423, "Traditional Chinese (Windows, DOS)"},
    {12, "Western (Windows Latin 1)"}, {15, "Central European (Windows Latin 2)"}, {11, "Cyrillic (Windows)"},
    {13, "Greek (Windows)"}, {14, "Turkish (Windows Latin 5)"}, {0x80000505, "Hebrew (Windows)"},
    {0x80000506, "Arabic (Windows)"}, {0x80000507, "Baltic Rim (Windows)"}, {0x80000508, "Vietnamese (Windows)"},
    {1, "Western (ASCII)"}, {0x80000628, "Japanese (Shift JIS X0213)"}, {0x80000631, "Chinese (GBK)"},
    {0x80000632, "Chinese (GB 18030)"}, {21, "Japanese (ISO 2022-JP)"}, {0x80000840, "Korean (ISO 2022-KR)"},
    {3, "Japanese (EUC)"}, {0x80000930, "Simplified Chinese (EUC)"}, {0x80000931, "Traditional Chinese (EUC)"},
    {0x80000940, "Korean (EUC)"}, {0x80000A01, "Japanese (Shift JIS)"}, {0x80000A02, "Cyrillic (KOI8-R)"},
    {0x80000A03, "Traditional Chinese (Big 5)"}, {0x80000A04, "Western (Mac Mail)"},
    {0x80000A05, "Simplified Chinese (HZ GB 2312)"}, {0x80000A06, "Traditional Chinese (Big 5 HKSCS)"},
    {0x80000A08, "Ukrainian (KOI8-U)"}, {0x80000A09, "Traditional Chinese (Big 5-E)"}, {2, "Western (NextStep)"},
    {7, "Non-lossy ASCII"}, {0x80000C01, "Western (EBCDIC US)"}, {0x80000C02, "Western (EBCDIC Latin 1)"},
};

// Turns hex digits into raw bytes, so "c3a9" gives two bytes. Zero bytes survive, because the
// result carries its own length.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// Needed for the UTF-16 and UTF-32 numbers that name no byte order. Their expected output is a
// mark followed by units in the host's order.
constexpr bool kLittleEndianHost = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;

} // namespace

TEST(TextEncodingTest, EveryStoredNumberIsKnownByItsNameInListOrder)
{
    QList<quint32> expectedOrder;
    for (const Named& n : kNamed) {
        EXPECT_TRUE(isKnownEncoding(n.number)) << std::hex << n.number;
        EXPECT_EQ(localizedNameOfStringEncoding(n.number), QString::fromLatin1(n.name)) << std::hex << n.number;
        expectedOrder.append(n.number);
    }
    // Comparing whole lists also catches an extra, missing or repeated number, which the lookups
    // in the loop would let pass.
    EXPECT_EQ(knownEncodings(), expectedOrder);

    // None of these is in the table, and every call must turn them away. Zero is among them, so it
    // does not act as a default encoding.
    for (quint32 stranger : {0u, 16u, 0x80000000u, 0x80000201u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(isKnownEncoding(stranger)) << stranger;
        // An unknown number is answered with an empty name.
        EXPECT_TRUE(localizedNameOfStringEncoding(stranger).isEmpty());
        EXPECT_FALSE(decodeText("abc", stranger).has_value());
        EXPECT_FALSE(encodeText("abc", stranger).has_value());
    }
}

// The text is pure ASCII, so each encoding can hold it, but its bytes need not be ASCII. UTF-7
// uses + as a shift character and must escape it, and EBCDIC places the letters elsewhere.
TEST(TextEncodingTest, EveryAvailableEncodingRoundTripsPlainText)
{
    const QString text = QStringLiteral("Hello, World 0123 (a+b=c) <tag/>");
    const QList<quint32> available = availableStringEncodings();
    // A lower bound, so that a list which came back empty or much shorter cannot pass by leaving
    // the loop little to do.
    EXPECT_GE(available.size(), 75);
    for (quint32 encoding : available) {
        SCOPED_TRACE(localizedNameOfStringEncoding(encoding).toStdString());
        const auto bytes = encodeText(text, encoding);
        // Must stop here on failure, since the next step reads the value.
        ASSERT_TRUE(bytes.has_value()) << bytes.error().message.toStdString();
        const auto back = decodeText(*bytes, encoding);
        ASSERT_TRUE(back.has_value()) << back.error().message.toStdString();
        EXPECT_EQ(*back, text);
    }
}

// A round trip alone would miss an encoder and a decoder that share the same mistake, so here the
// bytes themselves are fixed.
TEST(TextEncodingTest, CharactersBecomeTheBytesOfTheirEncodingAndBack)
{
    struct Case {
        quint32 encoding;
        const char* text; // UTF-8
        // Expected output of encoding and, separately, the input for decoding.
        QByteArray bytes;
    };
    const Case cases[] = {
        {4, "é€", hex("c3a9e282ac")},
        {5, "é", hex("e9")},
        {12, "€", hex("80")},
        {30, "é", hex("8e")},
        {11, "Ж", hex("c6")},
        {13, "Ω", hex("d9")},
        {0x80000A02, "Ж", hex("f6")},
        {0x80000007, "Ж", hex("86")},
        {8, "あ", hex("82a0")},
        {0x80000A01, "あ", hex("82a0")},
        {3, "あ", hex("a4a2")},
        {21, "あ", hex("1b244224221b2842")},
        {0x80000632, "€", hex("a2e3")},
        {0x80000A03, "中", hex("a4a4")},
        {0x80000930, "中", hex("d6d0")},
        {0x80000940, "한", hex("c7d1")},
        {0x80000400, "é", hex("82")},
        {0x8000041B, "Ж", hex("86")},
        {0x80000C02, "A", hex("c1")},
        {0x90000100, "A", hex("0041")},
        {0x94000100, "A", hex("4100")},
        {0x98000100, "A", hex("00000041")},
        {0x9C000100, "A", hex("41000000")},
        {10, "A", kLittleEndianHost ? hex("fffe4100") : hex("feff0041")},
        {0x8C000100, "A", kLittleEndianHost ? hex("fffe000041000000") : hex("0000feff00000041")},
        {7, "a\\é€", QByteArray("a\\\\\\351\\u20ac")},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(localizedNameOfStringEncoding(c.encoding).toStdString() + " " + c.text);
        const auto bytes = encodeText(text, c.encoding);
        ASSERT_TRUE(bytes.has_value()) << bytes.error().message.toStdString();
        // Compared as hex so that a mismatch prints readable digits.
        EXPECT_EQ(bytes->toHex(), c.bytes.toHex());
        // Decodes the table's bytes and not the ones just produced, so each direction is judged by
        // itself.
        const auto back = decodeText(c.bytes, c.encoding);
        ASSERT_TRUE(back.has_value()) << back.error().message.toStdString();
        EXPECT_EQ(*back, text);
    }
}

TEST(TextEncodingTest, ByteOrderMarksDecideTheOrderOfUnicodeText)
{
    // Both characters change if their bytes are swapped: A is 0041 and would read as 4100. A wrong
    // order therefore cannot go unnoticed.
    const QString a = QStringLiteral("A\u00e9");
    // The mark sets the order and is then dropped, so it must not show up as a character in front
    // of the A.
    EXPECT_EQ(decodeText(hex("feff004100e9"), UnicodeStringEncoding).value_or("?"), a);
    EXPECT_EQ(decodeText(hex("fffe4100e900"), UnicodeStringEncoding).value_or("?"), a);
    EXPECT_EQ(decodeText(hex("004100e9"), UnicodeStringEncoding).value_or("?"), a) << "no mark reads big-endian";
    // The UTF-32 mark fffe0000 begins with the same two bytes as the UTF-16 one. The encoding
    // number tells them apart.
    EXPECT_EQ(decodeText(hex("fffe000041000000"), 0x8C000100).value_or("?"), "A");
    EXPECT_EQ(decodeText(hex("efbbbf41c3a9"), UTF8StringEncoding).value_or("?"), a) << "a UTF-8 mark is skipped";
    // Empty input is valid and gives empty text. A failure would show as "?".
    EXPECT_EQ(decodeText(QByteArray(), UnicodeStringEncoding).value_or("?"), "");
}

TEST(TextEncodingTest, InvalidBytesAndUnencodableCharactersFail)
{
    struct Bad {
        const char* what;
        QByteArray bytes;
        quint32 encoding;
    };
    const Bad badBytes[] = {
        {"UTF-8 with a bad continuation", hex("c328"), UTF8StringEncoding},
        {"UTF-8 cut in the middle of a character", hex("41e282"), UTF8StringEncoding},
        {"UTF-8 over-long form", hex("c0af"), UTF8StringEncoding},
        {"a byte that is never UTF-8", hex("ff"), UTF8StringEncoding},
        {"Cyrillic Windows bytes read as UTF-8", hex("cff0e8e2e5f2"), UTF8StringEncoding},
        {"ASCII above 127", hex("4180"), ASCIIStringEncoding},
        {"Shift JIS lead byte at the end", hex("4182"), 8},
        {"Shift JIS lead byte with a bad trail", hex("8220"), 0x80000A01},
        {"EUC-JP lead byte alone", hex("a441"), 3},
        {"UTF-16 with an odd byte", hex("fffe4100e9"), UnicodeStringEncoding},
        {"UTF-16BE lone high surrogate then a letter", hex("d8000041"), 0x90000100},
        {"non-lossy ASCII with an eight-bit byte", hex("41e9"), 7},
        {"non-lossy ASCII with a short escape", QByteArray("\\u12"), 7},
    };
    for (const Bad& b : badBytes) {
        const auto decoded = decodeText(b.bytes, b.encoding);
        EXPECT_FALSE(decoded.has_value()) << b.what;
        // An error is there to read only when there is no value, so the message is checked inside
        // this branch.
        if (!decoded) {
            EXPECT_FALSE(decoded.error().message.isEmpty()) << b.what;
        }
    }

    struct Unencodable {
        const char* text;
        quint32 encoding;
    };
    // Each character is missing from its target encoding. € is the easily overlooked one: Windows
    // 1252 has it at 80, but ISO Latin 1 has no place for it. Encoding must report this and not
    // write a question mark.
    const Unencodable unencodable[] = {
        {"日本", ISOLatin1StringEncoding}, {"€", ISOLatin1StringEncoding}, {"😀", WindowsCP1252StringEncoding},
        {"é", ASCIIStringEncoding},        {"Ж", MacOSRomanStringEncoding}, {"😀", 8},
    };
    for (const Unencodable& u : unencodable)
        EXPECT_FALSE(encodeText(QString::fromUtf8(u.text), u.encoding).has_value()) << u.text;
    // A QString can hold half of a surrogate pair, but UTF-8 has no valid form for it.
    EXPECT_FALSE(encodeText(QString(QChar(0xD800)), UTF8StringEncoding).has_value()) << "a lone surrogate";
}

// Being known and being available are separate: these numbers keep their names although nothing
// can be converted with them.
TEST(TextEncodingTest, EncodingsWithoutAConverterKeepTheirNameAndFailCleanly)
{
    const QList<quint32> available = availableStringEncodings();
    for (quint32 encoding : {6u, 2u, 0x80000001u, 0x80000628u, 0x80000A04u}) {
        EXPECT_TRUE(isKnownEncoding(encoding));
        EXPECT_FALSE(isAvailableEncoding(encoding));
        EXPECT_FALSE(available.contains(encoding));
        const auto decoded = decodeText("abc", encoding);
        ASSERT_FALSE(decoded.has_value());
        // The message has to contain the display name, so that whoever reads it learns which
        // encoding was refused.
        EXPECT_TRUE(decoded.error().message.contains(localizedNameOfStringEncoding(encoding)));
        EXPECT_FALSE(encodeText("abc", encoding).has_value());
    }
    // The counterpart to the loop above, which an empty list of available encodings would also
    // satisfy.
    for (quint32 encoding : {4u, 1u, 10u, 5u, 30u, 7u})
        EXPECT_TRUE(available.contains(encoding)) << encoding;
}

TEST(TextEncodingTest, CharsetNamesMapToEncodingsAndBack)
{
    // The spellings vary on purpose: iso_8859_1 has underscores, Shift_JIS mixes cases and utf-16
    // is padded with blanks, yet each must be found. CP932 and Shift_JIS lead to different
    // numbers, 8 and 0x80000A01, and must not be merged.
    const std::pair<const char*, quint32> names[] = {
        {"CP1250", 15},          {"CP1251", 11},         {"CP1252", 12},         {"CP1253", 13},
        {"CP1254", 14},          {"CP1255", 0x80000505}, {"CP1256", 0x80000506}, {"CP1257", 0x80000507},
        {"CP1258", 0x80000508},  {"CP874", 0x8000041D},  {"CP932", 8},           {"CP936", 0x80000421},
        {"CP949", 0x80000422},   {"CP950", 0x80000423},  {"iso_8859_1", 5},      {"UTF-8", 4},
        {"latin1", 5},           {"Shift_JIS", 0x80000A01}, {"macintosh", 30},   {" utf-16 ", 10},
    };
    for (const auto& [name, encoding] : names)
        EXPECT_EQ(encodingForCharsetName(name), std::optional<quint32>(encoding)) << name;
    // Empty and unknown names give no encoding at all, not a fallback.
    EXPECT_EQ(encodingForCharsetName(""), std::nullopt);
    EXPECT_EQ(encodingForCharsetName("no-such-charset"), std::nullopt);

    EXPECT_EQ(charsetNameOfEncoding(4), "utf-8");
    EXPECT_EQ(charsetNameOfEncoding(5), "iso-8859-1");
    // An encoding without a charset name answers with an empty string, which the loop below uses
    // to skip such entries.
    EXPECT_TRUE(charsetNameOfEncoding(6).isEmpty());
    for (quint32 encoding : availableStringEncodings()) {
        if (const QString name = charsetNameOfEncoding(encoding); !name.isEmpty()) {
            // The name reported for an encoding must lead back to that very number, so two
            // available encodings cannot report the same name.
            EXPECT_EQ(encodingForCharsetName(name), std::optional<quint32>(encoding)) << name.toStdString();
        }
    }
}
