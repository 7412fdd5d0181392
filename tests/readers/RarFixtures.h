#pragma once
// The RAR archives the RAR tests read: the real ones in the shared fixtures folder, and small
// stored (uncompressed) RAR 4 and RAR 5 archives made here for names and layouts no real
// fixture has. No free tool writes RAR, so the makers write the formats' blocks themselves;
// bsdtar reads them.
#include "RarCraft.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

#include <zlib.h>

namespace rartest {

// The fixture's path; the folder comes with the repository's neighbour, and a missing one is a
// failure of the test, never a skip.
inline QString fixture(const QString& name)
{
    const QString path = QStringLiteral(TD_RAR_FIXTURES_DIR "/") + name;
    EXPECT_TRUE(QFileInfo::exists(path)) << "missing RAR fixture " << path.toStdString();
    return path;
}

// What bsdtar gives for one entry, the reference for the bytes we extract.
inline QByteArray bsdtarEntry(const QString& archive, const QString& entry)
{
    QProcess tar;
    tar.start(QStringLiteral("bsdtar"), {QStringLiteral("-xOf"), archive, entry});
    EXPECT_TRUE(tar.waitForFinished(30000)) << "bsdtar did not finish";
    EXPECT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
    return tar.readAllStandardOutput();
}

inline quint32 crc32(const QByteArray& bytes)
{
    return quint32(::crc32(::crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

struct StoredEntry {
    QByteArray name; // as stored, separators and all
    QByteArray data;
    bool folder = false;
    bool corruptData = false; // stored with a CRC that does not match its data
};

namespace detail {
inline void put16(QByteArray& out, quint32 v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
inline void put32(QByteArray& out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// A block: its CRC (the low half of the CRC-32 of everything after it), then the rest.
inline QByteArray block(const QByteArray& afterCrc)
{
    QByteArray out;
    put16(out, crc32(afterCrc) & 0xFFFF);
    return out + afterCrc;
}
} // namespace detail

// A RAR 4 archive that stores each entry uncompressed, made on a Unix host, dated 2020-05-17.
inline QByteArray storedRar(const QList<StoredEntry>& entries)
{
    using namespace detail;
    QByteArray out("Rar!\x1A\x07\x00", 7);
    QByteArray main;
    main.append(char(0x73));
    put16(main, 0);
    put16(main, 13);
    put16(main, 0);
    put32(main, 0);
    out += block(main);
    const quint32 dosTime = (40u << 25) | (5u << 21) | (17u << 16) | (12u << 11);
    for (const StoredEntry& e : entries) {
        QByteArray head;
        head.append(char(0x74));
        put16(head, 0x8000 | (e.folder ? 0xE0 : 0));
        put16(head, quint32(32 + e.name.size()));
        put32(head, quint32(e.data.size()));
        put32(head, quint32(e.data.size()));
        head.append(char(3)); // Unix
        put32(head, crc32(e.data) ^ (e.corruptData ? 1u : 0u));
        put32(head, dosTime);
        head.append(char(20)).append(char(0x30)); // version 2.0, stored
        put16(head, quint32(e.name.size()));
        put32(head, e.folder ? 040755u : 0100644u);
        head += e.name;
        out += block(head) + e.data;
    }
    QByteArray end;
    end.append(char(0x7B));
    put16(end, 0x4000);
    put16(end, 7);
    out += block(end);
    return out;
}

inline QString writeArchive(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

inline QString writeStoredRar(const QString& path, const QList<StoredEntry>& entries)
{
    return writeArchive(path, storedRar(entries));
}

// Hard links as hostile archives write them: a good one, then a link to a link, two links that
// name each other, one that names itself, one to a folder and one to a file stored after it.
inline QByteArray linkMaze()
{
    using Kind = rarcraft::Entry::Kind;
    return rarcraft::rar5({
        {"f.txt", Kind::File, "hello", {}},
        {"good", Kind::HardLink, {}, "f.txt"},
        {"chained", Kind::HardLink, {}, "good"},
        {"ping", Kind::HardLink, {}, "pong"},
        {"pong", Kind::HardLink, {}, "ping"},
        {"self", Kind::HardLink, {}, "self"},
        {"dir", Kind::Folder, {}, {}},
        {"todir", Kind::HardLink, {}, "dir"},
        {"early", Kind::HardLink, {}, "later.txt"},
        {"later.txt", Kind::File, "later", {}},
    });
}

} // namespace rartest
