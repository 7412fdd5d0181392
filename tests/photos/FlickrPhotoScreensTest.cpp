// The screens the Flickr browser opens over a photo, against the fake service over HTTPS: the
// photo's details (what it reads, what Save sends back, Save off until the read has answered),
// the set picker and the set forms whose choices the browser carries out, and the tag list.
#include "photos/EditSetMetaViewController.h"
#include "photos/FlickrPhotoDetailsViewController.h"
#include "photos/FlickrSetsViewController.h"
#include "photos/FlickrTagsViewController.h"
#include "photos/FlickrViewController.h"
#include "photos/NewSetViewController.h"

#include "app/ScreenRequest.h"
#include "platform/clients/FlickrAPI.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "support/EventLoop.h"
#include "support/FakeFlickrService.h"
#include "support/LoopbackTls.h"
#include "support/StoreFixtures.h"
#include "support/Touch.h"

#include <gtest/gtest.h>

using testsupport::FakeFlickrService;
using testsupport::waitUntil;

namespace {

// The fake service and the client context are both built from this key and secret, so the two
// sides agree on them.
const QString kKey = QStringLiteral("screens-key");
const QString kSecret = QStringLiteral("screens-secret");
const QString kToken = QStringLiteral("tok-4d21");
const FakeFlickrService::User kUser{QStringLiteral("30100@N02"), QStringLiteral("wren"), QStringLiteral("Ada W")};
// A second account that owns a single photo and a single set, for the tests of answers holding
// just one entry.
const FakeFlickrService::User kLone{QStringLiteral("777@N07"), QStringLiteral("lone"), QString()};

// Stands where the browser would: what the set picker tells it.
struct Chosen : FlickrSetsViewControllerDelegate {
    // One entry per call, in order, as verb, set id and photo id joined by bars, for example
    // "add|<set>|8086". A test can then compare the whole history at once and see that nothing
    // else was called.
    QStringList calls;
    void addPhotoToSet(const QString& setId, const QString& photoId) override { calls << "add|" + setId + "|" + photoId; }
    void removePhotoFromSet(const QString& setId, const QString& photoId) override
    {
        calls << "remove|" + setId + "|" + photoId;
    }
};

// An account of two photos in two sets, one photo with a description, tags and mixed visibility,
// the other with neither description nor a harmless title.
class FlickrPhotoScreens : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        // The order matters: the certificate and the addresses are taken from the running service,
        // so it has to start first. A failed start is fatal here, and GoogleTest then skips the
        // test body but still runs TearDown().
        ASSERT_TRUE(fake.start());
        trust = std::make_unique<testsupport::TrustedCertificate>(fake.certificate());
        flickr.setRestAddress(fake.restAddress());
        flickr.setUploadAddress(fake.uploadAddress());
        flickr.setStaticAddress(fake.staticAddress());
        flickr.setAuthToken(kToken);
        fake.addToken(kToken, kUser);
        // The visibility is deliberately mixed: public and family on, friends off. A screen that
        // swapped two switches or reset them all to one value would be caught.
        beach = fake.addPhoto({.owner = kUser.nsid, .title = "Beach", .description = "sand", .tags = {"sea", "Sand"},
                               .isPublic = true, .isFriend = false, .isFamily = true});
        odd = fake.addPhoto({.owner = kUser.nsid, .title = "../up/and away", .tags = {"sea"}, .isPublic = false,
                             .isFriend = true});
        // Trip holds both photos and Solo only the odd one, so Beach can be added to Solo and
        // removed from Trip. The two are created in the order in which the picker is expected to
        // list them.
        trip = fake.addPhotoset({.owner = kUser.nsid, .title = "Trip", .photos = {beach, odd}});
        solo = fake.addPhotoset({.owner = kUser.nsid, .title = "../Solo", .photos = {odd}});
        fake.addToken("tok-lone", kLone);
        lonely = fake.addPhotoset({.owner = kLone.nsid, .title = "Only one",
                                   .photos = {fake.addPhoto({.owner = kLone.nsid, .title = "Alone"})}});
    }
    void TearDown() override
    {
        // A test may end with an alert still up, as the tag test does after its failed read. Such
        // alerts are dismissed before the base class takes the screens down.
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        ScreenStackTest::TearDown();
    }

    photos::FlickrContextSource source()
    {
        // The return type is spelled out because a lambda without it would deduce a plain value,
        // not a reference to the fixture's own context.
        return [this]() -> clients::FlickrAPIContext& { return flickr; };
    }
    bool settled()
    {
        // An idle model is not enough: the browser's "Please wait..." alert has to be gone as
        // well. The result is false when 30 seconds pass first, or when no browser has been
        // opened.
        return waitUntil(
            [&] {
                if (!browser || !browser->model() || !browser->model()->isIdle())
                    return false;
                for (ui::AlertView* alert : librarytest::alertsOnScreen())
                    if (alert->message() == QLatin1String("Please wait..."))
                        return false;
                return true;
            },
            std::chrono::seconds(30));
    }
    void openBrowser()
    {
        browser = new FlickrViewController([this] { return context; }, source(), [] { return kUser.nsid; });
        nav->pushViewController(browser, false);
        ASSERT_TRUE(settled());
    }
    // The details of the own photo titled so, once its read has answered (or failed).
    FlickrPhotoDetailsViewController* details(const QString& title, bool waitForTheRead = true)
    {
        // Photos are found by their current title in the browser's model, with letter case
        // counting. After a rename the caller must pass the new title, and must have waited for
        // settled() so that the fresh listing is in.
        const QVariantList photos = browser->model()->photos();
        int row = 0;
        while (row < photos.size() && photos.at(row).toMap().value("title") != title)
            ++row;
        EXPECT_LT(row, photos.size()) << qPrintable(title);
        // Section 1 of the browser's table holds the photos; section 0 holds the sets.
        browser->tableViewDidSelectRowAtIndexPath(*browser->tableView(), {1, row});
        testsupport::processEvents();
        auto* shown = qobject_cast<FlickrPhotoDetailsViewController*>(nav->topViewController());
        // Only EXPECT can be used here, since the fatal ASSERT macros need a function returning
        // void. Callers therefore check the returned pointer themselves before using it.
        EXPECT_NE(shown, nullptr);
        // Tests that stall or fail the read pass false, because hasReadPhoto() would not turn true
        // and the wait would run its full 30 seconds.
        if (shown && waitForTheRead) {
            EXPECT_TRUE(waitUntil([&] { return shown->hasReadPhoto(); }, std::chrono::seconds(30)));
        }
        return shown;
    }
    // The REST methods the service heard, in order.
    QStringList calls() const
    {
        QStringList out;
        for (const FakeFlickrService::Request& request : fake.requests())
            if (request.kind == FakeFlickrService::Kind::Rest)
                out << request.method;
        return out;
    }
    QMap<QString, QString> sent(const QString& method) const
    {
        // The first matching request wins, so the log has to be cleared before the step under test
        // or an older request could be returned. With no match the map is empty, and looking up an
        // id in it gives a null string that fails the comparison.
        for (const FakeFlickrService::Request& request : fake.requests())
            if (request.method == method)
                return request.arguments;
        return {};
    }
    static QStringList rows(ui::TableView& table)
    {
        // The rows come straight from the table's data source, so the result does not depend on
        // which cells the table has laid out.
        QStringList out;
        for (int row = 0; row < table.dataSource()->tableViewNumberOfRowsInSection(table, 0); ++row)
            out << table.dataSource()->tableViewCellForRowAtIndexPath(table, {0, row})->textLabel()->text();
        return out;
    }

    // Members are destroyed in reverse order: the client context goes first, then the certificate,
    // and the service they both depend on last.
    FakeFlickrService fake{kKey, kSecret, FakeFlickrService::Transport::Https};
    std::unique_ptr<testsupport::TrustedCertificate> trust;
    clients::FlickrAPIContext flickr{kKey, kSecret};
    // Set by openBrowser() and null in the tests that push a picker or tag list directly;
    // settled() cannot succeed in those. The fixture does not delete it.
    FlickrViewController* browser = nullptr;
    QString beach, odd, trip, solo, lonely;
};

} // namespace

