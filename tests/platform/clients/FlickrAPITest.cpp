/*
 * Runs the Flickr client against a fake service on the same machine and checks both ends of each
 * exchange: what the delegate is told and what the service logged. A fixture starts the service,
 * points a context at its addresses and hangs a recorder on one request; a test then starts a
 * call, turns the event loop until the recorder has been called, and compares. The recorder keeps
 * its count between calls, so it has to be reset before a test waits for another answer after one
 * has come. The second fixture does the same over HTTPS, and its last tests go below the request
 * class to the URL loading, to check host mapping and certificates on two transports. The photo
 * address table needs no service at all.
 */
#include "platform/clients/FlickrAPI.h"
#include "platform/foundation/URLConnection.h"
#include "support/EventLoop.h"
#include "support/FakeFlickrService.h"
#include "support/HttpTestServer.h"
#include "support/LoopbackTls.h"
#include "support/PatternBytes.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <optional>

using namespace clients;
using testsupport::FakeFlickrService;

namespace {

// Completions and failures share one counter, so a check for exactly one call also rules out an
// answer followed by an error. Assigning {} clears the fields in place; the object keeps its
// address, so the request's delegate pointer stays good across a reset.
class Recorder : public FlickrAPIRequestDelegate {
public:
    void flickrAPIRequestDidCompleteWithResponse(FlickrAPIRequest& request, const QVariantMap& response) override
    {
        ++calls;
        tag = request.sessionInfo();
        // Read inside the callback on purpose: read later, a false would not show whether the
        // request had stopped before or after it told its delegate.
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
    void flickrAPIRequestImageUploadSentBytes(FlickrAPIRequest&, qint64 sent, qint64 total) override
    {
        // Progress leaves the counter alone, or the wait for an answer would end at the first
        // report of sent bytes.
        progress.append({sent, total});
    }

    int calls = 0;
    QList<std::pair<qint64, qint64>> progress;
    QString tag;
    // Starts as true so that a check for false passes only when a callback has really written it.
    bool stillRunning = true;
    // Which of these two holds a value tells which callback ran; after a reset both are empty.
    std::optional<QVariantMap> answer;
    std::optional<FlickrError> failure;
};

// The service and the context are given the same key and secret, since the service recomputes
// signatures and turns down a call signed with another secret. The context is declared before the
// request, which is constructed from it.
class FlickrAPI : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        service.addFrob(QStringLiteral("1234"), QStringLiteral("T-1"), user);
        // The request was built with this context before SetUp runs, so these addresses take
        // effect only because the request looks at the context when a call starts, not when it is
        // constructed.
        context.setRestAddress(service.restAddress());
        context.setAuthAddress(service.authAddress());
        request.setDelegate(&recorder);
    }
    // Members are destroyed in reverse order, so the recorder goes before the request. Taking the
    // delegate away first keeps the request from reaching a recorder that no longer exists.
    void TearDown() override { request.setDelegate(nullptr); }

    // Runs the event loop until the delegate has heard something or the time is up.
    void waitForAnswer() { testsupport::waitUntil([&] { return recorder.calls != 0; }); }

    // The condition is never true, so this runs the loop for the full time. Tests use it to show
    // that nothing more arrives, which waiting for an answer cannot do because that stops at the
    // first callback.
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
    // The call only starts the exchange; the answer can come no sooner than the event loop turns,
    // so the request must still be running here.
    EXPECT_TRUE(request.isRunning());
    waitForAnswer();

    // Comes before the next check because that one reads the failure's message when there is no
    // answer, and with no callback at all there would be no failure to read.
    ASSERT_EQ(recorder.calls, 1);
    ASSERT_TRUE(recorder.answer.has_value()) << recorder.failure->message.toStdString();
    EXPECT_EQ(recorder.tag, QStringLiteral("kGetAuthTokenStep"));
    EXPECT_FALSE(recorder.stillRunning);
    // The dotted path names nested elements. For text the last part is the element itself; for an
    // attribute it is the attribute's name, so auth.user.username is the username attribute of
    // user within auth.
    EXPECT_EQ(flickrText(*recorder.answer, QStringLiteral("auth.token")), QStringLiteral("T-1"));
    EXPECT_EQ(flickrAttribute(*recorder.answer, QStringLiteral("auth.user.username")), user.username);
    EXPECT_EQ(flickrAttribute(*recorder.answer, QStringLiteral("auth.user.nsid")), user.nsid);

    ASSERT_EQ(service.requests().size(), 1);
    const auto arguments = service.requests().front().arguments;
    EXPECT_EQ(arguments.value(QStringLiteral("method")), QStringLiteral("flickr.auth.getToken"));
    EXPECT_EQ(arguments.value(QStringLiteral("api_key")), QStringLiteral("k1"));
    // The context has no token yet, and the argument must then be left out altogether, not sent
    // with an empty value.
    EXPECT_FALSE(arguments.contains(QStringLiteral("auth_token")));
}

