/*
 * Checks the Dropbox client against a local fake that serves a real folder as the account and
 * verifies request signatures. The fixture fills that folder, starts the fake and makes a session
 * and a client for it; most tests then sign in, which gives the session the access pair that signs
 * later calls. Calls are asynchronous: each returns a handle that must be kept until its answer
 * arrives, and a small recorder waits for that answer. Results are compared with the files on disk
 * and with the fake's request log.
 */
#include "platform/clients/DropboxRestClient.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/UserDefaults.h"

#include "support/EventLoop.h"
#include "support/FakeDropbox.h"
#include "support/LoopbackTls.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <optional>

using namespace clients;
using testsupport::FakeDropbox;
using testsupport::FakeDropboxAccount;
using testsupport::waitUntil;

namespace {

// Makes bytes whose order can be checked. The first term alone repeats every 256 bytes, so swapped
// or doubled blocks could look the same; the second shifts the sequence by one every 4099 bytes.
// Byte 3 is 393 & 0xff = 137, and byte 4099, which would also be 137, becomes 138.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 4099) & 0xff);
    return bytes;
}

// Creates missing parent folders first, and reports a short write as a failure as well as a file
// that cannot be opened.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An unreadable file gives an empty array, just as an empty file does. Comparisons with it
// therefore need expected content that is not empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The eight-byte signature that opens a PNG file. The length is given because the bytes are binary
// data and not text.
const QByteArray kPngHead("\x89PNG\r\n\x1a\n", 8);

// What a call answered, once it has.
template <typename T>
struct Answer {
    // Stays empty until an answer comes, which keeps "not answered yet" apart from "answered with
    // a failure".
    std::optional<DropboxResult<T>> result;
    // A count and not a flag, so that a test can also show that a dropped call stayed silent.
    int calls = 0;
    // The returned function holds a pointer to this object, so the recorder must stay in place and
    // outlive the call it is given to.
    DropboxDone<T> done()
    {
        return [this](DropboxResult<T> r) {
            ++calls;
            result = std::move(r);
        };
    }
    bool wait() { return waitUntil([this] { return calls > 0; }); }
    // Gives a default error when there is no answer or the answer is a success, so a check for a
    // code such as 404 fails normally instead of reading an error that is not there.
    DropboxError error() const { return result && !result->has_value() ? result->error() : DropboxError{}; }
};

