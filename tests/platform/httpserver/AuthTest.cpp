// Password protection: digest challenges, curl --digest, replays and basic authentication.
#include "ServerFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/httpserver/DigestAuth.h"

#include <QCryptographicHash>

using namespace httptest;
using namespace std::chrono_literals;

namespace {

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
        const ToolRun r = curl(c.args + QStringList{"-w", "\n%{http_code}", url("/a.bin")});
        EXPECT_TRUE(r.out.endsWith("\n" + c.status));
        EXPECT_EQ(r.out.startsWith(body), c.status == "200");
    }
    // Uploads too.
    probe.chunks.clear();
    const ToolRun post = curl({"--digest", "-u", "u:s3cret", "--data-binary", "upload", "-o", "/dev/null", "-w",
                               "%{http_code}", url("/a.bin")});
    EXPECT_EQ(post.out, "200");
    EXPECT_EQ(probe.chunks.join(), "upload");
}

TEST_F(AuthTest, AnUploadWithoutCredentialsIsNotTakenAndTheConnectionCloses)
{
    const RawReply reply = rawRequest("POST /a.bin HTTP/1.1\r\nContent-Length: 6\r\n\r\nupload", 10);
    EXPECT_TRUE(reply.bytes.startsWith("HTTP/1.1 401 "));
    EXPECT_TRUE(reply.closed);
    EXPECT_TRUE(probe.chunks.isEmpty());
}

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
    probe.digest = false;
    const RawReply challenge = rawRequest("GET /a.bin HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(headerValue(headOf(challenge.bytes), "WWW-Authenticate").startsWith("Basic realm="));
    EXPECT_EQ(curl({"--basic", "-u", "u:s3cret", "-w", "%{http_code}", "-o", "/dev/null", url("/a.bin")}).out, "200");
    EXPECT_EQ(curl({"--basic", "-u", "u:nope", "-w", "%{http_code}", "-o", "/dev/null", url("/a.bin")}).out, "401");
}

QByteArray md5(const QByteArray& s) { return QCryptographicHash::hash(s, QCryptographicHash::Md5).toHex(); }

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
    EXPECT_EQ(check(answer(nonce, "00000003", "pw")), R::Granted);
    EXPECT_EQ(check(answer(nonce, "00000004", "pw"), "/other"), R::Refused) << "for another target";
    EXPECT_EQ(check(answer(nonce, "00000005", "wrong")), R::Refused);
    EXPECT_EQ(check(answer("madeup", "00000001", "pw")), R::Stale);
    clock.advance(301s);
    EXPECT_EQ(check(answer(nonce, "00000006", "pw")), R::Stale);
    EXPECT_TRUE(auth.challenge("r", true).endsWith(", stale=true"));
}

} // namespace
