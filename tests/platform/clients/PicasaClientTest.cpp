/*
 * Runs the Picasa client against local HTTPS servers and checks three things together: the result
 * it returns, the requests the server logged and what the server holds afterwards. Most
 * asynchronous calls go through finish(), which takes a lambda that starts the call with a done
 * callback and gives back the answer, so tests read as straight-line code. Clients sign in on
 * demand and keep their token between calls, so whether a login request shows up in the log
 * depends on what ran before. Tests that check the log therefore do their setup first, call
 * clearLog(), and then make the call under test. The transfer fixture builds on the basic one by
 * adding an album and its upload address, while the token tests at the end set up their own
 * servers and trust.
 */
#include "platform/clients/PicasaClient.h"
#include "platform/clients/PicasaSettings.h"
#include "support/EventLoop.h"
#include "support/FakePicasa.h"
#include "support/GDataCalls.h"
#include "support/HttpTestServer.h"
#include "support/LoopbackTls.h"
#include "support/TestHome.h"
#include "support/TransferFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace clients;
using testsupport::errorOf;
using testsupport::FakePicasa;
using testsupport::finish;
using testsupport::requestSequence;
using testsupport::waitUntil;
using testsupport::why;

namespace {

// Keeps the feed's order and any duplicates, so a comparison with the result checks the order as
// well as the names.
QStringList titles(const PicasaFeed& feed)
{
    QStringList list;
    for (const PicasaEntry& entry : feed.entries)
        list << entry.title;
    return list;
}

// These are paths in decoded form, as requestSequence() lists them after the method. On the wire
// the @ of the login is %40, which is why the raw path is compared separately where escaping
// matters.
const QString kLogin = QStringLiteral("/accounts/ClientLogin");
const QString kUserFeed = QStringLiteral("/data/feed/api/user/ann@example.com");

// The id is captured by value because the returned predicate outlives this call and the argument
// may be a temporary.
std::function<bool(const PicasaEntry&)> hasId(const QString& id)
{
    return [id](const PicasaEntry& entry) { return entry.gphotoId == id; };
}

// A fault the fake is told to make, and the failure the client must answer it with.
struct FaultCase {
    // Names the step to disturb, such as "login", "feed", "session" or "chunk", and is handed to
    // FakePicasa::fault() together with the kind of fault.
    const char* on;
    const char* fault;
    GDataError::Kind kind;
    // This is 0 where the client reports no HTTP status, as for a cut connection, a timeout or a
    // reply that can't be parsed. A refused range keeps its 308 although its kind is BadReply.
    int status;
    const char* reasonHas;
};

// What a failure may never show.
void expectNoSecrets(const GDataError& error)
{
    // The password is looked for both as typed and percent-encoded, since a message that quotes an
    // encoded request would show the second form. "lh2-" is how the fake's tokens begin, so
    // finding it would mean a token had leaked into the message.
    for (const QString& secret : {FakePicasa::kPassword,
                                  QString::fromLatin1(QUrl::toPercentEncoding(FakePicasa::kPassword)), QStringLiteral("lh2-")})
        EXPECT_FALSE(error.reason.contains(secret)) << error.reason.toStdString();
}

// --- without a service ---------------------------------------------------------------------------

TEST(PicasaAddressesTest, FeedsAreBelowTheApiWithTheLoginAndTheSearchTextEscaped)
{
    // Resolving a relative path against a base without a trailing slash drops the last segment,
    // which here would lose "data". Both spellings must therefore lead to the same addresses.
    for (const char* api : {"https://photos.example:8443/data/", "https://photos.example:8443/data"}) {
        const PicasaClient client({QUrl("https://login.example"), QUrl(api)});
        // toEncoded() is compared because it gives the escaped bytes that go into a request, while
        // toString() may show some of them decoded.
        EXPECT_EQ(client.userFeedURL("ann@example.com").toEncoded(),
                  "https://photos.example:8443/data/feed/api/user/ann%40example.com");
        // The whole login has to stay one path segment. Left as they are, the slash would start a
        // new segment, the question mark a query and the hash a fragment.
        EXPECT_EQ(client.userFeedURL("a/b?c#d").toEncoded(),
                  "https://photos.example:8443/data/feed/api/user/a%2Fb%3Fc%23d");
        // An unescaped & would end the q parameter, # would cut off the rest of the address, and +
        // is read as a space by form decoders, so it becomes %2B. The é is sent as its two UTF-8
        // bytes, C3 and A9.
        EXPECT_EQ(client.searchURL(QString::fromUtf8("Tom & Jerry #1 café+x")).toEncoded(),
                  "https://photos.example:8443/data/feed/api/all?kind=photo&max-results=500"
                  "&q=Tom%20%26%20Jerry%20%231%20caf%C3%A9%2Bx");
    }
    EXPECT_EQ(PicasaSettings::apiAddress(), QUrl("https://picasaweb.google.com/data/"));
    // Sign-in and data live on different hosts, so the client is given two addresses instead of
    // deriving one from the other.
    EXPECT_EQ(PicasaClient::endpointsFromSettings().login, QUrl("https://www.google.com"));
}

TEST(PicasaAtomTest, AlbumsAndPhotosWrittenAreReadBackWithWhatXmlCanCarry)
{
    // The title mixes characters that XML must escape with U+0001, which it can't carry at all.
    // The space after \x01 also ends the hex escape; a hex digit in its place would become part of
    // the character code.
    PicasaEntry album = PicasaEntry::newAlbum(QString::fromUtf8("Rome <2011> & \"more\" \x01 é"), "Summer",
                                              "protected");
    album.id = "https://photos.example/data/entry/api/user/ann/albumid/7";
    // The double quotes belong to the etag itself. They have to survive along with & and <,
    // because the value is later sent back unchanged to make an update conditional.
    album.etag = "\"abc&<\"";
    const auto readAlbum = PicasaClient::readEntry(PicasaClient::entryAtom(album));
    ASSERT_TRUE(readAlbum) << why(readAlbum);
    EXPECT_EQ(readAlbum->kind, PicasaEntry::Kind::Album);
    EXPECT_EQ(readAlbum->id, album.id);
    EXPECT_EQ(readAlbum->etag, album.etag);
    // XML 1.0 forbids U+0001 even as a character reference, so it is dropped on writing. The
    // spaces on both sides of it stay, which leaves two in a row.
    EXPECT_EQ(readAlbum->title, QString::fromUtf8("Rome <2011> & \"more\"  é"));
    EXPECT_EQ(readAlbum->summary, "Summer");
    EXPECT_EQ(readAlbum->access, "protected");

    PicasaEntry photo;
    photo.kind = PicasaEntry::Kind::Photo;
    photo.id = "tag:photo";
    photo.title = "Colosseum";
    photo.albumId = "8";
    photo.access = "public"; // not a photo's: not written
    const auto readPhoto = PicasaClient::readEntry(PicasaClient::entryAtom(photo));
    ASSERT_TRUE(readPhoto) << why(readPhoto);
    EXPECT_EQ(readPhoto->kind, PicasaEntry::Kind::Photo);
    EXPECT_EQ(readPhoto->albumId, "8");
    EXPECT_TRUE(readPhoto->access.isEmpty());

    // An entry without an id, or a reply that is no Atom feed, is no feed.
    for (const char* reply : {"<feed xmlns='http://www.w3.org/2005/Atom'><entry><title>x</title></entry></feed>",
                              "<feed><entry><id>1</id></entry></feed>", "<feed xmlns='http://www.w3.org/2005/Atom'>"}) {
        // The second reply lacks the Atom namespace and the third ends before its closing tag.
        // Each must come back as BadReply, not as an empty feed that a caller could take for an
        // account without albums.
        const auto feed = PicasaClient::readFeed(reply);
        EXPECT_EQ(errorOf(feed).kind, GDataError::BadReply) << reply;
    }
}

// --- against the fake service --------------------------------------------------------------------

class PicasaClientTest : public ::testing::Test {
protected:
    // The checks are fatal, so gtest skips the test body when one fails here. Setting the
    // credentials sends no request; the first call that needs a token signs in.
    void SetUp() override
    {
        ASSERT_TRUE(fake.isRunning());
        ASSERT_TRUE(folder.isValid());
        client.setUserCredentials(FakePicasa::kLogin, FakePicasa::kPassword);
    }