TEST_F(FlickrAPI, CheckTokenCarriesTheContextsTokenAndTellsValidFromInvalid)
{
    service.addToken(QStringLiteral("T-9"), user);
    // The token is changed on the context while the request object stays the same, here and again
    // below, so each call has to pick up the token that is current when it starts.
    context.setAuthToken(QStringLiteral("T-9"));
    ASSERT_TRUE(request.callAPIMethodWithGET(QStringLiteral("flickr.auth.checkToken")));
    waitForAnswer();
    ASSERT_TRUE(recorder.answer.has_value()) << recorder.failure->message.toStdString();
    EXPECT_EQ(flickrAttribute(*recorder.answer, QStringLiteral("auth.user.username")), user.username);
    ASSERT_EQ(service.requests().size(), 1);
    // Compared inside EXPECT_TRUE, a mismatch prints just true or false; EXPECT_EQ would print the
    // token.
    EXPECT_TRUE(service.requests().front().arguments.value(QStringLiteral("auth_token")) == QStringLiteral("T-9"))
        << "the context's token";

    // Without the reset the counter would still be 1, and the wait below would return at once with
    // the first call's answer.
    recorder = {};
    context.setAuthToken(QStringLiteral("unknown"));
    ASSERT_TRUE(request.callAPIMethodWithGET(QStringLiteral("flickr.auth.checkToken")));
    waitForAnswer();
    ASSERT_EQ(recorder.calls, 1);
    ASSERT_TRUE(recorder.failure.has_value());
    // The service did reply here, and its reply was a refusal. That is a different kind from a
    // transport failure, and it carries the service's own code.
    EXPECT_EQ(recorder.failure->kind, FlickrError::Kind::Service);
    EXPECT_EQ(recorder.failure->code, kFlickrInvalidAuthTokenCode);
}

TEST_F(FlickrAPI, AWrongSharedSecretIsRefusedByTheService)
{
    // Only the secret differs. The key is known and the frob below is a valid one, so the
    // signature is the one thing left for the service to refuse.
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
    // A server error counts as a network failure just like a dropped connection, although in that
    // case the server did send a reply.
    for (const auto failure : {FakeFlickrService::Failure::Drop, FakeFlickrService::Failure::ServerError}) {
        SCOPED_TRACE(static_cast<int>(failure));
        recorder = {};
        // Armed anew in each round, after the reset and before the call it is meant for.
        service.failNext(failure);
        ASSERT_TRUE(request.callAPIMethodWithGET(QStringLiteral("flickr.auth.getToken"), {{QStringLiteral("frob"), QStringLiteral("1234")}}));
        waitForAnswer();
        ASSERT_EQ(recorder.calls, 1);
        ASSERT_TRUE(recorder.failure.has_value());
        EXPECT_EQ(recorder.failure->kind, FlickrError::Kind::Network);
        // The next round uses the same request object, so a failure must free it as an answer
        // does.
        EXPECT_FALSE(request.isRunning());
    }
}

TEST_F(FlickrAPI, ASecondCallWhileOneRunsIsRefused)
{
    ASSERT_TRUE(request.callAPIMethodWithGET(QStringLiteral("flickr.auth.getToken"), {{QStringLiteral("frob"), QStringLiteral("1234")}}));
    // The refusal is told by the return value alone. The delegate hears nothing of it, as the
    // count of one below shows, and the call already running is not disturbed.
    EXPECT_FALSE(request.callAPIMethodWithGET(QStringLiteral("flickr.auth.checkToken")));
    waitForAnswer();
    // The wait above ends at the first callback. This extra time gives a second callback, or a
    // second request to the service, the chance to show up.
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
    // Checked before the loop turns again: cancelling takes effect at once, not when the transport
    // has wound down.
    EXPECT_FALSE(request.isRunning());
    // Time enough for the answer from the same machine to arrive if the cancelled call were still
    // alive.
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(recorder.calls, 0);

    // The recorder needs no reset here, because the cancelled call left its count at 0; the 1
    // below therefore belongs to this call alone.
    ASSERT_TRUE(request.callAPIMethodWithGET(QStringLiteral("flickr.auth.getToken"), {{QStringLiteral("frob"), QStringLiteral("1234")}}));
    waitForAnswer();
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_TRUE(recorder.answer.has_value());
}

