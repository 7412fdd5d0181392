/*
 * Checks the Box.net client from address building to asynchronous calls, largely against a local
 * fake service that is started anew for each fixture test. The address and reader tests need no
 * server: they compare built addresses with exact text and feed reply texts to static readers. The
 * others share one fixture: a test seeds the fake's tree or sets a fault, makes a call, then
 * checks the result, the fake's request log or the files in a temporary folder. Failures are told
 * apart by their kind, and the reasons of several are searched for the token and the password.
 */
#include "platform/clients/BoxNetClient.h"
#include "platform/clients/BoxNetSettings.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/URLConnection.h"
#include "support/EventLoop.h"
#include "support/FakeBoxNet.h"
#include "support/PeakResident.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace clients;
using testsupport::FakeBoxNet;
using testsupport::waitUntil;

namespace {

// Bytes that hold what a multipart body could be cut at: line ends, dashes and a boundary-like
// line, among random ones.
QByteArray awkwardBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator generator(7);
    // The range is filled in whole 32-bit words, which leaves up to three bytes unset at the end.
    // For 307203 bytes, 76800 words cover 307200 and three stay as they were.
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    // A replace of length zero at position 0 inserts the 32 bytes in front instead of overwriting.
    // The cut to the old size then drops the last 32 bytes of the longer array, and with them the
    // tail that the fill did not reach.
    bytes.replace(0, 0, QByteArray("\r\n--TessadriveFormBoundary\r\n--\r\n"));
    return bytes.left(size);
}

// Lets a table of expected failures hold plain errors whatever type a call answers with. A success
// becomes a Network error with its own reason, so it fails a comparison with another kind; a case
// that expects Network must check the result itself.
template <typename T>
BoxNetError errorOf(const BoxNetResult<T>& result)
{
    return result ? BoxNetError{BoxNetError::Network, QStringLiteral("unexpected success"), {}} : result.error();
}

// The marker for a file that cannot be opened keeps a missing file from comparing equal to an
// expected empty one, which matters where an empty upload is checked.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Gives each test its own fake service and temporary folder, since the test framework builds a new
// fixture object per test. Nothing stored, logged or expired in one test is seen by the next.
class BoxNetClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to talk to
        // a fake that did not start.
        ASSERT_TRUE(fake.isRunning());
        ASSERT_TRUE(folder.isValid());
    }

    // Builds a new client on each call, aimed at the fake's two addresses with the key it accepts.
    // Tests that call it repeatedly thus show that what carries over, such as an expired token,
    // lives in the service and the token and not in a client object.
    BoxNetClient client() const
    {
        return BoxNetClient({fake.restAddress(), fake.uploadAddress(), FakeBoxNet::kApiKey});
    }

    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        // A non-fatal check, because the fatal ones return without a value and cannot be used in a
        // function that returns a path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file is closed, and its buffer flushed, as it goes out of scope here; the caller can
        // read the path at once.
        return path;
    }

    // What a failure may never show.
    static void expectNoSecrets(const BoxNetError& error)
    {
        // The token is looked for both raw and percent-encoded, because it travels escaped in
        // queries and download paths. A reason that quoted a whole address would hold only the
        // escaped form.
        for (const QString& secret : {FakeBoxNet::kToken, FakeBoxNet::kPassword,
                                      QString::fromLatin1(QUrl::toPercentEncoding(FakeBoxNet::kToken))})
            EXPECT_FALSE(error.reason.contains(secret)) << error.reason.toStdString();
    }

    FakeBoxNet fake;
    QTemporaryDir folder;
    // The same value a sign-in answers with, so tests can make calls without signing in first.
    const QString token = FakeBoxNet::kToken;
};

