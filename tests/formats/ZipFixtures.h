#pragma once
// Archives made the way other programs make them: Info-ZIP's zip, 7-Zip, and python3's zipfile
// for the odd ones no archiver writes on purpose.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <zlib.h>

namespace ziptest {

struct ToolRun {
    int exitCode = -1;
    QString output;
};

inline ToolRun tool(const QString& dir, const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, program + QStringLiteral(" did not run: ") + process.errorString()};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

inline bool writeFile(const QString& path, const QByteArray& bytes, const QDateTime& modified = QDateTime())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Written bytes still buffered would stamp the file again when they reach it.
    if (modified.isValid() && (!file.flush() || !file.setFileTime(modified, QFileDevice::FileModificationTime)))
        return false;
    return true;
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes that deflate well, and bytes that do not.
inline QByteArray textBytes(int lines)
{
    QByteArray bytes;
    for (int i = 0; i < lines; ++i)
        bytes += "line " + QByteArray::number(i) + " of the tree\n";
    return bytes;
}
inline QByteArray noiseBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return bytes;
}

// Runs a python3 program with `archive` as its argument; the program writes the archive with
// zipfile.
inline ToolRun python(const QString& archive, const QString& program)
{
    return tool(QFileInfo(archive).absolutePath(), QStringLiteral("python3"),
                {QStringLiteral("-c"), QStringLiteral("import sys, zipfile\n") + program, archive});
}

// An entry as a careless or hostile archiver writes it: its bytes as stored, and whatever
// uncompressed size it declares, in the 32-bit fields or in the ZIP64 extra field.
struct CraftedEntry {
    QByteArray name;
    QByteArray stored;        // raw deflate for method 8, the contents for method 0
    quint32 crc = 0;          // of the contents
    quint64 declaredSize = 0; // what both headers say the contents take
    bool zip64 = false;
    quint16 method = 8;
};

namespace detail {
inline void le(QByteArray& out, quint64 value, int bytes)
{
    // Fields wider than the value (a 64-bit size in 12 bytes) are padded with zeros: a shift
    // by 64 or more is undefined.
    for (int i = 0; i < bytes; ++i)
        out.append(char(i < 8 ? (value >> (8 * i)) & 0xFF : 0));
}
} // namespace detail

// The archive's bytes: local headers and data, the central directory, its end record.
inline QByteArray craftedZip(const QList<CraftedEntry>& entries)
{
    using detail::le;
    constexpr quint32 kAll = 0xFFFFFFFF;
    QByteArray out, central;
    for (const CraftedEntry& e : entries) {
        const quint64 packed = quint64(e.stored.size());
        QByteArray extra;
        if (e.zip64) {
            le(extra, 0x0001, 2);
            le(extra, 16, 2);
            le(extra, e.declaredSize, 8);
            le(extra, packed, 8);
        }
        const auto common = [&](QByteArray& header) {
            le(header, e.zip64 ? 45 : 20, 2); // version needed
            le(header, 0, 2);                 // flags
            le(header, e.method, 2);
            le(header, 0, 2);                 // 00:00:00
            le(header, 0x21, 2);              // 1 January 1980
            le(header, e.crc, 4);
            le(header, e.zip64 ? kAll : packed, 4);
            le(header, e.zip64 ? kAll : e.declaredSize, 4);
            le(header, quint64(e.name.size()), 2);
            le(header, quint64(extra.size()), 2);
        };
        const quint64 offset = quint64(out.size());
        le(out, 0x04034b50, 4);
        common(out);
        out += e.name + extra + e.stored;
        le(central, 0x02014b50, 4);
        le(central, 0x031E, 2); // made on Unix
        common(central);
        le(central, 0, 2 + 2 + 2 + 4); // no comment, disk 0, no attributes
        le(central, offset, 4);
        central += e.name + extra;
    }
    const quint64 at = quint64(out.size());
    out += central;
    le(out, 0x06054b50, 4);
    le(out, 0, 4);
    le(out, quint64(entries.size()), 2);
    le(out, quint64(entries.size()), 2);
    le(out, quint64(central.size()), 4);
    le(out, at, 4);
    le(out, 0, 2);
    return out;
}

inline QByteArray rawDeflate(const QByteArray& bytes, int flush = Z_FINISH)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(bytes.size()))) + 64, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, flush);
    out.truncate(out.size() - qsizetype(stream.avail_out));
    deflateEnd(&stream);
    return out;
}

inline quint32 crcOf(const QByteArray& bytes)
{
    return quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

// `megabytes` of zeros as an entry, made in a blink whatever the size: one megabyte's deflate
// blocks stand alone after a sync flush, so the same bytes repeated inflate to as many
// megabytes, and the checksum of the whole is combined from that of one.
inline CraftedEntry zeroEntry(const QByteArray& name, int megabytes)
{
    const QByteArray megabyte(1 << 20, '\0');
    const QByteArray block = rawDeflate(megabyte, Z_SYNC_FLUSH);
    const uLong blockCrc = crcOf(megabyte);
    CraftedEntry entry{name, {}, 0, quint64(megabytes) << 20};
    entry.stored.reserve(block.size() * megabytes + 2);
    uLong crc = crc32(0, nullptr, 0);
    for (int i = 0; i < megabytes; ++i) {
        entry.stored += block;
        crc = crc32_combine(crc, blockCrc, 1 << 20);
    }
    entry.stored += rawDeflate(QByteArray()); // the final, empty block
    entry.crc = quint32(crc);
    return entry;
}

} // namespace ziptest
