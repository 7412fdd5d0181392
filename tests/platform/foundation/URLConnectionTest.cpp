/*
 * Drives URLConnection against servers on the loopback interface and checks which delegate
 * callbacks arrive, in what order and with what data. In the asynchronous tests a recording
 * delegate is handed to a connection, the connection is started, and waitUntil blocks until
 * "finish" or "fail" has been recorded; tests that cancel or drop a connection wait for other
 * signs, since neither event is expected there. Options such as the session and the destination
 * file are set before start(). Servers that inspect requests run inside this process and keep what
 * they received, so the sent side can be checked too. The same loads are often repeated with a
 * body read from a file, because such requests take a different route.
 */
#include "platform/foundation/URLConnection.h"

#include "support/HttpTestServer.h"
#include "support/LoopbackTls.h"
#include "support/PeakResident.h"
#include "support/PythonFileServer.h"
#include "support/TestHome.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <thread>

using namespace foundation;
using testsupport::HttpTestServer;
using testsupport::peakResident;
using testsupport::PythonFileServer;
using testsupport::waitUntil;

namespace {

// The cast makes this a 64-bit value, so comparisons with file sizes and byte counts stay in
// qint64 throughout.
constexpr qint64 kGiB = qint64(1) << 30;
// A transfer that held the file would grow by the whole gibibyte. The upload's receiving
// server runs inside this process, and on a loaded machine the socket buffers on both ends
// fill while one thread waits for a core, so the allowance leaves room for them.
const qint64 kMemoryAllowance = testsupport::peakGrowthAllowance(256LL * 1024 * 1024);
// Only a guard against a transfer that never ends: a gibibyte on a two-core machine that runs
// other tests beside it (or through instrumented code) takes minutes, not seconds.
constexpr std::chrono::seconds kGibibyteWait{600};

// Makes a file of the given size in the test's home folder without writing its contents, so even a
// gibibyte is quick to create. A name may hold a subfolder, as "big/large.bin" does, but that
// folder must exist already. Opening with WriteOnly empties an earlier file of the same name.
QString sparseFile(const QString& name, qint64 size)
{
    const QString path = QDir(testsupport::currentHome()).filePath(name);
    QFile file(path);
    // EXPECT rather than ASSERT: an ASSERT returns without a value, which only a function
    // returning void can do.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.resize(size));
    return path;
}

// Records every callback as a line, and what came with it.
class Recorder : public URLConnectionDelegate {
public:
    // Runs of data callbacks are folded into a single "data" entry, and progress reports are left
    // out, so a test can compare the whole list exactly.
    QStringList events;
    std::optional<URLResponse> response;
    QByteArray data;
    std::optional<URLError> error;
    qint64 bodyBytesSent = 0;
    qint64 totalBytesWritten = 0;
    // What had been reported sent when the response came.
    qint64 sentAtResponse = -1;
    // Called last in record(), after the event has been stored. A test may therefore cancel or
    // even destroy the connection from here, as long as the recorder itself lives on.
    std::function<void(const QString&)> onEvent;

    // True after a load has ended by itself. A cancelled connection records neither word, so
    // waiting on this after a cancel would run into the time limit.
    bool ended() const { return events.contains("finish") || events.contains("fail"); }

    void connectionDidReceiveResponse(URLConnection&, const URLResponse& r) override
    {
        response = r;
        // Whatever came before belongs to an earlier response, so data holds just the body that
        // followed the latest one.
        data.clear();
        // Still -1 if no response came. An upload test compares it with the body's length to show
        // that the whole body was reported before the response.
        sentAtResponse = totalBytesWritten;
        record("response");
    }
    void connectionDidReceiveData(URLConnection&, const QByteArray& chunk) override
    {
        data += chunk;
        // How many chunks a body is cut into depends on the network. Three chunks in a row still
        // give one "data", while one that follows another event gives a new entry.
        if (events.isEmpty() || events.last() != "data")
            record("data");
    }
    void connectionDidFinishLoading(URLConnection&) override { record("finish"); }
    void connectionDidFailWithError(URLConnection&, const URLError& e) override
    {
        error = e;
        record("fail");
    }
    // The two counts are kept apart on purpose: written is the step since the last report and is
    // added up, total is the running sum and replaces the old value. After one complete send they
    // must agree, which the gibibyte upload checks.
    void connectionDidSendBodyData(URLConnection&, qint64 written, qint64 total, qint64) override
    {
        bodyBytesSent += written;
        totalBytesWritten = total;
    }
    // Notes that the question was asked and declines, so no test asks for its response to be
    // stored.
    bool connectionWillCacheResponse(URLConnection&, const URLResponse&) override
    {
        record("cache?");
        return false;
    }

private:
    void record(const QString& event)
    {
        // Store first, call second: the hook may destroy the connection whose callback is running,
        // so nothing here may touch the connection afterwards.
        events << event;
        if (onEvent)
            onEvent(event);
    }
};

HttpTestServer::Reply ok(QByteArray body)
{
    // The charset parameter is part of the header only; a response's mimeType is expected without
    // such parameters.
    return {200, {{"Content-Type", "text/plain; charset=UTF-8"}}, std::move(body), false};
}

} // namespace

