#pragma once
// Stored RAR 5 archives written byte by byte, for layouts no real fixture has: hard links that
// name each other, themselves or other links. The format is public: after the signature come
// blocks of a CRC-32, a header size and the header (numbers as vints, seven bits a byte); a
// file header's extra area may hold a file system redirection record, which makes the entry a
// hard or a symbolic link. Qt Core and zlib only, so the fuzz target can write archives too.
#include <QByteArray>
#include <QList>

#include <zlib.h>

namespace rarcraft {

struct Entry {
    enum class Kind { File, Folder, HardLink, SymbolicLink };
    QByteArray name;
    Kind kind = Kind::File;
    QByteArray data;   // a file's bytes
    QByteArray target; // what a link names
};

namespace detail {
inline void vint(QByteArray& out, quint64 value)
{
    do {
        const quint8 low = value & 0x7F;
        value >>= 7;
        out.append(char(value ? low | 0x80 : low));
    } while (value);
}
inline void u32(QByteArray& out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}
inline quint32 crc(const QByteArray& bytes)
{
    return quint32(::crc32(::crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}
// A block: the CRC-32 of its size field and header, the size, the header, then its data.
inline QByteArray block(const QByteArray& header, const QByteArray& data = {})
{
    QByteArray sized;
    vint(sized, quint64(header.size()));
    sized += header;
    QByteArray out;
    u32(out, crc(sized));
    return out + sized + data;
}
} // namespace detail

// A RAR 5 archive made on a Unix host that stores each entry uncompressed, dated 2020-05-17.
inline QByteArray rar5(const QList<Entry>& entries)
{
    using namespace detail;
    constexpr quint64 kExtraArea = 0x1, kDataArea = 0x2;
    constexpr quint64 kFolderFlag = 0x1, kTimeFlag = 0x2, kCrcFlag = 0x4;
    constexpr quint64 kRedirection = 5, kUnixSymlink = 1, kHardLink = 4;
    constexpr quint32 kTime = 1589716800;

    QByteArray out("Rar!\x1A\x07\x01\x00", 8);
    QByteArray main;
    vint(main, 1); // main archive header
    vint(main, 0);
    vint(main, 0); // no archive flags
    out += block(main);
    for (const Entry& e : entries) {
        const bool isLink = e.kind == Entry::Kind::HardLink || e.kind == Entry::Kind::SymbolicLink;
        const QByteArray data = e.kind == Entry::Kind::File ? e.data : QByteArray();
        QByteArray extra;
        if (isLink) {
            QByteArray record;
            vint(record, kRedirection);
            vint(record, e.kind == Entry::Kind::HardLink ? kHardLink : kUnixSymlink);
            vint(record, 0);
            vint(record, quint64(e.target.size()));
            record += e.target;
            vint(extra, quint64(record.size()));
            extra += record;
        }
        QByteArray head;
        vint(head, 2); // file header
        vint(head, kDataArea | (extra.isEmpty() ? 0 : kExtraArea));
        if (!extra.isEmpty())
            vint(head, quint64(extra.size()));
        vint(head, quint64(data.size()));
        const bool isFolder = e.kind == Entry::Kind::Folder;
        vint(head, kTimeFlag | (isFolder ? kFolderFlag : 0) | (e.kind == Entry::Kind::File ? kCrcFlag : 0));
        vint(head, quint64(data.size()));
        vint(head, isFolder ? 040755 : e.kind == Entry::Kind::SymbolicLink ? 0120777 : 0100644);
        u32(head, kTime);
        if (e.kind == Entry::Kind::File)
            u32(head, crc(data));
        vint(head, 0); // stored, no dictionary of its own
        vint(head, 1); // Unix
        vint(head, quint64(e.name.size()));
        head += e.name;
        head += extra;
        out += block(head, data);
    }
    QByteArray end;
    vint(end, 5); // end of archive
    vint(end, 0);
    vint(end, 0);
    out += block(end);
    return out;
}

} // namespace rarcraft
