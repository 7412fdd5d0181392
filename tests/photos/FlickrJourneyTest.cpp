// The Flickr screens against the fake service, through the client, as a user drives them: the
// sign-in in a real web view, the browser over HTTPS with its sets, lists, pictures, checks,
// downloads into the library and uploads from it, the edits the details screens ask for, and
// the failures each tell of.
#include "photos/FlickrAuthorizationViewController.h"
#include "photos/FlickrBrowserModel.h"
#include "photos/FlickrPhotoDetailsViewController.h"
#include "photos/FlickrSlidesShowViewController.h"
#include "photos/FlickrViewController.h"

#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/Notifications.h"
#include "remote/RemoteLibrary.h"
#include "platform/media/AssetsLibrary.h"
#include "platform/foundation/Paths.h"
#include "core/SettingsKeysServices.h"
#include "core/RegisteredSettings.h"
#include "platform/clients/FlickrAPI.h"
#include "platform/clients/FlickrSettings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"
#include "support/EventLoop.h"
#include "support/FakeFlickrService.h"
#include "support/LoopbackTls.h"
#include "support/StoreFixtures.h"
#include "support/Touch.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>

using testsupport::FakeFlickrService;
using testsupport::waitUntil;

namespace {

// The sections of the browser's table, as used in the index paths below. Sets, Recent and
// Interesting share the first section and photos fill the second, so a row number means nothing
// without its section.
constexpr int kSets = 0;
constexpr int kPhotos = 1;

// The fake service and the client context are both built from this key and secret, so the service
// can check the client's signatures. The secret and the token are also searched for in alert
// texts, so each has to be a string that would not turn up there by chance.
const QString kKey = QStringLiteral("journey-key");
const QString kSecret = QStringLiteral("journey-secret");
const QString kToken = QStringLiteral("tok-9f3e77");
const FakeFlickrService::User kUser{QStringLiteral("12037949754@N01"), QStringLiteral("bees"), QStringLiteral("Cal H")};

// Gives one title per photo in list order, an empty one where a photo has none, so an index into
// the result is also the photo's row. check() and the tests find rows that way.
QStringList titlesOf(const QVariantList& photos)
{
    QStringList out;
    for (const QVariant& photo : photos)
        out << photo.toMap().value("title").toString();
    return out;
}

// Each entry is an alert's title and message joined by "|", as in "No Files Selected.|". Reading
// takes the texts away: the loops over failures expect exactly one entry per round, so a test has
// to read them before it provokes the next alert.
QStringList messagesShown() { return librarytest::takeAlertTexts(); }

// The REST calls and uploads the service heard, in order, without the pictures the rows fetch.
QStringList callsHeard(const FakeFlickrService& fake)
{
    // Row pictures are fetched while the listings run and arrive in no fixed order among the
    // calls, so they are left out to let tests compare the whole list exactly. An upload has no
    // method name to show and is written as "upload".
    QStringList out;
    for (const FakeFlickrService::Request& request : fake.requests()) {
        if (request.kind == FakeFlickrService::Kind::Rest)
            out << request.method;
        else if (request.kind == FakeFlickrService::Kind::Upload)
            out << "upload";
    }
    return out;
}

// Keeps the order in which the requests came. Several callers take first() straight away, which
// needs a match to exist, so they use it for calls the step before must have made.
QList<FakeFlickrService::Request> heard(const FakeFlickrService& fake, const QString& method)
{
    QList<FakeFlickrService::Request> out;
    for (const FakeFlickrService::Request& request : fake.requests())
        if (request.method == method)
            out << request;
    return out;
}

// The standard-size pictures asked for (a download), not the rows' small squares.
int originalsFetched(const FakeFlickrService& fake)
{
    // Counts requests, not successes. With two photos checked and the first one refused the count
    // is 1, which is how the failure test sees that the second was not asked for.
    int n = 0;
    for (const FakeFlickrService::Request& request : fake.requests())
        if (request.kind == FakeFlickrService::Kind::Picture && !request.target.contains("_s.jpg"))
            ++n;
    return n;
}

// The service over HTTPS with an account of two own photos in two sets, and someone else's
// public photo among the interesting ones.
class FlickrJourney : public librarytest::ScreenStackTest {
protected:
    // The service has to be running before its certificate and addresses are read, and the context
    // needs all of them before a screen or model uses it. The name context here means the Flickr
    // client's context, which hides the store context of the same name in the base class.
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        ASSERT_TRUE(fake.start());
        trust = std::make_unique<testsupport::TrustedCertificate>(fake.certificate());
        context.setRestAddress(fake.restAddress());
        context.setUploadAddress(fake.uploadAddress());
        context.setStaticAddress(fake.staticAddress());
        context.setAuthToken(kToken);
        fake.addToken(kToken, kUser);
        // The two permission numbers are there to be kept: the edits test changes this photo's
        // visibility several times and expects 3 and 2 each time. Beach is added before Dunes, yet
        // the tests expect the own photos listed as Dunes, then Beach.
        beach = fake.addPhoto({.owner = kUser.nsid, .title = "Beach", .isPublic = true, .isFriend = false,
                               .isFamily = true, .permComment = 3, .permAddMeta = 2});
        // Its pictures on the static host itself, not on a farm's.
        dunes = fake.addPhoto({.owner = kUser.nsid, .title = "Dunes", .farm = "", .isPublic = false, .isFriend = true});
        // Belongs to another account, so it is missing from the own photos and shows up under
        // Interesting, where its row may not be swiped away.
        bridge = fake.addPhoto({.owner = "99@N07", .title = "Bridge", .interesting = true});
        // Dunes is in both sets and is the only photo in Solo. That gives one set whose listing
        // holds a single photo, and lets a deletion be asked for from inside the other set.
        trip = fake.addPhotoset({.owner = kUser.nsid, .title = "Trip", .photos = {beach, dunes}});
        solo = fake.addPhotoset({.owner = kUser.nsid, .title = "Solo", .photos = {dunes}});
    }
    void TearDown() override
    {
        // A test that stops at a failed assertion can leave its alert up. Button 0 closes each
        // without animation, so none is still on screen when the base class takes the screens
        // down.
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        ScreenStackTest::TearDown();
    }