TEST_F(FlickrAPI, TheDelegateMayDestroyTheRequestInsideItsAnswer)
{
    // Owns the request that calls it, so the reset destroys the request while its own code is
    // still on the stack. The request must not touch its members once the delegate returns.
    struct Destroyer : FlickrAPIRequestDelegate {
        std::unique_ptr<FlickrAPIRequest> owned;
        int calls = 0;
        // The count goes up before the reset. The reference passed in is dead afterwards, but the
        // delegate itself lives on in the test's frame.
        void flickrAPIRequestDidCompleteWithResponse(FlickrAPIRequest&, const QVariantMap&) override { ++calls, owned.reset(); }
        void flickrAPIRequestDidFailWithError(FlickrAPIRequest&, const FlickrError&) override { ++calls, owned.reset(); }
    } destroyer;
    destroyer.owned = std::make_unique<FlickrAPIRequest>(context);
    destroyer.owned->setDelegate(&destroyer);
    ASSERT_TRUE(destroyer.owned->callAPIMethodWithGET(QStringLiteral("flickr.auth.getToken"), {{QStringLiteral("frob"), QStringLiteral("1234")}}));
    testsupport::waitUntil([&] { return destroyer.calls != 0; });
    // Lets the loop run on, so that work still queued for the destroyed request would come to
    // light here.
    spin(std::chrono::milliseconds(100));
    EXPECT_EQ(destroyer.calls, 1);
    EXPECT_EQ(destroyer.owned, nullptr);
}

TEST_F(FlickrAPI, TheLoginPageAskedForIsSignedAndAsksForWrite)
{
    const QUrl login = context.loginURL();
    // Address and query are compared apart, so the order of the query's items does not matter.
    EXPECT_EQ(login.adjusted(QUrl::RemoveQuery), service.authAddress().adjusted(QUrl::RemoveQuery));
    const QUrlQuery query(login);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("perms")), QStringLiteral("write"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("api_key")), QStringLiteral("k1"));
    // The expected signature covers the two other arguments only; the signature is not part of
    // what it signs.
    EXPECT_TRUE(query.queryItemValue(QStringLiteral("api_sig")) ==
              flickrSignature(QStringLiteral("s3cret"), {{QStringLiteral("api_key"), QStringLiteral("k1")},
                                                         {QStringLiteral("perms"), QStringLiteral("write")}}));
}

// Checks how a photo record turns into a picture's address. The farm goes before the host name,
// the server becomes a folder after the static address's own path, and id and secret make the file
// name, with the size as a suffix. Id 1, server 2, secret 3 and farm 9 in size s give a host
// starting with farm9. and a path ending in 2/1_3_s.jpg.
TEST(FlickrAPIContext, PhotoSourceURLs)
{
    const auto photo = [](const char* id, const char* server, const char* secret, std::optional<const char*> farm) {
        QVariantMap record{{QStringLiteral("id"), id}, {QStringLiteral("server"), server}, {QStringLiteral("secret"), secret}};
        // With no farm given the key is missing from the record, while an empty string leaves the
        // key there with no text. Both must give the plain host without a prefix.
        if (farm)
            record.insert(QStringLiteral("farm"), QString::fromLatin1(*farm));
        return record;
    };
    struct Case {
        const char* staticAddress;
        QVariantMap photo;
        // Empty asks for the picture without a suffix: the file name then ends after the secret.
        const char* size;
        const char* expected; // empty: an invalid address
    };
    // An empty id, server or secret makes the address invalid, but an empty farm does not. The
    // rows after those put a slash, dots, a question mark or a hash into the parts, and the result
    // must be refused, not escaped.
    const Case cases[] = {
        {"https://static.flickr.test", photo("5012", "2231", "5e1f3c", "3"), "s", "https://farm3.static.flickr.test/2231/5012_5e1f3c_s.jpg"},
        {"https://static.flickr.test", photo("5012", "2231", "5e1f3c", "3"), "", "https://farm3.static.flickr.test/2231/5012_5e1f3c.jpg"},
        {"https://static.flickr.test", photo("5012", "2231", "5e1f3c", "3"), "b", "https://farm3.static.flickr.test/2231/5012_5e1f3c_b.jpg"},
        {"https://static.flickr.test", photo("5012", "2231", "5e1f3c", std::nullopt), "m", "https://static.flickr.test/2231/5012_5e1f3c_m.jpg"},
        {"https://static.flickr.test", photo("5012", "2231", "5e1f3c", ""), "t", "https://static.flickr.test/2231/5012_5e1f3c_t.jpg"},
        // The static address's port and path stay.
        {"https://cdn.example.test:8443/pictures/", photo("1", "2", "3", "9"), "s", "https://farm9.cdn.example.test:8443/pictures/2/1_3_s.jpg"},
        {"https://static.flickr.test", photo("", "2231", "5e1f3c", "3"), "s", ""},
        {"https://static.flickr.test", photo("5012", "", "5e1f3c", "3"), "s", ""},
        {"https://static.flickr.test", photo("5012", "2231", "", "3"), "s", ""},
        // A record's words never change what the address names.
        {"https://static.flickr.test", photo("5012", "../etc", "5e1f3c", "3"), "s", ""},
        {"https://static.flickr.test", photo("5012", "2231", "5e/1f", "3"), "s", ""},
        {"https://static.flickr.test", photo("5012?x=1", "2231", "5e1f3c", "3"), "s", ""},
        {"https://static.flickr.test", photo("5012", "2231", "5e1f3c", "1.evil.test/"), "s", ""},
        {"https://static.flickr.test", photo("5012", "2231", "5e1f3c", "3"), "s#", ""},
    };
    for (const Case& c : cases) {
        // A new context for each row, so that no static address carries over from the row before.
        FlickrAPIContext context{QStringLiteral("k"), QStringLiteral("s")};
        context.setStaticAddress(QUrl(QString::fromLatin1(c.staticAddress)));
        const QUrl url = context.photoSourceURL(c.photo, QString::fromLatin1(c.size));
        const QString shown = QStringLiteral("%1 %2").arg(c.photo.value("id").toString(), c.photo.value("server").toString());
        // The first character is zero just when the expected text is empty. The refusal shows as
        // an invalid URL, so the row's words are printed to tell which one failed.
        if (*c.expected == 0) {
            EXPECT_FALSE(url.isValid()) << qPrintable(shown) << " gave " << qPrintable(url.toString());
        } else {
            EXPECT_EQ(url, QUrl(QString::fromLatin1(c.expected))) << qPrintable(shown);
        }
    }
}

