/*
 * Exercises the Google Docs client from address building and Atom reading up to listings, edits,
 * downloads and chunked uploads over HTTP. The fixture starts a FakeGoogleDocs server, points a
 * GoogleDocsClient at it and wraps the callback-based calls in helpers that wait for the answer,
 * so a test reads as call, result, then the fake's request log. Faults are armed on the fake
 * before the call meant to meet them, and clearLog bounds what a request count covers. The last
 * tests use simple HTTP servers to check where the sign-in token may travel.
 */
#include "gdocs/DocListService.h"
#include "platform/clients/GoogleDocsClient.h"
#include "platform/clients/GoogleDocsSettings.h"
#include "platform/foundation/URLConnection.h"
#include "support/EventLoop.h"
#include "support/FakeGoogleDocs.h"
#include "support/GDataCalls.h"
#include "support/HttpTestServer.h"
#include "support/LoopbackTls.h"
#include "support/PatternBytes.h"
#include "support/TransferFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace clients;
using testsupport::FakeGoogleDocs;
using testsupport::waitUntil;

namespace {

using testsupport::errorOf;
using testsupport::finish;
using testsupport::why;

// Keeps the feed's order, so a comparison also checks the order in which pages were joined.
QStringList titles(const GoogleDocsFeed& feed)
{
    QStringList list;
    for (const GoogleDocsEntry& entry : feed.entries)
        list << entry.title;
    return list;
}

// Reduces the log to strings of method and path, without queries, so paged requests to one feed
// look alike and only their number and order are compared.
QStringList sequence(const QList<FakeGoogleDocs::Request>& requests) { return testsupport::requestSequence(requests); }

// A fault the fake is told to make, and the failure the client must answer it with.
struct FaultCase {
    // Names the step the fault hits, such as login, feed, session or chunk; fault then names what
    // goes wrong there.
    const char* on;
    const char* fault;
    GoogleDocsError::Kind kind;
    // Zero where the failure is not tied to an HTTP status, as for a reply that is not valid XML.
    // A wrong chunk range still carries its 308.
    int status;
    const char* reasonHas;
};

const QString kRootFeed = QStringLiteral("/feeds/default/private/full/root/contents");
const QString kLogin = QStringLiteral("/accounts/ClientLogin");

// Gives each test its own fake service, temporary folder and client with good credentials. No
// sign-in happens here: the first call that needs a token makes it, so that POST heads the log
// until clearLog is called.
class GoogleDocsClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.isRunning());
        ASSERT_TRUE(folder.isValid());
        client.setUserCredentials(FakeGoogleDocs::kLogin, FakeGoogleDocs::kPassword);
    }

    // Turns the asynchronous call into a plain result: finish passes a callback in and returns
    // what it was called with.
    GoogleDocsResult<GoogleDocsFeed> list(const QString& folderId = QStringLiteral("root"))
    {
        return finish<GoogleDocsFeed>([&](auto done) { return client.fetchDocList(folderId, std::move(done)); });
    }
    // Takes the entry from a new listing, so its ETag and links are the service's current ones.
    // The listing is logged as well, which is why tests clear the log between this and the request
    // they study.
    GoogleDocsEntry listed(const QString& rid, const QString& folderId = QStringLiteral("root"))
    {
        return testsupport::listedIn(
            list(folderId), [&](const GoogleDocsEntry& entry) { return entry.resourceId == rid; }, rid);
    }
    GoogleDocsResult<void> remove(const QUrl& url, const QString& etag)
    {
        return finish<void>([&](auto done) { return client.deleteResource(url, etag, std::move(done)); });
    }
    GoogleDocsResult<GoogleDocsEntry> update(const GoogleDocsEntry& entry)
    {
        return finish<GoogleDocsEntry>([&](auto done) { return client.updateEntry(entry, std::move(done)); });
    }
    // Serves both to create and to file: posted without an id the entry is new, posted with the id
    // of an existing one it is added to the folder behind the feed.
    GoogleDocsResult<GoogleDocsEntry> insert(const QUrl& feed, const GoogleDocsEntry& entry)
    {
        return finish<GoogleDocsEntry>([&](auto done) { return client.insertEntry(feed, entry, std::move(done)); });
    }

    // What a failure may never show.
    static void expectNoSecrets(const GoogleDocsError& error)
    {
        // The password is looked for both as typed and percent-encoded, the form in which a
        // URL-encoded body would carry it.
        for (const QString& secret :
             {FakeGoogleDocs::kPassword, QString::fromLatin1(QUrl::toPercentEncoding(FakeGoogleDocs::kPassword)),
              QStringLiteral("writely-")})
            EXPECT_FALSE(error.reason.contains(secret)) << error.reason.toStdString();
    }

    FakeGoogleDocs fake;
    QTemporaryDir folder;
    // Must stay below fake: members are built in declaration order and this initializer asks the
    // running fake for its addresses. Destruction runs the other way, so the client goes before
    // the server it talks to.
    GoogleDocsClient client{{fake.address(), fake.feedRoot()}};
};

TEST(GoogleDocsAddressesTest, FeedsAndEntriesAreBelowTheFeedRootWithTheIdEscaped)
{
    // The feed root ends in a slash here and has none in some other tests; the results must not
    // show a doubled slash.
    const GoogleDocsClient client({QUrl("https://login.example"), QUrl("https://docs.example:8443/feeds/")});
    EXPECT_EQ(client.contentsFeedURL("root").toEncoded(),
              "https://docs.example:8443/feeds/default/private/full/root/contents?max-results=1000&showfolders=true");
    // The slash and question mark of the id become %2F and %3F; left bare they would split the
    // path or start the query.
    EXPECT_EQ(client.contentsFeedURL("folder:a/b?c").toEncoded(),
              "https://docs.example:8443/feeds/default/private/full/folder%3Aa%2Fb%3Fc/contents"
              "?max-results=1000&showfolders=true");
    EXPECT_EQ(client.entryURL("document:1 2").toEncoded(),
              "https://docs.example:8443/feeds/default/private/full/document%3A1%202");
    // The parent link's own query, x=1, must go before the contents step is appended, while its
    // escaped colon stays escaped.
    EXPECT_EQ(GoogleDocsClient::folderMembershipURL(
                  {QUrl("https://docs.example/feeds/default/private/full/folder%3A9?x=1"), "F"}, "pdf:3")
                  .toEncoded(),
              "https://docs.example/feeds/default/private/full/folder%3A9/contents/pdf%3A3");
}

TEST(GoogleDocsAddressesTest, TheDefaultsAreTheServiceHostsOverTls)
{
    EXPECT_EQ(GoogleDocsSettings::loginAddress(), QUrl("https://www.google.com"));
    EXPECT_EQ(GoogleDocsSettings::feedAddress(), QUrl("https://docs.google.com/feeds"));
}