    // Waits until the model has no work left and the busy alert has gone, and returns false if
    // that takes more than 30 seconds. Tests go through this before reading rows, titles or
    // alerts, which change as replies arrive.
    bool settled(FlickrViewController* screen)
    {
        return waitUntil(
            [&] {
                // A screen without a model yet counts as still busy, so the wait may begin right
                // after the push.
                if (!screen->model() || !screen->model()->isIdle())
                    return false;
                // Only the busy alert is waited for, and it is known by its message. Error alerts
                // may stay up, since messagesShown() reads them afterwards; waiting for those as
                // well would run into the time limit.
                for (ui::AlertView* alert : librarytest::alertsOnScreen())
                    if (alert->message() == QLatin1String("Please wait..."))
                        return false;
                return true;
            },
            std::chrono::seconds(30));
    }
    // Runs the given setup before the push, because a screen with uploads turned on starts sending
    // as part of opening. The result of the wait is checked with EXPECT, not ASSERT, because a
    // fatal assertion cannot be used in a function that returns a value.
    FlickrViewController* open(const std::function<void(FlickrViewController&)>& set = {})
    {
        // The screen gets its contexts and user id through functions. The second one spells out
        // its reference return type: without it the lambda would return a copy, and the screen
        // would not work on the fixture's own context.
        auto* screen = new FlickrViewController([this] { return context_(); },
                                                [this]() -> clients::FlickrAPIContext& { return context; },
                                                [] { return kUser.nsid; });
        if (set)
            set(*screen);
        nav->pushViewController(screen, false);
        EXPECT_TRUE(settled(screen));
        return screen;
    }
    // Reaches the store context, which the Flickr context member of this class hides.
    store::ManagedObjectContext* context_() const { return ScreenStackTest::context; }
    // Asks the screen's own table methods for the count and the cells, not the table for what it
    // has laid out, so rows that would need scrolling are read too.
    QStringList setRows(FlickrViewController* screen)
    {
        QStringList out;
        ui::TableView& table = *screen->tableView();
        for (int row = 0; row < screen->tableViewNumberOfRowsInSection(table, kSets); ++row)
            out << screen->tableViewCellForRowAtIndexPath(table, {kSets, row})->textLabel()->text();
        return out;
    }
    // Every photo row shows its picture (none is still being fetched).
    bool picturesShown(FlickrViewController* screen)
    {
        // A row without a cell counts as not ready, and so does a list without rows; otherwise an
        // empty table would pass at once. A stopped indicator says the fetch has ended, not that
        // the picture is the right one.
        return waitUntil([&] {
            const int rows = screen->tableViewNumberOfRowsInSection(*screen->tableView(), kPhotos);
            for (int row = 0; row < rows; ++row) {
                auto* cell = qobject_cast<FlickrTableViewCell*>(screen->tableView()->cellForRowAtIndexPath({kPhotos, row}));
                if (!cell || cell->m_actIndLoadImage()->isAnimating())
                    return false;
            }
            return rows > 0;
        });
    }
    // Taps a row that loads a list and waits for the reply. A failed ASSERT here leaves this
    // helper only; the test records the failure and goes on. Taps that open another screen call
    // the table method directly instead.
    void select(FlickrViewController* screen, int section, int row)
    {
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {section, row});
        ASSERT_TRUE(settled(screen));
    }
    // Looks the row up by title, so tests need not know where the listing puts a photo. The first
    // match wins, so titles in a list have to differ. A missing title gives -1 and stops before
    // any tap.
    void check(FlickrViewController* screen, const QString& title)
    {
        const int row = int(titlesOf(screen->model()->photos()).indexOf(title));
        ASSERT_GE(row, 0) << qPrintable(title);
        screen->tableViewAccessoryButtonTappedForRowWithIndexPath(*screen->tableView(), {kPhotos, row});
    }

    // Members are destroyed in reverse order, so the context and the trusted certificate go before
    // the service they point to.
    FakeFlickrService fake{kKey, kSecret, FakeFlickrService::Transport::Https};
    std::unique_ptr<testsupport::TrustedCertificate> trust;
    clients::FlickrAPIContext context{kKey, kSecret};
    QString beach, dunes, bridge, trip, solo;
};

} // namespace