// Holds the account folder, a separate folder for local files, and the fake, session and client
// that belong together. Each test starts with the same small tree and without a signed-in session,
// so a test that needs the access pair calls signIn itself.
class DropboxRestClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The account is a subfolder of the test home, which leaves room beside it for files that
        // the service must not reach.
        root = QDir(testsupport::currentHome()).filePath("dropbox");
        ASSERT_TRUE(writeFile(root + "/Docs/report.pdf", "%PDF-1.4 report"));
        ASSERT_TRUE(writeFile(root + "/Docs/notes.txt", "notes"));
        ASSERT_TRUE(writeFile(root + "/photo.png", kPngHead + "not really drawn"));
        ASSERT_TRUE(writeFile(root + "/drawing.gif", "GIF89a..."));
        ASSERT_TRUE(QDir().mkpath(root + "/Empty"));
        local = QDir(testsupport::currentHome()).filePath("local");
        ASSERT_TRUE(QDir().mkpath(local));
        startFake({});
    }

    // Can be called again in the middle of a test to exchange the server, for example for one that
    // speaks TLS. The new session is not linked, so a sign-in has to follow.
    void startFake(FakeDropboxAccount account)
    {
        account.root = root;
        // The client goes first because it was built on the session, and the fake goes last, after
        // those that talk to it.
        client.reset();
        session.reset();
        fake.reset();
        fake = std::make_unique<FakeDropbox>(account);
        ASSERT_TRUE(fake->running()) << fake->why().toStdString();
        // The session gets the consumer pair of the same account the fake was started with;
        // otherwise the signatures would not match.
        session = std::make_unique<DropboxSession>(account.consumerKey, account.consumerSecret);
        client = std::make_unique<DropboxRestClient>(*session, fake->apiAddress(), fake->contentAddress());
    }

    // Leaves the session linked. The fatal checks in here end only this helper and not the test
    // that called it, so after a failure the test goes on with an unlinked session.
    void signIn()
    {
        Answer<void> answer;
        // The handle is kept in a variable until the wait is over; dropping it would cancel the
        // call.
        auto call = client->loginWithEmail(fake->account().email, fake->account().password, answer.done());
        ASSERT_TRUE(answer.wait());
        ASSERT_TRUE(answer.result->has_value()) << answer.error().details.toStdString();
        ASSERT_TRUE(session->isLinked());
    }

    // Turns the asynchronous call into a blocking one for tests that need only the outcome. It
    // passes no hash, so the folder is sent in full.
    DropboxResult<DropboxMetadata> metadata(const QString& path)
    {
        Answer<DropboxMetadata> answer;
        auto call = client->loadMetadata(path, std::nullopt, answer.done());
        EXPECT_TRUE(answer.wait());
        return *answer.result;
    }

    // The blocking form of a download. The progress list is optional, and only the number of bytes
    // done is recorded.
    DropboxResult<void> download(const QString& path, const QString& target, QList<qint64>* progress = nullptr)
    {
        Answer<void> answer;
        auto call = client->loadFile(
            path, target, [&](qint64 done, qint64) { if (progress) progress->append(done); }, answer.done());
        EXPECT_TRUE(answer.wait());
        return *answer.result;
    }

    // Nothing of an unfinished download is left beside its target.
    QStringList localFiles() const { return QDir(local).entryList(QDir::Files | QDir::Hidden); }

    void expectEveryRequestSigned()
    {
        const auto requests = fake->requests();
        // Without this check an empty log would pass, because the loop below would have nothing to
        // look at.
        EXPECT_FALSE(requests.isEmpty());
        for (const auto& r : requests)
            EXPECT_TRUE(r.signatureOk) << r.method.toStdString() << " " << r.path.toStdString();
    }

    QString root;
    QString local;
    // Members are destroyed in reverse order: the client, then the session, then the fake, the
    // same order in which startFake releases them.
    std::unique_ptr<FakeDropbox> fake;
    std::unique_ptr<DropboxSession> session;
    std::unique_ptr<DropboxRestClient> client;
};

// The service's servers over https until set; what is set survives a relaunch and is what a
// session and a client made without arguments use.
TEST_F(DropboxRestClientTest, SettingsNameTheServersAndTheConsumerPair)
{
    // Read before the defaults are registered, so the addresses have to be right without that step
    // too.
    EXPECT_EQ(DropboxSettings::apiAddress(), QUrl("https://api.dropbox.com"));
    EXPECT_EQ(DropboxSettings::contentAddress(), QUrl("https://api-content.dropbox.com"));
    DropboxSettings::registerDefaults();
    EXPECT_EQ(foundation::UserDefaults::standardUserDefaults().stringForKey(DropboxSettings::kApiAddressKey),
              "https://api.dropbox.com");

    DropboxSettings::setApiAddress(fake->apiAddress());
    DropboxSettings::setContentAddress(fake->contentAddress());
    DropboxSettings::setConsumerKey(fake->account().consumerKey);
    DropboxSettings::setConsumerSecret(fake->account().consumerSecret);
    // The values are written out and the shared state is then dropped, as after a relaunch. What
    // follows can find them only by reading them back from storage.
    ASSERT_TRUE(foundation::UserDefaults::standardUserDefaults().synchronize());
    foundation::resetSharedState();

    DropboxSession fromSettings;
    DropboxRestClient settled(fromSettings);
    // Signing in and loading a file both have to reach the fake by the stored addresses, with
    // signatures made from the stored consumer pair.
    Answer<void> signedIn;
    auto call = settled.loginWithEmail(fake->account().email, fake->account().password, signedIn.done());
    ASSERT_TRUE(signedIn.wait());
    ASSERT_TRUE(signedIn.result->has_value()) << signedIn.error().details.toStdString();
    Answer<void> file;
    auto load = settled.loadFile("/Docs/notes.txt", local + "/notes.txt", {}, file.done());
    ASSERT_TRUE(file.wait());
    EXPECT_TRUE(file.result->has_value());
    expectEveryRequestSigned();
}