TEST(GoogleDocsAtomTest, AnEntryWrittenIsReadBackWithWhatXmlCanCarry)
{
    GoogleDocsEntry entry;
    entry.id = "https://docs.example/feeds/id/document%3A1";
    // U+0001 is not allowed in XML 1.0, so it is expected to vanish, leaving the two spaces around
    // it side by side. The quotes, ampersand and angle brackets must survive through escaping.
    entry.title = QString::fromUtf8("Q1/Q2 <plan> & \"more\" \x01 é");
    entry.kind = "spreadsheet";
    entry.starred = true;
    entry.etag = "\"abc&<\"";
    const auto read = GoogleDocsClient::readEntry(GoogleDocsClient::entryAtom(entry));
    ASSERT_TRUE(read) << why(read);
    EXPECT_EQ(read->id, entry.id);
    EXPECT_EQ(read->title, QString::fromUtf8("Q1/Q2 <plan> & \"more\"  é"));
    EXPECT_EQ(read->kind, "spreadsheet");
    EXPECT_FALSE(read->isFolder);
    EXPECT_TRUE(read->starred);
    EXPECT_EQ(read->etag, entry.etag);
    EXPECT_TRUE(GoogleDocsClient::readEntry(GoogleDocsClient::entryAtom(GoogleDocsEntry::newFolder("F")))->isFolder);
}

TEST(GoogleDocsAtomTest, RepliesThatAreNoFeedFailWithAReason)
{
    // In turn: nothing at all, an entry without an id, a feed cut short, elements outside the Atom
    // namespace, an entry where the feed should be, and a document type that declares an external
    // entity.
    const char* cases[] = {
        "",
        "<feed xmlns='http://www.w3.org/2005/Atom'><entry><title>x</title></entry></feed>",
        "<feed xmlns='http://www.w3.org/2005/Atom'><entry><id>1</id>",
        "<feed><entry><id>1</id></entry></feed>", // not Atom's
        "<entry xmlns='http://www.w3.org/2005/Atom'><id>1</id></entry>",
        "<!DOCTYPE feed [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><feed xmlns='http://www.w3.org/2005/Atom'>"
        "<entry><title>&e;</title></entry></feed>",
    };
    for (const char* reply : cases) {
        const auto feed = GoogleDocsClient::readFeed(reply);
        ASSERT_FALSE(feed) << reply;
        EXPECT_EQ(feed.error().kind, GoogleDocsError::BadReply) << reply;
        EXPECT_FALSE(feed.error().reason.isEmpty());
    }
}

// The fake stands for the service only while it refuses what the service would not take.
TEST_F(GoogleDocsClientTest, TheFakeRefusesRequestsTheServiceWouldNotTake)
{
    ASSERT_TRUE(finish<void>([&](auto done) { return client.authenticate(std::move(done)); }));
    const QUrl feed = client.contentsFeedURL("root");
    QUrl bare = feed;
    bare.setQuery(QString());
    // The last two rows expect 400, not 401, though their token is made up: the fake looks at the
    // GData-Version before the token.
    const struct {
        QUrl url;
        QByteArray authorization;
        QByteArray version;
        int status;
    } cases[] = {
        {feed, "GoogleLogin auth=nobody", "3.0", 401},
        {feed, "Bearer x", "3.0", 401},
        {feed, {}, "3.0", 401},
        {feed, "GoogleLogin auth=x", {}, 400},
        {feed, "GoogleLogin auth=x", "2.0", 400},
    };
    for (const auto& c : cases) {
        foundation::URLRequest request(c.url);
        // An empty value stands for a header left out altogether, not one sent blank.
        if (!c.authorization.isEmpty())
            request.setValue(c.authorization, "Authorization");
        if (!c.version.isEmpty())
            request.setValue(c.version, "GData-Version");
        const auto reply = foundation::URLConnection::sendSynchronousRequest(request);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->first.statusCode, c.status) << c.authorization.toStdString() << c.version.toStdString();
    }
    // A sign-in without every key, or for a service that does not exist.
    for (const QByteArray& form : {QByteArray("accountType=HOSTED_OR_GOOGLE&Email=a&Passwd=b&service=writely"),
                                   QByteArray("accountType=GOOGLE&Email=a&Passwd=b&service=writely&source=s"),
                                   QByteArray("accountType=HOSTED_OR_GOOGLE&Email=a&Passwd=b&service=xx&source=s")}) {
        // The first form lacks source, the second is complete but has another accountType, and the
        // third names a service that is not known.
        QUrl login = fake.address();
        login.setPath(kLogin);
        foundation::URLRequest request(login);
        request.httpMethod = "POST";
        request.httpBody = form;
        request.setValue("application/x-www-form-urlencoded", "Content-Type");
        const auto reply = foundation::URLConnection::sendSynchronousRequest(request);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->first.statusCode, 400) << form.toStdString();
    }
}

TEST_F(GoogleDocsClientTest, SignInTakesTheRightPasswordAndSaysWhenTheServiceRefusesIt)
{
    client.setUserAgent("Tessadrive-Test/1");
    ASSERT_TRUE(finish<void>([&](auto done) { return client.authenticate(std::move(done)); }));
    EXPECT_TRUE(client.isSignedIn());
    // QList::value gives a default request when the log is empty, so a missing request shows as a
    // failed comparison and not as an out-of-range access.
    const auto signIn = fake.requests().value(0);
    EXPECT_EQ(signIn.path, kLogin);
    EXPECT_EQ(signIn.service, "writely");
    EXPECT_EQ(signIn.agent, "Tessadrive-Test/1");

    GoogleDocsClient wrong({fake.address(), fake.feedRoot()});
    wrong.setUserCredentials(FakeGoogleDocs::kLogin, "not it");
    // No authenticate call is needed: the listing signs in first, and the refusal comes back
    // through the listing's own callback.
    const auto refused = finish<GoogleDocsFeed>([&](auto done) { return wrong.fetchDocList("root", done); });
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().isSignInRefused());
    EXPECT_EQ(refused.error().status, 403);
    EXPECT_TRUE(refused.error().reason.contains("BadAuthentication")) << why(refused);
    EXPECT_FALSE(refused.error().reason.contains("not it"));
    EXPECT_FALSE(wrong.isSignedIn());

    // Without a password nothing signs in: the listing goes without a token and is refused.
    GoogleDocsClient none({fake.address(), fake.feedRoot()});
    none.setUserCredentials(FakeGoogleDocs::kLogin, "");
    fake.clearLog();
    const auto anonymous = finish<GoogleDocsFeed>([&](auto done) { return none.fetchDocList("root", done); });
    EXPECT_TRUE(errorOf(anonymous).isSignInRefused()) << why(anonymous);
    EXPECT_EQ(sequence(fake.requests()), QStringList{"GET " + kRootFeed});
    EXPECT_EQ(fake.requests().value(0).auth, "none");
}

