// Plucker books to HTML: the exact texts each function writes, the walk over pages and images,
// the book's charsets, and books that try to make the conversion read, recurse or write where
// it must not.
#include "formats/HTMLFixer.h"
#include "formats/PluckerDB.h"
#include "formats/PluckerHTML.h"
#include "formats/PluckerQueue.h"
#include "platform/foundation/TextEncoding.h"
#include "support/PalmBitmapFixture.h"
#include "support/PluckerFixture.h"
#include "support/TestHome.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using namespace formats::palm;
using namespace plucker_fixture;

// Each fixture test builds a book in memory, writes it as book.pdb below the current home, runs
// HTMLFromPluckerFile on it and compares the text that comes back. convert() is the shared path,
// and paragraph() builds on it: it makes the given text the home page and cuts out what that text
// became. Pictures go to a folder apart from the book's, so a test can see where files land. Two
// tests convert no book: one drives RecordQueue, which decides the page order, and one checks the
// charset numbers.
class PluckerHTMLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bookFolder = testsupport::currentHome() + "/Documents";
        images = testsupport::currentHome() + "/Library/Caches/book";
        ASSERT_TRUE(QDir().mkpath(bookFolder) && QDir().mkpath(images));
    }

    // Expects success even for books that give no text, so an empty result still has to come
    // without an error. If writing or converting fails, the test is marked failed but goes on with
    // an empty string. The error is read only when the expectation fails, since gtest evaluates
    // the streamed part only then.
    QString convert(const Book& book)
    {
        const QString path = bookFolder + "/book.pdb";
        EXPECT_TRUE(book.write(path));
        const auto html = HTMLFromPluckerFile(path, images);
        EXPECT_TRUE(html) << html.error().message.toStdString();
        return html.value_or(QString());
    }

    // What one paragraph of the home page writes between its anchor and its end.
    QString paragraph(const QByteArray& text, Book book = Book())
    {
        // The book comes in by value, so the home page is added to a copy and the caller's book
        // stays as it was. Record 2 is taken for the text; a caller that adds records of its own
        // must use other numbers.
        book.reserve(Home, 2).text(2, TextPage().add(text));
        const QString html = convert(book);
        const QString start = R"(<a name="r2para0" />)";
        // The slice starts after the anchor and stops at the first paragraph end behind it, so
        // expected texts hold neither the paragraph tag nor its margin.
        const qsizetype from = html.indexOf(start) + start.size();
        return html.mid(from, html.indexOf("</p>\n", from) - from);
    }

    QString bookFolder;
    QString images;
};

TEST_F(PluckerHTMLTest, AOneParagraphPageIsTheWholeDocument)
{
    Book book;
    // Angle brackets and ampersands are escaped in both title and text, while quotation marks in
    // the text stay as they are. Inside a link's address they become &quot;, as the links test
    // shows.
    book.name("A <b> & c").reserve(Home, 2).text(2, TextPage().add("Hello <world> & \"you\""));
    EXPECT_EQ(convert(book), "<html>\n<head>\n\t<title>A &lt;b&gt; &amp; c</title>\n</head>\n<body>\n"
                             "\n<p style=\"margin-top: 0px\"><a name=\"r2para0\" />"
                             "Hello &lt;world&gt; &amp; \"you\"</p>\n</body></html>\n");
}

TEST_F(PluckerHTMLTest, ABookWithoutItsHomePageGivesNoText)
{
    // The two ways to have no home page: an entry for it that names record 7, which the book
    // lacks, and no such entry at all. In both, record 2 exists but must not be taken as a
    // substitute.
    Book missing;
    missing.reserve(Home, 7).text(2, TextPage().add("orphan"));
    EXPECT_EQ(convert(missing), "");
    Book noHome;
    noHome.text(2, TextPage().add("orphan"));
    EXPECT_EQ(convert(noHome), "");
}

