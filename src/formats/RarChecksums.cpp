#include "formats/RarChecksums.h"

#include <QByteArray>
#include <QFile>

#include <optional>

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
    qint64 pos = 7;
    while (pos + 7 <= file.size()) {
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
// file flags carry 0x4.
void walkRar5(QFile& file, QHash<qint64, quint32>& sums)
{
    qint64 pos = 8;
    while (pos + 5 <= file.size()) {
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
                if (!crc)
                    return;
                sums.insert(body + qint64(*size), quint32(*crc));
            }
        }
        pos = body + qint64(*size) + qint64(data);
    }
}

} // namespace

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