namespace {

// The client against the fake over HTTPS, its certificate trusted, its names mapped to it.
class FlickrAPIOverHttps : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        // Made only here because the certificate comes from the started service.
        trust.emplace(service.certificate());
        service.addToken(kToken, user);
        context.setRestAddress(service.restAddress());
        context.setAuthAddress(service.authAddress());
        context.setUploadAddress(service.uploadAddress());
        context.setStaticAddress(service.staticAddress());
        context.setAuthToken(kToken);
        request.setDelegate(&recorder);
    }
    void TearDown() override { request.setDelegate(nullptr); }

    void waitForAnswer() { testsupport::waitUntil([&] { return recorder.calls != 0; }); }

    // The file name is fixed, so a second call in one test overwrites the first file. The QFile is
    // closed as the function returns, so the bytes are on disk before the caller uses the path.
    // EXPECT is used because googletest's ASSERT macros need a function that returns void.
    QString writeFile(const QByteArray& bytes)
    {
        const QString path = folder.filePath(QStringLiteral("picture.jpg"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    }

    // The signature a call of these arguments carries, which no message may show.
    QString signatureOf(FlickrArguments arguments) const
    {
        // The map was passed by value, so adding the key and the token here leaves the caller's
        // arguments as they were. A caller signing a REST call has to give the method name among
        // them.
        arguments.insert(QStringLiteral("api_key"), context.apiKey());
        arguments.insert(QStringLiteral("auth_token"), kToken);
        return flickrSignature(context.sharedSecret(), arguments);
    }

    static inline const QString kToken = QStringLiteral("72157-token-5f3a");
    const FakeFlickrService::User user{QStringLiteral("12037949754@N01"), QStringLiteral("Bees"), QStringLiteral("Cal H")};
    FakeFlickrService service{QStringLiteral("k1"), QStringLiteral("s3cret-shared"), FakeFlickrService::Transport::Https};
    // Optional for two reasons: it can be built only once the service has a certificate, and a
    // test can end the trust early by resetting it, after which connections to the fake are
    // refused. Declared after the service, it is also destroyed before it.
    std::optional<testsupport::TrustedCertificate> trust;
    FlickrAPIContext context{QStringLiteral("k1"), QStringLiteral("s3cret-shared")};
    FlickrAPIRequest request{context};
    Recorder recorder;
    QTemporaryDir folder;
};

} // namespace