// An HTTP error status is still an answer: the 404 load must end in "finish" with a response, not
// in "fail", which is kept for loads that got no usable answer.
TEST(URLConnectionTest, GetFromAFileServerAndHttpStatusesAreResponses)
{
    const QString folder = QDir(testsupport::currentHome()).filePath("site");
    QDir().mkpath(folder);
    QFile file(folder + "/hello.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello, world\n");
    // Closing flushes the buffered text to disk, so the server, which reads the file by its path,
    // sees all of it.
    file.close();
    PythonFileServer server(folder);
    ASSERT_NE(server.port(), 0);

    // Declared before the connection, here and in the tests below, so that it is destroyed after
    // it: the connection reports to the delegate through a plain pointer.
    Recorder found;
    URLConnection connection(URLRequest(server.url("hello.txt")), &found);
    connection.start();
    ASSERT_TRUE(waitUntil([&] { return found.ended(); }));
    EXPECT_EQ(found.events, QStringList({"response", "data", "cache?", "finish"}));
    EXPECT_EQ(found.response->statusCode, 200);
    EXPECT_EQ(found.response->mimeType, "text/plain");
    // Twelve characters of "hello, world" and the newline make 13.
    EXPECT_EQ(found.response->expectedContentLength, 13);
    EXPECT_EQ(found.response->suggestedFilename(), "hello.txt");
    EXPECT_EQ(found.data, "hello, world\n");

    Recorder missing;
    URLConnection connection404(URLRequest(server.url("nothing.txt")), &missing);
    connection404.start();
    ASSERT_TRUE(waitUntil([&] { return missing.ended(); }));
    EXPECT_EQ(missing.events.last(), "finish");
    EXPECT_EQ(missing.response->statusCode, 404);
}

TEST(URLConnectionTest, SuggestedFilenameIsNeverAPath)
{
    const struct {
        const char* disposition;
        const char* url;
        QString expected;
    } cases[] = {
        {"attachment; filename=\"report.pdf\"", "http://h/x/y", "report.pdf"},
        {"attachment; filename=\"../../etc/passwd\"", "http://h/x/y", "passwd"},
        {"attachment; filename=\"..\"", "http://h/dir/file.bin", "file.bin"},
        {"", "http://h/", "Unknown"},
    };
    for (const auto& c : cases) {
        URLResponse response;
        response.url = QUrl(c.url);
        // An empty disposition stands for a response without the header, not for one whose header
        // is empty.
        if (*c.disposition)
            response.allHeaderFields.append({QByteArray("Content-Disposition"), QByteArray(c.disposition)});
        EXPECT_EQ(response.suggestedFilename(), c.expected) << c.disposition;
    }
}

TEST(URLConnectionTest, DownloadsAGibibyteToAFileWithoutHoldingIt)
{
    const QString folder = QDir(testsupport::currentHome()).filePath("big");
    // The folder has to be there before sparseFile is called, which creates only the file.
    QDir().mkpath(folder);
    sparseFile("big/large.bin", kGiB);
    PythonFileServer server(folder);
    ASSERT_NE(server.port(), 0);
    const QString destination = QDir(testsupport::currentHome()).filePath("copy.bin");

    // Read before the recorder and the connection exist, so all they use during the transfer
    // counts towards the growth.
    const qint64 before = peakResident();
    Recorder recorder;
    URLConnection connection(URLRequest(server.url("large.bin")), &recorder);
    // With a destination the body goes to the file and not to the delegate, which is why no "data"
    // is expected below. Without it the recorder would collect the whole gibibyte itself and the
    // memory check would measure that.
    connection.setDestinationFile(destination);
    connection.start();
    ASSERT_TRUE(waitUntil([&] { return recorder.ended(); }, kGibibyteWait));
    const qint64 growth = peakResident() - before;

    EXPECT_EQ(recorder.events, QStringList({"response", "cache?", "finish"}));
    EXPECT_EQ(recorder.response->expectedContentLength, kGiB);
    EXPECT_EQ(QFileInfo(destination).size(), kGiB);
    EXPECT_LT(growth, kMemoryAllowance);
    // The source is sparse, but the copy may fill a real gibibyte of disk, so it is not left lying
    // about for later tests.
    QFile::remove(destination);
}

// The mirror of the download: the body is named by path and must be read piece by piece. The
// server's count, the sum of the steps and the final total must all come to exactly one gibibyte,
// so bytes sent twice or left out would show. No "cache?" is expected, since this is a PUT.
TEST(URLConnectionTest, UploadsAGibibyteFromAFileWithoutHoldingIt)
{
    HttpTestServer server([](const HttpTestServer::Request&) { return HttpTestServer::Reply{201, {}, "stored", false}; });
    URLRequest request(server.url("/upload/large.bin"));
    request.httpMethod = "PUT";
    request.httpBodyFile = sparseFile("large.bin", kGiB);

    const qint64 before = peakResident();
    Recorder recorder;
    URLConnection connection(request, &recorder);
    connection.start();
    ASSERT_TRUE(waitUntil([&] { return recorder.ended(); }, kGibibyteWait));
    const qint64 growth = peakResident() - before;

    EXPECT_EQ(recorder.events, QStringList({"response", "data", "finish"}));
    EXPECT_EQ(recorder.response->statusCode, 201);
    // ASSERT, because the lines that follow index the list and would read past its end if it were
    // empty.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, "PUT");
    EXPECT_EQ(server.requests()[0].bodySize, kGiB);
    EXPECT_EQ(recorder.bodyBytesSent, kGiB);
    EXPECT_EQ(recorder.totalBytesWritten, kGiB);
    EXPECT_LT(growth, kMemoryAllowance);
}