TEST_F(FlickrJourney, SetsListsPicturesAndCheckedPhotosBroughtIntoTheLibrary)
{
    // The folder is saved first and given to the screen before it opens; the documents downloaded
    // further down are expected to land in it.
    Folder* into = librarytest::makeFolder(*ScreenStackTest::context, "Flickr");
    ASSERT_TRUE(ScreenStackTest::context->save());
    FlickrViewController* screen = open([&](FlickrViewController& s) { s.setFolder(into); });
    EXPECT_TRUE(messagesShown().isEmpty());
    // Opening a screen costs exactly two REST calls, first the own photos and then the sets.
    EXPECT_EQ(callsHeard(fake), (QStringList{"flickr.photos.search", "flickr.photosets.getList"}));
    EXPECT_EQ(heard(fake, "flickr.photos.search").first().arguments.value("user_id"), kUser.nsid);
    EXPECT_EQ(titlesOf(screen->model()->photos()), (QStringList{"Dunes", "Beach"}));
    // These rows give the numbers used below: 0 opens Trip, 1 opens Solo and 3 opens Interesting.
    // Once one of them is open, row 0 leads back to the own photos.
    EXPECT_EQ(setRows(screen), (QStringList{"Trip (2)", "Solo (1)", "Recent (500)", "Interesting (500)"}));

    // The rows' pictures arrive from the farm's host and from the static one alike.
    ASSERT_TRUE(picturesShown(screen));

    // A set of one photo: one row, the ".." row above, its title; Check All checks that one.
    select(screen, kSets, 1);
    EXPECT_EQ(screen->m_titleLabel()->text(), "Solo");
    EXPECT_EQ(setRows(screen), QStringList{".."});
    EXPECT_EQ(titlesOf(screen->model()->photos()), QStringList{"Dunes"});
    screen->flickrSelectAll();
    EXPECT_EQ(titlesOf(screen->model()->arrayFilesToGet()), QStringList{"Dunes"});
    // Checks outlive the list they were made in, as the download from two lists below relies on.
    // Without this Dunes would stay checked and come down as a third picture.
    screen->flickrUnSelectAll();
    select(screen, kSets, 0);
    EXPECT_EQ(screen->m_titleLabel()->text(), "Flickr");
    EXPECT_EQ(titlesOf(screen->model()->photos()), (QStringList{"Dunes", "Beach"}));

    // A photo checked in "Interesting" and one checked in a set come down together.
    select(screen, kSets, 3);
    EXPECT_EQ(screen->m_titleLabel()->text(), "Interesting");
    EXPECT_FALSE(screen->tableViewCanEditRowAtIndexPath(*screen->tableView(), {kPhotos, 0}));
    check(screen, "Bridge");
    // Two taps on the same row do two things: the first leaves Interesting for the own photos, the
    // second opens Trip, which is row 0 again by then.
    select(screen, kSets, 0);
    select(screen, kSets, 0);
    EXPECT_EQ(screen->m_titleLabel()->text(), "Trip");
    check(screen, "Beach");
    // The queue follows the order of checking, Bridge before Beach, although the two come from
    // different lists.
    EXPECT_EQ(titlesOf(screen->model()->arrayFilesToGet()), (QStringList{"Bridge", "Beach"}));
    fake.clearLog();
    screen->flickrDownloadSelected();
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(messagesShown().isEmpty());
    EXPECT_EQ(originalsFetched(fake), 2);
    QStringList documents;
    for (const Attachment* document : librarytest::allDocuments(*ScreenStackTest::context)) {
        documents << document->name() + "." + document->ext();
        EXPECT_EQ(document->folder(), into);
        EXPECT_FALSE(document->checked());
        QFile file(MyStringsExp::getFilePathForAttachment(*document));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Compared inside EXPECT_TRUE so that a mismatch does not print the bytes of both
        // pictures. The document's name picks which photo's picture to expect.
        EXPECT_TRUE(file.readAll() == fake.picture(document->name() == "Beach" ? beach : bridge, QString()));
    }
    // Sorted because the order in which the store returns documents is not part of what is tested.
    documents.sort();
    EXPECT_EQ(documents, (QStringList{"Beach.jpg", "Bridge.jpg"}));
    EXPECT_EQ(titlesOf(screen->model()->arrayFilesToGet()), (QStringList{"Bridge", "Beach"})) << "downloading keeps the checks";

    // Swiping a photo of a set away deletes that photo, its id taken from the set's list.
    const int row = int(titlesOf(screen->model()->photos()).indexOf("Dunes"));
    // Own photos can be swiped away even while a set is showing, unlike the row in Interesting
    // checked above.
    ASSERT_TRUE(screen->tableViewCanEditRowAtIndexPath(*screen->tableView(), {kPhotos, row}));
    screen->tableViewCommitEditingStyle(*screen->tableView(), ui::TableViewCellEditingStyle::Delete, {kPhotos, row});
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(messagesShown().isEmpty());
    EXPECT_FALSE(fake.photo(dunes));
    // The deletion ends in the own photos rather than in Trip, read again without Dunes.
    EXPECT_EQ(screen->m_titleLabel()->text(), "Flickr");
    EXPECT_EQ(titlesOf(screen->model()->photos()), QStringList{"Beach"});
}

// A row of "Interesting" and a picture's button anywhere show the list from that photo; a row
// of the own photos or of a set opens its details instead.
TEST_F(FlickrJourney, TheSlideShowOpensFromTheRowsAndPicturesThatShowIt)
{
    FlickrViewController* screen = open();
    // Checks that the slide show on top stands at the given position of the browser's own list and
    // shows the right picture, then closes it, so the browser is on top for the next step. ASSERT
    // leaves only this lambda, which is why the callers wrap it in ASSERT_NO_FATAL_FAILURE.
    const auto showOnTop = [&](int index, bool isPhotoset, const QString& id) {
        auto* show = qobject_cast<FlickrSlidesShowViewController*>(nav->topViewController());
        ASSERT_NE(show, nullptr);
        EXPECT_EQ(show->m_indexPath(), index);
        EXPECT_EQ(show->isPhotoset(), isPhotoset);
        EXPECT_EQ(show->photosDictionary(), screen->model()->photosDictionary());
        EXPECT_TRUE(show->photosSetsDictionary().isEmpty());
        // The picture is recognised by its dimensions, decoded from the very bytes the service
        // sends. An undecodable picture would have an empty size, which a view with no picture yet
        // might match, so that is ruled out first.
        const QSize size = QImage::fromData(fake.picture(id, QString())).size();
        ASSERT_FALSE(size.isEmpty());
        EXPECT_TRUE(waitUntil([&] { return !show->isFetching() && show->m_imageView()->image().size() == QSizeF(size); }));
        show->cancelAction();
        testsupport::processEvents();
        EXPECT_EQ(nav->topViewController(), screen);
    };

    select(screen, kSets, 3);
    ASSERT_EQ(screen->m_titleLabel()->text(), "Interesting");
    const int bridgeRow = int(titlesOf(screen->model()->photos()).indexOf("Bridge"));
    ASSERT_GE(bridgeRow, 0);
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {kPhotos, bridgeRow});
    testsupport::processEvents();
    ASSERT_NO_FATAL_FAILURE(showOnTop(bridgeRow, false, bridge));

    select(screen, kSets, 0);
    select(screen, kSets, 0);
    ASSERT_EQ(screen->m_titleLabel()->text(), "Trip");
    ASSERT_TRUE(picturesShown(screen));
    const int dunesRow = int(titlesOf(screen->model()->photos()).indexOf("Dunes"));
    ASSERT_GE(dunesRow, 0);
    auto* cell = qobject_cast<FlickrTableViewCell*>(screen->tableView()->cellForRowAtIndexPath({kPhotos, dunesRow}));
    ASSERT_NE(cell, nullptr);
    // Tapping the picture opens the slide show even inside a set, where tapping the row opens the
    // details, as the step after this checks.
    testsupport::tap(cell->m_docTypeImg());
    testsupport::processEvents();
    ASSERT_NO_FATAL_FAILURE(showOnTop(dunesRow, true, dunes));

    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {kPhotos, dunesRow});
    testsupport::processEvents();
    EXPECT_NE(qobject_cast<FlickrPhotoDetailsViewController*>(nav->topViewController()), nullptr);
    EXPECT_TRUE(messagesShown().isEmpty());
}

