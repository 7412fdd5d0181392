// The RAR reader against real archives, with bsdtar as the reference for bytes, and against
// stored archives made here for the names and layouts that hostile or careless archivers write.
#include "readers/RarArchive.h"
#include "readers/RarFixtures.h"
#include "support/TestHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using rartest::fixture;

// A file that cannot be opened reads as empty, just as an empty file does. Tests that expect no
// bytes, or compare two results, need another check that the file is there.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below `folder`, relative to it, sorted.
QStringList relativeFiles(const QString& folder)
{
    QStringList files;
    // Only files are listed, so an empty folder does not show. Hidden files are included, or a
    // leftover whose name starts with a dot would go unseen.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order; sorting lets the tests compare with fixed lists.
    files.sort();
    return files;
}

// Whatever an earlier case left under this name is removed first, so loops can use the same folder
// again. Missing parents are made too, as "jail/out" needs.
QString freshFolder(const QString& name)
{
    const QString path = testsupport::currentHome() + "/" + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

// kind: 'd' folder, 'l' link, '-' file.
struct Listed {
    const char* name;
    quint32 size;
    char kind;
};

// Entries are compared by position, so the archive's own order counts: rar4-basic.rar gives
// testdir/test.txt before testdir. Encrypted and damaged archives are here as well, because
// listing them works even where unpacking fails. In rar5-unicode.rar the second entry is a hard
// link, which lists as a plain file of size 0; only the symbolic link has isLink set.
TEST(RarArchiveTest, ReadableFixturesListAsBsdtarDoes)
{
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
        const auto listed = rar::listEntries(fixture(c.archive));
        ASSERT_TRUE(listed.has_value()) << listed.error().message.toStdString();
        // Must stop the test on a mismatch, as the loop below uses the same index in both lists.
        ASSERT_EQ(listed->size(), qsizetype(c.entries.size()));
        for (qsizetype i = 0; i < listed->size(); ++i) {
            const rar::Entry& got = listed->at(i);
            const Listed& want = c.entries[size_t(i)];
            EXPECT_EQ(got.name, QString::fromUtf8(want.name));
            EXPECT_EQ(got.unpackedSize, want.size) << want.name;
            EXPECT_EQ(got.isFolder(), want.kind == 'd') << want.name;
            EXPECT_EQ(got.isLink, want.kind == 'l') << want.name;
        }
    }
}

TEST(RarArchiveTest, EntriesCarryPackedSizeAndTime)
{
    // Stored data packs to its own size; compressed data to less.
    const auto stored = rar::listEntries(fixture("rar5-stored.rar"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->at(0).packedSize, 29u);
    // Taken in UTC, so that the machine's time zone cannot move the date by a day.
    EXPECT_EQ(stored->at(0).time.toUTC().date(), QDate(2018, 9, 26));
    const auto compressed = rar::listEntries(fixture("rar5-compressed.rar"));
    ASSERT_TRUE(compressed.has_value());
    EXPECT_GT(compressed->at(0).packedSize, 0u);
    EXPECT_LT(compressed->at(0).packedSize, 1200u);
}

// An archive that breaks off gives an error, not the entries read up to that point. Text that is
// no archive and a file that does not exist fail in the same way, each with the file's name in the
// message.
TEST(RarArchiveTest, ArchivesThatCannotBeReadToTheirEndGiveNoListing)
{
    const QString notRar = testsupport::currentHome() + "/plain.rar";
    QFile text(notRar);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some text, not an archive");
    text.close();
    for (const QString& path : {fixture("rar5-truncated.rar"), fixture("rar4-solid-encrypted.rar"), notRar,
                                testsupport::currentHome() + "/missing.rar"}) {
        const auto listed = rar::listEntries(path);
        ASSERT_FALSE(listed.has_value()) << path.toStdString();
        EXPECT_TRUE(listed.error().message.contains(QFileInfo(path).fileName())) << listed.error().message.toStdString();
    }
}

TEST(RarArchiveTest, OneEntryGivesTheBytesBsdtarGives)
{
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
        // Emptied for each case, since a name already taken would change the path that is expected
        // below.
        const QString out = freshFolder("out");
        const auto file = rar::extractEntry(archive, c.entry, out);
        ASSERT_TRUE(file.has_value()) << c.entry << ": " << file.error().message.toStdString();
        // Only the last part of the entry's name is used: testdir/test.txt is written as test.txt
        // straight into the folder.
        EXPECT_EQ(*file, out + "/" + QFileInfo(c.entry).fileName());
        // Without this, a file that could not be read and a reference that came back empty would
        // compare as equal.
        EXPECT_FALSE(readAll(*file).isEmpty()) << c.entry;
        EXPECT_EQ(readAll(*file), rartest::bsdtarEntry(archive, c.entry)) << c.archive << " " << c.entry;
    }
    // A name taken in the folder leaves that file alone.
    const QString out = freshFolder("taken");
    // Opening for writing creates an empty file, and the temporary QFile closes it again at the
    // end of the statement.
    ASSERT_TRUE(QFile(out + "/helloworld.txt").open(QIODevice::WriteOnly));
    const auto second = rar::extractEntry(fixture("rar5-stored.rar"), "helloworld.txt", out);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, out + "/helloworld.txt");
    // Still empty, so the entry's 29 bytes went to the other name.
    EXPECT_TRUE(readAll(out + "/helloworld.txt").isEmpty());
}

