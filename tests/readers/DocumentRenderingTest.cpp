// Saved web pages and document packages turned into the one file the previewer loads, from
// files made here with the desktop's own tools (plistutil, python3's zipfile).
#include "readers/DocumentRendering.h"
#include "formats/ZipFixtures.h"
#include "support/TestHome.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using namespace ziptest;

// Tests that renderForPreview turns a saved web page into one self-contained HTML file and a
// document package into its preview PDF, or fails with a message for the user. Each test builds
// its input below the test home, as property list text or as files that makeZip packs, then calls
// the renderer and reads back the file it names. The results go to the rendered documents folder,
// whose contents one test counts. These image bytes are only compared as base64, so they need not
// form a whole picture.
const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
const QByteArray kCss = "body { color: #123456; }";

// The URL goes into the XML as it is, so the caller must pass it already escaped, with "&amp;amp;"
// for an ampersand. The encoding key is left out when no encoding is given.
QByteArray resourceXml(const QByteArray& data, const QString& url, const QString& mime, const QString& encoding = {})
{
    QByteArray xml = "<dict><key>WebResourceData</key><data>" + data.toBase64() + "</data>"
                     "<key>WebResourceURL</key><string>" + url.toUtf8() + "</string>"
                     "<key>WebResourceMIMEType</key><string>" + mime.toUtf8() + "</string>";
    if (!encoding.isEmpty())
        xml += "<key>WebResourceTextEncodingName</key><string>" + encoding.toUtf8() + "</string>";
    return xml + "</dict>";
}

// A page in Latin-1 (so decoding by the named encoding shows), with an image referenced by its
// absolute URL and a style sheet referenced relative to the page.
QByteArray webArchiveXml()
{
    // The links cover an absolute URL, one relative to the page's folder and one relative to the
    // site's root: "css/site.css" on a page in /dir/ means /dir/css/site.css. The accented letters
    // are single bytes here and would not decode as UTF-8.
    const QByteArray page = QString(QStringLiteral("<html><head><title>T</title><link rel=\"stylesheet\" href=\"css/site.css\">"
                                                   "</head><body><p>Caf\u00e9 cr\u00e8me</p><img src='http://example.org/img/a.png'>"
                                                   "<img src=\"/img/b.png?w=1&amp;h=2\"><img src=\"http://example.org/missing.png\"></body></html>"))
                                .toLatin1();
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>WebMainResource</key>"
           + resourceXml(page, "http://example.org/dir/index.html", "text/html", "iso-8859-1")
           + "<key>WebSubresources</key><array>"
           + resourceXml(kPng, "http://example.org/img/a.png", "image/png")
           + resourceXml(kCss, "http://example.org/dir/css/site.css", "text/css")
           + resourceXml("gif", "http://example.org/img/b.png?w=1&amp;h=2", "image/gif")
           + "</array></dict></plist>\n";
}

class DocumentRenderingTest : public ::testing::Test {
protected:
    QString home = testsupport::currentHome();

    // Packs files already written below pkg in the test home, storing each without the pkg/
    // prefix. Entry names are pasted into quoted Python strings, so they must not contain an
    // apostrophe.
    QString makeZip(const QString& name, const QStringList& entries)
    {
        const QString zip = home + "/" + name;
        QString script = QStringLiteral("z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n");
        for (const QString& entry : entries)
            script += QStringLiteral("z.write('pkg/%1', '%1')\n").arg(entry);
        script += "z.close()\n";
        const ToolRun made = python(zip, script);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a string.
        EXPECT_EQ(made.exitCode, 0) << made.output.toStdString();
        return zip;
    }
};

TEST_F(DocumentRenderingTest, WebArchiveInlinesSubresourcesInBothForms)
{
    const QString xml = home + "/page.webarchive";
    const QString binary = home + "/binary.webarchive";
    ASSERT_TRUE(writeFile(xml, webArchiveXml()));
    const ToolRun converted = tool(home, "plistutil", {"-i", xml, "-o", binary, "-f", "bin"});
    ASSERT_EQ(converted.exitCode, 0) << converted.output.toStdString();
    // Proves that the conversion took place; otherwise the loop would test the XML form twice.
    ASSERT_NE(readAll(binary).left(6), QByteArray("<?xml "));

    QStringList outputs;
    for (const QString& source : {xml, binary}) {
        SCOPED_TRACE(source.toStdString());
        const auto rendered = renderForPreview(source, "webarchive");
        // The message is streamed only when the assertion fails, so error() is not called on a
        // good result.
        ASSERT_TRUE(rendered) << rendered.error().message.toStdString();
        EXPECT_EQ(rendered->mimeType, "text/html");
        EXPECT_TRUE(rendered->path.startsWith(renderedDocumentsDirectory() + "/"));
        const QString html = QString::fromUtf8(readAll(rendered->path));
        // The output is UTF-8 whatever the page was stored in, so it must name its encoding for
        // the previewer.
        EXPECT_TRUE(html.contains(QStringLiteral("<head><meta charset=\"utf-8\">")));
        EXPECT_TRUE(html.contains(QStringLiteral("<p>Caf\u00e9 cr\u00e8me</p>")));
        // The quotes around a replaced link stay as the page wrote them, single here and double
        // below.
        EXPECT_TRUE(html.contains("<img src='data:image/png;base64," + QString::fromLatin1(kPng.toBase64()) + "'>"));
        EXPECT_TRUE(html.contains("href=\"data:text/css;base64," + QString::fromLatin1(kCss.toBase64()) + "\""));
        EXPECT_TRUE(html.contains("<img src=\"data:image/gif;base64," + QString::fromLatin1(QByteArray("gif").toBase64()) + "\">"));
        // A reference with no subresource behind it is left as the page wrote it.
        EXPECT_TRUE(html.contains("src=\"http://example.org/missing.png\""));
        outputs << rendered->path;
    }
    // Each source has an output path of its own, so showing one page does not overwrite another.
    EXPECT_NE(outputs[0], outputs[1]);
}

