// The Actions screen's work on every checked document at once, over a real store and library
// folder: delete, move, check and uncheck keep every record with its file and leave no file
// without a record; one archive of the whole library, read back with unzip; copies of the
// checked pictures into the photo library folder.
#include "ActionsFixture.h"

#include "app/TessadriveAlert.h"
#include "hub/BulkOperations.h"
#include "hub/SelectionOperations.h"
#include "library/MoveToFolderViewController.h"
#include "library/ScreenOpeners.h"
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

class BulkOperationsTest : public hubtest::ActionsScreenTest {
protected:
    void SetUp() override
    {
        ActionsScreenTest::SetUp();
        pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
        ASSERT_FALSE(pictures.isEmpty());
    }

    ActionSelection selection(Folder* folder = nullptr) const
    {
        ActionSelection chosen;
        chosen.screen = actions;
        chosen.folder = folder;
        return chosen;
    }

    // The transactions the store commits while `work` runs. A fetch over unsaved changes
    // releases a savepoint of its own, which writes nothing and is not counted.
    int commitsDuring(const std::function<void()>& work)
    {
        int commits = 0;
        sqlite3* connection = context->persistentStore().connection();
        sqlite3_trace_v2(
            connection, SQLITE_TRACE_STMT,
            [](unsigned, void* counter, void*, void* sql) {
                if (std::strncmp(static_cast<const char*>(sql), "COMMIT", 6) == 0)
                    ++*static_cast<int*>(counter);
                return 0;
            },
            &commits);
        work();
        sqlite3_trace_v2(connection, 0, nullptr, nullptr);
        return commits;
    }

    // Every record has its file, and every file of the library folder is a record's.
    void expectConsistent()
    {
        QSet<QString> recorded;
        for (const Attachment* a : librarytest::allDocuments(*context)) {
            const QString path = MyStringsExp::getFilePathForAttachment(*a);
            recorded.insert(QFileInfo(path).fileName());
            EXPECT_TRUE(QFile::exists(path)) << "no file for " << a->name().toStdString();
        }
        for (const QString& entry : librarytest::libraryEntries()) {
            if (entry != "Inbox") {
                EXPECT_TRUE(recorded.contains(entry)) << "orphan file " << entry.toStdString();
            }
        }
    }

    // No document, no folder, no file: the start of the next case of a table.
    void clearLibrary()
    {
        for (const char* entity : {"Attachment", "Folder"}) {
            auto all = context->executeFetchRequest({entity});
            ASSERT_TRUE(all.has_value());
            for (store::ManagedObject* record : *all)
                context->deleteObject(record);
        }
        save();
        for (const QString& entry : librarytest::libraryEntries())
            QFile::remove(QDir(foundation::documentsDirectory()).filePath(entry));
    }

    QStringList checkedNames()
    {
        QStringList out;
        for (const Attachment* a : librarytest::allDocuments(*context))
            if (a->checked())
                out << a->name();
        out.sort();
        return out;
    }

    QString pictures;
};

// --- Delete -----------------------------------------------------------------------------------

