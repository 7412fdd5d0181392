/*
 * Drives the app delegate's Flickr sign-in against a fake service and compares three views of the
 * outcome: the requests the service logged, the token kept in the settings, and what the delegate
 * holds in memory. The fixture points the Flickr settings at the fake before a test makes its
 * delegate, so the delegate's calls land there. Replies come in through the event loop, so a test
 * starts an action, lets the loop run until a condition holds, and then counts. The stored token
 * outlives a delegate, which lets one test play several launches.
 */
#include "app/TessadriveAppDelegate.h"
#include "core/Notifications.h"
#include "core/RegisteredSettings.h"
#include "core/SettingsKeysServices.h"
#include "platform/clients/FlickrAPI.h"
#include "platform/clients/FlickrSettings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/keychain/Keychain.h"
#include "support/FakeFlickrService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

namespace {

class FlickrSignInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TessadriveAppDelegate::initialize();
        ASSERT_TRUE(service.start());
        clients::FlickrSettings::setApiKey("test-key");
        clients::FlickrSettings::setSharedSecret("test-secret");
        // The addresses are read after start() has succeeded; if it fails, the assertion ends
        // SetUp and the test body does not run.
        clients::FlickrSettings::setRestAddress(service.restAddress());
        clients::FlickrSettings::setAuthAddress(service.authAddress());
        service.addToken("good-token", {"12@N01", "ann", "Ann"});
        signedIn = foundation::NotificationCenter::defaultCenter().observe(kLoadFlickrViewNotification,
                                                                           [this] { ++loadFlickrView; });
    }

    // Runs the event loop until `done` holds (or a while, for checks that nothing happens).
    template <class Done>
    void settleUntil(Done done, int ms = 10000)
    {
        // The condition is tested before an event is processed, so one that already holds returns
        // at once. Running out of time is not reported here; the caller's expectations have to
        // notice it.
        const QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    void settle(int expectedRequests)
    {
        // Waits for the wanted requests, then 300 ms more so that a surplus one can show.
        // settle(0) passes the first wait at once and is purely that pause.
        settleUntil([&] { return int(service.requests().size()) >= expectedRequests; });
        settleUntil([] { return false; }, 300);
    }

    QString storedToken() { return RegisteredSettings::secretForKey(kStoredAuthTokenKeyName); }

    testsupport::FakeFlickrService service{"test-key", "test-secret"};
    int loadFlickrView = 0;
    // Declared after the counter its callback increments, so it is destroyed first.
    foundation::ObserverToken signedIn;
};

TEST_F(FlickrSignInTest, OneCheckPerLaunchWithAStoredTokenAndNoneWithout)
{
    {
        TessadriveAppDelegate delegate;
        delegate._applicationDidFinishLaunchingContinued();
        settle(0);
        EXPECT_TRUE(service.requests().isEmpty());
    }
    ASSERT_TRUE(RegisteredSettings::setSecret("good-token", kStoredAuthTokenKeyName));
    TessadriveAppDelegate delegate;
    delegate._applicationDidFinishLaunchingContinued();
    delegate._applicationDidFinishLaunchingContinued(); // a call under way: nothing more
    settleUntil([&delegate] { return !delegate.flickrUserName().isEmpty(); });
    settle(1);
    EXPECT_EQ(service.requestCount("flickr.auth.checkToken"), 1);
    EXPECT_EQ(service.requests().size(), 1);
    EXPECT_EQ(delegate.flickrUserName(), "ann");
    EXPECT_EQ(delegate.flickrUserID(), "12@N01");
    EXPECT_EQ(storedToken(), "good-token");
    EXPECT_EQ(loadFlickrView, 0);
}

TEST_F(FlickrSignInTest, OnlyTheServicesNoDropsTheToken)
{
    ASSERT_TRUE(RegisteredSettings::setSecret("good-token", kStoredAuthTokenKeyName));
    for (auto failure : {testsupport::FakeFlickrService::Failure::Drop,
                         testsupport::FakeFlickrService::Failure::ServerError}) {
        service.clearLog();
        // The failure is armed before the delegate exists, because the launch itself sends the
        // check that has to meet it.
        service.failNext(failure);
        TessadriveAppDelegate delegate;
        delegate._applicationDidFinishLaunchingContinued();
        settleUntil([&delegate] { return !delegate.flickrRequest().isRunning(); });
        EXPECT_EQ(storedToken(), "good-token") << "a network failure keeps the sign-in";
        EXPECT_FALSE(delegate.flickrContext().authToken().isEmpty());
    }
    service.clearLog();
    service.failNext(testsupport::FakeFlickrService::Failure::InvalidToken);
    TessadriveAppDelegate delegate;
    delegate._applicationDidFinishLaunchingContinued();
    settleUntil([&delegate] { return delegate.flickrContext().authToken().isEmpty(); });
    EXPECT_TRUE(storedToken().isEmpty());
    EXPECT_TRUE(delegate.flickrContext().authToken().isEmpty());
    // Asks the keychain directly: the entry itself must be gone, not merely read as empty through
    // the settings.
    EXPECT_FALSE(keychain::Keychain::shared().stringForKey(kStoredAuthTokenKeyName).value());
}

TEST_F(FlickrSignInTest, TheCallbackSignsInOnlyForASignInTheProgramStarted)
{
    service.addFrob("1234", "new-token", {"34@N02", "bob", "Bob"});
    TessadriveAppDelegate delegate;
    // The URL counts as handled even when no sign-in waits for it; what must not happen is a
    // request or a stored token.
    EXPECT_TRUE(delegate.applicationHandleOpenURL(QUrl("td://auth?&frob=1234")));
    settle(0);
    EXPECT_TRUE(service.requests().isEmpty()) << "no sign-in was waiting";
    EXPECT_TRUE(storedToken().isEmpty());

    delegate.beginFlickrSignIn();
    EXPECT_TRUE(delegate.applicationHandleOpenURL(QUrl("td://auth?&frob=1234")));
    settleUntil([this] { return loadFlickrView > 0; });
    EXPECT_EQ(service.requestCount("flickr.auth.getToken"), 1);
    EXPECT_EQ(service.requests().first().arguments.value("frob"), "1234");
    EXPECT_EQ(storedToken(), "new-token");
    EXPECT_EQ(delegate.flickrUserName(), "bob");
    EXPECT_EQ(loadFlickrView, 1);

    // Once only: a second callback finds no sign-in waiting.
    EXPECT_TRUE(delegate.applicationHandleOpenURL(QUrl("td://auth?&frob=1234")));
    settleUntil([] { return false; }, 300);
    EXPECT_EQ(service.requestCount("flickr.auth.getToken"), 1);
    EXPECT_EQ(loadFlickrView, 1);
}

TEST_F(FlickrSignInTest, AnEmptyTokenSignsOut)
{
    TessadriveAppDelegate delegate;
    delegate.setAndStoreFlickrAuthToken("t");
    EXPECT_EQ(storedToken(), "t");
    // One setter changes both the stored token and the one in the context, so both are checked
    // after clearing.
    delegate.setAndStoreFlickrAuthToken("");
    EXPECT_TRUE(storedToken().isEmpty());
    EXPECT_TRUE(delegate.flickrContext().authToken().isEmpty());
}

} // namespace
