#include "platform/clients/FlickrResponse.h"
#include "platform/clients/FlickrSignature.h"
#include "support/FakeFlickrService.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <gtest/gtest.h>

using namespace clients;
using testsupport::FakeFlickrService;

namespace {

struct Reply {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
};

class FakeFlickr : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        service.addFrob(QStringLiteral("1234"), QStringLiteral("T-1"), user);
    }

    Reply call(const QString& method, const FlickrArguments& arguments, const QString& secret = QStringLiteral("s3cret"))
    {
        return get(flickrSignedQuery(method, arguments, QStringLiteral("k1"), secret));
    }

    Reply get(const QString& query)
    {
        QUrl url = service.restAddress();
        url.setQuery(query, QUrl::StrictMode);
        QNetworkReply* reply = network.get(QNetworkRequest(url));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        Reply out{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        reply->deleteLater();
        return out;
    }

    const FakeFlickrService::User user{QStringLiteral("12037949754@N01"), QStringLiteral("Bees"), QStringLiteral("Cal H")};
    FakeFlickrService service{QStringLiteral("k1"), QStringLiteral("s3cret")};
    QNetworkAccessManager network;
};

} // namespace

TEST_F(FakeFlickr, SignedGetTokenThenCheckTokenAnswerTheUserAndAreLogged)
{
    const Reply token = call(QStringLiteral("flickr.auth.getToken"), {{QStringLiteral("frob"), QStringLiteral("1234")}});
    ASSERT_EQ(token.error, QNetworkReply::NoError);
    const auto signedIn = readFlickrResponse(token.body);
    ASSERT_TRUE(signedIn.has_value()) << signedIn.error().message.toStdString();
    EXPECT_EQ(flickrText(*signedIn, QStringLiteral("auth.token")), QStringLiteral("T-1"));
    EXPECT_EQ(flickrAttribute(*signedIn, QStringLiteral("auth.user.nsid")), user.nsid);
    EXPECT_EQ(flickrAttribute(*signedIn, QStringLiteral("auth.user.username")), user.username);

    const auto checked = readFlickrResponse(
        call(QStringLiteral("flickr.auth.checkToken"), {{QStringLiteral("auth_token"), QStringLiteral("T-1")}}).body);
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ(flickrAttribute(*checked, QStringLiteral("auth.user.username")), user.username);

    const auto unknown = readFlickrResponse(
        call(QStringLiteral("flickr.auth.checkToken"), {{QStringLiteral("auth_token"), QStringLiteral("T-2")}}).body);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().code, kFlickrInvalidAuthTokenCode);

    const QList<FakeFlickrService::Request> log = service.requests();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log.at(0).method, QStringLiteral("flickr.auth.getToken"));
    EXPECT_EQ(log.at(0).arguments.value(QStringLiteral("frob")), QStringLiteral("1234"));
    EXPECT_EQ(log.at(0).arguments.value(QStringLiteral("api_key")), QStringLiteral("k1"));
    EXPECT_EQ(log.at(1).arguments.value(QStringLiteral("auth_token")), QStringLiteral("T-1"));
    EXPECT_EQ(service.requestCount(QStringLiteral("flickr.auth.checkToken")), 2);
    service.clearLog();
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(FakeFlickr, ArgumentsWithReservedCharactersArriveAsSigned)
{
    service.addFrob(QStringLiteral("a&b=c+d é#"), QStringLiteral("T-3"), user);
    const auto answer = readFlickrResponse(
        call(QStringLiteral("flickr.auth.getToken"), {{QStringLiteral("frob"), QStringLiteral("a&b=c+d é#")}}).body);
    ASSERT_TRUE(answer.has_value()) << answer.error().message.toStdString();
    EXPECT_EQ(flickrText(*answer, QStringLiteral("auth.token")), QStringLiteral("T-3"));
}

TEST_F(FakeFlickr, RefusesWrongMissingSignaturesAndUnknownKeys)
{
    struct Case {
        const char* what;
        QString query;
        int code;
    };
    const FlickrArguments frob{{QStringLiteral("frob"), QStringLiteral("1234")}};
    const QString method = QStringLiteral("flickr.auth.getToken");
    const Case cases[] = {
        {"other secret", flickrSignedQuery(method, frob, QStringLiteral("k1"), QStringLiteral("other")), 96},
        {"no signature", QStringLiteral("method=flickr.auth.getToken&api_key=k1&frob=1234"), 97},
        {"argument changed after signing",
         flickrSignedQuery(method, frob, QStringLiteral("k1"), QStringLiteral("s3cret")).replace(QStringLiteral("frob=1234"), QStringLiteral("frob=9999")), 96},
        {"other key", flickrSignedQuery(method, frob, QStringLiteral("k2"), QStringLiteral("s3cret")), 100},
    };
    for (const Case& c : cases) {
        const Reply reply = get(c.query);
        EXPECT_EQ(reply.error, QNetworkReply::NoError) << c.what;
        const auto answer = readFlickrResponse(reply.body);
        ASSERT_FALSE(answer.has_value()) << c.what;
        EXPECT_EQ(answer.error().kind, FlickrError::Kind::Service) << c.what;
        EXPECT_EQ(answer.error().code, c.code) << c.what;
    }
    EXPECT_EQ(service.requestCount(method), 4);
}

TEST_F(FakeFlickr, QueuedFailuresHitTheNextRequestsOnly)
{
    service.addToken(QStringLiteral("T-1"), user);
    service.failNext(FakeFlickrService::Failure::InvalidToken);
    service.failNext(FakeFlickrService::Failure::ServerError);
    service.failNext(FakeFlickrService::Failure::Drop);
    const FlickrArguments token{{QStringLiteral("auth_token"), QStringLiteral("T-1")}};
    const QString check = QStringLiteral("flickr.auth.checkToken");

    const auto rejected = readFlickrResponse(call(check, token).body);
    ASSERT_FALSE(rejected.has_value());
    EXPECT_EQ(rejected.error().code, kFlickrInvalidAuthTokenCode);

    const Reply serverError = call(check, token);
    EXPECT_EQ(serverError.status, 500);
    EXPECT_NE(serverError.error, QNetworkReply::NoError);

    const Reply dropped = call(check, token);
    EXPECT_EQ(dropped.error, QNetworkReply::RemoteHostClosedError);
    EXPECT_FALSE(readFlickrResponse(dropped.body).has_value());

    EXPECT_TRUE(readFlickrResponse(call(check, token).body).has_value());
    EXPECT_EQ(service.requestCount(check), 4);
}