TEST_F(GoogleDocsClientTest, ListingsFollowEveryNextLinkInFeedOrder)
{
    // With pages of two, five entries take three requests of 2, 2 and 1, which is what the page
    // counts below rest on.
    fake.setPageSize(2);
    const QString box = fake.addFolder("Box");
    for (const QString& title : {"b", "c", "d", "e"})
        fake.add({.title = title});
    for (const QString& title : {"in1", "in2", "in3", "in4", "in5"})
        fake.add({.title = title, .parents = {box}});

    const auto root = list();
    ASSERT_TRUE(root) << why(root);
    EXPECT_EQ(titles(*root), (QStringList{"Box", "b", "c", "d", "e"}));
    EXPECT_EQ(root->pages, 3);
    EXPECT_EQ(root->postLink, QUrl(fake.address().toString() + kRootFeed));
    const auto requests = fake.requests();
    EXPECT_EQ(sequence(requests), (QStringList{"POST " + kLogin, "GET " + kRootFeed, "GET " + kRootFeed,
                                               "GET " + kRootFeed}));
    // mid(1) skips the sign-in. The later pages come from next links, so these checks also show
    // that the query survives from page to page.
    for (const auto& r : requests.mid(1)) {
        EXPECT_EQ(r.version, "3.0");
        EXPECT_EQ(r.auth, "ok");
        EXPECT_TRUE(r.query.contains(std::pair<QString, QString>("max-results", "1000")));
        EXPECT_TRUE(r.query.contains(std::pair<QString, QString>("showfolders", "true")));
    }
    // Indexes count from 1: pages of two start at 1, 3 and 5, and the third page is the fourth
    // request in the log.
    EXPECT_TRUE(requests[3].query.contains(std::pair<QString, QString>("start-index", "5")));

    fake.clearLog();
    const auto inside = list(box);
    ASSERT_TRUE(inside) << why(inside);
    EXPECT_EQ(titles(*inside), (QStringList{"in1", "in2", "in3", "in4", "in5"}));
    EXPECT_EQ(inside->pages, 3);
    // rawPath is as sent, with the colon of folder:1 escaped, while QUrl::path below gives it
    // decoded.
    EXPECT_EQ(fake.requests().value(0).rawPath, "/feeds/default/private/full/folder%3A1/contents");
    EXPECT_EQ(inside->postLink.path(), "/feeds/default/private/full/folder:1/contents");

    // A broken later page fails the whole listing, once; the page asked for ahead is dropped.
    fake.fault("next_page", "malformed");
    testsupport::CountedAnswer<GoogleDocsFeed> broken;
    // The returned handle has to be kept while waiting, since destroying it drops the call and its
    // answer.
    const auto call = client.fetchDocList(box, broken.done());
    ASSERT_TRUE(broken.wait());
    EXPECT_EQ(errorOf(*broken.result).kind, GoogleDocsError::BadReply) << why(*broken.result);
    // A second listing both proves that the fault was used up and turns the event loop, so that a
    // stray second answer to the broken call would be counted by now.
    ASSERT_TRUE(list(box));
    EXPECT_EQ(broken.answers, 1);
}

TEST_F(GoogleDocsClientTest, EntriesAreReadWholeWithKindsStarsDatesAndLinks)
{
    // The fake numbers entries with one counter across kinds, so this folder is folder:1, the
    // report document:2 and the scan pdf:3; the links below rely on that order of adding.
    const QString box = fake.addFolder("Box & co");
    const QString report = fake.add({.kind = "document", .title = "Report", .parents = {box}, .starred = true,
                                      .thumbnail = QByteArray("png"), .updated = "2011-02-03T04:05:06.789Z"});
    const QString scan = fake.add({.kind = "pdf", .title = "Scan", .parents = {box}, .weak = true,
                                    .data = QByteArray("%PDF-1.4 scan")});
    const QString bare = fake.add({.parents = {box}, .noKind = true, .noTitle = true});

    const auto feed = list(box);
    ASSERT_TRUE(feed) << why(feed);
    ASSERT_EQ(feed->entries.size(), 3);
    const QString base = fake.address().toString();

    const GoogleDocsEntry& doc = feed->entries[0];
    EXPECT_EQ(doc.resourceId, report);
    EXPECT_EQ(doc.title, "Report");
    EXPECT_EQ(doc.kind, "document");
    EXPECT_FALSE(doc.isFolder);
    EXPECT_TRUE(doc.starred);
    EXPECT_EQ(doc.updated, QDateTime(QDate(2011, 2, 3), QTime(4, 5, 6, 789), QTimeZone::utc()));
    EXPECT_EQ(doc.etag, fake.entry(report)->etag);
    EXPECT_EQ(doc.editLink, QUrl(base + "/feeds/default/private/full/document%3A2"));
    ASSERT_EQ(doc.parentLinks.size(), 1);
    EXPECT_EQ(doc.parentLinks[0].title, "Box & co");
    EXPECT_EQ(doc.parentLinks[0].href, QUrl(base + "/feeds/default/private/full/folder%3A1"));
    EXPECT_EQ(doc.thumbnailLink, QUrl(base + "/thumbnail/document%3A2"));
    EXPECT_EQ(doc.alternateLink, QUrl(base + "/doc/document%3A2"));
    // The size is optional: unset for the document, which was added without data, and 13 for the
    // PDF below, the byte count of its data.
    EXPECT_FALSE(doc.quotaBytesUsed);

    const GoogleDocsEntry& pdf = feed->entries[1];
    EXPECT_EQ(pdf.kind, "pdf");
    EXPECT_FALSE(pdf.starred);
    EXPECT_TRUE(isWeakETag(pdf.etag)) << pdf.etag.toStdString();
    EXPECT_EQ(pdf.contentSrc, QUrl(base + "/content/pdf%3A3"));
    EXPECT_EQ(pdf.contentType, "application/pdf");
    EXPECT_EQ(pdf.quotaBytesUsed, 13);
    EXPECT_TRUE(pdf.thumbnailLink.isEmpty());

    // Missing kind and title are tolerated and read as unknown and empty, unlike a missing id,
    // which fails the feed.
    const GoogleDocsEntry& unknown = feed->entries[2];
    EXPECT_EQ(unknown.resourceId, bare);
    EXPECT_EQ(unknown.kind, "unknown");
    EXPECT_TRUE(unknown.title.isEmpty());
    EXPECT_FALSE(unknown.isFolder);

    // Entries filed in the box do not show at the top level, so the folder alone is listed there,
    // with no parent links of its own.
    const auto top = list();
    ASSERT_TRUE(top);
    ASSERT_EQ(top->entries.size(), 1);
    EXPECT_TRUE(top->entries[0].isFolder);
    EXPECT_EQ(top->entries[0].kind, "folder");
    EXPECT_TRUE(top->entries[0].parentLinks.isEmpty());
}