// Each table row is one visit to the details: open, change something, save, then compare the calls
// heard and the stored photo with a copy taken beforehand. The rows share one account, so each
// must leave the photo fit for the next.
TEST_F(FlickrPhotoScreens, TheDetailsReadThePhotoAndSaveSendsBackWhatWasReadWithTheChange)
{
    openBrowser();
    // After a save that changed something the browser reads its photos and sets again, in this
    // order. A save without changes is expected to send nothing at all, not even this listing.
    const QStringList listing{"flickr.photos.search", "flickr.photosets.getList"};
    const struct {
        const char* what;
        const char* photo;
        std::function<void(FlickrPhotoDetailsViewController&)> change;
        bool metaChanged, permChanged;
        QStringList calls;
    } cases[] = {
        {"nothing touched", "Beach", [](FlickrPhotoDetailsViewController&) {}, false, false, {}},
        {"a switch on and off again", "Beach",
         [](FlickrPhotoDetailsViewController& d) {
             // Two taps bring the switch back to where it was, yet the permissions count as
             // changed: touching a switch is enough. The description works differently, as setting
             // "sand" over "sand" in the next row is no change. The expected calls read the
             // permissions again before writing them.
             testsupport::tap(d.shitchFriends());
             testsupport::tap(d.shitchFriends());
         },
         false, true, QStringList{"flickr.photos.getPerms", "flickr.photos.setPerms"} + listing},
        {"the same description back", "Beach", [](FlickrPhotoDetailsViewController& d) { d.setDescription("sand"); },
         false, false, {}},
        {"an empty description where none was", "../up/and away",
         [](FlickrPhotoDetailsViewController& d) { d.setDescription(""); }, true, false,
         QStringList{"flickr.photos.setMeta"} + listing},
        // Last: the photo is called otherwise after it.
        {"the title only", "Beach",
         [](FlickrPhotoDetailsViewController& d) { d.photoTitleTextField()->setText("beach"); }, true, false,
         QStringList{"flickr.photos.setMeta"} + listing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The title is compared through QLatin1String because == on two plain character pointers
        // would compare addresses, not text.
        const QString id = c.photo == QLatin1String("Beach") ? beach : odd;
        // A copy, not a reference into the service: the save alters the stored photo, and the old
        // values are still needed for the comparisons afterwards.
        const FakeFlickrService::Photo before = *fake.photo(id);
        FlickrPhotoDetailsViewController* shown = details(c.photo);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->lbTitle()->text(), "Details");
        EXPECT_EQ(shown->photoTitleTextField()->text(), before.title) << "an odd title is only shown";
        EXPECT_TRUE(shown->saveButton()->isEnabled());
        EXPECT_EQ(shown->shitchPublic()->isOn(), before.isPublic);
        EXPECT_EQ(shown->shitchFriends()->isOn(), before.isFriend);
        EXPECT_EQ(shown->shitchFamily()->isOn(), before.isFamily);
        EXPECT_EQ(shown->descriptionString(), before.description);
        // Qt treats a null and an empty QString as equal, so the comparison above cannot tell them
        // apart; isNull() can. The difference matters in the row that sets an empty description on
        // a photo without one, which counts as a change.
        EXPECT_EQ(shown->descriptionString().isNull(), before.description.isEmpty()) << "none is not an empty text";

        // Drops the requests made while opening the details, so that calls() starts with the first
        // one caused by Save.
        fake.clearLog();
        c.change(*shown);
        shown->save();
        // Read before the screen, popped, goes on a later turn.
        EXPECT_EQ(shown->isMetaChanged(), c.metaChanged);
        EXPECT_EQ(shown->isPermChanged(), c.permChanged);
        testsupport::processEvents();
        EXPECT_EQ(nav->topViewController(), browser);
        ASSERT_TRUE(settled());
        EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty());
        EXPECT_EQ(calls(), c.calls);

        // What was read goes back as it was; only the change differs.
        const FakeFlickrService::Photo after = *fake.photo(id);
        EXPECT_EQ(after.isPublic, before.isPublic);
        EXPECT_EQ(after.isFriend, before.isFriend);
        EXPECT_EQ(after.isFamily, before.isFamily);
        EXPECT_EQ(after.permComment, before.permComment);
        EXPECT_EQ(after.description, before.description);
        // Title and description travel together in setMeta, so a change of title alone must still
        // carry the old description. In the last row the title becomes "beach" and the description
        // sent has to be "sand".
        if (c.calls.contains("flickr.photos.setMeta")) {
            EXPECT_EQ(sent("flickr.photos.setMeta").value("description"), before.description);
        }
        if (c.permChanged) {
            const QMap<QString, QString> perms = sent("flickr.photos.setPerms");
            // Public, friend and family joined in that order. Beach starts as 1, 0, 1, and the
            // friends switch ends at 0 again after its two taps, which gives "101".
            EXPECT_EQ(perms.value("is_public") + perms.value("is_friend") + perms.value("is_family"), "101");
        }
    }
    EXPECT_EQ(fake.photo(beach)->title, "beach") << "a change of letter case is a change";

    // The picture shows the photo at its standard size in the web view; Delete goes at once.
    std::optional<ScreenRequest> asked;
    setScreenRequestObserverForTesting([&](const ScreenRequest& request) { asked = request; });
    FlickrPhotoDetailsViewController* shown = details("beach");
    ASSERT_NE(shown, nullptr);
    shown->preview();
    // The observer refers to the local variable above, so it is removed before the next assertion,
    // which could leave the test early.
    setScreenRequestObserverForTesting({});
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->screen, LibraryScreen::GoogleWebViewController);
    EXPECT_EQ(asked->m_url.host(), "farm3." + FakeFlickrService::kStaticHost);
    // No size letter stands before ".jpg", which is how Flickr's photo addresses name the standard
    // size.
    EXPECT_TRUE(asked->m_url.path().endsWith(beach + "_5e1f3c9a2b.jpg")) << qPrintable(asked->m_url.toString());
    // Row 4 is Delete. No alert is answered in between: the photo is gone from the service once
    // the browser has settled.
    shown->tableViewDidSelectRowAtIndexPath(*shown->tableView(), {0, 4});
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), browser);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(fake.photo(beach));
}

