#include "library/AttachmentsTableViewController.h"
#include "library/EditFolderViewController.h"
#include "app/Entities.h"
#include "library/LibraryComparators.h"
#include "library/LibraryFixtures.h"
#include "app/LibraryNames.h"
#include "app/MyStringsExpPaths.h"
#include "app/Notifications.h"
#include "library/NewFolderViewController.h"
#include "app/RegisteredSettings.h"
#include "app/TessadriveAppDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/media/AssetsLibrary.h"
#include "platform/store/FetchRequest.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Window.h"
#include "support/TestHome.h"
#include "support/Touch.h"
#include "support/WindowKeys.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <gtest/gtest.h>

using ui::IndexPath;
using ui::indexPathForRow;

namespace {

constexpr int Albums = AttachmentsTableViewController::AlbumsSection;
constexpr int Folders = AttachmentsTableViewController::FoldersSection;
constexpr int Files = AttachmentsTableViewController::FilesSection;

using librarytest::waitFor;

QStringList names(const QList<Attachment*>& list)
{
    QStringList out;
    for (Attachment* a : list)
        out << a->name();
    return out;
}

QStringList names(const QList<Folder*>& list)
{
    QStringList out;
    for (Folder* f : list)
        out << f->name();
    return out;
}

class LibraryListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisteredSettings::registerDefaults();
        ui::View::setAnimationsInstant(true);
        pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
        music = librarytest::libraryFolder("Music", media::kMusicFolderKey);
        delegate = std::make_unique<TessadriveAppDelegate>();
        context = delegate->managedObjectContext();
        ASSERT_NE(context, nullptr);
        names_ = std::make_unique<LibraryNames>(*LibraryNames::load(*context));
    }

    void TearDown() override
    {
        window.reset();
        testsupport::processEvents();
        delegate.reset();
        ui::View::setAnimationsInstant(false);
    }

    // A document with its file in the library folder.
    Attachment* document(const QString& name, const QString& ext, Folder* folder = nullptr, const QByteArray& bytes = "x")
    {
        auto* a = context->insertNewObject<Attachment>();
        a->setName(name);
        a->setExt(ext);
        a->setCreated(names_->allocate(ext));
        if (folder) {
            folder->addAttachmentsObject(a);
            a->setFolder(folder);
        }
        QDir().mkpath(foundation::documentsDirectory());
        QFile file(MyStringsExp::getFilePathForAttachment(*a));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return a;
    }

    Folder* folder(const QString& name, qint64 orderedBy = 0, int secondsAgo = 0)
    {
        auto* f = context->insertNewObject<Folder>();
        f->setName(name);
        f->setOrderedBy(orderedBy);
        f->setCreated(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo));
        return f;
    }

    void save() { ASSERT_TRUE(context->save()); }

    // The list as the root of a shown window.
    AttachmentsTableViewController& show()
    {
        window = std::make_unique<ui::Window>(ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
        list = new AttachmentsTableViewController;
        nav = new ui::NavigationController(list);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        testsupport::processEvents();
        return *list;
    }

    void selectSegment(int segment)
    {
        list->m_sortSegmentedControl->setSelectedSegmentIndex(segment);
        list->toggleSortCriteria();
    }

    void search(const QString& text) { list->searchBarTextDidChange(*list->m_searchBar, text); }

    int rows(int section) { return list->tableView->numberOfRowsInSection(section); }

    QString pictures, music;
    std::unique_ptr<TessadriveAppDelegate> delegate;
    store::ManagedObjectContext* context = nullptr;
    std::unique_ptr<LibraryNames> names_;
    std::unique_ptr<ui::Window> window;
    ui::NavigationController* nav = nullptr;
    AttachmentsTableViewController* list = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Orders

TEST_F(LibraryListTest, RecordComparatorsOrderByTheirKeyAndPutMissingKeysLast)
{
    Folder* f = folder("f");
    Attachment* old = document("b", "PDF");
    Attachment* young = document("A", "doc");
    Attachment* undated = document("c", "txt");
    old->setCreated(QDateTime::fromSecsSinceEpoch(1000));
    young->setCreated(QDateTime::fromSecsSinceEpoch(2000));
    undated->setCreated(std::nullopt);
    old->setOrderedBy(5);
    young->setOrderedBy(-1);

    struct Case {
        const char* what;
        int (*compare)(const store::ManagedObject*, const store::ManagedObject*, void*);
        store::ManagedObject* first;
        store::ManagedObject* second;
        int expected;
    } cases[] = {
        {"newest first", compareDate, young, old, -1},
        {"newest first, reversed", compareDate, old, young, 1},
        {"no date goes last", compareDate, undated, old, 1},
        {"two without dates are the same", compareDate, undated, undated, 0},
        {"names ignore case", compareName, young, old, -1},
        {"types ignore case", compareType, young, old, -1},
        {"a folder has no type: after any document", compareType, f, old, 1},
        {"orderedBy as numbers", compareOrderedBy, young, old, -1},
        {"kinds mixed: the record first", compareName, old, nullptr, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.compare(c.first, c.second, nullptr), c.expected) << c.what;

    // A stable sort keeps items without the key in their order, after the others.
    QList<Attachment*> list{undated, old, young};
    sortUsingFunction(list, [](Attachment* a, Attachment* b, void* c) { return compareDate(a, b, c); });
    EXPECT_EQ(list, (QList<Attachment*>{young, old, undated}));
}

TEST_F(LibraryListTest, PhotoAndMusicComparators)
{
    // Photos: two JPEGs and a PNG of known dates; music: two files of different lengths.
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(pictures + "/a.png"));
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(pictures + "/b.jpg"));
    for (const auto& [file, seconds] : {std::pair{"/a.png", 5000}, std::pair{"/b.jpg", 9000}}) {
        QFile f(pictures + file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(seconds), QFileDevice::FileModificationTime));
    }
    const std::optional<QList<media::Asset>> all = librarytest::enumerateAssets(media::ALAssetsGroupAll);
    ASSERT_TRUE(all.has_value());
    const QList<media::Asset>& assets = *all;
    ASSERT_EQ(assets.size(), 2);
    const media::Asset& png = assets.at(0).defaultRepresentation().url().toString().endsWith("PNG") ? assets.at(0) : assets.at(1);
    const media::Asset& jpg = &png == &assets.at(0) ? assets.at(1) : assets.at(0);
    EXPECT_EQ(photoCompareDate(jpg, png, nullptr), -1) << "newest first";
    EXPECT_EQ(photoCompareType(jpg, png, nullptr), -1) << "JPG before PNG";
    EXPECT_EQ(photoCompareName(jpg, png, nullptr), 0) << "both photos";
    EXPECT_EQ(photoCompareSize(png, png, nullptr), 0);

    for (const auto& [name, seconds] : {std::pair{"long", 3}, std::pair{"short", 1}}) {
        ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "quiet", "-y", "-f", "lavfi", "-i",
                                               QString("sine=frequency=440:duration=%1").arg(seconds),
                                               "-c:a", "libmp3lame", music + "/" + name + ".mp3"}),
                  0);
    }
    media::MediaQuery query;
    QList<media::MediaItem> items = query.items();
    ASSERT_EQ(items.size(), 2);
    sortUsingFunction(items, mediaCompareSize);
    EXPECT_EQ(items.at(0).title(), "short");
    sortUsingFunction(items, mediaCompareName);
    EXPECT_EQ(items.at(0).title(), "long");
    EXPECT_EQ(mediaCompareDate(items.at(0), items.at(1), nullptr), 0) << "never played: the same, and stable";
}

