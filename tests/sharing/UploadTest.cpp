// Uploads through the library page's form, sent by curl and by bodies crafted byte for byte:
// the stored file is exactly what was sent, wherever the chunks of the body fall.
#include "SharingFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QImage>
#include <QJsonObject>

using namespace sharingtest;
using httptest::curl;

namespace {

constexpr qsizetype chunk = 32768;
const QByteArray boundary = "----TessadriveTestBoundary7MA4YWxk";

class UploadTest : public SharingTest {
protected:
    // Waits until every connection has gone, so that what a connection leaves behind is final.
    void waitForConnectionsToClose()
    {
        ASSERT_TRUE(testsupport::waitUntil([this] { return server.connectionCount() == 0; }));
        testsupport::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Attachment* documentNamed(const QString& name)
    {
        for (Attachment* doc : documentsInStore())
            if (doc->name() == name)
                return doc;
        return nullptr;
    }
    QByteArray fileOf(const Attachment& doc)
    {
        QFile file(MyStringsExp::getFilePathForAttachment(doc));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

// A form body as a browser sends it: the file's part and, when given, the Submit button's.
QByteArray formBody(const QByteArray& fileName, const QByteArray& content, bool submitPart = true)
{
    QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName
        + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n";
    if (submitPart)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"button\"\r\n\r\nSubmit\r\n";
    return body + "--" + boundary + "--\r\n";
}

// The length of the part header formBody puts before the content.
qsizetype headLength(const QByteArray& fileName) { return formBody(fileName, {}).indexOf("\r\n--" + boundary, 10); }

struct Post {
    QByteArray body;
    qint64 sendOnly = -1; // send this many bytes of the body, then go away
};

// Each body POSTed to "/" on its own connection; the status of each, "none" when there is no answer.
QStringList postAll(quint16 port, const QList<Post>& posts)
{
    static const QString script = pythonExchange + QStringLiteral(R"py(
import base64, json, sys
port = int(sys.argv[1])
out = []
for case in json.load(sys.stdin):
    body = base64.b64decode(case["body"])
    head = (b"POST / HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=" + sys.argv[2].encode()
            + b"\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n")
    send_only = case["sendOnly"]
    out.append(exchange(port, head + body, len(head) + send_only if send_only >= 0 else -1)[0])
print(json.dumps(out))
)py");
    QJsonArray cases;
    for (const Post& p : posts)
        cases.append(QJsonObject{{"body", QString::fromLatin1(p.body.toBase64())}, {"sendOnly", p.sendOnly}});
    const auto run = httptest::python(script, {QString::number(port), QString::fromLatin1(boundary)}, QJsonDocument(cases).toJson());
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    QStringList statuses;
    for (const auto& v : QJsonDocument::fromJson(run.out).array())
        statuses << v.toString();
    return statuses;
}

TEST_F(UploadTest, CurlFormUploadIsStoredByteForByteAndListedFirst)
{
    addDocument("older", "txt", 1000, "o");
    const QByteArray bytes = patterned(5 * 1024 * 1024 + 17);
    const QString source = QDir(testsupport::currentHome()).filePath("5MB.bin");
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    const auto r = curl({"-F", "file=@" + source + ";filename=Big Report.BIN", url("/")});
    ASSERT_EQ(r.exitCode, 0);
    Attachment* doc = documentNamed("Big Report");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->ext(), "bin");
    EXPECT_TRUE(doc->checked());
    EXPECT_EQ(doc->folder(), nullptr);
    EXPECT_EQ(doc->orderedBy(), 0);
    EXPECT_LE(qAbs(doc->created()->secsTo(QDateTime::currentDateTimeUtc())), 60);
    EXPECT_EQ(httptest::run("cmp", {source, MyStringsExp::getFilePathForAttachment(*doc)}).exitCode, 0);
    EXPECT_EQ(reloads, 1);
    // The answer is the page, the new document in its first row.
    const QString key = QString::number(doc->created()->toSecsSinceEpoch());
    EXPECT_TRUE(r.out.contains(("<tr><td><a HREF=\"" + key + ".bin\">").toUtf8()));
    EXPECT_LT(r.out.indexOf(key.toUtf8() + ".bin"), r.out.indexOf("1000.txt"));
    EXPECT_TRUE(filesIn(foundation::temporaryDirectory()).isEmpty());
}

TEST_F(UploadTest, ClosingDelimiterSplitAcrossChunksIsCutExactly)
{
    // The content ends so that "CR LF --boundary" begins k bytes before the end of the second
    // chunk: for every k it spans the boundary, sits just before it or just after it.
    QList<Post> posts;
    QList<QByteArray> contents;
    const qsizetype delimiter = 4 + boundary.size();
    for (qsizetype k = -2; k <= delimiter + 2; ++k) {
        const QByteArray name = "case" + QByteArray::number(k + 2) + ".dat";
        const QByteArray content = patterned(2 * chunk - k - headLength(name), int(k + 2));
        contents.append(content);
        posts.append({formBody(name, content, k % 2 == 0)});
    }
    const QStringList statuses = postAll(server.port(), posts);
    ASSERT_EQ(statuses.size(), posts.size());
    for (qsizetype i = 0; i < posts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(statuses[i], "200");
        Attachment* doc = documentNamed("case" + QString::number(i));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(fileOf(*doc), contents[i]);
    }
}

TEST_F(UploadTest, EdgeBodiesAddTheRightDocumentOrNoneAndLeaveNoStrayFile)
{
    const QByteArray hundred = patterned(100);
    const QList<Post> posts{
        {formBody("C:\\Users\\me\\My Files\\Annual.Report.PDF", "%PDF-1.4 x")},
        {formBody("empty.txt", {})},
        {formBody("hundred.txt", hundred)},
        {formBody("", "bytes of no chosen file")},
        {"-"},
        {{}},
        {"just some text that is no form at all\r\n\r\nreally"},
        {formBody("noquote", "x").replace("filename=\"noquote\"", "filename=noquote")},
    };
    EXPECT_EQ(postAll(server.port(), posts), (QStringList{"200", "200", "200", "200", "200", "200", "200", "200"}));

    Attachment* windows = documentNamed("Annual.Report");
    ASSERT_NE(windows, nullptr);
    EXPECT_EQ(windows->ext(), "pdf");
    EXPECT_TRUE(MyStringsExp::getFilePathForAttachment(*windows).endsWith(".pdf"));
    EXPECT_EQ(fileOf(*windows), "%PDF-1.4 x");
    Attachment* empty = documentNamed("empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(fileOf(*empty), "");
    Attachment* text = documentNamed("hundred");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(fileOf(*text), hundred);

    EXPECT_EQ(documentsInStore().size(), 3);
    EXPECT_EQ(filesIn(documents).size(), 3) << filesIn(documents).join(' ').toStdString();
    waitForConnectionsToClose();
    EXPECT_TRUE(filesIn(foundation::temporaryDirectory()).isEmpty());
    EXPECT_EQ(reloads, 3);
}

TEST_F(UploadTest, AnUploadThatBreaksOffLeavesNoDocumentAndNoFile)
{
    const QByteArray body = formBody("partial.bin", patterned(5 * chunk + 123));
    postAll(server.port(), {{body, 10}, {body, 3 * chunk + 5}, {body, body.size() - 3}});
    waitForConnectionsToClose();
    EXPECT_TRUE(documentsInStore().isEmpty());
    EXPECT_TRUE(filesIn(documents).isEmpty()) << filesIn(documents).join(' ').toStdString();
    EXPECT_TRUE(filesIn(foundation::temporaryDirectory()).isEmpty());
    EXPECT_EQ(reloads, 0);

    // The connection after them works as ever.
    const QByteArray content = patterned(3 * chunk);
    EXPECT_EQ(postAll(server.port(), {{formBody("whole.bin", content)}}), QStringList{"200"});
    Attachment* doc = documentNamed("whole");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(fileOf(*doc), content);
}

TEST_F(UploadTest, AnUploadedPictureGetsItsThumbnailWithoutBeingAskedForIt)
{
    const QString source = QDir(testsupport::currentHome()).filePath("wide.jpg");
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    ASSERT_TRUE(image.save(source, "JPEG"));
    ASSERT_EQ(curl({"-o", "/dev/null", "-F", "file=@" + source, url("/")}).exitCode, 0);
    Attachment* doc = documentNamed("wide");
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !doc->thumbnailImage().isNull(); }));
    EXPECT_FALSE(context->hasChanges()) << "stored";
    EXPECT_EQ(doc->thumbnailImage().size(), QSizeF(80, 60));
}

} // namespace