namespace {

// A request whose body is a file goes out otherwise than one without: each kind, for the
// tests that hold for both.
URLRequest withBody(URLRequest request, bool fileBody)
{
    // The request is a copy, so the caller's own stays as it was. Without a file body it is handed
    // back unchanged; with one it becomes a PUT of 300000 bytes, a number the tests look for in
    // what the server received.
    if (fileBody) {
        request.httpMethod = "PUT";
        request.httpBodyFile = sparseFile("body.bin", 300000);
    }
    return request;
}

} // namespace

TEST(URLConnectionTest, AServerThatNeverAnswersTimesOut)
{
    // The true in the last field is what makes this server hold back its answer; the other replies
    // here pass false.
    HttpTestServer server([](const HttpTestServer::Request&) { return HttpTestServer::Reply{200, {}, {}, true}; });
    for (const bool fileBody : {false, true}) {
        URLRequest request = withBody(URLRequest(server.url("/slow")), fileBody);
        request.timeoutInterval = std::chrono::milliseconds(300);
        Recorder recorder;
        URLConnection connection(request, &recorder);
        QElapsedTimer clock;
        // Started before the connection, so the measured time includes the whole 300 ms interval
        // and cannot come out shorter because of a late start of the clock.
        clock.start();
        connection.start();
        ASSERT_TRUE(waitUntil([&] { return recorder.ended(); })) << fileBody;
        EXPECT_GE(clock.elapsed(), 300) << fileBody;
        // A timeout comes as a single "fail", with no response before it, whether or not the
        // request has a file body.
        EXPECT_EQ(recorder.events, QStringList({"fail"})) << fileBody;
        EXPECT_EQ(recorder.error->code, URLError::TimedOut) << fileBody;
    }
}

TEST(URLConnectionTest, ConnectionFailuresAreErrors)
{
    quint16 closedPort = 0;
    {
        // Lives only inside this block: it is given a free port, the number is noted, and its
        // destruction leaves that port with nobody listening.
        HttpTestServer server([](const HttpTestServer::Request&) { return ok(""); });
        closedPort = server.port();
    }
    const QUrl closed(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort));
    // The .invalid domain is reserved and has no hosts, so the lookup fails on any properly set up
    // network.
    const QUrl nowhere(QStringLiteral("http://no-such-host.invalid/"));
    const QString missingFile = QDir(testsupport::currentHome()).filePath("missing.bin");
    const struct {
        const char* name;
        URLRequest request;
        URLError::Code code;
    } cases[] = {
        {"closed port", URLRequest(closed), URLError::CannotConnectToHost},
        {"closed port, file body", withBody(URLRequest(closed), true), URLError::CannotConnectToHost},
        {"unknown host, file body", withBody(URLRequest(nowhere), true), URLError::CannotFindHost},
        {"missing file", [&] {
             // The port is closed too, so CannotOpenFile rather than CannotConnectToHost shows
             // that the missing file is what gets reported. withBody has also set httpBodyFile to
             // a file that exists; the pieces set on the next line must still be looked at for
             // this case to fail as expected.
             URLRequest request = withBody(URLRequest(closed), true);
             request.httpBodyPieces = {{"head", {}}, {{}, missingFile}};
             return request;
         }(),
         URLError::CannotOpenFile},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        URLConnection connection(c.request, &recorder);
        connection.start();
        ASSERT_TRUE(waitUntil([&] { return recorder.ended(); })) << c.name;
        EXPECT_EQ(recorder.events, QStringList({"fail"})) << c.name;
        EXPECT_EQ(recorder.error->code, c.code) << c.name;
    }
}