TEST_F(LibraryListTest, RootSortsNamesCaseSensitivelyThroughTheStoreAndFoldersInMemoryIgnoreCase)
{
    Folder* box = folder("box");
    folder("Beta");
    document("alpha", "txt");
    document("Zeta", "txt");
    document("alpha", "txt", box);
    document("Zeta", "txt", box);
    save();
    show();
    selectSegment(AttachmentsTableViewController::SortName);
    EXPECT_EQ(names(list->attachmentsArray), (QStringList{"Zeta", "alpha"})) << "the root, fetched";
    EXPECT_EQ(names(list->foldersArray), (QStringList{"Beta", "box"})) << "folders sorted in memory after a segment pick";
    list->loadFetchedArrays();
    EXPECT_EQ(names(list->foldersArray), (QStringList{"Beta", "box"}));

    list->tableViewDidSelectRowAtIndexPath(*list->tableView, indexPathForRow(1, Folders));
    EXPECT_EQ(list->getCurrentFolder(), box);
    EXPECT_EQ(names(list->attachmentsArray), (QStringList{"alpha", "Zeta"})) << "inside a folder, in memory";
    EXPECT_EQ(rows(Folders), 1) << "the .. row";
}

TEST_F(LibraryListTest, SearchFindsNamesAndExtensionsIgnoringCaseAndAccentsWithWildcards)
{
    document("xabcx", "txt");
    document("Ärger", "doc");
    document("notes", "pdf");
    document("plain", "txt");
    Folder* box = folder("abc box");
    document("abc inside", "txt", box);
    Folder* marker = folder("4b879324-8ec0-4120-bba6-890eb0aa3fc0");
    save();
    show();
    EXPECT_EQ(marker->name(), "Photo Album") << "the marker folder is renamed when folders are fetched";
    EXPECT_FALSE(context->hasChanges()) << "and saved at once";

    struct Case {
        QString text;
        QStringList files;
        QStringList folders;
    } cases[] = {
        {"", {"xabcx", "Ärger", "notes", "plain"}, {"abc box", "Photo Album"}},
        {"a?c", {"xabcx"}, {"abc box"}},
        {"ARG", {"Ärger"}, {}},
        {"PD", {"notes"}, {}},
        {"x*x", {"xabcx"}, {}},
    };
    for (const Case& c : cases) {
        search(c.text);
        QStringList files = names(list->attachmentsArray);
        QStringList folders = names(list->foldersArray);
        files.sort();
        folders.sort();
        QStringList expectedFiles = c.files, expectedFolders = c.folders;
        expectedFiles.sort();
        expectedFolders.sort();
        EXPECT_EQ(files, expectedFiles) << c.text.toStdString();
        EXPECT_EQ(folders, expectedFolders) << c.text.toStdString();
    }
}

