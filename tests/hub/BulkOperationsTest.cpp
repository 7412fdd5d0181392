// The Actions screen's work on every checked document at once, over a real store and library
// folder: delete, check and uncheck keep every record with its file and leave no file without
// a record (the move, through the library's picker, is the library's test); one archive of the whole library, read back with unzip; copies of the
// checked pictures into the photo library folder.
#include "BulkFixture.h"

#include "app/TessadriveAlert.h"
#include "hub/BulkOperations.h"
#include "hub/SelectionOperations.h"
#include "platform/foundation/Paths.h"
#include "platform/store/PersistentStore.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <cstring>
#include <sqlite3.h>

namespace {

using librarytest::alertTitles;
using librarytest::alertsOnScreen;
using librarytest::answerAlert;
using librarytest::waitFor;

using hubtest::BulkOperationsTest;

// --- Delete -----------------------------------------------------------------------------------

TEST_F(BulkOperationsTest, DeleteRemovesTheCheckedDocumentsOfEveryFolderInOneSave)
{
    // Both rows build the same five documents and differ only in whether three of them are
    // checked. With nothing checked, the count in the alert is 0 and all five names stay. With
    // notes, photo and sheet checked, it is 3 and only the two unchecked names stay.
    const struct {
        const char* name;
        bool checkSome;
        const char* title;
        QStringList left;
    } cases[] = {
        {"nothing checked", false, "0 Files Deleted!", {"keep", "kept inside", "notes", "photo", "sheet"}},
        {"checked across folders, one file missing", true, "3 Files Deleted!", {"keep", "kept inside"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store and library folder, so documents left by the case before would
        // show up in the names compared below.
        ASSERT_NO_FATAL_FAILURE(clearLibrary());
        Folder* a = librarytest::makeFolder(*context, "A");
        Folder* b = librarytest::makeFolder(*context, "B");
        document("keep", "txt");
        document("kept inside", "txt", false, a);
        Attachment* gone = document("notes", "txt", c.checkSome);
        document("photo", "png", c.checkSome, a);
        document("sheet", "xls", c.checkSome, b);
        save();
        // The file goes after the save, so the record outlives it. A missing file must neither
        // stop the deletion nor lower the count: notes is still one of the 3, and if its record
        // stayed, expectConsistent would report it.
        if (c.checkSome) {
            ASSERT_TRUE(QFile::remove(MyStringsExp::getFilePathForAttachment(*gone)));
        }
        // The screen is opened in A, while the checked documents lie at the root, in A and in B.
        // That all three go shows that the delete is not limited to the folder shown.
        open(a);

        // Only the operation runs inside the count; the fixture's own saves come before it. A
        // fatal failure in this lambda leaves the lambda and not the test, so the checks below
        // still run after it.
        const int commits = commitsDuring([&] {
            if (c.checkSome) {
                // Asked first, as the row does.
                ASSERT_NO_FATAL_FAILURE(tapRow(0, "Delete Selected Files"));
                ASSERT_NO_FATAL_FAILURE(answerAlert("OK"));
            } else {
                SelectionOperations::deleteSelected(selection(a));
            }
        });
        // Three records deleted in a single commit: a save for each record would count 3. With
        // nothing checked there is nothing to write, so the count stays 0.
        EXPECT_EQ(commits, c.checkSome ? 1 : 0);
        EXPECT_EQ(alertTitles(), QStringList{c.title});
        ASSERT_NO_FATAL_FAILURE(answerAlert("OK"));
        EXPECT_EQ(nav->topViewController(), actions.data()) << "the screen stays";
        EXPECT_EQ(librarytest::names(librarytest::allDocuments(*context)), c.left);
        expectConsistent();
        // The screen stays open after a delete, so the test itself takes it off before the next
        // case clears the library and opens another.
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

// --- Check and uncheck ---------------------------------------------------------------------------

TEST_F(BulkOperationsTest, CheckAllMarksTheFolderShownAndUncheckAllClearsEveryFolder)
{
    // One document in each of A and B and two at the root, with only the one in B checked
    // beforehand. It shows whether Check All touches other folders: at the root the result is the
    // two root documents plus "in b", while "in a" stays unchecked.
    Folder* a = librarytest::makeFolder(*context, "A");
    Folder* b = librarytest::makeFolder(*context, "B");
    document("root one", "txt");
    document("root two", "pdf");
    document("in a", "txt", false, a);
    document("in b", "txt", true, b);
    save();

    const struct {
        const char* name;
        Folder* folder;
        QStringList checked;
    } cases[] = {
        {"at the root", nullptr, {"in b", "root one", "root two"}},
        {"inside a folder", a, {"in a", "in b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.folder);
        // No commit means that the marks are changed in the context alone. checkedNames reads
        // through that same context, so it sees them before any save.
        EXPECT_EQ(commitsDuring([&] { ASSERT_NO_FATAL_FAILURE(tapRow(0, "Check All Files")); }), 0) << "not saved here";
        EXPECT_EQ(nav->topViewController(), list);
        EXPECT_EQ(checkedNames(), c.checked);

        // Checking has returned to the list, so the Actions screen has to be opened again before
        // the second tap.
        open(c.folder);
        EXPECT_EQ(commitsDuring([&] { ASSERT_NO_FATAL_FAILURE(tapRow(0, "Uncheck All Files")); }), 0);
        EXPECT_EQ(nav->topViewController(), list);
        EXPECT_TRUE(checkedNames().isEmpty()) << checkedNames().join(", ").toStdString();
        // The one in B goes back to checked for the next case.
        for (Attachment* doc : b->Attachments())
            doc->setChecked(true);
    }
    // The marks set back at the end of the loop are still unsaved here, since neither operation
    // commits.
    save();
}

// --- Zip all -----------------------------------------------------------------------------------------

QStringList unzipNames(const QString& archive)
{
    // The -Z1 option prints bare entry names, one to a line, in the archive's order, so callers
    // can compare positions as well as names.
    QProcess unzip;
    unzip.start("unzip", {"-Z1", archive});
    // A failure comes back as a single odd entry instead of an empty list, so the caller's
    // comparison fails and prints the reason.
    if (!unzip.waitForFinished(60000) || unzip.exitCode() != 0)
        return {"unzip failed: " + QString::fromUtf8(unzip.readAllStandardError())};
    return QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Adds one way to run the operation from the root and fetch its result. The archive is found by
// name alone, so a test should run it once in a library with no other document of that name. Null
// is a valid answer, for a run that made no archive.
class ZipAllTest : public BulkOperationsTest {
protected:
    // Runs zip-all from the screen and waits until it has left; answers the new archive's
    // document, if one was made.
    Attachment* zipAll()
    {
        open();
        SelectionOperations::zipAll(selection());
        // Looked for before any waiting: the busy alert has to be up by the time the call returns,
        // and the work finishes while waitFor runs.
        EXPECT_EQ(alertTitles(), QStringList{"Compressing"});
        EXPECT_TRUE(waitFor([&] { return nav->topViewController() == list; }));
        for (Attachment* doc : librarytest::allDocuments(*context))
            if (doc->name() == "New Archive All")
                return doc;
        return nullptr;
    }
};

TEST_F(ZipAllTest, EntriesAreNamedByTheirPositionWithFourDigitsFromTheThousandth)
{
    // Two documents named "a" with the same extension sit in different folders. The position in
    // the entry name keeps them apart in the flat archive, as a_001.txt and a_002.txt. Only one
    // document is checked, yet all are archived.
    Folder* inside = librarytest::makeFolder(*context, "Inside");
    document("a", "txt", false, nullptr, "first");
    document("a", "txt", true, inside, "second");
    document("b", "png", false, nullptr, "third");
    // Runs from 4 to 1000, so 997 documents join the first three to make exactly 1000, enough to
    // reach the change from three digits to four.
    for (int i = 4; i <= 1000; ++i)
        document("x", "pdf");
    save();

    Attachment* archive = zipAll();
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->ext(), "zip");
    EXPECT_EQ(archive->folder(), nullptr);
    EXPECT_FALSE(archive->checked());
    EXPECT_TRUE(alertTitles().isEmpty()) << alertTitles().join(", ").toStdString();
    const QStringList entries = unzipNames(MyStringsExp::getFilePathForAttachment(*archive));
    ASSERT_EQ(entries.size(), 1000) << entries.value(0).toStdString();
    EXPECT_EQ(entries.mid(0, 3), QStringList({"a_001.txt", "a_002.txt", "b_003.png"}));
    // The list counts from 0 and the entries from 1, so index 998 holds x_999 and index 999 holds
    // x_1000. Three digits are a minimum width, not a limit.
    EXPECT_EQ(entries[998], "x_999.pdf");
    EXPECT_EQ(entries[999], "x_1000.pdf");

    // The names alone would not show the two "a" files swapped. Printing the second entry's
    // content proves that each number goes with its own document.
    QProcess unzip;
    unzip.start("unzip", {"-p", MyStringsExp::getFilePathForAttachment(*archive), "a_002.txt"});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.readAllStandardOutput(), "second");
    expectConsistent();
}

TEST_F(ZipAllTest, FilesThatCannotBeAddedAreCountedAndTold)
{
    document("present", "txt");
    Attachment* lost = document("lost", "txt");
    document("also present", "txt");
    save();
    ASSERT_TRUE(QFile::remove(MyStringsExp::getFilePathForAttachment(*lost)));

    Attachment* archive = zipAll();
    ASSERT_NE(archive, nullptr) << "what could be added is kept";
    // The lost document keeps its position: the last entry is 003 and not 002, so numbers follow
    // the documents and are not closed up over a failure.
    EXPECT_EQ(unzipNames(MyStringsExp::getFilePathForAttachment(*archive)),
              QStringList({"present_001.txt", "also present_003.txt"}));
    ASSERT_EQ(alertTitles(), QStringList{"1 of 3 files could not be added to the archive."});
    EXPECT_TRUE(alertsOnScreen().first()->message().contains("lost_002.txt"));
}

TEST_F(ZipAllTest, AnArchiveThatCannotBeMadeLeavesNoDocumentAndNoFile)
{
    document("one", "txt");
    save();
    const QStringList before = librarytest::libraryEntries();
    // A folder where the work archive goes: the archive cannot be written.
    const QString work = QDir(foundation::temporaryDirectory()).filePath("TempZipAll.zip");
    ASSERT_TRUE(QDir().mkpath(work));

    // The helper also expects the busy alert and the return to the list, so a failed run is held
    // to the same course as a good one.
    EXPECT_EQ(zipAll(), nullptr);
    EXPECT_EQ(alertTitles(), QStringList{"Fail Create Zip!"});
    EXPECT_EQ(librarytest::allDocuments(*context).size(), 1);
    EXPECT_EQ(librarytest::libraryEntries(), before);
}

// --- Photo library -----------------------------------------------------------------------------------

TEST_F(BulkOperationsTest, PhotoLibraryCopyTakesTheCheckedPicturesAndCountsFailures)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png, jpg;
    {
        // The image writer opens each buffer itself. The inner scope ends both buffers before
        // their byte arrays are used as file contents.
        QBuffer buffer(&png);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
        QBuffer jbuffer(&jpg);
        ASSERT_TRUE(image.save(&jbuffer, "JPG"));
    }
    // The alert counts the checked pictures only: a, b, c and the broken one make "1 of 4". The
    // five other checked documents are not among them, or the total would be 9.
    const struct {
        const char* name;
        bool broken;
        int written;
        QStringList alerts;
    } cases[] = {
        {"every picture readable", false, 3, {}},
        {"one picture broken", true, 3, {"1 of 4 files could not be copied to the photo library."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(clearLibrary());
        // clearLibrary does not empty the photo folder, and copies from the case before would be
        // counted with this one's.
        QDir(pictures).removeRecursively();
        QDir().mkpath(pictures);
        document("a", "png", true, nullptr, png);
        document("b", "jpg", true, nullptr, jpg);
        document("c", "jpeg", true, nullptr, jpg);
        document("unchecked", "png", false, nullptr, png);
        // These hold valid PNG data under other extensions, so it is the extension and not the
        // content that keeps them out of the copy.
        for (const char* other : {"tif", "bmp", "mov", "mp4", "txt"})
            document("other", other, true, nullptr, png);
        // The extension gets this one selected and its content makes the copy fail, which must not
        // stop the three good ones.
        if (c.broken)
            document("broken", "jpg", true, nullptr, "not a picture");
        save();

        open();
        ASSERT_NO_FATAL_FAILURE(tapRow(0, "Sel. to Photo Library"));
        ASSERT_TRUE(waitFor([&] { return nav->topViewController() == list; }));
        testsupport::processEvents();
        EXPECT_EQ(QDir(pictures).entryList(QDir::Files).size(), c.written);
        EXPECT_EQ(alertTitles(), c.alerts);
        if (!c.alerts.isEmpty()) {
            EXPECT_TRUE(alertsOnScreen().first()->message().contains("broken.jpg"));
            ASSERT_NO_FATAL_FAILURE(answerAlert("OK"));
        }
        EXPECT_TRUE(TessadriveAlert::sharedTessadriveAlert().shouldAutorotate()) << "the busy alert is gone";
    }
}

} // namespace
