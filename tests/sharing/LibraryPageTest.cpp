// The library page, the files and thumbnails it links to, and deletes, through real clients.
#include "SharingFixture.h"

#include <QImage>
#include <QSemaphore>
#include <QTcpSocket>
#include <QThreadPool>
#include <QRegularExpression>

using namespace sharingtest;
using httptest::curl;

namespace {

// Exercises the library page and the addresses it links to over HTTP, and compares the answers
// with the store and the documents folder. The tests add documents with chosen creation seconds,
// since that second and the extension form the link, the file name and the value a delete posts.
// The sharing mode is switched on the delegate between requests, 0 for the whole library and 1 for
// checked documents, and takes effect on the next request. Thumbnails are made on the global
// thread pool, which the last test fills on purpose to see what the server still answers.
class LibraryPageTest : public SharingTest {};

// The rows of a page: the link of each, in order.
QStringList rowLinks(const QByteArray& page)
{
    QStringList links;
    // The pattern starts at the row's opening tags and so matches the link around the icon. The
    // second link of the row, around the name, is not counted again.
    static const QRegularExpression row(QStringLiteral("<tr><td><a HREF=\"([^\"]*)\"><img src=\"([^\"]*)\"></a>"));
    for (auto it = row.globalMatch(QString::fromUtf8(page)); it.hasNext();)
        links << it.next().captured(1);
    return links;
}

TEST_F(LibraryPageTest, ListsEveryDocumentOnceNewestFirstWithItsIconDateSizeAndEscapedTexts)
{
    addDocument("<script>alert(1)</script>", "txt", 1000, QByteArray(1500, 'x'));
    addDocument("Tom & \"Jerry\"", "pdf", 3000, "%PDF");
    addDocument("gone", "jpeg", 2000, {}, true, false);
    // This extension needs two different escapes: percent encoding in the link, where "#" or "?"
    // would otherwise end the path, and HTML escaping in the visible text.
    addDocument("odd", "a b#?\"<", 4000, "z");

    const QByteArray html = page();
    // The documents were added in the order 1000, 3000, 2000, 4000, so this order can only come
    // from sorting by creation time.
    EXPECT_EQ(rowLinks(html), (QStringList{"4000.a%20b%23%3F%22%3C", "3000.pdf", "2000.jpeg", "1000.txt"}));
    EXPECT_FALSE(html.contains("<script>")) << "a name is text, never markup";
    EXPECT_TRUE(html.contains("&lt;script&gt;alert(1)&lt;/script&gt;.txt</a>"));
    EXPECT_TRUE(html.contains("Tom &amp; &quot;Jerry&quot;.pdf</a>"));
    EXPECT_TRUE(html.contains("odd.a b#?&quot;&lt;</a>"));
    EXPECT_TRUE(html.contains("<img src=\"/pdf_large.gif\">"));
    EXPECT_TRUE(html.contains("<img src=\"/text.gif\">"));
    EXPECT_TRUE(html.contains("<img src=\"/generic.gif\">"));
    EXPECT_TRUE(html.contains("<a HREF=\"2000.jpeg\"><img src=\"/image.gif\"></a></td><td><a HREF=\"2000.jpeg\">gone.jpeg"
                              "</a></td>\n<td>-</td>\n<td>-</td>"))
        << "a missing image file shows the image icon and no date or size";
    // 1500 bytes divided by 1024 are 1.4648, shown with two decimals.
    EXPECT_TRUE(html.contains("<td>1.46 KB</td>"));
    // The document without a file shows no date, so the date is the file's and not the creation
    // second of the record. It depends on when the test runs, and just its form is checked.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("alert\\(1\\)&lt;/script&gt;.txt</a></td>\n<td>\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000</td>"))
                    .match(QString::fromUtf8(html))
                    .hasMatch());
    EXPECT_TRUE(html.contains("<input type=\"hidden\" id=\"delp\" name=\"delp\" value=\"3000.pdf\" />"));
    EXPECT_TRUE(html.contains("Shared files:</h2>"));
    EXPECT_TRUE(html.contains("enctype=\"multipart/form-data\""));

    // The escaped link leads back to the document's file.
    EXPECT_EQ(curl({url("/4000.a%20b%23%3F%22%3C")}).out, "z");
    // Any existing folder of the library answers the page too.
    ASSERT_TRUE(QDir().mkpath(documents + "/Inbox"));
    // The folder is empty, yet the four rows of the whole library come back: the page lists the
    // store, not the folder asked for.
    EXPECT_EQ(rowLinks(curl({url("/Inbox")}).out).size(), 4);
}