TEST_F(DropboxRestClientTest, SignInKeepsTheAccessPairAndAWrongPasswordIsRefused)
{
    Answer<void> wrong;
    auto refused = client->loginWithEmail(fake->account().email, "not the password", wrong.done());
    ASSERT_TRUE(wrong.wait());
    EXPECT_EQ(wrong.error().code, 401);
    EXPECT_TRUE(wrong.error().details.contains("password is not right")) << wrong.error().details.toStdString();
    // A refused sign-in must not leave half a pair behind that would make the session look linked.
    EXPECT_FALSE(session->isLinked());

    signIn();
    EXPECT_FALSE(session->accessTokenSecret().isEmpty());
    const auto requests = fake->requests();
    // The refused attempt and the successful one; index 1 is the second.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, "/0/token");
    EXPECT_EQ(requests[1].params.value("email"), fake->account().email);
    EXPECT_TRUE(requests[1].token.isEmpty()); // signed with the consumer pair alone
    expectEveryRequestSigned();

    // The pair signs what follows; once forgotten, the service refuses the calls.
    ASSERT_TRUE(metadata("/").has_value());
    EXPECT_EQ(fake->requests().last().token, session->accessToken());
    session->unlink();
    EXPECT_FALSE(session->isLinked());
    // After unlinking, the refusal comes from the service as a 401 answer and not from a check in
    // the client.
    EXPECT_EQ(metadata("/").error().code, 401);
}

TEST_F(DropboxRestClientTest, MetadataOfTheRootAndAFolderIsParsed)
{
    signIn();
    // An empty path means the root, and the reply names it "/".
    const auto top = metadata("");
    ASSERT_TRUE(top.has_value()) << top.error().details.toStdString();
    EXPECT_EQ(top->path, "/");
    EXPECT_TRUE(top->isDirectory);
    EXPECT_FALSE(top->hash.isEmpty());
    QStringList names;
    for (const auto& entry : top->contents)
        names << entry.path;
    // Folders come before files here, so the picture is the last of the four and has index 3.
    EXPECT_EQ(names, QStringList({"/Docs", "/Empty", "/drawing.gif", "/photo.png"}));
    const DropboxMetadata& photo = top->contents[3];
    EXPECT_FALSE(photo.isDirectory);
    // Eight bytes of signature and sixteen of text make 24.
    EXPECT_EQ(photo.bytes, 24);
    EXPECT_EQ(photo.size, "24 bytes");
    EXPECT_TRUE(photo.thumbExists);
    EXPECT_EQ(photo.icon, "page_white_picture");
    // The time is kept as text in the form the service sends, with a numeric +0000 zone.
    static const QRegularExpression rfc1123(R"(^\w{3}, \d{2} \w{3} \d{4} \d{2}:\d{2}:\d{2} \+0000$)");
    EXPECT_TRUE(rfc1123.match(photo.modified).hasMatch()) << photo.modified.toStdString();
    EXPECT_TRUE(top->contents[0].contents.isEmpty()); // children come without their own

    const auto docs = metadata("/Docs");
    ASSERT_TRUE(docs.has_value());
    EXPECT_EQ(docs->path, "/Docs");
    ASSERT_EQ(docs->contents.size(), 2);
    EXPECT_EQ(docs->contents[1].path, "/Docs/report.pdf");
    EXPECT_FALSE(docs->contents[1].thumbExists);
    EXPECT_EQ(docs->contents[1].icon, "page_white_acrobat");
    // A call without a hash must leave the parameter out altogether.
    EXPECT_FALSE(fake->requests().last().params.contains("hash"));

    // Given the folder's hash, an unchanged folder is not sent again.
    Answer<DropboxMetadata> unchanged;
    auto call = client->loadMetadata("/Docs", docs->hash, unchanged.done());
    ASSERT_TRUE(unchanged.wait());
    // "Not modified" reaches the caller through the error side with code 304. The caller has to
    // treat it as "keep what you have" and not as a fault.
    EXPECT_EQ(unchanged.error().code, 304);
    EXPECT_EQ(fake->requests().last().params.value("hash"), docs->hash);

    const auto missing = metadata("/Nowhere");
    EXPECT_EQ(missing.error().code, 404);
    EXPECT_EQ(missing.error().details, "Path '/Nowhere' not found");
    expectEveryRequestSigned();
}

