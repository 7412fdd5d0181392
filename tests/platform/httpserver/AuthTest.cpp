// Password protection: digest challenges, curl --digest, replays and basic authentication.
#include "ServerFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/httpserver/DigestAuth.h"
#include "platform/httpserver/PasswordGuesses.h"
#include "support/EventLoop.h"

#include <QCryptographicHash>

using namespace httptest;
using namespace std::chrono_literals;

namespace {

// Gives its tests a password and one file to ask for, whose contents stay in body for comparison.
class AuthTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        probe.password = "s3cret";
        body = putFile("a.bin", 1000);
    }
    QByteArray body;
};

TEST_F(AuthTest, ARequestWithoutCredentialsGets401WithADigestChallenge)
{
    // Two requests in one go: the second is answered only if the first 401 left the connection
    // open, and the Content-Length of 0 tells the client where that answer ends.
    const RawReply reply = rawRequest("GET /a.bin HTTP/1.1\r\n\r\nGET /a.bin HTTP/1.1\r\n\r\n");
    const QByteArray head = headOf(reply.bytes);
    EXPECT_TRUE(head.startsWith("HTTP/1.1 401 "));
    EXPECT_EQ(headerValue(head, "Content-Length"), "0");
    const auto challenge = headerValue(head, "WWW-Authenticate");
    EXPECT_TRUE(challenge.startsWith("Digest ")) << challenge.constData();
    EXPECT_TRUE(challenge.contains("qop=\"auth\""));
    EXPECT_TRUE(challenge.contains("nonce=\""));
    EXPECT_EQ(answerCount(reply.bytes), 2) << "a 401 keeps the connection" << reply.bytes.constData();
    EXPECT_FALSE(reply.bytes.contains(body));
}

