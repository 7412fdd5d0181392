// The archive object against the archivers of the desktop, both ways, and against archives
// that try to write outside their folder, carry a wrong password or damaged data.
#include "formats/ZipArchive.h"
#include "ZipFixtures.h"
#include "support/TestHome.h"

#include <QDirIterator>
#include <QSet>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

using namespace ziptest;

// Keeps the failure messages in the order the archive reports them, so a test can check their
// number and sequence as well as their text. Tests declare it before the archive that holds its
// address, so it outlives that archive.
struct Recorder : ZipArchiveDelegate {
    QStringList texts;
    void failureText(const QString& text) override { texts << text; }
};

// While it lives, no file this process writes grows past `bytes`: a write beyond fails (its
// signal ignored) rather than filling the disk. An extraction that stops where it should never
// meets the limit.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, because the default action of SIGXFSZ ends the
    // process. With it ignored, a write past the limit returns an error that the code under test
    // can handle.
    explicit FileSizeLimit(rlim_t bytes)
        : m_signal(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Lowers only the soft limit. The hard limit keeps its old value, since a process without
        // privileges could not raise it again and the destructor would be unable to restore it.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse: the limit goes up before the old signal handling returns,
    // so there is no moment when a long write could kill the test run.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_old{};
    void (*m_signal)(int);
};

// Gives each test a fresh source tree of three files: text that compresses, noise for which
// compression gains little, and an empty file. Tests that need an odd or damaged archive craft
// their own instead.
class ZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = testsupport::currentHome();
        source = home + "/src";
        ASSERT_TRUE(writeFile(source + "/tree/a/b.txt", textBytes(2000), when));
        ASSERT_TRUE(writeFile(source + "/tree/c.pdf", noiseBytes(70000), when));
        ASSERT_TRUE(writeFile(source + "/tree/empty.txt", QByteArray(), when));
    }

    // Every file below `folder`, relative to it.
    static QSet<QString> filesIn(const QString& folder)
    {
        // A set, since directory order is not fixed. Folders are not listed, so an extracted empty
        // folder does not show, and a folder that does not exist gives an empty set just like one
        // without files.
        QSet<QString> files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(folder).relativeFilePath(it.next());
        return files;
    }

    // The tree as our archive with `password`.
    QString ourArchive(const QString& password)
    {
        // The path is the same on each call, so a caller that wants a second archive removes the
        // first. The checks are EXPECT ones because gtest's ASSERT macros return without a value
        // and cannot stand in a function that returns one.
        const QString path = home + "/ours.zip";
        ZipArchive archive;
        EXPECT_TRUE(archive.create(path, password));
        for (const char* name : {"tree/a/b.txt", "tree/c.pdf", "tree/empty.txt"})
            EXPECT_TRUE(archive.addFile(source + "/" + name, QString::fromLatin1(name)));
        EXPECT_TRUE(archive.finish());
        return path;
    }

    // ZIP's basic time field counts in steps of two seconds and has no time zone. An even second
    // in local time therefore survives the round trip exactly; 14:30:23 would not.
    const QDateTime when{QDate(2010, 3, 5), QTime(14, 30, 22), Qt::LocalTime};
    QString home, source;
};

TEST_F(ZipArchiveTest, ArchivesWeWritePassTheTestsOfInfoZipAnd7Zip)
{
    for (const QString& password : {QString("secret"), QString()}) {
        SCOPED_TRACE(password.toStdString());
        const QString archive = ourArchive(password);
        // The option -P takes a value, so for the plain archive unzip gets a word that no entry
        // needs.
        const ToolRun unzipTest = tool(home, "unzip", {"-P", password.isEmpty() ? "unused" : password, "-t", archive});
        EXPECT_EQ(unzipTest.exitCode, 0) << unzipTest.output.toStdString();
        EXPECT_EQ(tool(home, "7z", {"t", "-p" + password, archive}).exitCode, 0);
        const ToolRun content = tool(home, "unzip", {"-P", password.isEmpty() ? "unused" : password, "-p", archive, "tree/a/b.txt"});
        EXPECT_EQ(content.output.toUtf8(), textBytes(2000));
        const ToolRun info = tool(home, "unzip", {"-Z", "-v", archive});
        // One such line is expected for each of the three entries, so the empty file must be
        // marked encrypted too.
        EXPECT_EQ(info.output.count("file security status:                           encrypted"), password.isEmpty() ? 0 : 3);
        if (!password.isEmpty()) {
            // Shows that the password really guards the data: had it been ignored when writing,
            // the test with the wrong one would pass as well.
            EXPECT_NE(tool(home, "unzip", {"-P", "wrong", "-t", archive}).exitCode, 0);
        }
        QFile::remove(archive);
    }
}