TEST(URLConnectionTest, AChallengeIsAnsweredOnceThenReachesTheDelegateWithTheFailureCount)
{

    struct Answering : Recorder {
        QString password;
        bool cancelSecond = false;
        QList<URLAuthenticationChallenge> challenges;
        URLAuthenticationAnswer connectionDidReceiveAuthenticationChallenge(URLConnection&,
                                                                           const URLAuthenticationChallenge& c) override
        {
            challenges << c;
            // A count of 0 means no answer has been turned down yet, so the password is offered
            // once. Asked again, the delegate gives up in one of two ways: cancel() ends the load
            // with an error, continueWithout() accepts the 401 as the response.
            if (c.previousFailureCount == 0)
                return URLAuthenticationAnswer::use({"ann", password});
            return cancelSecond ? URLAuthenticationAnswer::cancel() : URLAuthenticationAnswer::continueWithout();
        }
    };
    // Take the second row: "wrong" is offered at count 0, the server refuses it, the delegate is
    // asked again at count 1 and goes on without, so two challenges end in the body of the 401. In
    // the third row the second answer cancels, which gives just "fail"; its status 0 means that no
    // response is expected.
    const struct {
        QString password;
        bool cancelSecond;
        int challenges;
        QStringList events;
        int status;
    } cases[] = {
        {"right", false, 1, {"response", "data", "cache?", "finish"}, 200},
        {"wrong", false, 2, {"response", "data", "finish"}, 401},
        {"wrong", true, 2, {"fail"}, 0},
    };
    for (const auto& c : cases) for (const bool fileBody : {false, true}) {
        // Accepts only user "ann" with password "right". A session per case: answers stay in
        // theirs, and a server that happens to take an earlier one's port must not meet them.
        HttpTestServer server([](const HttpTestServer::Request& request) {
            if (request.header("Authorization") == "Basic " + QByteArray("ann:right").toBase64())
                return ok("inside");
            return HttpTestServer::Reply{401, {{"WWW-Authenticate", "Basic realm=\"files\""}}, "denied", false};
        });
        Answering delegate;
        delegate.password = c.password;
        delegate.cancelSecond = c.cancelSecond;
        URLConnection connection(withBody(URLRequest(server.url("/private")), fileBody), &delegate);
        // Has to be in place before start(), or an answer remembered elsewhere could be tried
        // first and the count of challenges would be off.
        connection.setSession(std::make_shared<URLSession>());
        connection.start();
        ASSERT_TRUE(waitUntil([&] { return delegate.ended(); }));
        QStringList events = c.events;
        if (fileBody)
            events.removeAll("cache?"); // only a GET is offered to the cache
        EXPECT_EQ(delegate.events, events) << c.password.toStdString() << c.cancelSecond << fileBody;
        // The first attempt was refused, so the body had to go out again with the credentials. The
        // last request must hold all 300000 bytes, which means the file is read again from its
        // beginning.
        if (fileBody && c.status == 200) {
            EXPECT_EQ(server.requests().last().bodySize, 300000);
        }
        // The loop below indexes the challenges, so their number must be right before it runs. The
        // failure count then has to equal the position: 0 for the first, 1 for the second.
        ASSERT_EQ(delegate.challenges.size(), c.challenges);
        EXPECT_EQ(delegate.challenges[0].realm, "files");
        for (int i = 0; i < c.challenges; ++i)
            EXPECT_EQ(delegate.challenges[i].previousFailureCount, i);
        if (c.status)
            EXPECT_EQ(delegate.response->statusCode, c.status);
        else
            EXPECT_EQ(delegate.error->code, URLError::UserCancelledAuthentication);
    }
}

TEST(URLConnectionTest, CredentialsAnsweredInASessionStayInIt)
{
    HttpTestServer server([](const HttpTestServer::Request& request) {
        if (request.header("Authorization") == "Basic " + QByteArray("ann:right").toBase64())
            return ok("inside");
        return HttpTestServer::Reply{401, {{"WWW-Authenticate", "Basic realm=\"files\""}}, "denied", false};
    });
    struct Answering : Recorder {
        int challenges = 0;
        URLAuthenticationAnswer connectionDidReceiveAuthenticationChallenge(URLConnection&,
                                                                           const URLAuthenticationChallenge&) override
        {
            ++challenges;
            return URLAuthenticationAnswer::use({"ann", "right"});
        }
    };
    // How many challenges reach a load's delegate: none where an earlier answer of the same
    // session is tried first. Loads with a file body go out by another way than loads
    // without; an answer given on either serves both.
    const auto challengesOf = [&](std::shared_ptr<URLSession> session, bool fileBody = false) {
        Answering delegate;
        URLConnection connection(withBody(URLRequest(server.url("/private")), fileBody), &delegate);
        // A null session means setSession is not called, and the load uses whatever session a
        // connection has by default.
        if (session)
            connection.setSession(std::move(session));
        connection.start();
        EXPECT_TRUE(waitUntil([&] { return delegate.ended(); }));
        // Zero challenges alone would also fit a load that was never let in. The body shows that
        // the remembered answer was in fact sent and accepted.
        EXPECT_EQ(delegate.data, "inside");
        if (fileBody) {
            EXPECT_EQ(server.requests().last().bodySize, 300000);
        }
        return delegate.challenges;
    };
    // The order of these calls matters, since each one may leave an answer behind for the next. A
    // new session is asked once and then not again, by either route.
    const auto first = std::make_shared<URLSession>();
    EXPECT_EQ(challengesOf(first), 1);
    EXPECT_EQ(challengesOf(first), 0);
    EXPECT_EQ(challengesOf(first, true), 0);
    EXPECT_EQ(challengesOf(std::make_shared<URLSession>()), 1);
    // Loads without a session of their own share one: the first is asked, the second is not. The
    // new session on the line after must be asked again, so answers kept in the shared one do not
    // leak into others.
    EXPECT_EQ(challengesOf(nullptr), 1);
    EXPECT_EQ(challengesOf(nullptr), 0);
    EXPECT_EQ(challengesOf(std::make_shared<URLSession>()), 1);
    const auto uploadFirst = std::make_shared<URLSession>();
    // The same in the other direction: the answer is first given on a load with a file body and
    // must then serve a plain load.
    EXPECT_EQ(challengesOf(uploadFirst, true), 1);
    EXPECT_EQ(challengesOf(uploadFirst, true), 0);
    EXPECT_EQ(challengesOf(uploadFirst), 0);
}