// Compares whole addresses as text, since the order of the keys and the exact escaping are both
// part of what is sent. The REST address is given with a closing slash and the upload address
// without one; either way a single slash must stand before "api".
TEST(BoxNetAddressesTest, QueriesComeInTheServiceOrderWithEveryReservedCharacterEscaped)
{
    const BoxNetClient client({QUrl("https://rest.example:8443/base/"), QUrl("https://up.example"), "k3y"});
    // Delimiters, a percent sign, a space, a letter outside ASCII and, at the end, four characters
    // that need no escape.
    const QString reserved = QStringLiteral("!*'();:@&=+$,/?%#[] é~-._");
    // The accented letter becomes its two UTF-8 bytes, %C3%A9, the space becomes %20 and not a
    // plus, and the final ~-._ stays as typed.
    const QString escapedReserved = "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20%C3%A9~-._";
    // The expected text also pins details that are easy to lose: "method" ends the sign-in query
    // without an equals sign, the brackets of "params[]" stay unescaped, and a slash inside a
    // token becomes %2F so that it does not split the path. The id 8589934592 is 2 to the power
    // 33, so a 32-bit id would show up as a wrong address.
    const struct {
        QUrl url;
        QString expected;
    } cases[] = {
        {client.authorizationURL("a+b@c", reserved),
         "https://rest.example:8443/base/api/1.0/rest?action=authorization&api_key=k3y&login=a%2Bb%40c&password="
             + escapedReserved + "&method"},
        {client.accountTreeURL("t/k", 0),
         "https://rest.example:8443/base/api/1.0/rest?action=get_account_tree&api_key=k3y&auth_token=t%2Fk"
         "&folder_id=0&params[]=nozip&params[]=onelevel&params[]=has_collaborators&params[]=checksum"},
        {client.createFolderURL("t", 12, reserved),
         "https://rest.example:8443/base/api/1.0/rest?action=create_folder&api_key=k3y&auth_token=t&parent_id=12"
         "&name=" + escapedReserved + "&share=0"},
        {client.deleteURL("t", BoxNetTarget::Folder, 9),
         "https://rest.example:8443/base/api/1.0/rest?action=delete&api_key=k3y&auth_token=t&target=folder"
         "&target_id=9"},
        {client.renameURL("t", BoxNetTarget::File, 5, "a&b.txt"),
         "https://rest.example:8443/base/api/1.0/rest?action=rename&api_key=k3y&auth_token=t&target=file"
         "&target_id=5&new_name=a%26b.txt"},
        {client.moveURL("t", BoxNetTarget::File, 5, 0),
         "https://rest.example:8443/base/api/1.0/rest?action=move&api_key=k3y&auth_token=t&target=file"
         "&target_id=5&destination_id=0"},
        {client.downloadURL("t/k", 8589934592), "https://rest.example:8443/base/api/1.0/download/t%2Fk/8589934592"},
        {client.uploadURL("t", 3), "https://up.example/api/1.0/upload/t/3"},
    };
    // The encoded form is compared because a decoded one could look right even where an escape was
    // missing.
    for (const auto& c : cases)
        EXPECT_EQ(c.url.toEncoded().toStdString(), c.expected.toStdString());
}

// Feeds one reply that mixes full and sparse entries to the reader, and checks which entries come
// out, in which order and with which values.
TEST(BoxNetReadersTest, ListingTakesOneLevelOfTheListedFolderWithWhatEachEntryHas)
{
    // The text begins right after the raw string opens, as an XML declaration must be the very
    // first thing in a document. Folder 99 sits one level too deep and must not be listed. One
    // file gives its name as "file_name" and the other as "name"; both have to be read.
    const QByteArray reply = R"(<?xml version="1.0"?>
<response><status>listing_ok</status><tree>
 <folder id="7" name="Here" file_count="2">
  <folders>
   <folder id="8" name="Sub &amp; more" file_count="5" updated="1262304000" created="1262300000">
     <folders><folder id="99" name="deeper"/></folders>
   </folder>
  </folders>
  <files>
   <file id="8589934592" file_name="caf&#233;.txt" size="4294967296" updated="1262304001" large_thumbnail="https://t/1.png"/>
   <file id="11" name="bare"/>
  </files>
 </folder>
</tree></response>)";
    // The second argument is the id of the folder asked for and has to match the outer folder of
    // the reply, here 7.
    const auto listing = BoxNetClient::readAccountTree(reply, 7);
    ASSERT_TRUE(listing) << listing.error().reason.toStdString();
    // Folder 8 comes first, then files 8589934592 and 11. Folder 7 is the one being listed and
    // folder 99 is below the level, so neither counts.
    ASSERT_EQ(listing->entries.size(), 3);
    const BoxNetEntry& sub = listing->entries[0];
    EXPECT_TRUE(sub.isFolder);
    EXPECT_EQ(sub.id, 8);
    EXPECT_EQ(sub.name, "Sub & more");
    EXPECT_EQ(sub.fileCount, 5);
    // Times arrive as seconds since the epoch and are compared in UTC, so the result does not
    // depend on the time zone of the machine.
    EXPECT_EQ(sub.updated, QDateTime::fromSecsSinceEpoch(1262304000, QTimeZone::utc()));
    EXPECT_EQ(sub.created, QDateTime::fromSecsSinceEpoch(1262300000, QTimeZone::utc()));
    const BoxNetEntry& cafe = listing->entries[1];
    EXPECT_FALSE(cafe.isFolder);
    EXPECT_EQ(cafe.id, 8589934592);
    EXPECT_EQ(cafe.name, QString::fromUtf8("café.txt"));
    // This is 2 to the power 32, which would wrap to 0 in a 32-bit size.
    EXPECT_EQ(cafe.size, 4294967296);
    EXPECT_EQ(cafe.largeThumbnail, "https://t/1.png");
    const BoxNetEntry& bare = listing->entries[2];
    EXPECT_EQ(bare.name, "bare");
    // Attributes the reply leaves out give values that test false, and an empty string for the
    // thumbnail, without making the listing fail.
    EXPECT_FALSE(bare.size);
    EXPECT_FALSE(bare.updated);
    EXPECT_FALSE(bare.created);
    EXPECT_TRUE(bare.largeThumbnail.isEmpty());
}

