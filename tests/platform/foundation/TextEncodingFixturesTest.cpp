// Every encoding text converts in, against fixtures made at run time by glibc's iconv or ICU's
// uconv from one reference text per script: the fixture reads back as the reference, and an
// invalid sequence after it makes the whole read fail.
#include "platform/foundation/TextEncoding.h"

#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

using namespace foundation;

namespace {

// Each reference text is one that its encodings can hold whole.
constexpr const char* kUNI = "Grüße, Привет, 日本語 😀";
constexpr const char* kJA = "日本語のテキスト";
constexpr const char* kZHS = "简体中文文本";
constexpr const char* kZHT = "繁體中文字";
constexpr const char* kKO = "한국어 텍스트";
constexpr const char* kCYR = "Привет, мир";
// Ї and ґ are Ukrainian letters that KOI8-R lacks, so this text serves the rows for the Ukrainian
// charsets.
constexpr const char* kUKR = "Її ґанок";
constexpr const char* kAR = "مرحبا بالعالم";
constexpr const char* kGR = "Καλημέρα κόσμε";
constexpr const char* kHE = "שלום עולם";
constexpr const char* kTH = "สวัสดีครับ";
constexpr const char* kTR = "Ağaç şişe ığdır";
constexpr const char* kVI = "Đông ăn ơi ư";
constexpr const char* kCE = "Žluťoučký kůň úpěl";
constexpr const char* kL4 = "Ąžuolas ėjo";
constexpr const char* kCEL = "Ŵŷ ḃḟ";
// Œ and € are missing from ISO-8859-1, so this text goes only with charsets that have both.
constexpr const char* kL9 = "Œuvre €5";
constexpr const char* kIS = "Þórður Æ ð";
constexpr const char* kNOD = "Øre å æ";
constexpr const char* kL1 = "Café déjà vu, naïve façade";
// Leaves out the ï of the longer French text, which IBM860 cannot hold.
constexpr const char* kL1b = "Café à la crème";
// Serves US-ASCII and also IBM864, whose row therefore says nothing about Arabic letters.
constexpr const char* kASC = "Hello, World! 0123";

// One row ties an encoding number to the tool and charset name that produce its bytes and to the
// text those bytes must give back.
struct Fixture {
    // The number passed to decodeText, and the one the closing check looks for.
    quint32 encoding;
    const char* tool; // "iconv" where glibc knows the encoding, else "uconv"
    const char* charset;
    // UTF-8, as both tools take it for input and as the decoded text is compared.
    const char* reference;
    // Bytes no text in the encoding holds, as hex; none where every byte is a character.
    const char* invalid;
};

// The invalid bytes are chosen per encoding. For UTF-16 three bytes leave half a code unit over,
// and for UTF-32LE the bytes 00 00 11 00 make 0x110000, one past the last code point 0x10FFFF.
// Where a row has null instead, the test tries all 256 single bytes.
const Fixture kFixtures[] = {
    {30, "iconv", "MACINTOSH", kL9, nullptr},
    {0x80000006, "uconv", "x-mac-greek", kGR, nullptr},
    {0x80000007, "iconv", "MAC-CYRILLIC", kCYR, nullptr},
    {0x8000001D, "iconv", "MAC-CENTRALEUROPE", kCE, nullptr},
    {0x80000023, "uconv", "x-mac-turkish", kTR, nullptr},
    {0x80000098, "iconv", "MACUKRAINIAN", kUKR, nullptr},
    {0x9C000100, "iconv", "UTF-32LE", kUNI, "00001100"},
    {4, "iconv", "UTF-8", kUNI, "804141"},
    {0x84000100, "iconv", "UTF-7", kUNI, "804141"},
    {10, "iconv", "UTF-16", kUNI, "804141"},
    {0x90000100, "iconv", "UTF-16BE", kUNI, "804141"},
    {0x94000100, "iconv", "UTF-16LE", kUNI, "804141"},
    {0x8C000100, "iconv", "UTF-32", kUNI, "0000feff00110000"},
    {0x98000100, "iconv", "UTF-32BE", kUNI, "00110000"},
    {5, "iconv", "ISO-8859-1", kIS, nullptr},
    {9, "iconv", "ISO-8859-2", kCE, nullptr},
    {0x80000203, "iconv", "ISO-8859-3", kTR, "a54141"},
    {0x80000204, "iconv", "ISO-8859-4", kL4, nullptr},
    {0x80000205, "iconv", "ISO-8859-5", kCYR, nullptr},
    {0x80000206, "iconv", "ISO-8859-6", kAR, "a14141"},
    {0x80000207, "iconv", "ISO-8859-7", kGR, "ae4141"},
    {0x80000208, "iconv", "ISO-8859-8", kHE, "a14141"},
    {0x80000209, "iconv", "ISO-8859-9", kTR, nullptr},
    {0x8000020A, "iconv", "ISO-8859-10", kL4, nullptr},
    {0x8000020B, "iconv", "ISO-8859-11", kTH, "db4141"},
    {0x8000020D, "iconv", "ISO-8859-13", kL4, nullptr},
    {0x8000020E, "iconv", "ISO-8859-14", kCEL, nullptr},
    {0x8000020F, "iconv", "ISO-8859-15", kL9, nullptr},
    {0x80000400, "iconv", "IBM437", kL1, nullptr},
    {0x80000405, "uconv", "IBM737", kGR, nullptr},
    {0x80000406, "iconv", "IBM775", kL4, nullptr},
    {0x80000410, "iconv", "IBM850", kIS, nullptr},
    {0x80000411, "iconv", "IBM851", kGR, "914141"},
    {0x80000412, "iconv", "IBM852", kCE, "aa4141"},
    {0x80000413, "iconv", "IBM855", kCYR, nullptr},
    {0x80000414, "iconv", "IBM857", kTR, "d54141"},
    {0x80000415, "iconv", "IBM860", kL1b, nullptr},
    {0x80000416, "iconv", "IBM861", kIS, nullptr},
    {0x80000417, "iconv", "IBM862", kHE, nullptr},
    {0x80000418, "iconv", "IBM863", kL1, nullptr},
    {0x80000419, "iconv", "IBM864", kASC, "9b4141"},
    {0x8000041A, "iconv", "IBM865", kNOD, nullptr},
    {0x8000041B, "iconv", "IBM866", kCYR, nullptr},
    {0x8000041C, "iconv", "IBM869", kGR, "804141"},
    {0x8000041D, "iconv", "CP874", kTH, nullptr},
    {8, "iconv", "CP932", kJA, "804141"},
    {0x80000421, "iconv", "CP936", kZHS, "8120"},
    {0x80000422, "iconv", "CP949", kKO, "c74141"},
    {0x80000423, "iconv", "CP950", kZHT, "8120"},
    {12, "iconv", "WINDOWS-1252", kL9, nullptr},
    {15, "iconv", "WINDOWS-1250", kCE, nullptr},
    {11, "iconv", "WINDOWS-1251", kCYR, nullptr},
    {13, "iconv", "WINDOWS-1253", kGR, "d24141"},
    {14, "iconv", "WINDOWS-1254", kTR, nullptr},
    {0x80000505, "iconv", "WINDOWS-1255", kHE, "ca4141"},
    {0x80000506, "iconv", "WINDOWS-1256", kAR, nullptr},
    {0x80000507, "iconv", "WINDOWS-1257", kL4, "a14141"},
    {0x80000508, "iconv", "WINDOWS-1258", kVI, nullptr},
    {1, "iconv", "US-ASCII", kASC, "804141"},
    {0x80000631, "iconv", "GBK", kZHS, "8120"},
    {0x80000632, "iconv", "GB18030", kZHS, "804141"},
    {21, "iconv", "ISO-2022-JP", kJA, "804141"},
    {0x80000840, "iconv", "ISO-2022-KR", kKO, "804141"},
    {3, "iconv", "EUC-JP", kJA, "8e4141"},
    {0x80000930, "iconv", "EUC-CN", kZHS, "8e4141"},
    {0x80000931, "iconv", "EUC-TW", kZHT, "8e4141"},
    {0x80000940, "iconv", "EUC-KR", kKO, "8e4141"},
    {0x80000A01, "iconv", "SHIFT_JIS", kJA, "804141"},
    {0x80000A02, "iconv", "KOI8-R", kCYR, nullptr},
    {0x80000A03, "iconv", "BIG5", kZHT, "8120"},
    {0x80000A05, "uconv", "HZ", kZHS, "804141"},
    {0x80000A06, "iconv", "BIG5-HKSCS", kZHT, "804141"},
    {0x80000A08, "iconv", "KOI8-U", kUKR, nullptr},
    {0x80000C01, "iconv", "IBM037", kIS, nullptr},
    {0x80000C02, "iconv", "IBM037", kIS, nullptr},
    {0x80000C01, "iconv", "IBM037", kIS, nullptr},
    {0x80000C02, "iconv", "IBM037", kIS, nullptr},
};

// Feeds the input to a program and returns what it printed. The output comes back even on failure,
// so callers must look at ok first. That is true only for a normal exit with code 0 within 30
// seconds.
QByteArray runTool(const QStringList& command, const QByteArray& input, bool* ok)
{
    QProcess process;
    // The first entry is the program and the rest are its arguments, passed on without a shell.
    process.start(command.first(), command.mid(1));
    process.write(input);
    // The tool reads until its input ends. With the channel left open it would keep waiting, and
    // the call below would run into its time limit.
    process.closeWriteChannel();
    *ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

// Converts the reference from UTF-8 into the row's charset with whichever tool the row names.
QByteArray makeFixture(const Fixture& f, const QByteArray& utf8, bool* ok)
{
    const QString charset = QString::fromLatin1(f.charset);
    if (qstrcmp(f.tool, "iconv") == 0)
        return runTool({"iconv", "-f", "UTF-8", "-t", charset}, utf8, ok);
    // The stop callback makes uconv fail on a character the charset lacks, where a substitute
    // would give a fixture that no longer matches its reference.
    return runTool({"uconv", "-f", "utf-8", "-t", charset, "--from-callback", "stop"}, utf8, ok);
}

} // namespace

TEST(TextEncodingFixturesTest, EveryConvertibleEncodingReadsToolMadeTextAndRefusesInvalidBytes)
{
    // Collects each number that was checked, for the comparison with the available encodings at
    // the end.
    QSet<quint32> covered;
    for (const Fixture& f : kFixtures) {
        covered.insert(f.encoding);
        SCOPED_TRACE(localizedNameOfStringEncoding(f.encoding).toStdString() + " by " + f.tool + " " + f.charset);
        const QByteArray utf8(f.reference);
        bool made = false;
        const QByteArray fixture = makeFixture(f, utf8, &made);
        // Ends the whole test, so a machine without one of the tools, or a tool that does not know
        // the charset, fails here and is not skipped over.
        ASSERT_TRUE(made && !fixture.isEmpty());

        const auto decoded = decodeText(fixture, f.encoding);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message.toStdString();
        // The comparison is exact. Where the tool puts a byte order mark in front, as iconv does
        // for UTF-16, the decoder has to take it off or the texts differ.
        EXPECT_EQ(decoded->toUtf8(), utf8);

        if (f.invalid) {
            // The bad bytes follow good text, so a decoder that quietly returned the part it had
            // managed to read would be caught.
            const QByteArray broken = fixture + QByteArray::fromHex(f.invalid);
            EXPECT_FALSE(decodeText(broken, f.encoding).has_value()) << f.invalid;
            // Rows with an invalid sequence skip the sweep below, because in those encodings some
            // single bytes are not characters.
            continue;
        }
        // No invalid input exists: every single byte is a character.
        for (int b = 0; b < 256; ++b)
            EXPECT_TRUE(decodeText(QByteArray(1, char(b)), f.encoding).has_value()) << "byte " << b;
    }

    // Neither tool writes the escaped ASCII; it is checked by hand-made bytes.
    const QByteArray escaped("caf\\351 \\u65e5\\u672c \\\\n");
    EXPECT_EQ(decodeText(escaped, 7).value_or("?"), QString::fromUtf8("café 日本 \\n"));
    // A raw byte above 127 is refused even though its escaped form was accepted just before.
    EXPECT_FALSE(decodeText(escaped + "\xe9", 7).has_value());
    covered.insert(7);

    // Guards the table itself: an encoding that becomes available without a row above makes the
    // test fail by name.
    for (quint32 encoding : availableStringEncodings())
        EXPECT_TRUE(covered.contains(encoding)) << "no fixture for " << localizedNameOfStringEncoding(encoding).toStdString();
}