TEST(URLConnectionTest, TheResponseCarriesTheServersReasonPhrase)
{
    // The body is "gone" and the expected phrase "Not Found", so a body taken for the phrase would
    // be noticed.
    HttpTestServer server([](const HttpTestServer::Request&) { return HttpTestServer::Reply{404, {}, "gone", false}; });
    Recorder recorder;
    URLConnection connection(URLRequest(server.url("/missing")), &recorder);
    connection.start();
    ASSERT_TRUE(waitUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.response->statusCode, 404);
    EXPECT_EQ(recorder.response->reasonPhrase, "Not Found");
}

// The path is /old, a 302 to /private, a 401 there, the answer, then 200. The redirect must not
// count as a refused answer, so the one challenge carries a failure count of 0.
TEST(URLConnectionTest, AChallengeAfterARedirectIsAskedOnce)
{
    HttpTestServer server([](const HttpTestServer::Request& request) {
        if (request.target == "/old")
            return HttpTestServer::Reply{302, {{"Location", "/private"}}, "moved", false};
        if (request.header("Authorization") == "Basic " + QByteArray("ann:right").toBase64())
            return ok("inside");
        return HttpTestServer::Reply{401, {{"WWW-Authenticate", "Basic realm=\"files\""}}, "denied", false};
    });
    struct Answering : Recorder {
        QList<URLAuthenticationChallenge> challenges;
        URLAuthenticationAnswer connectionDidReceiveAuthenticationChallenge(URLConnection&,
                                                                           const URLAuthenticationChallenge& c) override
        {
            challenges << c;
            return URLAuthenticationAnswer::use({"ann", "right"});
        }
    } delegate;
    URLConnection connection(URLRequest(server.url("/old")), &delegate);
    connection.start();
    ASSERT_TRUE(waitUntil([&] { return delegate.ended(); }));
    ASSERT_EQ(delegate.challenges.size(), 1);
    EXPECT_EQ(delegate.challenges[0].previousFailureCount, 0);
    EXPECT_EQ(delegate.response->statusCode, 200);
    EXPECT_EQ(delegate.data, "inside");
}

TEST(URLConnectionTest, NothingIsDeliveredAfterCancelOrOnceTheOwnerIsGone)
{
    // Four mebibytes, 4194304 bytes, so there is plenty left to deliver when the first callback
    // stops the load.
    HttpTestServer server([](const HttpTestServer::Request&) { return ok(QByteArray(4 << 20, 'x')); });

    // Cancelled at once.
    Recorder atOnce;
    URLConnection first(URLRequest(server.url("/a")), &atOnce);
    first.start();
    first.cancel();

    // Cancelled from inside the first callback.
    Recorder inCallback;
    URLConnection second(URLRequest(server.url("/b")), &inCallback);
    // Runs inside the response callback. The rest of the body may already be on its way, yet
    // neither "data" nor "finish" may follow.
    inCallback.onEvent = [&](const QString&) { second.cancel(); };
    second.start();

    // The owner drops the connection inside the first callback.
    Recorder dropping;
    auto third = std::make_unique<URLConnection>(URLRequest(server.url("/c")), &dropping);
    // Destroys the connection while it is still calling the delegate. On return the connection
    // must not touch its own members, nor call the delegate again.
    dropping.onEvent = [&](const QString&) { third.reset(); };
    third->start();

    // Two requests are enough because the first load was cancelled straight after start() and may
    // never reach the server. The empty pointer shows that the third load's callback has run.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() >= 2 && !third; }));
    waitUntil([] { return false; }, std::chrono::milliseconds(500)); // lets anything late arrive
    EXPECT_TRUE(atOnce.events.isEmpty());
    EXPECT_EQ(inCallback.events, QStringList({"response"}));
    EXPECT_EQ(dropping.events, QStringList({"response"}));
}

