#pragma once
// Stored (uncompressed) RAR 4 and RAR 5 archives written byte by byte, so that the RAR tests and
// the fuzz target need no archive from outside the repository: no free tool writes RAR. Both
// formats are public:
// - RAR 4: a 7-byte signature, then blocks of a 16-bit CRC (the low half of the CRC-32 of the
//   rest of the header), a type, flags and the header's size; a file header carries the entry's
//   sizes, host system, data CRC-32, MS-DOS time, method and name, its data follow it. A Unix
//   host's symbolic link stores its target as its data.
// - RAR 5: an 8-byte signature, then blocks of a CRC-32, a header size and the header (numbers
//   as vints, seven bits a byte); a file header's extra area may hold a file system
//   redirection record, which makes the entry a hard or a symbolic link.
// Names are UTF-8 in both (RAR 4 flags such a name as Unicode). Qt Core and zlib only, so the
// fuzz target can write archives too.
#include <QByteArray>
#include <QList>

#include <algorithm>

#include <zlib.h>

namespace rarcraft {

struct Entry {
    enum class Kind { File, Folder, HardLink, SymbolicLink };
    QByteArray name; // UTF-8, with its folder path, as stored
    Kind kind = Kind::File;
    QByteArray data;   // a file's bytes
    QByteArray target; // what a link names
    // Damage and locks the real archivers' files show: data whose recorded checksum does not
    // match them, and an entry flagged as encrypted (RAR 4; its data stay as given).
    bool badChecksum = false;
    bool encrypted = false;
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
inline void u16(QByteArray& out, quint32 value)
{
    out.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
}
inline void u32(QByteArray& out, quint32 value)
{
    u16(out, value & 0xFFFF);
    u16(out, value >> 16);
}
inline quint32 crc(const QByteArray& bytes)
{
    return quint32(::crc32(::crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}
inline quint32 dataCrc(const Entry& e)
{
    return crc(e.data) ^ (e.badChecksum ? 1u : 0u);
}
// A RAR 5 block: the CRC-32 of its size field and header, the size, the header, then its data.
inline QByteArray block5(const QByteArray& header, const QByteArray& data = {})
{
    QByteArray sized;
    vint(sized, quint64(header.size()));
    sized += header;
    QByteArray out;
    u32(out, crc(sized));
    return out + sized + data;
}
// A RAR 4 block: the low half of the CRC-32 of everything after the CRC field, then the rest.
inline QByteArray block4(const QByteArray& afterCrc)
{
    QByteArray out;
    u16(out, crc(afterCrc) & 0xFFFF);
    return out + afterCrc;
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
    out += block5(main);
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
            u32(head, dataCrc(e));
        vint(head, 0); // stored, no dictionary of its own
        vint(head, 1); // Unix
        vint(head, quint64(e.name.size()));
        head += e.name;
        head += extra;
        out += block5(head, data);
    }
    QByteArray end;
    vint(end, 5); // end of archive
    vint(end, 0);
    vint(end, 0);
    out += block5(end);
    return out;
}

// A RAR 4 archive made on a Unix host that stores each entry uncompressed, dated 2020-05-17
// 12:00 local time. RAR 4 knows no hard links: a HardLink entry is written as a symbolic one.
inline QByteArray rar4(const QList<Entry>& entries)
{
    using namespace detail;
    constexpr quint32 kLongBlock = 0x8000, kFolder = 0xE0, kUnicodeName = 0x200, kPassword = 0x04;
    constexpr quint32 kDosTime = (40u << 25) | (5u << 21) | (17u << 16) | (12u << 11);

    QByteArray out("Rar!\x1A\x07\x00", 7);
    QByteArray main;
    main.append(char(0x73)); // archive header
    u16(main, 0);
    u16(main, 13);
    u16(main, 0);
    u32(main, 0);
    out += block4(main);
    for (const Entry& e : entries) {
        const bool isFolder = e.kind == Entry::Kind::Folder;
        const bool isLink = e.kind == Entry::Kind::HardLink || e.kind == Entry::Kind::SymbolicLink;
        const QByteArray data = isLink ? e.target : isFolder ? QByteArray() : e.data;
        const bool ascii = std::all_of(e.name.cbegin(), e.name.cend(), [](char c) { return (c & 0x80) == 0; });
        QByteArray head;
        head.append(char(0x74)); // file header
        u16(head, kLongBlock | (isFolder ? kFolder : 0) | (ascii ? 0 : kUnicodeName) | (e.encrypted ? kPassword : 0));
        u16(head, quint32(32 + e.name.size()));
        u32(head, quint32(data.size())); // packed
        u32(head, quint32(data.size())); // unpacked
        head.append(char(3));            // Unix
        u32(head, isLink ? crc(data) : dataCrc(e));
        u32(head, kDosTime);
        head.append(char(20)).append(char(0x30)); // version 2.0, stored
        u16(head, quint32(e.name.size()));
        u32(head, isFolder ? 040755u : isLink ? 0120777u : 0100644u);
        head += e.name;
        out += block4(head) + data;
    }
    QByteArray end;
    end.append(char(0x7B)); // end of archive
    u16(end, 0x4000);
    u16(end, 7);
    out += block4(end);
    return out;
}

// The archive cut off in the middle of the first place `inside` (an entry's name or data)
// occurs: an archive whose download or copy stopped short.
inline QByteArray truncatedInside(const QByteArray& archive, const QByteArray& inside)
{
    const qsizetype at = archive.indexOf(inside);
    return at < 0 ? archive : archive.left(at + inside.size() / 2);
}

// The archive with one bit of the first place `inside` occurs turned, so the header holding it
// no longer matches its CRC: damage a reader finds before any data.
inline QByteArray spoiltHeader(QByteArray archive, const QByteArray& inside)
{
    const qsizetype at = archive.indexOf(inside);
    if (at >= 0)
        archive[at] = char(archive[at] ^ 0x01);
    return archive;
}

} // namespace rarcraft
