// What the share gives out and how: only what its page lists, each with a type that a browser
// does not second-guess, and a document that would run as a page only as a download in a
// sandbox.
#include "SharingFixture.h"

#include <QJsonDocument>
#include <QJsonObject>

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
        EXPECT_TRUE(headerValue(h, "Content-Disposition").startsWith(c.attachment ? "attachment; " : "inline; "))
            << headerValue(h, "Content-Disposition").constData();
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

// Saved from the page, a document takes its own name, not the number its file is named by:
// RFC 6266's ASCII filename= for the browsers that read only that, and filename*= with the
// whole name. Pictures and PDFs still open in the browser (inline).
TEST_F(ServedFilesTest, DownloadsCarryTheDocumentsName)
{
    const struct {
        const char* name;
        const char* ext;
        const char* disposition;
    } cases[] = {
        {"Annual report", "pdf", "inline; filename=\"Annual report.pdf\"; filename*=UTF-8''Annual%20report.pdf"},
        {"R\u00E9sum\u00E9 \u00E9t\u00E9", "txt",
         "inline; filename=\"Resume ete.txt\"; filename*=UTF-8''R%C3%A9sum%C3%A9%20%C3%A9t%C3%A9.txt"},
        {"\u041A\u043E\u043B\u043E\u0431\u043E\u043A", "html",
         "attachment; filename=\"_______.html\"; filename*=UTF-8''%D0%9A%D0%BE%D0%BB%D0%BE%D0%B1%D0%BE%D0%BA.html"},
        {"wave \U0001F44B", "svg", "attachment; filename=\"wave _.svg\"; filename*=UTF-8''wave%20%F0%9F%91%8B.svg"},
        {"say \"hi\" \\ 100% / ok", "png",
         "inline; filename=\"say _hi_ _ 100_ _ ok.png\"; filename*=UTF-8''say%20%22hi%22%20%5C%20100%25%20%2F%20ok.png"},
        // A name cannot add a header of its own.
        {"evil\r\nSet-Cookie: a=b", "txt",
         "inline; filename=\"evil__Set-Cookie: a=b.txt\"; filename*=UTF-8''evil%0D%0ASet-Cookie%3A%20a%3Db.txt"},
        // No extension: no dot at the end either.
        {"README", "", "inline; filename=\"README\"; filename*=UTF-8''README"},
    };
    qint64 key = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        addDocument(QString::fromUtf8(c.name), c.ext, key, "plain words");
        const QByteArray h = head(QStringLiteral("/%1.%2").arg(key).arg(c.ext));
        EXPECT_EQ(headerValue(h, "Content-Disposition"), c.disposition);
        EXPECT_TRUE(headerValue(h, "Set-Cookie").isNull());
        ++key;
    }

    // curl reads the ASCII name.
    const QString saved = testsupport::currentHome() + "/saved";
    QDir().mkpath(saved);
    const auto fetched = httptest::run("curl", {"-s", "-O", "-J", "--output-dir", saved, url("/1001.txt")});
    EXPECT_EQ(fetched.exitCode, 0) << fetched.err.constData();
    EXPECT_EQ(QDir(saved).entryList(QDir::Files), QStringList{"Resume ete.txt"});

    // A real browser saves what it downloads under the whole name.
    for (const auto& [path, name] : {std::pair{"/1002.html", "\u041A\u043E\u043B\u043E\u0431\u043E\u043A.html"},
                                     std::pair{"/1003.svg", "wave \U0001F44B.svg"}}) {
        SCOPED_TRACE(path);
        const QString folder = testsupport::currentHome() + "/browser" + QString(path).section('.', 0, 0);
        QDir().mkpath(folder);
        const auto run = httptest::run("/usr/bin/python3", {QStringLiteral(TD_SHARING_TEST_DIR "/browser_form.py"),
                                                            "download", url(path), folder});
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        const QJsonObject report = QJsonDocument::fromJson(run.out).object();
        EXPECT_EQ(report["suggested"].toString(), QString::fromUtf8(name)) << run.out.constData();
        EXPECT_EQ(report["state"].toString(), "completed");
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QString::fromUtf8(name)});
    }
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
