// The client against a scripted server, for the answers no stock server gives. The handlers are
// strict: a request that is not exactly what the client must send gets a 400.
#include "WebDAV/WebDAV.h"
#include "WebDAV/WebDavRecorder.h"

#include "support/EventLoop.h"
#include "support/HttpTestServer.h"
#include "support/LoopbackTls.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>

using remote::Entry;
using testsupport::HttpTestServer;
using testsupport::waitUntil;
using webdavtest::Recorder;
using Reply = HttpTestServer::Reply;
using Request = HttpTestServer::Request;

namespace {

// The handlers compare this body byte for byte, so the blank before "?>" and the line break after
// the declaration count: XML that means the same but is spelled otherwise gets a 400.
const QByteArray kPropfind = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                             "<D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>";

Reply status(int code, QByteArray body = {})
{
    return {code, {}, std::move(body), false};
}

// Wraps ready-made response elements in a 207. The prefix D is declared on the root alone, so the
// fragments passed in can use it without declaring it themselves.
Reply multistatus(const QByteArray& responses)
{
    return {207,
            {{"Content-Type", "application/xml; charset=utf-8"}},
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\">" + responses + "</D:multistatus>",
            false};
}

// What a request of the client must look like, whatever the server answers.
bool wellFormed(const Request& r, const QByteArray& destination = {}, const QByteArray& body = {})
{
    // A handler built on this check never sends a challenge, so credentials in a request mean the
    // client volunteered them. The test of the 401 exchange needs a handler of its own for that
    // reason.
    if (!r.header("Authorization").isEmpty())
        return false; // never before a challenge
    // Depth 1 asks for the folder and its direct members, which is why a listing also contains the
    // folder itself.
    if (r.method == "PROPFIND")
        return r.header("Depth") == "1" && r.header("Brief") == "T" && r.header("Content-Type") == "application/xml"
               && r.body == kPropfind;
    // "Overwrite: F" makes a server answer 412 when the target name is taken, instead of replacing
    // what is there. The "already exists" outcome depends on it.
    if (r.method == "MOVE")
        return r.header("Destination") == destination && r.header("Overwrite") == "F" && r.bodySize == 0;
    // The announced length has to match as well as the bytes, so an upload sent without a
    // Content-Length is refused even when its content is right.
    if (r.method == "PUT")
        return r.body == body && r.header("Content-Length") == QByteArray::number(body.size());
    // A method outside this list fails too, so an extra probing request of another kind would be
    // answered with a 400.
    return (r.method == "MKCOL" || r.method == "DELETE" || r.method == "GET") && r.bodySize == 0;
}

QString homeFile(const QString& name)
{
    return QDir(testsupport::currentHome()).filePath(name);
}

// Hidden files are included so that a temporary file with a dotted name cannot go unnoticed. A
// folder that does not exist also gives an empty list, so the tests create it first; otherwise an
// empty result would prove nothing.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(WebDavClientTest, AListingSendsOnePropfindAndListsEachResourceOnce)
{
    // The target is compared as it came over the wire. The blank must be encoded exactly once: "My
    // Docs" has to arrive as "My%20Docs", and "My%2520Docs" would get a 400.
    HttpTestServer server([](const Request& r) {
        if (!wellFormed(r) || r.target != "/dav/My%20Docs/")
            return status(400);
        // Two propstats per response, hrefs with scheme and host, the folder itself first.
        const QByteArray base = "http://127.0.0.1/dav/My%20Docs/";
        // The second propstat names the length again, empty and with a 404. A parser that ignored
        // the status would wipe out the value the first one gave.
        const auto resource = [](const QByteArray& href, const QByteArray& props) {
            return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props
                   + "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat><D:propstat><D:prop>"
                     "<D:getcontentlength/><D:getetag/></D:prop><D:status>HTTP/1.1 404 Not Found</D:status>"
                     "</D:propstat></D:response>";
        };
        // Three resources go out and two entries are expected, because the first is the listed
        // folder. The file's length lies above 4294967296, so a size kept in 32 bits would come
        // out as 705032704.
        return multistatus(resource(base, "<D:resourcetype><D:collection/></D:resourcetype>")
                           + resource(base + "a%23b.txt", "<D:getcontentlength>5000000000</D:getcontentlength>"
                                                          "<D:getlastmodified>Fri, 04 Mar 2011 05:06:07 GMT"
                                                          "</D:getlastmodified>")
                           + resource(base + "sub/", "<D:resourcetype><D:collection/></D:resourcetype>"));
    });
    // Declared before the client, and so destroyed after it: the delegate pointer stays valid for
    // the client's whole life. The other tests keep the same order.
    Recorder recorder;
    WebDAV client("bob", "secret", server.url("/").toString());
    client.setDelegate(&recorder);
    client.listDir(server.url("/").toString() + "dav/My Docs/");
    // The client counts as busy as soon as the call returns, before the event loop has run and
    // while no outcome is recorded.
    EXPECT_TRUE(client.isBusy());
    ASSERT_TRUE(waitUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.events, QStringList{"listDirSuccess"});
    // An assertion rather than an expectation, since the lines below index into the list.
    ASSERT_EQ(recorder.entries.size(), 2);
    // Names are relative to the listed folder and decoded: "a%23b.txt" on the wire is "a#b.txt"
    // here.
    EXPECT_EQ(recorder.entries[0].href, "a#b.txt");
    EXPECT_EQ(recorder.entries[0].size(), 5000000000);
    EXPECT_EQ(recorder.entries[0].lastModified, "Fri, 04 Mar 2011 05:06:07 GMT");
    // The folder keeps its final slash, and its missing length and date stay empty instead of
    // taking over those of the file before it.
    EXPECT_EQ(recorder.entries[1], (Entry{"sub/", "", "", ""}));
    EXPECT_FALSE(client.isBusy());
    EXPECT_EQ(server.requests().size(), 1);
}

// One server serves every row of the table. The handler checks the request before it gives the
// row's status, so a malformed request turns into a 400 and shows up as a wrong outcome text.
TEST(WebDavClientTest, EachRequestSucceedsOnTheStatusesThatMeanItWasDone)
{
    // Atomic because the loop below writes it while the handler reads it, and the two need not run
    // on the same thread.
    std::atomic<int> answer{0};
    HttpTestServer server([&answer](const Request& r) {
        // Destination has to be an absolute address, and the port is known only at run time, so it
        // is taken from the Host header: the part after the colon. The argument matters to MOVE
        // alone, as "payload" does to PUT.
        const QByteArray moved = "http://127.0.0.1:" + r.header("Host").split(':').value(1) + "/dav/new%3F%20name.txt";
        if (!wellFormed(r, moved, "payload"))
            return status(400);
        // Each answer carries a page of text, even the failures. The expected outcomes contain
        // only the code and its phrase, so none of this body may leak into a message.
        return status(answer.load(), "<html>server's page</html>");
    });
    const QString dav = server.url("/dav/").toString();
    const QString file = homeFile("payload.txt");
    {
        // The inner scope closes the file, which flushes it before an upload reads it. Its content
        // equals the bytes given to uploadData, so both kinds of PUT pass the same check in the
        // handler.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("payload");
    }
    using Start = std::function<void(WebDAV&)>;
    // The names are handed over unencoded, with blank, "#" and "?" as a user would type them;
    // encoding them is the client's work.
    const Start mkcol = [&](WebDAV& c) { c.makeDir(dav + "new folder/"); };
    const Start remove = [&](WebDAV& c) { c.deleteFile(dav + "a#b.txt"); };
    const Start move = [&](WebDAV& c) { c.moveFile(dav + "a#b.txt", dav + "new? name.txt"); };
    const Start putData = [&](WebDAV& c) { c.uploadData("payload", dav + "up.txt"); };
    const Start putFile = [&](WebDAV& c) { c.uploadFile(file, dav + "up.txt"); };
    const Start list = [&](WebDAV& c) { c.listDir(dav); };
    // A 405 to MKCOL means the folder is already there, so it counts as success, while a 409 does
    // not. A listing accepts only a 207: even a 200 fails, and then the message has no code to
    // show.
    const struct {
        const char* what;
        Start start;
        int status;
        QString outcome;
    } cases[] = {
        {"MKCOL", mkcol, 201, "makeDirSuccess"},
        {"MKCOL", mkcol, 405, "makeDirSuccess"},
        {"MKCOL", mkcol, 409, "makeDirFailed: Failed to create directory: 409 Status"},
        {"DELETE", remove, 200, "deleteFileSuccess"},
        {"DELETE", remove, 204, "deleteFileSuccess"},
        {"DELETE", remove, 404, "deleteFileFailed: Failed to delete: 404 Not Found"},
        {"MOVE", move, 201, "moveFileSuccess"},
        {"MOVE", move, 204, "moveFileSuccess"},
        {"MOVE", move, 412, "moveFileFailed: An entry of that name already exists (412 Precondition Failed)"},
        {"MOVE", move, 403, "moveFileFailed: Failed to move: 403 Forbidden"},
        {"PUT bytes", putData, 200, "uploadDataSuccess"},
        {"PUT bytes", putData, 201, "uploadDataSuccess"},
        {"PUT bytes", putData, 204, "uploadDataSuccess"},
        {"PUT bytes", putData, 507, "uploadDataFailed: Failed to upload data: 507 Insufficient Storage"},
        {"PUT file", putFile, 204, "uploadFileSuccess"},
        {"PUT file", putFile, 507, "uploadFileFailed: Failed to upload file: 507 Insufficient Storage"},
        {"PROPFIND", list, 404, "listDirFailed: Failed to get data from listDir: 404 Not Found"},
        {"PROPFIND", list, 500, "listDirFailed: Failed to get data from listDir: 500 Internal Server Error"},
        {"PROPFIND", list, 200, "listDirFailed: Failed to get data from listDir"},
        // A redirect would turn the request into a GET, whose 200 must not pass for success.
        {"DELETE", remove, 301, "deleteFileFailed: Failed to delete: 301 Moved Permanently"},
    };
    for (const auto& c : cases) {
        answer = c.status;
        // The server remembers the requests of earlier rows too, so each row counts from where the
        // last one ended.
        const qsizetype before = server.requests().size();
        Recorder recorder;
        WebDAV client("bob", "secret", dav);
        client.setDelegate(&recorder);
        c.start(client);
        ASSERT_TRUE(waitUntil([&] { return recorder.ended(); })) << c.what << c.status;
        // Another turn of the event loop after the outcome, so that a second callback or a
        // followed redirect has the chance to appear before the counts are checked.
        testsupport::processEvents();
        EXPECT_EQ(recorder.events, QStringList{c.outcome}) << c.what << " " << c.status;
        EXPECT_EQ(server.requests().size(), before + 1) << c.what << " " << c.status;
    }
    // The names went on the wire whole: "#", "?" and the blank encoded.
    QList<QByteArray> targets;
    // Only request targets are gathered here. The name with "?" travels in the Destination header,
    // which the handler has already compared.
    for (const Request& r : server.requests())
        targets << r.method + ' ' + r.target;
    // An unencoded "#" would start a fragment, which is not sent: the server would be asked to
    // delete "/dav/a", another resource.
    EXPECT_TRUE(targets.contains("DELETE /dav/a%23b.txt"));
    EXPECT_TRUE(targets.contains("MOVE /dav/a%23b.txt"));
    EXPECT_TRUE(targets.contains("MKCOL /dav/new%20folder/"));
}

// The status is right in all three rounds, so the failure has to come from reading the body.
TEST(WebDavClientTest, AListingThatIsNoMultistatusFails)
{
    std::atomic<int> which{0};
    HttpTestServer server([&which](const Request& r) {
        if (!wellFormed(r))
            return status(400);
        switch (which.load()) {
        case 0: return Reply{207, {}, "", false};
        // Nothing in this text is wrong until it stops, so the fault can be noticed only when the
        // answer ends.
        case 1: return Reply{207, {}, "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/a", false};
        // This page is well-formed XML; only its root element shows that it is no listing.
        default: return Reply{207, {}, "<html><body>Welcome</body></html>", false};
        }
    });
    for (int i = 0; i < 3; ++i) {
        which = i;
        Recorder recorder;
        WebDAV client("bob", "secret", server.url("/").toString());
        client.setDelegate(&recorder);
        client.listDir(server.url("/dav/").toString());
        ASSERT_TRUE(waitUntil([&] { return recorder.ended(); }));
        testsupport::processEvents();
        EXPECT_EQ(recorder.events, QStringList{"listDirFailed: Failed to get data from listDir"}) << i;
    }
}

// With a password the exchange is: a bare request, a 401, the same request with credentials, a
// second 401, then failure. Without one there is nothing to answer with, so the first 401 is
// final.
TEST(WebDavClientTest, TheChallengeIsAnsweredOnceAndNeverWithoutAPassword)
{
    HttpTestServer server([](const Request&) {
        return Reply{401, {{"WWW-Authenticate", "Basic realm=\"dav\""}}, "denied", false};
    });
    const struct {
        const char* password;
        int requests;
    } cases[] = {{"wrong", 2}, {"", 1}};
    for (const auto& c : cases) {
        const qsizetype before = server.requests().size();
        Recorder recorder;
        WebDAV client("bob", c.password, server.url("/").toString());
        client.setDelegate(&recorder);
        client.makeDir(server.url("/dav/x/").toString());
        ASSERT_TRUE(waitUntil([&] { return recorder.ended(); }));
        testsupport::processEvents();
        EXPECT_EQ(recorder.events, QStringList{"makeDirFailed: The server refused the user name or password"})
            << c.password;
        // Cuts off the requests of the round before, so that index 0 is this client's first
        // request.
        const QList<Request> requests = server.requests().mid(before);
        ASSERT_EQ(requests.size(), c.requests) << c.password;
        EXPECT_TRUE(requests[0].header("Authorization").isEmpty());
        // Basic credentials are the user name, a colon and the password in base64. The literal
        // "wrong" fits because that row is the only one expecting two requests.
        if (c.requests == 2)
            EXPECT_EQ(requests[1].header("Authorization"), "Basic " + QByteArray("bob:wrong").toBase64());
    }
}

TEST(WebDavClientTest, ASilentServerTimesOut)
{
    HttpTestServer server([](const Request&) {
        Reply reply;
        reply.silent = true;
        return reply;
    });
    Recorder recorder;
    WebDAV client("bob", "secret", server.url("/").toString());
    // The default is checked before it is shortened to 300 ms, which keeps the test from waiting
    // the full 15 seconds.
    EXPECT_EQ(client.globalTimeout(), std::chrono::seconds(15));
    client.setGlobalTimeout(std::chrono::milliseconds(300));
    client.setDelegate(&recorder);
    client.listDir(server.url("/dav/").toString());
    ASSERT_TRUE(waitUntil([&] { return recorder.ended(); }));
    // A timeout has a text of its own, without the "Failed to get data" words that a bad status
    // brings.
    EXPECT_EQ(recorder.events, QStringList{"listDirFailed: The request timed out."});
}

TEST(WebDavClientTest, ADownloadIsWrittenOnlyWhenItWholeArrivedWithASuccess)
{
    // 3145728 bytes, enough for the data to arrive in several pieces, which the check on
    // downloadChunks relies on.
    const QByteArray body(3 << 20, 'x');
    std::atomic<int> answer{200};
    HttpTestServer server([&answer, body](const Request& r) {
        if (!wellFormed(r))
            return status(400);
        return status(answer.load(), answer.load() == 200 ? body : QByteArray("<html>error page</html>"));
    });
    const QString folder = testsupport::currentHome() + "/in";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + "/report.pdf";

    // The failing codes come first, while the folder is still empty: whatever file turns up then
    // was left by a failed download.
    for (int code : {404, 500}) {
        answer = code;
        Recorder recorder;
        WebDAV client("bob", "secret", server.url("/").toString());
        client.setDelegate(&recorder);
        client.downloadFile(target, server.url("/dav/report.pdf").toString());
        ASSERT_TRUE(waitUntil([&] { return recorder.ended(); }));
        testsupport::processEvents();
        EXPECT_TRUE(recorder.outcome().startsWith(QString("downloadFileFailed: Failed to download file: %1 ").arg(code)))
            << recorder.outcome().toStdString();
        // The bytes of the error page must not be reported as download progress either.
        EXPECT_EQ(recorder.downloaded, 0);
        EXPECT_EQ(filesIn(folder), QStringList()) << code;
    }

    answer = 200;
    Recorder recorder;
    WebDAV client("bob", "secret", server.url("/").toString());
    client.setDelegate(&recorder);
    client.downloadFile(target, server.url("/dav/report.pdf").toString());
    // State and file name can be read as soon as the call returns, before any data has arrived.
    EXPECT_EQ(client.connectionState(), WebDAV::ConnectionState::DownloadFile);
    EXPECT_EQ(client.localFileName(), target);
    ASSERT_TRUE(waitUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.events, QStringList{"downloadFileSuccess: " + target});
    EXPECT_EQ(recorder.downloaded, body.size());
    EXPECT_GT(recorder.downloadChunks, 1);
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), body);
    // The final name stands alone, so a temporary file used on the way has been renamed or removed
    // by the time success is reported.
    EXPECT_EQ(filesIn(folder), QStringList{"report.pdf"});

    // A folder that cannot be written: the system's words, nothing left.
    Recorder nowhere;
    // The server still answers 200 here, so the failure is purely local.
    WebDAV third("bob", "secret", server.url("/").toString());
    third.setDelegate(&nowhere);
    third.downloadFile(folder + "/missing/x.pdf", server.url("/dav/report.pdf").toString());
    ASSERT_TRUE(waitUntil([&] { return nowhere.ended(); }));
    EXPECT_TRUE(nowhere.outcome().startsWith("downloadFileFailed: ")) << nowhere.outcome().toStdString();
    // The reason's wording depends on the system, so the test asks only that something follows the
    // prefix.
    EXPECT_GT(nowhere.outcome().size(), QString("downloadFileFailed: ").size());
    EXPECT_FALSE(QFileInfo::exists(folder + "/missing"));
}