TEST(URLConnectionTest, RedirectsAskTheDelegateWhichMayChangeOrRefuse)
{
    HttpTestServer server([](const HttpTestServer::Request& request) {
        if (request.target == "/old")
            return HttpTestServer::Reply{302, {{"Location", "/new"}}, "moved", false};
        // Sends back the path without its slash, so the body tells which address was finally
        // fetched.
        return ok(request.target.mid(1));
    });

    struct Redirecting : Recorder {
        std::function<std::optional<URLRequest>(const URLRequest&)> decide;
        QList<std::pair<QUrl, int>> asked;
        // The request passed in is the proposed next one, with the relative Location already
        // resolved to a full address. What is returned decides: a request, changed or not, is
        // sent; nullopt stops there, and the 302 itself with its body "moved" becomes the
        // response.
        std::optional<URLRequest> connectionWillSendRequest(URLConnection&, const URLRequest& request,
                                                            const URLResponse& redirect) override
        {
            asked.append({request.url, redirect.statusCode});
            return decide(request);
        }
    };
    const struct {
        const char* name;
        std::function<std::optional<URLRequest>(const URLRequest&)> decide;
        int status;
        QByteArray body;
    } cases[] = {
        {"follow", [](const URLRequest& r) { return r; }, 200, "new"},
        {"change",
         [&](const URLRequest& r) {
             URLRequest changed = r;
             changed.url = server.url("/elsewhere");
             return std::optional(changed);
         },
         200, "elsewhere"},
        {"refuse", [](const URLRequest&) { return std::nullopt; }, 302, "moved"},
    };
    for (const auto& c : cases) {
        Redirecting delegate;
        // Must be set before start(), because calling an empty std::function throws.
        delegate.decide = c.decide;
        URLConnection connection(URLRequest(server.url("/old")), &delegate);
        connection.start();
        ASSERT_TRUE(waitUntil([&] { return delegate.ended(); })) << c.name;
        ASSERT_EQ(delegate.asked.size(), 1) << c.name;
        EXPECT_EQ(delegate.asked[0].first, server.url("/new")) << c.name;
        EXPECT_EQ(delegate.asked[0].second, 302) << c.name;
        EXPECT_EQ(delegate.events.first(), "response") << c.name;
        EXPECT_EQ(delegate.events.last(), "finish") << c.name;
        EXPECT_EQ(delegate.response->statusCode, c.status) << c.name;
        EXPECT_EQ(delegate.data, c.body) << c.name;
    }
}

TEST(URLConnectionTest, RedirectsGoToWebAddressesOnlyAndCredentialsStayWithTheirServer)
{
    // A server can send a client anywhere: only http and https are followed, and what
    // identifies the user to one server is not handed to another.
    HttpTestServer other([](const HttpTestServer::Request&) { return ok("other"); });
    HttpTestServer server([&](const HttpTestServer::Request& request) {
        // The wanted target travels percent-encoded behind "/to?", so "/to?%2Fhere" is answered
        // with a redirect to "/here". Any other path gets a plain reply, which ends the chain.
        const QByteArray to = request.target.mid(QByteArray("/to?").size());
        if (request.target.startsWith("/to?"))
            return HttpTestServer::Reply{302, {{"Location", QByteArray::fromPercentEncoding(to)}}, "moved", false};
        return ok("same");
    });
    const struct {
        const char* name;
        QByteArray location;
        bool followed;
        bool credentialsKept;
    } cases[] = {
        {"file", "file:///etc/hostname", false, false},
        {"ftp", "ftp://127.0.0.1/x", false, false},
        {"data", "data:text/plain,x", false, false},
        {"same server", "/here", true, true},
        {"another port", other.url("/there").toEncoded(), true, false},
    };
    for (const auto& c : cases) {
        // Both servers live through all the cases and their lists keep growing, so only the
        // difference from this count belongs to the current case.
        const qsizetype before = server.requests().size() + other.requests().size();
        URLRequest request(server.url("/to?" + QString::fromLatin1(c.location.toPercentEncoding())));
        request.setValue("Basic dXNlcjpzZWNyZXQ=", "Authorization");
        request.setValue("session=secret", "Cookie");
        // A header that identifies nobody: it must survive every followed redirect, which shows
        // that headers are dropped selectively and not all at once.
        request.setValue("kept", "X-Other");
        Recorder delegate;
        URLConnection connection(request, &delegate);
        connection.start();
        ASSERT_TRUE(waitUntil([&] { return delegate.ended(); })) << c.name;
        const QList<HttpTestServer::Request> sent = server.requests() + other.requests();
        if (!c.followed) {
            // Unlike a redirect the delegate refuses, one to a forbidden scheme is an error, and
            // the 302 is not handed over as a response. The one extra request is the one that was
            // redirected.
            EXPECT_EQ(delegate.events, QStringList{"fail"}) << c.name;
            EXPECT_EQ(delegate.error->code, URLError::BadURL) << c.name;
            EXPECT_EQ(sent.size(), before + 1) << c.name;
            continue;
        }
        ASSERT_EQ(delegate.events.last(), "finish") << c.name;
        // Where the second request should have arrived depends on the case: back at the first
        // server, or at the other one. A different port is enough to count as a different server.
        const HttpTestServer::Request second = c.credentialsKept ? server.requests().last() : other.requests().last();
        EXPECT_EQ(second.header("X-Other"), "kept") << c.name;
        EXPECT_EQ(!second.header("Authorization").isEmpty(), c.credentialsKept) << c.name;
        EXPECT_EQ(!second.header("Cookie").isEmpty(), c.credentialsKept) << c.name;
    }
}