// Besides damage and encryption, this covers entries with no bytes of their own to give, such as a
// folder or a symbolic link, and a name that differs only in case.
TEST(RarArchiveTest, OneEntryFailsWithItsNameRatherThanGivingZeros)
{
    const struct {
        const char* archive;
        const char* entry;
    } cases[] = {
        {"rar5-bad-tables.rar", "bad_tables.txt"}, // damaged
        {"rar4-encrypted.rar", "b.txt"},
        {"rar5-encrypted.rar", "b.txt"},
        {"rar5-multiple-files.rar", "TEST1.bin"}, // names compare case and all
        {"rar4-basic.rar", "testdir"},
        {"rar5-symlink.rar", "symlink.txt"},
    };
    for (const auto& c : cases) {
        const QString out = freshFolder("out");
        const auto file = rar::extractEntry(fixture(c.archive), c.entry, out);
        ASSERT_FALSE(file.has_value()) << c.archive << " " << c.entry;
        EXPECT_TRUE(file.error().message.contains(c.entry)) << file.error().message.toStdString();
        // A failed entry must not leave a partly written file behind.
        EXPECT_TRUE(relativeFiles(out).isEmpty()) << c.entry;
    }
}

TEST(RarArchiveTest, ExtractAllWritesEveryFileWithBsdtarsBytes)
{
    const QString archive = fixture("rar5-multiple-files.rar");
    const QString out = freshFolder("out");
    const auto extracted = rar::extractAll(archive, out);
    ASSERT_TRUE(extracted.has_value()) << extracted.error().message.toStdString();
    // Trouble is told in two ways: an error in place of the result when the whole archive fails,
    // and this list for single entries when the rest was extracted.
    EXPECT_TRUE(extracted->failures.isEmpty());
    ASSERT_EQ(relativeFiles(out), QStringList({"test1.bin", "test2.bin", "test3.bin", "test4.bin"}));
    for (const QString& name : relativeFiles(out))
        EXPECT_EQ(readAll(out + "/" + name), rartest::bsdtarEntry(archive, name)) << name.toStdString();
}

TEST(RarArchiveTest, ExtractAllKeepsFoldersAndLeavesLinksOut)
{
    const QString out = freshFolder("out");
    auto extracted = rar::extractAll(fixture("rar4-basic.rar"), out);
    ASSERT_TRUE(extracted.has_value());
    // The archive also has an empty folder, which this list cannot show because it holds files
    // only.
    EXPECT_EQ(relativeFiles(out), QStringList({"test.txt", "testdir/test.txt"}));
    EXPECT_FALSE(QFileInfo(out + "/testlink").exists());

    // A hard link is a file of its own, with its target's bytes; a symbolic link is left out.
    const QString unicode = freshFolder("unicode");
    extracted = rar::extractAll(fixture("rar5-unicode.rar"), unicode);
    ASSERT_TRUE(extracted.has_value());
    // Three entries give two files: the text and its hard link. The hard link lists with size 0
    // but is written with the full 13 bytes.
    ASSERT_EQ(relativeFiles(unicode).size(), 2);
    for (const QString& file : relativeFiles(unicode))
        EXPECT_EQ(readAll(unicode + "/" + file), "Hello, world!") << file.toStdString();
}