// Shows how the reader sorts failures. A reply that cannot be used is BadReply, the status for a
// missing sign-in has a kind of its own, and another status from the service is Refused.
TEST(BoxNetReadersTest, RepliesThatAreNotWhatWasAskedForFailWithTheirKind)
{
    // All are read as replies for folder 0. The first names folder 3, the second holds a file
    // without an id, the third stops in the middle, the fourth has a good tree but no status, and
    // the last is empty; each of these must end as BadReply and not as an empty listing.
    const struct {
        const char* reply;
        BoxNetError::Kind kind;
    } cases[] = {
        {"<response><status>listing_ok</status><tree><folder id=\"3\"/></tree></response>", BoxNetError::BadReply},
        {"<response><status>listing_ok</status><tree><folder id=\"0\"><file name=\"x\"/></folder></tree></response>",
         BoxNetError::BadReply},
        {"<response><status>listing_ok</status><tree><folder id=\"0\">", BoxNetError::BadReply},
        {"<response><tree><folder id=\"0\"/></tree></response>", BoxNetError::BadReply},
        {"<response><status>not_logged_in</status></response>", BoxNetError::NotLoggedIn},
        {"<response><status>e_folder_id</status></response>", BoxNetError::Refused},
        {"", BoxNetError::BadReply},
    };
    for (const auto& c : cases) {
        const auto listing = BoxNetClient::readAccountTree(c.reply, 0);
        ASSERT_FALSE(listing) << c.reply;
        EXPECT_EQ(listing.error().kind, c.kind) << c.reply;
        // The response code keeps only one distinction: 1 for a token that is not signed in, 2 for
        // the other failures.
        EXPECT_EQ(listingResponseCode(listing), c.kind == BoxNetError::NotLoggedIn ? 1 : 2);
    }
    // Here the status itself is accepted, but a sign-in reply without a token is of no use and
    // must not pass as a success with an empty one.
    EXPECT_EQ(errorOf(BoxNetClient::readAuthorization("<response><status>logged</status></response>")).kind,
              BoxNetError::BadReply);
}