TEST_F(ZipArchiveTest, ListsAndExtractsWhatInfoZipAnd7ZipWrite)
{
    const struct {
        const char* maker;
        QStringList arguments;
        const char* password;
    } makers[] = {
        {"zip", {"-q", "-r", "-P", "secret", "made.zip", "tree"}, "secret"},
        {"zip", {"-q", "-r", "made.zip", "tree"}, ""},
        {"7z", {"a", "-tzip", "-psecret", "-mem=ZipCrypto", "made.zip", "tree"}, "secret"},
        {"7z", {"a", "-tzip", "made.zip", "tree"}, ""},
    };
    for (const auto& m : makers) {
        SCOPED_TRACE(std::string(m.maker) + " " + m.password);
        // Both archivers add to an archive that already exists, so one left by the round before
        // would mix encrypted and plain entries.
        QFile::remove(source + "/made.zip");
        ASSERT_EQ(tool(source, m.maker, m.arguments).exitCode, 0);
        ZipArchive archive;
        ASSERT_TRUE(archive.openForReading(source + "/made.zip", m.password));
        QList<ZipEntry> entries;
        archive.getZipFileContents(entries);
        // Looked up by name because the order of entries is up to the archiver.
        QMap<QString, ZipEntry> byName;
        for (const ZipEntry& e : entries)
            byName.insert(e.name, e);
        // Asserted before the lookups below, as QMap's operator[] inserts a default entry for a
        // missing name instead of failing.
        ASSERT_TRUE(byName.contains("tree/a/") && byName.contains("tree/a/b.txt") && byName.contains("tree/c.pdf"));
        EXPECT_TRUE(byName["tree/a/"].isDirectory);
        const ZipEntry& b = byName["tree/a/b.txt"];
        EXPECT_FALSE(b.isDirectory);
        EXPECT_EQ(b.size, quint64(textBytes(2000).size()));
        // Holds for the encrypted rounds too: the text shrinks by far more than the 12 bytes that
        // traditional ZIP encryption puts before the data.
        EXPECT_LT(b.compressed_size, b.size);
        EXPECT_EQ(b.created, when);
        EXPECT_EQ(byName["tree/empty.txt"].size, 0u);

        // Maker and password make the folder unique, as in out-zipsecret, out-zip, out-7zsecret
        // and out-7z, so files from an earlier round cannot satisfy the checks of a later one.
        const QString out = home + "/out-" + m.maker + m.password;
        EXPECT_TRUE(archive.extractAll(out, true));
        EXPECT_EQ(readAll(out + "/tree/a/b.txt"), textBytes(2000));
        EXPECT_EQ(readAll(out + "/tree/c.pdf"), noiseBytes(70000));
        EXPECT_TRUE(QFileInfo::exists(out + "/tree/empty.txt"));
        EXPECT_EQ(QFileInfo(out + "/tree/c.pdf").lastModified(), when);

        // A single file keeps its path inside the archive below the target folder, and the result
        // carries the full path written.
        const auto single = archive.unzipSingleFile("tree/c.pdf", out + "-one", true);
        ASSERT_TRUE(single);
        EXPECT_EQ(*single, out + "-one/tree/c.pdf");
        EXPECT_EQ(readAll(*single), noiseBytes(70000));
        EXPECT_FALSE(archive.unzipSingleFile("tree/a/", out + "-one", true)) << "a folder entry is no file";
        EXPECT_FALSE(archive.unzipSingleFile("tree/C.pdf", out + "-one", true)) << "names match case and all";
    }
}