// Names travel as the user sees them: what is special in a URL or a form is a character of the
// name, on every server and in every kind of call.
TEST_F(DropboxRestClientTest, NamesWithSpecialCharactersReachTheirFiles)
{
    // A plus must not turn into a space, "%20" must stay three characters, the ampersand, equals
    // sign and semicolon must not split a form, and the hash and question mark must not end the
    // path.
    const QString name = QStringLiteral("/Ünï cödé 日本 a+b&c=d;e%20#?.txt");
    ASSERT_TRUE(writeFile(root + name, "special"));
    signIn();

    const auto entry = metadata(name);
    ASSERT_TRUE(entry.has_value()) << entry.error().details.toStdString();
    EXPECT_EQ(entry->path, name);
    ASSERT_TRUE(download(name, local + "/got.txt").has_value());
    EXPECT_EQ(readFile(local + "/got.txt"), "special");

    Answer<DropboxMetadata> moved;
    // Here the name travels as a form parameter, while the calls above put it into the address.
    auto move = client->movePath(name, name + "+moved", moved.done());
    ASSERT_TRUE(moved.wait());
    ASSERT_TRUE(moved.result->has_value()) << moved.error().details.toStdString();
    EXPECT_TRUE(QFile::exists(root + name + "+moved"));

    Answer<void> sent;
    // The third way for a name to travel: as the file name in the header of a form part, where
    // quotes need care.
    auto upload = client->uploadData(QStringLiteral("Ü \"quoted\" + %.txt"), "/Docs/", "bytes", {}, sent.done());
    ASSERT_TRUE(sent.wait());
    ASSERT_TRUE(sent.result->has_value()) << sent.error().details.toStdString();
    EXPECT_EQ(readFile(root + QStringLiteral("/Docs/Ü \"quoted\" + %.txt")), "bytes");
    expectEveryRequestSigned();
}

TEST_F(DropboxRestClientTest, ThumbnailsArriveInTheirFile)
{
    signIn();
    // The picture is expected to come back with its own content, the GIF as something that begins
    // like a PNG, and the text file has no thumbnail.
    const struct {
        QString path;
        std::optional<QByteArray> head; // none: refused, nothing written
    } cases[] = {
        {"/photo.png", kPngHead + "not really drawn"},
        {"/drawing.gif", kPngHead},
        {"/Docs/notes.txt", std::nullopt},
    };
    for (const auto& c : cases) {
        const QString target = local + "/thumb";
        // Removes what the previous case left, so that an old file cannot pass for a new thumbnail
        // or for one written in spite of a refusal.
        QFile::remove(target);
        Answer<void> answer;
        auto call = client->loadThumbnail(c.path, "medium", target, answer.done());
        ASSERT_TRUE(answer.wait());
        if (c.head) {
            ASSERT_TRUE(answer.result->has_value()) << c.path.toStdString();
            EXPECT_TRUE(readFile(target).startsWith(*c.head)) << c.path.toStdString();
        } else {
            EXPECT_EQ(answer.error().code, 404);
            // The body of an error reply must not end up in the target as if it were a picture.
            EXPECT_FALSE(QFile::exists(target));
        }
    }
    EXPECT_EQ(fake->requests().last().params.value("size"), "medium");
    EXPECT_EQ(fake->requests().last().server, "content");
    expectEveryRequestSigned();
}

TEST_F(DropboxRestClientTest, ADownloadIsStreamedIntoItsTargetOnlyWhenWhole)
{
    // 3145745 bytes: large enough to arrive in many pieces, with 17 bytes beyond a round size so
    // that the last piece is uneven.
    const QByteArray big = pattern(3 * 1024 * 1024 + 17);
    ASSERT_TRUE(writeFile(root + "/big.bin", big));
    signIn();

    QList<qint64> progress;
    const auto whole = download("/big.bin", local + "/big.bin", &progress);
    ASSERT_TRUE(whole.has_value()) << whole.error().details.toStdString();
    // Compared as a truth value so that a mismatch does not print megabytes of bytes.
    EXPECT_TRUE(readFile(local + "/big.bin") == big);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), big.size());
    EXPECT_EQ(localFiles(), QStringList({"big.bin"}));

    // A cut body, an error status and a time-out leave nothing at the target, nor beside it.
    fake->setFault("/0/files/dropbox/big.bin", FakeDropbox::Fault::CutBody);
    // Only the failure is checked here, as the wording of a broken connection may vary.
    EXPECT_FALSE(download("/big.bin", local + "/cut.bin").has_value());
    fake->setFault("/0/files/dropbox/big.bin", FakeDropbox::Fault::ServerError);
    const auto failed = download("/big.bin", local + "/failed.bin");
    EXPECT_EQ(failed.error().code, 500);
    EXPECT_EQ(failed.error().details, "Internal Server Error");
    EXPECT_EQ(download("/absent.bin", local + "/absent.bin").error().code, 404);
    // A folder is not a file and is answered like a missing one.
    EXPECT_EQ(download("/Docs", local + "/folder").error().code, 404);
    // The list includes hidden files, so a temporary file under a hidden name would be noticed as
    // well.
    EXPECT_EQ(localFiles(), QStringList({"big.bin"}));
    expectEveryRequestSigned();
}

