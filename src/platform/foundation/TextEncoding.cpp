/*
 * Converts text between bytes and QString for a fixed table of numbered encodings, and maps those
 * numbers to and from display names and charset names. A conversion looks its number up in the
 * table, is turned away when the number is unknown or has no converter, and then goes by the row's
 * method either to an ICU converter or to the backslash-escape code written here. Conversion
 * through ICU is strict: input that does not fit ends in an error, not in a substitute character.
 * The table is constant, and open ICU converters are kept per thread, so no lock is taken. Going
 * from a charset name to a number tries the table's own names first and ICU's aliases after them.
 */
#include "platform/foundation/TextEncoding.h"

#include "platform/foundation/Localization.h"

#include <QHash>
#include <QRegularExpression>
#include <array>
#include <limits>
#include <memory>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

namespace foundation {
namespace {

// Picks the branch that decodeText() and encodeText() take for a row. The two mark variants exist
// because they write differently from how they read: reading uses the row's ICU name, writing uses
// a host-order converter with the mark put in front.
enum class Method {
    Icu,
    Utf16WithMark, // read: ICU's mark detection; write: mark plus host order
    Utf32WithMark,
    NonLossyAscii, // ASCII with backslash escapes, done by hand
    None,          // no converter exists here: converting fails
};

// One row of the table. `icu` is null exactly for the rows whose method is None or NonLossyAscii,
// so test the method before handing it to ICU. `charset` must never be null, since
// findByCharsetColumn() reads its first character to see whether it is empty.
struct Entry {
    quint32 number;
    const char* name;    // the name the user sees
    Method method;
    const char* icu;     // converter name for ICU
    const char* charset; // as web pages and mail name it; "" when it has none here
};

constexpr Method I = Method::Icu;
constexpr Method X = Method::None;

// Every encoding the program can name, in the order the platform lists them. The Mac OS script
// encodings other than Roman, Greek, Cyrillic, Central European and Turkish, NeXTSTEP, Symbol,
// Mac Mail, Big 5-E, Shift JIS X0213 and ISO Latin 10 have no converter in ICU's data: they keep
// their names and fail to convert.
constexpr std::array kEntries = std::to_array<Entry>({
    {30, "Western (Mac OS Roman)", I, "macintosh", "macintosh"},
    {0x80000001, "Japanese (Mac OS)", X, nullptr, ""},
    {0x80000002, "Traditional Chinese (Mac OS)", X, nullptr, ""},
    {0x80000003, "Korean (Mac OS)", X, nullptr, ""},
    {0x80000004, "Arabic (Mac OS)", X, nullptr, ""},
    {0x80000005, "Hebrew (Mac OS)", X, nullptr, ""},
    {0x80000006, "Greek (Mac OS)", I, "x-mac-greek", "x-mac-greek"},
    {0x80000007, "Cyrillic (Mac OS)", I, "x-mac-cyrillic", "x-mac-cyrillic"},
    {0x80000009, "Devanagari (Mac OS)", X, nullptr, ""},
    {0x8000000A, "Gurmukhi (Mac OS)", X, nullptr, ""},
    {0x8000000B, "Gujarati (Mac OS)", X, nullptr, ""},
    {0x80000015, "Thai (Mac OS)", X, nullptr, ""},
    {0x80000019, "Simplified Chinese (Mac OS)", X, nullptr, ""},
    {0x8000001A, "Tibetan (Mac OS)", X, nullptr, ""},
    {0x8000001D, "Central European (Mac OS)", I, "x-mac-centraleurroman", "x-mac-centraleurroman"},
    {6, "Symbol (Mac OS)", X, nullptr, ""},
    {0x80000022, "Dingbats (Mac OS)", X, nullptr, ""},
    {0x80000023, "Turkish (Mac OS)", I, "x-mac-turkish", "x-mac-turkish"},
    {0x80000024, "Croatian (Mac OS)", X, nullptr, ""},
    {0x80000025, "Icelandic (Mac OS)", X, nullptr, ""},
    {0x80000026, "Romanian (Mac OS)", X, nullptr, ""},
    {0x80000027, "Celtic (Mac OS)", X, nullptr, ""},
    {0x80000028, "Gaelic (Mac OS)", X, nullptr, ""},
    {0x80000029, "Keyboard Symbols (Mac OS)", X, nullptr, ""},
    {0x8000008C, "Farsi (Mac OS)", X, nullptr, ""},
    // ICU's Mac Cyrillic is the later table that took in the Ukrainian letters.
    {0x80000098, "Cyrillic (Mac OS Ukrainian)", I, "x-MacUkraine", "x-mac-ukrainian"},
    {0x800000EC, "Inuit (Mac OS)", X, nullptr, ""},
    {0x9C000100, "Unicode (UTF-32LE)", I, "UTF-32LE", "utf-32le"},
    {4, "Unicode (UTF-8)", I, "UTF-8", "utf-8"},
    {0x84000100, "Unicode (UTF-7)", I, "UTF-7", "utf-7"},
    {10, "Unicode (UTF-16)", Method::Utf16WithMark, "UTF-16", "utf-16"},
    {0x90000100, "Unicode (UTF-16BE)", I, "UTF-16BE", "utf-16be"},
    {0x94000100, "Unicode (UTF-16LE)", I, "UTF-16LE", "utf-16le"},
    {0x8C000100, "Unicode (UTF-32)", Method::Utf32WithMark, "UTF-32", "utf-32"},
    {0x98000100, "Unicode (UTF-32BE)", I, "UTF-32BE", "utf-32be"},
    {5, "Western (ISO Latin 1)", I, "ISO-8859-1", "iso-8859-1"},
    {9, "Central European (ISO Latin 2)", I, "ISO-8859-2", "iso-8859-2"},
    {0x80000203, "Western (ISO Latin 3)", I, "ISO-8859-3", "iso-8859-3"},
    {0x80000204, "Central European (ISO Latin 4)", I, "ISO-8859-4", "iso-8859-4"},
    {0x80000205, "Cyrillic (ISO 8859-5)", I, "ISO-8859-5", "iso-8859-5"},
    {0x80000206, "Arabic (ISO 8859-6)", I, "ISO-8859-6", "iso-8859-6"},
    {0x80000207, "Greek (ISO 8859-7)", I, "ISO-8859-7", "iso-8859-7"},
    {0x80000208, "Hebrew (ISO 8859-8)", I, "ISO-8859-8", "iso-8859-8"},
    {0x80000209, "Turkish (ISO Latin 5)", I, "ISO-8859-9", "iso-8859-9"},
    {0x8000020A, "Nordic (ISO Latin 6)", I, "ISO-8859-10", "iso-8859-10"},
    {0x8000020B, "Thai (ISO 8859-11)", I, "ISO-8859-11", "iso-8859-11"},
    {0x8000020D, "Baltic Rim (ISO Latin 7)", I, "ISO-8859-13", "iso-8859-13"},
    {0x8000020E, "Celtic (ISO Latin 8)", I, "ISO-8859-14", "iso-8859-14"},
    {0x8000020F, "Western (ISO Latin 9)", I, "ISO-8859-15", "iso-8859-15"},
    {0x80000210, "Romanian (ISO Latin 10)", X, nullptr, ""},
    {0x80000400, "Latin-US (DOS)", I, "IBM437", "cp437"},
    {0x80000405, "Greek (DOS)", I, "IBM737", "cp737"},
    {0x80000406, "Baltic Rim (DOS)", I, "IBM775", "cp775"},
    {0x80000410, "Western (DOS Latin 1)", I, "IBM850", "cp850"},
    {0x80000411, "Greek (DOS Greek 1)", I, "IBM851", "cp851"},
    {0x80000412, "Central European (DOS Latin 2)", I, "IBM852", "cp852"},
    {0x80000413, "Cyrillic (DOS)", I, "IBM855", "cp855"},
    {0x80000414, "Turkish (DOS)", I, "IBM857", "cp857"},
    {0x80000415, "Portuguese (DOS)", I, "IBM860", "cp860"},
    {0x80000416, "Icelandic (DOS)", I, "IBM861", "cp861"},
    {0x80000417, "Hebrew (DOS)", I, "IBM862", "cp862"},
    {0x80000418, "Canadian French (DOS)", I, "IBM863", "cp863"},
    {0x80000419, "Arabic (DOS)", I, "IBM864", "cp864"},
    {0x8000041A, "Nordic (DOS)", I, "IBM865", "cp865"},
    {0x8000041B, "Russian (DOS)", I, "IBM866", "cp866"},
    {0x8000041C, "Greek (DOS Greek 2)", I, "IBM869", "cp869"},
    // The DOS code pages from 874 on are the Windows ones, not IBM's tables of the same numbers.
    {0x8000041D, "Thai (Windows, DOS)", I, "windows-874-2000", "cp874"},
    {8, "Japanese (Windows, DOS)", I, "windows-31j", "cp932"},
    {0x80000421, "Simplified Chinese (Windows, DOS)", I, "windows-936-2000", "cp936"},
    {0x80000422, "Korean (Windows, DOS)", I, "windows-949-2000", "cp949"},
    {0x80000423, "Traditional Chinese (Windows, DOS)", I, "windows-950-2000", "cp950"},
    {12, "Western (Windows Latin 1)", I, "windows-1252", "windows-1252"},
    {15, "Central European (Windows Latin 2)", I, "windows-1250", "windows-1250"},
    {11, "Cyrillic (Windows)", I, "windows-1251", "windows-1251"},
    {13, "Greek (Windows)", I, "windows-1253", "windows-1253"},
    {14, "Turkish (Windows Latin 5)", I, "windows-1254", "windows-1254"},
    {0x80000505, "Hebrew (Windows)", I, "windows-1255", "windows-1255"},
    {0x80000506, "Arabic (Windows)", I, "windows-1256", "windows-1256"},
    {0x80000507, "Baltic Rim (Windows)", I, "windows-1257", "windows-1257"},
    {0x80000508, "Vietnamese (Windows)", I, "windows-1258", "windows-1258"},
    {1, "Western (ASCII)", I, "US-ASCII", "us-ascii"},
    {0x80000628, "Japanese (Shift JIS X0213)", X, nullptr, ""},
    {0x80000631, "Chinese (GBK)", I, "GBK", "gbk"},
    {0x80000632, "Chinese (GB 18030)", I, "gb18030", "gb18030"},
    {21, "Japanese (ISO 2022-JP)", I, "ISO-2022-JP", "iso-2022-jp"},
    {0x80000840, "Korean (ISO 2022-KR)", I, "ISO-2022-KR", "iso-2022-kr"},
    {3, "Japanese (EUC)", I, "EUC-JP", "euc-jp"},
    {0x80000930, "Simplified Chinese (EUC)", I, "EUC-CN", "gb2312"},
    {0x80000931, "Traditional Chinese (EUC)", I, "EUC-TW", "euc-tw"},
    {0x80000940, "Korean (EUC)", I, "EUC-KR", "euc-kr"},
    {0x80000A01, "Japanese (Shift JIS)", I, "Shift_JIS", "shift_jis"},
    {0x80000A02, "Cyrillic (KOI8-R)", I, "KOI8-R", "koi8-r"},
    {0x80000A03, "Traditional Chinese (Big 5)", I, "Big5", "big5"},
    {0x80000A04, "Western (Mac Mail)", X, nullptr, ""},
    {0x80000A05, "Simplified Chinese (HZ GB 2312)", I, "HZ", "hz-gb-2312"},
    {0x80000A06, "Traditional Chinese (Big 5 HKSCS)", I, "Big5-HKSCS", "big5-hkscs"},
    {0x80000A08, "Ukrainian (KOI8-U)", I, "KOI8-U", "koi8-u"},
    {0x80000A09, "Traditional Chinese (Big 5-E)", X, nullptr, ""},
    {2, "Western (NextStep)", X, nullptr, ""},
    {7, "Non-lossy ASCII", Method::NonLossyAscii, nullptr, ""},
    // EBCDIC US has no table of its own in ICU; code page 037 is the US one.
    {0x80000C01, "Western (EBCDIC US)", I, "ibm-37", ""},
    {0x80000C02, "Western (EBCDIC Latin 1)", I, "ibm-37", "ibm037"},
});

// The string table that localizedNameOfStringEncoding() searches, with the English name of the row
// as the key. Changing a name in the table above therefore changes its key as well.
const QString kNamesTable = QStringLiteral("Encodings");

const Entry* find(quint32 number)
{
    // Built on the first call and only read afterwards. The pointers lead into the constant table,
    // so they stay valid for callers to keep. Numbers must be unique: with a repeated one, the
    // later row would replace the earlier one here.
    static const QHash<quint32, const Entry*> index = [] {
        QHash<quint32, const Entry*> h;
        for (const Entry& e : kEntries)
            h.insert(e.number, &e);
        return h;
    }();
    return index.value(number, nullptr);
}

QString nameOf(const Entry& e) { return QString::fromLatin1(e.name); }

EncodingError unknown(quint32 number)
{
    // Padded to eight hex digits, so that small and large numbers read alike: 99 is shown as
    // 0x00000063.
    return {QStringLiteral("0x%1 is not a known text encoding").arg(number, 8, 16, QLatin1Char('0'))};
}

EncodingError unsupported(const Entry& e)
{
    return {QStringLiteral("Text cannot be converted to or from %1 here").arg(nameOf(e))};
}

// The entry of `encoding` when text converts to and from it here.
std::expected<const Entry*, EncodingError> convertibleEntry(quint32 encoding)
{
    // Keeps two failures apart: a number that is not in the table, and a row that is there but has
    // no converter. A successful result is never null and its method is never None, which both
    // conversion functions rely on.
    const Entry* e = find(encoding);
    if (!e)
        return std::unexpected(unknown(encoding));
    if (e->method == Method::None)
        return std::unexpected(unsupported(*e));
    return e;
}

// ---- ICU ----

struct ConverterCloser {
    // Lets the smart pointers below close the converter through ICU, which allocated it; a plain
    // delete would be wrong for it.
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter keeps conversion state, so each thread has its own; opening one for every call
// would look the name up and allocate each time.
std::expected<UConverter*, EncodingError> converter(const char* icuName)
{
    // Keyed by the address of the name, not its letters, so callers must pass strings that live as
    // long as the thread, such as the table's literals. Equal names at two addresses merely open
    // two converters. The values are shared_ptr because QHash needs copyable ones; the cache
    // closes its converters when the thread ends.
    thread_local QHash<const char*, std::shared_ptr<UConverter>> cache;
    if (auto it = cache.constFind(icuName); it != cache.cend())
        return it->get();
    // ICU calls return at once when the status they receive already holds a failure, so it has to
    // start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(icuName, &status));
    // U_FAILURE lets ICU's warnings through, so a converter opened with a warning is still used. A
    // failed open is not cached, and the next call tries again.
    if (U_FAILURE(status) || !c)
        return std::unexpected(EncodingError{QStringLiteral("The converter %1 is missing: %2")
                                                 .arg(QLatin1String(icuName), QLatin1String(u_errorName(status)))});
    // By default ICU puts a substitute in place of what it cannot convert and reports success.
    // Stopping instead gives a failure status, which icuDecode() and icuEncode() turn into their
    // errors; without these two calls damaged text would pass unnoticed.
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // Taken before release() hands ownership to the cache. The pointer is borrowed: callers must
    // not close it or pass it to another thread. It survives a rehash, which moves the shared_ptr
    // and not the converter.
    UConverter* raw = c.get();
    cache.insert(icuName, std::shared_ptr<UConverter>(c.release(), ConverterCloser{}));
    return raw;
}

// ICU counts in int32_t. A quarter of its maximum, 536870911, leaves room for output that is
// longer than the input and for the extra unit added to the buffer.
constexpr qsizetype kLargestIcuLength = std::numeric_limits<int32_t>::max() / 4;

// Decodes into a guessed buffer and, if that is too small, once more into one of the size ICU asks
// for. `e` serves only to name the encoding in the error.
std::expected<QString, EncodingError> icuDecode(const char* icuName, const char* data, qsizetype size,
                                                const Entry& e)
{
    if (size > kLargestIcuLength)
        return std::unexpected(EncodingError{QStringLiteral("The text is too large to convert")});
    auto c = converter(icuName);
    if (!c)
        return std::unexpected(c.error());
    // One UTF-16 unit for each byte is enough for many encodings, and the extra one takes the
    // terminating zero that ICU writes when there is room. Empty input thus still gets a buffer of
    // one unit.
    QString out(size + 1, Qt::Uninitialized);
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucnv_toUChars(*c, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), data,
                                             int32_t(size), &status);
        // Must be tested before U_FAILURE, because overflow counts as a failure too. ICU returns
        // the full length needed, so the next round fits. ucnv_toUChars() resets the converter
        // first, so neither the cut-off attempt nor an earlier text leaves state behind.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(qsizetype(length) + 1);
            continue;
        }
        if (U_FAILURE(status))
            return std::unexpected(EncodingError{QStringLiteral("The bytes are not valid text in %1 (%2)")
                                                     .arg(nameOf(e), QLatin1String(u_errorName(status)))});
        // Drops the terminator and the unused tail: three ASCII bytes get a buffer of four units
        // and end as a string of three.
        out.resize(length);
        return out;
    }
}