TEST_F(AuthTest, CurlWithTheRightPasswordGetsThroughAndAWrongOneDoesNot)
{
    struct Case {
        QStringList args;
        QByteArray status;
    } cases[] = {
        {{"--digest", "-u", "anyone:s3cret"}, "200"},
        {{"--digest", "-u", "anyone:wrong"}, "401"},
        {{"--basic", "-u", "anyone:s3cret"}, "401"}, // the password never goes in the clear
        {{}, "401"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // curl prints the body, then a newline and the status from -w, so one output shows both
        // whether the file came through and with which code.
        const ToolRun r = curl(c.args + QStringList{"-w", "\n%{http_code}", url("/a.bin")});
        EXPECT_TRUE(r.out.endsWith("\n" + c.status));
        EXPECT_EQ(r.out.startsWith(body), c.status == "200");
    }
    // Uploads too.
    probe.chunks.clear();
    const ToolRun post = curl({"--digest", "-u", "u:s3cret", "--data-binary", "upload", "-o", "/dev/null", "-w",
                               "%{http_code}", url("/a.bin")});
    EXPECT_EQ(post.out, "200");
    // curl asks first without an answer to the challenge and then again with one; exactly one copy
    // of the data means that the refused attempt delivered nothing.
    EXPECT_EQ(probe.chunks.join(), "upload");
}

TEST_F(AuthTest, AnUploadWithoutCredentialsIsNotTakenAndTheConnectionCloses)
{
    // Unlike a refused GET, this request has a body. Closing spares the server from reading it,
    // and keeps those six bytes from being taken for the next request.
    const RawReply reply = rawRequest("POST /a.bin HTTP/1.1\r\nContent-Length: 6\r\n\r\nupload", 10);
    EXPECT_TRUE(reply.bytes.startsWith("HTTP/1.1 401 "));
    EXPECT_TRUE(reply.closed);
    EXPECT_TRUE(probe.chunks.isEmpty());
}

// The digest is put together by hand because an ordinary client would raise the count for a second
// request. Both sends carry the same nonce and nc=00000001, so the first gets 200 and uses up that
// count, and the second gets 401 although the password behind it is right.
TEST_F(AuthTest, ACapturedAnswerCannotBeReplayed)
{
    // Answers the challenge once, then sends the same Authorization again on a new connection.
    const QString script = QStringLiteral(R"py(
import hashlib, http.client, re, sys
port = int(sys.argv[1])
def md5(s): return hashlib.md5(s.encode()).hexdigest()
c = http.client.HTTPConnection("127.0.0.1", port)
c.request("GET", "/a.bin"); r = c.getresponse(); r.read()
ch = r.getheader("WWW-Authenticate")
realm = re.search(r'realm="([^"]*)"', ch).group(1)
nonce = re.search(r'nonce="([^"]*)"', ch).group(1)
ha1 = md5("u:%s:%s" % (realm, sys.argv[2])); ha2 = md5("GET:/a.bin")
resp = md5("%s:%s:00000001:abc:auth:%s" % (ha1, nonce, ha2))
auth = 'Digest username="u", realm="%s", nonce="%s", uri="/a.bin", qop=auth, nc=00000001, cnonce="abc", response="%s"' % (realm, nonce, resp)
for _ in range(2):
    c = http.client.HTTPConnection("127.0.0.1", port)
    c.request("GET", "/a.bin", headers={"Authorization": auth}); r = c.getresponse(); r.read()
    print(r.status)
)py");
    const ToolRun r = python(script, {QString::number(server.port()), "s3cret"});
    EXPECT_EQ(r.out, "200\n401\n") << r.err.constData();
}

TEST_F(AuthTest, BasicAuthenticationWhenTheConnectionAsksForIt)
{
    // With digest off, the server offers Basic and accepts the kind of curl call that it turns
    // down with a 401 when digest is on.
    probe.digest = false;
    const RawReply challenge = rawRequest("GET /a.bin HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(headerValue(headOf(challenge.bytes), "WWW-Authenticate").startsWith("Basic realm="));
    EXPECT_EQ(curl({"--basic", "-u", "u:s3cret", "-w", "%{http_code}", "-o", "/dev/null", url("/a.bin")}).out, "200");
    EXPECT_EQ(curl({"--basic", "-u", "u:nope", "-w", "%{http_code}", "-o", "/dev/null", url("/a.bin")}).out, "401");
}

// Lower-case hex and not the 16 raw bytes, because digest authentication hashes the hex text of
// the inner hashes.
QByteArray md5(const QByteArray& s) { return QCryptographicHash::hash(s, QCryptographicHash::Md5).toHex(); }

// One request on a connection of its own, and its answer.
class Exchange {
public:
    Exchange(std::unique_ptr<QTcpSocket> socket, const QByteArray& request) : socket_(std::move(socket))
    {
        socket_->write(request);
    }
    // The head, once the whole of it is in; empty until then.
    QByteArray head()
    {
        got_ += socket_->readAll();
        return got_.contains("\r\n\r\n") ? headOf(got_) : QByteArray();
    }
    QByteArray waitForHead()
    {
        // If the wait gives up, head() is still empty, and the caller's check of the status line
        // fails.
        testsupport::waitUntil([&] { return !head().isEmpty(); });
        return head();
    }
    bool closed() const { return socket_->state() == QAbstractSocket::UnconnectedState; }

private:
    std::unique_ptr<QTcpSocket> socket_;
    QByteArray got_;
};

TEST_F(AuthTest, WrongPasswordsAreAnsweredEverMoreSlowlyThenLockTheAddressOut)
{
    // Time moves only when the test advances it, so minutes of delay are checked without waiting
    // for them.
    foundation::ManualClock clock;
    restartWith(clock);
    // Asking without credentials is how every client starts, and costs nothing.
    QByteArray nonce;
    // Eight is more than the five wrong answers that lock an address out, so a server that counted
    // these would fail the checks below. The last nonce is kept for the later requests.
    for (int i = 0; i < 8; ++i) {
        Exchange first(connectFrom("127.0.0.2"), "GET /a.bin HTTP/1.1\r\n\r\n");
        const QByteArray head = first.waitForHead();
        ASSERT_TRUE(head.startsWith("HTTP/1.1 401 ")) << head.constData();
        nonce = httpserver::digestParameters(headerValue(head, "WWW-Authenticate")).value("nonce");
    }
    // Shared by all the requests built here, so that none is refused as a replay. The eight stale
    // ones use up 1 to 8, the first guess sends 00000009 and the second 0000000a; gaps in the
    // count are allowed.
    int count = 0;
    const auto request = [&](const QByteArray& password, const QByteArray& withNonce) {
        const QByteArray nc = QByteArray::number(++count, 16).rightJustified(8, '0');
        const QByteArray ha1 = md5("u:Tessadrive:" + password);
        const QByteArray response = md5(ha1 + ':' + withNonce + ':' + nc + ":c:auth:" + md5("GET:/a.bin"));
        return "GET /a.bin HTTP/1.1\r\nAuthorization: Digest username=\"u\", realm=\"Tessadrive\", nonce=\"" + withNonce
            + "\", uri=\"/a.bin\", qop=auth, nc=" + nc + ", cnonce=\"c\", response=\"" + response + "\"\r\n\r\n";
    };
    // Nor does the right answer to a nonce that is no longer ours.
    for (int i = 0; i < 8; ++i) {
        Exchange stale(connectFrom("127.0.0.2"), request("s3cret", "0123456789abcdef"));
        EXPECT_TRUE(headerValue(stale.waitForHead(), "WWW-Authenticate").endsWith("stale=true"));
    }

    // Wrong answers, each on a connection of its own, are held back 1, 2, 4 and 8 seconds.
    for (const auto held : {1000ms, 2000ms, 4000ms, 8000ms}) {
        SCOPED_TRACE(held.count());
        Exchange guess(connectFrom("127.0.0.2"), request("guess", nonce));
        // The request is only queued in the socket until the event loop runs. The server has to
        // receive it before the clock moves; otherwise the hold would start at the later time and
        // the answer would miss the check below.
        testsupport::processEvents();
        clock.advance(held - 1ms);
        testsupport::processEvents();
        EXPECT_TRUE(guess.head().isEmpty());
        clock.advance(1ms);
        EXPECT_TRUE(guess.waitForHead().startsWith("HTTP/1.1 401 "));
    }
    // The fifth locks the address out at once; meanwhile nothing it sends is checked.
    Exchange fifth(connectFrom("127.0.0.2"), request("guess", nonce));
    const QByteArray locked = fifth.waitForHead();
    EXPECT_TRUE(locked.startsWith("HTTP/1.1 429 ")) << locked.constData();
    EXPECT_EQ(headerValue(locked, "Retry-After"), "120");
    EXPECT_TRUE(testsupport::waitUntil([&] { return fifth.closed(); }));
    clock.advance(60s);
    // Half of the 120 seconds is over. Even the right password gets 429, and Retry-After gives the
    // time left, not the full term.
    Exchange right(connectFrom("127.0.0.2"), request("s3cret", nonce));
    EXPECT_TRUE(right.waitForHead().startsWith("HTTP/1.1 429 "));
    EXPECT_EQ(headerValue(right.head(), "Retry-After"), "60");
    Exchange other(connectFrom("127.0.0.3"), request("s3cret", nonce));
    EXPECT_TRUE(other.waitForHead().startsWith("HTTP/1.1 200 ")) << "another address is not locked out";

    // Once it is over, the right password gets in and wipes the slate clean.
    clock.advance(60s);
    Exchange after(connectFrom("127.0.0.2"), request("s3cret", nonce));
    EXPECT_TRUE(after.waitForHead().startsWith("HTTP/1.1 200 "));
    Exchange again(connectFrom("127.0.0.2"), request("guess", nonce));
    testsupport::processEvents();
    clock.advance(1s);
    EXPECT_TRUE(again.waitForHead().startsWith("HTTP/1.1 401 "));
}

TEST(PasswordGuessesTest, LockOutsGrowUntilARightAnswerPerAddress)
{
    foundation::ManualClock clock;
    httpserver::PasswordGuesses guesses(clock);
    const QHostAddress a("192.168.1.20");
    const QHostAddress mapped("::ffff:192.168.1.20");
    const QHostAddress b("fe80::1%lo");
    const auto fail = [&](const QHostAddress& who, int times) {
        std::chrono::milliseconds last{};
        for (int i = 0; i < times; ++i)
            last = guesses.failed(httpserver::clientKey(who));
        return last;
    };
    EXPECT_EQ(fail(a, 4), 8000ms);
    EXPECT_EQ(guesses.lockedFor(a), 0s);
    // The fifth failure is held for 0 ms because the lock-out takes the place of the delay.
    // clientKey() turns the mapped address into the same key as a, so this one adds to the four
    // before it.
    EXPECT_EQ(fail(mapped, 1), 0ms) << "the same client seen through a dual-stack socket";
    EXPECT_EQ(guesses.lockedFor(a), 120s);
    EXPECT_EQ(guesses.lockedFor(httpserver::clientKey(b)), 0s);
    // Each lock-out in a row lasts twice as long as the one before, up to an hour.
    for (const auto lockout : {240s, 480s, 960s, 1920s, 3600s, 3600s}) {
        // Moving on by exactly the time left must end the lock-out. The terms double until 1920
        // would become 3840, which the cap cuts to 3600.
        clock.advance(guesses.lockedFor(a));
        EXPECT_EQ(guesses.lockedFor(a), 0s);
        // This check also records the first of the five wrong answers; the next line adds the
        // other four.
        EXPECT_EQ(fail(a, 1), 1000ms) << "the count starts again after a lock-out";
        fail(a, 4);
        EXPECT_EQ(guesses.lockedFor(a), lockout);
    }
    clock.advance(3600s);
    // A right answer forgets the earlier lock-outs too, so five new failures bring 120 seconds and
    // not another hour.
    guesses.succeeded(a);
    fail(a, 5);
    EXPECT_EQ(guesses.lockedFor(a), 120s);
}

// The uri is both hashed and named in the header, so the header agrees with itself even when a
// test checks it against another target.
QByteArray answer(const QByteArray& nonce, const QByteArray& nc, const QByteArray& password, const QByteArray& uri = "/x")
{
    const QByteArray response =
        md5(md5("u:r:" + password) + ':' + nonce + ':' + nc + ":c:auth:" + md5("GET:" + uri));
    return "Digest username=\"u\", realm=\"r\", nonce=\"" + nonce + "\", uri=\"" + uri + "\", qop=auth, nc=" + nc
        + ", cnonce=\"c\", response=\"" + response + '"';
}

TEST(DigestAuthTest, NoncesAreTheServersOwnCountOnlyUpwardsAndExpire)
{
    foundation::ManualClock clock;
    httpserver::DigestAuth auth(clock);
    const auto password = [](const QString&) { return QStringLiteral("pw"); };
    const QByteArray nonce = httpserver::digestParameters(auth.challenge("r", false)).value("nonce");
    using R = httpserver::DigestAuth::Result;
    const auto check = [&](const QByteArray& header, const QByteArray& target = "/x") {
        return auth.check(header, "GET", target, "r", password);
    };
    EXPECT_EQ(check(answer(nonce, "00000001", "pw")), R::Granted);
    EXPECT_EQ(check(answer(nonce, "00000001", "pw")), R::Refused) << "a count seen before";
    // Skipping 2 is fine; a count just has to be higher than the last one accepted.
    EXPECT_EQ(check(answer(nonce, "00000003", "pw")), R::Granted);
    EXPECT_EQ(check(answer(nonce, "00000004", "pw"), "/other"), R::Refused) << "for another target";
    // Kept apart from Refused, so that a caller can count just the real guesses at the password.
    EXPECT_EQ(check(answer(nonce, "00000005", "wrong")), R::Wrong) << "a guess, unlike the refusals above";
    EXPECT_EQ(check(answer("madeup", "00000001", "pw")), R::Stale);
    // Nothing has moved the clock before, so the nonce is now 301 seconds old. A right answer to
    // it gives Stale, which invites a retry with a new nonce.
    clock.advance(301s);
    EXPECT_EQ(check(answer(nonce, "00000006", "pw")), R::Stale);
    EXPECT_TRUE(auth.challenge("r", true).endsWith(", stale=true"));
}

} // namespace