    // The lambda returns the call object so that it stays alive while finish() waits: a call that
    // is destroyed early doesn't answer. All the helpers below follow this pattern.
    GDataResult<PicasaFeed> fetch(const QUrl& url)
    {
        return finish<PicasaFeed>([&](auto done) { return client.fetchFeed(url, std::move(done)); });
    }
    GDataResult<PicasaFeed> albums() { return fetch(client.userFeedURL(FakePicasa::kLogin)); }
    // The album of that id as the user feed lists it.
    PicasaEntry listedAlbum(const QString& id) { return testsupport::listedIn(albums(), hasId(id), id); }
    // Lists the albums first and then follows the album's own feed link, as a user of the client
    // would. This leaves at least two feed requests in the log, so a test that counts requests has
    // to clear it afterwards.
    GDataResult<PicasaFeed> photosOf(const QString& albumId) { return fetch(listedAlbum(albumId).feedLink); }
    // The entry comes from the service's reply, not from the test, so it carries the links and the
    // etag that later updates and downloads need.
    PicasaEntry listedPhoto(const QString& albumId, const QString& id)
    {
        return testsupport::listedIn(photosOf(albumId), hasId(id), id);
    }

    GDataResult<PicasaEntry> update(const PicasaEntry& entry)
    {
        return finish<PicasaEntry>([&](auto done) { return client.updateEntry(entry, std::move(done)); });
    }
    GDataResult<void> remove(const PicasaEntry& entry)
    {
        return finish<void>([&](auto done) { return client.deleteEntry(entry, std::move(done)); });
    }
    // The progress callback gets the bytes received so far, not the size of the latest piece.
    // Without a list to fill, the callback is still passed but does nothing.
    GDataResult<void> download(const QUrl& url, const QString& target, QList<qint64>* progress = nullptr)
    {
        return finish<void>([&](auto done) {
            return client.fetchFile(
                url, target, [&](qint64 got, qint64) { if (progress) progress->append(got); }, std::move(done));
        });
    }
    // Hidden files are included so that a leftover work file with a leading dot is noticed as
    // well.
    QStringList filesInFolder() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    // The order of these members matters. The certificate and the client's addresses are read from
    // the fake, so it must be constructed first; destruction runs the other way, so the client is
    // gone before its server.
    FakePicasa fake;
    // The fake's certificate has to be trusted before the client connects. Without this, the TLS
    // connection fails and no request arrives, as the first token test shows.
    testsupport::TrustedCertificate trust{fake.certificate()};
    QTemporaryDir folder;
    PicasaClient client{{fake.address(), fake.api()}};
};

TEST_F(PicasaClientTest, SignInTakesTheRightPasswordRefusesAWrongOneAndNoneGoesUnsigned)
{
    client.setUserAgent("Tessadrive-Test/1");
    ASSERT_TRUE(finish<void>([&](auto done) { return client.authenticate(std::move(done)); }));
    EXPECT_TRUE(client.isSignedIn());
    // value(0) gives an empty request when nothing was logged, so the comparisons below fail with
    // a message where an index out of range would crash the test.
    const auto signIn = fake.requests().value(0);
    EXPECT_EQ(signIn.path, kLogin);
    EXPECT_EQ(signIn.service, "lh2");
    EXPECT_EQ(signIn.agent, "Tessadrive-Test/1");

    // A separate client is used because the fixture's one already holds a token and would not sign
    // in again.
    PicasaClient wrong({fake.address(), fake.api()});
    wrong.setUserCredentials(FakePicasa::kLogin, "not it");
    // The test never calls authenticate() here: fetching the feed signs in by itself, and the
    // refusal of that sign-in becomes the answer to the fetch. Hence the 403 of the login, unlike
    // the 401 that the feed itself gives further down.
    const auto refused = finish<PicasaFeed>(
        [&](auto done) { return wrong.fetchFeed(wrong.userFeedURL(FakePicasa::kLogin), std::move(done)); });
    EXPECT_TRUE(errorOf(refused).isSignInRefused()) << why(refused);
    EXPECT_EQ(errorOf(refused).status, 403);
    EXPECT_TRUE(errorOf(refused).reason.contains("BadAuthentication")) << why(refused);
    EXPECT_FALSE(errorOf(refused).reason.contains("not it"));
    EXPECT_FALSE(wrong.isSignedIn());

    // Without a password nothing signs in: the feed is asked for without a token and refused.
    PicasaClient none({fake.address(), fake.api()});
    none.setUserCredentials(FakePicasa::kLogin, "");
    fake.clearLog();
    const auto anonymous = finish<PicasaFeed>(
        [&](auto done) { return none.fetchFeed(none.userFeedURL(FakePicasa::kLogin), std::move(done)); });
    EXPECT_TRUE(errorOf(anonymous).isSignInRefused()) << why(anonymous);
    EXPECT_EQ(errorOf(anonymous).status, 401);
    EXPECT_EQ(requestSequence(fake.requests()), QStringList{"GET " + kUserFeed});
    // auth is the fake's judgement of the token it was sent: "none" for no token, "ok" for a valid
    // one and "expired" for one it has withdrawn.
    EXPECT_EQ(fake.requests().value(0).auth, "none");
}

TEST_F(PicasaClientTest, TheAlbumListFollowsEveryPageInFeedOrder)
{
    // Five albums at two a page make pages of 2, 2 and 1, so three requests. The titles are
    // deliberately unsorted, so a client that sorted them or joined the pages in the wrong order
    // would be caught.
    fake.setPageSize(2);
    for (const char* title : {"e", "a", "d", "b", "c"})
        fake.addAlbum(title);
    const auto feed = albums();
    ASSERT_TRUE(feed) << why(feed);
    EXPECT_EQ(titles(*feed), (QStringList{"e", "a", "d", "b", "c"}));
    EXPECT_EQ(feed->pages, 3);
    // The joined feed keeps the user feed's post address, which insertAlbum() needs later, and not
    // one that belongs to a single page.
    EXPECT_EQ(feed->postLink, client.userFeedURL(FakePicasa::kLogin));
    const auto requests = fake.requests();
    EXPECT_EQ(requestSequence(requests), (QStringList{"POST " + kLogin, "GET " + kUserFeed, "GET " + kUserFeed,
                                                      "GET " + kUserFeed}));
    EXPECT_EQ(requests[1].rawPath, "/data/feed/api/user/ann%40example.com");
    // The first logged request is the sign-in, so the checks of version and token start at the
    // second.
    for (const auto& r : requests.mid(1)) {
        EXPECT_EQ(r.version, "2");
        EXPECT_EQ(r.auth, "ok");
    }
    // start-index counts entries from 1. After the first two albums the next page starts at 3, and
    // the one after that at 5.
    EXPECT_EQ(requests[2].queryValue("start-index"), "3");
    EXPECT_EQ(requests[3].queryValue("start-index"), "5");

    // A broken later page fails the whole list, once.
    fake.fault("next_page", "malformed");
    // CountedAnswer keeps the number of answers as well as the result, which finish() would not
    // show.
    testsupport::CountedAnswer<PicasaFeed> broken;
    // The call is kept in a variable because dropping it at once would cancel the fetch. Pages
    // still hold two albums, so there is a later page for the fault to hit.
    const auto call = client.fetchFeed(client.userFeedURL(FakePicasa::kLogin), broken.done());
    ASSERT_TRUE(broken.wait());
    EXPECT_EQ(errorOf(*broken.result).kind, GDataError::BadReply) << why(*broken.result);
    // The fault has been used up, so this fetch succeeds. It also keeps the event loop running for
    // a while, which gives a second answer to the broken call the chance to arrive and be counted.
    ASSERT_TRUE(albums());
    EXPECT_EQ(broken.answers, 1);
}

TEST_F(PicasaClientTest, AlbumsAndPhotosAreReadWholeWithTheirMediaAndLinks)
{
    const QString trip = fake.addAlbum("Trip & co", "Rome, 2011", "public");
    const QString still = fake.addPhoto({.album = trip, .title = "Colosseum", .summary = "At noon", .size = 5000,
                                         .width = 1600, .height = 1200});
    const QString film = fake.addPhoto({.album = trip, .title = "Fountain", .type = "video/mpeg4", .size = 70000});
    const QString base = fake.address().toString();

    const PicasaEntry album = listedAlbum(trip);
    EXPECT_EQ(album.kind, PicasaEntry::Kind::Album);
    EXPECT_EQ(album.title, "Trip & co");
    EXPECT_EQ(album.summary, "Rome, 2011");
    EXPECT_EQ(album.access, "public");
    EXPECT_EQ(album.numPhotos, 2);
    // The album adds up its files: 5000 bytes for the photo and 70000 for the video.
    EXPECT_EQ(album.bytesUsed, 75000);
    EXPECT_EQ(album.etag, fake.album(trip)->etag);
    EXPECT_EQ(album.published, QDateTime(QDate(2010, 12, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_TRUE(album.updated.has_value());
    const QString albumPath = "/data/feed/api/user/ann%40example.com/albumid/" + trip;
    EXPECT_EQ(album.feedLink, QUrl(base + albumPath));
    EXPECT_EQ(album.editLink, QUrl(base + "/data/entry/api/user/ann%40example.com/albumid/" + trip));
    EXPECT_EQ(album.alternateLink, QUrl(base + "/web/ann%40example.com/" + trip));
    // The size checks are fatal because the lines after them index the list, and an index out of
    // range is undefined behaviour in a release build of Qt.
    ASSERT_EQ(album.thumbnails.size(), 1);
    EXPECT_EQ(album.thumbnails[0].url, QUrl(base + "/thumb/" + trip));
    EXPECT_EQ(album.thumbnails[0].width, 160);
    ASSERT_EQ(album.contents.size(), 1);
    EXPECT_EQ(album.contents[0].type, "image/jpeg");

    // The album's feed is fetched directly, not through listedPhoto(), because the links for
    // posting and uploading belong to the feed and not to its entries.
    const auto photos = fetch(album.feedLink);
    ASSERT_TRUE(photos) << why(photos);
    // The upload address is announced by the album's feed and differs from its post address, so
    // callers have to read it from there and not build it themselves.
    EXPECT_EQ(photos->resumableCreateMediaLink,
              QUrl(base + "/data/upload/resumable/media/create-session/feed/api/user/ann%40example.com/albumid/" + trip));
    EXPECT_EQ(photos->postLink, QUrl(base + albumPath));
    ASSERT_EQ(photos->entries.size(), 2);

    const PicasaEntry& photo = photos->entries[0];
    EXPECT_EQ(photo.kind, PicasaEntry::Kind::Photo);
    EXPECT_EQ(photo.gphotoId, still);
    EXPECT_EQ(photo.albumId, trip);
    EXPECT_EQ(photo.title, "Colosseum");
    EXPECT_EQ(photo.summary, "At noon");
    EXPECT_EQ(photo.width, 1600);
    EXPECT_EQ(photo.height, 1200);
    EXPECT_EQ(photo.size, 5000);
    EXPECT_EQ(photo.contentSrc, QUrl(base + "/media/" + still));
    ASSERT_EQ(photo.contents.size(), 1);
    EXPECT_EQ(photo.contents[0].url, QUrl(base + "/media/" + still));
    EXPECT_FALSE(photo.contents[0].isVideo());
    EXPECT_EQ(photo.contents[0].width, 1600);
    ASSERT_EQ(photo.thumbnails.size(), 3);
    EXPECT_EQ(photo.thumbnails[0].width, 72);
    // Thumbnails keep the photo's proportions: 72 wide for a photo of 1600 by 1200 gives 72 * 1200
    // / 1600 = 54.
    EXPECT_EQ(photo.thumbnails[0].height, 54);
    EXPECT_EQ(photo.thumbnails[2].url, QUrl(base + "/thumb/" + still + "?s=288"));

    // A video holds its poster frame and the video.
    const PicasaEntry& video = photos->entries[1];
    EXPECT_EQ(video.gphotoId, film);
    ASSERT_EQ(video.contents.size(), 2);
    EXPECT_EQ(video.contents[0].type, "image/jpeg");
    // The order counts: the poster frame comes first and the video second, so code that wants the
    // film itself has to look past the first content.
    EXPECT_EQ(video.contents[1].type, "video/mpeg4");
    EXPECT_TRUE(video.contents[1].isVideo());
    EXPECT_EQ(video.contents[1].url, QUrl(base + "/media/" + film + "/video"));
}

// What a page asks as the account carries the token to the service's own server over TLS alone,
// signing in first; a media address elsewhere or in clear text goes without it.
TEST_F(PicasaClientTest, APagesRequestCarriesTheTokenOnlyToTheServiceOverTls)
{
    const QString trip = fake.addAlbum("Trip");
    const QString still = fake.addPhoto({.album = trip, .title = "Colosseum"});
    const QUrl own = listedPhoto(trip, still).contents.value(0).url;
    // An empty content list would give an empty address, which stops the test here. The address
    // must be on TLS to begin with, or the variants below would not differ from it in the intended
    // way.
    ASSERT_EQ(own.scheme(), "https");
    const auto headersFor = [&](PicasaClient& c, const QUrl& url) {
        return finish<foundation::HTTPHeaderFields>([&](auto done) { return c.requestHeadersForURL(url, std::move(done)); });
    };

    // The fixture's client signed in while listing the photo. A fresh one is needed to show that
    // asking for headers signs in when there is no token yet.
    PicasaClient fresh({fake.address(), fake.api()});
    fresh.setUserCredentials(FakePicasa::kLogin, FakePicasa::kPassword);
    fake.clearLog();
    const auto signedIn = headersFor(fresh, own);
    ASSERT_TRUE(signedIn) << why(signedIn);
    // The token is the one header handed over; a page's request gets nothing else added on behalf
    // of the account.
    ASSERT_EQ(signedIn->size(), 1);
    EXPECT_EQ(signedIn->at(0).first, "Authorization");
    EXPECT_TRUE(signedIn->at(0).second.startsWith("GoogleLogin auth=lh2-")) << signedIn->at(0).second.constData();
    EXPECT_EQ(requestSequence(fake.requests()), QStringList{"POST " + kLogin}) << "signed in first, nothing else";

    // The first two variants change one part of the address each, the scheme and then the port, so
    // a comparison by host alone would fail. A different host and an empty address complete the
    // list.
    QUrl clear = own;
    clear.setScheme("http");
    QUrl otherPort = own;
    otherPort.setPort(own.port() + 1);
    for (const QUrl& elsewhere : {clear, otherPort, QUrl("https://media.example.test/p.jpg"), QUrl()}) {
        SCOPED_TRACE(elsewhere.toString().toStdString());
        const auto none = headersFor(fresh, elsewhere);
        // Going without the token is a success with no headers, not an error: the page may still
        // make the request, just not as the account.
        ASSERT_TRUE(none) << why(none);
        EXPECT_TRUE(none->isEmpty());
    }

    PicasaClient wrong({fake.address(), fake.api()});
    wrong.setUserCredentials(FakePicasa::kLogin, "not it");
    // Credentials that are refused make the call fail, while a client with no credentials at all,
    // as below, succeeds with no headers. Callers can so tell a failed sign-in from having no
    // account.
    const auto refused = headersFor(wrong, own);
    EXPECT_TRUE(errorOf(refused).isSignInRefused()) << why(refused);
    PicasaClient anonymous({fake.address(), fake.api()});
    const auto unsigned_ = headersFor(anonymous, own);
    ASSERT_TRUE(unsigned_) << why(unsigned_);
    EXPECT_TRUE(unsigned_->isEmpty());
}

TEST_F(PicasaClientTest, TheSearchSendsItsTextIntactAndReadsOnePage)
{
    const QString album = fake.addAlbum("Shows");
    // The text holds &, # and + along with a letter outside ASCII, so faulty escaping would change
    // the search or cut it short.
    const QString text = QString::fromUtf8("Tom & Jerry #1 café+");
    // Of the three photos, the first matches by title and the third by summary in a different
    // case. The second has "#2" and matches only if the text is cut at the hash sign.
    fake.addPhoto({.album = album, .title = "Poster of " + text + " (1)"});
    fake.addPhoto({.album = album, .title = "Tom & Jerry #2"});
    fake.addPhoto({.album = album, .title = "Other", .summary = "tom & jerry #1 CAFÉ+ backstage"});
    fake.setPageSize(1); // more found than one page holds: the rest is not asked for

    const auto found = finish<PicasaFeed>([&](auto done) { return client.searchPhotos(text, std::move(done)); });
    ASSERT_TRUE(found) << why(found);
    EXPECT_EQ(titles(*found), QStringList{"Poster of " + text + " (1)"});
    EXPECT_EQ(found->pages, 1);
    const auto requests = fake.requests();
    EXPECT_EQ(requestSequence(requests), (QStringList{"POST " + kLogin, "GET /data/feed/api/all"}));
    // The whole query is compared, in order and decoded. This shows that the text arrived intact
    // and that no start-index was added for a further page.
    EXPECT_EQ(requests.value(1).query,
              (QList<std::pair<QString, QString>>{{"kind", "photo"}, {"max-results", "500"}, {"q", text}}));

    fake.setPageSize(1000);
    const auto all = finish<PicasaFeed>([&](auto done) { return client.searchPhotos(text, std::move(done)); });
    ASSERT_TRUE(all) << why(all);
    // With room for 1000 on a page both matches come back, while "Tom & Jerry #2" stays out.
    EXPECT_EQ(all->entries.size(), 2);
}

TEST_F(PicasaClientTest, AlbumsAreInsertedUpdatedAndDeletedWithTheirETags)
{
    const auto feed = albums();
    ASSERT_TRUE(feed) << why(feed);
    for (const char* access : {"private", "protected", "public", "all"}) {
        SCOPED_TRACE(access);
        // The log is cleared in each round so that its first request is the insertion just made.
        // The token from the feed above is still valid, so no login comes before it.
        fake.clearLog();
        const auto made = finish<PicasaEntry>([&](auto done) {
            return client.insertAlbum(feed->postLink, PicasaEntry::newAlbum("New & <odd>", "Notes", access), done);
        });
        ASSERT_TRUE(made) << why(made);
        EXPECT_EQ(made->kind, PicasaEntry::Kind::Album);
        EXPECT_EQ(made->title, "New & <odd>");
        EXPECT_EQ(made->access, access);
        const auto post = fake.requests().value(0);
        EXPECT_EQ(requestSequence({post}), QStringList{"POST " + kUserFeed});
        EXPECT_EQ(post.contentType, "application/atom+xml");
        EXPECT_EQ(post.body.value("kind").toString(), "album");
        // The fake's own record is checked too, since the client's answer alone wouldn't prove
        // that the album was stored with this access.
        EXPECT_EQ(fake.album(made->gphotoId)->access, access);
    }

    const QString id = fake.addAlbum("Old", "old words");
    PicasaEntry album = listedAlbum(id);
    // The etag from the listing is kept for two checks: the PUT must send exactly this value as
    // its condition, and the answer must bring a new one.
    const QString before = album.etag;
    album.title = "Renamed";
    album.summary = "";
    album.access = "public";
    fake.clearLog();
    const auto renamed = update(album);
    ASSERT_TRUE(renamed) << why(renamed);
    EXPECT_EQ(renamed->title, "Renamed");
    EXPECT_TRUE(renamed->summary.isEmpty());
    EXPECT_EQ(renamed->access, "public");
    EXPECT_NE(renamed->etag, before);
    const auto put = fake.requests().value(0);
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.ifMatch, before);
    EXPECT_EQ(fake.album(id)->title, "Renamed");

    fake.clearLog();
    // The deletion uses the entry the update returned, because the listed one now has an outdated
    // etag. The text after << is evaluated only when the assertion fails, so on success a single
    // DELETE is sent.
    ASSERT_TRUE(remove(*renamed)) << why(remove(*renamed));
    EXPECT_FALSE(fake.album(id));
    EXPECT_EQ(fake.requests().value(0).method, "DELETE");
    EXPECT_EQ(fake.requests().value(0).ifMatch, renamed->etag);
}

TEST_F(PicasaClientTest, AnEntryChangedOnTheServiceIsRefusedWith412)
{
    const QString id = fake.addAlbum("Shared");
    PicasaEntry album = listedAlbum(id);
    // The service's copy now has a newer etag than the entry in hand, as if someone else had
    // edited the album. Both the update and the deletion below send the old etag and must be
    // refused, leaving the album as it was.
    fake.touch(id);
    album.title = "Mine";
    const auto updated = update(album);
    EXPECT_TRUE(errorOf(updated).isPreconditionFailed()) << why(updated);
    EXPECT_TRUE(errorOf(updated).reason.contains("412")) << why(updated);
    EXPECT_EQ(fake.album(id)->title, "Shared");
    const auto removed = remove(album);
    EXPECT_TRUE(errorOf(removed).isPreconditionFailed()) << why(removed);
    EXPECT_TRUE(fake.album(id));
}

TEST_F(PicasaClientTest, APhotoMovesToTheAlbumItsUpdateNames)
{
    const QString from = fake.addAlbum("From");
    const QString to = fake.addAlbum("To");
    const QString id = fake.addPhoto({.album = from, .title = "Bridge", .summary = "at dusk"});
    PicasaEntry photo = listedPhoto(from, id);
    // Moving needs no call of its own: naming another album in the entry and updating it is
    // enough. The original keeps its old edit link, which the last check uses again.
    photo.albumId = to;
    const auto moved = update(photo);
    ASSERT_TRUE(moved) << why(moved);
    EXPECT_EQ(moved->albumId, to);
    EXPECT_EQ(moved->title, "Bridge");
    EXPECT_EQ(moved->summary, "at dusk");
    EXPECT_NE(moved->editLink, photo.editLink);
    EXPECT_EQ(fake.photo(id)->album, to);
    // Both albums are checked, since a copy would also put the photo in the new one.
    EXPECT_TRUE(fake.album(from)->photos.isEmpty());
    EXPECT_EQ(fake.album(to)->photos, QStringList{id});
    // Its old address is no longer the photo's.
    EXPECT_EQ(errorOf(update(photo)).status, 404);
}

// --- uploads and downloads -----------------------------------------------------------------------

class PicasaTransferTest : public PicasaClientTest {
protected:
    void SetUp() override
    {
        // The base fixture has to come first, as it sets the credentials. Fetching the album's
        // feed then signs the client in, so the upload tests begin with a valid token and see no
        // login in their logs.
        PicasaClientTest::SetUp();
        album = fake.addAlbum("Uploads");
        const auto feed = photosOf(album);
        ASSERT_TRUE(feed) << why(feed);
        createMedia = feed->resumableCreateMediaLink;
    }
    // The title is not the file name, so a test can tell which of the two the client sent in which
    // place.
    PicasaUpload uploadOf(const QString& path, const QString& type = QStringLiteral("image/jpeg"))
    {
        return {createMedia, path, QStringLiteral("Holiday"), QStringLiteral("Beach & sun"), type,
                QFileInfo(path).fileName()};
    }
    // Progress is recorded as pairs of bytes sent and total, so the total can be checked along the
    // way and not just at the end.
    GDataResult<PicasaEntry> upload(const PicasaUpload& what, QList<std::pair<qint64, qint64>>* progress = nullptr)
    {
        return finish<PicasaEntry>([&](auto done) {
            return client.uploadMedia(
                what, [&](qint64 sent, qint64 total) { if (progress) progress->append({sent, total}); }, done);
        });
    }
    // Leaves out logins and feeds. In what remains the first request opens the upload session and
    // those after it carry the file's bytes.
    QList<FakePicasa::Request> uploadRequests() const
    {
        QList<FakePicasa::Request> found;
        for (const auto& r : fake.requests())
            if (r.path.startsWith("/data/upload/"))
                found << r;
        return found;
    }

    QString album;
    QUrl createMedia;
};

TEST_F(PicasaTransferTest, AnUploadSendsTheFileInChunksWithProgressAndTheEntryComesBack)
{
    // The sizes cover both shapes of an upload: 5 bytes fit into one chunk, while one chunk plus
    // 12345 bytes needs a full chunk and a shorter last one.
    const qint64 chunk = PicasaClient::kUploadChunkBytes;
    const struct {
        const char* name;
        const char* type;
        qint64 size;
    } cases[] = {{"beach.jpg", "image/jpeg", 5}, {"waves.mp4", "video/mpeg4", chunk + 12345}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = testsupport::writePatternFile(folder.filePath(c.name), c.size);
        fake.clearLog();
        QList<std::pair<qint64, qint64>> progress;
        const auto made = upload(uploadOf(path, c.type), &progress);
        ASSERT_TRUE(made) << why(made);
        EXPECT_EQ(made->kind, PicasaEntry::Kind::Photo);
        EXPECT_EQ(made->title, "Holiday");
        EXPECT_EQ(made->summary, "Beach & sun");
        EXPECT_EQ(made->albumId, album);
        EXPECT_EQ(made->size, c.size);

        // The photo is in the album with every byte in order.
        const auto held = fake.photo(made->gphotoId);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->album, album);
        EXPECT_EQ(held->type, c.type);
        EXPECT_EQ(held->size, c.size);
        // Equal sizes alone would not reveal chunks stored in the wrong order or sent twice in
        // place of another; the digest of the patterned file does.
        EXPECT_EQ(held->md5, testsupport::md5OfFile(path));

        const auto sent = uploadRequests();
        ASSERT_FALSE(sent.isEmpty());
        const auto& session = sent.first();
        EXPECT_EQ(session.method, "POST");
        // The session is opened at exactly the escaped address the feed gave, without decoding and
        // encoding it again.
        EXPECT_EQ(session.rawPath, createMedia.path(QUrl::FullyEncoded));
        EXPECT_EQ(session.slug, c.name);
        EXPECT_EQ(session.uploadType, c.type);
        // The full length is announced when the session opens, before any of the file is sent.
        EXPECT_EQ(session.uploadLength, QString::number(c.size));
        EXPECT_EQ(session.body.value("title").toString(), "Holiday");
        EXPECT_EQ(session.body.value("summary").toString(), "Beach & sun");
        testsupport::expectUploadChunks(sent.mid(1), c.size, c.type);
        // The bar moves forward through every chunk to the whole.
        testsupport::expectProgressToWhole(progress, c.size);
        // A session still open would mean that the service is waiting for more bytes although the
        // client has reported success.
        EXPECT_EQ(fake.openSessions(), 0);
    }
}

TEST_F(PicasaTransferTest, AFailedUploadSaysWhyAndLeavesNoPhoto)
{
    // One chunk plus 100 bytes makes two chunks, so there is a first chunk whose reply must say
    // how much was received before the second may follow.
    const QString path = testsupport::writePatternFile(folder.filePath("big.mp4"), PicasaClient::kUploadChunkBytes + 100);
    const FaultCase cases[] = {
        {"session", "error", GDataError::HTTPStatus, 500, "500"},
        {"chunk", "error", GDataError::HTTPStatus, 500, "500"},
        {"chunk", "cut", GDataError::Network, 0, ""},
        {"chunk", "range", GDataError::BadReply, 308, "another part"},
        {"chunk", "malformed", GDataError::BadReply, 0, "XML"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.on) + " " + c.fault);
        fake.fault(c.on, c.fault);
        fake.clearLog();
        const auto made = upload(uploadOf(path, "video/mpeg4"));
        EXPECT_EQ(errorOf(made).kind, c.kind) << why(made);
        EXPECT_EQ(errorOf(made).status, c.status) << why(made);
        EXPECT_TRUE(errorOf(made).reason.contains(c.reasonHas)) << why(made);
        expectNoSecrets(errorOf(made));
        // Nothing is sent again after a refusal.
        EXPECT_LE(uploadRequests().size(), 3);
        // In this case the file has arrived and just the reply describing the new photo is
        // unreadable, so the photo may exist. For the same reason this case stays last: a photo
        // left behind would break the check for an empty album in any case after it.
        if (std::string(c.fault) != "malformed") {
            EXPECT_TRUE(fake.photos(album).isEmpty());
        }
    }
    fake.clearLog();
    // A file that can't be opened is noticed before the session is requested, so the service never
    // hears of the upload.
    const auto missing = upload(uploadOf(folder.filePath("none.jpg")));
    EXPECT_EQ(errorOf(missing).kind, GDataError::File) << why(missing);
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(PicasaTransferTest, DownloadsArriveWholeOrLeaveNothing)
{
    const QString still = fake.addPhoto({.album = album, .title = "Still", .size = 300000});
    const QString film = fake.addPhoto({.album = album, .title = "Film", .type = "video/mpeg4", .size = 3 << 20});
    const PicasaEntry photo = listedPhoto(album, still);
    const PicasaEntry video = listedPhoto(album, film);

    const QString picture = folder.filePath("still.jpg");
    // As with the deletion above, the second download in this line runs only if the first one
    // failed, to print its reason.
    ASSERT_TRUE(download(photo.contents[0].url, picture)) << why(download(photo.contents[0].url, picture));
    EXPECT_EQ(QFileInfo(picture).size(), 300000);
    EXPECT_EQ(fake.requests().constLast().auth, "ok");

    QList<qint64> progress;
    const QString movie = folder.filePath("film.mp4");
    const auto fetched = download(video.contents[1].url, movie, &progress);
    ASSERT_TRUE(fetched) << why(fetched);
    EXPECT_EQ(QFileInfo(movie).size(), 3 << 20);
    ASSERT_FALSE(progress.isEmpty());
    // The last progress report has to equal the whole size, 3 << 20 or 3145728 bytes, or a
    // progress bar would stop short.
    EXPECT_EQ(progress.constLast(), 3 << 20);

    // A thumbnail goes without the token, even to the service's own server.
    const QString thumbnail = folder.filePath("thumb.jpg");
    const auto thumb = finish<void>(
        [&](auto done) { return client.fetchThumbnail(photo.thumbnails[0].url, thumbnail, std::move(done)); });
    ASSERT_TRUE(thumb) << why(thumb);
    EXPECT_GT(QFileInfo(thumbnail).size(), 0);
    EXPECT_EQ(fake.requests().constLast().auth, "none");
    // The version header is missing as well, so a thumbnail is fetched with a plain request and
    // not as a call to the data service.
    EXPECT_TRUE(fake.requests().constLast().version.isNull());

    // Another status than a success, or a body cut short of its length, leaves neither the file
    // nor a work file.
    const QStringList kept = filesInFolder();
    // The row without a fault uses an address that holds no media, for an ordinary 404. The cut
    // body is expected with status 0, as the failure lies in the connection and not in the
    // service's answer.
    const struct {
        const char* fault;
        int status;
    } cases[] = {{"error", 500}, {"cut", 0}, {nullptr, 404}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "missing");
        const QUrl url = c.fault ? video.contents[1].url : QUrl(fake.address().toString() + "/media/999999");
        if (c.fault)
            fake.fault("media", c.fault);
        const auto failed = download(url, folder.filePath("failed.mp4"));
        EXPECT_FALSE(failed);
        EXPECT_EQ(errorOf(failed).status, c.status) << why(failed);
        EXPECT_FALSE(errorOf(failed).reason.isEmpty());
        // The folder must hold exactly the files of the successful downloads, which rules out both
        // a partial target and a hidden work file.
        EXPECT_EQ(filesInFolder(), kept);
    }

    // Without a sign-in the service refuses its media.
    PicasaClient none({fake.address(), fake.api()});
    // The empty braces pass no progress callback, which the client has to accept. This one has no
    // credentials, so the request goes out without a token and the service's refusal comes back.
    const auto anonymous = finish<void>(
        [&](auto done) { return none.fetchFile(photo.contentSrc, folder.filePath("x.jpg"), {}, std::move(done)); });
    EXPECT_TRUE(errorOf(anonymous).isSignInRefused()) << why(anonymous);
    EXPECT_EQ(filesInFolder(), kept);
}

// --- when the service misbehaves -----------------------------------------------------------------

TEST_F(PicasaClientTest, AnExpiredTokenSignsInOnceMoreAndOnlyAGetIsRepeated)
{
    fake.addAlbum("Trip");
    const auto first = albums();
    ASSERT_TRUE(first) << why(first);
    // The client can't know that its token has been withdrawn. It learns so from the refused
    // request, which is why the sequence below starts with a GET that fails.
    fake.expireTokens();
    fake.clearLog();
    const auto again = albums();
    ASSERT_TRUE(again) << why(again);
    EXPECT_EQ(titles(*again), QStringList{"Trip"});
    EXPECT_EQ(requestSequence(fake.requests()), (QStringList{"GET " + kUserFeed, "POST " + kLogin, "GET " + kUserFeed}));
    EXPECT_EQ(fake.requests().value(0).auth, "expired");

    fake.expireTokens();
    fake.clearLog();
    // A repeated POST could create the album twice, so the refusal is handed to the caller, who
    // decides whether to try again. A GET changes nothing and can be repeated quietly.
    const auto made = finish<PicasaEntry>([&](auto done) {
        return client.insertAlbum(again->postLink, PicasaEntry::newAlbum("New", {}, "private"), std::move(done));
    });
    EXPECT_TRUE(errorOf(made).isSignInRefused()) << why(made);
    EXPECT_EQ(requestSequence(fake.requests()), QStringList{"POST " + kUserFeed});
    expectNoSecrets(errorOf(made));
    EXPECT_EQ(fake.albums().size(), 1);
    // The spent token is gone: the next call signs in before it asks.
    EXPECT_FALSE(client.isSignedIn());
    // Signing in here gives the next part a token to start from, so its sequence begins with the
    // feed and not with a login.
    ASSERT_TRUE(finish<void>([&](auto done) { return client.authenticate(std::move(done)); }));

    // A token refused again right after a fresh sign-in is not chased further.
    fake.fault("feed", "expire", 2);
    // The fault is set for two requests, so it hits the first GET and also its repeat after the
    // new sign-in. The client must stop there; otherwise a service that refuses all tokens would
    // keep it going round for ever.
    fake.clearLog();
    const auto refused = albums();
    EXPECT_TRUE(errorOf(refused).isSignInRefused()) << why(refused);
    EXPECT_EQ(requestSequence(fake.requests()), (QStringList{"GET " + kUserFeed, "POST " + kLogin, "GET " + kUserFeed}));
}

TEST_F(PicasaClientTest, BrokenOrSilentRepliesFailWithTheirKindAndReason)
{
    // The title of this album is what the "no_id" case expects in its message, so that the user
    // learns which entry was at fault.
    fake.addAlbum("Trip");
    const FaultCase cases[] = {
        {"feed", "malformed", GDataError::BadReply, 0, "XML"},
        {"feed", "no_id", GDataError::BadReply, 0, "without an id (\"Trip\")"},
        {"feed", "cut", GDataError::Network, 0, ""},
        {"feed", "error", GDataError::HTTPStatus, 500, "500 Internal Server Error. Internal Error"},
        {"feed", "stall", GDataError::TimedOut, 0, "in time"},
        {"login", "error", GDataError::HTTPStatus, 500, "500"},
        {"login", "bad_auth", GDataError::SignInRefused, 403, "BadAuthentication"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.on) + " " + c.fault);
        // Each case gets a client without a token, because the login faults could not be reached
        // by one that is already signed in.
        PicasaClient fresh({fake.address(), fake.api()});
        fresh.setUserCredentials(FakePicasa::kLogin, FakePicasa::kPassword);
        // Keeps the stalled case short: the client's own timeout has to end it and report
        // TimedOut.
        fresh.setTimeout(std::chrono::seconds(2));
        fake.fault(c.on, c.fault);
        const auto feed = finish<PicasaFeed>(
            [&](auto done) { return fresh.fetchFeed(fresh.userFeedURL(FakePicasa::kLogin), std::move(done)); });
        EXPECT_EQ(errorOf(feed).kind, c.kind) << why(feed);
        EXPECT_EQ(errorOf(feed).status, c.status) << why(feed);
        EXPECT_FALSE(errorOf(feed).reason.isEmpty());
        EXPECT_TRUE(errorOf(feed).reason.contains(c.reasonHas)) << why(feed);
        expectNoSecrets(errorOf(feed));
    }
}