TEST(URLConnectionTest, CustomMethodsHeadersAndBodiesReachTheServer)
{
    HttpTestServer server([](const HttpTestServer::Request&) {
        return HttpTestServer::Reply{207, {{"Content-Type", "application/xml"}}, "<multistatus/>", false};
    });
    URLRequest request(server.url("/dav/folder/"));
    request.httpMethod = "PROPFIND";
    request.setValue("1", "Depth");
    request.setValue("text/xml", "Content-Type");
    request.setValue("", "X-Empty"); // sent as it is: some services require one set to nothing
    request.httpBody = "<propfind/>";
    Recorder recorder;
    URLConnection connection(request, &recorder);
    connection.start();
    ASSERT_TRUE(waitUntil([&] { return recorder.ended(); }));

    EXPECT_EQ(recorder.response->statusCode, 207);
    EXPECT_EQ(recorder.data, "<multistatus/>");
    const QList<HttpTestServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    const HttpTestServer::Request& got = requests[0];
    EXPECT_EQ(got.method, "PROPFIND");
    EXPECT_EQ(got.target, "/dav/folder/");
    EXPECT_EQ(got.header("Depth"), "1");
    // Through header() an empty value cannot be told from a missing field, so the raw list is
    // searched. Case is ignored because header names may change case on the way.
    EXPECT_TRUE(std::any_of(got.headers.cbegin(), got.headers.cend(),
                            [](const auto& h) { return h.first.compare("X-Empty", Qt::CaseInsensitive) == 0; }))
        << "the field set to nothing is sent";
    EXPECT_EQ(got.body, "<propfind/>");
}