// The fake stands for the service only while it refuses what the service would not take: a
// client fault in keys, order or escaping must fail there, not pass.
TEST_F(BoxNetClientTest, TheFakeRefusesQueriesTheServiceWouldNotTake)
{
    // The queries are put together by hand, since the client would not produce these mistakes.
    const QString base = fake.restAddress().toString() + "/api/1.0/rest?";
    const QString key = "api_key=" + FakeBoxNet::kApiKey;
    // The token is escaped properly so that each query is wrong only in the point it is meant to
    // show.
    const QString escapedToken = QString::fromLatin1(QUrl::toPercentEncoding(token));
    const QString tail = "&folder_id=0&params[]=nozip&params[]=onelevel&params[]=has_collaborators&params[]=checksum";
    // In turn: an unknown token, the key after the token, a foreign key, one "params[]" entry too
    // few, a raw @ in the login, "method" with an equals sign, no "method" at all, and %C3 alone,
    // which is only the first half of a two-byte UTF-8 character.
    const struct {
        QString query;
        const char* status;
    } cases[] = {
        {"action=get_account_tree&" + key + "&auth_token=x" + tail, "not_logged_in"},
        {"action=get_account_tree&auth_token=" + escapedToken + "&" + key + tail, "wrong_input"},
        {"action=get_account_tree&api_key=other&auth_token=" + escapedToken + tail,
         "application_restricted"},
        {"action=get_account_tree&" + key + "&auth_token=" + escapedToken
             + "&folder_id=0&params[]=nozip&params[]=onelevel&params[]=checksum",
         "wrong_input"},
        {"action=authorization&" + key + "&login=ann@example.com&password=x&method", "wrong_input"},
        {"action=authorization&" + key + "&login=a&password=x&method=", "wrong_input"},
        {"action=authorization&" + key + "&login=a&password=x", "wrong_input"},
        {"action=authorization&" + key + "&login=a&password=%C3&method", "wrong_input"},
    };
    for (const auto& c : cases) {
        // Strict parsing is used so that the address is not repaired on the way; a corrected query
        // would no longer test the refusal.
        const auto reply = foundation::URLConnection::sendSynchronousRequest(
            foundation::URLRequest(QUrl::fromEncoded((base + c.query).toLatin1(), QUrl::StrictMode)));
        ASSERT_TRUE(reply) << c.query.toStdString();
        // The refusal is looked for in the body, where the service puts its status.
        EXPECT_TRUE(reply->second.contains(QByteArray("<status>") + c.status + "</status>"))
            << c.query.toStdString() << ": " << reply->second.toStdString();
    }
}

TEST_F(BoxNetClientTest, SignsInWithTheRightPasswordAndTellsAWrongOneApart)
{
    const auto signedIn = client().authorization(FakeBoxNet::kLogin, FakeBoxNet::kPassword);
    ASSERT_TRUE(signedIn) << signedIn.error().reason.toStdString();
    EXPECT_EQ(*signedIn, token);

    const auto refused = client().authorization(FakeBoxNet::kLogin, "wrong");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, BoxNetError::InvalidLogin);
    EXPECT_EQ(refused.error().status, "invalid_login");

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].keys, QStringList({"action", "api_key", "login", "password", "method"}));
    EXPECT_EQ(requests[0].values[3], FakeBoxNet::kPassword);
    // A null value, unlike an empty one, records that the key came without an equals sign.
    EXPECT_TRUE(requests[0].values[4].isNull());
}

TEST_F(BoxNetClientTest, ListsOneLevelOfTheRootAndOfAFolderWithNamesAsTyped)
{
    // The ampersand has a meaning in XML as well as in a query, and the slash, question mark and
    // hash have one in an address. The name must come back from the listing unchanged.
    const QString folderName = QString::fromUtf8("Docs & é/ü?#");
    const qint64 docs = fake.addFolder(0, folderName);
    const qint64 inner = fake.addFolder(docs, "inner");
    fake.addFile(inner, "deep.txt", "not listed");
    const qint64 report = fake.addFile(docs, QString::fromUtf8("report & résumé.txt"), "12345");
    fake.addFile(docs, "empty", "");
    const qint64 notes = fake.addFile(0, "notes.txt", "hello");

    const auto root = client().getAccountTree(token, 0);
    ASSERT_TRUE(root) << root.error().reason.toStdString();
    ASSERT_EQ(root->entries.size(), 2);
    EXPECT_TRUE(root->entries[0].isFolder);
    EXPECT_EQ(root->entries[0].id, docs);
    EXPECT_EQ(root->entries[0].name, folderName);
    // The count covers the two files directly in the folder. The subfolder is not a file, and
    // deep.txt belongs to that subfolder.
    EXPECT_EQ(root->entries[0].fileCount, 2);
    EXPECT_FALSE(root->entries[1].isFolder);
    EXPECT_EQ(root->entries[1].id, notes);
    EXPECT_EQ(root->entries[1].size, 5);
    EXPECT_TRUE(root->entries[1].updated);

    const auto level = client().getAccountTree(token, docs);
    ASSERT_TRUE(level) << level.error().reason.toStdString();
    QStringList names;
    for (const BoxNetEntry& entry : level->entries)
        names << entry.name;
    // The subfolder comes before the files, the files keep the order they were added in, and
    // deep.txt does not appear.
    EXPECT_EQ(names, QStringList({"inner", QString::fromUtf8("report & résumé.txt"), "empty"}));
    EXPECT_EQ(level->entries[1].id, report);
    EXPECT_EQ(level->entries[1].size, 5);
    EXPECT_EQ(level->entries[2].size, 0);

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 2);
    // The log keeps repeated keys in the order sent, so the four "params[]" entries can be matched
    // with their values by position.
    EXPECT_EQ(requests[1].keys, QStringList({"action", "api_key", "auth_token", "folder_id", "params[]", "params[]",
                                             "params[]", "params[]"}));
    EXPECT_EQ(requests[1].values, QStringList({"get_account_tree", FakeBoxNet::kApiKey, token, QString::number(docs),
                                               "nozip", "onelevel", "has_collaborators", "checksum"}));
}

