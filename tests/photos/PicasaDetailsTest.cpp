// The Picasa details screens of a photo and of an album and the album picker, opened from the
// browser over a photo service of the test's own: their rows, what they show of an entry (remote
// text as text), what Save, Back, Download and Delete hand the browser, the access segment of an
// album, the picker's check marks and choice, and what Preview opens with which authorisation.
#include "photos/PicasaAlbumDetailsViewController.h"
#include "photos/PicasaMoveToAlbumViewController.h"
#include "photos/PicasaPhotoDetailsViewController.h"
#include "photos/PicasaViewController.h"

#include "PicasaScreenChecks.h"
#include "StubPhotoService.h"

#include "app/ScreenRequest.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/URLConnection.h"
#include "photos/PicassaTableViewCell.h"
#include "platform/media/MoviePlayer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "support/EventLoop.h"
#include "support/StoreFixtures.h"
#include "support/Touch.h"

#include <QFileInfo>
#include <QTcpServer>
#include <gtest/gtest.h>

using clients::PicasaEntry;
using clients::PicasaFeed;
using photostest::album;
using photostest::photo;
using photostest::settled;
using photostest::tapDetailsRow;
using photostest::StubPhotoService;
using photostest::takeMessages;
using photostest::titles;

namespace {

constexpr int kAlbums = 0;
constexpr int kPhotos = 1;

QStringList rowTitles(ui::TableView& table, ui::TableViewDataSource& source)
{
    // The data source is asked directly, so rows that are scrolled out of view are included. Only
    // section 0 is read.
    QStringList out;
    for (int row = 0; row < source.tableViewNumberOfRowsInSection(table, 0); ++row)
        out << source.tableViewCellForRowAtIndexPath(table, {0, row})->textLabel()->text();
    return out;
}

// Screens opened on their own ask no cache: their stub addresses lead nowhere.
graphics::Image noPictures(const QUrl&) { return {}; }

// A delegate that keeps what the album screen hands it.
struct AlbumCalls : PicasaAlbumDetailsViewControllerDelegate {
    // One list for each way out of the album screen: Save fills updated, Delete fills deleted, and
    // Back with a changed description fills kept. The screen is given a plain pointer to this
    // object, so a test declares it before the screen that uses it.
    QList<PicasaEntry> updated, deleted, kept;
    void updateAlbumNamed(const PicasaEntry& album) override { updated << album; }
    void deleteAlbum(const PicasaEntry& album) override { deleted << album; }
    void albumChangedInPlace(const PicasaEntry& album) override { kept << album; }
};

// The browser and its screens run against a stub whose data and log sit in a State shared with the
// test. A test changes state before it opens the browser and afterwards reads from it what was
// asked and sent. Screens are reached through openTrip and openBeach, or made by hand and pushed
// when only their own behaviour matters.
class PicasaDetailsTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        account = photostest::picasaAccount(*context, "anna", "secret");
        // Two albums are needed so that a photo can be moved. Their ids are built from the titles,
        // "id-Trip" and "id-Home", which lets a test see from an id alone which album was chosen.
        state->albums = {album("Trip", 2, 3000, 3000), album("Home", 40, 1000, 1000)};
        for (PicasaEntry& a : state->albums)
            a.gphotoId = "id-" + a.title;
        // The album id has to match Trip's, as the picker compares it with the listed albums. The
        // link gives the photo its Email row.
        PicasaEntry beach = photo("beach.jpg", 500, 20);
        beach.albumId = "id-Trip";
        beach.alternateLink = QUrl("https://picasa.test/web/anna/Trip#beach");
        // The stub's photos are stored by the address of the album's feed, so this list is what
        // the browser gets when Trip is opened.
        state->photos["https://picasa.test/feed/Trip"] = {beach};
        // The rows' pictures are asked of the stub's addresses: they meet a closed port here,
        // never a name server.
        QTcpServer closed;
        // The server is there only to find a free port. It is destroyed at the end of SetUp, after
        // which nothing listens on that port and connections to picasa.test are refused at once.
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        foundation::setHostOverrideForTesting("picasa.test", "127.0.0.1", closed.serverPort());
    }
    void TearDown() override
    {
        // The override and the observer are set by free functions and would outlast the fixture.
        // The preview test's observer also captures a local list by reference, so it has to be
        // gone before anything calls it again.
        foundation::removeHostOverrideForTesting("picasa.test");
        setScreenRequestObserverForTesting({});
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        ScreenStackTest::TearDown();
    }

    PicasaViewController* openTrip()
    {
        PicasaViewController* screen =
            photostest::openBrowser(*nav, context, account, [this]() -> photos::PhotoService& { return service; });
        // The row is found by title, so the tests do not depend on the order in which the browser
        // lists the albums.
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(),
                                                 {kAlbums, int(titles(screen->model()->albums()).indexOf("Trip"))});
        EXPECT_TRUE(settled(screen));
        return screen;
    }
    PicasaPhotoDetailsViewController* openBeach(PicasaViewController* screen)
    {
        // Trip holds a single photo, so row 0 is the one from SetUp. The result is null when the
        // details screen did not open.
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {kPhotos, 0});
        testsupport::processEvents();
        return qobject_cast<PicasaPhotoDetailsViewController*>(nav->topViewController());
    }
    template <typename Screen>
    Screen* push(Screen* screen)
    {
        // Callers give the screen its entry, pictures and delegate before the push, so everything
        // is in place when the view comes up. The same pointer is returned with its own type.
        nav->pushViewController(screen, false);
        testsupport::processEvents();
        return screen;
    }

    // Declared before the service, since members are initialised in this order and the service
    // takes a copy of this pointer. Both then refer to one State, so a change made by a test is
    // seen by the next request.
    std::shared_ptr<StubPhotoService::State> state = std::make_shared<StubPhotoService::State>();
    StubPhotoService service{state};
    Accounts* account = nullptr;
};

} // namespace