TEST_F(LibraryListTest, KeystrokesAnswerExactlyAsTheStoreWould)
{
    for (const char* name : {"xabcx", "\u00c1bc", "ab", "zzz", "a_b", "report"})
        document(QString::fromUtf8(name), "txt");
    document("plain", "abc");
    Attachment* renamed = document("later", "txt");
    Folder* box = folder("box");
    document("abc inside", "txt", box);
    save();
    show();
    const auto storeAnswer = [&](const QString& text) {
        store::FetchRequest request{"Attachment"};
        request.sortDescriptors = {{"created", false}};
        request.predicate = store::Predicate::equalObject("folder", nullptr);
        if (!text.isEmpty())
            request.predicate = *request.predicate && (store::Predicate::likeCD("name", "*" + text + "*") ||
                                                       store::Predicate::likeCD("ext", "*" + text + "*"));
        return *context->executeFetchRequestAs<Attachment>(request);
    };
    for (const QString text : {"a", "ab", "abc", "ab", "", "a?c", "a?cx", "", "A", "a_"}) {
        search(text);
        EXPECT_EQ(names(list->attachmentsArray), names(storeAnswer(text))) << text.toStdString();
    }

    // A change between two keystrokes is seen: the renamed document is found by its new name.
    search("rep");
    renamed->setName("report two");
    search("repo");
    EXPECT_EQ(names(list->attachmentsArray), names(storeAnswer("repo")));
    EXPECT_TRUE(list->attachmentsArray.contains(renamed));
    search("");
    EXPECT_EQ(names(list->attachmentsArray), names(storeAnswer("")));
}

// ---------------------------------------------------------------------------------------------
// Table

TEST_F(LibraryListTest, EditModeAddsTheNewFolderRowAndShiftsTheFolderRows)
{
    folder("one", 0, 30);
    Folder* two = folder("two", 0, 20);
    folder("three", 0, 10);
    save();
    show();
    EXPECT_EQ(rows(Folders), 3);
    list->editButtonClicked();
    ASSERT_TRUE(list->isEditing());
    EXPECT_EQ(rows(Folders), 4);
    EXPECT_EQ(list->tableViewEditingStyleForRowAtIndexPath(*list->tableView, indexPathForRow(0, Folders)),
              ui::TableViewCellEditingStyle::Insert);
    EXPECT_EQ(list->foldersArray.at(1), two) << "newest first";

    list->tableViewDidSelectRowAtIndexPath(*list->tableView, indexPathForRow(2, Folders));
    testsupport::processEvents();
    auto* editor = dynamic_cast<EditFolderViewController*>(nav->topViewController());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->folder(), two);
    nav->popViewControllerAnimated(false);
    testsupport::processEvents();

    list->tableViewDidSelectRowAtIndexPath(*list->tableView, indexPathForRow(0, Folders));
    testsupport::processEvents();
    EXPECT_NE(dynamic_cast<NewFolderViewController*>(nav->topViewController()), nullptr);
    nav->popViewControllerAnimated(false);
    testsupport::processEvents();

    list->editButtonClicked();
    EXPECT_EQ(rows(Folders), 3);
}

// Typed in the search, then on the folder screen opened from the list without a click: the
// keys go to the screen on top, never to the list under it.
TEST_F(LibraryListTest, KeysTypedOnAFolderScreenGoToItsNameNotToTheSearchBelow)
{
    folder("box");
    save();
    show();
    auto* searchField = list->m_searchBar->findChild<QLineEdit*>();
    ASSERT_NE(searchField, nullptr);
    struct Case {
        const char* name;
        int row; // in the Folders section, in edit mode
        std::function<ui::TextField*()> nameField;
        QString before;
    };
    const Case cases[] = {
        {"new folder", 0, [&] { auto* s = dynamic_cast<NewFolderViewController*>(nav->topViewController());
                                return s ? s->instructionsText() : nullptr; }, "New Folder"},
        {"rename", 1, [&] { auto* s = dynamic_cast<EditFolderViewController*>(nav->topViewController());
                            return s ? s->mtfName() : nullptr; }, "box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::tap(searchField);
        testsupport::typeIntoWindow(window.get(), "bo");
        ASSERT_EQ(list->m_searchString, "bo");
        list->editButtonClicked();
        list->tableViewDidSelectRowAtIndexPath(*list->tableView, indexPathForRow(c.row, Folders));
        testsupport::processEvents();
        ui::TextField* field = c.nameField();
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->isFirstResponder());
        testsupport::typeIntoWindow(window.get(), "x");
        EXPECT_EQ(field->text(), c.before + "x");
        EXPECT_EQ(list->m_searchString, "bo");
        EXPECT_EQ(list->m_searchBar->text(), "bo");

        nav->popViewControllerAnimated(false);
        testsupport::processEvents();
        list->editButtonClicked();
        list->m_searchBar->setText(QString());
        search(QString());
    }
}

