/*
 * Sends real HTTP requests to a FakeFlickrService, signed and parsed by the client's own
 * functions, and checks both the answers and the state the service keeps. The fixture starts a
 * service for each test and registers one frob; call() signs a query, get() sends it and blocks
 * until the reply is finished, and readFlickrResponse turns the body into a map or an error.
 * Within a test the log, the queued failures and the stored photos carry over from one request to
 * the next, so the order of the calls matters.
 */
#include "platform/clients/FlickrAPI.h"
#include "platform/clients/FlickrResponse.h"
#include "platform/clients/FlickrSignature.h"
#include "platform/foundation/URLConnection.h"
#include "support/FakeFlickrService.h"

#include <QEventLoop>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <gtest/gtest.h>

using namespace clients;
using testsupport::FakeFlickrService;

namespace {

// What is kept of a finished network reply. Error and status are separate because they answer
// different questions: an HTTP 500 sets both, while a reply without any HTTP status leaves the
// status at 0.
struct Reply {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QByteArray location;
};

// googletest builds a new fixture object for each test, so no log entry, photo or queued failure
// leaks from one test into another.
class FakeFlickr : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running against a service that isn't
        // listening.
        ASSERT_TRUE(service.start());
        service.addFrob(QStringLiteral("1234"), QStringLiteral("T-1"), user);
    }

    // Signs with the key the service knows and returns the raw reply, whatever the outcome. The
    // default secret is the one the service was built with; another one yields a bad signature.
    Reply call(const QString& method, const FlickrArguments& arguments, const QString& secret = QStringLiteral("s3cret"))
    {
        return get(flickrSignedQuery(method, arguments, QStringLiteral("k1"), secret));
    }

    // A call signed with the user's token.
    QVariantMap signedCall(const QString& method, FlickrArguments arguments)
    {
        // The token has to go in before signing, since the signature covers the arguments.
        arguments.insert(QStringLiteral("auth_token"), QStringLiteral("T-1"));
        const auto answer = readFlickrResponse(call(method, arguments).body);
        // The message is streamed only when the check fails, so error() is not touched on a
        // successful answer.
        EXPECT_TRUE(answer.has_value()) << qPrintable(method) << ": " << qPrintable(answer.error().message);
        // A refused call has already failed the test; the empty map lets the remaining checks run
        // and fail by themselves instead of reading a missing value.
        return answer.value_or(QVariantMap());
    }
    // Gives 0 for success, otherwise the code of the error. Unlike signedCall it adds no token, so
    // a caller can test a call without one and has to pass auth_token itself otherwise.
    int errorOf(const QString& method, const FlickrArguments& arguments)
    {
        const auto answer = readFlickrResponse(call(method, arguments).body);
        return answer ? 0 : answer.error().code;
    }
    // Collects the ids in the order of the answer, which lets the tests check sorting as well as
    // content.
    QStringList ids(const QVariantMap& answer, const QString& path)
    {
        QStringList list;
        for (const QVariant& record : flickrListAt(answer, path))
            list << record.toMap().value(QStringLiteral("id")).toString();
        return list;
    }

    // Sends an already encoded query and waits for the end of the reply. Without an address it
    // goes to the REST address; a query already in the given URL is replaced.
    Reply get(const QString& query, QUrl url = {})
    {
        if (url.isEmpty())
            url = service.restAddress();
        // Strict mode doesn't try to repair the encoding, so the text that was signed is the text
        // that is sent.
        url.setQuery(query, QUrl::StrictMode);
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = network.get(request);
        QEventLoop loop;
        // The reply finishes from within the event loop, so connecting after get() is still in
        // time for the signal.
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // Everything is read out before the reply is scheduled for deletion.
        Reply out{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                  reply->rawHeader("Location")};
        reply->deleteLater();
        return out;
    }

    // Owner of the frob registered in SetUp, and of the photos the tests treat as the caller's
    // own.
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

    // The request is properly signed, but T-2 was never handed out. The code must therefore be the
    // one for a bad token, not the one for a bad signature.
    const auto unknown = readFlickrResponse(
        call(QStringLiteral("flickr.auth.checkToken"), {{QStringLiteral("auth_token"), QStringLiteral("T-2")}}).body);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().code, kFlickrInvalidAuthTokenCode);

    const QList<FakeFlickrService::Request> log = service.requests();
    // One getToken and two checkToken calls: the refused one is logged and counted like the
    // others.
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log.at(0).method, QStringLiteral("flickr.auth.getToken"));
    EXPECT_EQ(log.at(0).arguments.value(QStringLiteral("frob")), QStringLiteral("1234"));
    // The test never passed api_key; flickrSignedQuery added it to the query.
    EXPECT_EQ(log.at(0).arguments.value(QStringLiteral("api_key")), QStringLiteral("k1"));
    // Compared, never printed: the log holds the token as it came.
    EXPECT_TRUE(log.at(1).arguments.value(QStringLiteral("auth_token")) == QStringLiteral("T-1"));
    EXPECT_EQ(service.requestCount(QStringLiteral("flickr.auth.checkToken")), 2);
    service.clearLog();
    EXPECT_TRUE(service.requests().isEmpty());
}

