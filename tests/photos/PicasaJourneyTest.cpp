// The Picasa browser against the fake photo service over HTTPS, through the client, as a user
// drives it: the albums and an album's photos, a video brought into the library byte for byte, a
// document sent into an album, an album made, renamed and a photo moved, and the failures each
// tell of.
#include "photos/PicasaViewController.h"
#include "photos/PicasaSlidesShowViewController.h"

#include "PicasaScreenChecks.h"

#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "support/EventLoop.h"
#include "support/FakePicasa.h"
#include "support/LoopbackTls.h"
#include "support/StoreFixtures.h"
#include "support/Touch.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

using clients::PicasaEntry;
using photos::PicasaBrowserModel;
using photostest::settled;
using photostest::takeMessages;
using photostest::titles;
using testsupport::FakePicasa;

namespace {

// Section numbers of the browser's table, used as the first half of each index path built here:
// {kAlbums, 0} is the first album and {kPhotos, 1} the second photo.
constexpr int kAlbums = 0;
constexpr int kPhotos = 1;

// The bytes the fake serves for a video: its pattern, "video <id>|" over and over, in blocks of
// one MiB.
QByteArray videoBytes(const QString& id, qint64 size)
{
    const QByteArray line = ("video " + id + "|").toUtf8();
    constexpr qint64 kBlock = qint64(1) << 20;
    // The buffer can start uninitialized because the loop below writes each of its bytes.
    QByteArray bytes(size, Qt::Uninitialized);
    // The pattern starts afresh at each MiB instead of running on. With an id of "12" the line is
    // 9 bytes long, so byte 1048576 is 'v' again, where an unbroken run would have reached 'o'
    // (1048576 % 9 = 4).
    for (qint64 n = 0; n < size; ++n)
        bytes[n] = line.at(qsizetype((n % kBlock) % line.size()));
    return bytes;
}

// Gives each test a fake service holding two albums and two items, a client pointed at it and a
// saved account to sign in with. The helpers drive the screen through its table callbacks and wait
// for it to settle, so a test can check the model and the fake right after they return.
class PicasaJourneyTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        // The base goes first because the navigation stack and the store context used below come
        // from it.
        ScreenStackTest::SetUp();
        ASSERT_TRUE(fake.isRunning());
        // Held in a member so that it lasts for the whole test, during which the client connects
        // to the fake's own certificate.
        trust = std::make_unique<testsupport::TrustedCertificate>(fake.certificate());
        service = photos::makeClientPhotoService({fake.address(), fake.api()});
        // The order of these additions matters: lists come back newest first, so Home is expected
        // above Trip, and "waves" above "beach.jpg".
        trip = fake.addAlbum("Trip", "by the sea", "public");
        home = fake.addAlbum("Home");
        beach = fake.addPhoto({trip, "beach.jpg", "sand", "image/jpeg", 2048});
        // The size is repeated in the byte comparison of the download test, so the two must change
        // together.
        clip = fake.addPhoto({trip, "waves", "a video", "video/mpeg4", 300000});
        account = context->insertNewObject<Accounts>();
        account->setServiceName("Picasa");
        account->setLogin(FakePicasa::kLogin);
        account->setPassword(FakePicasa::kPassword);
        ASSERT_TRUE(context->save());
    }
    void TearDown() override
    {
        // An alert left up, for instance by an assertion that ended the test early, is taken down
        // before the base dismantles the screens.
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        ScreenStackTest::TearDown();
    }

    PicasaViewController* open(const std::function<void(PicasaViewController&)>& set = {})
    {
        // The screen gets a function that returns the fixture's service by reference, so the
        // service must outlive it. The `set` callback runs before the screen is pushed, and the
        // call returns only after the first listing has settled.
        return photostest::openBrowser(*nav, context, account, [this]() -> photos::PhotoService& { return *service; }, set);
    }
    static int rowOf(const QList<PicasaEntry>& entries, const QString& title)
    {
        // Gives -1 for a title that isn't listed and the first match when titles repeat.
        return int(titles(entries).indexOf(title));
    }
    void openAlbum(PicasaViewController* screen, const QString& title)
    {
        const int row = rowOf(screen->model()->albums(), title);
        // A fatal assertion leaves only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_GE(row, 0) << qPrintable(title);
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {kAlbums, row});
        ASSERT_TRUE(settled(screen));
    }
    void download(PicasaViewController* screen, const QString& title)
    {
        const int row = rowOf(screen->model()->photos(), title);
        ASSERT_GE(row, 0) << qPrintable(title);
        screen->tableViewAccessoryButtonTappedForRowWithIndexPath(*screen->tableView(), {kPhotos, row});
        // The tap leads to a question, which needs a turn of the event loop to be on screen before
        // it can be answered.
        testsupport::processEvents();
        ASSERT_NO_FATAL_FAILURE(librarytest::answerAlert("YES"));
        // Settling waits out only the "Please wait..." alert. A failure message stays up, and the
        // caller collects it with takeMessages().
        ASSERT_TRUE(settled(screen));
    }

    // Declared first and so destroyed last: the service and the trusted certificate are gone
    // before the fake they refer to.
    FakePicasa fake;
    std::unique_ptr<testsupport::TrustedCertificate> trust;
    std::unique_ptr<photos::PhotoService> service;
    QString trip, home, beach, clip;
    // Created in the store context, so the fixture keeps a plain pointer and doesn't delete it.
    Accounts* account = nullptr;
};

} // namespace