TEST_F(FlickrAPIOverHttps, APostCarriesEverySignedArgumentInAFormBody)
{
    const QString id = service.addPhoto({.owner = user.nsid, .title = QStringLiteral("before")});
    // Holds the characters a form body gives a meaning to: & and = divide fields, + stands for a
    // space and % starts an escape. With the space and the non-ASCII letter, the title comes back
    // changed if any of them is encoded wrongly.
    const QString title = QStringLiteral("a&b=c+d é#%");
    ASSERT_TRUE(request.callAPIMethodWithPOST(QStringLiteral("flickr.photos.setMeta"),
                                              {{QStringLiteral("photo_id"), id},
                                               {QStringLiteral("title"), title},
                                               {QStringLiteral("description"), QStringLiteral("two\nlines")}}));
    waitForAnswer();
    ASSERT_TRUE(recorder.answer.has_value()) << recorder.failure->message.toStdString();
    EXPECT_EQ(service.photo(id)->title, title);
    EXPECT_EQ(service.photo(id)->description, QStringLiteral("two\nlines"));

    ASSERT_EQ(service.requests().size(), 1);
    const FakeFlickrService::Request sent = service.requests().front();
    EXPECT_EQ(sent.httpMethod, "POST");
    EXPECT_EQ(sent.target, QStringLiteral("/services/rest/")) << "nothing in the address";
    // Only the start is compared, since a charset or other parameter may follow the type.
    EXPECT_TRUE(sent.contentType.startsWith("application/x-www-form-urlencoded"));
    EXPECT_TRUE(sent.signatureValid);
    EXPECT_EQ(sent.method, QStringLiteral("flickr.photos.setMeta"));
    EXPECT_TRUE(sent.arguments.value(QStringLiteral("auth_token")) == kToken) << "the user's token";
    EXPECT_EQ(sent.arguments.value(QStringLiteral("api_key")), QStringLiteral("k1"));
}

TEST_F(FlickrAPIOverHttps, AnUploadSendsTextFieldsSignedAndThePhotoStreamedWithProgress)
{
    // 3145745 bytes, an odd number, so a reader that works in blocks of an even size ends with a
    // short one.
    const QByteArray bytes = testsupport::bytesOfSize(3 * 1024 * 1024 + 17, 'p');
    const QString path = writeFile(bytes);
    // Through the upload host's own name: the body from a file goes by libcurl, whose connection
    // the host map sends to the fake and whose certificate check keeps the name.
    context.setUploadAddress(QUrl(QStringLiteral("https://%1/services/upload/").arg(FakeFlickrService::kUploadHost)));
    const FlickrArguments arguments{{QStringLiteral("title"), QStringLiteral("Bees \"at\" noon")},
                                    {QStringLiteral("description"), QStringLiteral("é & more")},
                                    {QStringLiteral("tags"), QStringLiteral("bees garden")},
                                    {QStringLiteral("is_public"), QStringLiteral("0")}};
    // The name sent is the one given here, not the name of the file on disk. Its quotes are
    // dropped on the way: IMG "1".jpg arrives as IMG 1.jpg, while the quotes in the title field
    // must survive.
    ASSERT_TRUE(request.uploadImageFile(path, QStringLiteral("IMG \"1\".jpg"), QStringLiteral("image/jpeg"), arguments));
    waitForAnswer();
    ASSERT_TRUE(recorder.answer.has_value()) << recorder.failure->message.toStdString();
    const QString id = flickrText(*recorder.answer, QStringLiteral("photoid"));
    ASSERT_FALSE(id.isEmpty());

    ASSERT_EQ(service.requests().size(), 1);
    const FakeFlickrService::Request sent = service.requests().front();
    EXPECT_EQ(sent.kind, FakeFlickrService::Kind::Upload);
    EXPECT_EQ(sent.host, FakeFlickrService::kUploadHost);
    EXPECT_TRUE(sent.contentType.startsWith("multipart/form-data"));
    EXPECT_TRUE(sent.signatureValid) << "signed over every field but the photo";
    // Comparing the whole list catches an extra field as well as a missing one. The photo is not
    // in it because it travels as a file part.
    EXPECT_EQ(sent.arguments.keys(), (QStringList{"api_key", "api_sig", "auth_token", "description", "is_public", "tags", "title"}));
    EXPECT_EQ(sent.arguments.value(QStringLiteral("title")), QStringLiteral("Bees \"at\" noon"));
    EXPECT_EQ(sent.arguments.value(QStringLiteral("description")), QStringLiteral("é & more"));
    ASSERT_EQ(sent.files.size(), 1);
    EXPECT_EQ(sent.files[0].name, QStringLiteral("photo"));
    EXPECT_EQ(sent.files[0].fileName, QStringLiteral("IMG 1.jpg")) << "quotes cannot end the name early";
    EXPECT_EQ(sent.files[0].type, QStringLiteral("image/jpeg"));
    EXPECT_EQ(service.uploadedBytes(id), bytes);

    const auto made = service.photo(id);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->owner, user.nsid);
    EXPECT_FALSE(made->isPublic);
    // The tags were sent as one string, and the service divides it at the space.
    EXPECT_EQ(made->tags, (QStringList{"bees", "garden"}));

    ASSERT_FALSE(recorder.progress.isEmpty());
    const qint64 total = recorder.progress.back().second;
    EXPECT_GT(total, bytes.size()) << "the whole form, fields and all";
    // The last report must say that all has been sent, so a progress display fed from it ends
    // full.
    EXPECT_EQ(recorder.progress.back().first, total);
    // Starts at 1 because each report is compared with the one before it. The growth must be
    // strict: a report that repeats the same count fails too.
    for (qsizetype i = 1; i < recorder.progress.size(); ++i)
        EXPECT_GT(recorder.progress[i].first, recorder.progress[i - 1].first);
}