TEST_F(LibraryListTest, DeletingAFolderAsksFirstThenRemovesItsDocumentsAndTheirFiles)
{
    Folder* keep = folder("keep", 0, 30);
    Folder* doomed = folder("doomed", 0, 20);
    folder("other", 0, 10);
    Attachment* inside = document("inside", "txt", doomed);
    Attachment* outside = document("outside", "txt", keep);
    const QString insidePath = MyStringsExp::getFilePathForAttachment(*inside);
    const QString outsidePath = MyStringsExp::getFilePathForAttachment(*outside);
    save();
    show();
    // A swipe on row 1 (not in edit mode) names foldersArray[1]; in edit mode row 2 does.
    list->isSwipeToDelete = true;
    list->tableViewCommitEditingStyle(*list->tableView, ui::TableViewCellEditingStyle::Delete, indexPathForRow(1, Folders));
    EXPECT_EQ(list->m_selFolder, 1);
    list->isSwipeToDelete = false;
    list->editButtonClicked();
    list->tableViewCommitEditingStyle(*list->tableView, ui::TableViewCellEditingStyle::Delete, indexPathForRow(2, Folders));
    EXPECT_EQ(list->m_selFolder, 1);
    EXPECT_TRUE(QFile::exists(insidePath)) << "nothing deleted before the answer";

    ui::AlertView cancel("Delete Folder ?", "", nullptr, "Cancel", {"OK"});
    list->alertViewClickedButtonAtIndex(cancel, 0);
    EXPECT_EQ(list->foldersArray.size(), 3);
    list->alertViewClickedButtonAtIndex(cancel, 1);
    EXPECT_EQ(names(list->foldersArray), (QStringList{"other", "keep"}));
    EXPECT_FALSE(QFile::exists(insidePath));
    EXPECT_TRUE(QFile::exists(outsidePath));
    EXPECT_FALSE(context->hasChanges());
    auto left = context->executeFetchRequestAs<Attachment>({"Attachment"});
    ASSERT_TRUE(left);
    EXPECT_EQ(names(*left), QStringList{"outside"});
}

TEST_F(LibraryListTest, DeletingADocumentRemovesItsFileAndRecord)
{
    Attachment* a = document("gone", "txt");
    document("stays", "txt");
    const QString path = MyStringsExp::getFilePathForAttachment(*a);
    save();
    show();
    const int row = int(list->attachmentsArray.indexOf(a));
    list->tableViewCommitEditingStyle(*list->tableView, ui::TableViewCellEditingStyle::Delete, indexPathForRow(row, Files));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(names(list->attachmentsArray), QStringList{"stays"});
    EXPECT_EQ(*context->countForFetchRequest({"Attachment"}), 1);
}