TEST_F(GoogleDocsClientTest, FoldersAreMadeAndEntriesFiledIntoAndTakenOutOfThem)
{
    const QString report = fake.add({.title = "Report"});
    const auto root = list();
    ASSERT_TRUE(root);

    // postLink comes from the listing, so the folder is created in whatever feed the service
    // named, here the top level.
    const auto made = insert(root->postLink, GoogleDocsEntry::newFolder("Tessadrive_Upload"));
    ASSERT_TRUE(made) << why(made);
    EXPECT_TRUE(made->isFolder);
    EXPECT_EQ(made->title, "Tessadrive_Upload");
    const auto post = fake.requests().constLast();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.body.value("kind").toString(), "folder");
    // The absent id is what makes this POST a creation; the filing below posts to the same kind of
    // feed but sends doc.id.
    EXPECT_TRUE(post.body.value("id").isNull());

    const auto inside = list(made->resourceId);
    ASSERT_TRUE(inside) << why(inside);
    EXPECT_TRUE(inside->entries.isEmpty());
    const GoogleDocsEntry doc = listed(report);
    const auto filed = insert(inside->postLink, doc);
    ASSERT_TRUE(filed) << why(filed);
    EXPECT_EQ(fake.entry(report)->parents, QStringList{made->resourceId});
    ASSERT_EQ(filed->parentLinks.size(), 1);
    EXPECT_EQ(fake.requests().constLast().body.value("id").toString(), doc.id);

    fake.clearLog();
    // Deleting at the membership address, built from the parent link and the entry's id, ends the
    // filing only: the entry itself is still held afterwards, with no parents.
    const auto out = remove(GoogleDocsClient::folderMembershipURL(filed->parentLinks[0], report), filed->etag);
    ASSERT_TRUE(out) << why(out);
    EXPECT_TRUE(fake.entry(report)->parents.isEmpty());
    const auto del = fake.requests().value(0);
    EXPECT_EQ(del.method, "DELETE");
    EXPECT_EQ(del.path, "/feeds/default/private/full/" + made->resourceId + "/contents/" + report);
    EXPECT_EQ(del.ifMatch, filed->etag);
}

TEST_F(GoogleDocsClientTest, RenameAndStarArePutAtTheEditLinkWithTheETag)
{
    const QString rid = fake.add({.title = "Old"});
    GoogleDocsEntry entry = listed(rid);
    // Kept because a successful update replaces the ETag; the If-Match check must see the one that
    // was listed.
    const QString before = entry.etag;
    entry.title = QStringLiteral("Q1/Q2 <plan> & \"more\"");
    entry.starred = true;
    fake.clearLog();
    const auto renamed = update(entry);
    ASSERT_TRUE(renamed) << why(renamed);
    EXPECT_EQ(renamed->title, entry.title);
    EXPECT_TRUE(renamed->starred);
    EXPECT_NE(renamed->etag, before);
    EXPECT_EQ(fake.entry(rid)->title, entry.title);
    EXPECT_TRUE(fake.entry(rid)->starred);
    const auto put = fake.requests().value(0);
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.path, "/feeds/default/private/full/" + rid);
    EXPECT_EQ(put.ifMatch, before);

    // Starts from the entry the service returned: entry still has the old ETag, and a second
    // update with it would be refused with 412.
    GoogleDocsEntry unstarred = *renamed;
    unstarred.starred = false;
    ASSERT_TRUE(update(unstarred));
    EXPECT_FALSE(fake.entry(rid)->starred);

    // A weak ETag goes without "If-Match", which the service then does not ask for.
    const QString weak = fake.add({.title = "Loose", .weak = true});
    GoogleDocsEntry loose = listed(weak);
    loose.starred = true;
    fake.clearLog();
    // The second update sits in the failure message, which GoogleTest evaluates only when the
    // assertion fails, so a passing run sends one PUT.
    ASSERT_TRUE(update(loose)) << why(update(loose));
    EXPECT_TRUE(fake.requests().value(0).ifMatch.isNull());
}

TEST_F(GoogleDocsClientTest, DeleteSendsAStrongETagAndLeavesAWeakOneOut)
{
    // A weak ETag cannot match under If-Match, which compares strongly, so the header is left out
    // and the deletion is unconditional.
    const struct {
        bool weak;
        bool ifMatchSent;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        const QString rid = fake.add({.kind = "pdf", .title = "Scan", .weak = c.weak});
        const GoogleDocsEntry entry = listed(rid);
        fake.clearLog();
        const auto gone = remove(client.entryURL(rid), entry.etag);
        ASSERT_TRUE(gone) << why(gone);
        EXPECT_FALSE(fake.entry(rid));
        const auto del = fake.requests().value(0);
        EXPECT_EQ(sequence({del}), QStringList{"DELETE /feeds/default/private/full/" + rid});
        EXPECT_EQ(!del.ifMatch.isNull(), c.ifMatchSent) << c.weak;
    }
}

TEST_F(GoogleDocsClientTest, AnEntryChangedOnTheServiceIsRefusedWith412)
{
    const QString rid = fake.add({.title = "Shared"});
    GoogleDocsEntry entry = listed(rid);
    // Plays a change made elsewhere: the service's ETag moves on while entry keeps the listed one.
    fake.touch(rid);
    entry.title = "Mine";
    const auto updated = update(entry);
    EXPECT_TRUE(errorOf(updated).isPreconditionFailed()) << why(updated);
    EXPECT_TRUE(errorOf(updated).reason.contains("412")) << why(updated);
    EXPECT_EQ(fake.entry(rid)->title, "Shared");
    const auto removed = remove(client.entryURL(rid), entry.etag);
    EXPECT_TRUE(errorOf(removed).isPreconditionFailed()) << why(removed);
    EXPECT_TRUE(fake.entry(rid));
}