// Email shows only for an entry with a page on the service.
TEST_F(PicasaDetailsTest, TheRowsOfAPhotoAndOfAnAlbum)
{
    const QUrl page("https://picasa.test/web/anna/x");
    // The rows depend on two things, the kind of entry and whether it has a link, so all four
    // combinations are listed. The only difference a link makes is the Email row.
    const struct {
        bool isAlbum;
        QUrl link;
        QStringList rows;
    } cases[] = {
        {false, page, {"Preview", "Edit Description", "Move To Album", "Email", "Download", "Delete"}},
        {false, {}, {"Preview", "Edit Description", "Move To Album", "Download", "Delete"}},
        {true, page, {"Edit Description", "Email", "Delete"}},
        {true, {}, {"Edit Description", "Delete"}},
    };
    for (const auto& c : cases) {
        // The two words name the failing combination, such as "album without a page", since the
        // checks are the same lines for all cases.
        SCOPED_TRACE(std::string(c.isAlbum ? "album " : "photo ") + (c.link.isEmpty() ? "without a page" : "with one"));
        if (c.isAlbum) {
            PicasaEntry entry = album("A", 1, 1, 1);
            // The link is overwritten in each case, so whatever the helper put there plays no
            // part.
            entry.alternateLink = c.link;
            auto* screen = new PicasaAlbumDetailsViewController;
            screen->setPictures(noPictures);
            screen->setAlbum(entry);
            push(screen);
            EXPECT_EQ(rowTitles(*screen->tableView(), *screen), c.rows);
        } else {
            PicasaEntry entry = photo("p", 1, 1);
            entry.alternateLink = c.link;
            auto* screen = new PicasaPhotoDetailsViewController;
            screen->setPictures(noPictures);
            screen->setPhoto(entry);
            push(screen);
            EXPECT_EQ(rowTitles(*screen->tableView(), *screen), c.rows);
        }
        // Back to the root, so that the next case pushes its screen onto the same stack and not
        // onto this one.
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

// What the service or a user wrote is shown as it stands: markup, a long description, a title
// that reads as a path.
TEST_F(PicasaDetailsTest, TheHeadsShowTheEntryAsText)
{
    // The repeated text is 35 characters long. After 285 rounds there are 9975, so one more round
    // brings 10010, and truncating drops the last 10, which are "</script> ". The text thus ends
    // in a script tag that is never closed.
    QString longText;
    while (longText.size() < 10000)
        longText += "<b>bold</b> & <script>x()</script> ";
    longText.truncate(10000);
    // A photo the service says little about: the optional size, width and height are all cleared,
    // and the labels have to do without them.
    PicasaEntry bare = photo("../../etc/passwd", 0, 1);
    bare.summary = longText;
    bare.size.reset();
    bare.width.reset();
    bare.height.reset();
    auto* photoScreen = new PicasaPhotoDetailsViewController;
    photoScreen->setPictures(noPictures);
    photoScreen->setPhoto(bare);
    push(photoScreen);
    EXPECT_EQ(photoScreen->photoTitleTextField()->text(), "../../etc/passwd");
    EXPECT_EQ(photoScreen->m_lbDescription()->text(), longText);
    // Despite its name this label shows the size in bytes, and m_lbSize shows width and height. An
    // unknown byte size reads "-", while unknown dimensions read as zeros, "0X0".
    EXPECT_EQ(photoScreen->m_lbExt()->text(), "-");
    EXPECT_EQ(photoScreen->m_lbSize()->text(), "0X0");
    EXPECT_EQ(photoScreen->m_lbCreatedDate()->text(), picasaDateText(bare.timestamp));
    // The line above compares with the very function that makes the text, so it would also pass
    // with both sides empty. This check rules that out.
    EXPECT_FALSE(photoScreen->m_lbCreatedDate()->text().isEmpty());
    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();

    // The counterpart with the values present: 500 is the size given here, and 1600 by 1200 are
    // the dimensions the helper sets.
    PicasaEntry sized = photo("beach.jpg", 500, 1);
    photoScreen = new PicasaPhotoDetailsViewController;
    photoScreen->setPictures(noPictures);
    photoScreen->setPhoto(sized);
    push(photoScreen);
    EXPECT_EQ(photoScreen->m_lbExt()->text(), "500 bytes");
    EXPECT_EQ(photoScreen->m_lbSize()->text(), "1600X1200");
    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();

    PicasaEntry empty = album("../Trip", 0, 0, 1);
    empty.bytesUsed.reset();
    empty.summary = longText;
    auto* albumScreen = new PicasaAlbumDetailsViewController;
    albumScreen->setPictures(noPictures);
    albumScreen->setAlbum(empty);
    push(albumScreen);
    EXPECT_EQ(albumScreen->albumNameTextField()->text(), "../Trip");
    EXPECT_EQ(albumScreen->m_lbDescription()->text(), longText);
    // On an album the two labels mean bytes used and number of photos. Bytes that are not known
    // give "-", but a count of zero is written out.
    EXPECT_EQ(albumScreen->m_lbExt()->text(), "-");
    EXPECT_EQ(albumScreen->m_lbSize()->text(), "0 photos");
}

// Save hands over the title of the field with the description and album chosen beneath; the
// moved photo leaves the open album's list once it is listed again.
TEST_F(PicasaDetailsTest, SaveSendsTheTitleTheDescriptionAndTheAlbumChosen)
{
    PicasaViewController* browser = openTrip();
    PicasaPhotoDetailsViewController* details = openBeach(browser);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->photo().title, "beach.jpg");

    tapDetailsRow(details, "Edit Description");
    // The editor is a screen of its own on top of the details. done() hands the text back and
    // leaves, so the details screen must be on top again with the new description before anything
    // is saved.
    auto* editor = qobject_cast<EditDescriptionViewController*>(nav->topViewController());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->myTextView()->text(), "beach.jpg caption");
    editor->myTextView()->setText("<i>sand</i> & sea");
    editor->done();
    testsupport::processEvents();
    ASSERT_EQ(nav->topViewController(), details);
    EXPECT_EQ(details->m_lbDescription()->text(), "<i>sand</i> & sea");

    tapDetailsRow(details, "Move To Album");
    auto* picker = qobject_cast<PicasaMoveToAlbumViewController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(rowTitles(*picker->tableView(), *picker), (QStringList{"Trip", "Home"}));
    // Row 1 is Home. The choice only changes the album id of the entry and returns to the details;
    // the request to the service waits for Save.
    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), {0, 1});
    testsupport::processEvents();
    ASSERT_EQ(nav->topViewController(), details);
    EXPECT_TRUE(state->updated.isEmpty()) << "the picker sends nothing";

    // The title is taken from the field when save() runs, so typing it needs no further step.
    // Title, description and album then go out together in one update.
    details->photoTitleTextField()->setText("Beach at noon");
    details->save();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), browser);
    // Save closes the screen before the service has answered. The browser must have settled before
    // the stub's record of updates and the list of photos can be read.
    ASSERT_TRUE(settled(browser));
    ASSERT_EQ(state->updated.size(), 1);
    EXPECT_EQ(state->updated[0].title, "Beach at noon");
    EXPECT_EQ(state->updated[0].summary, "<i>sand</i> & sea");
    EXPECT_EQ(state->updated[0].albumId, "id-Home");
    // An empty list shows that the browser asked for Trip's photos again after the update, as the
    // photo is now listed under Home.
    EXPECT_TRUE(browser->model()->photos().isEmpty()) << "moved away";
}