// Unencoded, "&" and "#" would cut the frob short and "+" could turn into a space. The service
// finds T-3 only if the frob arrives exactly as registered and the signature still fits it.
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
    // A ready-made query and the error code the service must answer with.
    struct Case {
        const char* what;
        QString query;
        int code;
    };
    const FlickrArguments frob{{QStringLiteral("frob"), QStringLiteral("1234")}};
    const QString method = QStringLiteral("flickr.auth.getToken");
    // The third query is signed for frob 1234 and then altered to 9999, so its signature belongs
    // to other arguments. The fourth uses the right secret with an unknown key, which has to be
    // reported as a key error, 100, and not as a bad signature, 96.
    const Case cases[] = {
        {"other secret", flickrSignedQuery(method, frob, QStringLiteral("k1"), QStringLiteral("other")), 96},
        {"no signature", QStringLiteral("method=flickr.auth.getToken&api_key=k1&frob=1234"), 97},
        {"argument changed after signing",
         flickrSignedQuery(method, frob, QStringLiteral("k1"), QStringLiteral("s3cret")).replace(QStringLiteral("frob=1234"), QStringLiteral("frob=9999")), 96},
        {"other key", flickrSignedQuery(method, frob, QStringLiteral("k2"), QStringLiteral("s3cret")), 100},
    };
    for (const Case& c : cases) {
        const Reply reply = get(c.query);
        // A refusal is an ordinary HTTP answer with the error in its body, so the network layer
        // reports nothing.
        EXPECT_EQ(reply.error, QNetworkReply::NoError) << c.what;
        const auto answer = readFlickrResponse(reply.body);
        ASSERT_FALSE(answer.has_value()) << c.what;
        EXPECT_EQ(answer.error().kind, FlickrError::Kind::Service) << c.what;
        EXPECT_EQ(answer.error().code, c.code) << c.what;
    }
    // Refused requests are logged under their method too, one for each case.
    EXPECT_EQ(service.requestCount(method), 4);
}

// Failures are used up in the order they were queued, one per request. The same valid call is sent
// four times, so the differing outcomes come from the queue alone.
TEST_F(FakeFlickr, QueuedFailuresHitTheNextRequestsOnly)
{
    // Makes the token valid without a frob exchange; otherwise the first rejection would prove
    // nothing and the last call could not succeed.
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

    // The connection closes before a usable answer, so there is a network error and the body
    // doesn't parse either.
    const Reply dropped = call(check, token);
    EXPECT_EQ(dropped.error, QNetworkReply::RemoteHostClosedError);
    EXPECT_FALSE(readFlickrResponse(dropped.body).has_value());

    // The queue is empty by now, and the forced rejection has not harmed the token itself.
    EXPECT_TRUE(readFlickrResponse(call(check, token).body).has_value());
    // The failed and the dropped requests count as well.
    EXPECT_EQ(service.requestCount(check), 4);
}

TEST_F(FakeFlickr, TheSignInPageHandsAKnownFrobBack)
{
    FlickrAPIContext context{QStringLiteral("k1"), QStringLiteral("s3cret")};
    // Points the login URL at the fake's sign-in page; key and secret match the service.
    context.setAuthAddress(service.authAddress());
    const QString query = context.loginURL().query(QUrl::FullyEncoded);

    // No frob has been chosen, so the page hands back the one from SetUp.
    const Reply redirect = get(query, service.authAddress());
    EXPECT_EQ(redirect.status, 302);
    EXPECT_EQ(redirect.location, "td://auth?&frob=1234");

    // A newer frob is added first, so the 1234 on the next page shows that the chosen frob wins
    // over the last one added.
    service.addFrob(QStringLiteral("a&b"), QStringLiteral("T-2"), user);
    service.setSignInFrob(QStringLiteral("1234"));
    service.setSignInPage(FakeFlickrService::SignInPage::Refresh);
    const Reply page = get(query, service.authAddress());
    EXPECT_EQ(page.status, 200);
    // The address sits inside an HTML attribute, so its "&" must appear as "&amp;".
    EXPECT_TRUE(page.body.contains("http-equiv=\"refresh\" content=\"0;url=td://auth?&amp;frob=1234\"")) << page.body.constData();

    service.setSignInFrob({});
    service.setSignInPage(FakeFlickrService::SignInPage::Redirect);
    // With the choice cleared, the page falls back to the newest frob. Its "&" is encoded as %26,
    // or the reader of the address would see the frob as just "a".
    EXPECT_EQ(get(query, service.authAddress()).location, "td://auth?&frob=a%26b") << "the last frob added";

    // Works on a copy, because query is const. The permission is changed after the context built
    // the query, and the page answers 400.
    EXPECT_EQ(get(QString(query).replace(QStringLiteral("perms=write"), QStringLiteral("perms=delete")), service.authAddress()).status,
              400);
    // Two redirects, one refresh page and the refused request; sign-in requests are counted by
    // kind, apart from the method calls.
    EXPECT_EQ(service.requestCount(FakeFlickrService::Kind::SignIn), 4);
    EXPECT_EQ(service.requests().back().arguments.value(QStringLiteral("perms")), QStringLiteral("delete"));
}