TEST_F(DropboxRestClientTest, UploadsFromAFileAndFromBytesReplaceAFileOfTheSameName)
{
    signIn();
    // 2097157 bytes, so the upload does not end on a round block.
    const QByteArray content = pattern(2 * 1024 * 1024 + 5);
    ASSERT_TRUE(writeFile(local + "/up.bin", content));

    QList<std::pair<qint64, qint64>> progress;
    Answer<void> fromFile;
    // The folder is given with a closing slash here and without one in the next upload; the
    // request path below has none.
    auto first = client->uploadFile("up.bin", "/Docs/", local + "/up.bin",
                                    [&](qint64 done, qint64 total) { progress.append({done, total}); }, fromFile.done());
    ASSERT_TRUE(fromFile.wait());
    ASSERT_TRUE(fromFile.result->has_value()) << fromFile.error().details.toStdString();
    EXPECT_TRUE(readFile(root + "/Docs/up.bin") == content);
    ASSERT_FALSE(progress.isEmpty());
    // The last report must say that all is done. The total is that of the whole form, which is why
    // it exceeds the size of the file.
    EXPECT_EQ(progress.last().first, progress.last().second);
    EXPECT_GT(progress.last().first, content.size());
    const auto sent = fake->requests().last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/0/files/dropbox/Docs");
    EXPECT_EQ(sent.server, "content");

    Answer<void> fromData;
    auto second = client->uploadData("notes.txt", "/Docs", "replaced", {}, fromData.done());
    ASSERT_TRUE(fromData.wait());
    ASSERT_TRUE(fromData.result->has_value());
    EXPECT_EQ(readFile(root + "/Docs/notes.txt"), "replaced");
    // Besides the two original files there is only up.bin. Replacing notes.txt adds no second
    // copy, and hidden leftovers would raise the count.
    EXPECT_EQ(QDir(root + "/Docs").entryList(QDir::Files | QDir::Hidden).size(), 3);

    Answer<void> toRoot;
    auto third = client->uploadData("top.txt", "/", "top", {}, toRoot.done());
    ASSERT_TRUE(toRoot.wait());
    ASSERT_TRUE(toRoot.result->has_value());
    EXPECT_EQ(readFile(root + "/top.txt"), "top");
    expectEveryRequestSigned();
}

TEST_F(DropboxRestClientTest, FailedUploadsReportWhy)
{
    signIn();
    // Makes the second upload fail, so the order of the cases below matters.
    fake->failUpload(2);
    const struct {
        const char* what;
        QString name;
        QString folder;
        std::optional<QString> localPath; // none: bytes
        // Positive codes are HTTP statuses, and a local failure uses the negated URLError value.
        // Zero appears twice with different meanings: success for the first case, and a failure
        // without a status for the name with a line break.
        int code;
    } cases[] = {
        {"the first goes through", "one.txt", "/", std::nullopt, 0},
        {"the service fails the second", "two.txt", "/", std::nullopt, 500},
        {"a missing folder", "three.txt", "/Nowhere", std::nullopt, 404},
        {"a missing local file", "four.txt", "/", local + "/absent", -foundation::URLError::CannotOpenFile},
        {"a name that would break its header", "five\r\nX-Evil: 1", "/", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        Answer<void> answer;
        auto call = c.localPath ? client->uploadFile(c.name, c.folder, *c.localPath, {}, answer.done())
                                : client->uploadData(c.name, c.folder, "bytes", {}, answer.done());
        ASSERT_TRUE(answer.wait()) << c.what;
        // Code 0 alone does not say which of the two it is, so the name decides whether success is
        // expected.
        if (c.code == 0 && c.name == "one.txt") {
            EXPECT_TRUE(answer.result->has_value()) << c.what;
            continue;
        }
        ASSERT_FALSE(answer.result->has_value()) << c.what;
        EXPECT_EQ(answer.error().code, c.code) << c.what;
        EXPECT_FALSE(answer.error().details.isEmpty()) << c.what;
    }
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden),
              QStringList({"drawing.gif", "one.txt", "photo.png"}));
    // The file that cannot be opened and the name with a line break are refused before anything is
    // sent, so they leave no trace in the log.
    EXPECT_EQ(fake->requests().size(), 4); // the sign-in and three uploads sent
}