// `icuName` can differ from the row's own converter name: the encodings with a mark pass a
// host-order one. The error still uses the name of `e`, which is the one the user knows.
std::expected<QByteArray, EncodingError> icuEncode(const char* icuName, const QString& text, const Entry& e)
{
    auto c = converter(icuName);
    if (!c)
        return std::unexpected(c.error());
    const qint64 capacity = qint64(UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), ucnv_getMaxCharSize(*c)));
    if (text.size() > kLargestIcuLength || capacity > std::numeric_limits<int32_t>::max())
        return std::unexpected(EncodingError{QStringLiteral("The text is too large to convert")});
    // Sized for the widest character of the charset plus some slack, so one call is enough and no
    // retry loop is needed as in icuDecode(). Ten units at no more than 3 bytes each reserve (10 +
    // 10) * 3 = 60 bytes; the resize at the end cuts what was not used.
    QByteArray out(qsizetype(capacity), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_fromUChars(*c, out.data(), int32_t(out.size()),
                                           reinterpret_cast<const UChar*>(text.constData()), int32_t(text.size()),
                                           &status);
    // Reached, for example, when "é" is written as US-ASCII: the stop callback set in converter()
    // ends the conversion there, and no partial output is returned.
    if (U_FAILURE(status))
        return std::unexpected(EncodingError{QStringLiteral("The text holds characters that %1 cannot represent (%2)")
                                                 .arg(nameOf(e), QLatin1String(u_errorName(status)))});
    out.resize(length);
    return out;
}