TEST_F(FlickrAPIOverHttps, CallsRefusedSendNothing)
{
    const QString path = writeFile("jpeg");
    // The names photo and api_sig belong to the client itself, for the picture and for the
    // signature. An argument that uses either is refused before anything starts.
    EXPECT_FALSE(request.uploadImageFile(path, QStringLiteral("a.jpg"), QStringLiteral("image/jpeg"),
                                         {{QStringLiteral("photo"), QStringLiteral("x")}}));
    EXPECT_FALSE(request.uploadImageFile(path, QStringLiteral("a.jpg"), QStringLiteral("image/jpeg"),
                                         {{QStringLiteral("api_sig"), QStringLiteral("x")}}));

    // That this call starts also shows that the two refusals above left the request free.
    ASSERT_TRUE(request.callAPIMethodWithGET(QStringLiteral("flickr.auth.checkToken")));
    // GET, POST and upload share one running state, so a call of one kind blocks the other two.
    EXPECT_FALSE(request.callAPIMethodWithPOST(QStringLiteral("flickr.photos.delete"), {{QStringLiteral("photo_id"), QStringLiteral("1")}}));
    EXPECT_FALSE(request.uploadImageFile(path, QStringLiteral("a.jpg"), QStringLiteral("image/jpeg"), {}));
    waitForAnswer();
    EXPECT_TRUE(recorder.answer.has_value());
    // The log covers the whole test, so a count of 1 speaks for the uploads refused before the
    // call and for the two calls refused during it.
    EXPECT_EQ(service.requests().size(), 1);
    EXPECT_EQ(service.requestCount(QStringLiteral("flickr.auth.checkToken")), 1);

    FlickrAPIContext nowhere{QStringLiteral("k1"), QStringLiteral("s")};
    // Parsed as a URL, this has neither scheme nor host, so there is nothing to connect to and the
    // upload must be refused at its start, not fail later through the delegate.
    nowhere.setUploadAddress(QUrl(QStringLiteral("not an address")));
    FlickrAPIRequest unusable{nowhere};
    EXPECT_FALSE(unusable.uploadImageFile(path, QStringLiteral("a.jpg"), QStringLiteral("image/jpeg"), {}));
}

TEST_F(FlickrAPIOverHttps, NoFailureMessageCarriesTheTokenTheSignatureOrTheSecret)
{
    const QString path = writeFile(testsupport::bytesOfSize(64 * 1024, 'f'));
    const FlickrArguments search{{QStringLiteral("user_id"), QStringLiteral("me")}};
    enum class Call { Get, Post, Upload };
    struct Case {
        const char* what;
        Call call;
        std::optional<FakeFlickrService::Failure> failure;
        FlickrError::Kind kind;
    };
    using F = FakeFlickrService::Failure;
    // Each row pairs a way to fail with the kind it must be reported as. A broken or stalled
    // connection and a server error are Network, an answer that arrives but cannot be understood
    // is BadAnswer, and a readable refusal is Service. The three ways to call are mixed in because
    // each can build its message differently.
    const Case cases[] = {
        {"GET dropped", Call::Get, F::Drop, FlickrError::Kind::Network},
        {"POST dropped", Call::Post, F::Drop, FlickrError::Kind::Network},
        {"upload dropped", Call::Upload, F::Drop, FlickrError::Kind::Network},
        {"GET stalled", Call::Get, F::Stall, FlickrError::Kind::Network},
        {"upload stalled", Call::Upload, F::Stall, FlickrError::Kind::Network},
        {"server error", Call::Post, F::ServerError, FlickrError::Kind::Network},
        {"HTML", Call::Get, F::Html, FlickrError::Kind::BadAnswer},
        {"malformed", Call::Upload, F::Malformed, FlickrError::Kind::BadAnswer},
        {"no stat", Call::Get, F::NoStat, FlickrError::Kind::BadAnswer},
        {"invalid token", Call::Post, F::InvalidToken, FlickrError::Kind::Service},
    };
    // The stalled rows end only when the client gives up, so this sets how long they take. It is
    // set once on the request and holds for the calls that follow.
    request.setTimeoutInterval(std::chrono::milliseconds(400));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder = {};
        if (c.failure)
            service.failNext(*c.failure);
        bool started = false;
        switch (c.call) {
        case Call::Get:
            started = request.callAPIMethodWithGET(QStringLiteral("flickr.photos.search"), search);
            break;
        case Call::Post:
            started = request.callAPIMethodWithPOST(QStringLiteral("flickr.photos.search"), search);
            break;
        case Call::Upload:
            started = request.uploadImageFile(path, QStringLiteral("a.jpg"), QStringLiteral("image/jpeg"), {});
            break;
        }
        // Fails at once if the previous row left the request running; otherwise the wait below
        // would run out its time for a call that never began.
        ASSERT_TRUE(started);
        waitForAnswer();
        ASSERT_TRUE(recorder.failure.has_value());
        EXPECT_EQ(recorder.failure->kind, c.kind);
        const QString message = recorder.failure->message;
        EXPECT_FALSE(message.isEmpty());
        for (const QString& secret : {kToken, context.sharedSecret(), signatureOf(search), signatureOf({})})
            EXPECT_FALSE(message.contains(secret)) << "the message shows a secret";
        // Looking for the argument names as well catches a value that is shown cut short or
        // escaped, which a search for its full text would miss.
        EXPECT_FALSE(message.contains(QStringLiteral("auth_token="))) << qPrintable(message);
        EXPECT_FALSE(message.contains(QStringLiteral("api_sig="))) << qPrintable(message);
    }
}

