// The Picasa browser over a photo service of the test's own: its three views and their rows,
// the sorts, search, the edit mode, what a photo's picture plays, Cancel; the upload runs (what
// goes, in which order, under which titles, and where a run stops); downloads; the album and
// photo changes with what each lists again; and the row cell.
#include "photos/PicasaViewController.h"

#include "PicasaScreenChecks.h"

#include "StubPhotoService.h"

#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "platform/media/MediaLibrary.h"
#include "platform/media/MoviePlayer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationController.h"
#include "support/EventLoop.h"
#include "support/StoreFixtures.h"
#include "support/Touch.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using clients::PicasaEntry;
using photos::PicasaBrowserModel;
using photostest::settled;
using photostest::takeMessages;
using photostest::titles;
using photostest::album;
using photostest::photo;
using photostest::StubPhotoService;

namespace {

// Drives the Picasa browser through its rows, buttons and alerts and checks what it asks of the
// photo service. The stub service shares one State with the tests: a test fills in albums, photos
// and media or names a request to refuse in failOn, and reads the requests back from log. Many
// steps note the log's size, act, and compare only what was added. Results are read once settled()
// has held, unless the point is what happens before the reply. The row cell is tested last,
// without a screen or a service.
constexpr int kAlbums = 0;
// Section numbers of the browser's table. In an album or a search, the albums section holds the
// ".." row instead of albums.
constexpr int kPhotos = 1;

// Gives each test a signed-in Picasa account, three albums, and three photos in the album "Trip".
class PicasaBrowserTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        account = context->insertNewObject<Accounts>();
        account->setServiceName("Picasa");
        account->setLogin("anna");
        account->setPassword("secret");
        ASSERT_TRUE(context->save());
        // The last two numbers of an album are its size and its date, and those of a photo
        // likewise. They are chosen so that the sorts disagree: by size the albums run Work 9000,
        // Trip 3000, Home 1000, but by date Trip 3000, Work 2000, Home 1000. The photos come out
        // in a different order for each of the four keys.
        state->albums = {album("Trip", 12, 3000, 3000), album("Home", 40, 1000, 1000), album("Work", 2, 9000, 2000)};
        state->photos["https://picasa.test/feed/Trip"] = {photo("b.PNG", 10, 20), photo("a.jpg", 30, 10),
                                                          photo("c.gif", 20, 30)};
    }
    // Alerts still showing are dismissed while the base fixture's screens exist, so that none is
    // carried into the next test.
    void TearDown() override
    {
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        ScreenStackTest::TearDown();
    }

    // The optional function lets a test set up the screen, for instance for uploading or with a
    // target folder. The lambda for the service spells out its return type because a deduced one
    // would be a copy, not a reference to the fixture's service.
    PicasaViewController* open(const std::function<void(PicasaViewController&)>& set = {})
    {
        return photostest::openBrowser(*nav, context, account, [this]() -> photos::PhotoService& { return service; }, set);
    }
    // The requests added since a size noted earlier. The log is never cleared, so positions in it
    // stay valid through a test.
    QStringList logSince(qsizetype from) const { return state->log.mid(from); }
    // Selects a row and waits for the listing it may start. A failed ASSERT here leaves only this
    // helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void tapRow(PicasaViewController* screen, int section, int row)
    {
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {section, row});
        ASSERT_TRUE(settled(screen));
    }
    static int rows(PicasaViewController* screen, int section)
    {
        return screen->tableViewNumberOfRowsInSection(*screen->tableView(), section);
    }

    // Declared before the service, which is built from it: members are initialized in the order of
    // their declaration.
    std::shared_ptr<StubPhotoService::State> state = std::make_shared<StubPhotoService::State>();
    StubPhotoService service{state};
    Accounts* account = nullptr;
};

} // namespace

