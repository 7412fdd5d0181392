// The library page and the WebDAV listing are sent as they are made: the bytes must be those of
// the page and the listing made whole, and the length announced ahead must be theirs.
#include "SharingFixture.h"
#include "core/BuildSettings.h"
#include "platform/foundation/Localization.h"
#include "platform/httpserver/HTTPDate.h"
#include "sharing/DavResponses.h"
#include "sharing/LibraryPage.h"

#include <QUrl>
#include <QXmlStreamWriter>

using namespace sharingtest;

namespace {

// Looks the text up through the same localization call whatever the language in use, so the
// expected page holds no fixed English labels. The keys are read as Latin-1.
QString tr(const char* english) { return foundation::localizedString(QString::fromLatin1(english)); }
QString html(const QString& text) { return text.toHtmlEscaped(); }

// The page as it was made whole, by text templates, and then encoded.
QByteArray wholePage(const QList<LibraryPage::Row>& rows, bool selectedOnly, const QString& formAction,
                     const QString& notice)
{
    // Escaped once here because it goes into the Delete form of each row and into the upload form.
    // The test's action /?t=a&b"c becomes /?t=a&amp;b&quot;c.
    const QString action = html(formAction);
    QString out = QStringLiteral(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\n<html>\n<head>\n<title>My Attachments</title>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=480\"/>\n<style>body{background-color:#ffffff;}</style>\n</head>\n"
        "<body lang=EN-US link=#0000ff vlink=#0000ff style='font-size:14pt;font-family:Tahoma;color:#000000'>\n");
    out += QStringLiteral("<h2 style=\"text-align: center\">Tessadrive%1<a href=\"%2\">Morwenlab</a>. %3:</h2>\n")
               .arg(html(tr(" by ")), html(BuildSettings::makerSiteAddress()),
                    html(selectedOnly ? tr("Shared selected files") : tr("Shared files")));
    out += QStringLiteral("<div style=\"text-align: left\">\n<br>\n<hr/>\n");
    if (!notice.isEmpty())
        out += QStringLiteral("<p id=\"notice\" style=\"color:#cc0000\"><b>%1</b></p>\n").arg(html(notice));
    out += QStringLiteral("<p>\n<table>\n");
    out += QStringLiteral("<tr><td style=\"width:5%\"></td><td style=\"width:30%\">%1:</td><td style=\"width:35%\">%2:"
                          "</td><td style=\"width:15%\">%3:</td><td style=\"width:15%\"></td></tr>\n")
               .arg(html(tr("Name")), html(tr("Created")), html(tr("Size")));
    for (const LibraryPage::Row& row : rows) {
        // This has two layers: percent-encoding for the address, then HTML escaping for the
        // attribute. Key 1262196017 with the ending a b#?"< gives 1262196017.a%20b%23%3F%22%3C,
        // which is pure ASCII, so fromLatin1 loses nothing.
        const QString href = html(QString::fromLatin1(QUrl::toPercentEncoding(row.key + QLatin1Char('.') + row.ext)));
        // All values must go into one arg call. It fills the markers in a single pass, whereas
        // chained calls would take the %20 of an encoded href for a place marker and overwrite it.
        out += QStringLiteral("<tr><td><a HREF=\"%1\"><img src=\"%2\"></a></td><td><a HREF=\"%1\">%3.%4</a></td>\n")
                   .arg(href, html(LibraryPage::iconAddress(row)), html(row.name), html(row.ext));
        // Icon address, date and size text come from LibraryPage's own helpers, so this comparison
        // covers how they are escaped and placed, not how they are worded.
        out += QStringLiteral("<td>%1</td>\n<td>%2</td>\n")
                   .arg(html(LibraryPage::lastChange(row.file)), html(LibraryPage::prettySize(row.file)));
        // Markers go by number, not by position: %3, the action, stands first in the text. The
        // hidden value carries the key and ending HTML-escaped only, without the percent-encoding
        // used in the link.
        out += QStringLiteral("<td><form method=\"POST\" action=\"%3\" enctype=\"text/plain\" name=\"form1\" id=\"form1\">\n"
                              "<input type=\"hidden\" id=\"delp\" name=\"delp\" value=\"%1\" />\n"
                              "<input type=\"submit\" value=\"%2\" />\n</form></td>\n</tr>\n")
                   .arg(html(row.key + QLatin1Char('.') + row.ext), html(tr("Delete")), action);
    }
    out += QStringLiteral("</table>\n</p>\n<br>\n<hr/>\n");
    out += QStringLiteral("<form action=\"%1\" method=\"post\" enctype=\"multipart/form-data\" name=\"form1\" id=\"form1\">"
                          "<label>Upload file:<br><input type=\"file\" name=\"file\" id=\"file\" /></label><label>"
                          "<input type=\"submit\" name=\"button\" id=\"button\" value=\"Submit\" /></label></form>\n")
               .arg(action);
    out += QStringLiteral("</div>\n</body>\n</html>\n");
    // Encoding happens once over the complete text, so no surrogate pair is ever split here. The
    // streamed page has to give the same bytes even where a piece ends close to an emoji or to the
    // lone surrogate.
    return out.toUtf8();
}

// Names that take every way through the escaping and the encoding.
const QStringList kNames{
    QStringLiteral("plain"),
    QStringLiteral("Tom & \"Jerry\" <b>"),
    QStringLiteral("Ünïcödé – € 文字"),
    QStringLiteral("emoji 😀 & <pair>"),
    QStringLiteral("lone ") + QChar(0xD800) + QStringLiteral(" surrogate"),
    QString(),
};

TEST(StreamedPageTest, ThePageSentInPiecesIsThePageMadeWholeAndAsLongAsAnnounced)
{
    // There are six endings and six names, and both are picked by i % 6, so each name always meets
    // the same ending: the emoji name, for example, always has the ending with a space, quote and
    // angle bracket.
    const QStringList exts{"txt", "pdf", "jpg", "a b#?\"<", "mp3", "ü"};
    // No rows leaves only the frame and the table's heading, one row is the shortest list, and 250
    // rows run through every name and ending and are long enough to need several pieces.
    for (const int count : {0, 1, 250}) {
        QList<LibraryPage::Row> rows;
        for (int i = 0; i < count; ++i) {
            LibraryPage::Row row{QString::number(1262196014 + i), kNames[i % kNames.size()], exts[i % exts.size()], {}};
            // Every third row keeps a default file value. The others get sizes from 7919 (row 1)
            // to 1963912 (row 248), so the size text is tried over a wide range.
            if (i % 3 != 0)
                row.file = {true, false, qint64(i) * 7919, qint64(1262196014 + i)};
            // Together with the file values this gives all four combinations: row 0 has a default
            // file and a failed thumbnail, row 1 has neither, row 3 only the default file, row 4
            // only the failed thumbnail.
            row.thumbnailFailed = i % 4 == 0;
            rows.append(row);
        }
        for (const bool selected : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 rows, selected %2").arg(count).arg(selected).toStdString());
            // The notice is present only in the selected variant, so both the page with its
            // paragraph and the page without it are compared. Its text contains characters that
            // need escaping.
            const QString notice = selected ? QStringLiteral("The upload failed: <disk & full>") : QString();
            const QString action = QStringLiteral("/?t=a&b\"c");
            const QByteArray expected = wholePage(rows, selected, action, notice);
            const LibraryPage::Stream stream = LibraryPage::pageStream(rows, selected, action, notice);
            // Checked before the first piece is drawn, since a Content-Length has to be known
            // before any of the body exists.
            EXPECT_EQ(stream.length, quint64(expected.size()));
            QByteArray sent;
            int pieces = 0;
            // An empty piece is the end mark, so the stream must not hand one out midway: the loop
            // would stop there and the comparison below would fail. Only pieces with bytes are
            // counted.
            for (QByteArray piece = stream.next(); !piece.isEmpty(); piece = stream.next(), ++pieces)
                sent += piece;
            EXPECT_EQ(sent, expected);
            if (count == 250) {
                EXPECT_GE(pieces, 3) << "a long page goes out in pieces";
            }
        }
    }
}

// The listing as an XML writer makes it.
class WrittenListing {
public:
    // The writer keeps a pointer to body_ and appends to it from here on, which is why body_ is
    // declared ahead of xml_: members are constructed in the order of declaration.
    WrittenListing() : xml_(&body_)
    {
        xml_.writeStartDocument(QStringLiteral("1.0"));
        xml_.writeStartElement(QStringLiteral("multistatus"));
        // Namespaces are written as plain attributes and prefixes as part of the names, so the
        // writer adds no declarations of its own. An attribute must directly follow its start
        // element, before any content.
        xml_.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("DAV:"));
    }
    void addFile(const QString& path, quint64 size, const QDateTime& date)
    {
        start(path);
        xml_.writeTextElement(QStringLiteral("D:getcontentlength"), QString::number(size));
        xml_.writeEmptyElement(QStringLiteral("D:resourcetype"));
        // Quoted letters are copied as they are. The year is padded to four digits, so a date in
        // the year 987 gives 0987-06-05T04:03:02Z, as long as any other.
        xml_.writeTextElement(QStringLiteral("D:creationdate"), date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
        xml_.writeTextElement(QStringLiteral("D:getlastmodified"), httpserver::httpDate(date));
        end({QStringLiteral("D:lastaccessed")});
    }
    void addFolder(const QString& path)
    {
        start(path);
        // The nested collection element marks a folder; a file has an empty resourcetype instead.
        // The folder's modification date is a constant, so its entry depends on nothing but the
        // path.
        xml_.writeStartElement(QStringLiteral("D:resourcetype"));
        xml_.writeEmptyElement(QStringLiteral("D:collection"));
        xml_.writeEndElement();
        xml_.writeTextElement(QStringLiteral("D:getlastmodified"), QStringLiteral("Fri, 22 Jan 2010 18:00:14 GMT"));
        end({QStringLiteral("D:getcontentlength"), QStringLiteral("D:creationdate"), QStringLiteral("D:lastaccessed")});
    }
    QByteArray finish()
    {
        // Closes the root, the one element still open, and adds a final newline. Nothing may be
        // added after this call, and without it the body would be incomplete.
        xml_.writeEndDocument();
        return body_;
    }

private:
    // Leaves three elements open, response, propstat and prop, for the caller to put the
    // properties in. Each call must be paired with end(), which closes them.
    void start(const QString& path)
    {
        xml_.writeStartElement(QStringLiteral("D:response"));
        xml_.writeAttribute(QStringLiteral("xmlns:D"), QStringLiteral("DAV:"));
        // The slash is exempt from encoding so that the path keeps its parts: /100APPLE/a
        // b&<c>"ü😀.jpg becomes /100APPLE/a%20b%26%3Cc%3E%22%C3%BC%F0%9F%98%80.jpg.
        xml_.writeTextElement(QStringLiteral("D:href"), QString::fromLatin1(QUrl::toPercentEncoding(path, "/")));
        xml_.writeStartElement(QStringLiteral("D:propstat"));
        xml_.writeStartElement(QStringLiteral("D:prop"));
    }
    // Closes the found properties with status 200, then writes a second propstat that names the
    // properties without a value under status 404, and finally closes the response that start()
    // opened.
    void end(const QStringList& missing)
    {
        xml_.writeEndElement();
        xml_.writeTextElement(QStringLiteral("D:status"), QStringLiteral("HTTP/1.1 200 OK"));
        xml_.writeEndElement();
        xml_.writeStartElement(QStringLiteral("D:propstat"));
        xml_.writeStartElement(QStringLiteral("D:prop"));
        for (const QString& name : missing)
            xml_.writeEmptyElement(name);
        xml_.writeEndElement();
        xml_.writeTextElement(QStringLiteral("D:status"), QStringLiteral("HTTP/1.1 404 Not Found"));
        xml_.writeEndElement();
        xml_.writeEndElement();
    }
    QByteArray body_;
    QXmlStreamWriter xml_;
};

TEST(StreamedListingTest, TheListingMadeByHandInPiecesIsTheWrittenOneAndAsLongAsCounted)
{
    struct File {
        QString path;
        quint64 size;
        QDateTime date;
    };
    // The entries vary whatever changes the length of a response: characters that grow when
    // encoded, sizes from one digit to ten (3ull << 30 is 3221225472, above the signed 32-bit
    // range), the epoch itself and a year of three digits.
    const QList<File> files{
        {QStringLiteral("/1264183214.txt"), 5, QDateTime(QDate(2010, 1, 22), QTime(18, 0, 14), Qt::UTC)},
        {QStringLiteral("/100APPLE/a b&<c>\"ü😀.jpg"), 3ull << 30, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::UTC)},
        {QStringLiteral("/0.x"), 0, QDateTime::fromSecsSinceEpoch(0, Qt::UTC)},
        {QStringLiteral("/early"), 1, QDateTime(QDate(987, 6, 5), QTime(4, 3, 2), Qt::UTC)},
    };
    for (const int count : {-1, 0, 1, 4}) { // -1: not even the folder
        SCOPED_TRACE(count);
        WrittenListing written;
        dav::Multistatus made;
        QByteArray sent;
        // The frame's length depends on whether anything is inside: the XML writer closes a root
        // without children as a single self-closing tag, which is shorter than a start tag and an
        // end tag.
        quint64 counted = dav::Multistatus::frameLength(count < 0);
        if (count >= 0) {
            written.addFolder(QStringLiteral("/"));
            made.addFolder(QStringLiteral("/"));
            counted += dav::Multistatus::folderLength(QStringLiteral("/"));
        }
        for (int i = 0; i < count; ++i) {
            written.addFile(files[i].path, files[i].size, files[i].date);
            made.addFile(files[i].path, files[i].size, files[i].date);
            counted += dav::Multistatus::fileLength(files[i].path, files[i].size, files[i].date);
            // Taken after each file, so the parts must join without gap or repetition. The
            // folder's bytes are not taken on their own: they come with the first file, or with
            // finish() when there is none.
            sent += made.take();
        }
        sent += made.finish();
        const QByteArray expected = written.finish();
        EXPECT_EQ(sent, expected);
        EXPECT_EQ(counted, quint64(expected.size()));
    }
}

