// The folder picker on a real navigation stack over a real store: what it lists, what a tap
// moves or copies, what it tells the user, and that it returns to the list.
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "library/LibraryFixtures.h"
#include "library/MoveToFolderViewController.h"
#include "platform/foundation/Paths.h"
#include "platform/media/MediaLibrary.h"
#include "platform/store/PersistentStore.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "support/Touch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// A folder with this name is listed as "Photo Library", without a count, and moves into it are
// reported under that title.
const QString kMarker = QStringLiteral("4b879324-8ec0-4120-bba6-890eb0aa3fc0");

using librarytest::alertsOnScreen;

// Each test fills the store through folder and document, calls save, pushes the picker with open
// and taps a row. The outcome is then read from the entities, the alert titles and the navigation
// stack. Nothing is saved by folder or document themselves.
class MoveToFolderTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QDir().mkpath(foundation::documentsDirectory()));
    }
    void TearDown() override
    {
        // Alerts left by a test are closed before the base takes the screen down. Index -1 stands
        // for no button, and the events that follow let the closing finish.
        for (ui::AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(-1, false);
        testsupport::processEvents();
        ScreenStackTest::TearDown();
    }

    Folder* folder(const QString& name, const QDateTime& created = QDateTime::currentDateTimeUtc())
    {
        auto* f = context->insertNewObject<Folder>();
        f->setName(name);
        f->setCreated(created);
        return f;
    }
    // The document stays at the root when no folder is given. The record alone is made here; no
    // file is written for it.
    Attachment* document(const QString& name, Folder* in = nullptr, bool checked = false)
    {
        auto* a = context->insertNewObject<Attachment>();
        a->setName(name);
        a->setExt("txt");
        // The counter gives each document of a test its own second and its own place in the order:
        // the first gets 1001 and 1, the second 1002 and 2.
        a->setCreated(QDateTime::fromSecsSinceEpoch(1000 + ++made));
        a->setChecked(checked);
        a->setOrderedBy(made);
        if (in)
            in->addAttachmentsObject(a);
        return a;
    }
    // The assertion returns only from this helper, so after a failed save the test is marked as
    // failed but its body runs on.
    void save() { ASSERT_TRUE(context->save()); }

    // Pushes the picker with the opener's items, as the openers do.
    MoveToFolderViewController* open(Attachment* attachment = nullptr,
                                     const std::optional<media::Asset>& photo = std::nullopt,
                                     const std::optional<media::MediaItem>& item = std::nullopt)
    {
        // The lambda reads the fixture's context each time it is called. The items are set before
        // the push, so the picker has them by the time it appears.
        auto* screen = new MoveToFolderViewController([this] { return context; });
        screen->setAttachment(attachment);
        screen->setPhotoEntry(photo);
        screen->setMediaItem(item);
        nav->pushViewController(screen, true);
        testsupport::processEvents();
        picker = screen;
        return screen;
    }
    // Takes a table row, where 0 is the root folder; rowOf gives the row of a named folder. The
    // row's centre is turned from content to visible coordinates before the tap.
    void tapRow(int row)
    {
        ui::TableView* table = picker->tableView();
        const ui::Rect r = table->rectForRowAtIndexPath({0, row});
        testsupport::tap(table, QPoint(160, int(r.center().y() - table->contentOffset().y())));
        testsupport::processEvents();
    }
    // The picker's array holds folders only, while the table puts the root first, hence the added
    // one: with Home and Work, Work has index 1 and row 2. The first match wins, so names should
    // be unique in a test. An unknown name records a failure and gives -1.
    int rowOf(const QString& folderName) const
    {
        const auto& folders = picker->foldersArray();
        for (int i = 0; i < folders.size(); ++i)
            if (folders[i]->name() == folderName)
                return i + 1;
        ADD_FAILURE() << "no row for " << folderName.toStdString();
        return -1;
    }
    QStringList alertTitles() const
    {
        QStringList titles;
        for (ui::AlertView* alert : alertsOnScreen())
            titles << alert->title();
        return titles;
    }
    // The list must be on top and the picker destroyed as well: the QPointer turns null only when
    // its object is deleted.
    bool backAtTheList() const { return nav->topViewController() == list && !picker; }
    // A failed count gives -1, which can't be mistaken for an empty store.
    int documentCount()
    {
        auto all = context->countForFetchRequest({"Attachment"});
        return all ? int(*all) : -1;
    }

    // Not an owner: it follows the pushed screen and clears itself when that screen is deleted.
    QPointer<MoveToFolderViewController> picker;
    int made = 0;
};