TEST_F(FakeFlickr, ListingsOfOneRecordCarryNoListAndReadAsOne)
{
    service.addToken(QStringLiteral("T-1"), user);
    const QString other = QStringLiteral("999@N02");
    // Private and tagged "Bees" with a capital, so it tests both who may see it and how tags are
    // matched. Being added first, it is also the oldest.
    const QString mine = service.addPhoto({.owner = user.nsid, .title = QStringLiteral("mine"), .tags = {"Bees"}, .isPublic = false});
    const QString set = service.addPhotoset({.owner = user.nsid, .title = QStringLiteral("Trip"), .photos = {mine}});
    QStringList tagged;
    // Three public photos of another user; only the middle one, at index 1, is marked as
    // interesting.
    for (int i = 0; i < 3; ++i)
        tagged << service.addPhoto({.owner = other, .tags = {"bees", "x"}, .interesting = i == 1});
    // Added last, so it would head each newest-first listing if privacy were not respected.
    const QString hidden = service.addPhoto({.owner = other, .tags = {"bees"}, .isPublic = false});

    const Reply sets = call(QStringLiteral("flickr.photosets.getList"),
                            {{QStringLiteral("auth_token"), QStringLiteral("T-1")}});
    // The space after the name keeps the enclosing photosets element out of the count. With a
    // single record nothing in the XML hints at a list, yet ids() below must still get a list of
    // one.
    EXPECT_EQ(sets.body.count("<photoset "), 1);
    const auto setList = readFlickrResponse(sets.body);
    ASSERT_TRUE(setList.has_value());
    EXPECT_EQ(ids(*setList, QStringLiteral("photosets.photoset")), QStringList{set});
    EXPECT_EQ(flickrText(*setList, QStringLiteral("photosets.photoset.title")), QStringLiteral("Trip"));

    const QVariantMap inSet = signedCall(QStringLiteral("flickr.photosets.getPhotos"), {{QStringLiteral("photoset_id"), set}});
    EXPECT_EQ(flickrAttribute(inSet, QStringLiteral("photoset.total")), QStringLiteral("1"));
    EXPECT_EQ(ids(inSet, QStringLiteral("photoset.photo")), QStringList{mine});

    // "me" stands for the owner of the token, who may see the private photo.
    EXPECT_EQ(ids(signedCall(QStringLiteral("flickr.photos.search"), {{QStringLiteral("user_id"), QStringLiteral("me")}}),
                  QStringLiteral("photos.photo")),
              QStringList{mine});
    // Newest first, paged; another's private photo never shows.
    const QVariantMap page = signedCall(QStringLiteral("flickr.photos.search"),
                                        {{QStringLiteral("tags"), QStringLiteral("BEES")}, {QStringLiteral("per_page"), QStringLiteral("2")}});
    EXPECT_EQ(ids(page, QStringLiteral("photos.photo")), (QStringList{tagged[2], tagged[1]}));
    // The three public photos and the caller's own private one match "BEES" regardless of case. At
    // two per page that makes two pages, and the first holds the two newest.
    EXPECT_EQ(flickrAttribute(page, QStringLiteral("photos.total")), QStringLiteral("4"));
    EXPECT_EQ(flickrAttribute(page, QStringLiteral("photos.pages")), QStringLiteral("2"));
    // The caller's private photo is absent here although the search above returned it: recent
    // photos are public ones only.
    EXPECT_EQ(ids(signedCall(QStringLiteral("flickr.photos.getRecent"), {}), QStringLiteral("photos.photo")),
              (QStringList{tagged[2], tagged[1], tagged[0]}));
    EXPECT_EQ(ids(signedCall(QStringLiteral("flickr.interestingness.getList"), {}), QStringLiteral("photos.photo")),
              QStringList{tagged[1]});
    EXPECT_FALSE(ids(signedCall(QStringLiteral("flickr.photos.getRecent"), {}), QStringLiteral("photos.photo")).contains(hidden));
    const QVariantMap tags = signedCall(QStringLiteral("flickr.tags.getListUser"), {});
    // The photo was tagged "Bees"; the tag list gives the lower-case form.
    EXPECT_EQ(flickrText(tags, QStringLiteral("who.tags.tag")), QStringLiteral("bees"));
}

