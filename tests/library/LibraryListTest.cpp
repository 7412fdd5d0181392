// The library list's screen end to end: taps, drags, keys, notifications and what it shows.
// Its rules are tested through its model (LibraryListModelTest).
#include "library/AttachmentsTableViewController.h"

#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/LibraryNames.h"
#include "core/MyStringsExpPaths.h"
#include "core/Notifications.h"
#include "core/RegisteredSettings.h"
#include "library/EditFolderViewController.h"
#include "library/LibraryFixtures.h"
#include "library/NewFolderViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AssetsLibrary.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Window.h"
#include "preview/PreviewDocumentViewController.h"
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

using librarytest::names;
using librarytest::waitFor;

using LibraryListTest = librarytest::LibraryListScreenTest;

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
    EXPECT_EQ(list->tableViewEditingStyleForRowAtIndexPath(*list->tableView(), indexPathForRow(0, Folders)),
              ui::TableViewCellEditingStyle::Insert);
    EXPECT_EQ(list->model().foldersArray().at(1), two) << "newest first";

    tap(indexPathForRow(2, Folders));
    testsupport::processEvents();
    auto* editor = dynamic_cast<EditFolderViewController*>(nav->topViewController());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->folder(), two);
    nav->popViewControllerAnimated(false);
    testsupport::processEvents();

    tap(indexPathForRow(0, Folders));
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
    auto* searchField = list->m_searchBar()->findChild<QLineEdit*>();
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
        ASSERT_EQ(list->model().m_searchString(), "bo");
        list->editButtonClicked();
        tap(indexPathForRow(c.row, Folders));
        testsupport::processEvents();
        ui::TextField* field = c.nameField();
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->isFirstResponder());
        testsupport::typeIntoWindow(window.get(), "x");
        EXPECT_EQ(field->text(), c.before + "x");
        EXPECT_EQ(list->model().m_searchString(), "bo");
        EXPECT_EQ(list->m_searchBar()->text(), "bo");

        nav->popViewControllerAnimated(false);
        testsupport::processEvents();
        list->editButtonClicked();
        list->m_searchBar()->setText(QString());
        search(QString());
    }
}

// A folder's delete asks first: the alert's Cancel deletes nothing, its OK the folder with its
// documents, and the table follows.
TEST_F(LibraryListTest, DeletingAFolderAsksFirst)
{
    Folder* doomed = folder("doomed", 0, 20);
    folder("other", 0, 10);
    const QString inside = MyStringsExp::getFilePathForAttachment(*document("inside", "txt", doomed));
    save();
    show();
    ASSERT_EQ(list->model().foldersArray().at(1), doomed);
    list->tableViewCommitEditingStyle(*list->tableView(), ui::TableViewCellEditingStyle::Delete, indexPathForRow(1, Folders));
    EXPECT_EQ(list->model().m_selFolder(), 1);
    EXPECT_TRUE(QFile::exists(inside)) << "nothing deleted before the answer";

    ui::AlertView question("Delete Folder ?", "", nullptr, "Cancel", {"OK"});
    list->alertViewClickedButtonAtIndex(question, 0);
    EXPECT_EQ(rows(Folders), 2);
    list->alertViewClickedButtonAtIndex(question, 1);
    EXPECT_EQ(rows(Folders), 1);
    EXPECT_EQ(names(list->model().foldersArray()), QStringList{"other"});
    EXPECT_FALSE(QFile::exists(inside));
}

// A swipe on one row tells the model so until that row's editing ends.
TEST_F(LibraryListTest, ASwipeLastsUntilItsRowStopsEditing)
{
    folder("box");
    save();
    show();
    list->tableViewWillBeginEditingRowAtIndexPath(*list->tableView(), indexPathForRow(0, Folders));
    EXPECT_TRUE(list->model().isSwipeToDelete());
    list->tableViewDidEndEditingRowAtIndexPath(*list->tableView(), indexPathForRow(0, Folders));
    EXPECT_FALSE(list->model().isSwipeToDelete());
}

// A song added to the music folder while the list shows is listed, with the search typed in
// the music library applied to it.
TEST_F(LibraryListTest, TheMusicRowFollowsTheMusicFolder)
{
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "quiet", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame",
                                           "-metadata", "title=First song", music + "/one.mp3"}),
              0);
    show();
    ASSERT_TRUE(waitFor([&] { return list->model().mediaArray().size() == 1; }));
    tap(indexPathForRow(rows(Albums) - 1, Albums));
    ASSERT_TRUE(list->model().isMediaSel());
    search("video");
    EXPECT_TRUE(waitFor([&] { return rows(Files) == 0; }));
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "quiet", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame",
                                           "-metadata", "title=A video song", music + "/two.mp3"}),
              0);
    ASSERT_TRUE(waitFor([&] { return rows(Files) == 1; }));
    EXPECT_EQ(list->model().mediaArray().first().title(), "A video song");
}

