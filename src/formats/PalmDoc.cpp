#include "formats/PalmDoc.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace formats::palm {
namespace {

constexpr std::size_t kHeaderSize = 78;
constexpr std::size_t kRecordEntrySize = 8;
constexpr std::size_t kFirstRecordSize = 16;
constexpr std::uint16_t kStored = 1;
constexpr std::uint16_t kCompressed = 2;
// A pair of two bytes stands for at most ten: no record decodes to more than five times its size.
constexpr std::size_t kMostGrowth = 5;
// Far beyond any real book, and well inside what one QByteArray can hold.
constexpr std::size_t kLargestText = std::size_t(512) << 20;

PalmError damagedRecord(std::size_t index)
{
    return {QStringLiteral("Damaged PalmDOC record %1").arg(index)};
}

// Decodes `record` into `first`, which has room for kMostGrowth times the record's size; answers
// the number of bytes made, or nothing when the record is damaged: a pair or a literal run cut
// off by the record's end, or a back-reference to no byte of this record.
//
// Every code makes at most kMostGrowth times the bytes it takes, so the output never outruns its
// room; a copy of fixed width may write past the bytes it makes, never past that room, and the
// next code overwrites them. Reads stay inside the record.
std::optional<std::size_t> uncompressInto(Bytes record, std::uint8_t* const first)
{
    constexpr std::size_t kLongestRun = 8, kLongestPair = 10;
    const std::uint8_t* in = record.data();
    const std::uint8_t* const end = in + record.size();
    std::uint8_t* at = first;
    while (in < end) {
        const unsigned c = *in++;
        if (c >= 0xC0) {
            at[0] = ' ';
            at[1] = std::uint8_t(c ^ 0x80);
            at += 2;
        } else if (c >= 0x80) {
            if (in == end)
                return std::nullopt;
            const unsigned x = (c << 8 | *in++) & 0x3FFF;
            const std::size_t distance = x >> 3;
            const std::size_t length = (x & 7) + 3;
            if (distance == 0 || distance > std::size_t(at - first))
                return std::nullopt;
            const std::uint8_t* from = at - distance;
            if (distance >= kLongestPair) {
                std::memcpy(at, from, kLongestPair);
                at += length;
            } else {
                // One byte at a time: the copy overlaps the bytes it makes.
                for (std::size_t i = 0; i < length; ++i)
                    *at++ = *from++;
            }
        } else if (c >= 1 && c <= kLongestRun) {
            if (std::size_t(end - in) < c)
                return std::nullopt;
            if (std::size_t(end - in) >= kLongestRun)
                std::memcpy(at, in, kLongestRun);
            else
                std::memcpy(at, in, c);
            in += c;
            at += c;
        } else {
            *at++ = std::uint8_t(c);
        }
    }
    return std::size_t(at - first);
}

// Where record `index` starts in the file, from the record list.
std::optional<std::size_t> recordOffset(const ByteReader& file, std::size_t index)
{
    const auto offset = file.be32At(kHeaderSize + kRecordEntrySize * index);
    return offset ? std::optional<std::size_t>(*offset) : std::nullopt;
}

// The bytes of record `index`: up to the next record's start, the last one to the end of the
// file. Nothing when the list or the file ends before the record does.
std::optional<Bytes> recordBytes(const ByteReader& file, std::size_t index, std::size_t count)
{
    const auto offset = recordOffset(file, index);
    if (!offset)
        return std::nullopt;
    const auto end = index + 1 < count ? recordOffset(file, index + 1) : std::optional(file.size());
    if (!end || *end < *offset)
        return std::nullopt;
    return file.sliceAt(*offset, *end - *offset);
}

// Asks for the text's memory in large pages where the system gives them on request: a book's
// text is written front to back into fresh memory, and a fault for every 4 KiB page cost more
// than the decoding itself. Pages never written stay unmapped either way.
void preferLargePages(QByteArray& text)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
    const auto first = reinterpret_cast<std::uintptr_t>(text.data());
    const std::uintptr_t from = (first + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t to = (first + std::uintptr_t(text.size())) & ~(kLargePage - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE); // only a hint: failure changes nothing
#else
    Q_UNUSED(text);
#endif
}

} // namespace

std::expected<QByteArray, PalmError> uncompressPalmDoc(Bytes record)
{
    QByteArray out(qsizetype(record.size() * kMostGrowth), Qt::Uninitialized);
    const auto made = uncompressInto(record, reinterpret_cast<std::uint8_t*>(out.data()));
    if (!made)
        return std::unexpected(PalmError{QStringLiteral("Damaged PalmDOC record")});
    out.truncate(qsizetype(*made));
    return out;
}

std::expected<QByteArray, PalmError> decodePalmDoc(Bytes database)
{
    const ByteReader file(database);
    const auto count = file.be16At(76);
    if (file.size() < kHeaderSize || !count)
        return std::unexpected(PalmError{QStringLiteral("Error reading PDB")});
    const auto first = recordOffset(file, 0);
    const auto header = first ? file.sliceAt(*first, kFirstRecordSize) : std::nullopt;
    if (!header)
        return std::unexpected(PalmError{QStringLiteral("File access error")});
    const auto compression = ByteReader(*header).be16At(0);
    if (compression != kStored && compression != kCompressed)
        return std::unexpected(PalmError{QStringLiteral("Unknown PalmDOC Compression type")});

    // Room for the most the records can decode to, taken once: pages never touched cost
    // nothing, and the text is not copied as it grows.
    const std::size_t room = std::min(file.size() * kMostGrowth, kLargestText);
    QByteArray text(qsizetype(room), Qt::Uninitialized);
    preferLargePages(text);
    auto* const out = reinterpret_cast<std::uint8_t*>(text.data());
    std::size_t used = 0;
    for (std::size_t i = 1; i < *count; ++i) {
        const auto record = recordBytes(file, i, *count);
        if (!record)
            break;
        if (record->size() * kMostGrowth > room - used)
            return std::unexpected(PalmError{QStringLiteral("The PalmDOC text is too large")});
        if (compression == kStored) {
            if (!record->empty())
                std::memcpy(out + used, record->data(), record->size());
            used += record->size();
        } else {
            const auto made = uncompressInto(*record, out + used);
            if (!made)
                return std::unexpected(damagedRecord(i));
            used += *made;
        }
    }
    text.truncate(qsizetype(used));
    return text;
}

} // namespace formats::palm