// Follows one folder and one file through creation, renaming, moving and deletion. After the
// changes, the fake's own tree is read, so a reply that claims success without a change is
// noticed.
TEST_F(BoxNetClientTest, ChangesTheTreeAndReportsRefusals)
{
    const BoxNetClient c = client();
    const QString name = QString::fromUtf8("R&D é+1");
    ASSERT_TRUE(c.createFolder(token, 0, name));
    const auto made = fake.find(0, name);
    ASSERT_TRUE(made);
    const qint64 file = fake.addFile(0, "a.txt", "a");

    EXPECT_TRUE(c.rename(token, BoxNetTarget::File, file, QString::fromUtf8("b & ß.txt")));
    EXPECT_EQ(fake.node(file)->name, QString::fromUtf8("b & ß.txt"));
    EXPECT_TRUE(c.move(token, BoxNetTarget::File, file, made->id));
    EXPECT_EQ(fake.node(file)->parent, made->id);
    // Id 0 stands for the root, so this checks that zero is sent as a real destination and not
    // taken for a missing one.
    EXPECT_TRUE(c.move(token, BoxNetTarget::File, file, 0));
    EXPECT_EQ(fake.node(file)->parent, 0);

    // The calls run while this array is being filled, before the loop starts. They need the folder
    // and the file to exist still, which is why the deletions come after the loop.
    const struct {
        const char* what;
        BoxNetResult<void> result;
        const char* status;
    } refusals[] = {
        {"same folder twice", c.createFolder(token, 0, name), "s_folder_exists"},
        {"folder into itself", c.move(token, BoxNetTarget::Folder, made->id, made->id), "e_move_node"},
        {"file as a folder", c.deleteNode(token, BoxNetTarget::Folder, file), "e_delete_node"},
        {"missing entry", c.rename(token, BoxNetTarget::File, 4242, "x"), "e_rename_node"},
    };
    for (const auto& r : refusals) {
        ASSERT_FALSE(r.result) << r.what;
        EXPECT_EQ(r.result.error().kind, BoxNetError::Refused) << r.what;
        EXPECT_EQ(r.result.error().status, r.status) << r.what;
        // The reason has to carry the service's own status word, so that someone who reads only
        // the message can tell which refusal it was.
        EXPECT_TRUE(r.result.error().reason.contains(r.status)) << r.what;
    }

    EXPECT_TRUE(c.deleteNode(token, BoxNetTarget::File, file));
    EXPECT_TRUE(c.deleteNode(token, BoxNetTarget::Folder, made->id));
    // The folder and the file added here are both gone; the one node left was in the tree before
    // the test.
    EXPECT_EQ(fake.tree().size(), 1);
}