TEST_F(GoogleDocsClientTest, AnExpiredTokenSignsInOnceMoreAndOnlyAGetIsRepeated)
{
    fake.add({.title = "Report"});
    // Signs in and leaves the client holding a token, which the next line then makes stale on the
    // service.
    ASSERT_TRUE(list());
    fake.expireTokens();
    fake.clearLog();
    const auto again = list();
    ASSERT_TRUE(again) << why(again);
    EXPECT_EQ(titles(*again), QStringList{"Report"});
    EXPECT_EQ(sequence(fake.requests()), (QStringList{"GET " + kRootFeed, "POST " + kLogin, "GET " + kRootFeed}));
    EXPECT_EQ(fake.requests().value(0).auth, "expired");

    fake.expireTokens();
    fake.clearLog();
    // A POST could have taken effect by the time it fails, so it is not repeated; the caller gets
    // the refusal, and the log shows the single POST with no sign-in after it.
    const auto made = insert(again->postLink, GoogleDocsEntry::newFolder("New"));
    EXPECT_TRUE(errorOf(made).isSignInRefused()) << why(made);
    EXPECT_EQ(sequence(fake.requests()), QStringList{"POST " + kRootFeed});
    expectNoSecrets(errorOf(made));
    // The spent token is gone: the next call signs in before it asks.
    EXPECT_FALSE(client.isSignedIn());
    fake.clearLog();
    ASSERT_TRUE(insert(again->postLink, GoogleDocsEntry::newFolder("New")));
    EXPECT_EQ(sequence(fake.requests()), (QStringList{"POST " + kLogin, "POST " + kRootFeed}));

    // A token refused again right after a fresh sign-in is not chased further.
    fake.fault("feed", "expire", 2);
    fake.clearLog();
    // The fault is armed for two requests: the first refusal leads to a sign-in and one repeat,
    // the second refusal ends the call. Without that stop the two steps could go round forever.
    const auto refused = list();
    EXPECT_TRUE(errorOf(refused).isSignInRefused()) << why(refused);
    EXPECT_EQ(sequence(fake.requests()), (QStringList{"GET " + kRootFeed, "POST " + kLogin, "GET " + kRootFeed}));
}

TEST_F(GoogleDocsClientTest, BrokenRepliesFailWithTheirKindAndReason)
{
    fake.add({.title = "Report"});
    // The no_id row expects the reason to quote the entry's title, which is the clue left for
    // finding the faulty entry.
    const FaultCase cases[] = {
        {"feed", "malformed", GoogleDocsError::BadReply, 0, "XML"},
        {"feed", "no_id", GoogleDocsError::BadReply, 0, "without an id (\"Report\")"},
        {"feed", "error", GoogleDocsError::HTTPStatus, 500, "500 Internal Server Error. Internal Error"},
        {"login", "error", GoogleDocsError::HTTPStatus, 500, "500"},
    };
    for (const auto& c : cases) {
        // A new client per row holds no token, so each listing begins with a sign-in and a fault
        // on login is reached at all.
        GoogleDocsClient fresh({fake.address(), fake.feedRoot()});
        fresh.setUserCredentials(FakeGoogleDocs::kLogin, FakeGoogleDocs::kPassword);
        fake.fault(c.on, c.fault);
        const auto feed = finish<GoogleDocsFeed>([&](auto done) { return fresh.fetchDocList("root", done); });
        ASSERT_FALSE(feed) << c.fault;
        EXPECT_EQ(feed.error().kind, c.kind) << c.fault << ": " << why(feed);
        EXPECT_EQ(feed.error().status, c.status) << c.fault;
        EXPECT_TRUE(feed.error().reason.contains(c.reasonHas)) << why(feed);
        expectNoSecrets(feed.error());
    }
}

TEST_F(GoogleDocsClientTest, ASilentServiceTimesOutAfterTheCallersInterval)
{
    // Signing in beforehand leaves the stalled feed request as the one thing the 300 ms limit
    // applies to.
    ASSERT_TRUE(list());
    fake.fault("feed", "stall");
    client.setTimeout(std::chrono::milliseconds(300));
    const auto feed = list();
    EXPECT_EQ(errorOf(feed).kind, GoogleDocsError::TimedOut) << why(feed);
    EXPECT_FALSE(errorOf(feed).reason.isEmpty());
}

TEST_F(GoogleDocsClientTest, ACallDestroyedInFlightAnswersNothing)
{
    ASSERT_TRUE(list());
    fake.fault("feed", "stall");
    bool answered = false;
    auto call = client.fetchDocList("root", [&](GoogleDocsResult<GoogleDocsFeed>) { answered = true; });
    // Three requests are the sign-in and listing from above plus the stalled one, so at that count
    // the call is known to be in flight.
    waitUntil([&] { return fake.requests().size() == 3; });
    // Destroying the handle must cancel the callback, which holds a reference to the local
    // answered.
    call.reset();
    ASSERT_TRUE(list()); // a later call of the same client still works, and the loop has turned
    EXPECT_FALSE(answered);
}

TEST_F(GoogleDocsClientTest, StoredFilesAndThumbnailsAreFetchedWithTheToken)
{
    const QString scan = fake.add({.kind = "pdf", .title = "Scan", .data = QByteArray("%PDF-1.4 the scan")});
    const QString pic = fake.add({.kind = "document", .title = "Pic", .thumbnail = QByteArray("thumb bytes")});
    const GoogleDocsEntry pdf = listed(scan);
    const GoogleDocsEntry doc = listed(pic);

    const QString target = folder.filePath("Scan.pdf");
    // Overwritten at every report, so at the end it holds the last count, 17, the length of the
    // scan's bytes.
    qint64 progressed = 0;
    const auto fetched = finish<void>([&](auto done) {
        return client.fetchFile(pdf.contentSrc, target, [&](qint64 got, qint64) { progressed = got; }, done);
    });
    ASSERT_TRUE(fetched) << why(fetched);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "%PDF-1.4 the scan");
    EXPECT_EQ(progressed, 17);
    EXPECT_EQ(fake.requests().constLast().auth, "ok");

    const auto thumb = finish<QByteArray>([&](auto done) { return client.fetchData(doc.thumbnailLink, done); });
    ASSERT_TRUE(thumb) << why(thumb);
    EXPECT_EQ(*thumb, "thumb bytes");

    // An error page leaves nothing at the target, and no work file beside it.
    const QString missing = folder.filePath("missing.pdf");
    const auto notThere = finish<void>([&](auto done) {
        return client.fetchFile(QUrl(fake.address().toString() + "/content/pdf%3A999"), missing, {}, done);
    });
    EXPECT_EQ(errorOf(notThere).status, 404) << why(notThere);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"Scan.pdf"});
}

// --- uploads and exports --------------------------------------------------------------------

const QString kUploadPath = QStringLiteral("/feeds/upload/create-session/default/private/full");

QByteArray md5Of(const QString& path) { return testsupport::md5OfFile(path); }
QString writeFile(const QString& path, qint64 size) { return testsupport::writePatternFile(path, size); }

