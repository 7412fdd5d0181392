#pragma once
// Every number, offset and length in a Palm database comes from the file, and the file may be
// damaged or hostile. All three Palm readers go through this one reader: a read past the end
// answers nothing instead of touching memory outside the bytes.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace formats::palm {

struct PalmError {
    QString message;
};

using Bytes = std::span<const std::uint8_t>;

inline Bytes bytesOf(const QByteArray& data)
{
    return {reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size())};
}

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(Bytes bytes) : m_bytes(bytes) {}
    explicit ByteReader(const QByteArray& data) : m_bytes(bytesOf(data)) {}

    std::size_t size() const { return m_bytes.size(); }
    std::size_t offset() const { return m_offset; }
    std::size_t remaining() const { return m_bytes.size() - m_offset; }
    bool atEnd() const { return m_offset >= m_bytes.size(); }
    Bytes bytes() const { return m_bytes; }

    // False, with the position unchanged, when the place lies beyond the end.
    [[nodiscard]] bool seek(std::size_t offset)
    {
        if (offset > m_bytes.size())
            return false;
        m_offset = offset;
        return true;
    }
    [[nodiscard]] bool skip(std::size_t count) { return count <= remaining() && seek(m_offset + count); }

    // Sequential reads move on only when they succeed.
    std::optional<std::uint8_t> u8() { return advanced(u8At(m_offset), 1); }
    std::optional<std::uint16_t> be16() { return advanced(be16At(m_offset), 2); }
    std::optional<std::uint32_t> be32() { return advanced(be32At(m_offset), 4); }
    std::optional<std::uint16_t> le16() { return advanced(le16At(m_offset), 2); }
    std::optional<Bytes> take(std::size_t count) { return advanced(sliceAt(m_offset, count), count); }

    // Reads at a place, leaving the position alone.
    std::optional<Bytes> sliceAt(std::size_t offset, std::size_t count) const
    {
        if (offset > m_bytes.size() || count > m_bytes.size() - offset)
            return std::nullopt;
        return m_bytes.subspan(offset, count);
    }
    std::optional<std::uint8_t> u8At(std::size_t offset) const
    {
        if (offset >= m_bytes.size())
            return std::nullopt;
        return m_bytes[offset];
    }
    std::optional<std::uint16_t> be16At(std::size_t offset) const
    {
        const auto s = sliceAt(offset, 2);
        if (!s)
            return std::nullopt;
        return std::uint16_t((*s)[0] << 8 | (*s)[1]);
    }
    std::optional<std::uint16_t> le16At(std::size_t offset) const
    {
        const auto s = sliceAt(offset, 2);
        if (!s)
            return std::nullopt;
        return std::uint16_t((*s)[1] << 8 | (*s)[0]);
    }
    std::optional<std::uint32_t> be32At(std::size_t offset) const
    {
        const auto s = sliceAt(offset, 4);
        if (!s)
            return std::nullopt;
        return std::uint32_t((*s)[0]) << 24 | std::uint32_t((*s)[1]) << 16 | std::uint32_t((*s)[2]) << 8
            | std::uint32_t((*s)[3]);
    }

private:
    template <typename T>
    std::optional<T> advanced(std::optional<T> value, std::size_t count)
    {
        if (value)
            m_offset += count;
        return value;
    }

    Bytes m_bytes;
    std::size_t m_offset = 0;
};

} // namespace formats::palm
