/*
 * Converts bytes to Base64 text and back, with a standard and a web-safe alphabet. The encoders
 * reckon the output length first, then encodeInto() fills the buffer in one pass from tables built
 * at compile time, so the length functions and the line-break rule must change together. Both
 * decoders run the same loop over a table that says for each ASCII character whether it is a
 * value, is skipped or ends the text. Base64EncodeData1() uses the same encoder but writes into
 * the caller's buffer.
 */
#include "core/Base64Additions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

constexpr char kStandardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kWebSafeAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr size_t kLineLength = 72;
// 18 groups, so a full line stands for 54 bytes of input.
constexpr size_t kGroupsPerLine = kLineLength / 4;

// Two output characters for every 12-bit value: a group of three bytes is two lookups.
template <typename CharT>
struct Pair {
    CharT c[2];
};

template <typename CharT>
using PairTable = std::array<Pair<CharT>, 4096>;

template <typename CharT>
constexpr PairTable<CharT> makePairs(const char* alphabet)
{
    PairTable<CharT> table{};
    // The upper six bits of the index choose the first character and the lower six the second:
    // index 1 gives "AB".
    for (size_t v = 0; v < 4096; ++v)
        table[v] = {{CharT(alphabet[v >> 6]), CharT(alphabet[v & 63])}};
    return table;
}

constexpr PairTable<char> kStandardPairs8 = makePairs<char>(kStandardAlphabet);
constexpr PairTable<char16_t> kStandardPairs16 = makePairs<char16_t>(kStandardAlphabet);
constexpr PairTable<char16_t> kWebSafePairs16 = makePairs<char16_t>(kWebSafeAlphabet);

template <typename CharT>
CharT* encodeGroups(const uint8_t* in, size_t groups, CharT* out, const PairTable<CharT>& pairs)
{
    for (size_t g = 0; g < groups; ++g, in += 3, out += 4) {
        // Joins three bytes into 24 bits and looks up each half. The bytes 4D 61 6E give 4D6 and
        // 16E in hex, which are the pairs "TW" and "Fu".
        const uint32_t v = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
        std::memcpy(out, &pairs[v >> 12], sizeof(Pair<CharT>));
        std::memcpy(out + 2, &pairs[v & 0xfff], sizeof(Pair<CharT>));
    }
    return out;
}

// A started group counts as a whole one, because padding fills it: 4 bytes make 2 groups and 8
// characters.
size_t textLength(size_t n) { return (n / 3 + (n % 3 != 0)) * 4; }

size_t wrappedTextLength(size_t n)
{
    const size_t c = textLength(n);
    // Breaks stand between lines and not after the last, hence c - 1: 54 bytes give 72 characters
    // and no break, 55 bytes give 76 plus one break, 78. The zero case is kept apart because c - 1
    // would wrap around.
    return c == 0 ? 0 : c + 2 * ((c - 1) / kLineLength);
}

// Returns the number of characters written.
template <typename CharT>
size_t encodeInto(const uint8_t* in, size_t n, CharT* out, bool wrap, const PairTable<CharT>& pairs,
                  const char* alphabet)
{
    CharT* p = out;
    const size_t rest = n % 3;
    size_t groups = n / 3;
    if (!wrap) {
        p = encodeGroups(in, groups, p, pairs);
        in += groups * 3;
    } else {
        // Every line is a whole number of groups, so breaks fall between groups.
        while (groups > 0) {
            const size_t take = std::min(groups, kGroupsPerLine);
            p = encodeGroups(in, take, p, pairs);
            in += take * 3;
            groups -= take;
            // A full line gets its break only if more text follows, which is what
            // wrappedTextLength() counted on.
            if (take == kGroupsPerLine && (groups > 0 || rest != 0)) {
                *p++ = CharT('\r');
                *p++ = CharT('\n');
            }
        }
    }
    if (rest != 0) {
        // The second byte is read only if there is one. A single byte 4D leaves 19 and 16 as its
        // six-bit values and becomes "TQ==".
        const uint32_t v = uint32_t(in[0]) << 16 | (rest == 2 ? uint32_t(in[1]) << 8 : 0);
        *p++ = CharT(alphabet[v >> 18]);
        *p++ = CharT(alphabet[(v >> 12) & 63]);
        *p++ = rest == 2 ? CharT(alphabet[(v >> 6) & 63]) : CharT('=');
        *p++ = CharT('=');
    }
    return size_t(p - out);
}

QString encodeToString(const QByteArray& data, bool wrap, const PairTable<char16_t>& pairs, const char* alphabet)
{
    const auto n = size_t(data.size());
    // The text is left uninitialized, so the encoder must write exactly this many characters; the
    // assertion below checks that in debug builds.
    QString text(qsizetype(wrap ? wrappedTextLength(n) : textLength(n)), Qt::Uninitialized);
    const size_t written = encodeInto(reinterpret_cast<const uint8_t*>(data.constData()), n,
                                      reinterpret_cast<char16_t*>(text.data()), wrap, pairs, alphabet);
    Q_ASSERT(written == size_t(text.size()));
    return text;
}

// Both marks have the top bit set, which no value from 0 to 63 has, so one test can tell them from
// values.
constexpr uint8_t kSkip = 0x80;
constexpr uint8_t kEnd = 0x81;

using DecodeTable = std::array<uint8_t, 128>;