TEST_F(LibraryListTest, ACustomReorderRenumbersTheWholeListAndSurvivesARelaunch)
{
    for (int i = 0; i < 7; ++i)
        document(QString("d%1").arg(i), "txt");
    save();
    show();
    list->editButtonClicked();
    selectSegment(AttachmentsTableViewController::SortCustom);
    const QStringList before = names(list->attachmentsArray);
    ASSERT_TRUE(list->tableViewCanMoveRowAtIndexPath(*list->tableView, indexPathForRow(5, Files)));
    EXPECT_EQ(list->tableViewTargetIndexPathForMoveFromRowAtIndexPath(*list->tableView, indexPathForRow(5, Files),
                                                                      indexPathForRow(2, Files)),
              indexPathForRow(2, Files));
    list->tableViewMoveRowAtIndexPath(*list->tableView, indexPathForRow(5, Files), indexPathForRow(2, Files));
    QStringList expected = before;
    expected.move(5, 2);
    EXPECT_EQ(names(list->attachmentsArray), expected);
    EXPECT_FALSE(context->hasChanges());

    // A relaunch: a new store context and a new list.
    window.reset();
    testsupport::processEvents();
    delegate.reset();
    delegate = std::make_unique<TessadriveAppDelegate>();
    context = delegate->managedObjectContext();
    show();
    selectSegment(AttachmentsTableViewController::SortCustom);
    EXPECT_EQ(names(list->attachmentsArray), expected);

    // Released at its own place: nothing changes.
    list->tableViewMoveRowAtIndexPath(*list->tableView, indexPathForRow(3, Files), indexPathForRow(3, Files));
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(LibraryListTest, MovingFoldersInEditModeRenumbersThem)
{
    Folder* a = folder("a");
    Folder* b = folder("b");
    Folder* c = folder("c");
    save();
    show();
    list->editButtonClicked();
    selectSegment(AttachmentsTableViewController::SortCustom);
    list->foldersArray = {a, b, c};
    list->tableViewMoveRowAtIndexPath(*list->tableView, indexPathForRow(1, Folders), indexPathForRow(3, Folders));
    EXPECT_EQ(names(list->foldersArray), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(b->orderedBy(), 0);
    EXPECT_EQ(c->orderedBy(), 1);
    EXPECT_EQ(a->orderedBy(), 2);
}

TEST_F(LibraryListTest, DropTargetRulesAndMovePermissions)
{
    Folder* box = folder("box");
    Attachment* doc = document("doc", "txt");
    document("other", "txt");
    save();
    show();
    auto& table = *list->tableView;
    EXPECT_FALSE(list->tableViewCanMoveRowAtIndexPath(table, indexPathForRow(0, Files))) << "\"Date\" sorts: nothing moves";
    list->editButtonClicked();
    selectSegment(AttachmentsTableViewController::SortCustom);
    EXPECT_TRUE(list->tableViewCanMoveRowAtIndexPath(table, indexPathForRow(0, Files)));
    EXPECT_FALSE(list->tableViewCanMoveRowAtIndexPath(table, indexPathForRow(0, Folders))) << "the Add New Folder row";
    EXPECT_FALSE(list->tableViewCanMoveRowAtIndexPath(table, indexPathForRow(0, Albums)));

    const IndexPath source = indexPathForRow(int(list->attachmentsArray.indexOf(doc)), Files);
    EXPECT_EQ(list->tableViewTargetIndexPathForMoveFromRowAtIndexPath(table, source, indexPathForRow(0, Albums)), source);
    EXPECT_EQ(list->m_proposedDestinationFolderRow, -1);
    // Hovering over the folder's row (row 1 in edit mode) keeps the row in place and aims at it.
    EXPECT_EQ(list->tableViewTargetIndexPathForMoveFromRowAtIndexPath(table, source, indexPathForRow(1, Folders)), source);
    EXPECT_EQ(list->m_proposedDestinationFolderSection, Folders);
    EXPECT_EQ(list->m_proposedDestinationFolderRow, 0);
    list->tableViewMoveRowAtIndexPath(table, source, source);
    EXPECT_EQ(doc->folder(), box);
    EXPECT_EQ(names(list->attachmentsArray), QStringList{"other"});
    EXPECT_EQ(list->m_proposedDestinationFolderRow, -1) << "cleared at the root";
    EXPECT_FALSE(context->hasChanges());

    // Inside the folder, a drop on ".." brings it back to the root; its file stays put.
    const QString path = MyStringsExp::getFilePathForAttachment(*doc);
    list->editButtonClicked();
    list->tableViewDidSelectRowAtIndexPath(table, indexPathForRow(0, Folders));
    ASSERT_EQ(list->getCurrentFolder(), box);
    list->editButtonClicked();
    EXPECT_EQ(list->tableViewTargetIndexPathForMoveFromRowAtIndexPath(table, indexPathForRow(0, Files), indexPathForRow(0, Folders)),
              indexPathForRow(0, Files));
    list->tableViewMoveRowAtIndexPath(table, indexPathForRow(0, Files), indexPathForRow(0, Files));
    EXPECT_EQ(doc->folder(), nullptr);
    EXPECT_TRUE(list->attachmentsArray.isEmpty());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(box->Attachments().isEmpty());
}

TEST_F(LibraryListTest, APhotoDroppedOnAFolderBecomesAByteIdenticalDocument)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(pictures + "/shot.jpg", "JPG"));
    QFile original(pictures + "/shot.jpg");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    Folder* box = folder("box");
    save();
    show();
    ASSERT_TRUE(waitFor([&] { return list->tableView->numberOfRowsInSection(Albums) == 2; })) << "one album and the music row";

    list->tableViewDidSelectRowAtIndexPath(*list->tableView, indexPathForRow(0, Albums));
    ASSERT_EQ(list->m_selAlbum, 0);
    ASSERT_EQ(list->albumsArray.size(), 1);
    EXPECT_EQ(rows(Albums), 1) << "the .. row";
    EXPECT_EQ(list->m_sortSegmentedControl->titleForSegmentAtIndex(3), "Size");
    list->editButtonClicked();
    selectSegment(AttachmentsTableViewController::SortCustom);
    const IndexPath photo = indexPathForRow(0, Files);
    ASSERT_TRUE(list->tableViewCanMoveRowAtIndexPath(*list->tableView, photo));
    EXPECT_EQ(list->tableViewTargetIndexPathForMoveFromRowAtIndexPath(*list->tableView, photo, indexPathForRow(0, Files)), photo)
        << "photos are never reordered";
    list->tableViewTargetIndexPathForMoveFromRowAtIndexPath(*list->tableView, photo, indexPathForRow(1, Folders));
    list->tableViewMoveRowAtIndexPath(*list->tableView, photo, photo);

    ASSERT_EQ(box->Attachments().size(), 1);
    Attachment* copy = box->Attachments().first();
    EXPECT_EQ(copy->ext(), "jpg");
    EXPECT_TRUE(copy->name().startsWith("Photo_"));
    EXPECT_FALSE(copy->checked());
    QFile copied(MyStringsExp::getFilePathForAttachment(*copy));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), bytes);

    // Dropped on the ".." row it goes to the library's root.
    list->tableViewTargetIndexPathForMoveFromRowAtIndexPath(*list->tableView, photo, indexPathForRow(0, Albums));
    EXPECT_EQ(list->m_proposedDestinationFolderSection, Albums);
    list->tableViewMoveRowAtIndexPath(*list->tableView, photo, photo);
    auto rootCopies = context->executeFetchRequestAs<Attachment>(
        {"Attachment", store::Predicate::equalObject("folder", nullptr)});
    ASSERT_TRUE(rootCopies);
    ASSERT_EQ(rootCopies->size(), 1);
    EXPECT_EQ(rootCopies->first()->ext(), "jpg");
    EXPECT_EQ(rootCopies->first()->orderedBy(), 0);

    // A folder tap in album mode goes back to library mode and opens the folder.
    list->editButtonClicked();
    list->tableViewDidSelectRowAtIndexPath(*list->tableView, indexPathForRow(0, Folders));
    EXPECT_EQ(list->m_selAlbum, -1);
    EXPECT_EQ(list->getCurrentFolder(), box);
    EXPECT_EQ(list->m_sortSegmentedControl->titleForSegmentAtIndex(3), "Custom");
}