// Follows one set through its life: created with the first photo, given the second, renamed,
// stripped of the first, and gone once the second is deleted. Each step relies on the state left
// by the one before.
TEST_F(FakeFlickr, EditsChangeWhatTheServiceKeeps)
{
    service.addToken(QStringLiteral("T-1"), user);
    const QString first = service.addPhoto({.owner = user.nsid});
    const QString second = service.addPhoto({.owner = user.nsid});
    const QString theirs = service.addPhoto({.owner = QStringLiteral("999@N02")});

    const QVariantMap made = signedCall(QStringLiteral("flickr.photosets.create"),
                                        {{QStringLiteral("title"), QStringLiteral("New")},
                                         {QStringLiteral("description"), QStringLiteral("d")},
                                         {QStringLiteral("primary_photo_id"), first}});
    const QString set = flickrAttribute(made, QStringLiteral("photoset.id"));
    // Must hold before the optional is dereferenced on the next line.
    ASSERT_TRUE(service.photoset(set).has_value());
    EXPECT_EQ(service.photoset(set)->photos, QStringList{first});

    // Carries the token itself because the same arguments also go through errorOf, which adds
    // none.
    const FlickrArguments add{{QStringLiteral("photoset_id"), set}, {QStringLiteral("photo_id"), second},
                              {QStringLiteral("auth_token"), QStringLiteral("T-1")}};
    signedCall(QStringLiteral("flickr.photosets.addPhoto"), add);
    EXPECT_EQ(errorOf(QStringLiteral("flickr.photosets.addPhoto"), add), 3) << "already in the set";
    signedCall(QStringLiteral("flickr.photosets.editMeta"),
               {{QStringLiteral("photoset_id"), set}, {QStringLiteral("title"), QStringLiteral("Renamed")}});
    signedCall(QStringLiteral("flickr.photosets.removePhoto"), {{QStringLiteral("photoset_id"), set}, {QStringLiteral("photo_id"), first}});
    EXPECT_EQ(service.photoset(set)->title, QStringLiteral("Renamed"));
    // The refused second attempt to add the photo left no duplicate behind.
    EXPECT_EQ(service.photoset(set)->photos, QStringList{second});

    signedCall(QStringLiteral("flickr.photos.setMeta"),
               {{QStringLiteral("photo_id"), second}, {QStringLiteral("title"), QStringLiteral("T")}, {QStringLiteral("description"), QStringLiteral("D")}});
    // The values alternate between 0 and 1, so a mix-up of neighbouring permissions would show in
    // the checks below.
    signedCall(QStringLiteral("flickr.photos.setPerms"),
               {{QStringLiteral("photo_id"), second}, {QStringLiteral("is_public"), QStringLiteral("0")},
                {QStringLiteral("is_friend"), QStringLiteral("1")}, {QStringLiteral("is_family"), QStringLiteral("0")},
                {QStringLiteral("perm_comment"), QStringLiteral("1")}, {QStringLiteral("perm_addmeta"), QStringLiteral("0")}});
    EXPECT_EQ(service.requests().back().arguments.value(QStringLiteral("perm_comment")), QStringLiteral("1"));
    // The request spells the names with underscores, such as perm_comment, while the answer has
    // permcomment; the service has to map one to the other.
    const QVariantMap perms = signedCall(QStringLiteral("flickr.photos.getPerms"), {{QStringLiteral("photo_id"), second}});
    EXPECT_EQ(flickrAttribute(perms, QStringLiteral("perms.ispublic")), QStringLiteral("0"));
    EXPECT_EQ(flickrAttribute(perms, QStringLiteral("perms.isfriend")), QStringLiteral("1"));
    EXPECT_EQ(flickrAttribute(perms, QStringLiteral("perms.permcomment")), QStringLiteral("1"));
    EXPECT_EQ(flickrAttribute(perms, QStringLiteral("perms.permaddmeta")), QStringLiteral("0"));
    const QVariantMap info = signedCall(QStringLiteral("flickr.photos.getInfo"), {{QStringLiteral("photo_id"), second}});
    EXPECT_EQ(flickrText(info, QStringLiteral("photo.title")), QStringLiteral("T"));
    EXPECT_EQ(flickrAttribute(info, QStringLiteral("photo.visibility.isfriend")), QStringLiteral("1"));

    // Another's photo, and any change without a token, are refused.
    EXPECT_EQ(errorOf(QStringLiteral("flickr.photos.delete"),
                      {{QStringLiteral("photo_id"), theirs}, {QStringLiteral("auth_token"), QStringLiteral("T-1")}}),
              99);
    // The photo belongs to the user, so only the missing token can be the reason for the refusal.
    EXPECT_EQ(errorOf(QStringLiteral("flickr.photos.delete"), {{QStringLiteral("photo_id"), second}}), 99);
    // The last photo of a set goes with the set, as on the service.
    signedCall(QStringLiteral("flickr.photos.delete"), {{QStringLiteral("photo_id"), second}});
    EXPECT_FALSE(service.photo(second).has_value());
    // The first photo was removed from the set earlier, so deleting the second one left it empty.
    EXPECT_FALSE(service.photoset(set).has_value());
}