TEST_F(FlickrPhotoScreens, SaveStaysOffUntilThePhotoHasBeenRead)
{
    openBrowser();
    // No answer yet: nothing can be saved.
    fake.failNext(FakeFlickrService::Failure::Stall, FakeFlickrService::Kind::Rest);
    // The failure has to be armed before the details open, since opening them starts the read. The
    // browser has settled by then, so the next REST request is that read and not part of a
    // listing.
    FlickrPhotoDetailsViewController* waiting = details("Beach", false);
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(waiting->saveButton()->isEnabled());
    // The read is on its way, so what the log holds after this is what Save sent.
    ASSERT_TRUE(waitUntil([&] { return fake.requestCount("flickr.photos.getInfo") > 0; }, std::chrono::seconds(30)));
    fake.clearLog();
    // The title is changed on purpose. Save sends nothing when nothing was touched, so without an
    // edit the empty log below would prove nothing.
    waiting->photoTitleTextField()->setText("Renamed before the read");
    // Called directly, past the disabled button, to show that save() itself refuses: the screen
    // stays open and no request goes out.
    waiting->save();
    testsupport::processEvents();
    ASSERT_EQ(nav->topViewController(), waiting);
    EXPECT_TRUE(calls().isEmpty());
    // Back to the browser, so that its photo row can be selected again for the second half.
    waiting->cancel();
    testsupport::processEvents();

    // A failed read says why Save stays off, and nothing unread is ever sent.
    fake.failNext(FakeFlickrService::Failure::ServerError, FakeFlickrService::Kind::Rest);
    FlickrPhotoDetailsViewController* failed = details("Beach", false);
    ASSERT_NE(failed, nullptr);
    ASSERT_TRUE(waitUntil([] { return !librarytest::alertsOnScreen().isEmpty(); }, std::chrono::seconds(30)));
    const QList<ui::AlertView*> shown = librarytest::alertsOnScreen();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->title(), "API Failed");
    EXPECT_TRUE(shown.first()->message().contains("500")) << qPrintable(shown.first()->message());
    EXPECT_TRUE(shown.first()->message().contains("Save stays off")) << qPrintable(shown.first()->message());
    // The macro ends the test if the helper hits a fatal failure; without it such a failure would
    // only leave the helper.
    ASSERT_NO_FATAL_FAILURE(librarytest::answerAlert("Dismiss"));
    EXPECT_FALSE(failed->saveButton()->isEnabled());
    fake.clearLog();
    // A switch and the description are both changed, so permissions and texts would each be due
    // for sending if the failed read did not hold Save back.
    testsupport::tap(failed->shitchPublic());
    failed->setDescription("typed anyway");
    failed->save();
    testsupport::processEvents();
    ASSERT_EQ(nav->topViewController(), failed);
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_EQ(fake.photo(beach)->description, "sand");
}