TEST_F(PicasaJourneyTest, AlbumsAVideoBroughtDownAndADocumentSentUp)
{
    Folder* into = librarytest::makeFolder(*context, "Picasa");
    ASSERT_TRUE(context->save());
    PicasaViewController* screen = open([&](PicasaViewController& s) { s.setFolder(into); });
    // Failures are shown as alerts, so an empty list here means that the albums were fetched
    // without one.
    EXPECT_TRUE(takeMessages().isEmpty());
    EXPECT_EQ(titles(screen->model()->albums()), (QStringList{"Home", "Trip"})) << "the newest first";
    ASSERT_NO_FATAL_FAILURE(openAlbum(screen, "Trip"));
    EXPECT_EQ(titles(screen->model()->photos()), (QStringList{"waves", "beach.jpg"}));
    // The rows' pictures come from the service's thumbnails, the spinner stopping with them.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // The cell is looked up again on each poll, so a reload that replaces it does no harm, and
        // a row without a cell yet just prolongs the wait. Row 1 is "beach.jpg", the older of the
        // two.
        auto* cell = qobject_cast<PicassaTableViewCell*>(screen->tableView()->cellForRowAtIndexPath({kPhotos, 1}));
        return cell && !cell->m_actIndLoadImage()->isAnimating() &&
               cell->m_docTypeImg()->imageForState(ui::ControlStateNormal).size() == QSizeF(75, 75);
    }));

    // The video, not its poster frame, byte for byte, as an MP4 document of the folder.
    ASSERT_NO_FATAL_FAILURE(download(screen, "waves"));
    EXPECT_TRUE(takeMessages().isEmpty());
    const QList<Attachment*> documents = librarytest::allDocuments(*context);
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents.first()->name(), "waves");
    EXPECT_EQ(documents.first()->ext(), "mp4");
    EXPECT_EQ(documents.first()->folder(), into);
    QFile file(MyStringsExp::getFilePathForAttachment(*documents.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print 300000 bytes twice.
    EXPECT_TRUE(file.readAll() == videoBytes(clip, 300000));
    // A photo whose address has no extension takes the one of its type.
    ASSERT_NO_FATAL_FAILURE(download(screen, "beach.jpg"));
    EXPECT_TRUE(takeMessages().isEmpty());
    QStringList exts;
    for (const Attachment* document : librarytest::allDocuments(*context))
        exts << document->name() + "|" + document->ext();
    // Sorted so that the check doesn't depend on the order in which the store returns documents.
    exts.sort();
    EXPECT_EQ(exts, (QStringList{"beach.jpg|jpg", "waves|mp4"}));
    // The first browser is finished with here; `screen` isn't used again until it points to the
    // second one.
    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();

    // A document sent into Home, which then opens with it.
    LibraryNames names = LibraryNames::fromRecords({}, {});
    const QByteArray bytes(5000, 'p');
    Attachment* document = librarytest::makeDocument(*context, names, "Sunset", "png", nullptr, bytes);
    ASSERT_TRUE(context->save());
    screen = open([&](PicasaViewController& s) {
        // With uploading on and a document attached, the accessory of an album row sends the
        // document there. No question has to be answered, unlike a download.
        s.setIsUploadAvailable(true);
        s.setAttachment(document);
    });
    screen->tableViewAccessoryButtonTappedForRowWithIndexPath(*screen->tableView(),
                                                              {kAlbums, rowOf(screen->model()->albums(), "Home")});
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(takeMessages().isEmpty());
    EXPECT_EQ(screen->model()->view(), PicasaBrowserModel::View::Album);
    // The title sent is the document's name and extension joined: "Sunset" and "png" give
    // "Sunset.png".
    EXPECT_EQ(titles(screen->model()->photos()), QStringList{"Sunset.png"});
    const QList<FakePicasa::Photo> stored = fake.photos(home);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().type, "image/png");
    // The hash is taken over the 5000 bytes made above, so it shows that the content arrived
    // whole, not just the entry.
    EXPECT_EQ(stored.first().md5, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
}

TEST_F(PicasaJourneyTest, AnAlbumMadeForAllRenamedAtOnceAndAPhotoMovedAway)
{
    PicasaViewController* screen = open();
    // The last argument picks who may see the album; 3 must reach the service as the access "all",
    // checked below.
    screen->newAlbumNamed("Everyone", "seen by all", 3);
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(takeMessages().isEmpty());
    EXPECT_TRUE(titles(screen->model()->albums()).contains("Everyone"));
    // Copied once so that both iterators of the search belong to the same list.
    const QList<FakePicasa::Album> albums = fake.albums();
    const auto made = std::find_if(albums.cbegin(), albums.cend(), [](const auto& a) { return a.title == "Everyone"; });
    ASSERT_NE(made, albums.cend());
    EXPECT_EQ(made->access, "all");

    // A copy is edited, so the model's list changes only through updateAlbumNamed().
    PicasaEntry renamed = screen->model()->albums().at(rowOf(screen->model()->albums(), "Home"));
    renamed.title = "House";
    screen->updateAlbumNamed(renamed);
    // Checked before anything waits or processes events, so the new title must already be in the
    // model when the call returns. Moving this below settled() would lose that.
    EXPECT_TRUE(titles(screen->model()->albums()).contains("House")) << "shown at once";
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(takeMessages().isEmpty());
    EXPECT_EQ(fake.album(home)->title, "House");

    ASSERT_NO_FATAL_FAILURE(openAlbum(screen, "Trip"));
    PicasaEntry moved = screen->model()->photos().at(rowOf(screen->model()->photos(), "beach.jpg"));
    // Changing the album id is what turns the update into a move; the other fields stay as listed.
    moved.albumId = home;
    screen->updatePhoto(moved);
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(takeMessages().isEmpty());
    EXPECT_EQ(titles(screen->model()->photos()), QStringList{"waves"}) << "gone from the album once it is listed again";
    EXPECT_EQ(fake.photo(beach)->album, home);
}

// A photo's picture, and a row among search results, show the list from that photo, fetching
// its media from the service; the picture of a video plays it instead.
TEST_F(PicasaJourneyTest, TheSlideShowOpensFromAPhotosPictureAndAFoundRow)
{
    PicasaViewController* screen = open();
    ASSERT_NO_FATAL_FAILURE(openAlbum(screen, "Trip"));
    // Shared by both ways into the slide show. It checks the starting photo and the list shown,
    // waits for the media, then cancels and expects the browser back on top.
    const auto showOnTop = [&](int index, const QString& id) {
        auto* show = qobject_cast<PicasaSlidesShowViewController*>(nav->topViewController());
        ASSERT_NE(show, nullptr);
        EXPECT_EQ(show->m_indexPath(), index);
        EXPECT_EQ(titles(show->picasaPicturesArray()), titles(screen->model()->photos()));
        EXPECT_TRUE(testsupport::waitUntil([&] {
            // Both conditions are needed: before fetching begins isFetching() may be false as
            // well, so the logged request proves that it started. The log must therefore be
            // cleared before each tap.
            for (const FakePicasa::Request& request : fake.requests())
                if (request.path == "/media/" + id)
                    return !show->isFetching();
            return false;
        }));
        show->cancelAction();
        testsupport::processEvents();
        EXPECT_EQ(nav->topViewController(), screen);
    };

    const int beachRow = rowOf(screen->model()->photos(), "beach.jpg");
    ASSERT_GE(beachRow, 0);
    // Lays the table out first, so that the row has a cell to look up.
    screen->tableView()->layoutIfNeeded();
    auto* cell = qobject_cast<PicassaTableViewCell*>(screen->tableView()->cellForRowAtIndexPath({kPhotos, beachRow}));
    ASSERT_NE(cell, nullptr);
    fake.clearLog();
    // The touch goes to the picture's button inside the cell, not to the row, whose selection is a
    // separate path.
    testsupport::tap(cell->m_docTypeImg());
    testsupport::processEvents();
    ASSERT_NO_FATAL_FAILURE(showOnTop(beachRow, beach));

    // Out of a search, a row tap shows the photos found rather than the details.
    screen->m_searchBar()->setText(QStringLiteral("sand"));
    screen->searchBarSearchButtonClicked(*screen->m_searchBar());
    ASSERT_TRUE(settled(screen));
    ASSERT_TRUE(screen->model()->isShowingSearched());
    // The search replaces the photo list, so the row found earlier can't be reused.
    const int found = rowOf(screen->model()->photos(), "beach.jpg");
    ASSERT_GE(found, 0);
    fake.clearLog();
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {kPhotos, found});
    testsupport::processEvents();
    ASSERT_NO_FATAL_FAILURE(showOnTop(found, beach));
    EXPECT_TRUE(takeMessages().isEmpty());
}