TEST(WebDavClientTest, AnUploadStreamsTheFileAndReportsItsProgress)
{
    const qint64 size = 5 << 20;
    // The 5242880 bytes are counted, not compared. A wrong size gives a 400 and with it a failed
    // outcome.
    HttpTestServer server([size](const Request& r) {
        const bool ok = r.method == "PUT" && r.bodySize == size && r.header("Content-Length") == QByteArray::number(size);
        return status(ok ? 201 : 400);
    });
    const QString file = homeFile("big.bin");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Growing an empty file gives it its full length without writing the data.
        ASSERT_TRUE(f.resize(size));
    }
    Recorder recorder;
    WebDAV client("bob", "secret", server.url("/").toString());
    client.setDelegate(&recorder);
    client.uploadFile(file, server.url("/dav/big.bin").toString());
    ASSERT_TRUE(waitUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.events, QStringList{"uploadFileSuccess"});
    // The last report has sent and total both at the file's size, so progress ends at the whole
    // and not at the last step before it.
    EXPECT_EQ(recorder.lastUpload, std::make_pair(size, size));
}

TEST(WebDavClientTest, ASelfSignedServerFailsWithTheCertificatesReason)
{
    std::unique_ptr<HttpTestServer> server;
    QSslCertificate certificate;
    // The certificate is never handed to the client, so the client has no ground to accept it. Had
    // the connection gone through, the empty 207 would fail as well, which is why the reason is
    // checked below.
    ASSERT_TRUE(testsupport::startLoopbackHttps(testsupport::currentHome(), [](const Request&) { return status(207); },
                                                server, certificate));
    Recorder recorder;
    WebDAV client("bob", "secret", server->url("/").toString());
    client.setDelegate(&recorder);
    client.listDir(server->url("/dav/").toString());
    ASSERT_TRUE(waitUntil([&] { return recorder.ended(); }));
    EXPECT_TRUE(recorder.outcome().startsWith("listDirFailed: ")) << recorder.outcome().toStdString();
    EXPECT_TRUE(recorder.outcome().contains("self-signed", Qt::CaseInsensitive)) << recorder.outcome().toStdString();
    // The handshake fails before any HTTP is spoken, so the server sees neither a path nor a
    // header.
    EXPECT_TRUE(server->requests().isEmpty());
}