TEST_F(LibraryListTest, ADocumentImportedWhileTheListShowsAppearsAtOnce)
{
    show();
    EXPECT_TRUE(attachments().isEmpty());
    document("arrived", "txt");
    save();
    foundation::NotificationCenter::defaultCenter().post(newFileUploaded);
    EXPECT_EQ(names(attachments()), QStringList{"arrived"});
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
    // Back to the list, and the previewer over it, which goes straight back to the list.
    ASSERT_EQ(nav->viewControllers().size(), 2);
    auto* previewer = dynamic_cast<PreviewDocumentViewController*>(nav->topViewController());
    ASSERT_NE(previewer, nullptr);
    EXPECT_EQ(previewer->attachment(), arrived);
    EXPECT_TRUE(previewer->isPopToRootViewController());
    EXPECT_EQ(names(attachments()), QStringList{"arrived"});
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
    ui::TableViewCell* cell = list->tableView()->cellForRowAtIndexPath(indexPathForRow(0, Folders));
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
        for (Attachment* a : std::as_const(attachments()))
            if (a->name() == "Field" && !a->thumbnailImage().isNull())
                return true;
        return false;
    }));
    testsupport::processEvents();

    // What the rows on screen say.
    const auto shownTexts = [&] {
        QStringList texts;
        for (ui::TableViewCell* cell : list->tableView()->visibleCells()) {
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
    list->tableView()->scrollToRowAtIndexPath(indexPathForRow(0, Folders), ui::TableViewScrollPosition::Top, false);
    testsupport::processEvents();
    texts = shownTexts();
    EXPECT_TRUE(texts.contains("Work (2) | ")) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.contains("Report.pdf | 146.48 KB")) << texts.join('\n').toStdString();

    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(QDir::currentPath() + "/screenshot-library.png");
    ASSERT_EQ(shot.size(), QSize(320, 480));
    const ui::Rect reportRow = list->tableView()->rectForRowAtIndexPath(
        indexPathForRow(int(attachments().indexOf(report)), Files));
    const QPointF topLeft = list->tableView()->mapTo(window.get(), reportRow.topLeft() - list->tableView()->contentOffset());
    const QRect row(topLeft.toPoint(), reportRow.size().toSize());
    // The row's name and lines are drawn, and the PDF icon's red band shows at its left.
    EXPECT_GT(inkIn(shot, row.adjusted(50, 2, -60, -2), [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c) < 600; }), 80);
    EXPECT_GT(inkIn(shot, QRect(row.left(), row.top(), 50, row.height()),
                    [](QRgb c) { return qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90; }),
              10);
    // The green picture itself stands in for the PNG's icon.
    const ui::Rect fieldRow = list->tableView()->rectForRowAtIndexPath(
        indexPathForRow(int(std::find_if(attachments().begin(), attachments().end(),
                                         [](Attachment* a) { return a->name() == "Field"; }) -
                            attachments().begin()),
                        Files));
    const QPointF fieldTopLeft = list->tableView()->mapTo(window.get(), fieldRow.topLeft() - list->tableView()->contentOffset());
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
    ui::TableView& table = *list->tableView();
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
    EXPECT_TRUE(attachments().isEmpty());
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
            tap(indexPathForRow(0, Albums));
        EXPECT_EQ(list->m_sortSegmentedControl()->titleForSegmentAtIndex(3), c.album ? "Size" : "Custom");
        list->editButtonClicked();
        selectSegment(AttachmentsTableViewController::SortCustom);
        settle();
        ui::TableView& table = *list->tableView();
        table.scrollToRowAtIndexPath(indexPathForRow(0, Folders), ui::TableViewScrollPosition::Top, false);
        testsupport::processEvents();
        dragByReorderControl(table, indexPathForRow(0, Files), indexPathForRow(1, Folders));
        EXPECT_EQ(box->Attachments().size(), documentsBefore + 1);
        EXPECT_EQ(flyingIcons(), iconsBefore + 1) << "the icon flies in";
        settle();
        EXPECT_EQ(flyingIcons(), iconsBefore) << "and goes once it has arrived";
        list->editButtonClicked();
        if (c.album)
            tap(indexPathForRow(0, Albums));
        settle();
    }
}

// A folder tapped while an album shows: the list goes back to the library and opens it.
TEST_F(LibraryListTest, AFolderTappedInAnAlbumOpensInTheLibrary)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(pictures + "/shot.jpg", "JPG"));
    Folder* box = folder("box");
    document("inside", "txt", box);
    save();
    show();
    ASSERT_TRUE(waitFor([&] { return rows(Albums) == 2; })) << "one album and the music row";
    tap(indexPathForRow(0, Albums));
    ASSERT_EQ(list->model().m_selAlbum(), 0);
    EXPECT_EQ(rows(Albums), 1) << "the .. row";
    EXPECT_EQ(rows(Files), 1) << "the photo";
    tap(indexPathForRow(0, Folders));
    EXPECT_EQ(list->model().m_selAlbum(), -1);
    EXPECT_EQ(list->model().getCurrentFolder(), box);
    EXPECT_EQ(list->m_sortSegmentedControl()->titleForSegmentAtIndex(3), "Custom");
    EXPECT_EQ(names(attachments()), QStringList{"inside"});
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
    EXPECT_EQ(names(attachments()), QStringList{"final"});

    // Inside a folder, a document added at the root stays out of the folder's rows until the
    // list goes back to the root.
    tap(indexPathForRow(0, Folders));
    ASSERT_EQ(list->model().getCurrentFolder(), box);
    document("uploaded", "txt");
    save();
    foundation::NotificationCenter::defaultCenter().post(newFileUploaded);
    EXPECT_EQ(names(attachments()), QStringList{"inside"});
    tap(indexPathForRow(0, Folders));
    QStringList root = names(attachments());
    root.sort();
    EXPECT_EQ(root, (QStringList{"final", "uploaded"}));
}

} // namespace
