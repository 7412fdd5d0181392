// Flickr from a document's actions screen, as a person does it for the first time: the sign-in
// page in a real web view against the fake service, the service's return taken for a token, the
// library list back on top, and then the browser it opens sending the document that waited.
#include "library/EditAttachmentViewController.h"

#include "library/LibraryFixtures.h"
#include "library/ScreenOpeners.h"
#include "photos/FlickrAuthorizationViewController.h"
#include "photos/FlickrViewController.h"
#include "platform/clients/FlickrAPI.h"
#include "platform/clients/FlickrSettings.h"
#include "platform/system/Reachability.h"
#include "support/FakeFlickrService.h"

#include <gtest/gtest.h>

namespace {

using testsupport::FakeFlickrService;

const FakeFlickrService::User kUser{QStringLiteral("77@N01"), QStringLiteral("ann"), QStringLiteral("Ann")};

// Fixture that really opens the requested screens and points every Flickr address at a local fake
// service, so that a whole sign-in and upload can run without the real one.
class FlickrFromTheLibraryTest : public librarytest::LibraryListScreenTest {
protected:
    void SetUp() override
    {
        LibraryListScreenTest::SetUp();
        // With the opener installed, a request leads to a real screen on the navigation controller
        // instead of only being recorded.
        installScreenOpener(&openLibraryScreen);
        sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::Reachable);
        // Plain HTTP: the web engine trusts only the machine's authorities.
        fake = std::make_unique<FakeFlickrService>(clients::FlickrSettings::apiKey(), clients::FlickrSettings::sharedSecret());
        // The addresses below are read from a running service, so a failed start ends the set-up
        // here.
        ASSERT_TRUE(fake->start());
        clients::FlickrAPIContext& context = delegate->flickrContext();
        context.setRestAddress(fake->restAddress());
        context.setAuthAddress(fake->authAddress());
        context.setUploadAddress(fake->uploadAddress());
        context.setStaticAddress(fake->staticAddress());
        // Prepares the exchange: this frob can be traded for the token "tok-ann", which the test
        // later expects in the context.
        fake->addFrob("4011-frob", "tok-ann", kUser);
    }
    void TearDown() override
    {
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        sys::setInternetConnectionStatusForTesting(std::nullopt);
        LibraryListScreenTest::TearDown();
    }

    // Destroyed with the fixture object, so the service is still there while TearDown takes the
    // screens down.
    std::unique_ptr<FakeFlickrService> fake;
};

TEST_F(FlickrFromTheLibraryTest, TheSignInLeadsBackToTheBrowserWhichSendsTheDocumentThatWaited)
{
    const QByteArray bytes(6000, 'f');
    Attachment* photo = document("Harbour", "jpg", nullptr, bytes);
    save();
    show();
    list->model().loadFetchedArrays();
    list->tableView()->reloadData();
    const int row = int(attachments().indexOf(photo));
    ASSERT_GE(row, 0);
    tap(ui::indexPathForRow(row, AttachmentsTableViewController::FilesSection));
    testsupport::processEvents();
    auto* actions = dynamic_cast<EditAttachmentViewController*>(nav->topViewController());
    ASSERT_NE(actions, nullptr);
    const QList<ActionRow>& network = actions->networkArray();
    const auto upload = std::find_if(network.cbegin(), network.cend(), [](const ActionRow& r) { return r.name == "Upload to Flickr"; });
    ASSERT_NE(upload, network.cend());
    // The distance from the start of the list is the row number; network actions are in section 1.
    actions->tableViewDidSelectRowAtIndexPath(*actions->tableView(), ui::indexPathForRow(int(upload - network.cbegin()), 1));
    testsupport::processEvents();
    ASSERT_NE(dynamic_cast<FlickrAuthorizationViewController*>(nav->topViewController()), nullptr);

    // The service's page hands the frob back; the browser then opens over the list and sends.
    ASSERT_TRUE(testsupport::waitUntil([&] { return fake->requestCount("flickr.photos.search") > 0; }, std::chrono::seconds(30)));
    auto* browser = dynamic_cast<FlickrViewController*>(nav->topViewController());
    ASSERT_NE(browser, nullptr);
    // Two controllers mean that the actions screen and the sign-in page are gone, and Back leads
    // to the list.
    EXPECT_EQ(nav->viewControllers().size(), 2) << "the list, then the browser";
    // The search isn't the last call. Waiting for the model to be idle lets the list of photosets
    // arrive before the calls are compared.
    EXPECT_TRUE(testsupport::waitUntil([&] { return browser->model()->isIdle(); }, std::chrono::seconds(30)));
    EXPECT_EQ(delegate->flickrContext().authToken(), "tok-ann");
    // Only REST calls and uploads count; other requests, such as those for the sign-in page, are
    // left out. An upload is written down as "upload" in place of a method name.
    QStringList calls;
    for (const FakeFlickrService::Request& request : fake->requests())
        if (request.kind == FakeFlickrService::Kind::Rest || request.kind == FakeFlickrService::Kind::Upload)
            calls << (request.kind == FakeFlickrService::Kind::Upload ? QStringLiteral("upload") : request.method);
    // The order is part of the check: the token comes before the upload, and the upload and its
    // title before the search, so that the search can already find the new photo.
    EXPECT_EQ(calls, (QStringList{"flickr.auth.getToken", "upload", "flickr.photos.setMeta", "flickr.photos.search",
                                  "flickr.photosets.getList"}));
    const QList<FakeFlickrService::Photo> photos = fake->photos();
    ASSERT_EQ(photos.size(), 1);
    EXPECT_EQ(photos.first().title, "Harbour");
    EXPECT_EQ(photos.first().fileName, "Harbour.jpg");
    // Compared inside EXPECT_TRUE, so a mismatch doesn't print thousands of bytes.
    EXPECT_TRUE(fake->uploadedBytes(photos.first().id) == bytes);
    EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty());
}

} // namespace