TEST_F(PicasaBrowserTest, TheThreeViewsTheirRowsAndTheirSorts)
{
    PicasaViewController* screen = open();
    ui::TableView& table = *screen->tableView();
    // Comparing the whole log shows that opening the browser lists the albums once and asks for
    // nothing else.
    EXPECT_EQ(state->log, QStringList{"FEED https://picasa.test/user/anna"});
    EXPECT_EQ(state->credentials, QStringList{"anna:secret"});
    EXPECT_EQ(screen->m_titleLabel()->text(), "Picasa");
    // Name and extension sort upwards, date, size and photo count downwards. By Type the albums
    // run Home 40, Trip 12, Work 2, and the photos gif, jpg, PNG.
    const struct {
        photos::SortKey key;
        QStringList albums;
        QStringList trip;
    } sorts[] = {
        {photos::SortKey::Date, {"Trip", "Work", "Home"}, {"c.gif", "b.PNG", "a.jpg"}},
        {photos::SortKey::Name, {"Home", "Trip", "Work"}, {"a.jpg", "b.PNG", "c.gif"}},
        // Albums by their photo count; photos by their extension, letter case aside.
        {photos::SortKey::Type, {"Home", "Trip", "Work"}, {"c.gif", "a.jpg", "b.PNG"}},
        {photos::SortKey::Size, {"Work", "Trip", "Home"}, {"a.jpg", "c.gif", "b.PNG"}},
    };
    for (const auto& s : sorts) {
        SCOPED_TRACE(int(s.key));
        // The segment's index is the sort key's own number. Each key is followed by
        // toggleSortCriteria(), which puts the new order into effect.
        screen->m_sortSegmentedControl()->setSelectedSegmentIndex(int(s.key));
        screen->toggleSortCriteria();
        EXPECT_EQ(titles(screen->model()->albums()), s.albums);
    }
    // Both headers show in every view, an empty section too.
    for (int section : {kAlbums, kPhotos})
        EXPECT_FALSE(screen->tableViewTitleForHeaderInSection(table, section).isEmpty());
    EXPECT_EQ(rows(screen, kPhotos), 0);

    // Editing adds "Add New Album" after the albums, and only in the album list.
    screen->editButtonClicked();
    // Three albums and the added row make four, so the row to insert with is index 3, after the
    // last album.
    EXPECT_EQ(rows(screen, kAlbums), 4);
    EXPECT_EQ(screen->tableViewEditingStyleForRowAtIndexPath(table, {kAlbums, 3}), ui::TableViewCellEditingStyle::Insert);
    EXPECT_EQ(screen->tableViewEditingStyleForRowAtIndexPath(table, {kAlbums, 0}), ui::TableViewCellEditingStyle::Delete);
    screen->editButtonClicked();
    EXPECT_EQ(rows(screen, kAlbums), 3);

    // An album: one ".." row, its photos in the chosen order, its title above.
    screen->m_sortSegmentedControl()->setSelectedSegmentIndex(int(photos::SortKey::Date));
    screen->toggleSortCriteria();
    // Looked up by title, because the row of an album depends on the sort in force.
    const int trip = int(titles(screen->model()->albums()).indexOf("Trip"));
    ASSERT_NO_FATAL_FAILURE(tapRow(screen, kAlbums, trip));
    EXPECT_EQ(screen->m_titleLabel()->text(), "Trip");
    EXPECT_EQ(rows(screen, kAlbums), 1);
    // The order chosen in the album list still holds inside the album: c.gif 30, b.PNG 20, a.jpg
    // 10 by date.
    EXPECT_EQ(titles(screen->model()->photos()), (QStringList{"c.gif", "b.PNG", "a.jpg"}));
    for (const auto& s : sorts) {
        screen->m_sortSegmentedControl()->setSelectedSegmentIndex(int(s.key));
        screen->toggleSortCriteria();
        EXPECT_EQ(titles(screen->model()->photos()), s.trip) << int(s.key);
    }
    screen->editButtonClicked();
    EXPECT_EQ(rows(screen, kAlbums), 1) << "no new-album row in an album";
    EXPECT_FALSE(screen->tableViewCanEditRowAtIndexPath(table, {kAlbums, 0})) << "the \"..\" row";
    EXPECT_TRUE(screen->tableViewCanEditRowAtIndexPath(table, {kPhotos, 0}));
    screen->editButtonClicked();

    // A search: an empty text sends nothing; results offer no deletes; ".." forgets them.
    const qsizetype before = state->log.size();
    screen->m_searchBar()->setText(QString());
    screen->searchBarSearchButtonClicked(*screen->m_searchBar());
    EXPECT_EQ(state->log.size(), before);
    state->found = {photo("found.jpg", 5, 5)};
    // Signs that mean something in a web address, and letters outside ASCII, must reach the
    // service exactly as typed.
    screen->m_searchBar()->setText(QStringLiteral("sea & sky #1 äö"));
    screen->searchBarSearchButtonClicked(*screen->m_searchBar());
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(logSince(before), QStringList{"SEARCH sea & sky #1 äö"});
    EXPECT_EQ(titles(screen->model()->photos()), QStringList{"found.jpg"});
    EXPECT_EQ(screen->m_titleLabel()->text(), "Trip") << "a search keeps the title";
    // The same row could be edited a moment ago, when it belonged to an album.
    EXPECT_FALSE(screen->tableViewCanEditRowAtIndexPath(table, {kPhotos, 0}));
    // The ".." of a search leads to the album list, not back to the album in which the search was
    // made.
    ASSERT_NO_FATAL_FAILURE(tapRow(screen, kAlbums, 0));
    EXPECT_EQ(screen->model()->view(), PicasaBrowserModel::View::Albums);
    EXPECT_EQ(screen->m_titleLabel()->text(), "Picasa");
}

