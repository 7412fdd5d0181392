#include "readers/palm/PalmDoc.h"

#include <QString>
#include <algorithm>

namespace readers::palm {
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

// The room for the next `extra` bytes, growing by doubling so a book of many records is not
// copied once per record.
void makeRoom(QByteArray& out, std::size_t used, std::size_t extra)
{
    const auto needed = qsizetype(used + extra);
    if (out.capacity() < needed)
        out.reserve(std::max(needed, out.capacity() * 2));
    out.resize(needed);
}

// Appends the decoding of `record` to `out`; false when the record is damaged: a pair or a
// literal run cut off by the record's end, or a back-reference to no byte of this record.
bool appendUncompressed(Bytes record, QByteArray& out)
{
    const std::size_t start = std::size_t(out.size());
    makeRoom(out, start, record.size() * kMostGrowth);
    auto* const base = reinterpret_cast<std::uint8_t*>(out.data());
    std::uint8_t* const first = base + start;
    std::uint8_t* at = first;
    ByteReader in(record);
    while (const auto c = in.u8()) {
        if (*c >= 1 && *c <= 8) {
            const auto run = in.take(*c);
            if (!run)
                return false;
            at = std::copy(run->begin(), run->end(), at);
        } else if (*c < 0x80) {
            *at++ = *c;
        } else if (*c >= 0xC0) {
            *at++ = ' ';
            *at++ = *c ^ 0x80;
        } else {
            const auto b = in.u8();
            if (!b)
                return false;
            const unsigned x = (unsigned(*c) << 8 | *b) & 0x3FFF;
            const std::size_t distance = x >> 3;
            const std::size_t length = (x & 7) + 3;
            if (distance == 0 || distance > std::size_t(at - first))
                return false;
            // One byte at a time: a copy may overlap the bytes it makes.
            for (std::size_t i = 0; i < length; ++i, ++at)
                *at = *(at - distance);
        }
    }
    out.resize(qsizetype(start + std::size_t(at - first)));
    return true;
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

} // namespace

std::expected<QByteArray, PalmError> uncompressPalmDoc(Bytes record)
{
    QByteArray out;
    if (!appendUncompressed(record, out))
        return std::unexpected(PalmError{QStringLiteral("Damaged PalmDOC record")});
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

    QByteArray text;
    const std::size_t told = *ByteReader(*header).be32At(4);
    text.reserve(qsizetype(std::min({told, file.size() * kMostGrowth, kLargestText})));
    for (std::size_t i = 1; i < *count; ++i) {
        const auto record = recordBytes(file, i, *count);
        if (!record)
            break;
        if (std::size_t(text.size()) + record->size() * kMostGrowth > kLargestText)
            return std::unexpected(PalmError{QStringLiteral("The PalmDOC text is too large")});
        if (compression == kStored)
            text.append(reinterpret_cast<const char*>(record->data()), qsizetype(record->size()));
        else if (!appendUncompressed(*record, text))
            return std::unexpected(damagedRecord(i));
    }
    return text;
}

} // namespace readers::palm