// The frame of a form around a file, sent whole, and again whole after a redirect that keeps
// the method; the whole body is reported sent before the response, which callers take as the
// end of their upload.
TEST(URLConnectionTest, AFileBodyFramedByBytesIsSentWholeAndAgainAfterARedirect)
{
    HttpTestServer server([](const HttpTestServer::Request& request) {
        if (request.target == "/first")
            return HttpTestServer::Reply{307, {{"Location", "/second"}}, {}, false};
        return HttpTestServer::Reply{201, {}, "stored", false};
    });
    const QString path = QDir(testsupport::currentHome()).filePath("part.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The pattern repeats every 251 bytes, which does not line up with buffers sized in powers of
    // two, so a block sent twice, skipped or shifted would change the comparison.
    QByteArray content;
    for (int i = 0; i < 70000; ++i)
        content += char(i % 251);
    file.write(content);
    file.close();

    URLRequest request(server.url("/first"));
    request.httpMethod = "POST";
    const QByteArray head = "--b\r\nhead\r\n\r\n";
    const QByteArray tail = "\r\n--b--\r\n";
    // Each piece is either bytes or a path, with the other half left empty, and they are sent in
    // list order. Here that is 13 bytes of head, 70000 from the file and 9 of tail, 70022
    // together.
    request.httpBodyPieces = {{head, {}}, {{}, path}, {tail, {}}};
    Recorder recorder;
    URLConnection connection(request, &recorder);
    connection.start();
    ASSERT_TRUE(waitUntil([&] { return recorder.ended(); }));

    EXPECT_EQ(recorder.response->statusCode, 201);
    // The 307 makes the body go out twice, but the total must be that of the second send alone:
    // 70022, not 140044 from a count that ran on.
    EXPECT_EQ(recorder.sentAtResponse, head.size() + content.size() + tail.size());
    const QList<HttpTestServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    for (const HttpTestServer::Request& got : requests) {
        EXPECT_EQ(got.method, "POST");
        EXPECT_EQ(got.body, head + content + tail) << got.target.constData();
        // The length is announced for all the pieces together, so it has to be worked out before
        // sending, file size included.
        EXPECT_EQ(got.header("Content-Length").toLongLong(), got.body.size());
    }
}

// The file server is a Python process of its own, so it can answer while this process's main
// thread is blocked.
TEST(URLConnectionTest, TheBlockingFormWorksOnAWorkerThread)
{
    const QString folder = QDir(testsupport::currentHome()).filePath("site");
    QDir().mkpath(folder);
    QFile file(folder + "/page.html");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<p>hi</p>");
    file.close();
    PythonFileServer server(folder);
    ASSERT_NE(server.port(), 0);

    // The outer optional tells whether the worker got as far as storing a result, the expected
    // whether the load succeeded. Both are written by the worker and read only after join(), so
    // they need no lock.
    std::optional<std::expected<std::pair<URLResponse, QByteArray>, URLError>> page, missing;
    std::thread worker([&] {
        page = URLConnection::sendSynchronousRequest(URLRequest(server.url("page.html")));
        missing = URLConnection::sendSynchronousRequest(URLRequest(QUrl(QStringLiteral("http://127.0.0.1:1/"))));
    });
    // The main thread stays blocked: the worker must not need its loop.
    worker.join();

    ASSERT_TRUE(page && page->has_value());
    EXPECT_EQ((*page)->first.statusCode, 200);
    EXPECT_EQ((*page)->first.mimeType, "text/html");
    EXPECT_EQ((*page)->second, "<p>hi</p>");
    ASSERT_TRUE(missing && !missing->has_value());
    EXPECT_EQ(missing->error().code, URLError::CannotConnectToHost);
}

TEST(URLConnectionTest, AnUntrustedCertificateFailsTheLoad)
{
    const QDir home(testsupport::currentHome());
    const QString cert = home.filePath("cert.pem");
    const QString key = home.filePath("key.pem");
    // The certificate is signed by its own key, so no authority vouches for it. -nodes leaves the
    // key unencrypted, which lets the server load it without asking for a passphrase.
    ASSERT_EQ(QProcess::execute(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                                           "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert}),
              0);
    // Port 0 lets the system choose a free port, which the script prints for the test to pick up.
    // -u turns off output buffering; otherwise that line could stay in the buffer while
    // serve_forever runs. The two paths at the end become sys.argv[1] and sys.argv[2].
    PythonFileServer server(QStringList{
        "-u", "-c",
        "import http.server, ssl, sys\n"
        "s = http.server.HTTPServer(('127.0.0.1', 0), http.server.SimpleHTTPRequestHandler)\n"
        "c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
        "c.load_cert_chain(sys.argv[1], sys.argv[2])\n"
        "s.socket = c.wrap_socket(s.socket, server_side=True)\n"
        "print('port', s.server_address[1])\n"
        "s.serve_forever()\n",
        cert, key});
    ASSERT_NE(server.port(), 0);

    Recorder recorder;
    URLConnection connection(URLRequest(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(server.port()))), &recorder);
    connection.start();
    ASSERT_TRUE(waitUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.events, QStringList({"fail"}));
    EXPECT_EQ(recorder.error->code, URLError::SecureConnectionFailed);
}

// Cancelled, or dropped by its owner, from inside a report of the body's progress: the
// upload stops there and nothing more is delivered.
TEST(URLConnectionTest, AnUploadStoppedMidwayDeliversNothingMore)
{
    HttpTestServer server([](const HttpTestServer::Request&) { return HttpTestServer::Reply{201, {}, "stored", false}; });
    URLRequest request(server.url("/upload/large.bin"));
    request.httpMethod = "PUT";
    request.httpBodyFile = sparseFile("large.bin", kGiB);

    struct Stopping : Recorder {
        std::function<void()> stop;
        int progress = 0;
        void connectionDidSendBodyData(URLConnection& c, qint64 written, qint64 total, qint64 expected) override
        {
            // Counted before the stop below, which may destroy the connection; c must not be used
            // after that.
            Recorder::connectionDidSendBodyData(c, written, total, expected);
            ++progress;
            // The member is emptied before the function runs, so a further report cannot stop the
            // load twice or call through a connection that is gone. Such a report would still
            // raise progress and fail the test.
            if (stop)
                std::exchange(stop, nullptr)();
        }
    };
    for (const bool drop : {false, true}) {
        Stopping delegate;
        // Held by pointer so that one of the two rounds can destroy it from inside its own
        // callback.
        auto connection = std::make_unique<URLConnection>(request, &delegate);
        delegate.stop = [&] {
            if (drop)
                connection.reset();
            else
                connection->cancel();
        };
        connection->start();
        // Waits for progress rather than for the end, since a stopped upload records neither
        // "finish" nor "fail".
        ASSERT_TRUE(waitUntil([&] { return delegate.progress > 0; })) << drop;
        waitUntil([] { return false; }, std::chrono::milliseconds(500)); // lets anything late arrive
        EXPECT_EQ(delegate.progress, 1) << drop;
        EXPECT_TRUE(delegate.events.isEmpty()) << drop;
        // The stop must really interrupt the sending: the bytes reported stay below the full
        // gibibyte.
        EXPECT_LT(delegate.bodyBytesSent, kGiB) << drop;
    }
}

// A body read from disk is sent only to a server whose certificate the program trusts: one
// its authorities vouch for, or one added to the trusted ones of this process.
TEST(URLConnectionTest, AFileBodyGoesOnlyToATrustedServer)
{
    std::unique_ptr<HttpTestServer> server;
    QSslCertificate certificate;
    // Fills in both the server and the certificate it presents. The certificate is what gets added
    // to the trusted ones further down.
    ASSERT_TRUE(testsupport::startLoopbackHttps(
        testsupport::currentHome(),
        [](const HttpTestServer::Request&) { return HttpTestServer::Reply{201, {}, "stored", false}; }, server,
        certificate));
    const QString path = sparseFile("body.bin", 100000);
    const auto upload = [&] {
        URLRequest request(server->url("/upload"));
        request.httpMethod = "POST";
        request.httpBodyPieces = {{"head", {}}, {{}, path}};
        Recorder recorder;
        URLConnection connection(request, &recorder);
        connection.start();
        EXPECT_TRUE(waitUntil([&] { return recorder.ended(); }));
        return recorder;
    };
    // Has to come first, while the certificate is still unknown. The empty request list shows that
    // the handshake failed before any of the request, and so any of the file, was sent.
    const Recorder refused = upload();
    EXPECT_EQ(refused.events, QStringList({"fail"}));
    EXPECT_EQ(refused.error->code, URLError::SecureConnectionFailed);
    EXPECT_TRUE(server->requests().isEmpty());

    // The default configuration belongs to the whole process. It is saved here and put back right
    // after the upload, ahead of the ASSERTs, because a failing one leaves the function and would
    // let the added trust spill into later tests.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    const Recorder trusted = upload();
    QSslConfiguration::setDefaultConfiguration(before);
    ASSERT_TRUE(trusted.response);
    EXPECT_EQ(trusted.response->statusCode, 201);
    ASSERT_EQ(server->requests().size(), 1);
    // Four bytes of "head" and the file's 100000.
    EXPECT_EQ(server->requests()[0].bodySize, 4 + 100000);
}