TEST_F(FakeFlickr, PicturesAreRealImagesOnTheirFarmsHostAndBreakOffOnDemand)
{
    // A size of two to one makes the scaling visible: "s" is a 75 by 75 square whatever the shape,
    // "m" brings the longer side to 240 and so the shorter one to 120, and no suffix keeps the
    // full size.
    const QString id = service.addPhoto({.owner = user.nsid, .farm = QStringLiteral("4"), .size = QSize(1000, 500)});
    EXPECT_EQ(QImage::fromData(service.picture(id, QStringLiteral("s"))).size(), QSize(75, 75));
    EXPECT_EQ(QImage::fromData(service.picture(id, QStringLiteral("m"))).size(), QSize(240, 120));
    EXPECT_EQ(QImage::fromData(service.picture(id, QString())).size(), QSize(1000, 500));
    // A size the service doesn't offer gives no data instead of some other picture.
    EXPECT_TRUE(service.picture(id, QStringLiteral("x")).isEmpty());

    const auto photo = *service.photo(id);
    // Built from farm, server, id and secret, with "_s" for the small square, so the bytes can be
    // compared with picture() for the same suffix.
    const QUrl url(QStringLiteral("http://farm4.%1/%2/%3_%4_s.jpg").arg(FakeFlickrService::kStaticHost, photo.server, id, photo.secret));
    // Fetched through URLConnection and not through get(), which covers the client's own way of
    // loading a picture and of reporting its errors.
    const auto whole = foundation::URLConnection::sendSynchronousRequest(foundation::URLRequest(url));
    ASSERT_TRUE(whole.has_value()) << qPrintable(whole.error().message);
    EXPECT_EQ(whole->second, service.picture(id, QStringLiteral("s")));

    // Queued for pictures, the drop lets a call go by first.
    service.failNext(FakeFlickrService::Failure::Drop, FakeFlickrService::Kind::Picture);
    EXPECT_EQ(call(QStringLiteral("flickr.auth.getToken"), {{QStringLiteral("frob"), QStringLiteral("1234")}}).error,
              QNetworkReply::NoError);
    // The same URL worked a moment ago, so the queued drop is what breaks it, and it must surface
    // as a lost connection.
    const auto cut = foundation::URLConnection::sendSynchronousRequest(foundation::URLRequest(url));
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().code, foundation::URLError::NetworkConnectionLost);
}

// Printing a logged request must leave out the token and the signature, though the log itself
// holds both.
TEST_F(FakeFlickr, APrintedRequestShowsNoSecret)
{
    // The service doesn't know this token and refuses the call, which doesn't matter here: refused
    // requests are logged too.
    call(QStringLiteral("flickr.auth.checkToken"), {{QStringLiteral("auth_token"), QStringLiteral("T-secret")}});
    const FakeFlickrService::Request logged = service.requests().back();
    const std::string printed = ::testing::PrintToString(logged);
    // Shows that the request was really printed; an empty text would pass the two checks below.
    EXPECT_NE(printed.find("flickr.auth.checkToken"), std::string::npos);
    EXPECT_EQ(printed.find("T-secret"), std::string::npos);
    // The signature is computed for the call, so its value is taken from the log. Were it missing
    // there, the search for an empty text would succeed at position 0 and fail the check.
    EXPECT_EQ(printed.find(logged.arguments.value(QStringLiteral("api_sig")).toStdString()), std::string::npos);
}