TEST_F(PicasaBrowserTest, AnEmptyPasswordListsUnsignedAndAFailedListingSaysWhy)
{
    // The login stays set, so the expected ":" shows that without a password the name is not sent
    // either.
    account->setPassword(QString());
    state->failOn = "FEED";
    PicasaViewController* screen = open();
    EXPECT_EQ(state->credentials, QStringList{":"}) << "no credentials at all";
    EXPECT_EQ(takeMessages(), QStringList{"Getting Albums list failed: 500 Internal Server Error"});
    EXPECT_TRUE(screen->model()->albums().isEmpty());
}

TEST_F(PicasaBrowserTest, AVideoContentAnywherePlaysAndCancelLeavesTheLateReplyUnheard)
{
    // The picture is listed before the video, so taking the first content would open the wrong
    // one.
    state->photos["https://picasa.test/feed/Trip"] = {
        photo("clip", 10, 10,
              {{QUrl("https://picasa.test/media/clip.jpg"), "image/jpeg", 0, 0},
               {QUrl("https://picasa.test/media/clip.mp4"), "video/mpeg4", 0, 0}})};
    PicasaViewController* screen = open();
    ASSERT_NO_FATAL_FAILURE(tapRow(screen, kAlbums, int(titles(screen->model()->albums()).indexOf("Trip"))));
    // Cells are made during layout, and without it there might be none to find for the row.
    screen->tableView()->layoutIfNeeded();
    auto* cell = qobject_cast<PicassaTableViewCell*>(screen->tableView()->cellForRowAtIndexPath({kPhotos, 0}));
    ASSERT_NE(cell, nullptr);
    testsupport::tap(cell->m_docTypeImg());
    testsupport::processEvents();
    auto* player = qobject_cast<ui::MoviePlayerViewController*>(screen->modalViewController());
    ASSERT_NE(player, nullptr) << "the video plays, though a picture comes first";
    EXPECT_EQ(player->moviePlayer()->contentURL(), QUrl("https://picasa.test/media/clip.mp4"));
    screen->dismissModalViewControllerAnimated(false);
    testsupport::processEvents();
    takeMessages(); // a machine without a sound server says so

    // Cancel on a listing's busy alert leaves for the root; its reply changes nothing.
    screen->getAlbumClicked();
    // Turns null when the screen is destroyed, so its end can be watched without touching a
    // deleted object.
    QPointer<PicasaViewController> gone(screen);
    ASSERT_NO_FATAL_FAILURE(librarytest::answerAlert("Cancel"));
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), list);
    EXPECT_TRUE(testsupport::waitUntil([&] { return gone.isNull(); }));
    // One more round of events after the screen has gone gives a late reply the chance to cause
    // harm, such as an unexpected alert.
    testsupport::processEvents();
    EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty());
}