TEST_F(FlickrAPIOverHttps, AnAddressInAFailureLosesItsQuery)
{
    // A service that sends the call elsewhere with the same query, to an address that is not a
    // web address: the transport names that address, query and all.
    testsupport::HttpTestServer bouncer([](const testsupport::HttpTestServer::Request& r) {
        // The question mark is kept, so the piece can be put straight behind the new address.
        const QByteArray query = r.target.mid(r.target.indexOf('?'));
        return testsupport::HttpTestServer::Reply{302, {{"Location", "ftp://127.0.0.1:1/services/rest/" + query}}, {}};
    });
    context.setRestAddress(bouncer.url(QStringLiteral("/services/rest/")));
    ASSERT_TRUE(request.callAPIMethodWithGET(QStringLiteral("flickr.auth.checkToken")));
    waitForAnswer();
    ASSERT_TRUE(recorder.failure.has_value());
    const QString message = recorder.failure->message;
    // Only the query may go. The rest of the address has to stay, so that the message still tells
    // where the call was sent.
    EXPECT_TRUE(message.contains(QStringLiteral("ftp://127.0.0.1:1/services/rest/"))) << qPrintable(message);
    // No question mark at all means the query was removed as a whole, not just the parameters
    // known to be sensitive.
    EXPECT_FALSE(message.contains(u'?')) << qPrintable(message);
    EXPECT_FALSE(message.contains(kToken));
    // The method name is one of the signed arguments of a REST call, so it is passed in; the
    // helper adds key and token.
    EXPECT_FALSE(message.contains(signatureOf({{QStringLiteral("method"), QStringLiteral("flickr.auth.checkToken")}})));
}

namespace {

// A load through the URL loading: Qt's transport for a GET, libcurl's for a body from a file.
std::expected<std::pair<foundation::URLResponse, QByteArray>, foundation::URLError> load(const QUrl& url,
                                                                                          const QString& bodyFile = {})
{
    foundation::URLRequest request(url);
    // An empty name leaves the request a plain GET. The tests below loop over an empty name and a
    // real file to put the same check through both transports.
    if (!bodyFile.isEmpty()) {
        request.httpMethod = "POST";
        request.httpBodyFile = bodyFile;
    }
    // The call blocks the test until it is done, so this limits how long a hanging connection can
    // hold it up.
    request.timeoutInterval = std::chrono::seconds(20);
    return foundation::URLConnection::sendSynchronousRequest(request);
}

} // namespace