TEST_F(LibraryListTest, AlbumChecksAndSearchInAlbums)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    ASSERT_TRUE(image.save(pictures + "/a.jpg", "JPG"));
    ASSERT_TRUE(image.save(pictures + "/b.jpg", "JPG"));
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "quiet", "-y", "-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=5",
                                           pictures + "/clip.mp4"}),
              0);
    int age = 0;
    for (const char* file : {"/a.jpg", "/clip.mp4", "/b.jpg"}) {
        QFile f(pictures + file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(1000000 + 1000 * ++age), QFileDevice::FileModificationTime));
    }
    show();
    ASSERT_TRUE(waitFor([&] { return rows(Albums) == 2; }));
    // An album opens newest first whatever sort is chosen.
    selectSegment(AttachmentsTableViewController::SortName);
    list->tableViewDidSelectRowAtIndexPath(*list->tableView, indexPathForRow(0, Albums));
    ASSERT_EQ(list->albumsArray.size(), 3);
    EXPECT_EQ(list->albumsArray.at(0).defaultRepresentation().filename(), "b.jpg");
    EXPECT_EQ(list->albumsArray.at(2).defaultRepresentation().filename(), "a.jpg");
    list->tableViewAccessoryButtonTappedForRowWithIndexPath(*list->tableView, indexPathForRow(0, Files));
    EXPECT_EQ(list->arraySelectedPhotos.size(), 1);
    list->tableViewAccessoryButtonTappedForRowWithIndexPath(*list->tableView, indexPathForRow(0, Files));
    EXPECT_TRUE(list->arraySelectedPhotos.isEmpty()) << "checking twice unchecks";
    list->actionCheckAllMedia();
    EXPECT_EQ(list->arraySelectedPhotos.size(), 3);

    search("vid");
    ASSERT_EQ(list->albumsArray.size(), 1);
    EXPECT_EQ(list->albumsArray.first().type(), media::AssetType::Video);
    search("");

    // Opening the album again resets the checks.
    list->tableViewDidSelectRowAtIndexPath(*list->tableView, indexPathForRow(0, Albums));
    list->tableViewDidSelectRowAtIndexPath(*list->tableView, indexPathForRow(0, Albums));
    EXPECT_TRUE(list->arraySelectedPhotos.isEmpty());
    EXPECT_FALSE(list->tableViewCanEditRowAtIndexPath(*list->tableView, indexPathForRow(0, Files)));
}

TEST_F(LibraryListTest, MusicRowListsTheMusicFolderAndFollowsItsChanges)
{
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "quiet", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame",
                                           "-metadata", "title=First song", music + "/one.mp3"}),
              0);
    show();
    // The songs are read off the main thread and arrive a moment later.
    ASSERT_TRUE(waitFor([&] { return list->mediaArray.size() == 1; }));
    // A song added while the list shows, with a search typed in media mode.
    list->tableViewDidSelectRowAtIndexPath(*list->tableView, indexPathForRow(rows(Albums) - 1, Albums));
    ASSERT_TRUE(list->isMediaSel);
    search("video");
    EXPECT_TRUE(waitFor([&] { return list->mediaArray.isEmpty(); }));
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "quiet", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame",
                                           "-metadata", "title=A video song", music + "/two.mp3"}),
              0);
    ASSERT_TRUE(waitFor([&] { return list->mediaArray.size() == 1; }));
    EXPECT_EQ(list->mediaArray.first().title(), "A video song");
    list->editButtonClicked();
    selectSegment(AttachmentsTableViewController::SortCustom);
    EXPECT_FALSE(list->tableViewCanMoveRowAtIndexPath(*list->tableView, indexPathForRow(0, Files))) << "nothing moves in media mode";
}

TEST_F(LibraryListTest, ADocumentImportedWhileTheListShowsAppearsAtOnce)
{
    show();
    EXPECT_TRUE(list->attachmentsArray.isEmpty());
    document("arrived", "txt");
    save();
    foundation::NotificationCenter::defaultCenter().post(newFileUploaded);
    EXPECT_EQ(names(list->attachmentsArray), QStringList{"arrived"});
    EXPECT_EQ(rows(Files), 1);
}

// A document handed over is announced by its id: the list comes back to the front and shows
// it; one deleted before the list got there is not found, and nothing moves.
TEST_F(LibraryListTest, APreviewedDocumentIsFoundByItsIdOrNotAtAll)
{
    show();
    Attachment* gone = document("gone", "txt");
    save();
    const store::ObjectID goneID = gone->objectID();
    context->deleteObject(gone);
    save();
    nav->pushViewController(new ui::ViewController, false);
    testsupport::processEvents();
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.post(kHandlePreviewAttachmentLNotification, goneID);
    EXPECT_EQ(nav->viewControllers().size(), 2);

    Attachment* arrived = document("arrived", "txt");
    save();
    center.post(kHandlePreviewAttachmentLNotification, arrived->objectID());
    EXPECT_EQ(nav->viewControllers().size(), 1);
    EXPECT_EQ(names(list->attachmentsArray), QStringList{"arrived"});
}

} // namespace

namespace {

int inkIn(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& isInk)
{
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ink += isInk(image.pixel(x, y));
    return ink;
}

TEST_F(LibraryListTest, TheAddNewFolderRowShowsADisclosureIndicator)
{
    folder("box");
    save();
    show();
    list->editButtonClicked();
    testsupport::processEvents();
    ui::TableViewCell* cell = list->tableView->cellForRowAtIndexPath(indexPathForRow(0, Folders));
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->textLabel()->text(), "Add New Folder");
    const QImage row = cell->renderedImage();
    // The grey chevron at the row's right end.
    const int chevron = inkIn(row, QRect(row.width() - 30, 8, 24, row.height() - 16), [](QRgb c) {
        return qAbs(qRed(c) - 128) < 40 && qAbs(qGreen(c) - 128) < 40 && qAbs(qBlue(c) - 128) < 40;
    });
    EXPECT_GT(chevron, 10);
}