TEST_F(PicasaBrowserTest, UploadRunsSendTheirItemsInOrderAndStopWhereOneFails)
{
    // Checked documents: the pictures only, by their custom order, an upper-case "JPG" left out.
    LibraryNames names = LibraryNames::fromRecords({}, {});
    // Each document's content is its own name, which fixes the sizes in the log: "first" is 5
    // bytes, "second" 6 and "third" 5.
    const struct {
        const char* name;
        const char* ext;
    } documents[] = {{"second", "png"}, {"skipped", "JPG"}, {"first", "jpg"}, {"text", "txt"}, {"third", "gif"}};
    int order = 0;
    for (const auto& d : documents) {
        Attachment* document = librarytest::makeDocument(*context, names, d.name, d.ext, nullptr, QByteArray(d.name));
        document->setChecked(true);
        // "first" gets -1 and the others count up from 0: second 0, skipped 1, text 2, third 3.
        // The custom order thus differs from the order of creation, and the two documents left out
        // fall between pictures.
        document->setOrderedBy(QString(d.name) == "first" ? -1 : order++);
    }
    ASSERT_TRUE(context->save());
    PicasaViewController* screen = open([](PicasaViewController& s) { s.setIsUploadAvailable(true); });
    EXPECT_EQ(screen->m_titleLabel()->text(), "Pick Album to UL");
    QSignalSpy started(screen->model(), &PicasaBrowserModel::uploadItemStarted);
    const int work = int(titles(screen->model()->albums()).indexOf("Work"));
    qsizetype before = state->log.size();
    // With uploading available, an album's accessory button starts the run into that album.
    screen->tableViewAccessoryButtonTappedForRowWithIndexPath(*screen->tableView(), {kAlbums, work});
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(takeMessages().isEmpty());
    // The album is listed before the first picture goes and again after the last.
    EXPECT_EQ(logSince(before), (QStringList{"FEED https://picasa.test/feed/Work", "UPLOAD first.jpg image/jpeg 5",
                                             "UPLOAD second.png image/png 6", "UPLOAD third.gif image/gif 5",
                                             "FEED https://picasa.test/feed/Work"}))
        << "then the album opens";
    QStringList shown;
    // The signal carries the position counted from 1, the number of items, the title, and whether
    // it is a single upload.
    for (const QList<QVariant>& item : started)
        shown << QStringLiteral("%1 of %2 %3").arg(item.at(0).toInt()).arg(item.at(1).toInt()).arg(item.at(2).toString());
    EXPECT_EQ(shown, (QStringList{"1 of 3 first.jpg", "2 of 3 second.png", "3 of 3 third.gif"}));
    EXPECT_EQ(screen->model()->view(), PicasaBrowserModel::View::Album);
    EXPECT_EQ(screen->m_titleLabel()->text(), "Work");

    // The second refused: the third is not sent.
    ASSERT_NO_FATAL_FAILURE(tapRow(screen, kAlbums, 0));
    state->failOn = "UPLOAD second";
    before = state->log.size();
    screen->tableViewAccessoryButtonTappedForRowWithIndexPath(*screen->tableView(),
                                                              {kAlbums, int(titles(screen->model()->albums()).indexOf("Work"))});
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(takeMessages(), QStringList{"Photo add failed: 500 Internal Server Error"});
    // After the refusal there is neither a third upload nor the closing listing of the album.
    EXPECT_EQ(logSince(before), (QStringList{"FEED https://picasa.test/feed/Work", "UPLOAD first.jpg image/jpeg 5",
                                             "UPLOAD second.png image/png 6"}));

    // Nothing checked that is a picture: "No Files Selected." and the browser goes back.
    for (Attachment* document : librarytest::allDocuments(*context))
        document->setChecked(document->ext() == "txt");
    ASSERT_TRUE(context->save());
    ASSERT_NO_FATAL_FAILURE(tapRow(screen, kAlbums, 0));
    screen->tableViewAccessoryButtonTappedForRowWithIndexPath(*screen->tableView(), {kAlbums, 0});
    // Waits for this alert in particular, since the run ends with a message and not with an opened
    // album.
    ASSERT_TRUE(testsupport::waitUntil([&] { return librarytest::alertTitles().contains("No Files Selected."); }));
    EXPECT_EQ(librarytest::alertTitles(), QStringList{"No Files Selected."}) << "the busy alert is gone";
    EXPECT_EQ(nav->topViewController(), list);
}