// ---- non-lossy ASCII: other characters as \ooo (up to 0xFF) or \uXXXX escapes ----

QByteArray nonLossyEncode(const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(text.size());
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        // Doubled so that a backslash in the text cannot be read back as the start of an escape.
        if (c == u'\\') {
            out.append("\\\\");
        } else if (c < 0x80) {
            out.append(char(c));
        } else if (c < 0x100) {
            // Three octal digits of 2, 3 and 3 bits. "é" is 0xE9 = 233 = 3*64 + 5*8 + 1, hence
            // \351. In this range the first digit is 2 or 3, which the decoder accepts.
            out.append('\\').append(char('0' + (c >> 6))).append(char('0' + ((c >> 3) & 7))).append(char('0' + (c & 7)));
        } else {
            out.append("\\u");
            for (int shift = 12; shift >= 0; shift -= 4)
                out.append(hex[(c >> shift) & 0xF]);
        }
    }
    return out;
}

// Takes capitals as well, although nonLossyEncode() writes small letters. -1 marks a character
// that is no hex digit.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

std::expected<QString, EncodingError> nonLossyDecode(const QByteArray& bytes, const Entry& e)
{
    const auto invalid = [&](qsizetype at) {
        return std::unexpected(EncodingError{QStringLiteral("The bytes are not valid text in %1 (at byte %2)")
                                                 .arg(nameOf(e))
                                                 .arg(at)});
    };
    QString out;
    out.reserve(bytes.size());
    const qsizetype n = bytes.size();
    // At the top of each round `i` stands on the first byte of an item. A branch that reads an
    // escape leaves `i` on its last byte, and the loop's own ++i then moves on to the next item.
    for (qsizetype i = 0; i < n; ++i) {
        const char b = bytes.at(i);
        if (static_cast<unsigned char>(b) >= 0x80)
            return invalid(i);
        // The end test also guards the read of the following byte. A backslash as the very last
        // byte has nothing to escape and is kept as text.
        if (b != '\\' || i + 1 == n) {
            out.append(QChar(char16_t(b)));
            continue;
        }
        const char next = bytes.at(i + 1);
        if (next == '\\') {
            out.append(u'\\');
            ++i;
        } else if (next == 'u') {
            if (i + 6 > n)
                return invalid(i);
            char16_t unit = 0;
            for (qsizetype k = i + 2; k < i + 6; ++k) {
                const int v = hexValue(bytes.at(k));
                if (v < 0)
                    return invalid(i);
                // Shifts the earlier digits up by one place: 20ac runs through 0x2, 0x20, 0x20a
                // and 0x20ac. Four digits exactly fill the 16-bit unit, so nothing overflows.
                unit = char16_t(unit * 16 + v);
            }
            out.append(QChar(unit));
            i += 5;
        } else if (next >= '0' && next <= '3' && i + 4 <= n && isOctal(bytes.at(i + 2)) && isOctal(bytes.at(i + 3))) {
            // Undoes the octal form: \351 gives 3*64 + 5*8 + 1 = 233, "é". With the first digit
            // held to 3 the largest value is \377 = 255; \400 does not match and stays as four
            // plain characters.
            out.append(QChar(char16_t((next - '0') * 64 + (bytes.at(i + 2) - '0') * 8 + (bytes.at(i + 3) - '0'))));
            i += 3;
        } else {
            out.append(u'\\'); // a backslash that starts no escape stands for itself
        }
    }
    return out;
}

