#pragma once
// The RAR archives the RAR tests read. Most are made here, stored (uncompressed) RAR 4 and RAR 5
// archives written by support/RarCraft.h, so a clone alone runs them; bsdtar reads them as the
// reference. The real archives of the shared fixtures folder beside the repository (compressed,
// solid, encrypted and damaged ones, which no free tool writes) are an extra check: their tests
// derive from RealRarArchives, which skips them, saying why, where the folder is absent, and
// fails them where CI is set, as CI must run them all.
#include "support/RarCraft.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace rartest {

using rarcraft::Entry;
using Kind = rarcraft::Entry::Kind;

// A real archive of the shared fixtures folder; only tests of RealRarArchives read them.
inline QString fixture(const QString& name)
{
    const QString path = QStringLiteral(TD_RAR_FIXTURES_DIR "/") + name;
    EXPECT_TRUE(QFileInfo::exists(path)) << "missing RAR fixture " << path.toStdString();
    return path;
}

class RealRarArchives : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QFileInfo(QStringLiteral(TD_RAR_FIXTURES_DIR)).isDir())
            return;
        const std::string why = "the real RAR archives are not at " TD_RAR_FIXTURES_DIR
                                " (configure with -DTD_RAR_FIXTURES_DIR=... to name them)";
        if (!qEnvironmentVariableIsEmpty("CI"))
            FAIL() << why << "; CI runs every check";
        GTEST_SKIP() << why;
    }
};

// bsdtar in a UTF-8 locale, which it needs to take and give names outside ASCII.
inline void bsdtar(QProcess& tar, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    tar.setProcessEnvironment(environment);
    tar.start(QStringLiteral("bsdtar"), arguments);
}

// What bsdtar gives for one entry, the reference for the bytes we extract.
inline QByteArray bsdtarEntry(const QString& archive, const QString& entry)
{
    QProcess tar;
    bsdtar(tar, {QStringLiteral("-xOf"), archive, entry});
    EXPECT_TRUE(tar.waitForFinished(30000)) << "bsdtar did not finish";
    EXPECT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
    return tar.readAllStandardOutput();
}

// The entries' names as bsdtar lists them, in archive order.
inline QStringList bsdtarNames(const QString& archive)
{
    QProcess tar;
    bsdtar(tar, {QStringLiteral("-tf"), archive});
    EXPECT_TRUE(tar.waitForFinished(30000)) << "bsdtar did not finish";
    EXPECT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
    return QString::fromUtf8(tar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

inline QString writeArchive(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

inline QString writeStoredRar(const QString& path, const QList<Entry>& entries)
{
    return writeArchive(path, rarcraft::rar4(entries));
}

// What an archiver puts in a RAR 4 archive of a small tree: two files of 20 bytes, a symbolic
// link, a folder with its file listed before it, and an empty folder.
inline QList<Entry> basicTree()
{
    return {
        {"test.txt", Kind::File, "test text document\r\n", {}},
        {"testlink", Kind::SymbolicLink, {}, "test.txt"},
        {"testdir/test.txt", Kind::File, "test text in folder\n", {}},
        {"testdir", Kind::Folder, {}, {}},
        {"testemptydir", Kind::Folder, {}, {}},
    };
}

// Several files of different sizes at the top of a RAR 5 archive.
inline QList<Entry> manyFiles()
{
    return {
        {"make_uue.tcl", Kind::File, QByteArray("puts [binary encode base64 $data]\n").repeated(12), {}},
        {"cebula.txt", Kind::File, QByteArray("Cebula ma warstwy. ").repeated(40), {}},
        {"test.bin", Kind::File, QByteArray("\x00\x01\xfe\xff\x7f", 5).repeated(240), {}},
    };
}

// Names outside ASCII, a hard link and a symbolic link to a file of such a name.
inline QList<Entry> unicodeNames()
{
    return {
        {"\U0001F44B\U0001F30E.txt", Kind::File, "Hello, world!", {}},
        {"\u24BD\u24D0\u24E1\u24D3 \u24C1\u24D8\u24DD\u24DA.txt", Kind::HardLink, {}, "\U0001F44B\U0001F30E.txt"},
        {"\u00E9t\u00E9/\u041A\u043E\u043B\u043E\u0431\u043E\u043A.txt", Kind::File, "Kolobok", {}},
        {"\U0001D4AE\U0001D4CE\U0001D4C2 \U0001D43F.txt", Kind::SymbolicLink, {}, "\U0001F44B\U0001F30E.txt"},
    };
}

// Hard links as hostile archives write them: a good one, then a link to a link, two links that
// name each other, one that names itself, one to a folder and one to a file stored after it.
inline QByteArray linkMaze()
{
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

// Archives that cannot be read to their end, in both formats: cut short in an entry's data,
// and with a header that no longer matches its CRC.
struct Unreadable {
    const char* what;
    QByteArray bytes;
};
inline QList<Unreadable> unreadableArchives()
{
    const QByteArray rar4 = rarcraft::rar4(basicTree());
    const QByteArray rar5 = rarcraft::rar5(manyFiles());
    return {
        {"RAR 4 cut short", rarcraft::truncatedInside(rar4, "test text in folder")},
        {"RAR 5 cut short", rarcraft::truncatedInside(rar5, "Cebula")},
        {"RAR 4 spoilt header", rarcraft::spoiltHeader(rar4, "testdir/test.txt")},
        {"RAR 5 spoilt header", rarcraft::spoiltHeader(rar5, "cebula.txt")},
    };
}

} // namespace rartest
