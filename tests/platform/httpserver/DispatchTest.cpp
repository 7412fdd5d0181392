// What the server answers each kind of request, checked with curl, python3 and raw sockets.
#include "ServerFixture.h"
#include "platform/httpserver/ByteRanges.h"
#include "support/EventLoop.h"

using namespace httptest;

namespace {

// Sends requests to the fixture's server and compares what comes back: status line, headers, body
// bytes and whether the connection is still open. Tests first put files under root for the targets
// to name, then send through rawRequest, curl or a Python script. Many of them pipeline a second
// request behind the one under test, so that answerCount shows whether the server read on or
// stopped there. POST tests also use the fixture's probe, which decides whether an upload is
// accepted and records the chunks the hook received, so it has to be set before the request goes
// out.
class DispatchTest : public ServerTest {};

TEST_F(DispatchTest, GetAnswersTheFileWithItsLengthAndNoContentType)
{
    const QByteArray bytes = putFile("a.bin", 300000);
    const RawReply reply = rawRequest("GET /a.bin HTTP/1.1\r\nHost: x\r\n\r\n");
    const QByteArray head = headOf(reply.bytes);
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(headerValue(head, "Content-Length"), "300000");
    EXPECT_EQ(headerValue(head, "Accept-Ranges"), "bytes");
    EXPECT_FALSE(headerValue(head, "Date").isEmpty());
    // Null, not merely empty: the header has to be absent altogether.
    EXPECT_TRUE(headerValue(head, "Content-Type").isNull());
    // The body begins two bytes after the head, because headOf leaves out the CRLF of the blank
    // line. The same + 2 recurs wherever a body or a following answer is cut out.
    EXPECT_EQ(reply.bytes.mid(head.size() + 2), bytes);
    EXPECT_FALSE(reply.closed) << "a 200 answer keeps the connection";
}

TEST_F(DispatchTest, MethodsOutsideTheFiveGet405AndTheConnectionCloses)
{
    putFile("a.bin", 10);
    // The lower-case "get" belongs here because HTTP method names are case-sensitive.
    for (const QByteArray method : {"DELETE", "PUT", "PATCH", "FOO", "get"}) {
        SCOPED_TRACE(method.constData());
        // The declared body is the three bytes "abc" and a valid GET follows it directly. A count
        // of one answer shows that the server drops that GET instead of resuming after the
        // refusal.
        const RawReply reply =
            rawRequest(method + " /a.bin HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabcGET /a.bin HTTP/1.1\r\n\r\n", 10);
        EXPECT_TRUE(reply.bytes.startsWith("HTTP/1.1 405 "));
        EXPECT_EQ(headerValue(headOf(reply.bytes), "Content-Length"), "0");
        EXPECT_EQ(answerCount(reply.bytes), 1);
        EXPECT_TRUE(reply.closed);
    }
    // curl sees the same.
    const ToolRun put = curl({"-X", "PUT", "--data", "x", "-o", "/dev/null", "-w", "%{http_code}", url("/a.bin")});
    EXPECT_EQ(put.out, "405");
}

TEST_F(DispatchTest, OtherHttpVersionsGet505AndTheConnectionStays)
{
    putFile("a.bin", 10);
    for (const QByteArray version : {"HTTP/1.0", "HTTP/2.0", "HTTP/0.9"}) {
        SCOPED_TRACE(version.constData());
        // Only the first request has the wrong version. Neither carries a body, so the blank line
        // marks where the next request starts and the server can refuse one and still answer the
        // other.
        const RawReply reply = rawRequest("GET /a.bin " + version + "\r\n\r\nGET /a.bin HTTP/1.1\r\n\r\n");
        EXPECT_TRUE(reply.bytes.startsWith("HTTP/1.1 505 "));
        EXPECT_EQ(headerValue(headOf(reply.bytes), "Content-Length"), "0");
        EXPECT_EQ(answerCount(reply.bytes), 2) << "the next request on the connection is answered";
        EXPECT_FALSE(reply.closed);
    }
    EXPECT_EQ(curl({"--http1.0", "-o", "/dev/null", "-w", "%{http_code}", url("/a.bin")}).out, "505");
}

TEST_F(DispatchTest, NothingToAnswerGets404AndTheConnectionStays)
{
    putFile("empty.txt", 0);
    // Puts a real file outside root, so the two targets that climb out, plain and percent-encoded,
    // name something that exists. A 404 for them then means the path was refused, not that there
    // was nothing to find.
    putFile("../outside.txt", 10);
    QDir(root).mkdir("folder");
    for (const QByteArray target : {"/empty.txt", "/missing", "/folder", "/../outside.txt", "/%2e%2e/outside.txt"}) {
        SCOPED_TRACE(target.constData());
        // The HEAD for the same target must be answered too, so a 404 leaves the connection
        // usable. An empty file and a folder count as nothing to answer, just like a missing name.
        const RawReply reply = rawRequest("GET " + target + " HTTP/1.1\r\n\r\nHEAD " + target + " HTTP/1.1\r\n\r\n");
        EXPECT_TRUE(reply.bytes.startsWith("HTTP/1.1 404 "));
        EXPECT_EQ(headerValue(headOf(reply.bytes), "Content-Length"), "0");
        EXPECT_EQ(answerCount(reply.bytes), 2);
        EXPECT_FALSE(reply.closed);
    }
}

TEST_F(DispatchTest, ARequestThatSaysConnectionCloseIsAnsweredAndTheConnectionClosed)
{
    putFile("a.bin", 10);
    // The close request has to be honoured whatever the outcome: a file, a HEAD, a 404, a 505 for
    // the old version and a POST with a body. The HEAD case also needs the header name matched
    // without regard to case and "Close" found as the second item of a list.
    for (const QByteArray request : {"GET /a.bin HTTP/1.1\r\nConnection: close\r\n\r\n",
                                     "HEAD /a.bin HTTP/1.1\r\nconnection: Keep-Alive, Close\r\n\r\n",
                                     "GET /missing HTTP/1.1\r\nConnection: close\r\n\r\n",
                                     "GET /a.bin HTTP/1.0\r\nConnection: close\r\n\r\n",
                                     "POST /a.bin HTTP/1.1\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi"}) {
        SCOPED_TRACE(request.constData());
        // The request after it is never answered.
        auto client = connectFrom("127.0.0.1");
        client->write(request + "GET /a.bin HTTP/1.1\r\n\r\n");
        QByteArray reply;
        // Reads inside the condition because the answer may come in over several turns of the
        // event loop. The wait ends on the disconnect, not on the first bytes, so a second answer
        // would be collected as well.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            reply += client->readAll();
            return client->state() == QAbstractSocket::UnconnectedState;
        }, std::chrono::seconds(20)));
        // Takes whatever is still buffered after the disconnect, so that the count covers all that
        // arrived.
        reply += client->readAll();
        EXPECT_EQ(answerCount(reply), 1) << reply.constData();
        EXPECT_EQ(headerValue(headOf(reply), "Connection"), "close");
    }
}