// Uses real image files in the test's picture library, since names and types are derived from the
// saved assets.
TEST_F(PicasaBrowserTest, PhotosGoUpNamedByTheirDateAndTheirLowerCasedTypeOneAlertForThree)
{
    const QString pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
    for (const char* name : {"one.JPG", "two.JPG", "three.JPG"}) {
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The format is given explicitly and the extension is in capitals, so the ".jpg" expected
        // below must come from lower-casing.
        ASSERT_TRUE(image.save(pictures + "/" + name, "JPEG"));
    }
    const QList<media::Asset> assets = librarytest::savedPhotos();
    ASSERT_EQ(assets.size(), 3);
    AlbumSelection selection;
    for (const media::Asset& asset : assets)
        selection << asset;

    // One photo: titled without numbers, its name the date name and ".jpg".
    PicasaViewController* screen = open([&](PicasaViewController& s) {
        s.setIsUploadAvailable(true);
        s.setPhotoEntry(assets.first());
    });
    QSignalSpy started(screen->model(), &PicasaBrowserModel::uploadItemStarted);
    screen->tableViewAccessoryButtonTappedForRowWithIndexPath(*screen->tableView(), {kAlbums, 0});
    ASSERT_TRUE(settled(screen));
    // The expected name is built from the asset's date, so "one.JPG" does not appear in it.
    const QString name = MyStringsExp::dateAsStringFor(assets.first()) + ".jpg";
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.first().at(2).toString(), name);
    EXPECT_TRUE(started.first().at(3).toBool()) << "\"Uploading file %@\"";
    // The first three words of the log line are the verb, the name and the type. The byte count
    // after them depends on the encoder and is left out.
    EXPECT_EQ(state->log.filter("UPLOAD").value(0).section(' ', 0, 2), "UPLOAD " + name + " image/jpeg");
    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();

    // Three: one alert, shown for the first and retitled for the others.
    screen = open([&](PicasaViewController& s) {
        s.setIsUploadAvailable(true);
        s.setArraySelectedPhotos(&selection);
    });
    int shown = 0;
    QStringList heardTitles;
    // Each start overwrites the count of alerts, so after the run it holds the value seen at the
    // third item. With the screen as context, the connection ends when the screen is destroyed.
    QObject::connect(screen->model(), &PicasaBrowserModel::uploadItemStarted, screen, [&](int position, int count, const QString&, bool single) {
        EXPECT_FALSE(single);
        heardTitles << QStringLiteral("%1 of %2").arg(position).arg(count);
        shown = int(librarytest::alertsOnScreen().size());
    });
    screen->tableViewAccessoryButtonTappedForRowWithIndexPath(*screen->tableView(), {kAlbums, 0});
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(heardTitles, (QStringList{"1 of 3", "2 of 3", "3 of 3"}));
    EXPECT_EQ(shown, 1) << "one busy alert for the run";
    // One upload from the single run and three from this one, as the log covers the whole test.
    EXPECT_EQ(state->log.filter("UPLOAD").size(), 4);
}

