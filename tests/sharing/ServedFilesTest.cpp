// What the share gives out and how: only what its page lists, each with a type that a browser
// does not second-guess, and a document that would run as a page only as a download in a
// sandbox.
#include "SharingFixture.h"

using namespace sharingtest;
using httptest::curl;
using httptest::headerValue;
using httptest::headOf;

namespace {

class ServedFilesTest : public SharingTest {
protected:
    QByteArray head(const QString& path) { return headOf(curl({"-s", "-D", "-", "-o", "/dev/null", url(path)}).out); }
    void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(ServedFilesTest, DocumentsGoOutWithTheirTypeAndThoseThatWouldRunAsAttachments)
{
    const QByteArray script = "<html><script>document.title='ran'</script></html>";
    const struct {
        const char* ext;
        QByteArray bytes;
        const char* type;
        bool attachment;
    } cases[] = {
        {"html", script, "text/html", true},
        {"htm", script, "text/html", true},
        {"xhtml", script, "application/xhtml+xml", true},
        {"svg", "<svg xmlns='http://www.w3.org/2000/svg'><script>alert(1)</script></svg>", "image/svg+xml", true},
        {"xml", "<?xml version='1.0'?><a/>", "application/xml", true},
        {"js", "alert(1)", "application/x-javascript", true},
        {"mht", "MIME-Version: 1.0\r\n", "message/rfc822", true},
        {"weird", script, "application/octet-stream", true},
        {"txt", script, "text/plain", false},
        {"pdf", "%PDF-1.4", "application/pdf", false},
        {"png", "\x89PNG\r\n\x1a\n", "image/png", false},
        {"dat", QByteArray("\x00\x01\x02\x03", 4), "application/octet-stream", false},
    };
    qint64 key = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        addDocument("doc", c.ext, key, c.bytes);
        const QByteArray h = head(QStringLiteral("/%1.%2").arg(key).arg(c.ext));
        EXPECT_TRUE(h.startsWith("HTTP/1.1 200 ")) << h.constData();
        EXPECT_EQ(headerValue(h, "Content-Type"), c.type);
        EXPECT_EQ(headerValue(h, "X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(headerValue(h, "Content-Disposition"), c.attachment ? "attachment" : QByteArray());
        EXPECT_EQ(headerValue(h, "Content-Security-Policy"), c.attachment ? "sandbox" : QByteArray());
        ++key;
    }

    // The share's own answers stay what they are: the page a page, the icons pictures.
    const QByteArray root = head("/");
    EXPECT_EQ(headerValue(root, "Content-Type"), "text/html; charset=utf-8");
    EXPECT_TRUE(headerValue(root, "Content-Disposition").isNull());
    EXPECT_TRUE(headerValue(root, "Content-Security-Policy").isNull());
    EXPECT_EQ(headerValue(head("/text.gif"), "Content-Type"), "image/gif");
}

TEST_F(ServedFilesTest, OnlyTheListedDocumentsFilesAreServed)
{
    addDocument("listed", "txt", 1000, "listed");
    addDocument("folder twin", "txt", 2000, "not this", true, false);
    // What lies in the library folder without being a document of it.
    write(documents + "/.hidden", "hidden");
    write(documents + "/.1000.txt", "hidden twin");
    write(documents + "/3000.txt", "no record");
    write(documents + "/Inbox/1000.txt", "handed over");
    write(documents + "/Inbox/2000.txt", "handed over");
    write(documents + "/Inbox/.x.txt", "handed over");

    EXPECT_EQ(curl({url("/1000.txt")}).out, "listed");
    for (const char* path : {"/.hidden", "/.1000.txt", "/3000.txt", "/Inbox/1000.txt", "/Inbox/2000.txt",
                             "/Inbox/.x.txt", "/%2e1000.txt", "/Inbox//2000.txt"})
        EXPECT_EQ(status(path), "404") << path;
    // The WebDAV listing names the documents alone.
    const QByteArray listing = curl({"-X", "PROPFIND", "-H", "Depth: 1", url("/")}).out;
    EXPECT_TRUE(listing.contains("<D:href>/1000.txt</D:href>"));
    for (const char* name : {".hidden", "3000.txt", "Inbox"})
        EXPECT_FALSE(listing.contains(name)) << name;
}

} // namespace
