// What a tapped row of the Actions screen opens or starts, recorded at the one opener, and the
// rows the list's earlier Actions sheet offered, which now run from the screen.
#include "ActionsFixture.h"

#include "hub/SelectionOperations.h"
#include "support/Mp3Checks.h"

namespace {

using librarytest::alertTitles;
using librarytest::answerAlert;
using hubtest::assetWithExt;

// Replaces the opening of screens with a record of each request, so a test can look at what a row
// asked for while the Actions screen stays on top.
class ActionsDispatchTest : public hubtest::ActionsScreenTest {
protected:
    void SetUp() override
    {
        ActionsScreenTest::SetUp();
        // Requests are only recorded: the screens they name are other screens' tests.
        installScreenOpener(nullptr);
        // The observer captures this fixture and appends to its list, so it must not outlive the
        // test; TearDown removes it.
        setScreenRequestObserverForTesting([this](const ScreenRequest& request) { requests.append(request); });
    }
    void TearDown() override
    {
        // Removed before the base class takes the screens down, so nothing that happens during
        // that can still reach this fixture's list.
        setScreenRequestObserverForTesting({});
        ActionsScreenTest::TearDown();
    }

    QList<ScreenRequest> requests;
};

// One row to tap and the screen it must ask for. The check looks at the fields that matter to that
// row and ignores the rest of the request.
struct Opened {
    const char* row;
    int section;
    LibraryScreen screen;
    std::function<void(const ScreenRequest&)> check;
};

// All rows are tapped on one and the same screen, one after another, so a row that changed the
// selection or left the screen would disturb those after it.
TEST_F(ActionsDispatchTest, EachRowOpensItsScreenWithTheSelection)
{
    Folder* inside = librarytest::makeFolder(*context, "Inside");
    Accounts* dropbox = account("Dropbox", "Work", "anna");
    account("SFTP", "", "sam");
    // The mp3 is there for the play row and the jpg for the Flickr row; with either one missing,
    // tapRow would not find its title. Both lie outside the folder the screen is opened for, so
    // the folder in a request comes from the screen and not from a document.
    document("song", "mp3", true);
    document("picture", "jpg", true);
    save();

    // An upload row for an account carries that very record, compared by pointer, while Flickr has
    // no account and expects null. Bluetooth gets no folder either, although the screen has one.
    const Opened cases[] = {
        {"New Text File", 0, LibraryScreen::NewTextDocViewController,
         [&](const ScreenRequest& r) { EXPECT_EQ(r.folder, inside); }},
        {"New Audio File", 0, LibraryScreen::AudioRecorderViewController,
         [&](const ScreenRequest& r) { EXPECT_EQ(r.folder, inside); }},
        {"Translated Sets", 0, LibraryScreen::TranslationSetsTableViewController, [](const ScreenRequest&) {}},
        {"Play Selected Files", 0, LibraryScreen::QueuePlayerViewController,
         [](const ScreenRequest& r) {
             EXPECT_FALSE(r.isMediaSel);
             EXPECT_EQ(r.arraySelectedPhotos, nullptr) << "the player plays the checked documents";
         }},
        {"Zip Selected Files", 0, LibraryScreen::ZipPasswordViewController,
         [&](const ScreenRequest& r) {
             EXPECT_FALSE(r.bIsPreview);
             EXPECT_EQ(r.attachment, nullptr) << "no document: every checked one";
             EXPECT_EQ(r.folder, inside);
         }},
        {"Move Sel. To Folder", 0, LibraryScreen::MoveToFolderViewController,
         [](const ScreenRequest& r) {
             EXPECT_EQ(r.attachment, nullptr);
             EXPECT_FALSE(r.photoEntry.has_value());
             EXPECT_FALSE(r.mediaItem.has_value());
         }},
        {"Upload Sel. to Dropbox", 1, LibraryScreen::DropBoxListViewController,
         [&](const ScreenRequest& r) {
             EXPECT_TRUE(r.isUploadAvailable);
             EXPECT_EQ(r.account, dropbox);
             EXPECT_EQ(r.folder, inside);
             EXPECT_EQ(r.attachment, nullptr);
             EXPECT_EQ(r.arraySelectedPhotos, nullptr) << "the browser uploads the checked documents";
         }},
        {"Upload Sel. to SFTP", 1, LibraryScreen::SftpListViewController,
         [](const ScreenRequest& r) { EXPECT_TRUE(r.isUploadAvailable); }},
        {"Upload Sel. to Flickr", 1, LibraryScreen::FlickrViewController,
         [&](const ScreenRequest& r) {
             EXPECT_TRUE(r.isUploadAvailable);
             EXPECT_EQ(r.account, nullptr);
             EXPECT_EQ(r.folder, inside);
         }},
        {"Send Sel. to Bluetooth", 1, LibraryScreen::BluetoothViewController,
         [](const ScreenRequest& r) {
             EXPECT_TRUE(r.isSending);
             EXPECT_EQ(r.folder, nullptr);
             EXPECT_EQ(r.arraySelectedPhotos, nullptr);
         }},
    };
    open(inside);
    for (const Opened& c : cases) {
        SCOPED_TRACE(c.row);
        requests.clear();
        // A failed ASSERT inside tapRow only returns from tapRow. The wrapper ends the test as
        // well, so the lines below never index an empty list of requests.
        ASSERT_NO_FATAL_FAILURE(tapRow(c.section, QString::fromLatin1(c.row)));
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].screen, c.screen);
        c.check(requests[0]);
        EXPECT_TRUE(alertTitles().isEmpty()) << alertTitles().join(", ").toStdString();
        EXPECT_EQ(nav->topViewController(), actions.data()) << "the Actions screen stays beneath";
    }
}