TEST_F(DispatchTest, HeadGivesTheLengthAndNoBody)
{
    putFile("a.bin", 5000);
    // Were a body written after the head, the second answer would not start right after it.
    const RawReply reply = rawRequest("HEAD /a.bin HTTP/1.1\r\n\r\nGET /missing HTTP/1.1\r\n\r\n");
    const QByteArray head = headOf(reply.bytes);
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200 "));
    EXPECT_EQ(headerValue(head, "Content-Length"), "5000");
    // With no body, the second answer's status line starts where the 5000 bytes would have been.
    EXPECT_TRUE(reply.bytes.mid(head.size() + 2).startsWith("HTTP/1.1 404 "));
}

TEST_F(DispatchTest, PipelinedRequestsAreAnsweredInOrder)
{
    const QByteArray a = putFile("a.bin", 200000);
    const QByteArray b = putFile("b.bin", 7);
    const RawReply reply = rawRequest("GET /a.bin HTTP/1.1\r\n\r\nGET /b.bin HTTP/1.1\r\n\r\nGET /a.bin HTTP/1.1\r\n\r\n");
    const QByteArray first = headOf(reply.bytes);
    EXPECT_EQ(reply.bytes.mid(first.size() + 2, a.size()), a);
    // Drops the first answer whole, its head, the blank line and 200000 body bytes, so that rest
    // starts with the head for b.bin. Finding the seven bytes of b.bin there proves the order; the
    // third answer is only counted.
    const QByteArray rest = reply.bytes.mid(first.size() + 2 + a.size());
    EXPECT_EQ(rest.mid(headOf(rest).size() + 2, b.size()), b);
    EXPECT_EQ(answerCount(reply.bytes), 3);
}

