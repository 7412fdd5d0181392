#include "platform/clients/FlickrAPI.h"
#include "support/FakeFlickrService.h"
#include "support/EventLoop.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

#include <optional>

using namespace clients;
using testsupport::FakeFlickrService;

namespace {

class Recorder : public FlickrAPIRequestDelegate {
public:
    void flickrAPIRequestDidCompleteWithResponse(FlickrAPIRequest& request, const QVariantMap& response) override
    {
        ++calls;
        tag = request.sessionInfo();
        stillRunning = request.isRunning();
        answer = response;
    }
    void flickrAPIRequestDidFailWithError(FlickrAPIRequest& request, const FlickrError& error) override
    {
        ++calls;
        tag = request.sessionInfo();
        stillRunning = request.isRunning();
        failure = error;
    }

    int calls = 0;
    QString tag;
    bool stillRunning = true;
    std::optional<QVariantMap> answer;
    std::optional<FlickrError> failure;
};

class FlickrAPI : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        service.addFrob(QStringLiteral("1234"), QStringLiteral("T-1"), user);
        context.setRestAddress(service.restAddress());
        context.setAuthAddress(service.authAddress());
        request.setDelegate(&recorder);
    }
    void TearDown() override { request.setDelegate(nullptr); }

    // Runs the event loop until the delegate has heard something or the time is up.
    void waitForAnswer() { testsupport::waitUntil([&] { return recorder.calls != 0; }); }

    void spin(std::chrono::milliseconds time) { testsupport::waitUntil([] { return false; }, time); }

    const FakeFlickrService::User user{QStringLiteral("12037949754@N01"), QStringLiteral("Bees"), QStringLiteral("Cal H")};
    FakeFlickrService service{QStringLiteral("k1"), QStringLiteral("s3cret")};
    FlickrAPIContext context{QStringLiteral("k1"), QStringLiteral("s3cret")};
    FlickrAPIRequest request{context};
    Recorder recorder;
};

} // namespace

TEST_F(FlickrAPI, GetTokenWithAFrobAnswersTokenAndUserWithoutAnAuthToken)
{
    request.setSessionInfo(QStringLiteral("kGetAuthTokenStep"));
    ASSERT_TRUE(request.callAPIMethodWithGET(QStringLiteral("flickr.auth.getToken"), {{QStringLiteral("frob"), QStringLiteral("1234")}}));
    EXPECT_TRUE(request.isRunning());
    waitForAnswer();

    ASSERT_EQ(recorder.calls, 1);
    ASSERT_TRUE(recorder.answer.has_value()) << recorder.failure->message.toStdString();
    EXPECT_EQ(recorder.tag, QStringLiteral("kGetAuthTokenStep"));
    EXPECT_FALSE(recorder.stillRunning);
    EXPECT_EQ(flickrText(*recorder.answer, QStringLiteral("auth.token")), QStringLiteral("T-1"));
    EXPECT_EQ(flickrAttribute(*recorder.answer, QStringLiteral("auth.user.username")), user.username);
    EXPECT_EQ(flickrAttribute(*recorder.answer, QStringLiteral("auth.user.nsid")), user.nsid);

    ASSERT_EQ(service.requests().size(), 1);
    const auto arguments = service.requests().front().arguments;
    EXPECT_EQ(arguments.value(QStringLiteral("method")), QStringLiteral("flickr.auth.getToken"));
    EXPECT_EQ(arguments.value(QStringLiteral("api_key")), QStringLiteral("k1"));
    EXPECT_FALSE(arguments.contains(QStringLiteral("auth_token")));
}

TEST_F(FlickrAPI, CheckTokenCarriesTheContextsTokenAndTellsValidFromInvalid)
{
    service.addToken(QStringLiteral("T-9"), user);
    context.setAuthToken(QStringLiteral("T-9"));
    ASSERT_TRUE(request.callAPIMethodWithGET(QStringLiteral("flickr.auth.checkToken")));
    waitForAnswer();
    ASSERT_TRUE(recorder.answer.has_value()) << recorder.failure->message.toStdString();
    EXPECT_EQ(flickrAttribute(*recorder.answer, QStringLiteral("auth.user.username")), user.username);
    ASSERT_EQ(service.requests().size(), 1);
    EXPECT_EQ(service.requests().front().arguments.value(QStringLiteral("auth_token")), QStringLiteral("T-9"));

    recorder = {};
    context.setAuthToken(QStringLiteral("unknown"));
    ASSERT_TRUE(request.callAPIMethodWithGET(QStringLiteral("flickr.auth.checkToken")));
    waitForAnswer();
    ASSERT_EQ(recorder.calls, 1);
    ASSERT_TRUE(recorder.failure.has_value());
    EXPECT_EQ(recorder.failure->kind, FlickrError::Kind::Service);
    EXPECT_EQ(recorder.failure->code, kFlickrInvalidAuthTokenCode);
}