TEST_F(BoxNetClientTest, UploadsAFileByteExactUnderItsCleanedName)
{
    // 307203 bytes is no multiple of 4 or 1024, so the last piece read from the file is a short
    // one.
    const QByteArray bytes = awkwardBytes(300 * 1024 + 3);
    const QString source = write("source.bin", bytes);
    const qint64 docs = fake.addFolder(0, "Docs");
    QList<qint64> sent;

    // Quotes and line breaks would end the file name early inside the header of its form part.
    // They are dropped, which makes the stored name "a quotednamé.bin"; the accented letter stays.
    const auto uploaded = client().upload(token, docs, source, QString::fromUtf8("a \"quoted\"\r\nnamé.bin"),
                                          "application/octet-stream", [&](qint64 done, qint64) { sent << done; });
    ASSERT_TRUE(uploaded) << uploaded.error().reason.toStdString() << fake.requests().last().raw.toStdString();
    const auto stored = fake.find(docs, QString::fromUtf8("a quotednamé.bin"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(contentOf(stored->path), bytes);
    ASSERT_FALSE(sent.isEmpty());
    // Progress counts the whole form with its headers and boundaries, so it ends above the size of
    // the file.
    EXPECT_GT(sent.last(), bytes.size());

    // An empty file must still produce a complete form and an empty file on the service.
    ASSERT_TRUE(client().upload(token, docs, write("empty", {}), "empty", "text/plain"));
    EXPECT_EQ(contentOf(fake.find(docs, "empty")->path), QByteArray());
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[0].contentType.startsWith("multipart/form-data;boundary="));
    EXPECT_NE(requests[0].contentType, requests[1].contentType) << "each form has its own boundary";

    // A local file that cannot be read is reported as a File error, apart from what the network or
    // the service may do.
    const auto missing = client().upload(token, docs, folder.filePath("nothing"), "x", "text/plain");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, BoxNetError::File);
}

TEST_F(BoxNetClientTest, DownloadsBytesAndLeavesNothingWhenTheReplyIsCutOrAnError)
{
    const QByteArray bytes = awkwardBytes(2 * 1024 * 1024);
    const qint64 id = fake.addFileFrom(0, "big.bin", write("source.bin", bytes));
    const QString target = folder.filePath("got.bin");
    qint64 lastDone = 0;

    const auto got = client().download(token, id, target, [&](qint64 done, qint64 total) {
        lastDone = done;
        EXPECT_EQ(total, bytes.size());
    });
    ASSERT_TRUE(got) << got.error().reason.toStdString();
    EXPECT_EQ(contentOf(target), bytes);
    EXPECT_EQ(lastDone, bytes.size());

    // An empty fault name means that none is set: that case fails because id 4242 does not exist.
    const struct {
        const char* fault;
        qint64 id;
        BoxNetError::Kind kind;
    } failures[] = {
        {"cut", id, BoxNetError::Incomplete},
        {"error_page", id, BoxNetError::HTTPStatus},
        {"", 4242, BoxNetError::HTTPStatus},
    };
    for (const auto& f : failures) {
        if (*f.fault)
            fake.fault("download", f.fault);
        const QString failed = folder.filePath("failed.bin");
        const auto result = client().download(token, f.id, failed);
        ASSERT_FALSE(result) << f.fault;
        EXPECT_EQ(result.error().kind, f.kind) << f.fault << " " << result.error().reason.toStdString();
        expectNoSecrets(result.error());
        // Listing the folder catches both a partial target and a temporary file with a visible
        // name. Only the first download and its source may be there.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
                  QStringList({"got.bin", "source.bin"})) << f.fault;
    }

    // The service could deliver this file, but the target's folder does not exist, so the failure
    // belongs to the local disk.
    const auto nowhere = client().download(token, id, folder.filePath("no such folder/got.bin"));
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().kind, BoxNetError::File);
}

TEST_F(BoxNetClientTest, AnExpiredTokenIsToldApartUntilTheNextSignIn)
{
    fake.expireToken();
    const auto listing = client().getAccountTree(token, 0);
    ASSERT_FALSE(listing);
    EXPECT_EQ(listing.error().kind, BoxNetError::NotLoggedIn);
    EXPECT_EQ(listingResponseCode(listing), 1);
    // Deleting and uploading go through other addresses and reply readers than listing does, and
    // each has to recognise the lost sign-in.
    const auto deleted = client().deleteNode(token, BoxNetTarget::File, 1);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().kind, BoxNetError::NotLoggedIn);
    const auto uploaded = client().upload(token, 0, write("a.txt", "a"), "a.txt", "text/plain");
    ASSERT_FALSE(uploaded);
    EXPECT_EQ(uploaded.error().kind, BoxNetError::NotLoggedIn);

    ASSERT_TRUE(client().authorization(FakeBoxNet::kLogin, FakeBoxNet::kPassword));
    // The same token works again after the new sign-in.
    EXPECT_TRUE(client().getAccountTree(token, 0));
}