TEST_F(PicasaJourneyTest, FailuresSayWhatFailedAndKeepNothing)
{
    // Without a password the albums are asked for unsigned, and the refusal is told.
    account->setPassword(QString());
    ASSERT_TRUE(context->save());
    fake.clearLog();
    open();
    const QList<FakePicasa::Request> asked = fake.requests();
    // Guards the call to first() below, and keeps the loop from passing on an empty log.
    ASSERT_FALSE(asked.isEmpty());
    for (const FakePicasa::Request& request : asked)
        EXPECT_NE(request.path, QLatin1String("/accounts/ClientLogin")) << "no sign-in";
    EXPECT_EQ(asked.first().auth, "none");
    QStringList refused = takeMessages();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.first().startsWith("Getting Albums list failed: ")) << qPrintable(refused.first());
    // The refused browser is removed and the password put back, so that the next failure comes
    // from the fault alone.
    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();
    account->setPassword(FakePicasa::kPassword);
    ASSERT_TRUE(context->save());

    // No fault is cleared in this test, yet the retry below must succeed: the steps rely on each
    // fault being spent by the request it spoils.
    fake.fault("feed", "error");
    PicasaViewController* screen = open();
    QStringList told = takeMessages();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().startsWith("Getting Albums list failed: ")) << qPrintable(told.first());
    // Asks for the albums again on the same screen, which shows that a failed listing leaves the
    // browser usable.
    screen->getAlbumClicked();
    ASSERT_TRUE(settled(screen));
    ASSERT_NO_FATAL_FAILURE(openAlbum(screen, "Trip"));

    fake.fault("media", "cut");
    ASSERT_NO_FATAL_FAILURE(download(screen, "beach.jpg"));
    told = takeMessages();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().startsWith("Fetch:") && told.first().contains(" photo failed:")) << qPrintable(told.first());
    // The broken transfer must leave neither a document in the store nor, as the next check shows,
    // a partial file in the temporary directory.
    EXPECT_TRUE(librarytest::allDocuments(*context).isEmpty());
    EXPECT_TRUE(QDir(foundation::temporaryDirectory()).entryList(QDir::Files).isEmpty());

    fake.fault("put", "error");
    // The entry is passed back unchanged; the update is still expected to be sent, and so to meet
    // the fault.
    screen->updatePhoto(screen->model()->photos().first());
    ASSERT_TRUE(settled(screen));
    told = takeMessages();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().startsWith("Photo update failed: ")) << qPrintable(told.first());
}