TEST_F(DocumentRenderingTest, DamagedWebArchivesFailWithAMessage)
{
    const QByteArray good = webArchiveXml();
    // Each input breaks at a different stage: reading the property list, finding a dictionary at
    // its root, or finding a dictionary under the main resource. All of them must end in the same
    // message.
    const QList<QByteArray> cases = {
        good.left(good.size() / 2),                               // cut short
        QByteArray("bplist00") + QByteArray(40, '\xff'),          // binary header over garbage
        "<?xml version=\"1.0\"?><plist><array/></plist>",          // not a dictionary
        "<?xml version=\"1.0\"?><plist><dict><key>WebMainResource</key><string>x</string></dict></plist>",
        QByteArray(),
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.left(60).toStdString());
        const QString path = home + "/bad.webarchive";
        ASSERT_TRUE(writeFile(path, bytes));
        const auto rendered = renderForPreview(path, "webarchive");
        ASSERT_FALSE(rendered);
        EXPECT_EQ(rendered.error().message, "This saved web page is damaged and cannot be shown.");
    }
}

TEST_F(DocumentRenderingTest, PackageGivesItsPreviewPdfByteForByte)
{
    QByteArray pdf = "%PDF-1.4\n";
    // Since 7 is odd, every run of 256 steps yields each byte value once, zero and line ends
    // included. A copy that treats the data as text or stops at a zero byte would show.
    for (int i = 0; i < 5000; ++i)
        pdf += char(i * 7 % 256);
    ASSERT_TRUE(writeFile(home + "/pkg/QuickLook/Preview.pdf", pdf));
    ASSERT_TRUE(writeFile(home + "/pkg/Data/content.bin", "index"));

    const QString zip = makeZip("report.pages", {"Data/content.bin", "QuickLook/Preview.pdf"});
    const auto fromZip = renderForPreview(zip, "pages");
    ASSERT_TRUE(fromZip) << fromZip.error().message.toStdString();
    EXPECT_EQ(fromZip->mimeType, "application/pdf");
    EXPECT_EQ(readAll(fromZip->path), pdf);
    EXPECT_TRUE(fromZip->path.startsWith(renderedDocumentsDirectory() + "/"));

    // A package kept as a folder holds the same entry.
    const auto fromFolder = renderForPreview(home + "/pkg", "key");
    ASSERT_TRUE(fromFolder) << fromFolder.error().message.toStdString();
    EXPECT_EQ(readAll(fromFolder->path), pdf);
    // The folder and the zip hold the same PDF, yet each gets a rendered file of its own, which
    // makes the two files counted below.
    EXPECT_NE(fromFolder->path, fromZip->path);
    // Nothing of the extraction is left beside the rendered files.
    EXPECT_EQ(QDir(renderedDocumentsDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
}

TEST_F(DocumentRenderingTest, PackageWithoutPreviewFailsClearly)
{
    ASSERT_TRUE(writeFile(home + "/pkg/Data/content.bin", "index"));
    // A thumbnail alone does not stand in for the preview PDF.
    ASSERT_TRUE(writeFile(home + "/pkg/QuickLook/Thumbnail.jpg", "jpeg"));
    const QString zip = makeZip("sheet.numbers", {"Data/content.bin", "QuickLook/Thumbnail.jpg"});
    ASSERT_TRUE(writeFile(home + "/notzip.key", "not a zip at all"));

    // Covers a zip without the PDF, a folder without it and a file that is no zip. The loop asks
    // only for some message; the exact words are checked below for the two files.
    for (const QString& path : {zip, home + "/pkg", home + "/notzip.key"}) {
        SCOPED_TRACE(path.toStdString());
        const auto rendered = renderForPreview(path, "numbers");
        ASSERT_FALSE(rendered);
        EXPECT_FALSE(rendered.error().message.isEmpty());
    }
    // A sound package that lacks a preview and a file that cannot be unpacked give different
    // messages, so the user can tell them apart.
    EXPECT_EQ(renderForPreview(zip, "numbers").error().message, "This document has no preview to show.");
    EXPECT_EQ(renderForPreview(home + "/notzip.key", "key").error().message,
              "This document is damaged and cannot be shown.");
}

} // namespace