TEST_F(BulkOperationsTest, DeleteRemovesTheCheckedDocumentsOfEveryFolderInOneSave)
{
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
        ASSERT_NO_FATAL_FAILURE(clearLibrary());
        Folder* a = librarytest::makeFolder(*context, "A");
        Folder* b = librarytest::makeFolder(*context, "B");
        document("keep", "txt");
        document("kept inside", "txt", false, a);
        Attachment* gone = document("notes", "txt", c.checkSome);
        document("photo", "png", c.checkSome, a);
        document("sheet", "xls", c.checkSome, b);
        save();
        if (c.checkSome) {
            ASSERT_TRUE(QFile::remove(MyStringsExp::getFilePathForAttachment(*gone)));
        }
        open(a);

        const int commits = commitsDuring([&] {
            if (c.checkSome) {
                // Asked first, as the row does.
                ASSERT_NO_FATAL_FAILURE(tapRow(0, "Delete Selected Files"));
                ASSERT_NO_FATAL_FAILURE(answerAlert("OK"));
            } else {
                SelectionOperations::deleteSelected(selection(a));
            }
        });
        EXPECT_EQ(commits, c.checkSome ? 1 : 0);
        EXPECT_EQ(alertTitles(), QStringList{c.title});
        ASSERT_NO_FATAL_FAILURE(answerAlert("OK"));
        EXPECT_EQ(nav->topViewController(), actions.data()) << "the screen stays";
        EXPECT_EQ(librarytest::names(librarytest::allDocuments(*context)), c.left);
        expectConsistent();
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

// --- Check and uncheck ---------------------------------------------------------------------------

TEST_F(BulkOperationsTest, CheckAllMarksTheFolderShownAndUncheckAllClearsEveryFolder)
{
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
        EXPECT_EQ(commitsDuring([&] { ASSERT_NO_FATAL_FAILURE(tapRow(0, "Check All Files")); }), 0) << "not saved here";
        EXPECT_EQ(nav->topViewController(), list);
        EXPECT_EQ(checkedNames(), c.checked);

        open(c.folder);
        EXPECT_EQ(commitsDuring([&] { ASSERT_NO_FATAL_FAILURE(tapRow(0, "Uncheck All Files")); }), 0);
        EXPECT_EQ(nav->topViewController(), list);
        EXPECT_TRUE(checkedNames().isEmpty()) << checkedNames().join(", ").toStdString();
        // The one in B goes back to checked for the next case.
        for (Attachment* doc : b->Attachments())
            doc->setChecked(true);
    }
    save();
}

// --- Five thousand documents ---------------------------------------------------------------------

TEST_F(BulkOperationsTest, FiveThousandDocumentsStayWholeThroughCheckMoveUncheckAndDelete)
{
    constexpr int kDocuments = 5000;
    Folder* a = librarytest::makeFolder(*context, "A");
    Folder* target = librarytest::makeFolder(*context, "Target");
    Folder* places[] = {nullptr, a, target};
    int checkedAfterCheckAll = 0;
    for (int i = 0; i < kDocuments; ++i) {
        document(QString("doc %1").arg(i), i % 2 ? "txt" : "png", i % 4 == 0, places[i % 3]);
        checkedAfterCheckAll += i % 4 == 0 || i % 3 == 0;
    }
    save();
    expectConsistent();

    // Check All at the root adds the root's documents to those checked already.
    open();
    EXPECT_EQ(commitsDuring([&] { SelectionOperations::checkAll(selection()); }), 0);
    save();
    EXPECT_EQ(checkedNames().size(), checkedAfterCheckAll);

    // Move with nothing set: every checked document into Target, in one save.
    installScreenOpener(&openLibraryScreen);
    open();
    SelectionOperations::moveSelectedToFolder(selection());
    testsupport::processEvents();
    auto* picker = dynamic_cast<MoveToFolderViewController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    const int row = int(picker->foldersArray().indexOf(target)) + 1; // after "Root Folder"
    ASSERT_GT(row, 0);
    EXPECT_EQ(commitsDuring([&] {
                  picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), {0, row});
                  testsupport::processEvents();
              }),
              1);
    for (ui::AlertView* alert : alertsOnScreen())
        alert->dismissWithClickedButtonIndex(0, false);
    int inTarget = 0;
    for (const Attachment* doc : librarytest::allDocuments(*context)) {
        if (doc->checked()) {
            EXPECT_EQ(doc->folder(), target) << doc->name().toStdString();
        }
        inTarget += doc->folder() == target;
    }
    EXPECT_EQ(int(target->Attachments().size()), inTarget);
    expectConsistent();

    // Uncheck All, then check Target's documents only, then delete them: one save.
    open();
    SelectionOperations::uncheckAll(selection());
    EXPECT_TRUE(checkedNames().isEmpty());
    open(target);
    SelectionOperations::checkAll(selection(target));
    EXPECT_EQ(checkedNames().size(), inTarget);
    open(target);
    EXPECT_EQ(commitsDuring([&] { SelectionOperations::deleteSelected(selection(target)); }), 1);
    EXPECT_EQ(alertTitles(), QStringList{QString("%1 Files Deleted!").arg(inTarget)});
    EXPECT_EQ(librarytest::allDocuments(*context).size(), kDocuments - inTarget);
    EXPECT_TRUE(target->Attachments().isEmpty());
    expectConsistent();
}