// In album mode the selection belongs to the list and is not in the store, so requests must carry
// a pointer to it. In library mode the same field is null and the screens fetch the checked
// documents.
TEST_F(ActionsDispatchTest, AnAlbumHandsItsOwnSelectionListOn)
{
    account("Picasa", "", "pics");
    account("FTP", "", "f");
    // A MOV both plays and counts as a movie for Picasa, so a single asset brings up all four
    // rows.
    const AlbumSelection photos{assetWithExt("MOV")};
    const struct {
        const char* row;
        LibraryScreen screen;
    } rows[] = {{"Play Selected Files", LibraryScreen::QueuePlayerViewController},
                {"Upload Sel. to Picasa", LibraryScreen::PicasaViewController},
                {"Upload Sel. to FTP", LibraryScreen::ListController},
                {"Send Sel. to Bluetooth", LibraryScreen::BluetoothViewController}};
    save();
    open(nullptr, true, false, &photos);
    for (const auto& c : rows) {
        SCOPED_TRACE(c.row);
        requests.clear();
        // Playing is a Local row and the other three are Network rows. The string_view makes this
        // a comparison of text; two plain char pointers would be compared by address.
        ASSERT_NO_FATAL_FAILURE(tapRow(c.row == std::string_view("Play Selected Files") ? 0 : 1, c.row));
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].screen, c.screen);
        EXPECT_EQ(requests[0].arraySelectedPhotos, &photos) << "the list's own list, not a copy";
    }

    // Music items go to the player and the file services, never to the photo service.
    nav->popViewControllerAnimated(false);
    // Same selection and accounts as before, only with the media flag set, so the missing Picasa
    // row at the end can come from nothing but that flag.
    open(nullptr, true, true, &photos);
    requests.clear();
    ASSERT_NO_FATAL_FAILURE(tapRow(0, "Play Selected Files"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].isMediaSel);
    EXPECT_EQ(requests[0].arraySelectedPhotos, &photos);
    EXPECT_FALSE(hubtest::titles(actions->networkArray()).contains("Upload Sel. to Picasa"));
}

// The connection is checked when a row is tapped, not when the rows are listed: the upload rows
// are still there and answer with an alert.
TEST_F(ActionsDispatchTest, WithoutInternetUploadsAlertButBluetoothOpens)
{
    account("Dropbox", "", "anna");
    document("picture", "png", true);
    save();
    // Overrides the reachable state that the base SetUp put in place. The base TearDown clears the
    // override, so it does not leak into the next test.
    sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::NotReachable);
    open();

    // One row with an account and one without, since both kinds of upload must be stopped.
    for (const char* row : {"Upload Sel. to Dropbox", "Upload Sel. to Flickr"}) {
        SCOPED_TRACE(row);
        ASSERT_NO_FATAL_FAILURE(tapRow(1, row));
        EXPECT_TRUE(requests.isEmpty());
        ASSERT_EQ(alertTitles(), QStringList{"Network Connection Error"});
        EXPECT_EQ(librarytest::alertsOnScreen().first()->message(), "You require an internet connection to use this feature.");
        // The alert has to go before the next round, which expects exactly one on screen.
        ASSERT_NO_FATAL_FAILURE(answerAlert("OK"));
    }
    ASSERT_NO_FATAL_FAILURE(tapRow(1, "Send Sel. to Bluetooth"));
    EXPECT_TRUE(alertTitles().isEmpty());
    // The list was not cleared since the start, so one request also proves that the refused
    // uploads recorded none.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].screen, LibraryScreen::BluetoothViewController);
}

// Covers the refusal only: after Cancel the document must still exist and still be checked. The
// next test takes the other answer.
TEST_F(ActionsDispatchTest, DeletingIsAskedFirst)
{
    document("picture", "png", true);
    save();
    open();
    // Cancel leaves everything as it was.
    ASSERT_NO_FATAL_FAILURE(tapRow(0, "Delete Selected Files"));
    ASSERT_EQ(alertTitles(), QStringList{"Delete Selected Files?"});
    ASSERT_NO_FATAL_FAILURE(answerAlert("Cancel"));
    EXPECT_TRUE(alertTitles().isEmpty());
    ASSERT_EQ(librarytest::allDocuments(*context).size(), 1);
    EXPECT_TRUE(librarytest::allDocuments(*context).first()->checked());
}