TEST_F(PicasaBrowserTest, ADownloadTakesTheVideoIntoTheFolderAndAFailureSaysWhy)
{
    Folder* into = librarytest::makeFolder(*context, "From Picasa");
    ASSERT_TRUE(context->save());
    // The title climbs out of its folder and ends in ".JPG" while the content to fetch is an MP4,
    // so name, extension and place can be checked separately.
    state->photos["https://picasa.test/feed/Trip"] = {
        photo("../Holiday/clip.JPG", 4, 10,
              {{QUrl("https://picasa.test/media/poster.jpg"), "image/jpeg", 0, 0},
               {QUrl("https://picasa.test/media/clip.MP4"), "video/mpeg4", 0, 0}}),
        photo("still.JPG", 4, 5)};
    state->media["https://picasa.test/media/clip.MP4"] = "video bytes";
    state->media["https://picasa.test/media/still.JPG"] = "jpeg";
    PicasaViewController* screen = open([&](PicasaViewController& s) { s.setFolder(into); });
    ASSERT_NO_FATAL_FAILURE(tapRow(screen, kAlbums, int(titles(screen->model()->albums()).indexOf("Trip"))));
    // Asks for one photo by title and answers the question. The row is looked up anew each time,
    // and settled() follows for YES and NO alike.
    const auto download = [&](const QString& title, bool yes) {
        const int row = int(titles(screen->model()->photos()).indexOf(title));
        screen->tableViewAccessoryButtonTappedForRowWithIndexPath(*screen->tableView(), {kPhotos, row});
        testsupport::processEvents();
        ASSERT_EQ(librarytest::alertTitles(), QStringList{"Download file?"});
        ASSERT_NO_FATAL_FAILURE(librarytest::answerAlert(yes ? "YES" : "NO"));
        ASSERT_TRUE(settled(screen));
    };
    ASSERT_NO_FATAL_FAILURE(download("still.JPG", false));
    EXPECT_TRUE(librarytest::allDocuments(*context).isEmpty()) << "NO fetches nothing";
    ASSERT_NO_FATAL_FAILURE(download("../Holiday/clip.JPG", true));
    ASSERT_NO_FATAL_FAILURE(download("still.JPG", true));
    EXPECT_TRUE(takeMessages().isEmpty());
    QStringList arrived;
    for (const Attachment* document : librarytest::allDocuments(*context)) {
        EXPECT_EQ(document->folder(), into);
        const QString path = MyStringsExp::getFilePathForAttachment(*document);
        // The file has to lie under the documents directory even though one title begins with
        // "../".
        EXPECT_TRUE(path.startsWith(foundation::documentsDirectory() + "/")) << qPrintable(path);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        arrived << document->name() + "|" + document->ext() + "|" + QString::fromUtf8(file.readAll());
    }
    // The order in which the documents are listed is not part of the check, so the lines are
    // sorted first.
    arrived.sort();
    // The title only names the document; the extension is the content's, lower-cased.
    EXPECT_EQ(arrived, (QStringList{"../Holiday/clip.JPG|mp4|video bytes", "still.JPG|jpg|jpeg"}));

    // From here on fetches are refused, while the two documents already taken must remain.
    state->failOn = "FETCH";
    ASSERT_NO_FATAL_FAILURE(download("still.JPG", true));
    EXPECT_EQ(takeMessages(),
              QStringList{"Fetch:https://picasa.test/media/still.JPG photo failed:500 Internal Server Error"});
    EXPECT_EQ(librarytest::allDocuments(*context).size(), 2);
    EXPECT_TRUE(QDir(foundation::temporaryDirectory()).entryList(QDir::Files).isEmpty()) << "no work file is left";
}