TEST_F(BoxNetClientTest, UnreadableUnknownAndSilentRepliesFailWithAReason)
{
    BoxNetClient c = client();
    // Short, so that the two stalled cases end quickly instead of waiting for the usual limit.
    c.setTimeout(std::chrono::milliseconds(300));
    // Each call is wrapped in a function so that it runs only after its fault has been set in the
    // loop. The action names the kind of request the fault applies to.
    const struct {
        const char* action;
        const char* fault;
        std::function<BoxNetError()> call;
        BoxNetError::Kind kind;
    } cases[] = {
        {"get_account_tree", "malformed", [&] { return errorOf(c.getAccountTree(token, 0)); }, BoxNetError::BadReply},
        {"get_account_tree", "unknown_status", [&] { return errorOf(c.getAccountTree(token, 0)); },
         BoxNetError::Refused},
        {"delete", "no_marker", [&] { return errorOf(c.deleteNode(token, BoxNetTarget::File, 1)); },
         BoxNetError::BadReply},
        {"rename", "error_page", [&] { return errorOf(c.rename(token, BoxNetTarget::File, 1, "x")); },
         BoxNetError::HTTPStatus},
        {"authorization", "stall", [&] { return errorOf(c.authorization(FakeBoxNet::kLogin, FakeBoxNet::kPassword)); },
         BoxNetError::TimedOut},
        {"upload", "error_page",
         [&] { return errorOf(c.upload(token, 0, write("u.txt", "u"), "u.txt", "text/plain")); },
         BoxNetError::HTTPStatus},
        {"download", "stall", [&] { return errorOf(c.download(token, 1, folder.filePath("d"))); },
         BoxNetError::TimedOut},
    };
    for (const auto& k : cases) {
        fake.fault(k.action, k.fault);
        const BoxNetError error = k.call();
        EXPECT_EQ(error.kind, k.kind) << k.action << " " << k.fault << ": " << error.reason.toStdString();
        EXPECT_FALSE(error.reason.isEmpty());
        expectNoSecrets(error);
    }
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("d")));

    // An error page's reason quotes what the service said.
    fake.fault("get_account_tree", "error_page");
    EXPECT_TRUE(errorOf(c.getAccountTree(token, 0)).reason.contains("500"));

    // Nothing is expected to listen on port 1 of the loopback address, so the connection is
    // refused before a reply can exist. The reason is checked for secrets too, since the address
    // holds the token.
    const BoxNetClient nowhere({QUrl("http://127.0.0.1:1"), QUrl("http://127.0.0.1:1"), FakeBoxNet::kApiKey});
    const auto unreachable = nowhere.download(token, 1, folder.filePath("d"));
    ASSERT_FALSE(unreachable);
    EXPECT_EQ(unreachable.error().kind, BoxNetError::Network);
    expectNoSecrets(unreachable.error());
}

TEST_F(BoxNetClientTest, BlockingCallsRunOnAWorkerAndAnswerOnTheMainThread)
{
    const qint64 docs = fake.addFolder(0, "Docs");
    // The endpoints are copied into the worker's function, which then builds its own client and
    // does not touch the fixture from another thread.
    BoxNetClient::Endpoints endpoints{fake.restAddress(), fake.uploadAddress(), FakeBoxNet::kApiKey};
    QObject receiver;
    std::optional<BoxNetResult<BoxNetListing>> delivered;
    QThread* mainThread = QThread::currentThread();
    foundation::runInBackground(
        &receiver,
        [endpoints, mainThread] {
            EXPECT_NE(QThread::currentThread(), mainThread);
            const BoxNetClient worker(endpoints);
            const auto signedIn = worker.authorization(FakeBoxNet::kLogin, FakeBoxNet::kPassword);
            // A failed sign-in is passed on as the result of the listing, so the test prints the
            // real cause.
            return signedIn ? worker.getAccountTree(*signedIn, 0) : std::unexpected(signedIn.error());
        },
        [&](BoxNetResult<BoxNetListing> result) { delivered = std::move(result); });
    // The result is written to a local variable by reference, so the test has to wait here,
    // keeping that variable alive until the answer has come.
    ASSERT_TRUE(waitUntil([&] { return delivered.has_value(); }));
    ASSERT_TRUE(*delivered) << (*delivered).error().reason.toStdString();
    ASSERT_EQ((*delivered)->entries.size(), 1);
    EXPECT_EQ((*delivered)->entries[0].id, docs);
}