TEST_F(MoveToFolderTest, ListsRootThenFoldersInPlainNameOrderWithCountsAndDates)
{
    // A fixed UTC time, so the expected date text below can be worked out from the same value.
    const QDateTime workMade = QDateTime::fromString("2012-03-04T05:06:00Z", Qt::ISODate);
    folder("Zeta");
    folder("alpha");
    folder("Beta");
    Folder* work = folder("Work", workMade);
    folder(kMarker);
    document("a", work);
    document("b", work);
    save();

    open();
    EXPECT_EQ(picker->lbTitle()->text(), "Select Folder");
    EXPECT_EQ(picker->mbBarButtonBack()->title(), "Back");
    ui::TableView* table = picker->tableView();
    // Five folders and the root make six rows.
    ASSERT_EQ(table->numberOfRowsInSection(0), 6);
    QStringList rows;
    for (int row = 0; row < 6; ++row) {
        ui::TableViewCell* cell = table->cellForRowAtIndexPath({0, row});
        ASSERT_NE(cell, nullptr) << row;
        rows << cell->textLabel()->text();
        EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::None);
    }
    // Plain order compares character codes: the marker's leading digit comes before the capitals,
    // and "alpha" comes after "Zeta" because small letters follow capitals. Only the ordinary
    // folders carry a count, and Work's 2 are the documents a and b.
    EXPECT_EQ(rows, (QStringList{"Root Folder", "Photo Library", "Beta (0)", "Work (2)", "Zeta (0)", "alpha (0)"}));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->reuseIdentifier(), "RootFolderCell");
    ui::TableViewCell* workCell = table->cellForRowAtIndexPath({0, 3});
    EXPECT_EQ(workCell->reuseIdentifier(), "FolderCell");
    // The date is shown in local time and in the user's short format, so the expectation is built
    // the same way and holds in any time zone or locale.
    EXPECT_EQ(workCell->detailTextLabel()->text(), QLocale().toString(workMade.toLocalTime(), QLocale::ShortFormat));
}

// Each round sets one document on the picker and moves it, then checks both sides of the folder
// relation, the saved state and the file path. This kind of move shows no alert.
TEST_F(MoveToFolderTest, OneDocumentMovesBetweenFoldersAndItsFileStays)
{
    struct Case {
        const char* name;
        const char* from; // nullptr: the root
        const char* to;
    };
    for (const Case& c : {Case{"folder to root", "Work", nullptr}, Case{"root to folder", nullptr, "Work"},
                          Case{"folder to folder", "Home", "Work"}}) {
        SCOPED_TRACE(c.name);
        Folder* work = folder("Work");
        Folder* home = folder("Home");
        Folder* from = c.from ? (QString(c.from) == "Work" ? work : home) : nullptr;
        Folder* to = c.to ? work : nullptr;
        Attachment* doc = document("Report", from);
        save();
        // Taken before the move and compared after it: the path must not depend on the folder,
        // since a move changes the record and leaves the file where it is.
        const QString path = MyStringsExp::getFilePathForAttachment(*doc);

        open(doc);
        tapRow(c.to ? rowOf(c.to) : 0);
        EXPECT_EQ(doc->folder(), to);
        if (from) {
            EXPECT_FALSE(from->Attachments().contains(doc));
        }
        if (to) {
            EXPECT_TRUE(to->Attachments().contains(doc));
        }
        // No pending changes means that the picker saved the move itself.
        EXPECT_FALSE(context->hasChanges());
        EXPECT_EQ(MyStringsExp::getFilePathForAttachment(*doc), path);
        EXPECT_TRUE(alertTitles().isEmpty());
        EXPECT_TRUE(backAtTheList());

        // Both folders are made anew in each round, so the old ones must go, or rowOf could find a
        // folder of an earlier round.
        context->deleteObject(doc);
        context->deleteObject(work);
        context->deleteObject(home);
        save();
    }
}