TEST_F(FlickrJourney, TheCheckedPicturesGoUpInTheirOrderTitledAndPrivate)
{
    LibraryNames names = LibraryNames::fromRecords({}, {});
    store::ManagedObjectContext& store = *ScreenStackTest::context;
    struct Made {
        const char* name;
        const char* ext;
        qint64 orderedBy;
        bool checked;
    };
    // Made out of order, so only sorting by orderedBy gives First, Second, Third. Notes is checked
    // and shares number 1 with Second but is a pdf, and Left is a png that is not checked: one is
    // left out for its kind, the other for its missing check.
    const Made made[] = {
        {"Third", "gif", 2, true}, {"First", "png", 0, true}, {"Notes", "pdf", 1, true},
        {"Second", "jpg", 1, true}, {"Left", "png", 3, false},
    };
    QMap<QString, QByteArray> bytes;
    for (const Made& m : made) {
        // Each file gets its own content: First is 4096 times "F", Second 4097 times "S", Third
        // 4098 times "T". Bytes sent under another file's title would therefore differ in both
        // length and content.
        bytes[m.name] = QByteArray(4096 + int(m.orderedBy), m.name[0]);
        Attachment* document = librarytest::makeDocument(store, names, m.name, m.ext, nullptr, bytes[m.name]);
        document->setOrderedBy(m.orderedBy);
        document->setChecked(m.checked);
    }
    ASSERT_TRUE(store.save());

    // Browsing with a document given sends nothing.
    FlickrViewController* screen = open([&](FlickrViewController& s) {
        s.setAttachment(librarytest::allDocuments(store).first());
    });
    // A document handed over is not enough to start an upload; setIsUploadAvailable() has to be
    // set as well, as it is below.
    EXPECT_EQ(fake.requestCount(FakeFlickrService::Kind::Upload), 0);
    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();

    fake.clearLog();
    screen = open([](FlickrViewController& s) { s.setIsUploadAvailable(true); });
    EXPECT_TRUE(messagesShown().isEmpty());
    // Each upload is followed by its own setMeta before the next file starts, and the two listing
    // calls come once, after the last file. Three files make 3 × 2 + 2 = 8 calls.
    EXPECT_EQ(callsHeard(fake), (QStringList{"upload", "flickr.photos.setMeta", "upload", "flickr.photos.setMeta", "upload",
                                             "flickr.photos.setMeta", "flickr.photos.search", "flickr.photosets.getList"}));
    QStringList sent;
    for (const FakeFlickrService::Photo& photo : fake.photos()) {
        // The photos made by the fixture were not uploaded and have no file name, so this leaves
        // just the ones the screen sent.
        if (photo.fileName.isEmpty())
            continue;
        sent << photo.fileName + "|" + photo.mimeType + "|" + photo.title;
        EXPECT_EQ(photo.description, "Uploaded by Tessadrive");
        EXPECT_FALSE(photo.isPublic);
        // The sent bytes are looked up by title, which works because the title is the document's
        // name without its extension. A wrong title would find nothing and fail here too.
        EXPECT_TRUE(fake.uploadedBytes(photo.id) == bytes.value(photo.title)) << qPrintable(photo.title);
    }
    EXPECT_EQ(sent, (QStringList{"First.png|image/png|First", "Second.jpg|image/jpeg|Second", "Third.gif|image/gif|Third"}));
    EXPECT_EQ(screen->m_titleLabel()->text(), "Flickr");
    EXPECT_TRUE(titlesOf(screen->model()->photos()).contains("Second")) << "the own photos, listed after";
}