TEST_F(DropboxRestClientTest, FileOperationsAndTheirRefusals)
{
    signIn();
    enum Op { Create, Delete, Move };
    // The cases build on one another: the folder must exist before it can be refused as a
    // duplicate or receive notes.txt, and it is deleted with that file inside before the second
    // deletion finds nothing.
    const struct {
        Op op;
        QString path;
        QString to;
        int code; // 0: done
        const char* details;
    } cases[] = {
        {Create, "/Docs/New", {}, 0, ""},
        {Create, "/Docs/New", {}, 403, "A file or folder already exists at path '/Docs/New'"},
        {Create, "/Nowhere/New", {}, 404, "Parent folder of '/Nowhere/New' not found"},
        {Move, "/Docs/notes.txt", "/Docs/New/notes.txt", 0, ""},
        {Move, "/photo.png", "/Docs/report.pdf", 403, "A file or folder already exists at path '/Docs/report.pdf'"},
        {Move, "/absent", "/elsewhere", 404, "Path '/absent' not found"},
        {Delete, "/Docs/New", {}, 0, ""},
        {Delete, "/Docs/New", {}, 404, "Path '/Docs/New' not found"},
    };
    for (const auto& c : cases) {
        std::optional<DropboxError> error;
        QString resultPath;
        bool answered = false;
        // Generic because deletion answers without a value and the other two with metadata; only
        // the error and the fact of an answer matter here.
        const auto keep = [&](auto result) {
            answered = true;
            if (!result)
                error = result.error();
        };
        // Declared outside the branches so that the handle lives until the wait below is over.
        std::unique_ptr<DropboxCall> call;
        if (c.op == Create)
            call = client->createFolder(c.path, [&](DropboxResult<DropboxMetadata> r) {
                if (r)
                    resultPath = r->path;
                keep(r);
            });
        else if (c.op == Move)
            call = client->movePath(c.path, c.to, [&](DropboxResult<DropboxMetadata> r) {
                if (r)
                    resultPath = r->path;
                keep(r);
            });
        else
            call = client->deletePath(c.path, [&](DropboxResult<void> r) { keep(r); });
        ASSERT_TRUE(waitUntil([&] { return answered; }));
        const std::string what = c.path.toStdString() + " " + std::to_string(c.op);
        if (c.code == 0) {
            EXPECT_FALSE(error) << what << ": " << error->details.toStdString();
            if (c.op != Delete) {
                // A move answers with the metadata of the new place, a creation with that of the
                // new folder.
                EXPECT_EQ(resultPath, c.op == Move ? c.to : c.path) << what;
            }
        } else {
            ASSERT_TRUE(error) << what;
            EXPECT_EQ(error->code, c.code) << what;
            EXPECT_EQ(error->details, c.details) << what;
        }
    }
    EXPECT_FALSE(QFileInfo::exists(root + "/Docs/New"));
    // The refused move onto an existing file must leave the source where it was.
    EXPECT_TRUE(QFileInfo::exists(root + "/photo.png"));
    const auto requests = fake->requests();
    EXPECT_EQ(requests.last().params.value("root"), "dropbox");
    expectEveryRequestSigned();
}