TEST_F(LibraryPageTest, InSelectedModeOnlyCheckedDocumentsAreListedServedOrDeleted)
{
    delegate->setISharedAllFiles(1);
    addDocument("shown", "txt", 100, "shown", true);
    addDocument("hidden", "jpg", 200, "not an image", false);

    const QByteArray html = page();
    EXPECT_EQ(rowLinks(html), QStringList{"100.txt"});
    EXPECT_TRUE(html.contains("Shared selected files:</h2>"));
    EXPECT_EQ(status("/100.txt"), "200");
    for (const char* path : {"/200.jpg", "/200/thumbnail.jpg"})
        EXPECT_EQ(status(path), "404") << path;
    // A document that is not shared is answered like one that does not exist, and both its record
    // and its file must stay.
    EXPECT_EQ(postForm("delp=200.jpg\r\n"), "404");
    EXPECT_EQ(documentsInStore().size(), 2);
    EXPECT_TRUE(QFile::exists(documents + "/200.jpg"));
}

TEST_F(LibraryPageTest, IconsAnswerUnderAnyFolder)
{
    for (const char* path : {"/pdf_large.gif", "/some/where/pdf_large.gif", "/generic.gif", "/Video.gif",
                             "/Audio.gif", "/image.gif", "/text.gif"}) {
        QByteArray body;
        EXPECT_EQ(status(path, &body), "200") << path;
        // Both versions of the GIF format, 87a and 89a, begin with these four characters.
        EXPECT_TRUE(body.startsWith("GIF8")) << path;
    }
}

TEST_F(LibraryPageTest, DownloadsResumeAndRangesReachPastFourGigabytes)
{
    const QByteArray bytes = patterned(300000);
    addDocument("data", "bin", 500, bytes);
    // Both ends of an HTTP range are included, so 1000-1999 is 1000 bytes.
    EXPECT_EQ(curl({"-r", "1000-1999", url("/500.bin")}).out, bytes.mid(1000, 1000));

    // A download that broke off goes on where it stopped.
    const QString partial = QDir(testsupport::currentHome()).filePath("partial.bin");
    QFile file(partial);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.left(123457));
    file.close();
    // With "-C -" curl takes the length of the partial file, 123457, as the offset to ask for and
    // appends what it receives. A wrong offset or a resend from the start would show in the
    // comparison of the whole file.
    ASSERT_EQ(curl({"-C", "-", "-o", partial, url("/500.bin")}).exitCode, 0);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);

    // A sparse file of 5 GiB: its size, its length and a range at its end need 64 bits.
    addDocument("huge", "img", 600, {});
    QFile huge(documents + "/600.img");
    // Resizing sets the length without writing the data. The ll suffix matters: 5 << 30 is
    // 5368709120, which does not fit a 32-bit int.
    ASSERT_TRUE(huge.resize(5ll << 30));
    EXPECT_TRUE(page().contains("<td>5.00 GB</td>"));
    const auto head = curl({"-I", url("/600.img")});
    EXPECT_EQ(httptest::headerValue(head.out, "Content-Length"), "5368709120");
    // The range is open at its end: from 5368709110 to the last byte, 5368709119, are 10 bytes,
    // and they read as zeros because nothing was written there.
    const auto tail = curl({"-D", "-", "-r", "5368709110-", url("/600.img")});
    EXPECT_EQ(httptest::headerValue(httptest::headOf(tail.out), "Content-Range"), "bytes 5368709110-5368709119/5368709120");
    EXPECT_TRUE(tail.out.endsWith(QByteArray(10, '\0')));
}

TEST_F(LibraryPageTest, DeleteFromThePageRemovesRecordAndFileAndReloadsTheList)
{
    Attachment* kept = addDocument("kept", "txt", 700, "k");
    addDocument("doomed", "txt", 800, "d");
    ASSERT_EQ(rowLinks(page()).size(), 2);

    // As the row's form sends it: text/plain, with the line break of that encoding.
    QByteArray answer;
    EXPECT_EQ(postForm("delp=800.txt\r\n", &answer), "200");
    EXPECT_EQ(rowLinks(answer), QStringList{"700.txt"});
    EXPECT_FALSE(QFile::exists(documents + "/800.txt"));
    EXPECT_EQ(documentsInStore(), QList<Attachment*>{kept});
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(filesIn(documents), QStringList{"700.txt"}) << "a command is never stored as a file";

    // The same delete sent again finds nothing, and a refused delete must not reload the list, so
    // the count stays at 1.
    EXPECT_EQ(postForm("delp=800.txt\r\n"), "404");
    EXPECT_EQ(reloads, 1);
}

