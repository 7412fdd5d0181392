#include "formats/RarChecksums.h"

#include <QByteArray>
#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <optional>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TD_CRC_FOLDING 1
#endif

namespace rar {

namespace {

constexpr qint64 kLargestHeader = 2 * 1024 * 1024; // RAR5's own limit on a header's size

// Little-endian reads that fail rather than read past the bytes they were given.
class Bytes {
public:
    explicit Bytes(QByteArray bytes, qsizetype at = 0) : m_bytes(std::move(bytes)), m_at(at) {}

    std::optional<quint64> fixed(int width)
    {
        if (m_at < 0 || m_at + width > m_bytes.size())
            return std::nullopt;
        quint64 value = 0;
        for (int i = width - 1; i >= 0; --i)
            value = value << 8 | quint8(m_bytes[m_at + i]);
        m_at += width;
        return value;
    }
    // RAR5's variable-length numbers: seven bits a byte, the high bit saying more follow.
    std::optional<quint64> vint()
    {
        quint64 value = 0;
        for (int shift = 0; shift < 64 && m_at < m_bytes.size(); shift += 7) {
            const quint8 byte = quint8(m_bytes[m_at++]);
            value |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return value;
        }
        return std::nullopt;
    }
    bool skip(qsizetype count)
    {
        m_at += count;
        return m_at <= m_bytes.size();
    }
    qsizetype position() const { return m_at; }

private:
    QByteArray m_bytes;
    qsizetype m_at;
};

QByteArray readAt(QFile& file, qint64 offset, qint64 size)
{
    if (offset < 0 || size < 0 || size > kLargestHeader || !file.seek(offset))
        return {};
    return file.read(size);
}

// RAR 1.5 to 4: blocks of a 7-byte base (CRC-16, type, flags, size), a 32-bit data size when
// the flags say a long block; file headers (0x74) keep the packed size at 7 and the CRC at 16.
void walkRar4(QFile& file, QHash<qint64, quint32>& sums)
{
    constexpr quint32 kLongBlock = 0x8000, kLargeFile = 0x100, kEncryptedHeaders = 0x80;
    const qint64 end = file.size();
    qint64 pos = 7;
    while (pos + 7 <= end) {
        Bytes base(readAt(file, pos, 7), 2);
        const auto type = base.fixed(1), flags = base.fixed(2), size = base.fixed(2);
        if (!type || !flags || !size || *size < 7)
            return;
        if ((*type == 0x73 && (*flags & kEncryptedHeaders)) || *type == 0x7B)
            return;
        const QByteArray header = readAt(file, pos, qint64(*size));
        quint64 data = 0;
        if (*flags & kLongBlock) {
            const auto add = Bytes(header, 7).fixed(4);
            if (!add)
                return;
            data = *add;
        }
        if (*type == 0x74) {
            const auto crc = Bytes(header, 16).fixed(4);
            const auto highPacked = Bytes(header, 32).fixed(4);
            if (!crc || ((*flags & kLargeFile) && !highPacked))
                return;
            if (*flags & kLargeFile)
                data |= *highPacked << 32;
            sums.insert(pos + qint64(*size), quint32(*crc));
        }
        pos += qint64(*size) + qint64(data);
    }
}

// RAR5: blocks of a CRC-32, a header size and that many bytes (type, flags, the optional
// extra and data sizes, then the type's fields); a file header (2) holds the data CRC when its
// file flags carry 0x4, followed by the compression information. Only stored entries need it.
void walkRar5(QFile& file, QHash<qint64, quint32>& sums)
{
    const qint64 end = file.size();
    qint64 pos = 8;
    while (pos + 5 <= end) {
        Bytes lead(readAt(file, pos, 4 + 10), 4);
        const auto size = lead.vint();
        if (!size || *size == 0 || qint64(*size) > kLargestHeader)
            return;
        const qint64 body = pos + lead.position();
        Bytes head(readAt(file, body, qint64(*size)));
        const auto type = head.vint(), flags = head.vint();
        if (!type || !flags || *type == 4 || *type == 5)
            return;
        if ((*flags & 0x1) && !head.vint())
            return;
        quint64 data = 0;
        if (*flags & 0x2) {
            const auto dataSize = head.vint();
            if (!dataSize)
                return;
            data = *dataSize;
        }
        if (*type == 2) {
            const auto fileFlags = head.vint();
            if (!fileFlags || !head.vint() || !head.vint() || ((*fileFlags & 0x2) && !head.skip(4)))
                return;
            if (*fileFlags & 0x4) {
                const auto crc = head.fixed(4);
                const auto compression = head.vint();
                if (!crc || !compression)
                    return;
                // Bits 7 to 9 give the method; 0 stores the data as they are.
                if (((*compression >> 7) & 0x7) == 0)
                    sums.insert(body + qint64(*size), quint32(*crc));
            }
        }
        pos = body + qint64(*size) + qint64(data);
    }
}

#ifdef TD_CRC_FOLDING
#define TD_FOLDING __attribute__((target("pclmul,sse4.1")))

TD_FOLDING inline __m128i load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// a * k (both halves) + b: one fold of a into the 128 bits of b.
TD_FOLDING inline __m128i fold(__m128i a, __m128i k, __m128i b)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11)), b);
}

// Folds the 128 bits `x1` over the rest (a multiple of 16 bytes), then reduces them to the CRC
// (Barrett), inverted.
TD_FOLDING quint32 foldTail(__m128i x1, const unsigned char* at, std::size_t size)
{
    alignas(16) static constexpr quint64 kFold1[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static constexpr quint64 kFold64[] = {0x0163cd6124, 0};
    alignas(16) static constexpr quint64 kBarrett[] = {0x01db710641, 0x01f7011641};
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
    for (; size >= 16; at += 16, size -= 16)
        x1 = fold(x1, k, load(at));
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k, 0x10));
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), _mm_srli_si128(x1, 4));
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
    __m128i x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), k, 0x00);
    return quint32(_mm_extract_epi32(_mm_xor_si128(x1, x2), 1));
}