TEST_F(DispatchTest, OneRangeGets206WithThoseBytes)
{
    const QByteArray bytes = putFile("a.bin", 1000);
    // "-D -" makes curl write the response head to its standard output ahead of the body, so r.out
    // can be taken apart like a raw reply.
    const ToolRun r = curl({"-r", "0-99", "-D", "-", url("/a.bin")});
    const QByteArray head = headOf(r.out);
    EXPECT_TRUE(head.startsWith("HTTP/1.1 206 "));
    EXPECT_EQ(headerValue(head, "Content-Range"), "bytes 0-99/1000");
    EXPECT_EQ(r.out.mid(head.size() + 2), bytes.left(100));
}

// Runs the whole table through one Python process and compares its output line by line. Ranges are
// sorted, then joined where they touch or overlap: 20-29,0-9,10-14,12-19 becomes
// 0-9,10-14,12-19,20-29 and ends as the single range 0-29, 30 bytes. A single result is sent as a
// plain 206, several as multipart. A header that is malformed or leaves too many ranges is ignored
// and gets the whole file with 200, while well-formed ranges that select no byte get 416.
TEST_F(DispatchTest, RangesAreMergedInFileOrderAndTooManyOrNoneInTheFileAreNotServed)
{
    // `count` small pieces apart from each other.
    const auto pieces = [](int count) {
        // pieces(3) gives "bytes=0-1,10-11,20-21". The eight unused bytes between neighbours keep
        // them from being merged, so the number of ranges stays equal to count.
        QByteArrayList list;
        for (int i = 0; i < count; ++i)
            list.append(QByteArray::number(i * 10) + '-' + QByteArray::number(i * 10 + 1));
        return "bytes=" + list.join(',');
    };
    // 20000 open ranges that all merge into 0-999. They are served with 206 although the list is
    // far longer than maxByteRanges, so the limit applies to what is left after merging, not to
    // what was listed.
    QByteArrayList manyStarts;
    for (int i = 0; i < 20000; ++i)
        manyStarts.append("0-");
    struct Case {
        QByteArray range;
        int status;
        QByteArray contentRange; // of the answer, or of each part of a multipart one
        int count;               // bytes of the body, or parts of a multipart one
    } cases[] = {
        {"bytes=-100", 206, "bytes 900-999/1000", 100},
        {"bytes=990-5000", 206, "bytes 990-999/1000", 10},
        {"bytes=500-", 206, "bytes 500-999/1000", 500},
        {"bytes=" + manyStarts.join(','), 206, "bytes 0-999/1000", 1000},
        {"bytes=20-29,0-9,10-14,12-19", 206, "bytes 0-29/1000", 30}, // adjacent and overlapping
        {"bytes=-5,100-199,0-9,150-250", 206, "bytes 0-9/1000 bytes 100-250/1000 bytes 995-999/1000", 3},
        {pieces(httpserver::maxByteRanges), 206, {}, int(httpserver::maxByteRanges)},
        {pieces(httpserver::maxByteRanges + 1), 200, {}, 1000},
        {"bytes=1000-", 416, "bytes */1000", 0},              // starts past the end
        {"bytes=2000-3000,1000-", 416, "bytes */1000", 0},
        {"bytes=-0", 416, "bytes */1000", 0},                 // asks for nothing
        {"bytes=9-3", 200, {}, 1000},                         // backwards
        {"bytes=x-3", 200, {}, 1000},                         // not a number
        {"lines=1-2", 200, {}, 1000},                         // another unit
    };
    putFile("a.bin", 1000);
    // One request a line of input, on a connection of its own; one line of output for each.
    const QString script = QStringLiteral(R"py(
import email, http.client, sys
for header in sys.stdin.read().split("\n"):
    c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]))
    c.request("GET", "/a.bin", headers={"Range": header})
    r = c.getresponse()
    body = r.read()
    assert int(r.getheader("Content-Length")) == len(body)
    ranges = r.getheader("Content-Range", "")
    if r.getheader("Content-Type", "").startswith("multipart/byteranges"):
        m = email.message_from_bytes(b"Content-Type: " + r.getheader("Content-Type").encode() + b"\r\n\r\n" + body)
        ranges = " ".join(part["Content-Range"] for part in m.get_payload())
        print(r.status, len(m.get_payload()), ranges)
    else:
        print(r.status, len(body), ranges)
)py");
    QByteArrayList headers;
    for (const Case& c : cases)
        headers.append(c.range);
    // The headers are joined without a trailing newline, because the script splits on newlines and
    // would send one more request for an empty last line.
    const ToolRun r = python(script, {QString::number(server.port())}, headers.join('\n'));
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    // Must stop the test on a mismatch, since the loop below indexes lines by case. A failed
    // assert in the script ends it early and leaves fewer lines; its traceback is then in r.err.
    ASSERT_EQ(lines.size(), qsizetype(std::size(cases))) << r.err.constData();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Cut to 60 characters because the header with 20000 ranges is 60005 characters long.
        SCOPED_TRACE(c.range.left(60).constData());
        const QList<QByteArray> fields = lines[qsizetype(i)].trimmed().split(' ');
        ASSERT_GE(fields.size(), 2);
        EXPECT_EQ(fields[0].toInt(), c.status);
        EXPECT_EQ(fields[1].toInt(), c.count);
        // An empty contentRange means the value is not compared. Otherwise the fields from the
        // third on are joined again, because splitting at spaces also broke up each "bytes
        // 0-9/1000".
        if (!c.contentRange.isEmpty()) {
            EXPECT_EQ(fields.mid(2).join(' ').toStdString(), c.contentRange.toStdString());
        }
    }
}