TEST_F(LibraryPageTest, ADeleteTakesTheSharedDocumentOfItsKeyOutOfItsFolderToo)
{
    delegate->setISharedAllFiles(1);
    Attachment* unshared = addDocument("same second", "txt", 500, "u", false);
    Attachment* shared = addDocument("in a folder", "pdf", 500, "s", true);
    // 500300 milliseconds are still second 500, so the key does not change. A lookup that compared
    // the creation time with exactly 500 seconds would miss this document.
    shared->setCreated(QDateTime::fromMSecsSinceEpoch(500'300, Qt::UTC));
    auto* folder = context->insertNewObject<Folder>();
    folder->setName("Trips");
    folder->addAttachmentsObject(shared);
    ASSERT_TRUE(context->save().has_value());

    QByteArray answer;
    EXPECT_EQ(postForm("delp=500.pdf\r\n", &answer), "200");
    // The other document of second 500 remains but is not checked, so the page has no rows in this
    // mode.
    EXPECT_TRUE(rowLinks(answer).isEmpty());
    EXPECT_EQ(documentsInStore(), QList<Attachment*>{unshared});
    // The folder must not go on listing an attachment that has been deleted.
    EXPECT_TRUE(folder->Attachments().isEmpty());
    EXPECT_TRUE(QFile::exists(documents + "/500.txt"));
    EXPECT_FALSE(QFile::exists(documents + "/500.pdf"));
}

// Documents of different types taken in within one second share a key: each row's delete and
// picture name its own document.
TEST_F(LibraryPageTest, DocumentsOfOneSecondAreToldApartByTheirExtension)
{
    Attachment* picture = addDocument("picture", "png", 600, {});
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The picture is saved after addDocument, which has already put its own empty content under
    // the same name.
    ASSERT_TRUE(image.save(documents + "/600.png", "PNG"));
    Attachment* manual = addDocument("manual", "pdf", 600, "%PDF");
    const QByteArray html = page();
    EXPECT_TRUE(html.contains("value=\"600.pdf\""));
    EXPECT_TRUE(html.contains("value=\"600.png\""));
    QByteArray body;
    ASSERT_EQ(status("/600.png/thumbnail.jpg", &body), "200");
    EXPECT_FALSE(QImage::fromData(body, "JPEG").isNull());
    // The PNG of the same second does have a thumbnail, so the extension in the path must decide
    // which document is meant.
    EXPECT_EQ(status("/600.pdf/thumbnail.jpg"), "404");

    // In this mode just the PDF of the two is shared, so a lookup by the second alone could settle
    // on the unchecked picture and refuse a file that is shared.
    delegate->setISharedAllFiles(1);
    picture->setChecked(false);
    manual->setChecked(true);
    ASSERT_TRUE(context->save().has_value());
    EXPECT_EQ(curl({url("/600.pdf")}).out, "%PDF") << "the checked document of the second is served";
    EXPECT_EQ(status("/600.png"), "404");

    // With the whole library shared again, both documents can be deleted, and the extension is all
    // that keeps the picture from going instead.
    delegate->setISharedAllFiles(0);
    EXPECT_EQ(postForm("delp=600.pdf\r\n"), "200");
    EXPECT_EQ(documentsInStore(), QList<Attachment*>{picture});
    EXPECT_TRUE(QFile::exists(documents + "/600.png"));
    EXPECT_FALSE(QFile::exists(documents + "/600.pdf"));
}

TEST_F(LibraryPageTest, ThumbnailsFitEightyPointsAndAreStoredWithTheDocument)
{
    const struct {
        int width, height;
        QSize expected;
    } cases[] = {{1600, 1200, {80, 60}}, {600, 800, {60, 80}}};
    // Both sizes keep their proportions, with the longer side brought to 80: 1600 x 1200 divided
    // by 20 gives 80 x 60, and 600 x 800 divided by 10 gives 60 x 80.
    qint64 key = 900;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const QString path = documents + QStringLiteral("/%1.jpg").arg(key);
        QImage image(c.width, c.height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(path, "JPEG"));
        // The last argument keeps addDocument from writing a file, which would replace the picture
        // just saved.
        Attachment* doc = addDocument("photo", "jpg", key, {}, true, false);

        EXPECT_TRUE(page().contains(QStringLiteral("<img src=\"%1.jpg/thumbnail.jpg\">").arg(key).toUtf8()));
        QByteArray body;
        ASSERT_EQ(status(QStringLiteral("/%1.jpg/thumbnail.jpg").arg(key), &body), "200");
        EXPECT_EQ(QImage::fromData(body, "JPEG").size(), c.expected);
        EXPECT_FALSE(doc->thumbnailImage().isNull());

        // Once stored, the file is not read again.
        ASSERT_TRUE(QFile::remove(path));
        // This address leaves out the extension, and the key alone must still find the document.
        ASSERT_EQ(status(QStringLiteral("/%1/thumbnail.jpg").arg(key), &body), "200");
        EXPECT_EQ(QImage::fromData(body, "JPEG").size(), c.expected);
        // A new key gives the second size its own document, so the thumbnail stored for the first
        // cannot answer for it.
        ++key;
    }
    addDocument("text", "jpg", 950, "not an image");
    // Four refusals: a file that is no image, asked for with and without its extension, a key that
    // no document has, and key 900 with an extension that is not its document's, although that
    // document has a stored thumbnail.
    for (const char* path : {"/950.jpg/thumbnail.jpg", "/950/thumbnail.jpg", "/12345/thumbnail.jpg", "/900.png/thumbnail.jpg"})
        EXPECT_EQ(status(path), "404") << path;
}

// Holds every worker of the shared pool from its making to its end.
class HeldPool {
public:
    // Starts as many tasks as the pool has threads and returns once all of them are running. Tasks
    // already in the pool have to finish first, so the constructor waits for them too. From then
    // on, new work stays queued.
    HeldPool()
    {
        for (int i = 0; i < workers_; ++i)
            QThreadPool::globalInstance()->start([state = state_] {
                state->running.release();
                state->release.acquire();
            });
        state_->running.acquire(workers_);
    }
    // Lets the tasks go without waiting for them to end. They may outlive this object, which is
    // why each one holds its own shared pointer to the semaphores.
    ~HeldPool() { state_->release.release(workers_); }
    // A copy would release the same semaphores a second time.
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

private:
    struct State {
        QSemaphore running, release;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    // Read once, so that the number of tasks started, awaited and released stays the same even if
    // the pool's limit changes meanwhile.
    int workers_ = QThreadPool::globalInstance()->maxThreadCount();
};

// A picture that claims 30000 x 30000 pixels over a few bytes of compressed nothing: its
// thumbnail is tried on a worker while every other request is answered, refused before it is
// decoded, and never tried again.
TEST_F(LibraryPageTest, AHostilePictureHoldsUpNoOtherRequestAndIsTriedOnce)
{
    // The header announces 30000 rows of 8-bit RGB, but the data holds 200 rows of zeros, one
    // filter byte and 90000 colour bytes each, and the last 100 bytes of the file are cut off.
    // Decoded at four bytes a pixel, the announced size would take 3.6 GB.
    const auto made = httptest::python(QStringLiteral(R"py(
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = zlib.compress(bytes(200 * (1 + 3 * 30000)), 9)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 30000, 30000, 8, 2, 0, 0, 0)) + chunk(b"IDAT", rows)
open(sys.argv[1], "wb").write(png[:-100])
)py"),
                                       {documents + "/700.png"});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    addDocument("bomb", "png", 700, {}, true, false);
    addDocument("note", "txt", 600, "n");

    // Every worker of the shared pool held: the thumbnail cannot be tried until they go.
    std::optional<HeldPool> held;
    // The optional lets the test free the pool and fill it again at moments of its choosing.
    held.emplace();
    QTcpSocket thumbnail;
    thumbnail.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(testsupport::waitUntil([&] { return thumbnail.state() == QAbstractSocket::ConnectedState; }));
    thumbnail.write("GET /700.png/thumbnail.jpg HTTP/1.1\r\nHost: x\r\n\r\n");
    // Zero bytes left to write means the request has been handed to the system. The events
    // processed next give the server its chance to read it before the other visitor comes.
    ASSERT_TRUE(testsupport::waitUntil([&] { return thumbnail.bytesToWrite() == 0; }));
    testsupport::processEvents();
    // Another visitor meanwhile.
    EXPECT_EQ(status("/600.txt"), "200");
    EXPECT_EQ(thumbnail.bytesAvailable(), 0) << "the thumbnail waits for its worker; the server does not";

    held.reset();
    QByteArray answer;
    // The end of the headers is enough to wait for, since the status line is all that is checked.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        answer += thumbnail.readAll();
        return answer.contains("\r\n\r\n");
    }));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 404 ")) << answer.constData();
    // The failed attempt leaves no image in the record, so an empty thumbnail alone cannot tell a
    // picture already refused from one not yet tried.
    for (const Attachment* doc : documentsInStore())
        EXPECT_TRUE(doc->thumbnailImage().isNull());

    // Remembered: later pages show the type icon, and a request that comes all the same is
    // answered without a worker.
    EXPECT_TRUE(page().contains("<a HREF=\"700.png\"><img src=\"/image.gif\"></a>"));
    // With the pool full again, a request that needed a worker would get no answer, so the 404
    // shows that the refusal was remembered.
    held.emplace();
    EXPECT_EQ(status("/700.png/thumbnail.jpg"), "404");
}

} // namespace