TEST_F(DropboxRestClientTest, RepliesThatAreNotTheServicesFail)
{
    signIn();
    // Malformed JSON keeps code 200, because the HTTP exchange itself went well and only the body
    // could not be read. Empty details mark the case for which no exact code or text is checked.
    const struct {
        FakeDropbox::Fault fault;
        int code;
        QString details;
    } cases[] = {
        {FakeDropbox::Fault::ExpiredToken, 401, "Access token expired"},
        {FakeDropbox::Fault::NotFound, 404, "Path not found"},
        {FakeDropbox::Fault::MalformedJson, 200, "The server's reply is not what was expected: not JSON"},
        {FakeDropbox::Fault::CutBody, 0, {}},
    };
    for (const auto& c : cases) {
        fake->setFault("/0/metadata/dropbox/Docs", c.fault);
        const auto result = metadata("/Docs");
        ASSERT_FALSE(result.has_value());
        if (c.details.isEmpty())
            continue; // a cut: the status or the network's words, but a failure
        EXPECT_EQ(result.error().code, c.code);
        EXPECT_TRUE(result.error().details.startsWith(c.details)) << result.error().details.toStdString();
    }
}

TEST_F(DropboxRestClientTest, ASilentServerEndsInATimeOut)
{
    signIn();
    fake->setFault("/0/metadata/dropbox/Docs", FakeDropbox::Fault::Stall);
    // Set only after signing in, so the short limit applies to the stalled call and not to the
    // sign-in.
    client->setTimeoutInterval(std::chrono::milliseconds(300));
    const auto result = metadata("/Docs");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, -foundation::URLError::TimedOut);
}

TEST_F(DropboxRestClientTest, ADestroyedCallReportsNothing)
{
    signIn();
    ASSERT_TRUE(writeFile(root + "/big.bin", pattern(1024 * 1024)));
    // The recorders are declared before the handles and so are destroyed after them, which keeps
    // their pointers valid for as long as a call may answer.
    Answer<DropboxMetadata> dropped;
    Answer<void> droppedFile;
    Answer<DropboxMetadata> kept;
    auto first = client->loadMetadata("/Docs", std::nullopt, dropped.done());
    auto second = client->loadFile("/big.bin", local + "/big.bin", {}, droppedFile.done());
    // A call that is kept, started after the two that are dropped. Its answer shows that the event
    // loop and the server were working while the others stayed silent.
    auto third = client->loadMetadata("/", std::nullopt, kept.done());
    first.reset();
    second.reset();
    ASSERT_TRUE(kept.wait());
    testsupport::processEvents(10);
    EXPECT_EQ(dropped.calls, 0);
    EXPECT_EQ(droppedFile.calls, 0);
    // The dropped download must not leave a partial file either.
    EXPECT_TRUE(localFiles().isEmpty());
}

// The previewer loads the signed address itself; the user sees it without the OAuth query.
TEST_F(DropboxRestClientTest, ASignedAddressLoadsOnceAndIsShownWithoutItsSignature)
{
    signIn();
    // The path is given without the version prefix; the address shown further down has "/0" in
    // front of it.
    const QUrl url = client->signedURL(DropboxRestClient::Server::Content, QStringLiteral("/files/dropbox/Docs/report.pdf"));
    const QUrlQuery query(url);
    EXPECT_TRUE(query.hasQueryItem("oauth_signature"));
    EXPECT_EQ(query.queryItemValue("oauth_token"), session->accessToken());

    // Sends the very same address each time, signature and nonce included, and without help from
    // the client.
    const auto load = [&] { return foundation::URLConnection::sendSynchronousRequest(foundation::URLRequest(url)); };
    const auto first = load();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->first.statusCode, 200);
    EXPECT_EQ(first->second, "%PDF-1.4 report");
    ASSERT_TRUE(fake->requests().last().signatureOk);
    const auto again = load(); // the same nonce a second time is a replay
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->first.statusCode, 401);

    // Adds a parameter of its own to show that only the OAuth entries are removed and the rest of
    // the query is kept.
    QUrl withOther = url;
    QUrlQuery other(url);
    other.addQueryItem("page", "2");
    withOther.setQuery(other);
    EXPECT_EQ(DropboxRestClient::displayURL(url).toString(),
              fake->contentAddress().toString() + "/0/files/dropbox/Docs/report.pdf");
    EXPECT_EQ(DropboxRestClient::displayURL(withOther).query(), "page=2");
}