TEST_F(PicasaBrowserTest, ChangesListWhatTheyAffectAndFailuresSayWhich)
{
    PicasaViewController* screen = open();
    // A new album: no busy alert of its own, the albums listed again.
    qsizetype before = state->log.size();
    // Access index 3 has to reach the service as "all".
    screen->newAlbumNamed("Everyone", "seen by all", 3);
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(logSince(before), (QStringList{"INSERT Everyone all", "FEED https://picasa.test/user/anna"}));
    EXPECT_TRUE(titles(screen->model()->albums()).contains("Everyone"));

    // A renamed album shows at once, without a listing.
    PicasaEntry renamed = screen->model()->albums().at(int(titles(screen->model()->albums()).indexOf("Home")));
    renamed.title = "House";
    before = state->log.size();
    screen->updateAlbumNamed(renamed);
    // Checked before settled() on purpose, as waiting first would hide whether the title changed
    // at once.
    EXPECT_TRUE(titles(screen->model()->albums()).contains("House")) << "before the service answers";
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(logSince(before), QStringList{"UPDATE House"});

    // A photo moved to another album leaves the open one once it is listed again.
    ASSERT_NO_FATAL_FAILURE(tapRow(screen, kAlbums, int(titles(screen->model()->albums()).indexOf("Trip"))));
    PicasaEntry moved = screen->model()->photos().first();
    // Changing the album id is what makes this update a move, and the listing of "Trip" that
    // follows is what takes the photo out of view.
    moved.albumId = "work-album";
    before = state->log.size();
    screen->updatePhoto(moved);
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(logSince(before), (QStringList{"UPDATE " + moved.title, "FEED https://picasa.test/feed/Trip"}));
    EXPECT_FALSE(titles(screen->model()->photos()).contains(moved.title));

    // A delete from the table goes at once; an entry without an edit link is left alone.
    const QString first = titles(screen->model()->photos()).value(0);
    before = state->log.size();
    screen->tableViewCommitEditingStyle(*screen->tableView(), ui::TableViewCellEditingStyle::Delete, {kPhotos, 0});
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(logSince(before), (QStringList{"DELETE " + first, "FEED https://picasa.test/feed/Trip"}));
    // Of the three photos one was moved and one deleted, so this is the last one left in "Trip".
    PicasaEntry locked = screen->model()->photos().value(0);
    locked.editLink = QUrl();
    before = state->log.size();
    screen->deletePhoto(locked);
    // Nothing is expected to start, so there is no reply to wait for. One round of events is
    // enough for a request to show in the log.
    testsupport::processEvents();
    EXPECT_EQ(state->log.size(), before);

    // The actions are kept as functions so that each runs only after failOn names the request to
    // refuse. "INSERT", for example, makes the new album fail with its own message.
    const struct {
        const char* failOn;
        std::function<void()> act;
        const char* told;
    } failures[] = {
        {"INSERT", [&] { screen->newAlbumNamed("New", "", 0); }, "Creating album failed: 500 Internal Server Error"},
        {"UPDATE", [&] { screen->updatePhoto(screen->model()->photos().value(0)); }, "Photo update failed: 500 Internal Server Error"},
        {"DELETE", [&] { screen->deletePhoto(screen->model()->photos().value(0)); }, "Photo delete failed: 500 Internal Server Error"},
        {"UPDATE", [&] { screen->updateAlbumNamed(album("Trip", 1, 1, 1)); }, "Album update failed: 500 Internal Server Error"},
        {"DELETE", [&] { screen->deleteAlbum(album("Trip", 1, 1, 1)); }, "Photo delete failed: 500 Internal Server Error"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.told);
        state->failOn = f.failOn;
        f.act();
        ASSERT_TRUE(settled(screen));
        EXPECT_EQ(takeMessages(), QStringList{f.told});
    }
}