// The picker only reports the choice; the browser makes the call to Flickr. Both cases act on
// Beach in turn, and the checks after the loop look at their combined result.
TEST_F(FlickrPhotoScreens, ASetChosenInThePickerReachesFlickrThroughTheBrowser)
{
    openBrowser();
    const struct {
        int row;
        const char* title;
        const char* set;
        const char* method;
    } cases[] = {{2, "Move To Set", "../Solo", "flickr.photosets.addPhoto"},
                 {3, "Remove From Set", "Trip", "flickr.photosets.removePhoto"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        FlickrPhotoDetailsViewController* shown = details("Beach");
        ASSERT_NE(shown, nullptr);
        shown->tableViewDidSelectRowAtIndexPath(*shown->tableView(), {0, c.row});
        testsupport::processEvents();
        auto* picker = qobject_cast<FlickrSetsViewController*>(nav->topViewController());
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->lbTitle()->text(), c.title);
        ASSERT_TRUE(waitUntil([&] { return !picker->sets().isEmpty(); }, std::chrono::seconds(30)));
        // The picker's busy alert is waited for separately from its sets, so that the row is not
        // selected with the alert still up, and the later check for no alerts starts from none.
        ASSERT_TRUE(waitUntil([] { return librarytest::alertsOnScreen().isEmpty(); }));
        const QStringList shownSets = rows(*picker->tableView());
        EXPECT_EQ(shownSets, (QStringList{"Trip", "../Solo"}));
        fake.clearLog();
        // The row is looked up by title: "Trip" is row 0 and "../Solo" row 1. The log was cleared
        // just before, so the picker's own reads are not in it.
        picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), {0, int(shownSets.indexOf(c.set))});
        testsupport::processEvents();
        EXPECT_EQ(nav->topViewController(), browser) << "the picker and the details are gone";
        ASSERT_TRUE(settled());
        EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty());
        const QMap<QString, QString> heard = sent(c.method);
        EXPECT_EQ(heard.value("photoset_id"), c.set == QLatin1String("Trip") ? trip : solo);
        EXPECT_EQ(heard.value("photo_id"), beach);
    }
    // Solo started with the odd photo and gets Beach appended. Trip started with both and keeps
    // only the odd one.
    EXPECT_EQ(fake.photoset(solo)->photos, (QStringList{odd, beach}));
    EXPECT_EQ(fake.photoset(trip)->photos, QStringList{odd});
}