class StreamedShareTest : public SharingTest {};

// Real clients read the page and the listing of a share of a few hundred documents (several
// pieces each) to the announced end, and nothing past it.
TEST_F(StreamedShareTest, PageAndListingAreReadToTheAnnouncedLength)
{
    // Document i holds i bytes, so the first one is empty, and the creation times are a second
    // apart. The number added to the name keeps names distinct even where the list's name is
    // empty.
    for (int i = 0; i < 300; ++i)
        addDocument(kNames[i % kNames.size()] + QString::number(i), i % 2 ? "pdf" : "txt", 1262196014 + i,
                    QByteArray(i, 'x'));
    // Headers and body arrive on one output, headers first. The two bytes skipped after the head
    // are the CR LF of the blank line. EXPECT is used because ASSERT cannot return from a lambda
    // that yields a value.
    const auto fetch = [&](const QStringList& args) {
        const httptest::ToolRun r = httptest::curl(QStringList{"-D", "-"} + args);
        EXPECT_EQ(r.exitCode, 0) << "curl reads the body to its announced length: " << r.err.constData();
        const QByteArray head = httptest::headOf(r.out);
        // The prefix accepts both the page's 200 and the listing's 207.
        EXPECT_TRUE(head.startsWith("HTTP/1.1 20")) << head.constData();
        return std::pair{httptest::headerValue(head, "Content-Length"), r.out.mid(head.size() + 2)};
    };
    const auto [pageLength, pageBody] = fetch({url("/")});
    EXPECT_EQ(pageLength, QByteArray::number(pageBody.size()));
    // Matches once per document: the heading row's first cell has a style attribute, and a row's
    // second link does not follow a row start.
    EXPECT_EQ(pageBody.count("<tr><td><a HREF="), 300);
    EXPECT_TRUE(pageBody.endsWith("</html>\n"));
    EXPECT_EQ(fetch({"-I", url("/")}).first, pageLength) << "HEAD announces the page's length too";
    // Made as it is sent, the page still answers ranges: one, and several in one answer.
    const httptest::ToolRun ranged = httptest::curl({"-D", "-", "-r", "100-199", url("/")});
    EXPECT_TRUE(ranged.out.startsWith("HTTP/1.1 206 ")) << ranged.out.left(200).constData();
    // Both ends of a range count, so 100-199 is 100 bytes, compared with the same slice of the
    // page fetched before.
    EXPECT_EQ(ranged.out.mid(httptest::headOf(ranged.out).size() + 2), pageBody.mid(100, 100));
    const httptest::ToolRun several = httptest::curl({"-D", "-", "-r", "10-19,5000-5009", url("/")});
    EXPECT_TRUE(several.out.startsWith("HTTP/1.1 206 "));
    // An answer with several ranges puts headers between the parts, so the slices are looked for
    // inside it instead of being compared with the whole body.
    EXPECT_TRUE(several.out.contains(pageBody.mid(10, 10)) && several.out.contains(pageBody.mid(5000, 10)));

    const auto [listLength, listBody] = fetch({"-X", "PROPFIND", "-H", "Depth: 1", url("/")});
    EXPECT_EQ(listLength, QByteArray::number(listBody.size()));
    // One response for the root folder and 300 for the documents. The trailing space matches the
    // start tag, where the namespace attribute follows the name, and not the end tag.
    EXPECT_EQ(listBody.count("<D:response "), 301);
    EXPECT_EQ(httptest::run("xmllint", {"--noout", "-"}, listBody).exitCode, 0);
}

} // namespace