TEST_F(PluckerHTMLTest, ParagraphAttributesGiveTheTopMargin)
{
    Book book;
    // Attribute 5 gives 10 pixels and 8 gives none, which fits a step count in the low three bits,
    // doubled: 5 * 2 = 10, and 8 has those bits clear.
    book.reserve(Home, 2).text(2, TextPage().add("a", 5).add("b", 8));
    const QString html = convert(book);
    EXPECT_TRUE(html.contains(R"(<p style="margin-top: 10px"><a name="r2para0" />a</p>)"));
    EXPECT_TRUE(html.contains(R"(<p style="margin-top: 0px"><a name="r2para1" />b</p>)"));
}

// One row of the table below: a label for failures, the encoded bytes of a paragraph, and the
// exact text they must turn into, white space included.
struct Golden {
    const char* name;
    QByteArray text;
    QString html;
};

TEST_F(PluckerHTMLTest, FunctionsWriteTheirTexts)
{
    // Some rows traced: font 1 opens h1, font 7 closes it and opens b, and a second 7 closes b
    // without opening anything. A rule's width is taken only if exactly one of its two widths is
    // set; with none or both it is 100%. In function 16 the first byte counts the characters to
    // skip: {1, 0x20, 0xAC} writes 0x20AC = 8364 and drops the "E" after it. A function with too
    // few bytes left in the paragraph writes nothing.
    const std::vector<Golden> cases = {
        {"font 1 to 7 to 7, then paragraph end", fn(2, {1}) + "T" + fn(2, {7}) + fn(2, {7}),
         "<!-- font change: from 0 to 1 -->\n\n<h1>T<!-- font change: from 1 to 7 --></h1>\n\n<b>"
         "<!-- font change: from 7 to 7 --></b>"},
        {"open font 1 closes at the end", fn(2, {1}) + "x", "<!-- font change: from 0 to 1 -->\n\n<h1>x</h1>"},
        {"closings without openings", fn(9) + fn(13) + fn(15), ""},
        {"openings close at the end", fn(8) + fn(12) + fn(14) + "s", "<i><u><strike>s</i></u></strike>"},
        {"alignment 2, again, then 7", fn(5, {2}) + "c" + fn(5, {1}) + fn(5, {7}),
         R"(<div align="center">c</div><div align="right"></div>)"},
        {"open division closes at the end", fn(5, {3}), R"(<div align="justify"></div>)"},
        {"rule in per cent", fn(6, {2, 0, 50}), "\n\n<hr size=\"2\" width=\"50%\">\n\n"},
        {"rule in pixels", fn(6, {2, 120, 0}), "\n\n<hr size=\"2\" width=\"120\">\n\n"},
        {"rule without a width", fn(6, {2, 0, 0}), "\n\n<hr size=\"2\" width=\"100%\">\n\n"},
        {"rule with both widths", fn(6, {2, 120, 50}), "\n\n<hr size=\"2\" width=\"100%\">\n\n"},
        {"line break", "a" + fn(7) + "b", "a<br />\nb"},
        {"margins and colour", fn(4, {3, 4}) + fn(10, {255, 16, 1}), R"(<!-- margins:  3, 4 --><!-- color="#ff1001" -->)"},
        {"unicode in 3 bytes, alternate text skipped", fn(16, {1, 0x20, 0xAC}) + "E!", "&#8364;!"},
        {"unicode in 5 bytes", fn(16, {0, 0, 0, 0x01, 0x00}), "&#256;"},
        {"function 17 and 0", fn(17) + fn(0), "<!-- function code 17 ignored --><!-- function code 0 ignored -->"},
        {"link to nowhere and its end", linkTo(40) + "gone" + linkEnd(), "gone"},
        {"function cut by the paragraph's end", "a" + fn(6, {2, 0, 50}).left(3), "a"},
    };
    // Each case gets a new book through the default argument, so an open font or division cannot
    // leak from one case into the next.
    for (const Golden& c : cases)
        EXPECT_EQ(paragraph(c.text), c.html) << c.name;
}

TEST_F(PluckerHTMLTest, LinksNameTheirPagesImagesURLsAndMail)
{
    Book book;
    book.text(3, TextPage().add("page"));
    book.image(4, testsupport::palmBitmap(2, 2, std::vector<unsigned>(2 * 2, 0)));
    // URL numbers 5 and 6 name no record of the book.
    book.urls(20, 21, {{"u1", "u2", "u3", "u4", "http://a/?x=1&y=\"2\"", "http://six/"}});
    book.mailto(7, mailtoPayload("me@example.org", "", "", ""));
    // Two encodings apply in turn. Subject and body are percent-encoded, so their own "&" becomes
    // %26, and then the "&" that joins the two fields is escaped for HTML as &amp;. With both
    // fields empty, as in record 7, no question mark is written.
    book.mailto(8, mailtoPayload("me@example.org", "", "Hi & bye", "a=b&c"));
    // The kind of the target record decides the address: a page gives .html, an image .jpg. A link
    // to a paragraph adds a fragment, r3para9 here, even though page 3 has a single paragraph. The
    // link to 8 has no end function and is closed by the end of the paragraph.
    const QString html = paragraph(linkTo(3) + "p" + linkEnd() + linkTo(4) + "i" + linkEnd() + linkTo(3, 9) + "q" +
                                       linkEnd() + linkTo(5) + "u" + linkEnd() + linkTo(6) + "w" + linkTo(7) + "m" +
                                       linkEnd() + linkTo(8) + "n",
                                   book);
    EXPECT_EQ(html, "<a href=\"r3.html\">p</a><a href=\"r4.jpg\">i</a> <a href=\"r3.html#r3para9\">q</a>"
                    "<a href=\"http://a/?x=1&amp;y=&quot;2&quot;\">u</a><a href=\"http://six/\">w"
                    "<a href=\"mailto:me@example.org\">m</a>"
                    "<a href=\"mailto:me@example.org?subject=Hi%20%26%20bye&amp;body=a%3Db%26c\">n</a>");
}

TEST_F(PluckerHTMLTest, TablesAreFlattened)
{
    using namespace formats::palm::HTMLFixer;
    Book book;
    book.table(5, Table().row().cell("A").row().cell("B"));
    // Built from the replacement texts so that the row structure is visible: the last row is
    // followed by the table's end without a row end of its own. The literal further down pins the
    // replacement texts themselves, which this comparison alone would let change unnoticed.
    const QString expected = tableStartReplacement() + trStartReplacement() + tdStartReplacement() + "A" +
        tdEndReplacement() + trEndReplacement() + trStartReplacement() + tdStartReplacement() + "B" +
        tdEndReplacement() + tableEndReplacement();
    EXPECT_EQ(paragraph(tableOf(5), book), expected);
    EXPECT_EQ(expected, R"(<hr style="height: 3px;"/>A<br/><hr style="height: 1px;"/>B<br/><hr style="height: 3px;"/>)");
}

TEST_F(PluckerHTMLTest, TableCellsWriteStylesColoursLinksAndImages)
{
    Book book;
    book.text(3, TextPage().add("page"));
    book.image(4, testsupport::palmBitmap(2, 2, std::vector<unsigned>(2 * 2, 0)));
    // Cells have their own way of writing functions: font 7 gives a bare b without the font-change
    // note that page text gets, and a colour becomes a font element, 0xAB, 0, 1 giving #AB0001. A
    // new colour closes the one before it. The typed "<b>" must come out escaped, apart from the
    // real tag.
    const QByteArray text = fn(2, {7}) + "<b>" + fn(10, {0xAB, 0, 1}) + "x" + fn(10, {1, 2, 3}) + linkTo(3) + "l" +
        linkEnd() + fn(14) + "s" + fn(15) + fn(7);
    // The 4 is the image record of the cell, whose picture is written before the cell's text.
    book.table(5, Table().row().cell(text, 4));
    EXPECT_EQ(paragraph(tableOf(5), book),
              R"(<hr style="height: 3px;"/><img src="r4.jpg" /><b>&lt;b&gt;<font color="#AB0001">x</font>)"
              R"(<font color="#010203"><a href="r3.html">l</a><s>s</s><br />)"
              "\n</b><br/><hr style=\"height: 3px;\"/>");
}

TEST_F(PluckerHTMLTest, HostileTablesEndWithoutReadingOrRecursingTooFar)
{
    Book book;
    // Content length far past the record's end.
    Table lying;
    lying.row().cell("A");
    // The output must equal that of an honest table with the one cell "A": reading stops where the
    // record does, whatever the length says.
    lying.declaredLength = 60000;
    book.table(5, lying);
    // A table whose cell holds itself.
    book.table(6, Table().row().cell("in" + tableOf(6)));
    // A byte where a function should start.
    Table stray;
    // Set directly, since row() and cell() would put a proper function at the start. The "x" ends
    // the table, so only its opening and closing rules are written.
    stray.content = fn(18) + "x" + fn(18);
    book.table(7, stray);
    const QString out = paragraph(tableOf(5) + tableOf(6) + tableOf(7), book);
    EXPECT_TRUE(out.startsWith(R"(<hr style="height: 3px;"/>A<br/><hr style="height: 3px;"/>)")) << out.toStdString();
    // Each level of nesting writes "in" once and no markup here contains those letters, so the
    // count is the depth at which the recursion stops: eight.
    EXPECT_EQ(out.count("in"), 8);
    EXPECT_TRUE(out.endsWith(R"(<hr style="height: 3px;"/><hr style="height: 3px;"/>)")) << out.toStdString();
}

TEST_F(PluckerHTMLTest, PagesAreWalkedOnceLatestLinkFirst)
{
    Book book;
    book.reserve(Home, 2);
    // Page 2 queues 3 and then 4, and the repeated link to 3 changes nothing. The newest, 4, comes
    // next and queues 5, which therefore goes before 3. The links back to 2 and from 4 to itself
    // must not bring a page up again.
    book.text(2, TextPage().add(linkTo(3) + "A" + linkEnd() + linkTo(4) + "B" + linkEnd() + linkTo(3) + "A again"));
    book.text(3, TextPage().add(linkTo(2) + "home"));
    book.text(4, TextPage().add(linkTo(5) + "C" + linkEnd() + linkTo(4) + "self"));
    book.text(5, TextPage().add("leaf"));
    const QString html = convert(book);
    QStringList titles;
    // The 7 is the length of "<title>". Pages other than the first carry their record number in
    // the title, so the titles give the order of the walk.
    for (qsizetype at = html.indexOf("<title>"); at >= 0; at = html.indexOf("<title>", at + 1))
        titles << html.mid(at + 7, html.indexOf("</title>", at) - at - 7);
    EXPECT_EQ(titles, (QStringList{"Fixture book", "Fixture book:  4\n", "Fixture book:  5\n", "Fixture book:  3\n"}));
}

TEST(PluckerQueueTest, TheNewestRecordNotDoneComesNext)
{
    RecordQueue queue;
    // Zero stands for nothing left to do, so it cannot serve as a record number.
    EXPECT_EQ(queue.GetNextRecordNumber(), 0);
    queue.AddRecord(2);
    queue.AddRecord(3);
    queue.AddRecord(4);
    queue.AddRecord(3); // already met: keeps its place
    EXPECT_EQ(queue.GetNextRecordNumber(), 4);
    queue.MarkRecordDone(4);
    queue.MarkRecordDone(2);
    EXPECT_EQ(queue.GetNextRecordNumber(), 3);
    // Marking or naming a record the queue has not met adds it: done, or waiting at the front.
    queue.MarkRecordDone(9);
    EXPECT_EQ(queue.GetNextRecordNumber(), 3);
    queue.SetPageID(7, 2);
    EXPECT_EQ(queue.GetNextRecordNumber(), 7);
    EXPECT_EQ(queue.GetPageID(7), 2);
    EXPECT_EQ(queue.GetPageID(3), 3);
    // A record without a page set is its own page, as 3 is, while one the queue has not met gives
    // 0.
    EXPECT_EQ(queue.GetPageID(40), 0);
    queue.MarkRecordDone(7);
    queue.MarkRecordDone(3);
    EXPECT_EQ(queue.GetNextRecordNumber(), 0);
    queue.AddRecord(4); // done records stay done
    EXPECT_EQ(queue.GetNextRecordNumber(), 0);
}

TEST_F(PluckerHTMLTest, ContinuationPagesJoinTheirFirstPage)
{
    Book book;
    book.reserve(Home, 2);
    book.text(2, TextPage().add(linkTo(6) + "later" + linkEnd()).add("one").nextPart(3));
    // The link to the previous part takes up paragraph 0 although it is not written, so "two" is
    // r3para1. Dropping it must not renumber the paragraphs, or links into them would miss.
    book.text(3, TextPage().previousPart(2).add("two").nextPart(4));
    book.text(4, TextPage().previousPart(3).add("three"));
    book.text(6, TextPage().add(linkTo(4) + "to three"));
    const QString html = convert(book);
    EXPECT_TRUE(html.contains(R"(<a name="r2para1" />one</p>)"));
    EXPECT_TRUE(html.contains(R"(<a name="r3para1" />two</p>)"));
    EXPECT_TRUE(html.contains(R"(<a name="r4para1" />three</p>)"));
    EXPECT_FALSE(html.contains("Click here"));
    EXPECT_FALSE(html.contains(":  3\n")) << "continued records are not pages of their own";
    EXPECT_FALSE(html.contains(":  4\n"));
    // Record 4 was joined to the page that began with record 2, so a link to it must name r2.html.
    // Two titles remain, for records 2 and 6.
    EXPECT_TRUE(html.contains(R"(<a href="r2.html">to three)"));
    EXPECT_EQ(html.count("<title>"), 2);

    // A continuation that leads back into its own page stops there.
    Book looping;
    looping.reserve(Home, 8).text(8, TextPage().add("loop").nextPart(9));
    looping.text(9, TextPage().add("back").nextPart(8));
    const QString loop = convert(looping);
    EXPECT_EQ(loop.count("loop"), 1);
    EXPECT_EQ(loop.count("back"), 1);
}

TEST_F(PluckerHTMLTest, ImagesAreWrittenIntoTheGivenFolderOnly)
{
    using testsupport::PalmBitmapKind;
    // The sizes differ so that the tiled picture shows both placement and size: 24 + 16 = 40 wide,
    // 16 high.
    QImage red(24, 16, QImage::Format_RGB32), blue(16, 16, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    blue.fill(qRgb(0, 0, 255));
    Book book;
    book.reserve(Home, 2).text(2, TextPage().add(imageOf(4) + imageOf(5) + imageOf(6) + imageOf(9)));
    book.image(4, testsupport::palmBitmap(red, PalmBitmapKind{.bitsPerPixel = 16}));
    book.image(5, QByteArray("not a bitmap"));
    // Two tiles side by side, one of them stored compressed.
    book.image(7, testsupport::palmBitmap(red, PalmBitmapKind{.bitsPerPixel = 16}), true);
    book.image(8, testsupport::palmBitmap(blue, PalmBitmapKind{.bitsPerPixel = 16}));
    // Two columns, one row, tiles from left to right. Record 7 is the one stored compressed.
    book.multiImage(6, 2, 1, {7, 8});
    // A tiled image with a missing tile.
    book.multiImage(9, 2, 1, {7, 77});
    const QString html = convert(book);
    EXPECT_TRUE(html.contains(R"(<img src="r4.jpg" /><img src="r5.jpg" /><img src="r6.jpg" /><img src="r9.jpg" />)"))
        << html.toStdString();

    const QImage single(images + "/r4.jpg");
    ASSERT_EQ(single.size(), QSize(24, 16));
    // JPEG is lossy, so colours are compared with some slack.
    EXPECT_GT(qRed(single.pixel(12, 8)), 240);
    EXPECT_LT(qBlue(single.pixel(12, 8)), 16);
    const QImage tiled(images + "/r6.jpg");
    ASSERT_EQ(tiled.size(), QSize(40, 16));
    // Columns 0 to 23 belong to the red tile and 24 to 39 to the blue one, so 4 and 36 lie well
    // inside each.
    EXPECT_GT(qRed(tiled.pixel(4, 8)), 240);
    EXPECT_GT(qBlue(tiled.pixel(36, 8)), 240);
    for (const char* failed : {"/r5.jpg", "/r9.jpg"}) {
        ASSERT_TRUE(QFile::exists(images + failed)) << failed;
        EXPECT_EQ(QFileInfo(images + failed).size(), 0) << "an image that cannot be converted leaves an empty file";
    }
    EXPECT_EQ(QDir(bookFolder).entryList(QDir::Files), QStringList{"book.pdb"});
}

TEST_F(PluckerHTMLTest, AMissingQueuedRecordEndsTheWalk)
{
    Book book;
    // Image 40 is queued after page 3 and so comes up first. As the book has no such record, the
    // walk ends there and page 3 stays unwritten, yet the conversion still succeeds with the home
    // page.
    book.reserve(Home, 2).text(2, TextPage().add(linkTo(3) + "a" + linkEnd() + imageOf(40)));
    book.text(3, TextPage().add("never reached"));
    const QString html = convert(book);
    EXPECT_EQ(html.count("<title>"), 1);
    EXPECT_FALSE(html.contains("never reached"));
}

TEST_F(PluckerHTMLTest, IanaNumbersPickTheirCharsets)
{
    // The last four rows show the fallback: 0, 3, 106 and a number without a charset such as 9999
    // all give utf-8.
    const std::vector<std::pair<int, const char*>> table = {
        {4, "iso-8859-1"},    {5, "iso-8859-2"},    {17, "shift_jis"},    {18, "euc-jp"},
        {39, "iso-2022-jp"},  {1013, "utf-16be"},   {1014, "utf-16le"},   {1015, "utf-16"},
        {1017, "utf-32"},     {1018, "utf-32be"},   {1019, "utf-32le"},   {2027, "macintosh"},
        {2250, "windows-1250"}, {2251, "windows-1251"}, {2252, "windows-1252"}, {2253, "windows-1253"},
        {2254, "windows-1254"}, {0, "utf-8"},       {3, "utf-8"},         {106, "utf-8"},
        {9999, "utf-8"},
    };
    for (const auto& [mib, charset] : table)
        EXPECT_EQ(foundation::charsetNameOfEncoding(GetNSStringEncodingForIanaMib(mib)), QString(charset)) << mib;
}

TEST_F(PluckerHTMLTest, PagesAreDecodedInTheirCharsets)
{
    Book book;
    QByteArray entries = Book::metadataEntry(1, 1, QByteArray("\x08\xCB", 2)); // windows-1251
    // Numbers are stored high byte first: 0x08CB is 2251, and this entry pairs record 3 with
    // 0x0011 = 17. The explicit lengths are needed because the data contain zero bytes, at which a
    // plain C string would end.
    entries += Book::metadataEntry(2, 2, QByteArray("\x00\x03\x00\x11", 4));   // record 3: Shift_JIS
    book.metadata(9, entries, 2);
    book.reserve(Home, 2).text(2, TextPage().add(QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2 ") + linkTo(3) + "x"));
    book.text(3, TextPage().add(*foundation::encodeText(QString::fromUtf8("日本語"), 0x80000A01)));
    const QString html = convert(book);
    EXPECT_TRUE(html.contains(QString::fromUtf8("Привет ")));
    EXPECT_TRUE(html.contains(QString::fromUtf8("日本語")));
    // Bytes that are not valid in the page's charset do not end the page.
    EXPECT_TRUE(paragraph("ok \xFF\xFE ok").contains("ok"));
    // A book without metadata is read as UTF-8, where 0xFF cannot occur, so that byte becomes one
    // replacement character and the text around it is kept.
    EXPECT_EQ(paragraph("ok \xFF ok"), QString::fromUtf8("ok \uFFFD ok"));
}

} // namespace