// --- Album mode ------------------------------------------------------------------------------------

class AlbumBulkTest : public librarytest::LibraryListScreenTest {};

// The list's own selection is what Check All fills and Uncheck All empties.
TEST_F(AlbumBulkTest, CheckAndUncheckAllReachTheListsOwnSelection)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(pictures + "/one.jpg", "JPG"));
    ASSERT_TRUE(image.save(pictures + "/two.jpg", "JPG"));
    installScreenOpener(&openLibraryScreen);
    setScreenRequestObserverForTesting({});
    show();
    constexpr int kAlbums = AttachmentsTableViewController::AlbumsSection;
    // The photo album's row comes once the pictures are read on a worker; until then the music
    // library's row stands alone at the top.
    ASSERT_TRUE(waitFor([&] { return rows(kAlbums) >= 2; }));
    tap(ui::indexPathForRow(0, kAlbums));
    ASSERT_EQ(list->model().mode(), LibraryListModel::Mode::PhotoAlbum);
    // The album's items are read on a worker.
    ASSERT_TRUE(waitFor([&] { return list->model().albumsArray().size() == 2; }));

    const auto choose = [&](const QString& title) {
        list->optionsClicked();
        testsupport::processEvents();
        auto* actions = dynamic_cast<OptionsViewController*>(nav->topViewController());
        ASSERT_NE(actions, nullptr);
        const qsizetype row = hubtest::titles(actions->actionsArray()).indexOf(title);
        ASSERT_GE(row, 0) << title.toStdString();
        actions->tableViewDidSelectRowAtIndexPath(*actions->tableView(), {0, int(row)});
        EXPECT_TRUE(waitFor([&] { return nav->topViewController() == list; }));
    };
    ASSERT_NO_FATAL_FAILURE(choose("Check All Files"));
    EXPECT_EQ(list->model().arraySelectedPhotos().size(), 2);
    ASSERT_NO_FATAL_FAILURE(choose("Uncheck All Files"));
    EXPECT_TRUE(list->model().arraySelectedPhotos().isEmpty());
}

// --- Zip all -----------------------------------------------------------------------------------------

QStringList unzipNames(const QString& archive)
{
    QProcess unzip;
    unzip.start("unzip", {"-Z1", archive});
    if (!unzip.waitForFinished(60000) || unzip.exitCode() != 0)
        return {"unzip failed: " + QString::fromUtf8(unzip.readAllStandardError())};
    return QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

class ZipAllTest : public BulkOperationsTest {
protected:
    // Runs zip-all from the screen and waits until it has left; answers the new archive's
    // document, if one was made.
    Attachment* zipAll()
    {
        open();
        SelectionOperations::zipAll(selection());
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
    Folder* inside = librarytest::makeFolder(*context, "Inside");
    document("a", "txt", false, nullptr, "first");
    document("a", "txt", true, inside, "second");
    document("b", "png", false, nullptr, "third");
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
    EXPECT_EQ(entries[998], "x_999.pdf");
    EXPECT_EQ(entries[999], "x_1000.pdf");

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
        QBuffer buffer(&png);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
        QBuffer jbuffer(&jpg);
        ASSERT_TRUE(image.save(&jbuffer, "JPG"));
    }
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
        QDir(pictures).removeRecursively();
        QDir().mkpath(pictures);
        document("a", "png", true, nullptr, png);
        document("b", "jpg", true, nullptr, jpg);
        document("c", "jpeg", true, nullptr, jpg);
        document("unchecked", "png", false, nullptr, png);
        for (const char* other : {"tif", "bmp", "mov", "mp4", "txt"})
            document("other", other, true, nullptr, png);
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