// Back sends nothing and leaves the new description with the browser's entry; Download and
// Delete hand the entry over and leave (a title that reads as a path only names the document);
// an emptied title goes as it is.
TEST_F(PicasaDetailsTest, BackKeepsChangesUnsentDownloadAndDeleteLeave)
{
    // The title is changed in the stub's own data before the browser opens, so the browser
    // receives it as it would any name from the service.
    PicasaEntry& listed = state->photos["https://picasa.test/feed/Trip"][0];
    listed.title = "../../beach.jpg";
    // The content is 10 bytes long, the size expected of the downloaded file further down.
    state->media.insert("https://picasa.test/media/beach.jpg", "jpeg bytes");
    PicasaViewController* browser = openTrip();
    PicasaPhotoDetailsViewController* details = openBeach(browser);
    ASSERT_NE(details, nullptr);
    details->setDescription("kept, not sent");
    details->cancel();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), browser);
    ASSERT_TRUE(settled(browser));
    // Joined into one text, the whole log can be searched with a single call for a word that
    // starts an entry.
    EXPECT_FALSE(state->log.join('\n').contains("UPDATE"));
    ASSERT_EQ(browser->model()->photos().size(), 1);
    EXPECT_EQ(browser->model()->photos()[0].summary, "kept, not sent");
    // Opened again from the row, the screen is filled from the browser's list. This shows that the
    // description was kept there and not only in the screen that closed.
    details = openBeach(browser);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->m_lbDescription()->text(), "kept, not sent");

    // Requests made so far are left out by remembering the length of the log. mid(before) then
    // holds only what the download caused.
    const qsizetype before = state->log.size();
    tapDetailsRow(details, "Download");
    EXPECT_EQ(nav->topViewController(), browser);
    ASSERT_TRUE(settled(browser));
    EXPECT_TRUE(state->log.mid(before).contains("FETCH https://picasa.test/media/beach.jpg"));
    EXPECT_TRUE(takeMessages().isEmpty());
    const QList<Attachment*> documents = librarytest::allDocuments(*context);
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents[0]->name(), "../../beach.jpg");
    const QFileInfo file(MyStringsExp::getFilePathForAttachment(*documents[0]));
    // The "../.." of the title must not lead out of the folder: the name of the document keeps it,
    // but the file itself lies directly in the documents directory.
    EXPECT_EQ(file.absolutePath(), QFileInfo(foundation::documentsDirectory()).absoluteFilePath());
    EXPECT_EQ(file.size(), 10);

    details = openBeach(browser);
    ASSERT_NE(details, nullptr);
    tapDetailsRow(details, "Delete");
    EXPECT_EQ(nav->topViewController(), browser);
    ASSERT_TRUE(settled(browser));
    // The last two entries are compared in order, since the feed must be asked for after the
    // deletion to show its result.
    EXPECT_EQ(state->log.mid(state->log.size() - 2),
              (QStringList{"DELETE ../../beach.jpg", "FEED https://picasa.test/feed/Trip"}))
        << "the album is listed again";

    // The stub still lists the photo after the deletion, so its row can be opened once more for
    // the last step.
    details = openBeach(browser);
    ASSERT_NE(details, nullptr);
    details->photoTitleTextField()->setText(QString());
    details->save();
    ASSERT_TRUE(settled(browser));
    // Back, Download and Delete came before this in the same test, so a count of one also shows
    // that none of them sent an update.
    ASSERT_EQ(state->updated.size(), 1);
    EXPECT_EQ(state->updated[0].title, QString()) << "an empty title is sent as it is";
}