// One entry that cannot be decrypted fails the whole archive, even though a.txt in
// rar4-encrypted.rar can be extracted alone. This differs from a wrong checksum in stored data,
// which only costs the entry concerned, as a later test shows.
TEST(RarArchiveTest, ExtractAllFailsWholeOnEncryptionAndDamage)
{
    for (const char* name : {"rar4-encrypted.rar", "rar5-encrypted.rar", "rar4-solid-encrypted.rar",
                             "rar5-bad-tables.rar", "rar5-truncated.rar"}) {
        const auto extracted = rar::extractAll(fixture(name), freshFolder("out"));
        ASSERT_FALSE(extracted.has_value()) << name;
        EXPECT_FALSE(extracted.error().message.isEmpty());
    }
    const auto encrypted = rar::extractAll(fixture("rar4-encrypted.rar"), freshFolder("out"));
    ASSERT_FALSE(encrypted.has_value());
    EXPECT_TRUE(encrypted.error().message.contains("encrypted")) << encrypted.error().message.toStdString();
}

TEST(RarArchiveTest, MadeArchivesReadAsBsdtarReadsThem)
{
    // The third field marks a folder. It is stored after the file inside it, so the reader cannot
    // count on folders coming first.
    const QString archive = rartest::writeStoredRar(testsupport::currentHome() + "/made.rar",
                                                    {{"docs/a.txt", "alpha"}, {"docs", {}, true}});
    const auto listed = rar::listEntries(archive);
    ASSERT_TRUE(listed.has_value()) << listed.error().message.toStdString();
    ASSERT_EQ(listed->size(), 2);
    EXPECT_EQ(listed->at(0).name, "docs/a.txt");
    // Stored data is not compressed, so "alpha" takes 5 bytes.
    EXPECT_EQ(listed->at(0).packedSize, 5u);
    EXPECT_TRUE(listed->at(1).isFolder());
    // Having bsdtar read the same file shows that the fixture writer makes real archives, which
    // the tests below build on.
    EXPECT_EQ(rartest::bsdtarEntry(archive, "docs/a.txt"), "alpha");
}

TEST(RarArchiveTest, ExtractAllConfinesNamesAndKeepsEveryEntry)
{
    // Each name is brought inside the folder: "../" and a leading slash are dropped, and a
    // backslash separates folders like a slash. A repeated name gets a number, so the second
    // a/x.jpg becomes "a/x 2.jpg", while b/x.jpg keeps its name because it lies in another folder.
    const QString archive = rartest::writeStoredRar(testsupport::currentHome() + "/hostile.rar",
                                                    {
                                                        {"../escape.txt", "up"},
                                                        {"/abs/root.txt", "abs"},
                                                        {"win\\back.txt", "back"},
                                                        {"a/x.jpg", "first"},
                                                        {"b/x.jpg", "second"},
                                                        {"a/x.jpg", "again"},
                                                        {"empty.txt", ""},
                                                        {".hidden", "h"},
                                                    });
    // The extra level gives "../escape.txt" a place to land that the test can look at: it would
    // appear in jail, beside out.
    const QString out = freshFolder("jail/out");
    const auto extracted = rar::extractAll(archive, out);
    ASSERT_TRUE(extracted.has_value()) << extracted.error().message.toStdString();
    EXPECT_TRUE(extracted->failures.isEmpty()) << extracted->failures.join("\n").toStdString();
    // All eight entries are there, the repeated and the empty one included, so none has
    // overwritten another.
    EXPECT_EQ(extracted->files.size(), 8);
    EXPECT_EQ(QDir(testsupport::currentHome() + "/jail").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"out"}));
    EXPECT_EQ(readAll(out + "/escape.txt"), "up");
    EXPECT_EQ(readAll(out + "/abs/root.txt"), "abs");
    EXPECT_EQ(readAll(out + "/a/x.jpg"), "first");
    EXPECT_EQ(readAll(out + "/a/x 2.jpg"), "again");
    EXPECT_EQ(readAll(out + "/b/x.jpg"), "second");
    // Checked as a file because readAll() would give the same empty result if it were missing.
    EXPECT_TRUE(QFileInfo(out + "/empty.txt").isFile());
    EXPECT_EQ(readAll(out + "/.hidden"), "h");
    EXPECT_EQ(readAll(out + "/win/back.txt"), "back");
}