TEST_F(ZipArchiveTest, AWrongOrMissingPasswordWritesNothingAndNamesEveryEntry)
{
    // One entry stored, one deflated: stored data decrypted with the wrong key reads without
    // error, and only its checksum tells.
    ASSERT_EQ(tool(source, "zip", {"-q", "-0", "-P", "secret", "locked.zip", "tree/c.pdf"}).exitCode, 0);
    // Adds to the archive made above, so c.pdf comes before b.txt. The order of the messages
    // checked below depends on it.
    ASSERT_EQ(tool(source, "zip", {"-q", "-P", "secret", "locked.zip", "tree/a/b.txt"}).exitCode, 0);
    for (const QString& password : {QString("wrong"), QString()}) {
        Recorder recorder;
        ZipArchive archive(&recorder);
        ASSERT_TRUE(archive.openForReading(source + "/locked.zip", password));
        const QString out = home + "/out" + password;
        EXPECT_FALSE(archive.extractAll(out, true));
        EXPECT_TRUE(filesIn(out).isEmpty()) << filesIn(out).values().join(",").toStdString();
        // Two messages mean that extraction goes on after the first failed entry. This is an
        // ASSERT because the next lines index the list.
        ASSERT_EQ(recorder.texts.size(), 2) << recorder.texts.join("|").toStdString();
        EXPECT_TRUE(recorder.texts[0].startsWith("tree/c.pdf: Failed to reading zip file"));
        EXPECT_TRUE(recorder.texts[1].startsWith("tree/a/b.txt: Failed to reading zip file"));
        EXPECT_FALSE(archive.unzipSingleFile("tree/c.pdf", out, true));
        EXPECT_TRUE(filesIn(out).isEmpty());
    }
}

TEST_F(ZipArchiveTest, APasswordLeavesPlainEntriesOfTheSameArchiveAlone)
{
    // Three runs build one archive, since -0 and -P apply to a whole run: a deflated plain entry,
    // a stored plain one and an encrypted empty one. Decrypting either plain entry with the given
    // password would garble it.
    ASSERT_EQ(tool(source, "zip", {"-q", "mixed.zip", "tree/a/b.txt"}).exitCode, 0);
    ASSERT_EQ(tool(source, "zip", {"-q", "-0", "mixed.zip", "tree/c.pdf"}).exitCode, 0);
    ASSERT_EQ(tool(source, "zip", {"-q", "-P", "secret", "mixed.zip", "tree/empty.txt"}).exitCode, 0);
    ZipArchive archive;
    ASSERT_TRUE(archive.openForReading(source + "/mixed.zip", "secret"));
    EXPECT_TRUE(archive.extractAll(home + "/out", true));
    EXPECT_EQ(readAll(home + "/out/tree/a/b.txt"), textBytes(2000));
    EXPECT_EQ(readAll(home + "/out/tree/c.pdf"), noiseBytes(70000));
    EXPECT_TRUE(QFileInfo::exists(home + "/out/tree/empty.txt"));
}