// ---- charset names ----

const char* canonicalIcuName(const char* name)
{
    // Alias 0 is ICU's canonical name for the converter, so two spellings of one converter yield
    // equal strings. Null means ICU does not know the name. The string belongs to ICU and must not
    // be freed.
    UErrorCode status = U_ZERO_ERROR;
    const char* canonical = ucnv_getAlias(name, 0, &status);
    return U_FAILURE(status) ? nullptr : canonical;
}

const Entry* findByCharsetColumn(const QString& name)
{
    // Rows with an empty charset are passed over, so they can be reached only through their number
    // or their converter. Among equal names the first row of the table would win.
    for (const Entry& e : kEntries)
        if (*e.charset && name.compare(QLatin1String(e.charset), Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

// Where several numbers share a converter, the platform's own small number wins.
const Entry* findByConverter(const QString& name)
{
    const QByteArray latin = name.toLatin1();
    const char* wanted = canonicalIcuName(latin.constData());
    if (!wanted)
        return nullptr;
    const Entry* best = nullptr;
    for (const Entry& e : kEntries) {
        // The rows skipped here have a null converter name, which must not reach ICU.
        if (e.method != Method::Icu && e.method != Method::Utf16WithMark && e.method != Method::Utf32WithMark)
            continue;
        const char* canonical = canonicalIcuName(e.icu);
        if (!canonical || qstrcmp(canonical, wanted) != 0)
            continue;
        // Only a number below 0x80000000 displaces an earlier match, and only one at or above it;
        // otherwise table order decides. Both EBCDIC rows use ibm-37, so the name "ibm-37" gives
        // the first of them, 0x80000C01.
        if (!best || (e.number < 0x80000000u && best->number >= 0x80000000u))
            best = &e;
    }
    return best;
}

} // namespace

std::expected<QString, EncodingError> decodeText(const QByteArray& bytes, quint32 encoding)
{
    const auto entry = convertibleEntry(encoding);
    if (!entry)
        return std::unexpected(entry.error());
    const Entry* e = *entry;
    switch (e->method) {
    case Method::None:
        // convertibleEntry() has already refused such rows. The case keeps the switch complete and
        // would end in the same error.
        break;
    case Method::NonLossyAscii:
        return nonLossyDecode(bytes, *e);
    case Method::Icu:
        // ICU's UTF-8 converter would keep a leading mark as the character U+FEFF, so its three
        // bytes are skipped: EF BB BF 41 decodes to "A". Just one mark is removed; a second one
        // stays in the text.
        if (encoding == UTF8StringEncoding && bytes.startsWith("\xEF\xBB\xBF"))
            return icuDecode(e->icu, bytes.constData() + 3, bytes.size() - 3, *e);
        // Without a mark to skip, UTF-8 takes the same call as the rest. For the two encodings
        // with a mark, ICU uses it to choose the byte order and drops it; bytes without one are
        // read as big-endian.
        [[fallthrough]];
    case Method::Utf16WithMark:
    case Method::Utf32WithMark:
        return icuDecode(e->icu, bytes.constData(), bytes.size(), *e);
    }
    return std::unexpected(unsupported(*e));
}

std::expected<QByteArray, EncodingError> encodeText(const QString& text, quint32 encoding)
{
    const auto entry = convertibleEntry(encoding);
    if (!entry)
        return std::unexpected(entry.error());
    const Entry* e = *entry;
    switch (e->method) {
    case Method::None:
        break;
    case Method::NonLossyAscii:
        // Cannot fail, since any UTF-16 unit has an escape.
        return nonLossyEncode(text);
    case Method::Icu:
        return icuEncode(e->icu, text, *e);
    case Method::Utf16WithMark:
        // The host-order converter writes no mark of its own, so U+FEFF goes in front as text. On
        // a little-endian machine "A" becomes FF FE 41 00, and empty text becomes the mark alone.
        // decodeText() drops the mark again when it reads the bytes.
        return icuEncode("UTF16_PlatformEndian", QChar(0xFEFF) + text, *e);
    case Method::Utf32WithMark:
        return icuEncode("UTF32_PlatformEndian", QChar(0xFEFF) + text, *e);
    }
    return std::unexpected(unsupported(*e));
}

QString localizedNameOfStringEncoding(quint32 encoding)
{
    const Entry* e = find(encoding);
    // An unknown number gives an empty string, not an error; the same holds for
    // nameOfStringEncoding().
    return e ? localizedString(nameOf(*e), kNamesTable) : QString();
}

QString nameOfStringEncoding(quint32 encoding)
{
    const Entry* e = find(encoding);
    return e ? nameOf(*e) : QString();
}

bool isKnownEncoding(quint32 encoding) { return find(encoding) != nullptr; }

QList<quint32> knownEncodings()
{
    QList<quint32> list;
    list.reserve(qsizetype(kEntries.size()));
    for (const Entry& e : kEntries)
        list.append(e.number);
    return list;
}

// False both for unknown numbers and for known ones without a converter. The answer comes from the
// table alone and ICU is not asked, so a conversion can still fail if ICU's data lacks the
// converter.
bool isAvailableEncoding(quint32 encoding)
{
    const Entry* e = find(encoding);
    return e && e->method != Method::None;
}

QList<quint32> availableStringEncodings()
{
    QList<quint32> list;
    // Keeps the order of the table and applies the same test as convertibleEntry(), so no encoding
    // listed here is refused there.
    for (const Entry& e : kEntries)
        if (e.method != Method::None)
            list.append(e.number);
    return list;
}

QString charsetNameOfEncoding(quint32 encoding)
{
    const Entry* e = find(encoding);
    // Empty in two cases: the number is unknown, or its row has no charset name. isKnownEncoding()
    // tells them apart.
    return e ? QString::fromLatin1(e->charset) : QString();
}

std::optional<quint32> encodingForCharsetName(const QString& rawName)
{
    const QString name = rawName.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    // The table's own names come first, so a name that charsetNameOfEncoding() returned leads to a
    // row that carries it, even where several rows share one ICU converter.
    if (const Entry* e = findByCharsetColumn(name))
        return e->number;
    // "CPnnnn" is how Windows names its own code pages.
    static const QRegularExpression codePage(QStringLiteral("^cp(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    // The table's own cp names, such as cp437, were matched above. "CP1252" is not among them: it
    // becomes "windows-1252", whose row has number 12. Trying the Windows name before the bare one
    // keeps ICU from settling on another table of the same number first.
    if (const auto m = codePage.match(name); m.hasMatch()) {
        const QString windows = QStringLiteral("windows-") + m.captured(1);
        if (const Entry* e = findByCharsetColumn(windows))
            return e->number;
        if (const Entry* e = findByConverter(windows))
            return e->number;
    }
    // Last resort: any alias ICU knows, provided a row of the table uses that converter. A name
    // ICU knows but no row uses gives nullopt, just as an unknown one does.
    if (const Entry* e = findByConverter(name))
        return e->number;
    return std::nullopt;
}

} // namespace foundation