// With no attachment, photo or media item set, the picker works on the checked documents. The
// title counts those that really change folder, not all that are checked.
TEST_F(MoveToFolderTest, WithNothingSetEveryCheckedDocumentMovesAndTheTitleCountsThem)
{
    struct Case {
        const char* target; // nullptr: the root
        QString title;
    };
    // Three documents are checked and one is already in each target, so every title says 2. For
    // Work, for example, "at root" and "in marker" move while "in work" is there already.
    const QList<Case> cases = {
        {"Work", "2 Files Moved to Folder: Work."},
        {nullptr, "2 Files Moved to Root Folder."},
        {"marker", "2 Files Moved to Photo Library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        Folder* work = folder("Work");
        Folder* marker = folder(kMarker);
        // Three checked, one of them already in Work and one in the marker folder; one unchecked.
        QList<Attachment*> checked{document("in work", work, true), document("at root", nullptr, true),
                                   document("in marker", marker, true)};
        Attachment* unchecked = document("unchecked", nullptr, false);
        save();

        open();
        // The table's "marker" is only a label for the marker folder; rowOf below needs the
        // folder's real name.
        Folder* target = !c.target ? nullptr : QString(c.target) == "Work" ? work : marker;
        tapRow(target ? rowOf(target->name()) : 0);
        EXPECT_EQ(alertTitles(), QStringList{c.title});
        for (Attachment* a : checked) {
            EXPECT_EQ(a->folder(), target);
            EXPECT_TRUE(a->checked()) << "documents stay checked";
        }
        EXPECT_EQ(unchecked->folder(), nullptr);
        EXPECT_FALSE(context->hasChanges());
        EXPECT_TRUE(backAtTheList());

        // The next round compares the whole list of titles, so this round's alert must be gone by
        // then.
        for (ui::AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(-1, false);
        for (Attachment* a : checked + QList<Attachment*>{unchecked})
            context->deleteObject(a);
        context->deleteObject(work);
        context->deleteObject(marker);
        save();
        testsupport::processEvents();
    }

    // No checked document: nothing moves, and the title says so.
    document("plain");
    save();
    open();
    // The root row is there even with no folder in the store, which is the case here after the
    // clean-up of the rounds above.
    tapRow(0);
    EXPECT_EQ(alertTitles(), QStringList{"0 Files Moved to Root Folder."});
}

TEST_F(MoveToFolderTest, ThousandsOfCheckedDocumentsMoveInOneSave)
{
    Folder* work = folder("Work");
    for (int i = 0; i < 2000; ++i)
        document(QString::number(i), nullptr, true);
    save();

    int commits = 0;
    // Hooked in after the set-up was saved, so only the picker's own commits are counted. The hook
    // keeps a pointer to the local counter and is therefore removed before the test ends.
    sqlite3_commit_hook(context->persistentStore().connection(), librarytest::countCommits, &commits);
    open();
    tapRow(rowOf("Work"));
    sqlite3_commit_hook(context->persistentStore().connection(), nullptr, nullptr);

    // One commit for 2000 documents: saving after each one would give 2000.
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(work->Attachments().size(), 2000);
    EXPECT_EQ(alertTitles(), QStringList{"2000 Files Moved to Folder: Work."});
}

// The picker is given several items at once to show which one it takes: the music item before the
// photo, and the photo before the document. The item taken is copied into the folder as a new
// document.
TEST_F(MoveToFolderTest, ThePhotoOrMusicItemIsCopiedAndWinsOverTheDocument)
{
    const QString pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
    const QString music = librarytest::libraryFolder("Music", media::kMusicFolderKey);
    ASSERT_FALSE(pictures.isEmpty());
    ASSERT_FALSE(music.isEmpty());
    ASSERT_NO_FATAL_FAILURE(librarytest::addRedPhotoAndTone(pictures, music));
    const QList<media::Asset> photos = librarytest::savedPhotos();
    // Exactly one photo and one song must be found, as the cases below use the first of each.
    ASSERT_EQ(photos.size(), 1);
    const QList<media::MediaItem> items = media::MediaQuery().items();
    ASSERT_EQ(items.size(), 1);

    Folder* work = folder("Work");
    Attachment* doc = document("stays put");
    save();

    struct Case {
        const char* name;
        std::optional<media::Asset> photo;
        std::optional<media::MediaItem> item;
        QString copyName;
        QString ext;
    };
    const QList<Case> cases = {
        {"music item over photo and document", photos.first(), items.first(), "Tone", "mp3"},
        {"photo over document", photos.first(), std::nullopt, MyStringsExp::dateAsStringFor(photos.first()), "jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(doc, c.photo, c.item);
        tapRow(rowOf("Work"));
        EXPECT_EQ(alertTitles(), QStringList{"File copied."});
        EXPECT_TRUE(backAtTheList());
        // The document was set too, but it must stay at the root, since the photo or song took its
        // place.
        EXPECT_EQ(doc->folder(), nullptr);
        ASSERT_EQ(work->Attachments().size(), 1);
        Attachment* copy = work->Attachments().first();
        EXPECT_EQ(copy->name(), c.copyName);
        EXPECT_EQ(copy->ext(), c.ext);
        // The size of a missing file is 0, so this shows both that the copy's file exists and that
        // it has content.
        EXPECT_TRUE(QFileInfo(MyStringsExp::getFilePathForAttachment(*copy)).size() > 0);

        for (ui::AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(-1, false);
        // The next round again expects exactly one document in Work, so this copy is removed.
        context->deleteObject(copy);
        save();
        testsupport::processEvents();
    }
}

TEST_F(MoveToFolderTest, AFailedCopySaysSoAndStaysOnTheScreen)
{
    const QString pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
    ASSERT_FALSE(pictures.isEmpty());
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(pictures + "/gone.jpg", "JPEG"));
    const QList<media::Asset> photos = librarytest::savedPhotos();
    ASSERT_EQ(photos.size(), 1);
    // The asset was listed while its file existed. Deleting the file now leaves a photo that can
    // be chosen but not read, which makes the copy fail.
    ASSERT_TRUE(QFile::remove(pictures + "/gone.jpg"));
    folder("Work");
    save();

    open(nullptr, photos.first());
    tapRow(rowOf("Work"));
    const QList<ui::AlertView*> alerts = alertsOnScreen();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first()->title(), "File not copied.");
    EXPECT_FALSE(alerts.first()->message().isEmpty());
    // After a failure the picker stays on top, unlike after a copy that worked.
    EXPECT_EQ(nav->topViewController(), picker.data());
    // A failed copy must leave nothing behind: neither a record in the store nor a part of a file
    // in the documents directory.
    EXPECT_EQ(documentCount(), 0);
    EXPECT_TRUE(QDir(foundation::documentsDirectory()).isEmpty());
}

TEST_F(MoveToFolderTest, TheBackButtonChangesNothing)
{
    Folder* work = folder("Work");
    // The document is both checked and handed to the picker, so a move by either route would show
    // up.
    Attachment* doc = document("Report", work, true);
    save();

    open(doc);
    // The toolbar item is not a view itself, so the tap goes to the view the toolbar made for it.
    testsupport::tap(picker->m_topToolBar()->viewForItem(picker->mbBarButtonBack().get()));
    testsupport::processEvents();
    EXPECT_TRUE(backAtTheList());
    EXPECT_EQ(doc->folder(), work);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_TRUE(alertTitles().isEmpty());
}

} // namespace