TEST_F(ZipArchiveTest, HostileNamesStayInsideTheFolder)
{
    const QString archivePath = home + "/odd/odd.zip";
    QDir().mkpath(home + "/odd");
    const ToolRun made = python(archivePath, R"(
z = zipfile.ZipFile(sys.argv[1], 'w')
for name in ['../escape.txt', '/abs/evil.txt', 'a\\b.txt', '..\\..\\up.txt', 'docs\\', 'ok.txt', '..']:
    z.writestr(name, 'payload of ' + name)
z.close()
)");
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    // The target lies one level below work, so a file that climbed out through a single "../"
    // would land in work and show up in the listing of that folder.
    const QString work = home + "/work/inner";
    QDir().mkpath(work);

    Recorder recorder;
    ZipArchive archive(&recorder);
    ASSERT_TRUE(archive.openForReading(archivePath));
    QList<ZipEntry> entries;
    archive.getZipFileContents(entries);
    QStringList names;
    for (const ZipEntry& e : entries)
        names << e.name + (e.isDirectory ? "*" : "");
    EXPECT_EQ(names, QStringList({"../escape.txt", "/abs/evil.txt", "a/b.txt", "../../up.txt", "docs/*", "ok.txt", ".."}));

    EXPECT_FALSE(archive.extractAll(work, true)) << "the entry named \"..\" has no file to write";
    EXPECT_EQ(recorder.texts, QStringList({"..: Failed (the name holds no file name)"}));
    // Leading "..", "/" and their backslash forms are dropped and the rest of the path is kept:
    // /abs/evil.txt becomes inner/abs/evil.txt. The docs folder is absent because only files are
    // collected.
    EXPECT_EQ(filesIn(home + "/work"), QSet<QString>({"inner/escape.txt", "inner/abs/evil.txt", "inner/a/b.txt",
                                                      "inner/up.txt", "inner/ok.txt"}));
    EXPECT_EQ(readAll(work + "/a/b.txt"), QByteArray("payload of a\\b.txt"));
    EXPECT_FALSE(QFileInfo::exists(home + "/escape.txt"));
    EXPECT_FALSE(QFileInfo::exists("/abs/evil.txt"));

    const QString single = home + "/single/inner";
    const auto escaped = archive.unzipSingleFile("../../up.txt", single, true);
    ASSERT_TRUE(escaped);
    EXPECT_EQ(*escaped, single + "/up.txt");
    EXPECT_EQ(filesIn(home + "/single"), QSet<QString>({"inner/up.txt"}));
}

TEST_F(ZipArchiveTest, DamagedDataAndEmptyArchivesFail)
{
    const QString damaged = home + "/damaged.zip";
    // Python's zipfile stores without compression by default, so the run of 100 letters can be
    // found in the raw bytes. Changing one of them leaves headers and lengths valid, and only the
    // checksum disagrees.
    const ToolRun made = python(damaged, R"(
z = zipfile.ZipFile(sys.argv[1], 'w')
z.writestr('good.txt', 'G' * 100)
z.writestr('bad.txt', 'A' * 100)
z.close()
data = bytearray(open(sys.argv[1], 'rb').read())
at = data.find(b'A' * 100)
data[at + 50] = ord('B')
open(sys.argv[1], 'wb').write(data)
)");
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    Recorder recorder;
    ZipArchive archive(&recorder);
    ASSERT_TRUE(archive.openForReading(damaged));
    EXPECT_FALSE(archive.extractAll(home + "/out", true));
    EXPECT_EQ(filesIn(home + "/out"), QSet<QString>({"good.txt"}));
    EXPECT_EQ(recorder.texts.size(), 1);
    // Uses value(0), which gives an empty string for an empty list, because the size check above
    // does not stop the test.
    EXPECT_TRUE(recorder.texts.value(0).startsWith("bad.txt: Failed to reading zip file"));
    // The same object is opened again below, so it must let go of the first archive.
    archive.closeForReading();

    const QString empty = home + "/empty.zip";
    ASSERT_EQ(python(empty, "zipfile.ZipFile(sys.argv[1], 'w').close()").exitCode, 0);
    // Whether an archive without entries opens at all is the library's choice; it never
    // extracts as a success.
    const bool opened = archive.openForReading(empty).has_value();
    QList<ZipEntry> entries;
    archive.getZipFileContents(entries);
    EXPECT_TRUE(entries.isEmpty());
    // Extraction is tried only if the archive opened; the check accepts a refusal at either step.
    EXPECT_FALSE(opened && archive.extractAll(home + "/out-empty", true));

    ASSERT_TRUE(writeFile(home + "/not.zip", "this is no archive"));
    EXPECT_FALSE(archive.openForReading(home + "/not.zip"));
    ZipArchive unfinished;
    EXPECT_FALSE(unfinished.finish()) << "an archive never created cannot be finished";
}