TEST_F(PicasaClientTest, ACallDestroyedInFlightAnswersNothing)
{
    // Signs in beforehand, so the stalled feed is the one request that the wait below has to
    // count.
    ASSERT_TRUE(albums());
    fake.fault("feed", "stall");
    fake.clearLog();
    bool answered = false;
    auto call = client.fetchFeed(client.userFeedURL(FakePicasa::kLogin), [&](GDataResult<PicasaFeed>) { answered = true; });
    // Waits until the service has received the request. Destroying the call any sooner might
    // merely stop it before it was sent, which would not test a call in flight.
    waitUntil([&] { return fake.requests().size() == 1; });
    // From here on the callback must not run. It refers to local variables, and owners of a call
    // depend on destroying it to keep callbacks from reaching objects that no longer exist.
    call.reset();
    ASSERT_TRUE(albums()); // a later call of the same client still works, and the loop has turned
    EXPECT_FALSE(answered);
}

// --- where the token goes ------------------------------------------------------------------------

using testsupport::HttpTestServer;

// A server over HTTPS with a certificate of its own, trusted for the test.
struct TlsServer {
    // Starting the server fills in both the server and its certificate, so trust can be set up
    // only afterwards. EXPECT is used because gtest's fatal assertions return from the function
    // and can't be used in a constructor.
    TlsServer(const QString& folder, HttpTestServer::Handler handler)
    {
        QDir().mkpath(folder);
        EXPECT_TRUE(testsupport::startLoopbackHttps(folder, std::move(handler), server, certificate));
        trust = std::make_unique<testsupport::TrustedCertificate>(certificate);
    }
    QUrl url(const QString& path) const { return server->url(path); }