// Adds upload and download helpers to the client fixture, keeping its server and credentials.
// uploadOf describes a file, upload and fetch run the transfers, and requestsTo picks the matching
// part of the log.
class GoogleDocsTransferTest : public GoogleDocsClientTest {
protected:
    GoogleDocsUpload uploadOf(const QString& path, QList<std::pair<QString, QString>> query = {})
    {
        return {path, QStringLiteral("Notes"), QStringLiteral("document"), QStringLiteral("text/plain"),
                QFileInfo(path).fileName(), std::move(query)};
    }
    // Progress pairs of bytes sent and total are gathered only when a list is given; the list must
    // outlive the call, which it does because finish waits for the answer.
    GoogleDocsResult<GoogleDocsEntry> upload(const GoogleDocsUpload& what, QList<std::pair<qint64, qint64>>* progress = nullptr)
    {
        return finish<GoogleDocsEntry>([&](auto done) {
            return client.uploadFile(
                what, [&](qint64 sent, qint64 total) { if (progress) progress->append({sent, total}); }, done);
        });
    }
    // Takes the client as a parameter so that the same helper can run through the separate
    // spreadsheets client.
    GoogleDocsResult<void> fetch(GoogleDocsClient& through, const QUrl& url, const QString& target)
    {
        return finish<void>([&](auto done) { return through.fetchFile(url, target, {}, done); });
    }
    // The session's POST and the chunks that follow share kUploadPath, while sign-ins have their
    // own path and are left out of the count.
    QList<FakeGoogleDocs::Request> requestsTo(const QString& path) const
    {
        QList<FakeGoogleDocs::Request> found;
        for (const auto& r : fake.requests())
            if (r.path == path)
                found << r;
        return found;
    }
    QUrl contentOf(const QString& rid)
    {
        return QUrl(fake.address().toString() + "/content/" + QUrl::toPercentEncoding(rid));
    }
};

TEST_F(GoogleDocsTransferTest, AnUploadOpensASessionAndSendsTheFileInChunksInOrder)
{
    // The sizes cover a file below one chunk, an empty file, and two full chunks with a rest of
    // 12345 bytes, so three chunks.
    const qint64 chunk = GoogleDocsClient::kUploadChunkBytes;
    const struct {
        const char* name;
        qint64 size;
    } cases[] = {{"small.txt", 5}, {"empty.txt", 0}, {"big.txt", 2 * chunk + 12345}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(folder.filePath(c.name), c.size);
        fake.clearLog();
        QList<std::pair<qint64, qint64>> progress;
        const auto made = upload(uploadOf(path), &progress);
        ASSERT_TRUE(made) << why(made);
        EXPECT_EQ(made->title, "Notes");
        EXPECT_EQ(made->kind, "document");
        EXPECT_FALSE(made->contentSrc.isEmpty());

        // The entry is in the account at the top level, with every byte in order.
        const auto held = fake.entry(made->resourceId);
        ASSERT_TRUE(held);
        EXPECT_TRUE(held->parents.isEmpty());
        EXPECT_EQ(held->size, c.size);
        EXPECT_EQ(held->md5, md5Of(path));

        // The first request opens the session and names the whole length up front; the rest,
        // mid(1), are the chunks.
        const auto opened = requestsTo(kUploadPath);
        ASSERT_FALSE(opened.isEmpty());
        const auto& session = opened.first();
        EXPECT_EQ(session.method, "POST");
        EXPECT_EQ(session.slug, c.name);
        EXPECT_EQ(session.uploadType, "text/plain");
        EXPECT_EQ(session.uploadLength, QString::number(c.size));
        EXPECT_EQ(session.body.value("title").toString(), "Notes");
        EXPECT_EQ(session.body.value("kind").toString(), "document");
        testsupport::expectUploadChunks(opened.mid(1), c.size, "text/plain");
        // The bar moves forward through every chunk to the whole.
        testsupport::expectProgressToWhole(progress, c.size);
        EXPECT_EQ(fake.openSessions(), 0);
    }
}

TEST_F(GoogleDocsTransferTest, TheModesQueryGoesOnTheSessionAndNothingElse)
{
    const QString path = writeFile(folder.filePath("scan.jpg"), 1000);
    const QList<QList<std::pair<QString, QString>>> queries = {
        {},
        {{"ocr", "true"}},
        {{"sourceLanguage", "en"}, {"targetLanguage", "zh-CN"}},
    };
    // Equality with the whole query, not a search in it, shows that no parameter is added,
    // including for the mode with none.
    for (const auto& query : queries) {
        fake.clearLog();
        const auto made = upload(uploadOf(path, query));
        ASSERT_TRUE(made) << why(made);
        const auto session = requestsTo(kUploadPath).value(0);
        EXPECT_EQ(session.query, query);
        EXPECT_FALSE(session.queryKeys().contains("convert"));
    }
}

TEST_F(GoogleDocsTransferTest, AFailedUploadSaysWhyAndLeavesNoEntry)
{
    // One chunk and 100 bytes more, so a fault on the first chunk strikes with part of the file
    // still unsent.
    const QString path = writeFile(folder.filePath("big.txt"), GoogleDocsClient::kUploadChunkBytes + 100);
    ASSERT_TRUE(upload(uploadOf(writeFile(folder.filePath("one.txt"), 1)))); // signed in
    const int before = int(fake.entries().size());
    // Session faults end after one request to the upload path and chunk faults after two, the POST
    // and the first chunk; hence the limit of 2 below.
    const FaultCase cases[] = {
        {"session", "error", GoogleDocsError::HTTPStatus, 500, "500"},
        {"session", "expire", GoogleDocsError::SignInRefused, 401, "401"},
        {"chunk", "error", GoogleDocsError::HTTPStatus, 500, "500"},
        {"chunk", "cut", GoogleDocsError::Network, 0, ""},
        {"chunk", "range", GoogleDocsError::BadReply, 308, "another part"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.on) + " " + c.fault);
        fake.fault(c.on, c.fault);
        fake.clearLog();
        const auto made = upload(uploadOf(path));
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().kind, c.kind) << why(made);
        EXPECT_EQ(made.error().status, c.status) << why(made);
        EXPECT_TRUE(made.error().reason.contains(c.reasonHas)) << why(made);
        expectNoSecrets(made.error());
        EXPECT_EQ(fake.entries().size(), before);
        // Nothing is sent again after a refusal: a POST or PUT may have been taken.
        EXPECT_LE(requestsTo(kUploadPath).size(), 2);
        client.setUserCredentials({}, {}); // a fresh sign-in after an expired token
        client.setUserCredentials(FakeGoogleDocs::kLogin, FakeGoogleDocs::kPassword);
    }

    // A malformed entry at the end; a file that is not there is refused before anything is sent.
    fake.fault("chunk", "malformed");
    EXPECT_EQ(errorOf(upload(uploadOf(writeFile(folder.filePath("two.txt"), 2)))).kind, GoogleDocsError::BadReply);
    fake.clearLog();
    const auto missing = upload(uploadOf(folder.filePath("none.txt")));
    EXPECT_EQ(errorOf(missing).kind, GoogleDocsError::File) << why(missing);
    // The clearLog above makes this cover the missing file alone; the client still holds its
    // token, so not even a sign-in may appear.
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(GoogleDocsTransferTest, AnUploadDestroyedInFlightAnswersNothingAndLeavesNoEntry)
{
    const QString path = writeFile(folder.filePath("big.txt"), GoogleDocsClient::kUploadChunkBytes + 100);
    const int before = int(fake.entries().size());
    fake.fault("chunk", "stall");
    bool answered = false;
    auto call = client.uploadFile(uploadOf(path), {}, [&](GoogleDocsResult<GoogleDocsEntry>) { answered = true; });
    // Two requests mean the session is open and the first chunk is stalled, with the second chunk
    // not yet sent.
    waitUntil([&] { return requestsTo(kUploadPath).size() == 2; });
    call.reset();
    ASSERT_TRUE(list());
    EXPECT_FALSE(answered);
    EXPECT_EQ(fake.entries().size(), before);
    // The cancelled upload leaves its session open on the service; an entry would come only from a
    // finished one.
    EXPECT_EQ(fake.openSessions(), 1);
}