TEST_F(BoxNetClientTest, AsynchronousCallsAnswerOnceAndNotAtAllOnceDestroyed)
{
    const QByteArray bytes = awkwardBytes(64 * 1024);
    const BoxNetClient c = client();
    // Counts answers from all the calls below. The upload and the first download add one each; the
    // two dropped calls must add none.
    int answers = 0;
    std::optional<BoxNetResult<void>> uploaded;
    auto upload = c.startUpload(token, 0, write("up.bin", bytes), "up.bin", "application/octet-stream", {},
                                [&](BoxNetResult<void> r) {
                                    ++answers;
                                    uploaded = std::move(r);
                                });
    ASSERT_TRUE(waitUntil([&] { return uploaded.has_value(); }));
    ASSERT_TRUE(*uploaded) << (*uploaded).error().reason.toStdString();
    const qint64 id = fake.find(0, "up.bin")->id;

    std::optional<BoxNetResult<void>> downloaded;
    qint64 progress = 0;
    // Declared before the call is started because the answer refers to it in order to release it.
    std::unique_ptr<BoxNetCall> download;
    download = c.startDownload(
        token, id, folder.filePath("down.bin"), [&](qint64 done, qint64) { progress = done; },
        [&](BoxNetResult<void> r) {
            // The result is stored before the call is released, so the function uses none of its
            // captures once its owner may be gone.
            ++answers;
            downloaded = std::move(r);
            download.reset(); // the receiver may let the call go inside its answer
        });
    ASSERT_TRUE(waitUntil([&] { return downloaded.has_value(); }));
    ASSERT_TRUE(*downloaded);
    EXPECT_EQ(contentOf(folder.filePath("down.bin")), bytes);
    EXPECT_EQ(progress, bytes.size());

    fake.fault("download", "stall");
    auto cancelled = c.startDownload(token, id, folder.filePath("cancelled.bin"), {},
                                     [&](BoxNetResult<void>) { ++answers; });
    // The upload, the finished download and the stalled one make three requests. Waiting for the
    // third makes sure that the call is dropped while it is under way and not before it was sent.
    ASSERT_TRUE(waitUntil([&] { return fake.requests().size() == 3; }));
    cancelled.reset();
    // This one is dropped at once, before the event loop has had a turn.
    auto listing = c.startGetAccountTree(token, 0, [&](BoxNetResult<BoxNetListing>) { ++answers; });
    listing.reset();
    // Gives a late answer the chance to arrive, without which the count below would prove little.
    testsupport::processEvents(10);
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"down.bin", "up.bin"}));
}

// Registers the defaults, checks their shape, then replaces them with the fake's values. The
// client is made without arguments only afterwards, so its sign-in succeeds only if it takes the
// addresses and the key from the settings.
TEST_F(BoxNetClientTest, TheDefaultClientGoesWhereTheSettingsSay)
{
    BoxNetSettings::registerDefaults();
    EXPECT_EQ(BoxNetSettings::restAddress().scheme(), "https");
    EXPECT_EQ(BoxNetSettings::apiKey().size(), 32);
    BoxNetSettings::setRestAddress(fake.restAddress());
    BoxNetSettings::setUploadAddress(fake.uploadAddress());
    BoxNetSettings::setApiKey(FakeBoxNet::kApiKey);
    const auto signedIn = BoxNetClient().authorization(FakeBoxNet::kLogin, FakeBoxNet::kPassword);
    EXPECT_TRUE(signedIn);
}

} // namespace
