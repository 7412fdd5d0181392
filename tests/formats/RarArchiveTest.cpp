// The RAR reader against stored RAR 4 and RAR 5 archives made here, with bsdtar as the reference
// for names and bytes, including the names and layouts that hostile or careless archivers
// write; and, where the shared fixtures folder is there, against real archives that are
// compressed, solid, encrypted or damaged.
#include "formats/RarArchive.h"
#include "formats/RarChecksums.h"
#include "formats/RarFixtures.h"
#include "support/TestHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include <zlib.h>

namespace {

using rarcraft::rar4;
using rarcraft::rar5;
using rartest::Entry;
using rartest::fixture;
using rartest::Kind;
using rartest::RealRarArchives;

// Archives crafted in memory, or real ones from the fixtures folder, go through rar::listEntries,
// rar::extractEntry and rar::extractAll, and the results are compared with literals and with what
// bsdtar reads from the same file. made() puts a crafted archive on disk, freshFolder() gives an
// emptied place to extract to, and relativeFiles() and readAll() tell what arrived there. Refusals
// are therefore checked twice, by their message and by what was left on disk. readAll() gives
// empty bytes for a file it cannot open, so several tests first check that the result is not
// empty. One test has no archive and compares rar::crc32 with zlib.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below `folder`, relative to it, sorted.
QStringList relativeFiles(const QString& folder)
{
    QStringList files;
    // Hidden files are asked for explicitly, or an entry such as ".hidden" would go unseen.
    // Folders are not listed, so an empty one leaves no trace in the result.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order. The sort makes lists comparable, but by name and not in
    // archive order.
    files.sort();
    return files;
}

QString freshFolder(const QString& name)
{
    const QString path = testsupport::currentHome() + "/" + name;
    // Tests use the same folder name for case after case. A file left from the case before would
    // show up in the listing, or take a name and push the new file to another one.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

QString made(const QString& name, const QByteArray& bytes)
{
    // Loops also pass the same file name for different archives, so each write has to replace the
    // earlier bytes.
    return rartest::writeArchive(testsupport::currentHome() + "/" + name, bytes);
}

// kind: 'd' folder, 'l' link, '-' file.
struct Listed {
    const char* name;
    // Unpacked size in bytes. Folders and links are listed with 0, and so is a RAR 5 hard link,
    // although extracting it gives its target's bytes.
    quint32 size;
    char kind;
};

void expectListing(const QString& archive, const std::vector<Listed>& want)
{
    const auto listed = rar::listEntries(archive);
    // A failed ASSERT leaves only this helper. The calling test goes on with its next check.
    ASSERT_TRUE(listed.has_value()) << listed.error().message.toStdString();
    // Has to stop here when the counts differ, since the loop indexes `want` by positions in the
    // listing. Entries are compared in order, so the archive's own order is part of the
    // expectation.
    ASSERT_EQ(listed->size(), qsizetype(want.size()));
    for (qsizetype i = 0; i < listed->size(); ++i) {
        const rar::Entry& got = listed->at(i);
        const Listed& entry = want[size_t(i)];
        EXPECT_EQ(got.name, QString::fromUtf8(entry.name));
        EXPECT_EQ(got.unpackedSize, entry.size) << entry.name;
        EXPECT_EQ(got.isFolder(), entry.kind == 'd') << entry.name;
        EXPECT_EQ(got.isLink, entry.kind == 'l') << entry.name;
    }
}

TEST(RarArchiveTest, MadeArchivesListAsBsdtarDoes)
{
    const struct {
        const char* archive;
        QByteArray bytes;
        std::vector<Listed> entries;
    } cases[] = {
        {"basic4.rar", rar4(rartest::basicTree()),
         {{"test.txt", 20, '-'}, {"testlink", 0, 'l'}, {"testdir/test.txt", 20, '-'}, {"testdir", 0, 'd'},
          {"testemptydir", 0, 'd'}}},
        {"basic5.rar", rar5(rartest::basicTree()),
         {{"test.txt", 20, '-'}, {"testlink", 0, 'l'}, {"testdir/test.txt", 20, '-'}, {"testdir", 0, 'd'},
          {"testemptydir", 0, 'd'}}},
        {"many5.rar", rar5(rartest::manyFiles()),
         {{"make_uue.tcl", 408, '-'}, {"cebula.txt", 760, '-'}, {"test.bin", 1200, '-'}}},
        // A hard link is a file of its own; RAR 4 has none, and stores it as a symbolic link.
        {"unicode5.rar", rar5(rartest::unicodeNames()),
         {{"\U0001F44B\U0001F30E.txt", 13, '-'},
          {"\u24BD\u24D0\u24E1\u24D3 \u24C1\u24D8\u24DD\u24DA.txt", 0, '-'},
          {"\u00E9t\u00E9/\u041A\u043E\u043B\u043E\u0431\u043E\u043A.txt", 7, '-'},
          {"\U0001D4AE\U0001D4CE\U0001D4C2 \U0001D43F.txt", 0, 'l'}}},
        {"unicode4.rar", rar4(rartest::unicodeNames()),
         {{"\U0001F44B\U0001F30E.txt", 13, '-'},
          {"\u24BD\u24D0\u24E1\u24D3 \u24C1\u24D8\u24DD\u24DA.txt", 0, 'l'},
          {"\u00E9t\u00E9/\u041A\u043E\u043B\u043E\u0431\u043E\u043A.txt", 7, '-'},
          {"\U0001D4AE\U0001D4CE\U0001D4C2 \U0001D43F.txt", 0, 'l'}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const QString archive = made(c.archive, c.bytes);
        expectListing(archive, c.entries);
        QStringList names;
        for (const Listed& entry : c.entries)
            names << QString::fromUtf8(entry.name);
        // Holds the table itself against a second reader: a crafted archive that bsdtar would read
        // differently fails here even if the reader agrees with the table. Names are compared in
        // archive order, which is why "testdir" comes after the file inside it.
        EXPECT_EQ(rartest::bsdtarNames(archive), names);
    }
}

TEST(RarArchiveTest, EntriesCarryPackedSizeAndTime)
{
    // Stored data packs to its own size.
    for (const QByteArray& bytes : {rar4(rartest::manyFiles()), rar5(rartest::manyFiles())}) {
        const auto listed = rar::listEntries(made("stored.rar", bytes));
        ASSERT_TRUE(listed.has_value()) << listed.error().message.toStdString();
        ASSERT_EQ(listed->size(), 3);
        // Entry 1 is compared with itself rather than with a number, as a stored entry must have
        // equal sizes whatever its length. Entry 2 pins the actual value.
        EXPECT_EQ(listed->at(1).packedSize, listed->at(1).unpackedSize);
        EXPECT_EQ(listed->at(2).packedSize, 1200u);
        // Only the day is checked, in UTC. The time of day is left open.
        EXPECT_EQ(listed->at(0).time.toUTC().date(), QDate(2020, 5, 17));
    }
}

// Messages name the archive as the user knows it, never the library's numbered file.
TEST(RarArchiveTest, ArchivesThatCannotBeReadToTheirEndGiveNoListingAndSayWhich)
{
    QList<std::pair<QString, QString>> archives; // what, path
    for (const rartest::Unreadable& u : rartest::unreadableArchives())
        archives.append({u.what, made(QString("1797510377-%1.rar").arg(archives.size()), u.bytes)});
    archives.append({"not an archive", made("1797510378.rar", "just some text, not an archive")});
    // No file is made for this path, so opening fails. That message must follow the same pattern
    // as those for damaged contents.
    archives.append({"missing", testsupport::currentHome() + "/1797510379.rar"});
    for (const auto& [what, path] : archives) {
        SCOPED_TRACE(what.toStdString());
        // The second argument is the name to show. It differs completely from the file's name, so
        // a message built from the path is noticed.
        const auto listed = rar::listEntries(path, "Holiday photos.rar");
        ASSERT_FALSE(listed.has_value());
        const QString message = listed.error().message;
        EXPECT_TRUE(message.startsWith(QString::fromUtf8("\u201cHoliday photos.rar\u201d cannot be read: ")))
            << message.toStdString();
        // These digits begin all the file names used here, 1797510377 to 1797510379, so one check
        // covers every case. The next line does the same for the folder.
        EXPECT_FALSE(message.contains("17975103")) << message.toStdString();
        EXPECT_FALSE(message.contains(testsupport::currentHome())) << message.toStdString();
    }
}

TEST(RarArchiveTest, EveryMessageOfAnArchiveNamesItByItsShownName)
{
    const QString archive = made("1797510377.rar", rar4({{"a.txt", Kind::File, "alpha", {}}}));
    // The archive itself is readable here, and only the entry is missing. The message then names
    // both, the entry first.
    const auto missing = rar::extractEntry(archive, "b.txt", freshFolder("out"), "Notes.rar");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, QString::fromUtf8("\u201cb.txt\u201d is not in \u201cNotes.rar\u201d"));

    // The damaged header belongs to an entry in the middle of the archive, so there are readable
    // entries before it. The whole call still has to fail.
    const QString spoilt = made("1797510378.rar", rarcraft::spoiltHeader(rar4(rartest::basicTree()), "testdir/test.txt"));
    const auto all = rar::extractAll(spoilt, freshFolder("all"), "Notes.rar");
    ASSERT_FALSE(all.has_value());
    EXPECT_TRUE(all.error().message.startsWith(QString::fromUtf8("\u201cNotes.rar\u201d cannot be read: ")))
        << all.error().message.toStdString();

    // The two flags at the end of an entry say that its recorded checksum is wrong and that it is
    // encrypted. Only the second is set here.
    const QString locked = made("1797510379.rar", rar4({{"a.txt", Kind::File, "alpha", {}, false, true}}));
    const auto encrypted = rar::extractAll(locked, freshFolder("locked"), "Notes.rar");
    ASSERT_FALSE(encrypted.has_value());
    // Encryption has its own wording, so a user can tell a locked archive from a damaged one.
    EXPECT_TRUE(encrypted.error().message.startsWith(QString::fromUtf8("\u201cNotes.rar\u201d is encrypted")))
        << encrypted.error().message.toStdString();
}

TEST(RarArchiveTest, OneEntryGivesTheBytesBsdtarGives)
{
    const struct {
        const char* archive;
        QByteArray bytes;
        const char* entry;
    } cases[] = {
        {"many5.rar", rar5(rartest::manyFiles()), "cebula.txt"},
        {"many4.rar", rar4(rartest::manyFiles()), "test.bin"},
        {"basic4.rar", rar4(rartest::basicTree()), "testdir/test.txt"},
        {"unicode4.rar", rar4(rartest::unicodeNames()), "\u00E9t\u00E9/\u041A\u043E\u043B\u043E\u0431\u043E\u043A.txt"},
        {"unicode5.rar", rar5(rartest::unicodeNames()), "\U0001F44B\U0001F30E.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const QString archive = made(c.archive, c.bytes);
        const QString out = freshFolder("out");
        const auto file = rar::extractEntry(archive, QString::fromUtf8(c.entry), out);
        ASSERT_TRUE(file.has_value()) << c.entry << ": " << file.error().message.toStdString();
        // Only the last part of the entry's name is used: "testdir/test.txt" is written as
        // out/test.txt, without its folder.
        EXPECT_EQ(*file, out + "/" + QFileInfo(QString::fromUtf8(c.entry)).fileName());
        // Comes before the comparison because two failed reads would both be empty and so count as
        // equal.
        EXPECT_FALSE(readAll(*file).isEmpty()) << c.entry;
        EXPECT_EQ(readAll(*file), rartest::bsdtarEntry(archive, QString::fromUtf8(c.entry))) << c.archive << " " << c.entry;
    }
    // A name taken in the folder leaves that file alone.
    const QString archive = made("many5.rar", rar5(rartest::manyFiles()));
    const QString out = freshFolder("taken");
    // The temporary QFile is closed at the end of the statement and leaves a file of zero bytes.
    // That emptiness is the mark by which the last check sees that it was not overwritten.
    ASSERT_TRUE(QFile(out + "/cebula.txt").open(QIODevice::WriteOnly));
    const auto second = rar::extractEntry(archive, "cebula.txt", out);
    ASSERT_TRUE(second.has_value());
    // The returned path is the one really written, so callers must use it rather than put one
    // together from the folder and the entry's name.
    EXPECT_NE(*second, out + "/cebula.txt");
    EXPECT_TRUE(readAll(out + "/cebula.txt").isEmpty());
}

TEST(RarArchiveTest, OneEntryFailsWithItsNameRatherThanGivingZeros)
{
    // One plain and one encrypted entry in the same archive. It serves both the refusal of "b.txt"
    // and the check after the loop that "open.txt" can still be had.
    const QByteArray locked = rar4({{"open.txt", Kind::File, "plain", {}}, {"b.txt", Kind::File, "ciphered", {}, false, true}});
    const struct {
        const char* archive;
        QByteArray bytes;
        const char* entry;
    } cases[] = {
        {"locked4.rar", locked, "b.txt"},
        {"many5.rar", rar5(rartest::manyFiles()), "CEBULA.txt"}, // names compare case and all
        {"basic4.rar", rar4(rartest::basicTree()), "testdir"},
        {"basic4.rar", rar4(rartest::basicTree()), "testlink"},
        {"basic5.rar", rar5(rartest::basicTree()), "testlink"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const QString out = freshFolder("out");
        const auto file = rar::extractEntry(made(c.archive, c.bytes), c.entry, out);
        ASSERT_FALSE(file.has_value()) << c.archive << " " << c.entry;
        EXPECT_TRUE(file.error().message.contains(c.entry)) << file.error().message.toStdString();
        // A refused entry must not leave an empty or half-written file, which could later be taken
        // for the real one.
        EXPECT_TRUE(relativeFiles(out).isEmpty()) << c.entry;
    }
    // The plain entry beside an encrypted one still comes out.
    const auto open = rar::extractEntry(made("locked4.rar", locked), "open.txt", freshFolder("open"));
    ASSERT_TRUE(open.has_value()) << open.error().message.toStdString();
    EXPECT_EQ(readAll(*open), "plain");
}

TEST(RarArchiveTest, ExtractAllWritesEveryFileWithBsdtarsBytes)
{
    for (const QByteArray& bytes : {rar4(rartest::manyFiles()), rar5(rartest::manyFiles())}) {
        const QString archive = made("many.rar", bytes);
        const QString out = freshFolder("out");
        const auto extracted = rar::extractAll(archive, out);
        ASSERT_TRUE(extracted.has_value()) << extracted.error().message.toStdString();
        EXPECT_TRUE(extracted->failures.isEmpty());
        // Sorted by name, so "cebula.txt" comes first although the archive starts with
        // "make_uue.tcl". The list must be right before the loop, which would otherwise compare
        // only the files that happen to be there.
        ASSERT_EQ(relativeFiles(out), QStringList({"cebula.txt", "make_uue.tcl", "test.bin"}));
        for (const QString& name : relativeFiles(out))
            EXPECT_EQ(readAll(out + "/" + name), rartest::bsdtarEntry(archive, name)) << name.toStdString();
    }
}

TEST(RarArchiveTest, ExtractAllKeepsFoldersAndLeavesLinksOut)
{
    for (const QByteArray& bytes : {rar4(rartest::basicTree()), rar5(rartest::basicTree())}) {
        const QString out = freshFolder("out");
        const auto extracted = rar::extractAll(made("basic.rar", bytes), out);
        ASSERT_TRUE(extracted.has_value()) << extracted.error().message.toStdString();
        // The helper lists files only, so this says nothing about "testemptydir". The link would
        // be listed if it had been created as a link to a file.
        EXPECT_EQ(relativeFiles(out), QStringList({"test.txt", "testdir/test.txt"}));
        EXPECT_FALSE(QFileInfo(out + "/testlink").exists());
    }

    // A hard link is a file of its own, with its target's bytes; a symbolic link is left out.
    const QString unicode = freshFolder("unicode");
    const auto extracted = rar::extractAll(made("unicode5.rar", rar5(rartest::unicodeNames())), unicode);
    ASSERT_TRUE(extracted.has_value()) << extracted.error().message.toStdString();
    // QString sorts by UTF-16 code units: U+00E9 first, then U+24BD, then the emoji, whose first
    // unit is a surrogate. The symbolic link is missing from the list.
    EXPECT_EQ(relativeFiles(unicode),
              QStringList({"\u00E9t\u00E9/\u041A\u043E\u043B\u043E\u0431\u043E\u043A.txt",
                           "\u24BD\u24D0\u24E1\u24D3 \u24C1\u24D8\u24DD\u24DA.txt", "\U0001F44B\U0001F30E.txt"}));
    // Thirteen bytes from an entry that is listed with size 0: the contents come from the file the
    // hard link points to.
    EXPECT_EQ(readAll(unicode + "/\u24BD\u24D0\u24E1\u24D3 \u24C1\u24D8\u24DD\u24DA.txt"), "Hello, world!");
}

TEST(RarArchiveTest, ExtractAllFailsWholeOnEncryptionAndDamage)
{
    QList<rartest::Unreadable> archives = rartest::unreadableArchives();
    // Appended last on purpose of the check after the loop, which takes archives.last() to be the
    // encrypted one. Anything added later must go before it.
    archives.append({"RAR 4 with an encrypted entry",
                     rar4({{"open.txt", Kind::File, "plain", {}}, {"b.txt", Kind::File, "ciphered", {}, false, true}})});
    for (const auto& [what, bytes] : archives) {
        SCOPED_TRACE(what);
        const QString out = freshFolder("out");
        // Contrast this with wrong checksums, where the call succeeds and lists the entry under
        // failures. Here no result is given at all.
        const auto extracted = rar::extractAll(made("bad.rar", bytes), out);
        ASSERT_FALSE(extracted.has_value());
        EXPECT_FALSE(extracted.error().message.isEmpty());
    }
    // Extracted once more because the loop accepts any message that is not empty. Encryption must
    // also be named as the reason.
    const auto encrypted = rar::extractAll(made("bad.rar", archives.last().bytes), freshFolder("out"));
    ASSERT_FALSE(encrypted.has_value());
    EXPECT_TRUE(encrypted.error().message.contains("encrypted")) << encrypted.error().message.toStdString();
}

TEST(RarArchiveTest, MadeArchivesReadAsBsdtarReadsThem)
{
    // The folder's entry follows the file inside it, so the reader cannot count on folders being
    // announced first.
    const QString archive = rartest::writeStoredRar(testsupport::currentHome() + "/made.rar",
                                                    {{"docs/a.txt", Kind::File, "alpha", {}}, {"docs", Kind::Folder, {}, {}}});
    const auto listed = rar::listEntries(archive);
    ASSERT_TRUE(listed.has_value()) << listed.error().message.toStdString();
    ASSERT_EQ(listed->size(), 2);
    EXPECT_EQ(listed->at(0).name, "docs/a.txt");
    EXPECT_EQ(listed->at(0).packedSize, 5u);
    EXPECT_TRUE(listed->at(1).isFolder());
    // Shows that the writer used for these tests makes archives that another reader accepts, so
    // the results of the other tests do not rest on the reader alone.
    EXPECT_EQ(rartest::bsdtarEntry(archive, "docs/a.txt"), "alpha");
}

TEST(RarArchiveTest, ExtractAllConfinesNamesAndKeepsEveryEntry)
{
    const QString archive = rartest::writeStoredRar(testsupport::currentHome() + "/hostile.rar",
                                                    {
                                                        {"../escape.txt", Kind::File, "up", {}},
                                                        {"/abs/root.txt", Kind::File, "abs", {}},
                                                        {"win\\back.txt", Kind::File, "back", {}},
                                                        {"a/x.jpg", Kind::File, "first", {}},
                                                        {"b/x.jpg", Kind::File, "second", {}},
                                                        {"a/x.jpg", Kind::File, "again", {}},
                                                        {"empty.txt", Kind::File, "", {}},
                                                        {".hidden", Kind::File, "h", {}},
                                                    });
    // One level deeper than elsewhere: "../escape.txt" would land in "jail", which the test can
    // list, and not among the other files of the home folder.
    const QString out = freshFolder("jail/out");
    const auto extracted = rar::extractAll(archive, out);
    ASSERT_TRUE(extracted.has_value()) << extracted.error().message.toStdString();
    EXPECT_TRUE(extracted->failures.isEmpty()) << extracted->failures.join("\n").toStdString();
    // Eight entries in, eight files out: the repeated name, the empty file and the hidden one all
    // count.
    EXPECT_EQ(extracted->files.size(), 8);
    // Anything that climbed out of the target folder would stand here beside "out".
    EXPECT_EQ(QDir(testsupport::currentHome() + "/jail").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"out"}));
    // The ".." is dropped and the rest of the name kept, so the file stays inside. In the same way
    // the leading slash of "/abs/root.txt" goes, while its folder "abs" is made below the target.
    EXPECT_EQ(readAll(out + "/escape.txt"), "up");
    EXPECT_EQ(readAll(out + "/abs/root.txt"), "abs");
    EXPECT_EQ(readAll(out + "/a/x.jpg"), "first");
    // The second "a/x.jpg" gets a number before its extension, and the first keeps the plain name.
    // "b/x.jpg" needs none, since only full paths collide.
    EXPECT_EQ(readAll(out + "/a/x 2.jpg"), "again");
    EXPECT_EQ(readAll(out + "/b/x.jpg"), "second");
    EXPECT_TRUE(QFileInfo(out + "/empty.txt").isFile());
    EXPECT_EQ(readAll(out + "/.hidden"), "h");
    // A backslash counts as a separator, so "win\back.txt" becomes a file in the folder "win".
    EXPECT_EQ(readAll(out + "/win/back.txt"), "back");
}

// The data of stored entries, spoilt after the archive was made: the header records another
// checksum than the data have, in both formats.
TEST(RarArchiveTest, EntriesWhoseDataDoNotMatchTheirChecksumAreReportedAndNotWritten)
{
    // The extra flag on "bad.txt" makes the archive record a checksum that its data do not have.
    // Its neighbour is intact and must not suffer from it.
    const QList<Entry> entries{{"good.txt", Kind::File, "fine", {}}, {"bad.txt", Kind::File, "spoilt", {}, true}};
    for (const QByteArray& bytes : {rar4(entries), rar5(entries)}) {
        const QString archive = made("crc.rar", bytes);
        const QString out = freshFolder("out");
        const auto file = rar::extractEntry(archive, "bad.txt", out);
        ASSERT_FALSE(file.has_value());
        EXPECT_TRUE(file.error().message.contains("bad.txt")) << file.error().message.toStdString();
        // The same folder is used again for extractAll() below, without being emptied, so this
        // also makes sure that the later listing shows only what that call wrote.
        EXPECT_TRUE(relativeFiles(out).isEmpty());

        const auto extracted = rar::extractAll(archive, out);
        // A wrong checksum spoils one entry and not the call: the result is there, with the good
        // file written and one failure that names the bad one.
        ASSERT_TRUE(extracted.has_value()) << extracted.error().message.toStdString();
        EXPECT_EQ(relativeFiles(out), QStringList{"good.txt"});
        ASSERT_EQ(extracted->failures.size(), 1);
        EXPECT_TRUE(extracted->failures[0].contains("bad.txt")) << extracted->failures[0].toStdString();
    }
}

// Entries that span many of libarchive's blocks: written whole, in order, and a checksum that
// fails only once the last block is in leaves no file behind.
TEST(RarArchiveTest, EntriesLargerThanOneBlockAreWrittenByteForByte)
{
    // Three mebibytes and five bytes, so that the last block is a short one. A loop that handles
    // only full blocks would lose the tail.
    QByteArray large(3 * 1024 * 1024 + 5, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 7919) >> 5 ^ i);
    // Both entries hold the same bytes and differ only in the recorded checksum, so nothing but
    // the check can separate them.
    const QList<Entry> entries{{"large.bin", Kind::File, large, {}}, {"spoilt.bin", Kind::File, large, {}, true}};
    for (const QByteArray& bytes : {rar4(entries), rar5(entries)}) {
        const QString archive = made("large.rar", bytes);
        const QString one = freshFolder("one");
        const auto file = rar::extractEntry(archive, "large.bin", one);
        ASSERT_TRUE(file.has_value()) << file.error().message.toStdString();
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print megabytes of data if the two
        // differed.
        EXPECT_TRUE(readAll(*file) == large);
        EXPECT_FALSE(rar::extractEntry(archive, "spoilt.bin", freshFolder("spoilt")).has_value());
        // The folder was emptied by the call in the line above, so a file found here can only come
        // from that extraction.
        EXPECT_TRUE(relativeFiles(testsupport::currentHome() + "/spoilt").isEmpty());

        const QString all = freshFolder("all");
        const auto extracted = rar::extractAll(archive, all);
        ASSERT_TRUE(extracted.has_value()) << extracted.error().message.toStdString();
        EXPECT_EQ(relativeFiles(all), QStringList{"large.bin"});
        EXPECT_TRUE(readAll(all + "/large.bin") == large);
        ASSERT_EQ(extracted->failures.size(), 1);
        EXPECT_TRUE(extracted->failures[0].contains("spoilt.bin")) << extracted->failures[0].toStdString();
    }
}

// The data check is zlib's CRC-32, whatever the length, the alignment and the pieces it comes in.
TEST(RarArchiveTest, DataChecksumIsZlibsCrc)
{
    QByteArray bytes(300000, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 2654435761u >> 11);
    // The reference takes the same start value, offset and length. The start value is the checksum
    // so far, which is what lets a sum be carried on from piece to piece.
    const auto zlib = [&](quint32 seed, qsizetype from, qsizetype size) {
        return quint32(::crc32(seed, reinterpret_cast<const Bytef*>(bytes.constData() + from), uInt(size)));
    };
    // The lengths sit on, just below and just above multiples of 16, 64, 128, 256 and 512, where
    // code that works in blocks passes from one loop to the next or to its tail. Length 0 must
    // give the start value back. The offsets 1, 7 and 13 move the data off even addresses.
    for (qsizetype size : {0, 1, 15, 16, 63, 64, 65, 79, 80, 127, 128, 129, 255, 256, 257, 271, 320, 511, 512,
                           513, 1000, 4096, 65537})
        for (qsizetype from : {0, 1, 7, 13})
            for (quint32 seed : {0u, 0xDEADBEEFu}) {
                SCOPED_TRACE(testing::Message() << size << " bytes from " << from << ", seed " << seed);
                EXPECT_EQ(rar::crc32(seed, bytes.constData() + from, size_t(size)), zlib(seed, from, size));
            }
    quint32 pieces = 0;
    // The pieces grow as 1, 4, 13, 40 and so on, wrapped by the remainder, so their borders fall
    // at irregular places. Each result is the start value of the next piece, and the last piece is
    // cut to what is left.
    for (qsizetype at = 0, step = 1; at < bytes.size(); at += step, step = step * 3 % 70001 + 1)
        pieces = rar::crc32(pieces, bytes.constData() + at, size_t(std::min(step, bytes.size() - at)));
    EXPECT_EQ(pieces, zlib(0, 0, bytes.size()));
}

// A link is followed one step: to a file stored before it. Links to links, to themselves, to
// each other, to a folder or to what comes later are refused by name, in one entry as in all.
TEST(RarArchiveTest, HardLinksAreFollowedOneStepAndNoFurther)
{
    const QString archive = rartest::writeArchive(testsupport::currentHome() + "/links.rar", rartest::linkMaze());
    // "ping" is refused because "pong" comes later. "pong" then does find "ping" before it, but
    // that is a link, so the cycle ends after one step from either side. A link to itself is
    // treated as a link to a link.
    const struct {
        const char* entry;
        const char* refusal; // nullptr: the link gives its target's bytes
    } cases[] = {
        {"good", nullptr},
        {"chained", "\u201cchained\u201d links to \u201cgood\u201d, which is itself a link"},
        {"ping", "\u201cping\u201d links to \u201cpong\u201d, which does not come before it in the archive"},
        {"pong", "\u201cpong\u201d links to \u201cping\u201d, which is itself a link"},
        {"self", "\u201cself\u201d links to \u201cself\u201d, which is itself a link"},
        {"todir", "\u201ctodir\u201d links to \u201cdir\u201d, which is a folder"},
        {"early", "\u201cearly\u201d links to \u201clater.txt\u201d, which does not come before it in the archive"},
    };
    QStringList refusals;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const QString out = freshFolder("one");
        const auto file = rar::extractEntry(archive, c.entry, out);
        if (!c.refusal) {
            ASSERT_TRUE(file.has_value()) << file.error().message.toStdString();
            // The file has the link's name and not the target's, though its bytes are those of the
            // target.
            EXPECT_EQ(*file, out + "/" + c.entry);
            EXPECT_EQ(readAll(*file), "hello");
            continue;
        }
        // Collected in table order and compared at the end with extractAll()'s failures, so the
        // table has to keep the order of the links in the archive.
        refusals << QString::fromUtf8(c.refusal);
        ASSERT_FALSE(file.has_value());
        EXPECT_EQ(file.error().message, QString::fromUtf8(c.refusal));
        EXPECT_TRUE(relativeFiles(out).isEmpty());
    }

    const QString out = freshFolder("all");
    const auto extracted = rar::extractAll(archive, out);
    ASSERT_TRUE(extracted.has_value()) << extracted.error().message.toStdString();
    // The two plain files and the one good link. The refused links leave nothing behind, and they
    // do not stop the files after them: "later.txt" is there.
    EXPECT_EQ(relativeFiles(out), QStringList({"f.txt", "good", "later.txt"}));
    EXPECT_EQ(readAll(out + "/good"), "hello");
    // Both ways of extracting must use the very same wording, entry for entry.
    EXPECT_EQ(extracted->failures, refusals);
}

// ---------------------------------------------------------------------------------------------
// Real archives: what the stored ones made here cannot show.

TEST_F(RealRarArchives, ListAsBsdtarDoes)
{
    // Listing needs only the headers. That is why the two archives with encrypted entries and the
    // one with bad tables have full listings here, although their data cannot all be extracted.
    const struct {
        const char* archive;
        std::vector<Listed> entries;
    } cases[] = {
        {"rar4-basic.rar",
         {{"test.txt", 20, '-'}, {"testlink", 0, 'l'}, {"testdir/test.txt", 20, '-'}, {"testdir", 0, 'd'},
          {"testemptydir", 0, 'd'}}},
        {"rar4-encrypted.rar", {{"a.txt", 18, '-'}, {"b.txt", 18, '-'}, {"c.txt", 18, '-'}, {"d.txt", 18, '-'}}},
        {"rar5-bad-tables.rar", {{"bad_tables.txt", 64, '-'}}},
        {"rar5-compressed.rar", {{"test.bin", 1200, '-'}}},
        {"rar5-encrypted.rar", {{"a.txt", 18, '-'}, {"b.txt", 18, '-'}, {"c.txt", 18, '-'}, {"d.txt", 18, '-'}}},
        {"rar5-multiple-files-solid.rar",
         {{"test1.bin", 4096, '-'}, {"test2.bin", 4096, '-'}, {"test3.bin", 4096, '-'}, {"test4.bin", 4096, '-'}}},
        {"rar5-multiple-files.rar",
         {{"test1.bin", 4096, '-'}, {"test2.bin", 4096, '-'}, {"test3.bin", 4096, '-'}, {"test4.bin", 4096, '-'}}},
        {"rar5-stored-manyfiles.rar", {{"make_uue.tcl", 405, '-'}, {"cebula.txt", 814, '-'}, {"test.bin", 1200, '-'}}},
        {"rar5-stored.rar", {{"helloworld.txt", 29, '-'}}},
        {"rar5-symlink.rar", {{"file.txt", 5, '-'}, {"symlink.txt", 0, 'l'}, {"dirlink", 0, 'l'}, {"dir", 0, 'd'}}},
        {"rar5-unicode.rar",
         {{"\U0001F44B\U0001F30E.txt", 13, '-'},
          {"\u24BD\u24D0\u24E1\u24D3 \u24C1\u24D8\u24DD\u24DA.txt", 0, '-'},
          {"\U0001D4AE\U0001D4CE\U0001D4C2\U0001D4B7\U0001D45C\U0001D4C1\U0001D4BE\U0001D4B8 \U0001D43F\U0001D4BE\U0001D4C3\U0001D4C0.txt",
           0, 'l'}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        // expectListing() leaves only itself when an assertion fails, so the remaining archives
        // are still checked. The trace tells which one it was.
        expectListing(fixture(c.archive), c.entries);
    }
}

TEST_F(RealRarArchives, CompressedEntriesPackSmaller)
{
    const auto compressed = rar::listEntries(fixture("rar5-compressed.rar"));
    ASSERT_TRUE(compressed.has_value());
    // Bounds rather than an exact number: the entry has 1200 bytes unpacked, and a packed size of
    // 0 would mean that the field was not filled in.
    EXPECT_GT(compressed->at(0).packedSize, 0u);
    EXPECT_LT(compressed->at(0).packedSize, 1200u);
    const auto stored = rar::listEntries(fixture("rar5-stored.rar"));
    ASSERT_TRUE(stored.has_value());
    // The counterpart to the compressed case: a stored entry takes up exactly its own 29 bytes.
    EXPECT_EQ(stored->at(0).packedSize, 29u);
    EXPECT_EQ(stored->at(0).time.toUTC().date(), QDate(2018, 9, 26));
}

TEST_F(RealRarArchives, ThoseThatCannotBeReadToTheirEndGiveNoListing)
{
    // In contrast to the encrypted archives that do list, these two fail before the end is
    // reached. No partial listing is given, so a caller cannot mistake the first entries for all
    // of them.
    for (const char* name : {"rar5-truncated.rar", "rar4-solid-encrypted.rar"}) {
        const auto listed = rar::listEntries(fixture(name), "Shown.rar");
        ASSERT_FALSE(listed.has_value()) << name;
        EXPECT_TRUE(listed.error().message.contains("Shown.rar")) << listed.error().message.toStdString();
    }
}

TEST_F(RealRarArchives, OneEntryGivesTheBytesBsdtarGives)
{
    // In a solid archive an entry is unpacked with the data of those before it, so "test4.bin",
    // the last, comes out right only if the three earlier ones were gone through as well.
    const struct {
        const char* archive;
        const char* entry;
    } cases[] = {
        {"rar5-stored.rar", "helloworld.txt"},       {"rar5-compressed.rar", "test.bin"},
        {"rar5-multiple-files.rar", "test3.bin"},    {"rar5-multiple-files-solid.rar", "test4.bin"},
        {"rar5-stored-manyfiles.rar", "cebula.txt"}, {"rar4-basic.rar", "testdir/test.txt"},
        {"rar4-encrypted.rar", "a.txt"}, // only some of its entries are encrypted
    };
    for (const auto& c : cases) {
        const QString archive = fixture(c.archive);
        const QString out = freshFolder("out");
        const auto file = rar::extractEntry(archive, c.entry, out);
        ASSERT_TRUE(file.has_value()) << c.entry << ": " << file.error().message.toStdString();
        EXPECT_FALSE(readAll(*file).isEmpty()) << c.entry;
        EXPECT_EQ(readAll(*file), rartest::bsdtarEntry(archive, c.entry)) << c.archive << " " << c.entry;
    }
}

TEST_F(RealRarArchives, DamagedAndEncryptedEntriesFailByName)
{
    // Damaged compression data, an encrypted entry in each format, and a symbolic link. Each is
    // refused by the entry's name, as with the crafted archives.
    const struct {
        const char* archive;
        const char* entry;
    } cases[] = {
        {"rar5-bad-tables.rar", "bad_tables.txt"},
        {"rar4-encrypted.rar", "b.txt"},
        {"rar5-encrypted.rar", "b.txt"},
        {"rar5-symlink.rar", "symlink.txt"},
    };
    for (const auto& c : cases) {
        const QString out = freshFolder("out");
        const auto file = rar::extractEntry(fixture(c.archive), c.entry, out);
        ASSERT_FALSE(file.has_value()) << c.archive << " " << c.entry;
        EXPECT_TRUE(file.error().message.contains(c.entry)) << file.error().message.toStdString();
        // Matters most for the damaged entry, where unpacking may have begun before the fault
        // shows.
        EXPECT_TRUE(relativeFiles(out).isEmpty()) << c.entry;
    }
}

TEST_F(RealRarArchives, ExtractAllGivesBsdtarsBytesAndFailsWholeOnEncryptionAndDamage)
{
    const QString archive = fixture("rar5-multiple-files.rar");
    const QString out = freshFolder("out");
    const auto extracted = rar::extractAll(archive, out);
    ASSERT_TRUE(extracted.has_value()) << extracted.error().message.toStdString();
    // An ASSERT, because the loop below goes over the files found and would pass without comparing
    // anything if there were none.
    ASSERT_EQ(relativeFiles(out), QStringList({"test1.bin", "test2.bin", "test3.bin", "test4.bin"}));
    for (const QString& name : relativeFiles(out))
        EXPECT_EQ(readAll(out + "/" + name), rartest::bsdtarEntry(archive, name)) << name.toStdString();

    // "rar4-encrypted.rar" is among these although its "a.txt" can be extracted alone: one
    // encrypted entry is enough to refuse the whole archive.
    for (const char* name : {"rar4-encrypted.rar", "rar5-encrypted.rar", "rar4-solid-encrypted.rar",
                             "rar5-bad-tables.rar", "rar5-truncated.rar"}) {
        const auto failed = rar::extractAll(fixture(name), freshFolder("out"));
        ASSERT_FALSE(failed.has_value()) << name;
        EXPECT_FALSE(failed.error().message.isEmpty());
    }
    const auto encrypted = rar::extractAll(fixture("rar4-encrypted.rar"), freshFolder("out"));
    ASSERT_FALSE(encrypted.has_value());
    EXPECT_TRUE(encrypted.error().message.contains("encrypted")) << encrypted.error().message.toStdString();
}

// Real archives with one byte of an entry's data flipped. libarchive checks a compressed RAR 5
// entry itself; a stored entry of either format it hands out unchecked, and the reader's own
// check must catch it. Either way the entry is reported by name and nothing is written for it.
TEST_F(RealRarArchives, EntriesWithAFlippedDataByteAreReportedAndNotWritten)
{
    const struct {
        const char* archive;
        const char* entry;
        bool stored; // else the archive's only entry: its middle byte lies in that entry's data
    } cases[] = {
        {"rar4-basic.rar", "test.txt", true},
        {"rar5-stored.rar", "helloworld.txt", true},
        {"rar5-stored-manyfiles.rar", "cebula.txt", true},
        {"rar5-compressed.rar", "test.bin", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        QByteArray bytes = readAll(fixture(c.archive));
        ASSERT_FALSE(bytes.isEmpty());
        // Taken from the undamaged archive, before the flip, so it is the plain content to search
        // for.
        const QByteArray data = rartest::bsdtarEntry(fixture(c.archive), c.entry);
        // Stored data stand in the archive as they are, so eight bytes from the middle of the
        // entry find their own place: for 29 bytes, those from offset 14. The first match counts,
        // and in rar4-basic.rar "test.txt" is the first entry. Compressed data cannot be found
        // this way, hence the middle of the whole file.
        const qsizetype at = c.stored ? bytes.indexOf(data.mid(data.size() / 2, 8)) : bytes.size() / 2;
        // The search gives -1 when the bytes are not found, which must not be used as an index.
        ASSERT_GE(at, 0);
        // One bit changes and the length does not, so sizes and offsets in the headers still hold
        // and only a check of the data can notice.
        bytes[at] = char(bytes[at] ^ 0x01);
        const QString archive = made("flipped.rar", bytes);

        const QString one = freshFolder("one");
        const auto file = rar::extractEntry(archive, c.entry, one);
        ASSERT_FALSE(file.has_value()) << c.entry;
        EXPECT_TRUE(file.error().message.contains(c.entry)) << file.error().message.toStdString();
        EXPECT_TRUE(relativeFiles(one).isEmpty());

        const QString all = freshFolder("all");
        const auto extracted = rar::extractAll(archive, all);
        // Both outcomes are accepted, since the fault may end the whole call or be listed as one
        // entry's failure. What counts is that the entry is named, and in the first case that its
        // file is absent.
        if (extracted) {
            EXPECT_FALSE(relativeFiles(all).contains(c.entry));
            EXPECT_TRUE(extracted->failures.join("\n").contains(c.entry)) << extracted->failures.join("\n").toStdString();
        } else {
            EXPECT_TRUE(extracted.error().message.contains(c.entry)) << extracted.error().message.toStdString();
        }
        // Whatever did come out is what bsdtar gives for the undamaged archive.
        for (const QString& name : relativeFiles(all))
            EXPECT_EQ(readAll(all + "/" + name), rartest::bsdtarEntry(fixture(c.archive), name)) << name.toStdString();
    }
}

} // namespace
