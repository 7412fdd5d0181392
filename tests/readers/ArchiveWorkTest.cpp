// What every archive job stands on: stored names kept inside their folder, and the files a job
// extracted becoming documents, each on a second of its own and none lost or left half-made.
#include "readers/ArchiveWork.h"
#include "support/StoreFixtures.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using librarytest::LibraryStoreTest;

// Tests the steps of an archive job, first the plain functions that clean names, split them, empty
// the work folder and judge sizes, then the import into a library store. The import cases write
// files into a fresh work folder, hand their paths to importFiles and compare the outcome with the
// store and the disk. The work folder has one fixed path, so each test that needs it asks for it
// anew before writing.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readAll(const QString& path)
{
    // A file that cannot be opened reads as empty, just like a file with no bytes.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ArchiveWorkTest, StoredNamesStayBelowTheirFolder)
{
    // Parent steps are dropped, not resolved: "a/../../b.txt" keeps both names and gives
    // "a/b.txt". Backslashes count as separators whatever the platform, and a name with nothing
    // left after the dropping gives nullopt.
    const struct {
        const char* stored;
        std::optional<QString> kept;
    } cases[] = {
        {"docs/a.txt", "docs/a.txt"},
        {"docs\\a.txt", "docs/a.txt"},
        {"a/b\\c.txt", "a/b/c.txt"},
        {"../escape.txt", "escape.txt"},
        {"a/../../b.txt", "a/b.txt"},
        {"..\\..\\win.txt", "win.txt"},
        {"/etc/passwd", "etc/passwd"},
        {"C:\\boot.ini", "boot.ini"},
        {"./x//y", "x/y"},
        {"..", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(archivework::confinedRelativePath(QString::fromUtf8(c.stored)), c.kept) << c.stored;
}

TEST(ArchiveWorkTest, FileNamesSplitIntoDocumentNameAndExtension)
{
    // The split is at the last dot, and only the extension is put in lower case. A dot that opens
    // the name does not split it, so ".profile" stays whole.
    const struct {
        const char* file;
        const char* name;
        const char* ext;
    } cases[] = {
        {"Report.PDF", "Report", "pdf"}, {"archive.tar.gz", "archive.tar", "gz"}, {"README", "README", ""},
        {".profile", ".profile", ""},    {"a.", "a", ""},
    };
    for (const auto& c : cases) {
        const archivework::DocumentName got = archivework::documentNameForFile(c.file);
        EXPECT_EQ(got.name, c.name) << c.file;
        EXPECT_EQ(got.ext, c.ext) << c.file;
    }
}

TEST(ArchiveWorkTest, TheWorkFolderStartsEmptyEachTime)
{
    const auto first = archivework::makeFreshWorkFolder();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(writeFile(*first + "/stale/old.txt", "old"));
    const auto second = archivework::makeFreshWorkFolder();
    ASSERT_TRUE(second.has_value());
    // Both calls give the same path, so a second call deletes whatever the first caller still had
    // there.
    EXPECT_EQ(*second, *first);
    EXPECT_TRUE(archivework::filesBelow(*second).isEmpty());
}

// Refused when it does not fit; asked about when large or when it expands far, but never for
// small files however well they pack.
TEST(ArchiveWorkTest, DeclaredSizesAreJudgedAgainstFreeSpaceAndTheirPackedSize)
{
    using archivework::SizeVerdict;
    // The cast comes before the shift so that products such as 4 * GiB, which is 2 to the 32nd,
    // are worked out in 64 bits.
    constexpr quint64 MiB = 1 << 20, GiB = quint64(1) << 30;
    // The rows sit on either side of each limit. Exactly 1 GiB fits and one byte more is asked
    // about; 16 MiB packed about 201 times is asked about and about 199 times is not. One byte
    // under 16 MiB fits even when packed into a single byte, and a packed size of 0 counts as
    // expanding far.
    const struct {
        quint64 unpacked, packed;
        qint64 available;
        SizeVerdict verdict;
    } cases[] = {
        {100, 50, 1000, SizeVerdict::Fits},
        {1001, 1000, 1000, SizeVerdict::DoesNotFit},
        {1000, 1000, 1000, SizeVerdict::Fits},
        {GiB, GiB / 2, qint64(4 * GiB), SizeVerdict::Fits},
        {GiB + 1, GiB, qint64(4 * GiB), SizeVerdict::Ask},
        {16 * MiB, 16 * MiB / 201, qint64(GiB), SizeVerdict::Ask},
        {16 * MiB, 16 * MiB / 199, qint64(GiB), SizeVerdict::Fits},
        {16 * MiB - 1, 1, qint64(GiB), SizeVerdict::Fits},
        {100 * MiB, 0, qint64(GiB), SizeVerdict::Ask},
        {2 * GiB, 2 * GiB, -1, SizeVerdict::Ask}, // free space unknown: asked, never refused
    };
    for (const auto& c : cases)
        EXPECT_EQ(archivework::judgeDeclaredSize({c.unpacked, c.packed}, c.available), c.verdict)
            << c.unpacked << " from " << c.packed << " with " << c.available << " free";

    // Entries whose sizes add up past 64 bits stay huge rather than wrap to little.
    archivework::DeclaredSize total;
    // This starts 5 below the largest 64-bit value, so adding 100 would wrap to 94, a size that
    // would fit anywhere.
    total.add(~quint64(0) - 5, 10);
    total.add(100, 10);
    EXPECT_EQ(total.unpacked, ~quint64(0));
    EXPECT_EQ(archivework::judgeDeclaredSize(total, qint64(1) << 40), SizeVerdict::DoesNotFit);
}

class ArchiveImportTest : public LibraryStoreTest {};

TEST_F(ArchiveImportTest, EveryFileBecomesADocumentOnASecondOfItsOwn)
{
    const auto work = archivework::makeFreshWorkFolder();
    ASSERT_TRUE(work.has_value());
    // Two files share a name in different folders, to show that both survive when they land in one
    // library folder.
    ASSERT_TRUE(writeFile(*work + "/a/readme.txt", "from a"));
    ASSERT_TRUE(writeFile(*work + "/b/readme.txt", "from b"));
    ASSERT_TRUE(writeFile(*work + "/empty.txt", ""));
    ASSERT_TRUE(writeFile(*work + "/.hidden", "dot"));
    Folder* folder = makeFolder("Inbox");

    const QStringList files = archivework::filesBelow(*work);
    ASSERT_EQ(files.size(), 4);
    const archivework::ImportOutcome outcome = archivework::importFiles(*context, files, folder);

    EXPECT_TRUE(outcome.failures.isEmpty());
    // Stops the test here on a wrong count, before the loop reads the documents.
    ASSERT_EQ(outcome.made.size(), 4);
    QStringList contents;
    QSet<QString> paths;
    for (Attachment* made : outcome.made) {
        EXPECT_EQ(made->folder(), folder);
        EXPECT_FALSE(made->checked());
        const QString path = MyStringsExp::getFilePathForAttachment(*made);
        paths.insert(path);
        contents << made->name() + "." + made->ext() + "=" + QString::fromUtf8(readAll(path));
    }
    // The set drops repeats, so fewer than 4 paths means that two documents point at one file.
    EXPECT_EQ(paths.size(), 4);
    contents.sort();
    // The dot between name and extension is added even when the extension is empty, hence
    // ".hidden." and its trailing dot.
    EXPECT_EQ(contents, QStringList({".hidden.=dot", "empty.txt=", "readme.txt=from a", "readme.txt=from b"}));
    // The files were moved, not copied, so none is left in the work folder.
    EXPECT_TRUE(archivework::filesBelow(*work).isEmpty());
    EXPECT_EQ(documents().size(), 4);
    // No pending changes means the import saved the new records itself.
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(ArchiveImportTest, AFileThatCannotMoveLeavesNoRecordAndIsReported)
{
    const auto work = archivework::makeFreshWorkFolder();
    ASSERT_TRUE(work.has_value());
    ASSERT_TRUE(writeFile(*work + "/good.txt", "good"));
    // This path is never written, so its move must fail. It goes first in the list to show that
    // the import carries on to the good file after a failure.
    const QString gone = *work + "/gone.txt";

    const archivework::ImportOutcome outcome = archivework::importFiles(*context, {gone, *work + "/good.txt"}, nullptr);

    ASSERT_EQ(outcome.made.size(), 1);
    EXPECT_EQ(outcome.made.first()->name(), "good");
    ASSERT_EQ(outcome.failures.size(), 1);
    EXPECT_TRUE(outcome.failures.first().startsWith("gone.txt: ")) << outcome.failures.first().toStdString();
    EXPECT_EQ(documents().size(), 1);
}

} // namespace
