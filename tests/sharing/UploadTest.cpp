// Uploads through the library page's form, sent by curl and by bodies crafted byte for byte:
// the stored file is exactly what was sent, wherever the chunks of the body fall.
#include "SharingFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QImage>
#include <QJsonObject>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

using namespace sharingtest;
using httptest::curl;

namespace {

constexpr qsizetype chunk = 32768;
const QByteArray boundary = "----TessadriveTestBoundary7MA4YWxk";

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

// Each body POSTed to `target` (the forms' address) on its own connection; the status of each,
// "none" when there is no answer.
QStringList postAll(quint16 port, const QString& target, const QList<Post>& posts)
{
    static const QString script = pythonExchange + QStringLiteral(R"py(
import base64, json, sys
port = int(sys.argv[1])
out = []
for case in json.load(sys.stdin):
    body = base64.b64decode(case["body"])
    head = (b"POST " + sys.argv[3].encode() + b" HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=" + sys.argv[2].encode()
            + b"\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n")
    send_only = case["sendOnly"]
    out.append(exchange(port, head + body, len(head) + send_only if send_only >= 0 else -1)[0])
print(json.dumps(out))
)py");
    QJsonArray cases;
    for (const Post& p : posts)
        cases.append(QJsonObject{{"body", QString::fromLatin1(p.body.toBase64())}, {"sendOnly", p.sendOnly}});
    return statusesOf(httptest::python(script, {QString::number(port), QString::fromLatin1(boundary), target},
                                       QJsonDocument(cases).toJson()));
}

class UploadTest : public SharingTest {
protected:
    QStringList postAll(const QList<Post>& posts) { return ::postAll(server.port(), sharetest::formActionOf(page()), posts); }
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

TEST_F(UploadTest, CurlFormUploadIsStoredByteForByteAndListedFirst)
{
    addDocument("older", "txt", 1000, "o");
    const QByteArray bytes = patterned(5 * 1024 * 1024 + 17);
    const QString source = QDir(testsupport::currentHome()).filePath("5MB.bin");
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    const auto r = curl({"-F", "file=@" + source + ";filename=Big Report.BIN", postUrl()});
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
    const QStringList statuses = postAll(posts);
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
    // What stores no file says so: a form without a chosen file, and bodies that are no upload.
    EXPECT_EQ(postAll(posts), (QStringList{"200", "200", "200", "400", "400", "400", "400", "400"}));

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
    postAll({{body, 10}, {body, 3 * chunk + 5}, {body, body.size() - 3}});
    waitForConnectionsToClose();
    EXPECT_TRUE(documentsInStore().isEmpty());
    EXPECT_TRUE(filesIn(documents).isEmpty()) << filesIn(documents).join(' ').toStdString();
    EXPECT_TRUE(filesIn(foundation::temporaryDirectory()).isEmpty());
    EXPECT_EQ(reloads, 0);

    // The connection after them works as ever.
    const QByteArray content = patterned(3 * chunk);
    EXPECT_EQ(postAll({{formBody("whole.bin", content)}}), QStringList{"200"});
    Attachment* doc = documentNamed("whole");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(fileOf(*doc), content);
}

// Names as a hostile sender may write them: C0 and C1 controls and DEL leave the name, so that the
// record and the file name one file, which a delete from the page removes.
TEST_F(UploadTest, ControlCharactersLeaveUploadNames)
{
    const struct {
        QByteArray sent;
        QString name;
    } cases[] = {
        {QByteArray("x.t\0xt", 6), "x"},
        {"a\x01"
         "b\x7f.t\xc2\x85xt", // C0, DEL and C1 (NEL, as UTF-8)
         "ab"},
        {"\x1b[31mred\xc2\x9b.TXT", "[31mred"},
        {"tab\there.txt", "tabhere"},
    };
    QList<Post> posts;
    for (const auto& c : cases)
        posts.append({formBody(c.sent, "content of " + c.name.toUtf8())});
    EXPECT_EQ(postAll(posts), QStringList(posts.size(), "200"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Attachment* doc = documentNamed(c.name);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->ext(), "txt");
        EXPECT_EQ(fileOf(*doc), "content of " + c.name.toUtf8());
    }
    EXPECT_EQ(filesIn(documents).size(), posts.size());

    // Each row's Delete takes its document and its file, leaving nothing to import again.
    static const QRegularExpression value(QStringLiteral("name=\"delp\" value=\"([^\"]*)\""));
    for (auto it = value.globalMatch(QString::fromUtf8(page())); it.hasNext();)
        EXPECT_EQ(postForm("delp=" + it.next().captured(1).toUtf8() + "\r\n"), "200");
    EXPECT_TRUE(documentsInStore().isEmpty());
    EXPECT_TRUE(filesIn(documents).isEmpty()) << filesIn(documents).join(' ').toStdString();
}

// An upload that cannot be stored says so, with an error status and the page telling why, and
// leaves nothing behind.
TEST_F(UploadTest, AnUploadThatCannotBeStoredIsAnsweredWithAnErrorAndLeavesNothing)
{
    addDocument("kept", "txt", 1000, "k");
    const QString work = foundation::temporaryDirectory();
    const QString source = QDir(testsupport::currentHome()).filePath("upload.bin");
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(patterned(1024 * 1024));
    file.close();
    const auto upload = [&](QByteArray* answer) {
        return curlStatus({"-F", "file=@" + source + ";filename=big.bin", postUrl()}, answer);
    };
    const auto nothingLeft = [&] {
        EXPECT_EQ(documentsInStore().size(), 1);
        EXPECT_EQ(filesIn(documents), QStringList{"1000.txt"});
        EXPECT_EQ(reloads, 0);
    };

    // The work folder cannot take the file (as with no descriptor left to open it).
    ASSERT_TRUE(QDir(work).removeRecursively());
    ASSERT_TRUE(QFile(work).open(QIODevice::WriteOnly));
    QByteArray answer;
    EXPECT_EQ(upload(&answer), "500");
    EXPECT_TRUE(answer.contains("<p id=\"notice\"")) << answer.left(600).constData();
    EXPECT_TRUE(answer.contains("The upload failed: The uploaded file could not be created: Not a directory."));
    EXPECT_TRUE(answer.contains("<a HREF=\"1000.txt\">")) << "the page, with its list";
    nothingLeft();
    ASSERT_TRUE(QFile::remove(work));
    ASSERT_TRUE(QDir().mkpath(work));

    // The disk fills up half-way: a file system of 64 KiB on the work folder, mounted where the
    // server's (this) thread alone sees it.
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << "needs root, as CI has: " << std::strerror(errno);
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(work).constData(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    EXPECT_EQ(upload(&answer), "507");
    EXPECT_TRUE(answer.contains("The upload failed: There is no room left on the disk for the uploaded file."));
    EXPECT_TRUE(filesIn(work).isEmpty()) << filesIn(work).join(' ').toStdString();
    EXPECT_EQ(::umount(QFile::encodeName(work).constData()), 0) << std::strerror(errno);
    nothingLeft();

    // A body that is no upload.
    EXPECT_EQ(postForm("no form at all\r\n\r\n", &answer), "400");
    EXPECT_TRUE(answer.contains("The upload failed: The request carried no file."));
    nothingLeft();
}


TEST_F(UploadTest, AnUploadedPictureGetsItsThumbnailWithoutBeingAskedForIt)
{
    const QString source = QDir(testsupport::currentHome()).filePath("wide.jpg");
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    ASSERT_TRUE(image.save(source, "JPEG"));
    ASSERT_EQ(curl({"-o", "/dev/null", "-F", "file=@" + source, postUrl()}).exitCode, 0);
    Attachment* doc = documentNamed("wide");
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !doc->thumbnailImage().isNull(); }));
    EXPECT_FALSE(context->hasChanges()) << "stored";
    EXPECT_EQ(doc->thumbnailImage().size(), QSizeF(80, 60));
}

} // namespace