TEST_F(FlickrJourney, FailuresSayWhatFailedAndGoNoFurther)
{
    // A refused or unreadable listing tells of it and leaves the list as it was; no message
    // carries the token or the secret.
    FlickrViewController* screen = open();
    ASSERT_TRUE(messagesShown().isEmpty());
    const QStringList shownBefore = titlesOf(screen->model()->photos());
    ASSERT_EQ(shownBefore, (QStringList{"Dunes", "Beach"}));
    const struct {
        FakeFlickrService::Failure failure;
        const char* said;
    } listings[] = {
        {FakeFlickrService::Failure::InvalidToken, "Invalid auth token"},
        {FakeFlickrService::Failure::NoStat, ""},
        {FakeFlickrService::Failure::Html, ""},
        {FakeFlickrService::Failure::Malformed, ""},
        {FakeFlickrService::Failure::ServerError, "500"},
    };
    for (const auto& c : listings) {
        SCOPED_TRACE(int(c.failure));
        // On the listing itself, not on a row picture still on its way.
        fake.failNext(c.failure, FakeFlickrService::Kind::Rest);
        // Reads the own photos again on the same screen. The failure is used up by this round, so
        // the next one starts with a service that answers normally.
        screen->getAlbumClicked();
        ASSERT_TRUE(settled(screen));
        const QStringList shown = messagesShown();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.first().startsWith("API Failed|")) << qPrintable(shown.first());
        EXPECT_GT(shown.first().size(), QString("API Failed|").size() + 5) << "with what went wrong";
        EXPECT_TRUE(shown.first().contains(c.said)) << qPrintable(shown.first());
        EXPECT_FALSE(shown.first().contains(kToken));
        EXPECT_FALSE(shown.first().contains(kSecret));
        // The old list has to survive the failed reading, so it may be replaced only once a good
        // reply is there.
        EXPECT_EQ(titlesOf(screen->model()->photos()), shownBefore);
    }

    // A picture refused or broken off halfway: the alert names the photo, no document is made
    // and nothing is fetched after it.
    ASSERT_TRUE(picturesShown(screen));
    screen->flickrSelectAll();
    ASSERT_EQ(screen->model()->arrayFilesToGet().size(), 2);
    for (const auto failure : {FakeFlickrService::Failure::ServerError, FakeFlickrService::Failure::Drop}) {
        SCOPED_TRACE(int(failure));
        fake.clearLog();
        // The rows' pictures were waited for above; one still on its way could take this failure
        // in place of the download. The checks are set once for both rounds because a failed
        // download keeps them.
        fake.failNext(failure, FakeFlickrService::Kind::Picture);
        screen->flickrDownloadSelected();
        ASSERT_TRUE(settled(screen));
        const QStringList shown = messagesShown();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.first().startsWith("Tessadrive|Error! \u201CDunes\u201D")) << qPrintable(shown.first());
        // Both photos are checked and Dunes is first in the queue. Its failure ends the download,
        // so Beach is not asked for: one request, not two.
        EXPECT_EQ(originalsFetched(fake), 1);
        EXPECT_TRUE(librarytest::allDocuments(*ScreenStackTest::context).isEmpty());
    }
    // Looked at after both rounds, the second of which breaks off in the middle of a picture, so a
    // half-written file would show up here.
    EXPECT_EQ(librarytest::libraryEntries(), QStringList{}) << "no part of a picture stays";

    // Nothing checked: nothing to bring down.
    screen->flickrUnSelectAll();
    screen->flickrDownloadSelected();
    EXPECT_EQ(messagesShown(), QStringList{"No Files Selected.|"});
    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();

    // A refused upload stops the queue where it is.
    LibraryNames names = LibraryNames::fromRecords({}, {});
    // Two files wait, and only the first attempt reaches the service: no setMeta for the refused
    // file, no second upload and no listing afterwards.
    for (const char* name : {"One", "Two"})
        librarytest::makeDocument(*ScreenStackTest::context, names, name, "png", nullptr, "picture")->setChecked(true);
    ASSERT_TRUE(ScreenStackTest::context->save());
    fake.clearLog();
    fake.failNext(FakeFlickrService::Failure::ServerError, FakeFlickrService::Kind::Upload);
    open([](FlickrViewController& s) { s.setIsUploadAvailable(true); });
    const QStringList shown = messagesShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith("API Failed|")) << qPrintable(shown.first());
    EXPECT_EQ(callsHeard(fake), QStringList{"upload"});
}

TEST_F(FlickrJourney, PhotosOfTheAlbumsGoUpAsPhotoAndOneAloneByItsDate)
{
    const QString pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
    // QImage::save() picks the format from the file's suffix, so this makes a real PNG and a real
    // JPEG. They have to be on disk before savedPhotos() is asked.
    for (const auto& [name, colour] : {std::pair{"red.png", Qt::red}, std::pair{"blue.jpg", Qt::blue}}) {
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(pictures + "/" + name));
    }
    const QList<media::Asset> assets = librarytest::savedPhotos();
    ASSERT_EQ(assets.size(), 2);
    // Lists the uploads of the whole test, not of one screen, which is why the second half looks
    // at the last entry only.
    const auto sent = [this] {
        QStringList out;
        for (const FakeFlickrService::Photo& photo : fake.photos())
            if (!photo.fileName.isEmpty())
                out << photo.fileName + "|" + photo.title;
        return out;
    };

    // The screen is given a pointer to this selection, so it is declared in the test's own scope,
    // where it outlives the screen.
    const AlbumSelection selection{assets.at(0), assets.at(1)};
    open([&](FlickrViewController& s) {
        s.setIsUploadAvailable(true);
        s.setArraySelectedPhotos(&selection);
    });
    EXPECT_TRUE(messagesShown().isEmpty());
    QStringList expected;
    // The expected names come from the same function that names uploads, in the selection's order,
    // so the test does not depend on how an asset's name is formed. The title is "Photo" for each
    // of them.
    for (const media::Asset& asset : assets)
        expected << remote::uploadItemFor(asset).remoteName + "|Photo";
    EXPECT_EQ(sent(), expected);
    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();

    open([&](FlickrViewController& s) {
        s.setIsUploadAvailable(true);
        s.setPhotoEntry(assets.at(0));
    });
    EXPECT_TRUE(messagesShown().isEmpty());
    // A photo sent alone is titled with its date text instead of "Photo".
    const QString dated = MyStringsExp::dateAsStringFor(assets.at(0));
    ASSERT_FALSE(dated.isEmpty());
    EXPECT_EQ(sent().last(), remote::uploadItemFor(assets.at(0)).remoteName + "|" + dated);
}