// Here the picker runs without the browser, with a recording delegate in its place, and each of
// the three parts pushes a fresh picker.
TEST_F(FlickrPhotoScreens, AnAccountOfOneSetGivesOneRowAndCancelOnGettingSetsLeavesForTheRoot)
{
    // Beneath the picker: the browser and the details it leaves past.
    auto* under = new ui::ViewController;
    nav->pushViewController(under, false);
    nav->pushViewController(new ui::ViewController, false);
    Chosen chosen;
    // A copy of the fixture's context keeps the addresses of the fake service; only the token
    // differs, so requests come from the second user. The picker's lambda refers to this local,
    // which therefore has to stay alive while the picker reads.
    clients::FlickrAPIContext lone = flickr;
    lone.setAuthToken("tok-lone");
    auto* picker = new FlickrSetsViewController([&]() -> clients::FlickrAPIContext& { return lone; }, [] { return kLone.nsid; });
    // The delegate only records what it is told, so this photo id need not exist on the service.
    picker->setPhotoIdString("8086");
    // Moving makes the choice arrive as addPhotoToSet(), hence the "add|" entry expected below.
    picker->setIsMoving(true);
    picker->setDelegate(&chosen);
    nav->pushViewController(picker, false);
    ASSERT_TRUE(waitUntil([&] { return !picker->photosSetsDictionary().isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(rows(*picker->tableView()), QStringList{"Only one"});
    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), {0, 0});
    testsupport::processEvents();
    EXPECT_EQ(chosen.calls, QStringList{"add|" + lonely + "|8086"});
    // Choosing a set goes back two screens, past the picker and the one beneath it, just as it
    // passes the details to reach the browser.
    EXPECT_EQ(nav->topViewController(), under);

    // A read that does not answer: Cancel on its busy alert leaves the whole Flickr area.
    fake.failNext(FakeFlickrService::Failure::Stall, FakeFlickrService::Kind::Rest);
    picker = new FlickrSetsViewController(source(), [] { return kUser.nsid; });
    picker->setDelegate(&chosen);
    nav->pushViewController(picker, false);
    testsupport::processEvents();
    ASSERT_EQ(librarytest::alertTitles(), QStringList{"Getting Sets"});
    ASSERT_NO_FATAL_FAILURE(librarytest::answerAlert("Cancel"));
    // Cancel goes further than a choice does: it skips the screen at "under" too and ends at the
    // root list. The delegate hears nothing, so its record still holds the single entry from
    // before.
    EXPECT_EQ(nav->topViewController(), list);
    EXPECT_EQ(chosen.calls.size(), 1);

    // A failed read tells of it and leaves the list empty.
    fake.failNext(FakeFlickrService::Failure::InvalidToken, FakeFlickrService::Kind::Rest);
    picker = new FlickrSetsViewController(source(), [] { return kUser.nsid; });
    nav->pushViewController(picker, false);
    // The titles must match this list exactly, so the wait also covers the "Getting Sets" alert
    // going away. Flickr's error code for an invalid token is 98, which the message has to show.
    ASSERT_TRUE(waitUntil([] { return librarytest::alertTitles() == QStringList{"API Failed"}; }, std::chrono::seconds(30)));
    EXPECT_TRUE(librarytest::alertsOnScreen().first()->message().contains("98"));
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_EQ(nav->topViewController(), picker);
}

// One set is followed through both forms: created from the photo's details, then renamed from the
// browser's list. The forms only collect the texts; by the time the service is checked, the
// browser is on top again and has settled.
TEST_F(FlickrPhotoScreens, TheSetFormsReachFlickrThroughTheBrowser)
{
    openBrowser();
    FlickrPhotoDetailsViewController* shown = details("Beach");
    ASSERT_NE(shown, nullptr);
    shown->tableViewDidSelectRowAtIndexPath(*shown->tableView(), {0, 1});
    testsupport::processEvents();
    auto* made = qobject_cast<NewSetViewController*>(nav->topViewController());
    ASSERT_NE(made, nullptr);
    made->albumNameTextField()->setText("Desert");
    made->albumDescriptionTextField()->setText("sand and sky");
    made->save();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), browser);
    ASSERT_TRUE(settled());
    // The service appends new sets, so the last one is the one just made, with the photo whose
    // details were open as its primary photo. The copy's id finds the set again after its title
    // has changed.
    const FakeFlickrService::Photoset desert = fake.photosets().last();
    EXPECT_EQ(desert.title, "Desert");
    EXPECT_EQ(desert.description, "sand and sky");
    EXPECT_EQ(desert.primary, beach);

    // The set row's accessory opens its editor with the set's texts.
    const int row = int(browser->model()->sets().size()) - 1;
    browser->tableViewAccessoryButtonTappedForRowWithIndexPath(*browser->tableView(), {0, row});
    testsupport::processEvents();
    auto* editor = qobject_cast<EditSetMetaViewController*>(nav->topViewController());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->albumNameTextField()->text(), "Desert");
    EXPECT_EQ(editor->albumDescriptionTextField()->text(), "sand and sky");
    editor->albumNameTextField()->setText("Dunes");
    editor->save();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), browser);
    ASSERT_TRUE(settled());
    EXPECT_EQ(fake.photoset(desert.id)->title, "Dunes");
    EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty());
}