TEST(GoogleDocsAddressesTest, ExportsAddTheirFormatToTheContentSourcesQuery)
{
    // Other parameters stay as they were, old exportFormat and format values are replaced and not
    // doubled, and an ampersand in a value stays or becomes %26, so a&b cannot split into two
    // parameters.
    const struct {
        const char* source;
        const char* format;
        const char* expected;
    } cases[] = {
        {"https://docs.test/feeds/download/documents/Export?docID=a1", "doc",
         "https://docs.test/feeds/download/documents/Export?docID=a1&exportFormat=doc&format=doc"},
        {"https://docs.test/content/doc%3A1", "pdf", "https://docs.test/content/doc%3A1?exportFormat=pdf&format=pdf"},
        {"https://docs.test/x?key=k&exportFormat=html&format=html", "xls",
         "https://docs.test/x?key=k&exportFormat=xls&format=xls"},
        {"https://docs.test/x?key=a%26b", "a&b", "https://docs.test/x?key=a%26b&exportFormat=a%26b&format=a%26b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GoogleDocsClient::exportURL(QUrl(c.source), c.format).toEncoded(), c.expected) << c.source;
}

TEST_F(GoogleDocsTransferTest, ExportsArriveWholeAndSpreadsheetsOnlyThroughTheirOwnSignIn)
{
    const QString report = fake.add({.kind = "document", .title = "Report"});
    const QString sheet = fake.add({.kind = "spreadsheet", .title = "Sums"});
    const QString target = folder.filePath("Report.doc");
    ASSERT_TRUE(fetch(client, GoogleDocsClient::exportURL(contentOf(report), "doc"), target));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "Report exported as doc\n");
    EXPECT_EQ(fake.requests().constLast().query,
              (QList<std::pair<QString, QString>>{{"exportFormat", "doc"}, {"format", "doc"}}));

    // Through the shared service a spreadsheet's export is refused, and leaves no file.
    const QString csv = folder.filePath("Sums.csv");
    // The content is asked for with the token of the shared sign-in, which the fake does not take
    // for spreadsheets; hence the separate client further down.
    const auto refused = fetch(client, GoogleDocsClient::exportURL(contentOf(sheet), "csv"), csv);
    EXPECT_TRUE(errorOf(refused).isSignInRefused()) << why(refused);
    EXPECT_FALSE(QFile::exists(csv));

    // The second service signs in to "wise" with the same account and user agent.
    client.setUserAgent("Tessadrive-Test/2");
    // Made after setUserAgent, as the new client is expected to carry over the agent and the
    // account set on this one.
    const auto sheets = client.spreadsheetsClient();
    fake.clearLog();
    const auto signedIn = finish<void>([&](auto done) { return sheets->authenticate(done); });
    ASSERT_TRUE(signedIn) << why(signedIn);
    ASSERT_TRUE(fetch(*sheets, GoogleDocsClient::exportURL(contentOf(sheet), "csv"), csv));
    const auto requests = fake.requests();
    // One sign-in and one download: the explicit authenticate means the fetch needs no second
    // sign-in.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].service, "wise");
    EXPECT_EQ(requests[0].agent, "Tessadrive-Test/2");
    EXPECT_EQ(requests[1].tokenService, "wise");
    EXPECT_EQ(requests[1].agent, "Tessadrive-Test/2");
    EXPECT_TRUE(QFile::exists(csv));

    // A wrong password fails the sign-in itself.
    client.setUserCredentials(FakeGoogleDocs::kLogin, "wrong");
    // A new client is made so that it takes on the changed password; the refusal then comes from
    // authenticate, before any export is asked for.
    const auto wrong = client.spreadsheetsClient();
    const auto refusedSignIn = finish<void>([&](auto done) { return wrong->authenticate(done); });
    EXPECT_TRUE(errorOf(refusedSignIn).isSignInRefused()) << why(refusedSignIn);
}

TEST_F(GoogleDocsTransferTest, TheBrowsersSpreadsheetServiceIsHandedOverSignedIn)
{
    const QString sheet = fake.add({.kind = "spreadsheet", .title = "Sums"});
    const auto shared = gdocs::makeClientDocListService({fake.address(), fake.feedRoot()});
    const QString csv = folder.filePath("Sums.csv");
    // The wrong password goes first, so the second round also shows that the service recovers from
    // a refused sign-in once the credentials are corrected.
    for (const QString& password : {QStringLiteral("wrong"), FakeGoogleDocs::kPassword}) {
        shared->setUserCredentials(FakeGoogleDocs::kLogin, password);
        fake.clearLog();
        // Success hands over ownership of a signed-in service in a unique_ptr; failure carries the
        // sign-in error instead.
        const auto sheets = finish<std::unique_ptr<gdocs::DocListService>>(
            [&](auto done) { return shared->signInSpreadsheets(std::move(done)); });
        EXPECT_EQ(fake.requests().value(0).service, "wise");
        if (password == u"wrong") {
            EXPECT_TRUE(errorOf(sheets).isSignInRefused()) << why(sheets);
            continue;
        }
        ASSERT_TRUE(sheets) << why(sheets);
        const auto fetched = finish<void>([&](auto done) {
            return (*sheets)->fetchFile(GoogleDocsClient::exportURL(contentOf(sheet), "csv"), csv, {}, done);
        });
        ASSERT_TRUE(fetched) << why(fetched);
        EXPECT_EQ(fake.requests().size(), 2); // signed in once, before it was handed over
        EXPECT_EQ(fake.requests().constLast().tokenService, "wise");
    }
}

TEST_F(GoogleDocsTransferTest, AnExportCutShortOrRefusedLeavesNoFile)
{
    const QString big = fake.add({.kind = "document", .title = "Big", .exportSize = 5 << 20});
    const QString target = folder.filePath("Big.doc");
    const QUrl url = GoogleDocsClient::exportURL(contentOf(big), "doc");
    for (const char* fault : {"cut", "error"}) {
        fake.fault("export", fault);
        const auto failed = fetch(client, url, target);
        EXPECT_FALSE(failed) << fault;
        // The whole folder is listed, not just the target looked up, so a partly written work file
        // would be caught too.
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty()) << fault << ": " << why(failed);
    }
    ASSERT_TRUE(fetch(client, url, target));
    EXPECT_EQ(QFileInfo(target).size(), 5 << 20);
}

} // namespace