// A video anywhere plays; otherwise the first content opens in the web previewer, with the
// account's authorisation only for the service's own server over TLS.
TEST_F(PicasaDetailsTest, PreviewPlaysAVideoOrOpensTheFirstContent)
{
    QList<ScreenRequest> asked;
    // Requests to open a screen are recorded here, and with no opener installed none is carried
    // out. The test can then look at the request without starting a web view.
    setScreenRequestObserverForTesting([&](const ScreenRequest& r) { asked << r; });
    installScreenOpener(nullptr);
    const foundation::HTTPHeaderFields signedIn{{"Authorization", "GoogleLogin auth=stub-token"}};
    // "played" is the address expected in the movie player and "opened" the one expected in the
    // web previewer; an empty address means that this one must not appear. In the last case both
    // are empty, as a video without an address does nothing. The type decides: video/mpeg4 is
    // played even behind a picture, but video/mp4 in second place is passed over and the picture
    // opens.
    const struct {
        const char* name;
        QList<clients::PicasaMedia> contents;
        QUrl played;
        QUrl opened;
        foundation::HTTPHeaderFields headers;
    } cases[] = {
        {"a video after a picture",
         {{QUrl("https://picasa.test/media/p.jpg"), "image/jpeg", 0, 0}, {QUrl("https://picasa.test/v.mp4"), "video/mpeg4", 0, 0}},
         QUrl("https://picasa.test/v.mp4"), {}, {}},
        {"a picture of the service",
         {{QUrl("https://picasa.test/media/p.jpg"), "image/jpeg", 0, 0}, {QUrl("https://picasa.test/q.mp4"), "video/mp4", 0, 0}},
         {}, QUrl("https://picasa.test/media/p.jpg"), signedIn},
        {"a picture in clear", {{QUrl("http://picasa.test/media/p.jpg"), "image/jpeg", 0, 0}}, {},
         QUrl("http://picasa.test/media/p.jpg"), {}},
        {"a picture elsewhere", {{QUrl("https://cdn.example.test/p.jpg"), "image/jpeg", 0, 0}}, {},
         QUrl("https://cdn.example.test/p.jpg"), {}},
        {"a video without an address", {{QUrl(), "video/mpeg4", 0, 0}}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        auto* details = new PicasaPhotoDetailsViewController;
        details->setPictures(noPictures);
        // The authorisation is asked of this service. The cases differ in where the picture lies:
        // https on picasa.test gets the header, while plain http or another host gets none.
        details->setService([this]() -> photos::PhotoService& { return service; });
        PicasaEntry entry = photo("p", 1, 1);
        entry.contents = c.contents;
        details->setPhoto(entry);
        push(details);
        tapDetailsRow(details, "Preview");
        // Where a screen is expected, this waits for the request. In the other cases the condition
        // holds at once, and the events handled next give a wrong request the chance to show up.
        ASSERT_TRUE(testsupport::waitUntil([&] { return c.opened.isEmpty() || !asked.isEmpty(); }));
        testsupport::processEvents();
        auto* player = qobject_cast<ui::MoviePlayerViewController*>(details->modalViewController());
        // Without a player the empty address stands for "nothing played", so one comparison serves
        // the cases with a video and those without.
        EXPECT_EQ(player ? player->moviePlayer()->contentURL() : QUrl(), c.played);
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(asked.isEmpty());
        } else {
            ASSERT_EQ(asked.size(), 1);
            EXPECT_EQ(asked[0].screen, LibraryScreen::GoogleWebViewController);
            ASSERT_TRUE(asked[0].urlRequest.has_value());
            EXPECT_EQ(asked[0].urlRequest->url, c.opened);
            EXPECT_EQ(asked[0].urlRequest->method, "GET");
            // The whole list is compared, so a header too many fails as well as a missing one.
            // This is what shows that the token stays away from other servers and from unencrypted
            // requests.
            EXPECT_EQ(asked[0].urlRequest->headers, c.headers);
        }
        // The player is a modal screen of the details screen, so it is dismissed before the
        // details screen is popped.
        if (player)
            details->dismissModalViewControllerAnimated(false);
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
        takeMessages();
    }
}

