// A slide show's photo fetch against a loopback server: what each kind of answer gives, that a
// certificate no authority vouches for gives nothing (the trusted path is the Flickr show's, over
// HTTPS), and that nothing comes once the fetch is gone.
#include "photos/RemotePhotoFetch.h"

#include "SlideShowPhotos.h"
#include "support/EventLoop.h"
#include "support/LoopbackTls.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using photos::PhotoFetchFailure;
using photos::PhotoFetchOutcome;
using photos::RemotePhotoFetch;
using slidestest::PhotoServer;
using Reply = PhotoServer::Reply;

namespace {

// Runs one fetch to its end and hands back what it delivered. An empty result means the wait ran
// out with no answer, which also counts as a test failure; otherwise the expected inside holds the
// photo or the kind of failure.
std::optional<PhotoFetchOutcome> fetch(const QUrl& url)
{
    // Declared before the fetch, so the fetch is destroyed first and its callback cannot write to
    // an outcome that is gone.
    std::optional<PhotoFetchOutcome> outcome;
    RemotePhotoFetch running(url, [&](PhotoFetchOutcome o) { outcome = std::move(o); });
    EXPECT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); })) << url.toString().toStdString();
    return outcome;
}

} // namespace

TEST(RemotePhotoFetch, APhotoDecodesAndEveryOtherAnswerFailsWithItsKind)
{
    PhotoServer server;
    // The same 50,000,000 bytes are served twice. A chunked reply carries no Content-Length, so on
    // /flood the size limit can only come from counting what arrives.
    const QByteArray flood(50 * 1000 * 1000, '\x7f');
    Reply chunkedFlood{200, {{"Content-Type", "application/octet-stream"}}, flood};
    chunkedFlood.chunked = true;
    Reply dropped;
    dropped.drop = true;
    server.set("/html", Reply{200, {{"Content-Type", "text/html"}}, "<html><body>Sign in</body></html>"});
    server.set("/flood-stated", Reply{200, {{"Content-Type", "application/octet-stream"}}, flood});
    server.set("/flood", chunkedFlood);
    server.set("/garbage", Reply{200, {{"Content-Type", "image/jpeg"}}, QByteArray(4096, 'x')});
    server.set("/empty", Reply{200, {{"Content-Type", "image/png"}}, {}});
    // The body is a good PNG, so only the 500 can turn this answer into a failure, and Status has
    // to win over the picture.
    server.set("/error", Reply{500, {{"Content-Type", "image/png"}}, slidestest::pngOf({4, 4}, Qt::red)});
    server.set("/drop", dropped);

    const std::optional<PhotoFetchOutcome> photo = fetch(server.photo("/photo.png", {64, 48}, Qt::blue));
    ASSERT_TRUE(photo && *photo);
    EXPECT_EQ((*photo)->size(), QSizeF(64, 48));
    EXPECT_EQ((*photo)->bitmap().pixelColor(10, 10), QColor(Qt::blue));

    const struct {
        const char* path;
        PhotoFetchFailure failure;
    } cases[] = {
        {"/missing", PhotoFetchFailure::Status},  {"/error", PhotoFetchFailure::Status},
        {"/html", PhotoFetchFailure::NotAnImage}, {"/garbage", PhotoFetchFailure::NotAnImage},
        {"/empty", PhotoFetchFailure::NotAnImage}, {"/flood-stated", PhotoFetchFailure::TooLarge},
        {"/flood", PhotoFetchFailure::TooLarge},  {"/drop", PhotoFetchFailure::Network},
    };
    for (const auto& c : cases) {
        const std::optional<PhotoFetchOutcome> outcome = fetch(server.url(c.path));
        // The order matters: the optional must hold an outcome before it is read, and the outcome
        // must be a failure before error() may be called on it.
        ASSERT_TRUE(outcome) << c.path;
        ASSERT_FALSE(*outcome) << c.path;
        EXPECT_EQ(outcome->error(), c.failure) << c.path;
    }
    // Nothing is expected to listen on this port, so the connection itself fails. Only the failure
    // is checked here, not its kind; value() throws if no outcome came at all.
    EXPECT_FALSE(fetch(QUrl("http://127.0.0.1:1/closed.png")).value());
}

TEST(RemotePhotoFetch, AnUntrustedCertificateGivesNoPhoto)
{
    QTemporaryDir folder;
    std::unique_ptr<testsupport::HttpTestServer> server;
    QSslCertificate certificate;
    // The handler would serve a good picture, and the certificate is not registered as trusted
    // anywhere, so the refusal has to come from the TLS handshake.
    ASSERT_TRUE(testsupport::startLoopbackHttps(
        folder.path(),
        [](const testsupport::HttpTestServer::Request&) {
            return Reply{200, {{"Content-Type", "image/png"}}, slidestest::pngOf({8, 8}, Qt::green)};
        },
        server, certificate));
    const std::optional<PhotoFetchOutcome> refused = fetch(server->url("/photo.png"));
    ASSERT_TRUE(refused);
    ASSERT_FALSE(*refused);
    EXPECT_EQ(refused->error(), PhotoFetchFailure::Network);
}

TEST(RemotePhotoFetch, AFetchDestroyedOnItsWayDeliversNothing)
{
    PhotoServer server;
    const QUrl held = server.heldPhoto("/held.png", {16, 16}, Qt::red);
    bool delivered = false;
    auto running = std::make_unique<RemotePhotoFetch>(held, [&](PhotoFetchOutcome) { delivered = true; });
    // Waits for the request to arrive, so that the fetch is destroyed in the middle of its work
    // and not before it began.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestsFor("/held.png") == 1; }));
    running.reset();
    server.release();
    // A fetch that comes after it shows the server has answered meanwhile.
    ASSERT_TRUE(fetch(server.photo("/after.png", {4, 4}, Qt::red)).value());
    // One more round of events gives a delivery that is still queued its chance to show up before
    // the check.
    testsupport::processEvents();
    EXPECT_FALSE(delivered);
}