TEST_F(FlickrJourney, OutsideWordsOnlyNameThingsAndReachTheServiceIntact)
{
    const QString odd = fake.addPhoto({.owner = kUser.nsid, .title = "../up/and away"});
    FlickrViewController* screen = open();
    check(screen, "../up/and away");
    screen->flickrDownloadSelected();
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(messagesShown().isEmpty());
    const QList<Attachment*> documents = librarytest::allDocuments(*ScreenStackTest::context);
    ASSERT_EQ(documents.size(), 1);
    // The title is kept word for word as the document's name, while the file itself sits directly
    // in the documents folder. Had the title been used as a path, its "../" would have put the
    // file beside that folder.
    EXPECT_EQ(documents.first()->name(), "../up/and away");
    const QFileInfo file(MyStringsExp::getFilePathForAttachment(*documents.first()));
    EXPECT_EQ(file.absolutePath(), QFileInfo(foundation::documentsDirectory()).absoluteFilePath());
    EXPECT_TRUE(file.isFile());
    EXPECT_FALSE(QFileInfo::exists(foundation::documentsDirectory() + "/../up"));
    Q_UNUSED(odd);

    // A search's words go as they were typed, signed with them.
    fake.clearLog();
    // Characters that have to be escaped on the way: a bare "&" would end the argument early, and
    // the accented and Chinese letters need an agreed encoding. The service must read back the
    // same words and find the signature right for them.
    const QString words = QStringLiteral("sea & sand, \u00e9t\u00e9 \u6d77");
    ASSERT_TRUE(screen->model()->tagSearch(words));
    ASSERT_TRUE(settled(screen));
    const QList<FakeFlickrService::Request> search = heard(fake, "flickr.photos.search");
    ASSERT_EQ(search.size(), 1);
    EXPECT_EQ(search.first().arguments.value("tags"), words);
    EXPECT_TRUE(search.first().signatureValid);
    EXPECT_TRUE(messagesShown().isEmpty());
}

// The browser's rules against the service without the screen, where what the busy alert says
// between the calls is read from the model.
class FlickrEdits : public FlickrJourney {
protected:
    // Records what the model says, in order, with a prefix for the kind: "bar:" for a busy text
    // with a progress bar, "title:" for a change to the busy alert, then "failed:" and "alert:".
    // The first listing is done and its traces cleared here, so each test starts with the sets
    // known and both logs empty.
    void SetUp() override
    {
        FlickrJourney::SetUp();
        model = std::make_unique<photos::FlickrBrowserModel>(context, [] { return kUser.nsid; });
        QObject::connect(model.get(), &photos::FlickrBrowserModel::busy, [this](const QString& text, bool bar) {
            said << (bar ? "bar:" : "") + text;
        });
        QObject::connect(model.get(), &photos::FlickrBrowserModel::busyTitle, [this](const QString& text) { said << "title:" + text; });
        QObject::connect(model.get(), &photos::FlickrBrowserModel::apiFailed, [this](const QString& text) { said << "failed:" + text; });
        QObject::connect(model.get(), &photos::FlickrBrowserModel::alert,
                         [this](const QString& title, const QString& text) { said << "alert:" + title + " " + text; });
        model->getAlbumClicked();
        ASSERT_TRUE(idle());
        said.clear();
        fake.clearLog();
    }
    bool idle()
    {
        return waitUntil([&] { return model->isIdle(); }, std::chrono::seconds(30));
    }

    std::unique_ptr<photos::FlickrBrowserModel> model;
    QStringList said;
};