// An access the service names opens its segment, any other "All"; Save writes the segment's
// text back (so an unknown one goes as "all") with the name.
TEST_F(PicasaDetailsTest, AnAlbumsAccessOpensItsSegmentAndSaveWritesItBack)
{
    // The segments are private, protected, public and all, numbered from 0. "friends" and the
    // empty text match none of them and select 3, so Save writes "all" and the former value is
    // replaced.
    const struct {
        const char* access;
        int segment;
        const char* saved;
    } cases[] = {
        {"private", 0, "private"}, {"protected", 1, "protected"}, {"public", 2, "public"},
        {"all", 3, "all"},         {"friends", 3, "all"},         {"", 3, "all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.access);
        // A new recorder for each case, so that the count of one below refers to this case alone.
        AlbumCalls calls;
        PicasaEntry entry = album("Trip", 2, 3000, 3000);
        entry.access = c.access;
        auto* screen = new PicasaAlbumDetailsViewController;
        screen->setPictures(noPictures);
        screen->setAlbum(entry);
        screen->setDelegate(&calls);
        push(screen);
        EXPECT_EQ(screen->accessSegmControl()->selectedSegmentIndex(), c.segment);
        screen->albumNameTextField()->setText("Trip 2");
        screen->save();
        testsupport::processEvents();
        // Checked with ASSERT, because the lines below read element 0 and must not run on an empty
        // list.
        ASSERT_EQ(calls.updated.size(), 1);
        EXPECT_EQ(calls.updated[0].access, c.saved);
        EXPECT_EQ(calls.updated[0].title, "Trip 2");
        EXPECT_EQ(nav->topViewController(), list);
    }
}

TEST_F(PicasaDetailsTest, AnAlbumsEmptyNameStaysBackKeepsTheDescriptionDeleteLeaves)
{
    // Both screens of this test report to the same recorder, so its counts cover the whole test.
    AlbumCalls calls;
    auto* screen = new PicasaAlbumDetailsViewController;
    screen->setPictures(noPictures);
    screen->setAlbum(album("Trip", 2, 3000, 3000));
    screen->setDelegate(&calls);
    push(screen);
    screen->albumNameTextField()->setText(QString());
    // An empty name stops the save: an alert appears, the screen stays and the delegate hears
    // nothing. A photo's empty title, by contrast, is sent as it is.
    screen->save();
    testsupport::processEvents();
    EXPECT_EQ(librarytest::alertTitles(), QStringList{"Name is empty!"});
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_TRUE(calls.updated.isEmpty());
    takeMessages();

    // Name and description are both changed before Back. Only the description reaches the entry by
    // way of setDescription; the text in the field would be read by save() alone, so the title
    // stays "Trip".
    screen->albumNameTextField()->setText("Not saved");
    screen->setDescription("new words");
    screen->cancel();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), list);
    EXPECT_TRUE(calls.updated.isEmpty());
    // Back reports through albumChangedInPlace and not through updateAlbumNamed, which keeps a
    // local change apart from one meant for the service.
    ASSERT_EQ(calls.kept.size(), 1);
    EXPECT_EQ(calls.kept[0].summary, "new words");
    EXPECT_EQ(calls.kept[0].title, "Trip") << "the name goes only with Save";

    // The first screen has left the stack with its cancel, so Delete is tried on a new one with
    // the original entry.
    screen = new PicasaAlbumDetailsViewController;
    screen->setPictures(noPictures);
    screen->setAlbum(album("Trip", 2, 3000, 3000));
    screen->setDelegate(&calls);
    push(screen);
    tapDetailsRow(screen, "Delete");
    // The delegate has been called by the time the tap returns; no question to the user comes in
    // between.
    ASSERT_EQ(calls.deleted.size(), 1);
    EXPECT_EQ(calls.deleted[0].title, "Trip");
    EXPECT_EQ(nav->topViewController(), list);
}