    std::unique_ptr<HttpTestServer> server;
    QSslCertificate certificate;
    // Declared last, so it is destroyed before the certificate and the server it belongs to.
    std::unique_ptr<testsupport::TrustedCertificate> trust;
};

// An untrusted certificate hears nothing: not the password, not a request.
TEST(PicasaTokenTest, AServiceWhoseCertificateIsNotTrustedIsToldNothing)
{
    // This test doesn't use the fixture, because the fixture would trust the fake's certificate.
    // Here the TLS handshake has to fail, so the log stays empty although the fake is running.
    FakePicasa fake;
    ASSERT_TRUE(fake.isRunning());
    PicasaClient client({fake.address(), fake.api()});
    client.setUserCredentials(FakePicasa::kLogin, FakePicasa::kPassword);
    const auto signIn = finish<void>([&](auto done) { return client.authenticate(std::move(done)); });
    EXPECT_EQ(errorOf(signIn).kind, GDataError::Network) << why(signIn);
    const auto feed = finish<PicasaFeed>(
        [&](auto done) { return client.fetchFeed(client.userFeedURL(FakePicasa::kLogin), std::move(done)); });
    EXPECT_EQ(errorOf(feed).kind, GDataError::Network) << why(feed);
    EXPECT_TRUE(fake.requests().isEmpty());
}