constexpr DecodeTable makeDecodeTable(bool webSafe)
{
    DecodeTable table{};
    // Whatever is not in the alphabet is skipped, line breaks and spaces included. The web-safe
    // table keeps '+' and '/' too, so it reads both alphabets.
    table.fill(kSkip);
    for (uint8_t v = 0; v < 64; ++v)
        table[uint8_t(kStandardAlphabet[v])] = v;
    if (webSafe) {
        table['-'] = 62;
        table['_'] = 63;
    }
    table['='] = kEnd;
    return table;
}

constexpr DecodeTable kStandardDecode = makeDecodeTable(false);
constexpr DecodeTable kWebSafeDecode = makeDecodeTable(true);

// Collects the bits of all characters and tests once for any above 127. decode() relies on this,
// since its table has just 128 entries.
bool isAscii(const char16_t* s, size_t n)
{
    char16_t bits = 0;
    for (size_t i = 0; i < n; ++i)
        bits |= s[i];
    return (bits & 0xff80) == 0;
}

QByteArray decode(const QString& text, const DecodeTable& table)
{
    const auto* s = reinterpret_cast<const char16_t*>(text.utf16());
    const auto n = size_t(text.size());
    if (n == 0 || !isAscii(s, n))
        return {};

    // An upper bound, with a started group of four counted as whole: 5 characters reserve 6 bytes.
    // Skipped characters and padding only lower the need, and the end of the function cuts off the
    // surplus.
    QByteArray bytes(qsizetype((n / 4 + (n % 4 != 0)) * 3), Qt::Uninitialized);
    auto* const begin = reinterpret_cast<uint8_t*>(bytes.data());
    uint8_t* o = begin;
    uint32_t pending = 0;
    int count = 0;
    size_t i = 0;
    while (i < n) {
        // Clean runs of four characters, the common case, go without the per-character state.
        if (count == 0) {
            while (i + 4 <= n) {
                const uint8_t a = table[s[i]], b = table[s[i + 1]], c = table[s[i + 2]], d = table[s[i + 3]];
                // One skipped or ending character among the four sends them to the slower loop
                // below, which comes back here once a group is complete.
                if ((a | b | c | d) & 0x80)
                    break;
                const uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | d;
                o[0] = uint8_t(v >> 16);
                o[1] = uint8_t(v >> 8);
                o[2] = uint8_t(v);
                o += 3;
                i += 4;
            }
            if (i >= n)
                break;
        }
        const uint8_t v = table[s[i++]];
        // The first '=' ends the decoding; anything after it is ignored.
        if (v == kEnd)
            break;
        if (v == kSkip)
            continue;
        pending = pending << 6 | v;
        if (++count == 4) {
            o[0] = uint8_t(pending >> 16);
            o[1] = uint8_t(pending >> 8);
            o[2] = uint8_t(pending);
            o += 3;
            pending = 0;
            count = 0;
        }
    }
    // Handles an unfinished last group, padded or not. Two characters hold 12 bits, of which the
    // top 8 are a byte: "TQ" is 1232, and shifted by 4 it gives 77. Three hold 18 bits and give
    // two bytes. A single one holds too little for a byte and is dropped.
    if (count == 2) {
        *o++ = uint8_t(pending >> 4);
    } else if (count == 3) {
        *o++ = uint8_t(pending >> 10);
        *o++ = uint8_t(pending >> 2);
    }
    bytes.truncate(qsizetype(o - begin));
    return bytes;
}

} // namespace

namespace Base64Additions {

size_t reckonedBase64Size(size_t n)
{
    const size_t c = textLength(n);
    // Counts a break for each full line, even the last, so it can exceed the wrapped length by
    // two: 54 bytes reckon as 74 but encode to 72.
    return (c / kLineLength) * (kLineLength + 2) + c % kLineLength;
}

QString encodeBase64ForData(const QByteArray& data)
{
    return encodeToString(data, false, kStandardPairs16, kStandardAlphabet);
}

QString encodeWebSafeBase64ForData(const QByteArray& data)
{
    // Differs from the standard form in two characters only; the '=' padding stays.
    return encodeToString(data, false, kWebSafePairs16, kWebSafeAlphabet);
}

QString encodeWrappedBase64ForData(const QByteArray& data)
{
    return encodeToString(data, true, kStandardPairs16, kStandardAlphabet);
}

QByteArray decodeBase64ForString(const QString& text) { return decode(text, kStandardDecode); }

QByteArray decodeWebSafeBase64ForString(const QString& text) { return decode(text, kWebSafeDecode); }

} // namespace Base64Additions

// On entry `capacityInOut` holds the room in `out`, on success the number of characters written;
// no terminating zero is added. When it returns false, both are left as they were.
bool Base64EncodeData1(const uint8_t* in, size_t n, char* out, size_t* capacityInOut, bool wrap)
{
    // Beyond this the reckoning itself would overflow.
    if (n > std::numeric_limits<size_t>::max() / 2)
        return false;
    // The same reckoning applies with or without wrapping, so an unwrapped result may be refused
    // although it would just fit.
    if (*capacityInOut < Base64Additions::reckonedBase64Size(n))
        return false;
    *capacityInOut = encodeInto(in, n, out, wrap, kStandardPairs8, kStandardAlphabet);
    return true;
}