// The data of stored entries, spoilt after the archive was made: a RAR 4 entry whose header
// records another checksum, and a byte of a real RAR5 archive's stored text changed.
TEST(RarArchiveTest, EntriesWhoseDataDoNotMatchTheirChecksumAreReportedAndNotWritten)
{
    // The fourth field makes the header of bad.txt record a checksum that does not fit its data;
    // good.txt before it stays intact.
    const QString rar4 = rartest::writeStoredRar(testsupport::currentHome() + "/crc.rar",
                                                 {{"good.txt", "fine"}, {"bad.txt", "spoilt", false, true}});
    QByteArray real = readAll(fixture("rar5-stored.rar"));
    const qsizetype text = real.indexOf("hello libarchive");
    // indexOf() gives -1 when the text is not found, and writing at that index below would be out
    // of range.
    ASSERT_GT(text, 0);
    // One byte is exchanged for another, so sizes and headers stay right and only the checksum can
    // reveal the change.
    real[text] = 'J';
    const QString rar5 = testsupport::currentHome() + "/crc5.rar";
    QFile spoilt(rar5);
    ASSERT_TRUE(spoilt.open(QIODevice::WriteOnly));
    spoilt.write(real);
    // Closing writes out what is still buffered, before the reader opens the file by its path.
    spoilt.close();

    const struct {
        QString archive;
        const char* bad;
        QStringList kept;
    } cases[] = {{rar4, "bad.txt", {"good.txt"}}, {rar5, "helloworld.txt", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bad);
        const QString out = freshFolder("out");
        const auto file = rar::extractEntry(c.archive, c.bad, out);
        ASSERT_FALSE(file.has_value());
        EXPECT_TRUE(file.error().message.contains(c.bad)) << file.error().message.toStdString();
        EXPECT_TRUE(relativeFiles(out).isEmpty());

        // Uses the same folder again, which the check above has just shown to be empty, so what is
        // found next comes from this call alone.
        const auto extracted = rar::extractAll(c.archive, out);
        // A wrong checksum is no error for the archive as a whole, even when its only entry is the
        // bad one: the result then has no files and one failure.
        ASSERT_TRUE(extracted.has_value()) << extracted.error().message.toStdString();
        EXPECT_EQ(relativeFiles(out), c.kept);
        ASSERT_EQ(extracted->failures.size(), 1);
        EXPECT_TRUE(extracted->failures[0].contains(c.bad)) << extracted->failures[0].toStdString();
    }
}

// A link is followed one step: to a file stored before it. Links to links, to themselves, to
// each other, to a folder or to what comes later are refused by name, in one entry as in all.
TEST(RarArchiveTest, HardLinksAreFollowedOneStepAndNoFurther)
{
    const QString archive = rartest::writeArchive(testsupport::currentHome() + "/links.rar", rartest::linkMaze());
    // The wording shows which rule refuses a link. "chained" is refused although "good" can itself
    // be extracted, since a target that is a link is never followed. "ping" names an entry that
    // comes later and is refused for that, though "pong" is a link too. "self" counts as a link to
    // a link.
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
    // Gathered in the order of the cases, which has to be the order in the archive for the
    // comparison at the end.
    QStringList refusals;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const QString out = freshFolder("one");
        const auto file = rar::extractEntry(archive, c.entry, out);
        if (!c.refusal) {
            ASSERT_TRUE(file.has_value()) << file.error().message.toStdString();
            EXPECT_EQ(*file, out + "/" + c.entry);
            EXPECT_EQ(readAll(*file), "hello");
            continue;
        }
        refusals << QString::fromUtf8(c.refusal);
        ASSERT_FALSE(file.has_value());
        // The whole message is compared, so a link refused for the wrong reason fails here.
        EXPECT_EQ(file.error().message, QString::fromUtf8(c.refusal));
        EXPECT_TRUE(relativeFiles(out).isEmpty());
    }

    const QString out = freshFolder("all");
    const auto extracted = rar::extractAll(archive, out);
    ASSERT_TRUE(extracted.has_value()) << extracted.error().message.toStdString();
    // later.txt is written although "early", which links to it, is refused: a refused link does
    // not affect its target.
    EXPECT_EQ(relativeFiles(out), QStringList({"f.txt", "good", "later.txt"}));
    EXPECT_EQ(readAll(out + "/good"), "hello");
    // Extracting everything must give the same messages as the single extractions, one for each
    // refused link and in archive order.
    EXPECT_EQ(extracted->failures, refusals);
}

} // namespace