TEST_F(LibraryListTest, ScreenshotOfTheRootShowsAlbumsFoldersAndDocuments)
{
    QImage photo(120, 90, QImage::Format_RGB32);
    photo.fill(QColor(230, 120, 20));
    ASSERT_TRUE(photo.save(pictures + "/Holidays/beach.jpg", "JPG") || (QDir().mkpath(pictures + "/Holidays"),
                                                                        photo.save(pictures + "/Holidays/beach.jpg", "JPG")));
    Folder* work = folder("Work", 0, 60);
    document("Plan", "txt", work);
    document("Budget", "xls", work);
    Attachment* report = document("Report", "pdf", nullptr, QByteArray(150000, 'p'));
    report->setChecked(true);
    QImage picture(400, 100, QImage::Format_RGB32);
    picture.fill(QColor(20, 160, 60));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    document("Field", "png", nullptr, png);
    document("Notes", "txt", nullptr, QByteArray(2048, 'n'));
    save();
    show();
    ASSERT_TRUE(waitFor([&] { return rows(Albums) == 3; })) << "two albums and the music row";
    // The picture's thumbnail is made off the main thread and stored with its record.
    ASSERT_TRUE(waitFor([&] {
        for (Attachment* a : std::as_const(list->attachmentsArray))
            if (a->name() == "Field" && !a->thumbnailImage().isNull())
                return true;
        return false;
    }));
    testsupport::processEvents();

    // What the rows on screen say.
    const auto shownTexts = [&] {
        QStringList texts;
        for (ui::TableViewCell* cell : list->tableView->visibleCells()) {
            if (auto* row = dynamic_cast<AttachmentTableViewCell*>(cell))
                texts << row->labelName()->text() + " | " + row->m_lbSize()->text();
            else
                texts << cell->textLabel()->text();
        }
        return texts;
    };
    QStringList texts = shownTexts();
    EXPECT_TRUE(texts.contains("Media Library (0)")) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.contains("Holidays (1)")) << texts.join('\n').toStdString();

    // The documents at the top, the folder row above them.
    list->tableView->scrollToRowAtIndexPath(indexPathForRow(0, Folders), ui::TableViewScrollPosition::Top, false);
    testsupport::processEvents();
    texts = shownTexts();
    EXPECT_TRUE(texts.contains("Work (2) | ")) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.contains("Report.pdf | 146.48 KB")) << texts.join('\n').toStdString();

    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(QDir::currentPath() + "/screenshot-library.png");
    ASSERT_EQ(shot.size(), QSize(320, 480));
    const ui::Rect reportRow = list->tableView->rectForRowAtIndexPath(
        indexPathForRow(int(list->attachmentsArray.indexOf(report)), Files));
    const QPointF topLeft = list->tableView->mapTo(window.get(), reportRow.topLeft() - list->tableView->contentOffset());
    const QRect row(topLeft.toPoint(), reportRow.size().toSize());
    // The row's name and lines are drawn, and the PDF icon's red band shows at its left.
    EXPECT_GT(inkIn(shot, row.adjusted(50, 2, -60, -2), [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c) < 600; }), 80);
    EXPECT_GT(inkIn(shot, QRect(row.left(), row.top(), 50, row.height()),
                    [](QRgb c) { return qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90; }),
              10);
    // The green picture itself stands in for the PNG's icon.
    const ui::Rect fieldRow = list->tableView->rectForRowAtIndexPath(
        indexPathForRow(int(std::find_if(list->attachmentsArray.begin(), list->attachmentsArray.end(),
                                         [](Attachment* a) { return a->name() == "Field"; }) -
                            list->attachmentsArray.begin()),
                        Files));
    const QPointF fieldTopLeft = list->tableView->mapTo(window.get(), fieldRow.topLeft() - list->tableView->contentOffset());
    EXPECT_GT(inkIn(shot, QRect(fieldTopLeft.toPoint(), QSize(50, int(fieldRow.height()))),
                    [](QRgb c) { return qGreen(c) > 120 && qRed(c) < 60 && qBlue(c) < 100; }),
              30);
}

} // namespace