// The browser opens the album's details from its picture, and an album changed there shows in
// its list at once.
TEST_F(PicasaDetailsTest, TheBrowserOpensAnAlbumsDetailsFromItsPicture)
{
    PicasaViewController* browser =
        photostest::openBrowser(*nav, context, account, [this]() -> photos::PhotoService& { return service; });
    browser->tableView()->layoutIfNeeded();
    // The position is kept and used again after Back, which works because a changed description
    // does not move the album in the list.
    const int trip = int(titles(browser->model()->albums()).indexOf("Trip"));
    auto* cell = qobject_cast<PicassaTableViewCell*>(browser->tableView()->cellForRowAtIndexPath({kAlbums, trip}));
    ASSERT_NE(cell, nullptr);
    // The tap goes to the picture inside the cell. Selecting the row instead would open the
    // album's photos.
    testsupport::tap(cell->m_docTypeImg());
    testsupport::processEvents();
    auto* details = qobject_cast<PicasaAlbumDetailsViewController*>(nav->topViewController());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->album().title, "Trip");
    details->setDescription("by the sea");
    // Back hands the changed album to the browser, which replaces its own entry. The log is then
    // searched for an update to show that the service was not told.
    details->cancel();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), browser);
    EXPECT_EQ(browser->model()->albums().at(trip).summary, "by the sea");
    EXPECT_FALSE(state->log.join('\n').contains("UPDATE"));
}