TEST_F(FlickrAPIOverHttps, TheHostMapReachesTheFakeVerifiedUnderTheNameAskedFor)
{
    const QString id = service.addPhoto({.owner = user.nsid, .farm = QStringLiteral("7"), .size = QSize(640, 480)});
    // The record is built with the same keys the photo address is made from. If the service did
    // not know the id, value() would throw and the test would fail there.
    const QVariantMap record = service.photo(id).transform([](const FakeFlickrService::Photo& p) {
        return QVariantMap{{"id", p.id}, {"secret", p.secret}, {"server", p.server}, {"farm", p.farm}};
    }).value();

    for (const char* size : {"s", ""}) {
        const QUrl url = context.photoSourceURL(record, QString::fromLatin1(size));
        const auto got = load(url);
        ASSERT_TRUE(got.has_value()) << qPrintable(url.toString()) << ": " << qPrintable(got.error().message);
        EXPECT_EQ(got->first.statusCode, 200);
        EXPECT_EQ(got->first.url, url) << "the response names the address asked for";
        EXPECT_EQ(got->second, service.picture(id, QString::fromLatin1(size)));
        // Size s must be the 75 by 75 thumbnail; the empty size gives the picture at the 640 by
        // 480 it was added with.
        EXPECT_EQ(QImage::fromData(got->second).size(), *size ? QSize(75, 75) : QSize(640, 480));
        // The service sees the full farm name, although the connection went to the local machine:
        // the mapping changes where to connect, not which host is asked for.
        EXPECT_EQ(service.requests().back().host, QStringLiteral("farm7.%1").arg(FakeFlickrService::kStaticHost));
    }
    // A wrong farm finds nothing: the fake serves a farm's pictures on its own host only.
    QVariantMap elsewhere = record;
    elsewhere.insert(QStringLiteral("farm"), QStringLiteral("2"));
    // At this level a 404 is a response like any other and not an error. It is the Flickr request
    // above it that turns a server error into a failure.
    EXPECT_EQ(load(context.photoSourceURL(elsewhere, QStringLiteral("s")))->first.statusCode, 404);

    // A name mapped to the fake that its certificate does not hold fails on either transport:
    // the certificate is checked for the name, not for the address connected to.
    const QString other = QStringLiteral("other.flickr.test");
    // This mapping is not part of the fixture's set-up, so the test has to take it back itself.
    foundation::setHostOverrideForTesting(other, QStringLiteral("127.0.0.1"), service.port());
    const QString body = writeFile("x");
    for (const QString& bodyFile : {QString(), body}) {
        const auto refused = load(QUrl(QStringLiteral("https://%1/services/rest/").arg(other)), bodyFile);
        ASSERT_FALSE(refused.has_value()) << qPrintable(bodyFile);
        // The kind of error matters: it shows that the connection was made and then failed on the
        // certificate, not that the name led nowhere.
        EXPECT_EQ(refused.error().code, foundation::URLError::SecureConnectionFailed) << qPrintable(refused.error().message);
    }
    foundation::removeHostOverrideForTesting(other);
}

TEST_F(FlickrAPIOverHttps, WithoutTheTrustTheFakeIsRefused)
{
    // Only the trust goes. The host names stay mapped, so the loads below still reach the fake and
    // are turned down on its certificate alone.
    trust.reset();
    const QString body = writeFile("x");
    // Two addresses, the service's own and a farm's picture host, each through two transports,
    // make four loads.
    for (const QUrl& url : {service.restAddress(), QUrl(QStringLiteral("https://farm1.%1/1/2_3_s.jpg").arg(FakeFlickrService::kStaticHost))}) {
        for (const QString& bodyFile : {QString(), body}) {
            const auto refused = load(url, bodyFile);
            ASSERT_FALSE(refused.has_value()) << qPrintable(url.toString());
            EXPECT_EQ(refused.error().code, foundation::URLError::SecureConnectionFailed);
        }
    }
    // The secure handshake comes before any HTTP is sent, so the service has no request to log.
    EXPECT_EQ(service.requests().size(), 0);
}

TEST_F(FlickrAPIOverHttps, AnUnmappedNameGoesWhereItsURLSays)
{
    // "localhost" needs no name server: mapped, it reaches the fake (whose certificate does not
    // hold it); unmapped, port 1 of the machine itself, where nothing listens.
    const QString body = writeFile("x");
    const QUrl url(QStringLiteral("https://localhost:1/services/rest/"));
    for (const QString& bodyFile : {QString(), body}) {
        SCOPED_TRACE(bodyFile.isEmpty() ? "Qt's transport" : "libcurl's");
        // The mapping replaces the port as well as the host: the URL says port 1, but the
        // connection goes to the service's port.
        foundation::setHostOverrideForTesting(QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), service.port());
        const auto mapped = load(url, bodyFile);
        // Taken back before the checks, since a failing ASSERT leaves the test at once and would
        // leave localhost mapped for whatever runs next.
        foundation::removeHostOverrideForTesting(QStringLiteral("localhost"));
        ASSERT_FALSE(mapped.has_value());
        EXPECT_EQ(mapped.error().code, foundation::URLError::SecureConnectionFailed);
        // The same URL again straight after the mapped load, so a transport that held on to the
        // old mapping would be found out. The error tells where the connection went: a certificate
        // failure means the fake, a refused connection means port 1.
        const auto unmapped = load(url, bodyFile);
        ASSERT_FALSE(unmapped.has_value());
        EXPECT_EQ(unmapped.error().code, foundation::URLError::CannotConnectToHost) << qPrintable(unmapped.error().message);
    }
}
