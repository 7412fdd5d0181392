// The bulk operations of the Actions screen that end in the library's own screens: the move
// picker over five thousand documents, and Check All of an album that the library list shows.
#include "hub/BulkFixture.h"

#include "hub/OptionsViewController.h"
#include "library/LibraryFixtures.h"
#include "library/MoveToFolderViewController.h"
#include "library/ScreenOpeners.h"

namespace {

using hubtest::BulkOperationsTest;
using librarytest::alertTitles;
using librarytest::alertsOnScreen;
using librarytest::waitFor;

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

} // namespace