// Entries that declare 10 bytes and hold 16 MiB, deflated and stored: each stops at its tenth
// byte, with a message, and leaves no file; the honest entry beside them is written.
TEST_F(ZipArchiveTest, AnEntryStopsWhereItsDeclaredSizeEnds)
{
    // The checksums of this entry and the stored one are those of the full data where given by
    // crcOf, so the declared size is what must stop the reading.
    CraftedEntry deflated = zeroEntry("deflated.bin", 16);
    deflated.declaredSize = 10;
    const QByteArray plain(16 << 20, 'p');
    const CraftedEntry stored{"stored.bin", plain, crcOf(plain), 10, false, 0};
    const QByteArray honest = textBytes(50);
    const QString path = home + "/liar.zip";
    ASSERT_TRUE(writeFile(path, craftedZip({{"honest.txt", rawDeflate(honest), crcOf(honest), quint64(honest.size())},
                                            deflated, stored})));
    Recorder recorder;
    ZipArchive archive(&recorder);
    ASSERT_TRUE(archive.openForReading(path));
    const QString out = home + "/out";
    {
        // The limit of 1 MiB is ample for the 50 honest bytes and a sixteenth of what each lying
        // entry holds. A runaway extraction would hit it and report a different failure from the
        // one expected below.
        const FileSizeLimit limit(1 << 20);
        EXPECT_FALSE(archive.extractAll(out, true));
        EXPECT_FALSE(archive.unzipSingleFile("deflated.bin", home + "/one", true));
        EXPECT_FALSE(archive.unzipSingleFile("stored.bin", home + "/one", true));
    }
    const QString tooLong = ": Failed to reading zip file (it holds more than its declared size)";
    // The first two messages come from extractAll in archive order, the last two from the single
    // extractions.
    EXPECT_EQ(recorder.texts.join('\n').toStdString(),
              QStringList({"deflated.bin" + tooLong, "stored.bin" + tooLong, "deflated.bin" + tooLong, "stored.bin" + tooLong})
                  .join('\n')
                  .toStdString());
    EXPECT_EQ(filesIn(out), QSet<QString>({"honest.txt"}));
    EXPECT_EQ(readAll(out + "/honest.txt"), honest);
    EXPECT_TRUE(filesIn(home + "/one").isEmpty());
}

// Sizes kept in the ZIP64 extra field, as archivers keep those of large entries, list and
// extract whole: a small stored entry, whose bytes end where its field says and not where the
// 32-bit field's 0xFFFFFFFF would, and one past 2 GiB.
TEST_F(ZipArchiveTest, EntriesWithZip64SizesExtractWholeEvenPastTwoGigabytes)
{
    const QByteArray small = textBytes(20);
    const CraftedEntry stored{"small.txt", small, crcOf(small), quint64(small.size()), true, 0};
    // 2049 MiB is 2148532224 bytes, just above 2147483647, the largest signed 32-bit number, so a
    // size or count kept in such an integer would overflow.
    CraftedEntry big = zeroEntry("big.bin", 2049);
    big.zip64 = true;
    const QString path = home + "/big.zip";
    ASSERT_TRUE(writeFile(path, craftedZip({stored, big})));
    // An independent reader confirms that the crafted ZIP64 field is well formed before our own
    // code is judged by it. The two spaces mark the end of the size column.
    const ToolRun listed = tool(home, "unzip", {"-l", path});
    EXPECT_TRUE(listed.output.contains(QString::number(big.declaredSize) + "  ")) << listed.output.toStdString();

    ZipArchive archive;
    ASSERT_TRUE(archive.openForReading(path));
    QList<ZipEntry> entries;
    archive.getZipFileContents(entries);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].size, quint64(small.size()));
    EXPECT_EQ(entries[1].size, big.declaredSize);
    EXPECT_EQ(entries[1].compressed_size, quint64(big.stored.size()));
    const auto one = archive.unzipSingleFile("small.txt", home + "/out", true);
    ASSERT_TRUE(one) << one.error().message.toStdString();
    EXPECT_EQ(readAll(*one), small);
    const auto written = archive.unzipSingleFile("big.bin", home + "/out", true);
    ASSERT_TRUE(written) << written.error().message.toStdString();
    // Compares the length alone, which avoids loading more than 2 GiB into memory.
    EXPECT_EQ(quint64(QFileInfo(*written).size()), big.declaredSize);
    QFile::remove(*written);
}

} // namespace