TEST_F(FlickrAPI, AWrongSharedSecretIsRefusedByTheService)
{
    FlickrAPIContext wrong{QStringLiteral("k1"), QStringLiteral("not-the-secret")};
    wrong.setRestAddress(service.restAddress());
    FlickrAPIRequest signedBadly{wrong};
    signedBadly.setDelegate(&recorder);
    ASSERT_TRUE(signedBadly.callAPIMethodWithGET(QStringLiteral("flickr.auth.getToken"), {{QStringLiteral("frob"), QStringLiteral("1234")}}));
    waitForAnswer();
    ASSERT_TRUE(recorder.failure.has_value());
    EXPECT_EQ(recorder.failure->kind, FlickrError::Kind::Service);
    EXPECT_EQ(recorder.failure->code, 96);
}

TEST_F(FlickrAPI, TransportFailuresAreNetworkErrors)
{
    for (const auto failure : {FakeFlickrService::Failure::Drop, FakeFlickrService::Failure::ServerError}) {
        SCOPED_TRACE(static_cast<int>(failure));
        recorder = {};
        service.failNext(failure);
        ASSERT_TRUE(request.callAPIMethodWithGET(QStringLiteral("flickr.auth.getToken"), {{QStringLiteral("frob"), QStringLiteral("1234")}}));
        waitForAnswer();
        ASSERT_EQ(recorder.calls, 1);
        ASSERT_TRUE(recorder.failure.has_value());
        EXPECT_EQ(recorder.failure->kind, FlickrError::Kind::Network);
        EXPECT_FALSE(request.isRunning());
    }
}

TEST_F(FlickrAPI, ASecondCallWhileOneRunsIsRefused)
{
    ASSERT_TRUE(request.callAPIMethodWithGET(QStringLiteral("flickr.auth.getToken"), {{QStringLiteral("frob"), QStringLiteral("1234")}}));
    EXPECT_FALSE(request.callAPIMethodWithGET(QStringLiteral("flickr.auth.checkToken")));
    waitForAnswer();
    spin(std::chrono::milliseconds(200));
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(service.requests().size(), 1);
    EXPECT_EQ(service.requestCount(QStringLiteral("flickr.auth.checkToken")), 0);

    // Once the answer is in, the same request takes the next call.
    EXPECT_TRUE(request.callAPIMethodWithGET(QStringLiteral("flickr.auth.checkToken")));
}

TEST_F(FlickrAPI, CancelDeliversNothingAndFreesTheRequest)
{
    ASSERT_TRUE(request.callAPIMethodWithGET(QStringLiteral("flickr.auth.getToken"), {{QStringLiteral("frob"), QStringLiteral("1234")}}));
    request.cancel();
    EXPECT_FALSE(request.isRunning());
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(recorder.calls, 0);

    ASSERT_TRUE(request.callAPIMethodWithGET(QStringLiteral("flickr.auth.getToken"), {{QStringLiteral("frob"), QStringLiteral("1234")}}));
    waitForAnswer();
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_TRUE(recorder.answer.has_value());
}

TEST_F(FlickrAPI, TheDelegateMayDestroyTheRequestInsideItsAnswer)
{
    struct Destroyer : FlickrAPIRequestDelegate {
        std::unique_ptr<FlickrAPIRequest> owned;
        int calls = 0;
        void flickrAPIRequestDidCompleteWithResponse(FlickrAPIRequest&, const QVariantMap&) override { ++calls, owned.reset(); }
        void flickrAPIRequestDidFailWithError(FlickrAPIRequest&, const FlickrError&) override { ++calls, owned.reset(); }
    } destroyer;
    destroyer.owned = std::make_unique<FlickrAPIRequest>(context);
    destroyer.owned->setDelegate(&destroyer);
    ASSERT_TRUE(destroyer.owned->callAPIMethodWithGET(QStringLiteral("flickr.auth.getToken"), {{QStringLiteral("frob"), QStringLiteral("1234")}}));
    testsupport::waitUntil([&] { return destroyer.calls != 0; });
    spin(std::chrono::milliseconds(100));
    EXPECT_EQ(destroyer.calls, 1);
    EXPECT_EQ(destroyer.owned, nullptr);
}

TEST_F(FlickrAPI, TheLoginPageAskedForIsSignedAndAsksForWrite)
{
    const QUrl login = context.loginURL();
    EXPECT_EQ(login.adjusted(QUrl::RemoveQuery), service.authAddress().adjusted(QUrl::RemoveQuery));
    const QUrlQuery query(login);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("perms")), QStringLiteral("write"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("api_key")), QStringLiteral("k1"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("api_sig")),
              flickrSignature(QStringLiteral("s3cret"), {{QStringLiteral("api_key"), QStringLiteral("k1")},
                                                         {QStringLiteral("perms"), QStringLiteral("write")}}));
}