TEST(WebDavClientTest, RequestsAreCheckedBeforeAnythingIsSent)
{
    // A server that never answers serves both halves: the refused calls need no reply, and the
    // listing further down stays in flight for as long as the test needs it.
    HttpTestServer server([](const Request&) {
        Reply reply;
        reply.silent = true;
        return reply;
    });
    const QString dav = server.url("/dav/").toString();
    const QString folder = testsupport::currentHome();
    const QString absent = homeFile("absent.txt");
    using Start = std::function<void(WebDAV&)>;
    // Some rows pin the order of the checks. With both the target and the file missing, uploadFile
    // reports the target. "docs/" passes the slash rule and fails as an address. A folder given as
    // the file to upload exists, but cannot be read.
    const struct {
        Start start;
        QString outcome;
    } cases[] = {
        {[](WebDAV& c) { c.listDir(""); }, "listDirFailed: Path length is zero"},
        {[&](WebDAV& c) { c.listDir(dav + "docs"); }, "listDirFailed: Path must end with a /"},
        {[](WebDAV& c) { c.listDir("docs/"); }, "listDirFailed: Failed to create URL, maybe the filename is invalid?"},
        {[](WebDAV& c) { c.makeDir("not an address"); }, "makeDirFailed: Failed to create URL, maybe the filename is invalid?"},
        {[](WebDAV& c) { c.deleteFile(""); }, "deleteFileFailed: Failed to create URL, maybe the filename is invalid?"},
        {[&](WebDAV& c) { c.moveFile(dav + "a", "b"); }, "moveFileFailed: Failed to create URL, maybe the filename is invalid?"},
        {[](WebDAV& c) { c.uploadData("x", ""); }, "uploadDataFailed: The destination path is missing"},
        {[&](WebDAV& c) { c.uploadData("", dav + "a"); }, "uploadDataFailed: Data is missing"},
        {[&](WebDAV& c) { c.uploadFile(absent, ""); }, "uploadFileFailed: The destination path is missing"},
        {[&](WebDAV& c) { c.uploadFile(absent, dav + "a"); }, "uploadFileFailed: That file does not exist"},
        {[&](WebDAV& c) { c.uploadFile(folder, dav + "a"); }, "uploadFileFailed: Failed reading in file"},
        {[&](WebDAV& c) { c.downloadFile(absent, ""); }, "downloadFileFailed: The source path is missing"},
        {[&](WebDAV& c) { c.downloadFile("", dav + "a"); }, "downloadFileFailed: The local path is missing"},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        WebDAV client("bob", "secret", dav);
        client.setDelegate(&recorder);
        c.start(client);
        // Reported before the call returns.
        EXPECT_EQ(recorder.events, QStringList{c.outcome});
        // A refused call leaves the client idle, ready for the next request.
        EXPECT_FALSE(client.isBusy()) << c.outcome.toStdString();
    }

    // A busy client refuses every further request through that request's own callback, and
    // the request in flight keeps its kind.
    Recorder recorder;
    WebDAV client("bob", "secret", dav);
    client.setDelegate(&recorder);
    client.listDir(dav);
    // Waits until the listing has reached the server, so that the count of 1 at the end can only
    // mean that nothing was added.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    client.makeDir(dav + "x/");
    client.uploadData("bytes", dav + "y");
    client.downloadFile(absent, dav + "z");
    EXPECT_EQ(recorder.events, (QStringList{"makeDirFailed: A connection is already open; close it",
                                            "uploadDataFailed: A connection is already open; close it",
                                            "downloadFileFailed: A connection is already open; close it"}));
    EXPECT_EQ(client.connectionState(), WebDAV::ConnectionState::ListDir);
    EXPECT_TRUE(client.isBusy());
    testsupport::processEvents();
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(WebDavClientTest, NothingArrivesAfterTheOutcomeOrOnceTheClientIsGone)
{
    const QByteArray body(1 << 20, 'y');
    HttpTestServer server([body](const Request& r) {
        if (r.method == "MKCOL")
            return status(201);
        Reply reply = status(200, body);
        // 64 KiB of the 1 MiB arrive, enough to report progress but not to finish, so the download
        // is surely open when the client is destroyed.
        reply.stallAfter = 64 * 1024; // the rest never comes
        return reply;
    });
    const QString folder = testsupport::currentHome() + "/in";
    ASSERT_TRUE(QDir().mkpath(folder));

    // Gone in the middle of a download: no callback, no file, no temporary file.
    Recorder recorder;
    auto client = std::make_unique<WebDAV>("bob", "secret", server.url("/").toString());
    client->setDelegate(&recorder);
    client->downloadFile(folder + "/a.bin", server.url("/dav/a.bin").toString());
    ASSERT_TRUE(waitUntil([&] { return recorder.downloaded > 0; }));
    client.reset();
    // Gives callbacks that were already queued the time to arrive, if destroying the client had
    // left any behind.
    testsupport::processEvents(10);
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_EQ(filesIn(folder), QStringList());

    // The delegate starts the next request from inside a success callback, then lets the
    // client go from inside the next one: both are safe, and each request reports once.
    Recorder chained;
    auto second = std::make_unique<WebDAV>("bob", "secret", server.url("/").toString());
    second->setDelegate(&chained);
    // The outcome is recorded before this runs: the list holds one event at the first call and two
    // at the second. So the first call starts another request on the same client, and the second
    // destroys that client while it is still inside its own callback.
    chained.onOutcome = [&] {
        if (chained.events.size() == 1)
            second->makeDir(server.url("/dav/b/").toString());
        else
            second.reset();
    };
    second->makeDir(server.url("/dav/a/").toString());
    ASSERT_TRUE(waitUntil([&] { return chained.events.size() == 2; }));
    testsupport::processEvents(10);
    EXPECT_EQ(chained.events, (QStringList{"makeDirSuccess", "makeDirSuccess"}));
    // Shows that the second branch really ran, and not just that two events were recorded.
    EXPECT_FALSE(second);
}