// The screen stays after a delete, and offers nothing more for the documents that went: no
// unchecking, deleting, PDF, zip, merge, mail or upload of them.
TEST_F(ActionsDispatchTest, AfterDeletingTheRowsOfferOnlyWhatIsLeftToDo)
{
    // One of the checked documents lies in this folder while the screen is opened without one. The
    // count of 3 therefore shows that deleting takes every checked document, wherever it is.
    Folder* inside = librarytest::makeFolder(*context, "Inside");
    account("Dropbox", "", "anna");
    document("picture", "png", true);
    document("one", "mp3", true, inside);
    document("two", "mp3", true);
    document("kept", "txt", false);
    save();
    open();
    // Makes sure that the rows were there to begin with; otherwise their absence after the delete
    // would prove nothing. Merging needs two checked mp3 files, here "one" and "two".
    ASSERT_TRUE(hubtest::titles(actions->actionsArray()).contains("Merge Selected Mp3 Files"));
    ASSERT_FALSE(actions->networkArray().isEmpty());

    ASSERT_NO_FATAL_FAILURE(tapRow(0, "Delete Selected Files"));
    // Two alerts follow each other: this OK agrees to the delete, the second closes the report of
    // how many went.
    ASSERT_NO_FATAL_FAILURE(answerAlert("OK"));
    ASSERT_EQ(alertTitles(), QStringList{"3 Files Deleted!"});
    ASSERT_NO_FATAL_FAILURE(answerAlert("OK"));
    ASSERT_EQ(librarytest::names(librarytest::allDocuments(*context)), QStringList{"kept"});

    EXPECT_EQ(nav->topViewController(), actions.data());
    const QStringList nothingChecked{"New Text File",     "New from Pasteboard", "New Audio File",  "Check All Files",
                                     "App Lock Password", "Select App Theme",    "Translated Sets"};
    EXPECT_EQ(hubtest::titles(actions->actionsArray()), nothingChecked);
    // The Dropbox account still exists, so the section is empty because nothing is checked and not
    // for lack of a service.
    EXPECT_TRUE(actions->networkArray().isEmpty());
    EXPECT_TRUE(actions->mp3FilesArray().isEmpty());
    // The table is asked as well as the arrays, because a screen that rebuilt its arrays without
    // reloading would still show the old rows.
    EXPECT_EQ(actions->tableView()->numberOfRowsInSection(0), nothingChecked.size());
    EXPECT_EQ(actions->tableView()->numberOfRowsInSection(1), 0);
}

// The album's "Check All Files" asks the list, which owns the selection, and returns to it.
TEST_F(ActionsDispatchTest, CheckAllInAnAlbumAsksTheList)
{
    // Stands in for the list and only counts. Its variable is called list_ because list is already
    // the fixture's screen beneath the Actions screen, which the last line needs.
    struct List : OptionsViewControllerDelegate {
        int asked = 0;
        void actionCheckAllMedia() override { ++asked; }
        void actionUncheckAllMedia() override {}
    } list_;
    const AlbumSelection none;
    open(nullptr, true, false, &none);
    actions->setDelegate(&list_);
    ASSERT_NO_FATAL_FAILURE(tapRow(0, "Check All Files"));
    EXPECT_EQ(list_.asked, 1);
    EXPECT_EQ(nav->topViewController(), list);
}

// Merging runs in place and opens no screen.
using ActionsStandInRowsTest = hubtest::ActionsScreenTest;

// Runs on the plain base fixture, without the recording of requests, and checks the file that the
// merge really writes.
TEST_F(ActionsStandInRowsTest, TwoCheckedMp3sMergeIntoOneDocumentOfTheFolder)
{
    // The sources are made outside this folder and the screen is opened for it, so the result can
    // only be in it because the merge files it under the screen's folder.
    Folder* inside = librarytest::makeFolder(*context, "Inside");
    // Different letters and lengths make a swapped, shortened or repeated part visible. This
    // document is made first, so it has the lower order and must come first in the result.
    document("one", "mp3", true, nullptr, QByteArray(100, 'a'));
    document("two", "MP3", true, nullptr, QByteArray(200, 'b'));
    save();
    open(inside);
    ASSERT_NO_FATAL_FAILURE(tapRow(0, "Merge Selected Mp3 Files"));

    Attachment* joined = nullptr;
    for (Attachment* a : librarytest::allDocuments(*context))
        if (a->name() == u"MergeMp3" && a->ext() == u"mp3")
            joined = a;
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->folder(), inside);
    QFile file(MyStringsExp::getFilePathForAttachment(*joined));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Only the end is compared, so whatever the merge writes ahead of the audio does not matter
    // here: 100 bytes of a, 200 of b, then one zero byte.
    EXPECT_TRUE(bytes.endsWith(QByteArray(100, 'a') + QByteArray(200, 'b') + '\0'));
    // The checksum kept in the file must agree with one worked out anew from the same bytes.
    EXPECT_EQ(testsupport::storedCrc(bytes), testsupport::zlibCrcFrom472(bytes));
    EXPECT_EQ(nav->topViewController(), list) << "back at the list, which fetches anew";
}

} // namespace