// Fills cells directly from entries, first one new cell per case, then a single cell reused
// through several states.
TEST(PicassaTableViewCellTest, AlbumAndPhotoRowsInBothModes)
{
    PicasaEntry trip = album("Trip", 12, 0, 1000);
    // Without a known size an album row shows "-" in place of one.
    trip.bytesUsed.reset();
    PicasaEntry big = photo("big.jpg", 2048, 1000);
    PicasaEntry bare = photo("bare.jpg", 0, 1000);
    // A photo lacking a size shows "-", and lacking width and height shows "0X0". With no
    // thumbnail either, it covers the rows for which no picture is asked.
    bare.size.reset();
    bare.width.reset();
    bare.height.reset();
    bare.thumbnails.clear();
    const struct {
        const char* what;
        PicasaEntry entry;
        bool uploadMode;
        const char* name;
        const char* ext;
        const char* size;
        bool downloadMark; // the check button shows "PicasaDownload" (else "PicasaUpload" or nothing)
        bool arrow;        // the "myAccessory" arrow
    } cases[] = {
        {"album, browse", trip, false, "Trip (12)", "", "-", false, true},
        {"album, upload", trip, true, "Trip (12)", "", "-", false, false},
        {"photo", big, false, "big.jpg", "2 KB", "1600X1200", true, false},
        {"photo without size", bare, true, "bare.jpg", "-", "0X0", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PicassaTableViewCell cell;
        bool asked = false;
        // Takes the place of the picture cache: it notes that it was asked and returns an empty
        // image, which means not available yet.
        cell.setPictures([&](const QUrl&) {
            asked = true;
            return graphics::Image();
        });
        // Only album rows are given the upload mode, and it is set before the entry. A photo row
        // shows the download mark in either case.
        if (c.entry.kind == PicasaEntry::Kind::Album) {
            cell.setIsUploadAvailable(c.uploadMode);
            cell.setAlbum(c.entry);
        } else {
            cell.setPhoto(c.entry);
        }
        EXPECT_EQ(cell.labelName()->text(), c.name);
        EXPECT_EQ(cell.m_lbExt()->text(), c.ext);
        EXPECT_EQ(cell.m_lbSize()->text(), c.size);
        EXPECT_EQ(cell.accessoryView() != nullptr, c.arrow);
        // The button is expected to be bare only for an album being browsed. An album in upload
        // mode has the upload mark, and both photos have the download mark.
        EXPECT_EQ(cell.checkButton()->imageForState(ui::ControlStateNormal).isNull(),
                  !c.downloadMark && !(c.uploadMode && c.entry.kind == PicasaEntry::Kind::Album));
        // A picture not cached yet: the placeholder with the spinner; none without a thumbnail.
        EXPECT_EQ(asked, !c.entry.thumbnails.isEmpty());
        EXPECT_EQ(cell.m_actIndLoadImage()->isAnimating(), !c.entry.thumbnails.isEmpty());
    }

    // Reused for an entry without a thumbnail, the cell drops the previous picture and spinner.
    PicassaTableViewCell cell;
    cell.setPictures([](const QUrl&) { return graphics::Image(); });
    cell.setPhoto(big);
    ASSERT_TRUE(cell.m_actIndLoadImage()->isAnimating());
    cell.setPhoto(bare);
    EXPECT_FALSE(cell.m_actIndLoadImage()->isAnimating());
    EXPECT_TRUE(cell.m_docTypeImg()->imageForState(ui::ControlStateNormal).isNull());
    // Cached, the picture shows and the spinner stops.
    QImage green(8, 8, QImage::Format_RGB32);
    green.fill(Qt::green);
    // Now the picture is there at the first request, so the same photo as before needs no spinner.
    cell.setPictures([&](const QUrl&) { return graphics::Image(green); });
    cell.setPhoto(big);
    EXPECT_FALSE(cell.m_actIndLoadImage()->isAnimating());
    // One pixel of the green image shows that the button holds this picture and not the
    // placeholder.
    EXPECT_EQ(QColor(cell.m_docTypeImg()->imageForState(ui::ControlStateNormal).bitmap().pixel(2, 2)), QColor(Qt::green));
}