TEST_F(FlickrEdits, APhotosChangesSendWhatWasAskedAndKeepWhoMayComment)
{
    // One call to setMetaAndPermForPhoto: the three visibility switches, then whether the title
    // and the visibility are to be sent at all, then the calls and busy texts expected. The cases
    // run on the same photo, each starting from what the one before left.
    struct Case {
        const char* what;
        bool isPublic, isFriend, isFamily, meta, perms;
        QStringList calls;
        QStringList said;
    };
    const QStringList listing{"flickr.photos.search", "flickr.photosets.getList"};
    // A title change goes before the permissions, and getPerms goes before setPerms, so that who
    // may comment is known when the new visibility is sent. "Updating Permissions" is said only
    // when a title change came first; visibility alone keeps "Updating Photo" throughout.
    const Case cases[] = {
        {"visibility only", false, true, false, false, true,
         QStringList{"flickr.photos.getPerms", "flickr.photos.setPerms"} + listing,
         {"Updating Photo", "Getting Photos"}},
        {"title and visibility", true, false, true, true, true,
         QStringList{"flickr.photos.setMeta", "flickr.photos.getPerms", "flickr.photos.setPerms"} + listing,
         {"Updating Photo", "Updating Permissions", "Getting Photos"}},
        {"all switched off", false, false, false, false, true,
         QStringList{"flickr.photos.getPerms", "flickr.photos.setPerms"} + listing,
         {"Updating Photo", "Getting Photos"}},
        {"title only", true, false, true, true, false, QStringList{"flickr.photos.setMeta"} + listing,
         {"Updating Photo", "Getting Photos"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.clearLog();
        said.clear();
        // The title names the case, so one left over from an earlier round would not match.
        model->setMetaAndPermForPhoto(beach, QStringLiteral("Beach, %1").arg(c.what), "sand", c.isPublic, c.isFriend,
                                      c.isFamily, c.meta, c.perms);
        ASSERT_TRUE(idle());
        EXPECT_EQ(callsHeard(fake), c.calls);
        EXPECT_EQ(said, c.said);
        const std::optional<FakeFlickrService::Photo> photo = fake.photo(beach);
        ASSERT_TRUE(photo);
        if (c.perms) {
            // Switches that are off have to be sent as "0", not left out, which the case with all
            // of them off shows.
            const QMap<QString, QString> sent = heard(fake, "flickr.photos.setPerms").first().arguments;
            EXPECT_EQ(sent.value("is_public"), c.isPublic ? "1" : "0");
            EXPECT_EQ(sent.value("is_friend"), c.isFriend ? "1" : "0");
            EXPECT_EQ(sent.value("is_family"), c.isFamily ? "1" : "0");
            EXPECT_EQ(photo->isPublic, c.isPublic);
            EXPECT_EQ(photo->isFriend, c.isFriend);
            EXPECT_EQ(photo->isFamily, c.isFamily);
        }
        if (c.meta) {
            EXPECT_EQ(photo->title, QStringLiteral("Beach, %1").arg(c.what));
        }
        // Who may comment and add notes stays as the owner set it.
        EXPECT_EQ(photo->permComment, 3);
        EXPECT_EQ(photo->permAddMeta, 2);
        // -1 means that no set is open and the own photos are listed.
        EXPECT_EQ(model->selectedSet(), -1);
    }

    // A failed title change sends no permissions.
    fake.clearLog();
    said.clear();
    fake.failNext(FakeFlickrService::Failure::ServerError);
    model->setMetaAndPermForPhoto(beach, "Again", "", false, false, false, true, true);
    ASSERT_TRUE(idle());
    // The refused setMeta ends the whole change: no getPerms, no setPerms and no new listing. The
    // two entries in the log are the busy text and the failure.
    EXPECT_EQ(callsHeard(fake), QStringList{"flickr.photos.setMeta"});
    ASSERT_EQ(said.size(), 2);
    EXPECT_TRUE(said.last().startsWith("failed:")) << qPrintable(said.last());
}

TEST_F(FlickrEdits, SetEditsEndWithTheOwnPhotosListed)
{
    // Added while a set shows: the own photos come back, titled "Flickr".
    model->openSetRow(1);
    ASSERT_TRUE(idle());
    EXPECT_EQ(model->listTitle(), "Solo");
    model->addPhotoToSet(solo, beach);
    ASSERT_TRUE(idle());
    EXPECT_EQ(model->selectedSet(), -1);
    EXPECT_EQ(model->listTitle(), "Flickr");
    EXPECT_FALSE(model->isPhotoset());
    // Solo held only Dunes; the added photo goes to the end.
    EXPECT_EQ(fake.photoset(solo)->photos, (QStringList{dunes, beach}));

    model->createPhotoSet(dunes, "Desert", "sand and sky");
    ASSERT_TRUE(idle());
    const QList<FakeFlickrService::Photoset> sets = fake.photosets();
    // Trip and Solo from the fixture, and the new set last.
    ASSERT_EQ(sets.size(), 3);
    EXPECT_EQ(sets.last().title, "Desert");
    EXPECT_EQ(sets.last().primary, dunes);
    EXPECT_EQ(heard(fake, "flickr.photosets.create").first().arguments.value("primary_photo_id"), dunes);

    model->updatePhotoSet(trip, "Holiday", "by the sea");
    ASSERT_TRUE(idle());
    EXPECT_EQ(fake.photoset(trip)->title, "Holiday");
    model->removePhotoFromSet(trip, dunes);
    ASSERT_TRUE(idle());
    EXPECT_EQ(fake.photoset(trip)->photos, QStringList{beach});
    // Nine entries: one for opening Solo, then two for each of the four edits, its own text and
    // the reading of the own photos that follows.
    EXPECT_EQ(said, (QStringList{"Getting Photos", "Moving Photo", "Getting Photos", "Creating Set", "Getting Photos",
                                 "Updating Set", "Getting Photos", "Removing Photo", "Getting Photos"}));
    const QStringList reads{"flickr.photos.search", "flickr.photosets.getList", "flickr.photosets.getPhotos"};
    // The log still holds the four edits and the readings between them. Whatever is not one of the
    // three reads is taken to change something and has to be a POST.
    for (const FakeFlickrService::Request& request : fake.requests()) {
        if (request.kind == FakeFlickrService::Kind::Rest && !reads.contains(request.method)) {
            EXPECT_EQ(request.httpMethod, "POST") << qPrintable(request.method);
        }
    }
    // The tag search: an empty field sends nothing.
    fake.clearLog();
    EXPECT_FALSE(model->tagSearch(QString()));
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(FlickrEdits, AnUploadListCountsItsFilesAndTitlesEachAsGiven)
{
    QTemporaryDir dir;
    QList<photos::FlickrUploadItem> items;
    for (const char* name : {"a.png", "b.jpg", "c.gif"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture");
        // Closed before the upload so that the bytes are on disk when the model reads the file.
        file.close();
        items << photos::FlickrUploadItem{remote::UploadItem{name, file.fileName(), {}, {}}, "Photo"};
    }
    model->startUpload(items, false);
    ASSERT_TRUE(idle());
    // The busy alert is put up once, for the first file; the second and third only change its
    // title. That is why just the first entry has no prefix.
    EXPECT_EQ(said, (QStringList{"Uploading file 1 of 3 a.png", "title:Uploading file 2 of 3 b.jpg",
                                 "title:Uploading file 3 of 3 c.gif", "Getting Photos"}));
    // Adds 1 for each photo that has both the title and a file name, so the fixture's own photos
    // do not count.
    int titledPhoto = 0;
    for (const FakeFlickrService::Photo& photo : fake.photos())
        titledPhoto += photo.title == "Photo" && !photo.fileName.isEmpty();
    EXPECT_EQ(titledPhoto, 3);

    // One photo alone shows a bar.
    said.clear();
    model->startUpload({items.first()}, true);
    ASSERT_TRUE(idle());
    ASSERT_FALSE(said.isEmpty());
    // A file sent alone is announced without "1 of 1".
    EXPECT_EQ(said.first(), "bar:Uploading file a.png");
}

TEST_F(FlickrEdits, AnAccountWithoutSetsShowsRecentAndInterestingOnly)
{
    const FakeFlickrService::User lone{QStringLiteral("55@N05"), QStringLiteral("lone"), QString()};
    fake.addToken("tok-lone", lone);
    fake.addPhoto({.owner = lone.nsid, .title = "Only"});
    // A copy takes over the service's addresses and gets another account's token. Changing the
    // fixture's context instead would also change the account under the fixture's own model.
    clients::FlickrAPIContext own = context;
    own.setAuthToken("tok-lone");
    photos::FlickrBrowserModel alone(own, [&] { return lone.nsid; });
    alone.getAlbumClicked();
    ASSERT_TRUE(waitUntil([&] { return alone.isIdle(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(alone.sets().isEmpty());
    // Recent and Interesting alone; with the fixture's two sets the same section has four rows.
    EXPECT_EQ(alone.setSectionRows(), 2);
    EXPECT_EQ(titlesOf(alone.photos()), QStringList{"Only"}) << "one photo reads as a list of one";
}

TEST_F(FlickrEdits, UnsignedNothingGoesUpAndTheItemIsNamed)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("a.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("picture");
    file.close();
    // The token is taken away only now, since the listing in SetUp needs it. The model notices
    // because it works on the fixture's context itself.
    context.setAuthToken(QString());
    model->startUpload({photos::FlickrUploadItem{remote::UploadItem{"a.png", file.fileName(), {}, {}}, "a"}}, true);
    ASSERT_TRUE(idle());
    EXPECT_EQ(fake.requestCount(FakeFlickrService::Kind::Upload), 0);
    // The alert is the only thing said: no busy text comes before it and no listing after it.
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.first().startsWith("alert:Tessadrive \u201Ca.png\u201D")) << qPrintable(said.first());
}

// The sign-in in a real web view, against the service over plain HTTP (the engine checks
// certificates against the machine's authorities).
class FlickrSignInJourney : public librarytest::ScreenStackTest {
protected:
    // The application's delegate makes its Flickr context during the base class's setup, so the
    // key and the secret have to be in the settings by then. The addresses are set on that context
    // afterwards, before any sign-in screen opens.
    void SetUp() override
    {
        // Before the application's context is made from them.
        TessadriveAppDelegate::initialize();
        clients::FlickrSettings::setApiKey(kKey);
        clients::FlickrSettings::setSharedSecret(kSecret);
        ScreenStackTest::SetUp();
        ASSERT_TRUE(fake.start());
        delegate->flickrContext().setRestAddress(fake.restAddress());
        delegate->flickrContext().setAuthAddress(fake.authAddress());
        signedIn = foundation::NotificationCenter::defaultCenter().observe(kLoadFlickrViewNotification, [this] { ++loads; });
    }
    void TearDown() override
    {
        // Gives up the observer first, so that nothing sent while the screens go down is counted.
        signedIn = foundation::ObserverToken();
        ScreenStackTest::TearDown();
    }

    FakeFlickrService fake{kKey, kSecret};
    int loads = 0;
    foundation::ObserverToken signedIn;
};

TEST_F(FlickrSignInJourney, TheServicesReturnGivesTheTokenAndLeavesForTheRoot)
{
    ASSERT_EQ(delegate->flickrContext().apiKey(), kKey) << "the context is made after the settings";
    for (const auto page : {FakeFlickrService::SignInPage::Redirect, FakeFlickrService::SignInPage::Refresh}) {
        SCOPED_TRACE(page == FakeFlickrService::SignInPage::Redirect ? "a redirect" : "a page that moves on");
        fake.clearLog();
        loads = 0;
        // Both rounds end with the same token, so the one from the first is removed; otherwise the
        // second could pass without a sign-in.
        delegate->setAndStoreFlickrAuthToken(QString());
        fake.addFrob("72157-frob", "tok-new", kUser);
        fake.setSignInPage(page);
        auto* signIn = new FlickrAuthorizationViewController;
        nav->pushViewController(signIn, false);
        // The notification marks the end of the sign-in. From here on signIn is not touched: the
        // stack is back at its root and the screen may already be gone.
        ASSERT_TRUE(waitUntil([&] { return loads > 0; }, std::chrono::seconds(30)));
        EXPECT_EQ(nav->topViewController(), list);
        const QList<FakeFlickrService::Request> exchange = heard(fake, "flickr.auth.getToken");
        ASSERT_EQ(exchange.size(), 1);
        EXPECT_EQ(exchange.first().arguments.value("frob"), "72157-frob");
        EXPECT_EQ(fake.requestCount(FakeFlickrService::Kind::SignIn), 1);
        // The page request has to be the first thing the service hears, before the frob is
        // exchanged for a token.
        const FakeFlickrService::Request asked = fake.requests().first();
        EXPECT_EQ(asked.kind, FakeFlickrService::Kind::SignIn);
        // The browser can delete photos, so the sign-in asks for the permission that covers it.
        EXPECT_EQ(asked.arguments.value("perms"), "delete");
        EXPECT_TRUE(asked.signatureValid);
        EXPECT_EQ(delegate->flickrContext().authToken(), "tok-new");
        EXPECT_EQ(RegisteredSettings::secretForKey(kStoredAuthTokenKeyName), "tok-new");
        QFile settings(foundation::libraryDirectory() + "/Preferences/Tessadrive.json");
        // The token belongs in the secret store and must not appear in the settings file as well.
        // If there is no such file, the check passes.
        EXPECT_FALSE(settings.open(QIODevice::ReadOnly) && settings.readAll().contains("tok-new")) << "not in the settings";
        EXPECT_EQ(delegate->flickrUserID(), kUser.nsid);
    }
}

TEST_F(FlickrSignInJourney, AFirstPageThatCannotLoadSaysSoInRed)
{
    // Listening for a moment gets a free port from the system; once it is closed, a connection
    // there is refused at once instead of running into a timeout.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    delegate->flickrContext().setAuthAddress(QUrl(QStringLiteral("http://127.0.0.1:%1/services/auth/").arg(port)));
    auto* signIn = new FlickrAuthorizationViewController;
    nav->pushViewController(signIn, false);
    QString text;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The page's text comes back through a callback, so each try asks again and lets
            // events run. An answer may belong to an earlier try. Until the page has a body the
            // script gives an empty text, and the wait goes on.
            signIn->myWebView()->evaluateJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                                                    [&](const QVariant& v) { text = v.toString(); });
            testsupport::processEvents();
            return text.startsWith("An error occurred:");
        },
        std::chrono::seconds(30)))
        << qPrintable(text);
    EXPECT_GT(text.size(), QString("An error occurred:").size() + 1) << "with the engine's own words";
    EXPECT_EQ(nav->topViewController(), signIn) << "the user leaves with Back";
    // A failed page does not close the screen by itself, so the test leaves the way a user would
    // and checks that this leads back to the list.
    signIn->back();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), list);
}