// The CRC of `size` bytes (at least 64, a multiple of 16) from the inverted `crc` on, folded 64
// bytes at a time with carry-less multiplication; answers it inverted. The constants are
// x^(d+32) and x^(d-32) modulo the CRC-32 polynomial, bit-reflected, for a fold over d bits.
TD_FOLDING quint32 foldedCrc(const unsigned char* at, std::size_t size, quint32 crc)
{
    alignas(16) static constexpr quint64 kFold4[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static constexpr quint64 kFold1[] = {0x01751997d0, 0x00ccaa009e};
    __m128i x1 = _mm_xor_si128(load(at), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = load(at + 16), x3 = load(at + 32), x4 = load(at + 48);
    at += 64;
    size -= 64;
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
    for (; size >= 64; at += 64, size -= 64) {
        x1 = fold(x1, k, load(at));
        x2 = fold(x2, k, load(at + 16));
        x3 = fold(x3, k, load(at + 32));
        x4 = fold(x4, k, load(at + 48));
    }
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
    return foldTail(fold(fold(fold(x1, k, x2), k, x3), k, x4), at, size);
}

#define TD_WIDE_FOLDING __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))

TD_WIDE_FOLDING inline __m512i fold512(__m512i a, __m512i k, __m512i b)
{
    // 0x96: the exclusive or of all three.
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(a, k, 0x00), _mm512_clmulepi64_epi128(a, k, 0x11), b, 0x96);
}

TD_WIDE_FOLDING inline __m512i load512(const unsigned char* p) { return _mm512_loadu_si512(p); }

TD_WIDE_FOLDING inline __m512i constants(quint64 low, quint64 high)
{
    return _mm512_set_epi64(qint64(high), qint64(low), qint64(high), qint64(low), qint64(high), qint64(low),
                            qint64(high), qint64(low));
}

// As foldedCrc, for at least 256 bytes, four 128-bit lanes to an instruction.
TD_WIDE_FOLDING quint32 wideFoldedCrc(const unsigned char* at, std::size_t size, quint32 crc)
{
    __m512i z0 = _mm512_xor_si512(load512(at), _mm512_setr_epi32(int(crc), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    __m512i z1 = load512(at + 64), z2 = load512(at + 128), z3 = load512(at + 192);
    at += 256;
    size -= 256;
    __m512i k = constants(0x011542778a, 0x01322d1430); // 2048 bits
    for (; size >= 256; at += 256, size -= 256) {
        z0 = fold512(z0, k, load512(at));
        z1 = fold512(z1, k, load512(at + 64));
        z2 = fold512(z2, k, load512(at + 128));
        z3 = fold512(z3, k, load512(at + 192));
    }
    k = constants(0x0154442bd4, 0x01c6e41596); // 512 bits
    z0 = fold512(fold512(fold512(z0, k, z1), k, z2), k, z3);
    for (; size >= 64; at += 64, size -= 64)
        z0 = fold512(z0, k, load512(at));
    // The four lanes into the last: folded over 384, 256 and 128 bits.
    // (Masked extracts: GCC 12 warns of the undefined vector behind the plain ones.)
    // Written out, not through a helper: the lane must be an immediate in an unoptimised build too.
    const __m128i lane0 = _mm512_maskz_extracti32x4_epi32(0xF, z0, 0);
    const __m128i lane1 = _mm512_maskz_extracti32x4_epi32(0xF, z0, 1);
    const __m128i lane2 = _mm512_maskz_extracti32x4_epi32(0xF, z0, 2);
    const __m128i lane3 = _mm512_maskz_extracti32x4_epi32(0xF, z0, 3);
    __m128i x = fold(lane0, _mm_set_epi64x(0x0174359406, 0x003db1ecdc), lane3);
    x = fold(lane1, _mm_set_epi64x(0x015a546366, 0x00f1da05aa), x);
    x = fold(lane2, _mm_set_epi64x(0x00ccaa009e, 0x01751997d0), x);
    return foldTail(x, at, size);
}

bool canFold()
{
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}

bool canFoldWide()
{
    static const bool can = canFold() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
    return can;
}
#endif

} // namespace

quint32 crc32(quint32 crc, const void* data, std::size_t size)
{
    auto at = static_cast<const unsigned char*>(data);
#ifdef TD_CRC_FOLDING
    if (size >= 64 && canFold()) {
        const std::size_t folded = size & ~std::size_t(15);
        crc = ~(folded >= 256 && canFoldWide() ? wideFoldedCrc(at, folded, ~crc) : foldedCrc(at, folded, ~crc));
        at += folded;
        size -= folded;
    }
#endif
    // zlib takes at most 4 GiB a call.
    while (size > 0) {
        const uInt piece = uInt(std::min<std::size_t>(size, 1u << 30));
        crc = quint32(::crc32(crc, at, piece));
        at += piece;
        size -= piece;
    }
    return crc;
}

QHash<qint64, quint32> dataChecksums(const QString& archivePath)
{
    QHash<qint64, quint32> sums;
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return sums;
    const QByteArray signature = file.read(8);
    if (signature.startsWith(QByteArray("Rar!\x1A\x07\x00", 7)))
        walkRar4(file, sums);
    else if (signature == QByteArray("Rar!\x1A\x07\x01\x00", 8))
        walkRar5(file, sums);
    return sums;
}

} // namespace rar