TEST_F(FlickrPhotoScreens, TheTagListShowsTheUsersTagsEachChecked)
{
    auto* tags = new FlickrTagsViewController(source(), [] { return kUser.nsid; });
    nav->pushViewController(tags, false);
    ASSERT_TRUE(waitUntil([&] { return !tags->photosSetsDictionary().isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(tags->lbTitle()->text(), "Tags");
    ui::TableView& table = *tags->tableView();
    // The account's photos carry "sea" and "Sand", and "sea" again. The repeated tag gives one
    // row, and "Sand" appears in lower case.
    EXPECT_EQ(rows(table), (QStringList{"sand", "sea"}));
    // Selecting a row must not take its checkmark away; the loop finds both rows still checked.
    tags->tableViewDidSelectRowAtIndexPath(table, {0, 1});
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(table.dataSource()->tableViewCellForRowAtIndexPath(table, {0, row})->accessoryType(),
                  ui::TableViewCellAccessoryType::Checkmark);
    tags->save();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), list);

    // A user of one tag sees one row; a failure tells of it.
    fake.addPhoto({.owner = kLone.nsid, .title = "Tagged", .tags = {"solo"}});
    clients::FlickrAPIContext lone = flickr;
    lone.setAuthToken("tok-lone");
    tags = new FlickrTagsViewController([&]() -> clients::FlickrAPIContext& { return lone; }, [] { return kLone.nsid; });
    nav->pushViewController(tags, false);
    ASSERT_TRUE(waitUntil([&] { return !tags->photosSetsDictionary().isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(rows(*tags->tableView()), QStringList{"solo"});
    tags->cancel();
    testsupport::processEvents();
    fake.failNext(FakeFlickrService::Failure::ServerError, FakeFlickrService::Kind::Rest);
    nav->pushViewController(new FlickrTagsViewController(source(), [] { return kUser.nsid; }), false);
    // The test ends with this alert up; TearDown() dismisses it.
    ASSERT_TRUE(waitUntil([] { return librarytest::alertTitles() == QStringList{"API Failed"}; }, std::chrono::seconds(30)));
}