namespace {

QPoint rowPoint(ui::TableView& table, const IndexPath& indexPath, int x)
{
    const ui::Rect rect = table.rectForRowAtIndexPath(indexPath);
    return QPoint(x, int(rect.center().y() - table.contentOffset().y()));
}

// Drags the row `from` by its reorder control and lets it go over the row `to`, as a hand does.
void dragByReorderControl(ui::TableView& table, const IndexPath& from, const IndexPath& to)
{
    const int x = int(table.bounds().width()) - 19;
    const QPoint start = rowPoint(table, from, x);
    const QPoint end = rowPoint(table, to, x);
    testsupport::press(&table, start);
    for (int i = 1; i <= 8; ++i)
        testsupport::move(&table, QPoint(x, start.y() + (end.y() - start.y()) * i / 8));
    testsupport::release(&table, end);
}

TEST_F(LibraryListTest, TouchesCheckADocumentAndDragItOntoAFolder)
{
    Folder* box = folder("box");
    Attachment* doc = document("doc", "txt");
    save();
    show();
    ui::TableView& table = *list->tableView;
    const IndexPath row = indexPathForRow(0, Files);
    table.scrollToRowAtIndexPath(row, ui::TableViewScrollPosition::Top, false);
    testsupport::processEvents();

    // The check box sits at the row's right end.
    auto* cell = dynamic_cast<AttachmentTableViewCell*>(table.cellForRowAtIndexPath(row));
    ASSERT_NE(cell, nullptr);
    const QPoint box_ = cell->checkButton()->mapTo(&table, cell->checkButton()->rect().center());
    testsupport::tap(&table, box_);
    EXPECT_TRUE(doc->checked());
    testsupport::tap(&table, box_);
    EXPECT_FALSE(doc->checked());

    // In edit mode with the hand-made order chosen, the row's reorder control drags it onto
    // the folder's row (row 1, under "Add New Folder").
    list->editButtonClicked();
    selectSegment(AttachmentsTableViewController::SortCustom);
    testsupport::processEvents();
    table.scrollToRowAtIndexPath(indexPathForRow(0, Folders), ui::TableViewScrollPosition::Top, false);
    testsupport::processEvents();
    dragByReorderControl(table, row, indexPathForRow(1, Folders));
    testsupport::processEvents();
    EXPECT_EQ(doc->folder(), box);
    EXPECT_TRUE(list->attachmentsArray.isEmpty());
    ASSERT_TRUE(waitFor([&] { return rows(Files) == 0; })) << "the table catches up after the drop";
    EXPECT_FALSE(context->hasChanges());
}

// The fly-in icon of a drop, played at its full length: its end removes the icon while the
// animations that moved it are still being torn down.
TEST_F(LibraryListTest, ADropsFlyInPlaysToItsEndAndGoes)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(pictures + "/shot.jpg", "JPG"));
    Folder* box = folder("box");
    document("doc", "txt");
    save();
    ui::View::setAnimationsInstant(false);
    show();
    ASSERT_TRUE(waitFor([&] { return rows(Albums) == 2; })) << "one album and the music row";
    // Past every animation under way, and the deletes deferred until after them.
    const auto settle = [] {
        librarytest::settle(900);
        testsupport::processEvents();
    };
    const auto flyingIcons = [&] {
        int count = 0;
        for (QObject* child : list->view()->children())
            count += qobject_cast<ui::ImageView*>(child) ? 1 : 0;
        return count;
    };
    const int iconsBefore = flyingIcons();

    struct Case {
        const char* name;
        bool album;
    };
    for (const Case& c : {Case{"a document at the root", false}, Case{"a photo of an album", true}}) {
        SCOPED_TRACE(c.name);
        const qsizetype documentsBefore = box->Attachments().size();
        if (c.album)
            list->tableViewDidSelectRowAtIndexPath(*list->tableView, indexPathForRow(0, Albums));
        list->editButtonClicked();
        selectSegment(AttachmentsTableViewController::SortCustom);
        settle();
        ui::TableView& table = *list->tableView;
        table.scrollToRowAtIndexPath(indexPathForRow(0, Folders), ui::TableViewScrollPosition::Top, false);
        testsupport::processEvents();
        dragByReorderControl(table, indexPathForRow(0, Files), indexPathForRow(1, Folders));
        EXPECT_EQ(box->Attachments().size(), documentsBefore + 1);
        EXPECT_EQ(flyingIcons(), iconsBefore + 1) << "the icon flies in";
        settle();
        EXPECT_EQ(flyingIcons(), iconsBefore) << "and goes once it has arrived";
        list->editButtonClicked();
        if (c.album)
            list->tableViewDidSelectRowAtIndexPath(*list->tableView, indexPathForRow(0, Albums));
        settle();
    }
}

TEST_F(LibraryListTest, TheListRefetchesWhenItComesBackAndFollowsNewDocumentsInsideAFolder)
{
    Attachment* doc = document("draft", "txt");
    Folder* box = folder("box");
    document("inside", "txt", box);
    save();
    show();
    // Another screen renames the document; coming back shows the new name.
    nav->pushViewController(new ui::ViewController, false);
    testsupport::processEvents();
    doc->setName("final");
    save();
    nav->popViewControllerAnimated(false);
    testsupport::processEvents();
    EXPECT_EQ(names(list->attachmentsArray), QStringList{"final"});

    // Inside a folder, a document added at the root stays out of the folder's rows until the
    // list goes back to the root.
    list->tableViewDidSelectRowAtIndexPath(*list->tableView, indexPathForRow(0, Folders));
    ASSERT_EQ(list->getCurrentFolder(), box);
    document("uploaded", "txt");
    save();
    foundation::NotificationCenter::defaultCenter().post(newFileUploaded);
    EXPECT_EQ(names(list->attachmentsArray), QStringList{"inside"});
    list->tableViewDidSelectRowAtIndexPath(*list->tableView, indexPathForRow(0, Folders));
    QStringList root = names(list->attachmentsArray);
    root.sort();
    EXPECT_EQ(root, (QStringList{"final", "uploaded"}));
}

} // namespace