// One check mark at most, on the album the photo is in; a choice writes that album's id and
// goes back; Save and Back change nothing.
TEST_F(PicasaDetailsTest, ThePickersCheckMarkAndChoice)
{
    // Builds an album list in which title and id differ, "A" for the id "a". A picker that
    // compared the photo's album id with titles would set no mark and fail.
    const auto feedOf = [](const QStringList& ids) {
        PicasaFeed feed;
        for (const QString& id : ids) {
            PicasaEntry a = album(id.toUpper(), 1, 1, 1);
            a.gphotoId = id;
            feed.entries << a;
        }
        return feed;
    };
    // The cases cover an album in the list, one that is not in it, a photo without an album id,
    // and an empty list. The marks are compared as a whole row by row, so an extra one is noticed
    // too.
    const struct {
        QStringList albums;
        QString photoIn;
        QList<bool> marks;
    } cases[] = {
        {{"a", "b", "c"}, "b", {false, true, false}},
        {{"a", "b", "c"}, "x", {false, false, false}},
        {{"a", "b"}, "", {false, false}},
        {{}, "a", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.albums.join(',').toStdString() + " / " + c.photoIn.toStdString());
        // The entry is shared between test and picker, because the picker returns its choice by
        // writing albumId into it. The test therefore reads the result from its own pointer, even
        // after the picker has closed.
        auto entry = std::make_shared<PicasaEntry>(photo("p", 1, 1));
        entry->albumId = c.photoIn;
        auto* picker = new PicasaMoveToAlbumViewController;
        picker->setPhoto(entry);
        picker->setMUserAlbumFeed(feedOf(c.albums));
        push(picker);
        ui::TableView& table = *picker->tableView();
        QList<bool> marks;
        for (int row = 0; row < picker->tableViewNumberOfRowsInSection(table, 0); ++row)
            marks << (picker->tableViewCellForRowAtIndexPath(table, {0, row})->accessoryType() ==
                      ui::TableViewCellAccessoryType::Checkmark);
        EXPECT_EQ(marks, c.marks);
        // Save on the picker only leaves: the choice is made by tapping a row, so the album id
        // must be the same as before.
        picker->save();
        testsupport::processEvents();
        EXPECT_EQ(nav->topViewController(), list);
        EXPECT_EQ(entry->albumId, c.photoIn);
    }

    // The photo starts in "a", so that an unchanged id after Back and a changed one after a choice
    // can be told apart.
    auto entry = std::make_shared<PicasaEntry>(photo("p", 1, 1));
    entry->albumId = "a";
    auto* picker = new PicasaMoveToAlbumViewController;
    picker->setPhoto(entry);
    picker->setMUserAlbumFeed(feedOf({"a", "b", "c"}));
    push(picker);
    picker->cancel();
    testsupport::processEvents();
    EXPECT_EQ(entry->albumId, "a");
    // The first picker closed on Back, so a second one is opened on the same entry, which still
    // names "a".
    picker = new PicasaMoveToAlbumViewController;
    picker->setPhoto(entry);
    picker->setMUserAlbumFeed(feedOf({"a", "b", "c"}));
    push(picker);
    // Row 2 is the album with the id "c". Selecting it writes the id and closes the picker in one
    // step, with no Save needed.
    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), {0, 2});
    testsupport::processEvents();
    EXPECT_EQ(entry->albumId, "c");
    EXPECT_EQ(nav->topViewController(), list);
}