namespace {

using testsupport::HttpTestServer;

// The token goes to the feeds' server only: not to a server whose certificate is not trusted,
// not along a redirect, not in clear text to another server a reply names.
TEST(GoogleDocsTokenTest, TheTokenGoesToTheServiceAlone)
{
    QTemporaryDir folder;
    // Answers 200 to anything, so a followed redirect would look like a success and show in the
    // request log.
    HttpTestServer elsewhere([](const HttpTestServer::Request&) { return HttpTestServer::Reply{200, {}, "stolen"}; });
    HttpTestServer service([&](const HttpTestServer::Request& request) {
        if (request.target.startsWith("/accounts/ClientLogin"))
            return HttpTestServer::Reply{200, {}, "SID=s\nLSID=l\nAuth=the-token\n"};
        return HttpTestServer::Reply{302, {{"Location", elsewhere.url("/steal").toEncoded()}}, {}};
    });
    GoogleDocsClient client({service.url({}), service.url("/feeds")});
    client.setUserCredentials("ann", "pw");

    const auto redirected = finish<GoogleDocsFeed>([&](auto done) { return client.fetchDocList("root", done); });
    // The 302 itself is reported as the failure; the redirect is not followed, which the single
    // request logged at elsewhere confirms.
    EXPECT_EQ(errorOf(redirected).status, 302) << why(redirected);
    const auto fetched = finish<QByteArray>([&](auto done) { return client.fetchData(elsewhere.url("/thumb"), done); });
    ASSERT_TRUE(fetched) << why(fetched);
    ASSERT_EQ(elsewhere.requests().size(), 1);
    EXPECT_EQ(elsewhere.requests()[0].target, "/thumb");
    // The address lies outside the feeds' server, so the fetch goes through but without the
    // Authorization header.
    EXPECT_TRUE(elsewhere.requests()[0].header("Authorization").isEmpty());
    EXPECT_EQ(service.requests().constLast().header("Authorization"), "GoogleLogin auth=the-token");

    std::unique_ptr<HttpTestServer> untrusted;
    QSslCertificate certificate;
    // The certificate is not handed to the client below, so the TLS handshake fails there.
    ASSERT_TRUE(testsupport::startLoopbackHttps(
        folder.path(), [](const HttpTestServer::Request&) { return HttpTestServer::Reply{200, {}, "Auth=x\n"}; },
        untrusted, certificate));
    GoogleDocsClient tls({untrusted->url({}), untrusted->url("/feeds")});
    tls.setUserCredentials("ann", "pw");
    const auto signIn = finish<void>([&](auto done) { return tls.authenticate(done); });
    EXPECT_EQ(errorOf(signIn).kind, GoogleDocsError::Network) << why(signIn);
    // An empty log shows that the password never left: the sign-in stopped before any HTTP request
    // reached the server.
    EXPECT_TRUE(untrusted->requests().isEmpty());
}

// An upload session a reply places on another server in clear text is not sent the file or the
// token; one on the service's own server is.
TEST(GoogleDocsTokenTest, AnUploadSessionOnlyGoesWhereTheTokenMay)
{
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath("a.txt"), 10);
    HttpTestServer elsewhere([](const HttpTestServer::Request&) { return HttpTestServer::Reply{308, {}, {}}; });
    // Captured by reference by the service's handler, so changing it between uploads changes the
    // Location the next session reply carries.
    QByteArray session;
    HttpTestServer service([&](const HttpTestServer::Request& request) {
        if (request.target.startsWith("/accounts/ClientLogin"))
            return HttpTestServer::Reply{200, {}, "SID=s\nLSID=l\nAuth=the-token\n"};
        if (request.target.startsWith("/feeds/upload/create-session/"))
            return HttpTestServer::Reply{200, {{"Location", session}}, {}};
        if (request.method == "PUT" && request.target == "/feeds/upload/s?id=1")
            return HttpTestServer::Reply{
                201, {}, "<entry xmlns='http://www.w3.org/2005/Atom'><id>tag:a</id><title>A</title></entry>"};
        // Any unplanned request gets a 400, so a wrong method or target fails the upload and does
        // not pass unnoticed.
        return HttpTestServer::Reply{400, {}, "unexpected"};
    });
    GoogleDocsClient client({service.url({}), service.url("/feeds")});
    client.setUserCredentials("ann", "pw");
    const GoogleDocsUpload upload{path, "A", "document", "text/plain", "a.txt", {}};

    session = elsewhere.url("/session").toEncoded();
    const auto away = finish<GoogleDocsEntry>([&](auto done) { return client.uploadFile(upload, {}, done); });
    EXPECT_EQ(errorOf(away).kind, GoogleDocsError::BadReply) << why(away);
    EXPECT_TRUE(elsewhere.requests().isEmpty());

    session.clear();
    const auto none = finish<GoogleDocsEntry>([&](auto done) { return client.uploadFile(upload, {}, done); });
    EXPECT_EQ(errorOf(none).kind, GoogleDocsError::BadReply) << why(none);

    // A Location relative to the service's address is its own.
    session = "/feeds/upload/s?id=1";
    const auto here = finish<GoogleDocsEntry>([&](auto done) { return client.uploadFile(upload, {}, done); });
    ASSERT_TRUE(here) << why(here);
    EXPECT_EQ(here->title, "A");
    EXPECT_EQ(service.requests().constLast().header("Authorization"), "GoogleLogin auth=the-token");
    // The last position is inclusive: ten bytes in one chunk are 0 to 9 of 10.
    EXPECT_EQ(service.requests().constLast().header("Content-Range"), "bytes 0-9/10");
}

} // namespace