// The token goes to the service's own server alone: not along a redirect, not to a media address,
// thumbnail or upload session on another server (TLS or not); and it is written nowhere.
TEST(PicasaTokenTest, TheTokenGoesToTheServiceAlone)
{
    QTemporaryDir folder;
    // Stands for a foreign server that would answer anything with success. It is created before
    // the service because the service's redirect needs its address.
    TlsServer elsewhere(folder.filePath("elsewhere"), [](const HttpTestServer::Request&) {
        return HttpTestServer::Reply{200, {}, "picture bytes"};
    });
    // The handler captures this by reference and reads it at each request, so the test can set the
    // session address later, just before the upload.
    QByteArray session;
    TlsServer service(folder.filePath("service"), [&](const HttpTestServer::Request& request) {
        // The login reply holds three lines, and the client must take its token from the one that
        // starts with Auth=, not from SID or LSID.
        if (request.target.startsWith("/accounts/ClientLogin"))
            return HttpTestServer::Reply{200, {}, "SID=s\nLSID=l\nAuth=the-token\n"};
        if (request.target.startsWith("/data/upload/create"))
            return HttpTestServer::Reply{200, {{"Location", session}}, {}};
        return HttpTestServer::Reply{302, {{"Location", elsewhere.url("/steal").toEncoded()}}, {}};
    });
    PicasaClient client({service.url({}), service.url("/data/")});
    client.setUserCredentials("ann", "pw");

    const auto redirected = finish<PicasaFeed>(
        [&](auto done) { return client.fetchFeed(client.userFeedURL("ann"), std::move(done)); });
    // The redirect is reported as a failure with its own status and is not followed. Following it
    // could carry the Authorization header to the other server.
    EXPECT_EQ(errorOf(redirected).status, 302) << why(redirected);
    EXPECT_TRUE(elsewhere.server->requests().isEmpty());
    // Shows that the client did hold a token and sent it to the service, so its absence in the
    // checks below means it was held back.
    EXPECT_EQ(service.server->requests().constLast().header("Authorization"), "GoogleLogin auth=the-token");

    const auto media = finish<void>([&](auto done) {
        return client.fetchFile(elsewhere.url("/media/1"), folder.filePath("1.jpg"), {}, std::move(done));
    });
    ASSERT_TRUE(media) << why(media);
    const auto thumb = finish<void>([&](auto done) {
        return client.fetchThumbnail(elsewhere.url("/thumb/1"), folder.filePath("t.jpg"), std::move(done));
    });
    ASSERT_TRUE(thumb) << why(thumb);
    const QString file = testsupport::writePatternFile(folder.filePath("up.jpg"), 10);
    session = elsewhere.url("/session").toEncoded();
    const auto away = finish<PicasaEntry>([&](auto done) {
        return client.uploadMedia({service.url("/data/upload/create"), file, "T", {}, "image/jpeg", "up.jpg"}, {},
                                  std::move(done));
    });
    // A session address on another server counts as a bad reply, and the upload ends before any of
    // the file is sent there.
    EXPECT_EQ(errorOf(away).kind, GDataError::BadReply) << why(away);
    const auto requests = elsewhere.server->requests();
    // The two requests are the media file and the thumbnail. Neither the redirect's target nor the
    // foreign session address was ever contacted.
    ASSERT_EQ(requests.size(), 2);
    for (const auto& r : requests)
        EXPECT_TRUE(r.header("Authorization").isEmpty()) << r.target.toStdString();

    // Neither the home's settings nor anything else of the program holds the token.
    QDirIterator files(testsupport::currentHome(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        // A file that can't be opened would read as empty and pass the check unnoticed, so failing
        // to open it ends the test.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        EXPECT_FALSE(f.readAll().contains("the-token")) << f.fileName().toStdString();
    }
}

} // namespace