TEST_F(DispatchTest, SeveralRangesComeAsMultipartByteRangesThatAMailParserReads)
{
    const QByteArray bytes = putFile("a.bin", 400000);
    // The mail parser learns the boundary from a Content-Type header, so the script puts the
    // response's own in front of the body. It then compares each part with the slice of the file
    // that the part's Content-Range names; last is inclusive, hence the + 1.
    const QString script = QStringLiteral(R"py(
import email, http.client, sys
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]))
c.request("GET", "/a.bin", headers={"Range": "bytes=0-9,200000-299999,-5"})
r = c.getresponse()
body = r.read()
assert r.status == 206, r.status
assert int(r.getheader("Content-Length")) == len(body)
m = email.message_from_bytes(b"Content-Type: " + r.getheader("Content-Type").encode() + b"\r\n\r\n" + body)
assert m.is_multipart() and m.get_content_type() == "multipart/byteranges"
data = open(sys.argv[2], "rb").read()
for part in m.get_payload():
    first, last = part["Content-Range"].split(" ")[1].split("/")[0].split("-")
    assert part.get_payload(decode=True) == data[int(first):int(last) + 1], part["Content-Range"]
    print(part["Content-Range"])
)py");
    const ToolRun r = python(script, {QString::number(server.port()), QDir(root).filePath("a.bin")});
    // A failed assert makes Python exit with a non-zero code, so this covers the checks inside the
    // script.
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // The suffix range -5 of 400000 bytes comes out as 399995-399999.
    EXPECT_EQ(r.out, "bytes 0-9/400000\nbytes 200000-299999/400000\nbytes 399995-399999/400000\n");
    EXPECT_EQ(bytes.size(), 400000);
}