TEST_F(DropboxRestClientTest, TheFakeRefusesPathsOutsideTheRootAndUnsignedRequests)
{
    // Lies in the folder above the account, which is where "/../secret.txt" would lead.
    ASSERT_TRUE(writeFile(QDir(testsupport::currentHome()).filePath("secret.txt"), "outside"));
    // A link inside the account that points outside: its path looks harmless and has to be judged
    // by where it ends.
    ASSERT_TRUE(QFile::link(QDir(testsupport::currentHome()).filePath("secret.txt"), root + "/link.txt"));
    signIn();
    // A path goes into a form as it is, and the service keeps it inside the account.
    for (const QString& path : QStringList{"/../secret.txt", "/Docs/../../secret.txt", "/link.txt", "/Docs/../link.txt"}) {
        Answer<DropboxMetadata> answer;
        auto call = client->movePath(path, "/stolen.txt", answer.done());
        ASSERT_TRUE(answer.wait());
        EXPECT_EQ(answer.error().code, 403) << path.toStdString();
    }
    EXPECT_EQ(download("/link.txt", local + "/x").error().code, 403);
    EXPECT_TRUE(localFiles().isEmpty());
    // None of the refused moves may have taken the file away or changed it.
    EXPECT_EQ(readFile(QDir(testsupport::currentHome()).filePath("secret.txt")), "outside");

    // In an address, ".." would be folded away on the way and name another call: refused unsent.
    fake->clearLog();
    EXPECT_EQ(metadata("/Docs/../../secret.txt").error().code, -foundation::URLError::BadURL);
    // A single dot is refused like a double one, since it would be folded away in the same manner.
    EXPECT_EQ(download("/./secret.txt", local + "/x").error().code, -foundation::URLError::BadURL);
    EXPECT_TRUE(fake->requests().isEmpty());

    // An unsigned request, and one signed with another consumer secret.
    foundation::URLRequest bare(QUrl(fake->apiAddress().toString() + "/0/metadata/dropbox/"));
    const auto unsigned_ = foundation::URLConnection::sendSynchronousRequest(bare);
    ASSERT_TRUE(unsigned_.has_value());
    EXPECT_EQ(unsigned_->first.statusCode, 401);
    // The consumer key and the access pair are the right ones and only the consumer secret
    // differs, so the signature alone can be the cause of the refusal.
    DropboxSession stranger(fake->account().consumerKey, "another secret");
    stranger.setAccessToken(session->accessToken(), session->accessTokenSecret());
    DropboxRestClient strangers(stranger, fake->apiAddress(), fake->contentAddress());
    Answer<DropboxMetadata> answer;
    auto call = strangers.loadMetadata("/", std::nullopt, answer.done());
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(answer.error().code, 401);
    EXPECT_FALSE(fake->requests().last().signatureOk);
}

TEST_F(DropboxRestClientTest, OverTlsATrustedServerAnswersAndAnUntrustedOneHearsNothing)
{
    const QString folder = testsupport::currentHome();
    const auto tls = testsupport::makeLoopbackTls(folder);
    ASSERT_TRUE(tls);
    FakeDropboxAccount account;
    // The certificate and the key are read from the folder that was passed to makeLoopbackTls
    // above.
    account.tlsCertificate = QDir(folder).filePath("cert.pem");
    account.tlsKey = QDir(folder).filePath("key.pem");
    startFake(account);
    EXPECT_EQ(fake->apiAddress().scheme(), "https");

    Answer<void> untrusted;
    auto refused = client->loginWithEmail(account.email, account.password, untrusted.done());
    ASSERT_TRUE(untrusted.wait());
    EXPECT_EQ(untrusted.error().code, -foundation::URLError::SecureConnectionFailed);
    EXPECT_TRUE(untrusted.error().details.contains("self-signed", Qt::CaseInsensitive))
        << untrusted.error().details.toStdString();
    // The handshake fails before any HTTP is sent, so the email and the password have not left the
    // client.
    EXPECT_TRUE(fake->requests().isEmpty());
    EXPECT_FALSE(session->isLinked());

    // Trusted in this process only; new servers, so no connection of the refused ones is reused.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificate(tls->localCertificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
    startFake(account);
    signIn();
    const auto listed = metadata("/Docs");
    // Restored before the fatal check below; that check would leave the test at once and the added
    // certificate would stay in force.
    QSslConfiguration::setDefaultConfiguration(before);
    ASSERT_TRUE(listed.has_value()) << listed.error().details.toStdString();
    EXPECT_EQ(listed->contents.size(), 2);
    expectEveryRequestSigned();
}

} // namespace