TEST_F(DispatchTest, PostBodiesReachTheHookInChunksOf32768)
{
    putFile("a.bin", 10);
    // The pattern repeats every 253 bytes, which does not divide 32768: the second chunk starts
    // with value 131, not 0. Chunks that were swapped or repeated would therefore not join up to
    // the same body.
    QByteArray body(100000, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i % 253);
    const ToolRun post =
        run("curl", {"-s", "--data-binary", "@-", "-o", "/dev/null", "-w", "%{http_code}", url("/a.bin")}, body);
    EXPECT_EQ(post.out, "200") << "the dispatch answers once the whole body is in";
    QList<qsizetype> sizes;
    QByteArray joined;
    for (const QByteArray& chunk : probe.chunks) {
        sizes.append(chunk.size());
        joined += chunk;
    }
    // Three full chunks make 98304 bytes, which leaves 1696 for the last one.
    EXPECT_EQ(sizes, (QList<qsizetype>{32768, 32768, 32768, 1696}));
    EXPECT_EQ(joined, body);
}

TEST_F(DispatchTest, PostsWithoutAUsableLengthOrRefusedGetAnErrorAndTheConnectionCloses)
{
    // In the first three cases the server cannot tell from a Content-Length where the body ends,
    // so it cannot find the next request either and has to close. In the last the length is fine,
    // but the hook turns the upload down.
    struct Case {
        QByteArray request;
        bool accept;
        QByteArray status;
    } cases[] = {
        {"POST /a HTTP/1.1\r\n\r\n", true, "400"},
        {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", true, "400"},
        {"POST /a HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", true, "400"},
        {"POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", false, "405"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.constData());
        // Both are set for each case because the probe lives through the whole loop: chunks left
        // from an earlier case would spoil the check that no body byte reached the hook.
        probe.acceptPost = c.accept;
        probe.chunks.clear();
        const RawReply reply = rawRequest(c.request + "GET /a HTTP/1.1\r\n\r\n", 10);
        EXPECT_TRUE(reply.bytes.startsWith("HTTP/1.1 " + c.status + ' '));
        EXPECT_EQ(headerValue(headOf(reply.bytes), "Content-Length"), "0");
        EXPECT_EQ(answerCount(reply.bytes), 1);
        EXPECT_TRUE(reply.closed);
        EXPECT_TRUE(probe.chunks.isEmpty());
    }
}

TEST_F(DispatchTest, BytesPastTheContentLengthAreTheNextRequest)
{
    putFile("a.bin", 10);
    // The body of a GET is read past; bytes past a POST's length are parsed as a request, and
    // what does not parse is refused and the connection closed.
    const RawReply reply = rawRequest("GET /a.bin HTTP/1.1\r\nContent-Length: 4\r\n\r\nGET HEAD /a.bin HTTP/1.1\r\n\r\n"
                                      "POST /a.bin HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloGET /a.bin JUNK\r\n\r\n",
                                      10);
    // The four answers are for the GET, the HEAD, the POST and the refused last line. The first
    // body is the four bytes "GET ", so if it were not skipped the next line would read "GET HEAD
    // /a.bin HTTP/1.1" and fail to parse.
    EXPECT_EQ(answerCount(reply.bytes), 4) << reply.bytes.constData();
    EXPECT_EQ(probe.chunks, QList<QByteArray>{"hello"});
    EXPECT_TRUE(reply.bytes.contains("HTTP/1.1 400 "));
    EXPECT_TRUE(reply.closed);
}

TEST_F(DispatchTest, AHugeHeadIsRefusedAndTheConnectionCloses)
{
    // The header value alone is 102400 bytes. The limit lies above the 60005 bytes of the longest
    // Range header in the range test, which is still served.
    const RawReply reply = rawRequest("GET / HTTP/1.1\r\nX-Big: " + QByteArray(100 * 1024, 'a') + "\r\n\r\n", 10);
    EXPECT_TRUE(reply.bytes.startsWith("HTTP/1.1 431 ")) << reply.bytes.left(60).constData();
    EXPECT_TRUE(reply.closed);
}

TEST_F(DispatchTest, BaseConnectionRefusesPropfindAndListsItsMethodsForOptions)
{
    const RawReply propfind = rawRequest("PROPFIND / HTTP/1.1\r\nDepth: 1\r\n\r\n", 10);
    EXPECT_TRUE(propfind.bytes.startsWith("HTTP/1.1 405 "));
    EXPECT_TRUE(propfind.closed);
    // Unlike a GET, an OPTIONS request loses its connection even though it succeeds with 200.
    const RawReply options = rawRequest("OPTIONS / HTTP/1.1\r\n\r\n", 10);
    EXPECT_TRUE(options.bytes.startsWith("HTTP/1.1 200 "));
    EXPECT_TRUE(options.closed);
}

TEST_F(DispatchTest, AnUploadThatWaitsForContinueGetsIt)
{
    putFile("a.bin", 10);
    // The five body bytes are held back on purpose. Comparing the whole reply shows that the
    // interim answer is all that is sent until they arrive.
    const RawReply waiting = rawRequest("POST /a.bin HTTP/1.1\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(waiting.bytes, "HTTP/1.1 100 Continue\r\n\r\n");
    EXPECT_FALSE(waiting.closed);
    // Refused before the body: no invitation to send it.
    probe.acceptPost = false;
    // The reply has to begin with 405, so a 100 Continue sent ahead of the refusal would fail the
    // check.
    const RawReply refused =
        rawRequest("POST /a.bin HTTP/1.1\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n", 10);
    EXPECT_TRUE(refused.bytes.startsWith("HTTP/1.1 405 "));
}

} // namespace

namespace {

// Ranges that start, end and cross anywhere among the pieces of a file many pieces long, one
// range or several, come out byte for byte.
TEST_F(DispatchTest, RangesAcrossManyPiecesComeOutExactly)
{
    putFile("a.bin", 1000003);
    // The argument "-" stands for a request without a Range header, which must give the whole
    // file. A single range is compared with the body directly, several through the mail parser,
    // part by part.
    const QString script = QStringLiteral(R"py(
import email, http.client, sys
data = open(sys.argv[2], "rb").read()
for ranges in sys.argv[3:]:
    c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]))
    c.request("GET", "/a.bin", headers={"Range": "bytes=" + ranges} if ranges != "-" else {})
    r = c.getresponse()
    body = r.read()
    assert int(r.getheader("Content-Length")) == len(body), ranges
    if ranges == "-":
        assert r.status == 200 and body == data
    elif "," not in ranges:
        first, last = r.getheader("Content-Range").split(" ")[1].split("/")[0].split("-")
        assert r.status == 206 and body == data[int(first):int(last) + 1], ranges
    else:
        m = email.message_from_bytes(b"Content-Type: " + r.getheader("Content-Type").encode() + b"\r\n\r\n" + body)
        for part in m.get_payload():
            first, last = part["Content-Range"].split(" ")[1].split("/")[0].split("-")
            assert part.get_payload(decode=True) == data[int(first):int(last) + 1], (ranges, part["Content-Range"])
    print(r.status, len(body))
)py");
    // 131071 is the last byte before 128 KiB and 262144 the first byte at 256 KiB, so that range
    // takes one byte on either side of a full 128 KiB block. The others start one byte into the
    // file, count back from its end, or mix a single byte with a long and an open range.
    const ToolRun r = python(script, {QString::number(server.port()), QDir(root).filePath("a.bin"), "-",
                                      "131071-262144", "1-999999", "-131073", "0-0,131072-524289,999990-"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 5) << r.out.constData();
    EXPECT_EQ(lines[0], "200 1000003");
    // Both ends are included: 262144 - 131071 + 1 = 131074.
    EXPECT_EQ(lines[1], "206 131074");
    EXPECT_EQ(lines[2], "206 999999");
    // The last 131073 bytes of 1000003, so the range starts at 868930.
    EXPECT_EQ(lines[3], "206 131073");
    // The length of a multipart body includes the boundaries and part headers, so only the status
    // is compared here; the script has already checked the length against Content-Length.
    EXPECT_TRUE(lines[4].startsWith("206 "));
}

} // namespace
