// Pages made from text files, FB2 books and Palm texts, checked against goldens and against
// fixtures made by the tools readers use (pandoc, iconv).
#include "core/RegisteredSettings.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/ui/WebView.h"
#include "preview/PreviewDocumentConversions.h"
#include "support/EventLoop.h"
#include "support/PalmDocFixtures.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <optional>

namespace {

using preview::PreviewDocumentConversions;
using preview::TextPageStyle;

// A string literal that the build defines. mixed.txt, book.md and the goldens lie in this folder,
// and run() starts its tools there, so book.md can be named without a path.
const QString kData = QStringLiteral(TD_PREVIEW_TEST_DATA);

QByteArray readAll(const QString& path)
{
    // The function returns a value, so a file that will not open can only be recorded with EXPECT.
    // The read then gives empty bytes and the caller's comparison fails as well.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    return file.readAll();
}

QString writeFile(const QString& name, const QByteArray& bytes)
{
    // The file goes into the home of the running test, and WriteOnly empties one left under the
    // same name. It is closed when this function returns, so the bytes are on disk before a caller
    // opens the path.
    const QString path = QDir(testsupport::currentHome()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Runs a tool from the data folder and answers what it wrote.
QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.setWorkingDirectory(kData);
    process.start(program, arguments);
    process.write(input);
    // Closing the channel is what gives the tool its end of input. Without it, iconv, which reads
    // until that point, would wait until the time limit below.
    process.closeWriteChannel();
    // The limit is one minute in milliseconds. A program that could not be started also makes this
    // false, so a missing tool fails here with its name.
    EXPECT_TRUE(process.waitForFinished(60000)) << qPrintable(program);
    EXPECT_EQ(process.exitCode(), 0) << qPrintable(program) << process.readAllStandardError().constData();
    return process.readAllStandardOutput();
}

// With TD_UPDATE_GOLDENS=1 the golden is written instead; review its diff before committing it.
void expectGolden(const QByteArray& page, const QString& name)
{
    // The function returns nothing so that ASSERT_TRUE may be used in it; a golden that cannot be
    // opened for writing ends the call before any byte is written.
    const QString path = kData + u'/' + name;
    // An unset variable or one that is not a number reads as 0, so the comparison below is the
    // normal path. An updating run leaves before it and reports no difference.
    if (qEnvironmentVariableIntValue("TD_UPDATE_GOLDENS") == 1) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(page);
        return;
    }
    EXPECT_EQ(page, readAll(path)) << qPrintable(name);
}

QByteArray iconv(const QByteArray& utf8, const char* to)
{
    // The input is UTF-8 as the source literals are, and the target is named as iconv names it.
    // The name matters for the byte order mark: UTF-16 writes one in front, UTF-16LE writes none.
    return run(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
                                         QLatin1String(to)},
               utf8);
}

// The book made by pandoc from book.md, with a cover and a picture in its text.
QByteArray pandocBook()
{
    return run(QStringLiteral("pandoc"), {QStringLiteral("-s"), QStringLiteral("-t"), QStringLiteral("fb2"),
                                          QStringLiteral("book.md")});
}

// Text pages and error pages share this start. Pages are compared byte for byte, so the empty
// lines in it count as much as the tags.
const QByteArray kPageStart = "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\n<html>\n\n<head>\n"
                              "<title></title>\n</head>\n\n";
// The body tag that TextPageStyle{} must give, up to the point where the text begins.
const QByteArray kDefaultBody = "<body bgcolor='#FFFFFF' style='font-size:12pt;font-family:Courier;color:#000000'>\n<p>\n";
// It starts with the line feed that follows the text. bodyOf() cuts it off whole, so a body holds
// the converted text and no line feed of the template.
const QByteArray kTail = "\n</p><br /><br />\n</body>\n</html>\n";

PreviewDocumentConversions withDefaults(quint32 encoding = foundation::UTF8StringEncoding)
{
    // The style is built here and not taken from fromUserDefaults(), so the expected pages do not
    // depend on registered settings.
    return PreviewDocumentConversions(encoding, TextPageStyle{});
}

// What a page holds between its styled head and its tail.
QByteArray bodyOf(const QByteArray& page)
{
    // The first "<p>" with a line feed after it belongs to the template, and 4 is the length of
    // that mark. For a page ending in "<p>\nx" and the tail, the result is "x".
    const qsizetype start = page.indexOf("<p>\n") + 4;
    EXPECT_TRUE(page.endsWith(kTail));
    return page.mid(start, page.size() - kTail.size() - start);
}

bool isErrorPage(const QByteArray& page)
{
    // An error page has a bare body tag with no font, size or colour, and its message stands in a
    // heading. A text page that carries a message keeps the user's style, so this check tells the
    // two apart.
    return page.startsWith(kPageStart + "<body>\n<p>&nbsp;</p><p>&nbsp;</p><h1>\n") &&
           page.endsWith("\n</h1><br /><br />\n</body>\n</html>\n");
}

TEST(TextPageTest, FileWithEveryKindOfLineEndAndMarkupMatchesGolden)
{
    // The defaults are registered first because the style on the next line is read from the
    // settings; this golden covers that way in, while the other page tests pass a style directly.
    RegisteredSettings::registerDefaults();
    const PreviewDocumentConversions conversions(0, TextPageStyle::fromUserDefaults());
    expectGolden(conversions.HTMLFromTextFile(kData + QStringLiteral("/mixed.txt")), QStringLiteral("mixed.html"));
}

TEST(TextPageTest, TextIsRewrittenInOrderWithoutOverlaps)
{
    // Runs of spaces are taken in pairs from the left, and the first of each pair becomes a
    // no-break space. Three spaces are one pair and one left over, giving "&nbsp;" and two spaces;
    // four are two pairs. A single space between tabs is no pair and stays. For line ends,
    // "\r\r\n" is a lone return and then a Windows end, so two breaks.
    const struct {
        const char16_t* text;
        const char* body;
    } cases[] = {
        {u"a&lt;b", "a&amp;lt;b"},                        // the ampersand first, so entities are not escaped twice
        {u"<&>", "&lt;&amp;&gt;"},
        {u"a\r\nb", "a<br />\nb"},                       // one break per Windows line
        {u"a\rb", "a<br />\nb"},
        {u"a\n\r\nb", "a<br />\n<br />\nb"},
        {u"a\r\r\nb", "a<br />\n<br />\nb"},
        {u"a  b", "a&nbsp; b"},
        {u"a   b", "a&nbsp;  b"},
        {u"a    b", "a&nbsp; &nbsp; b"},
        {u"\t \t", "\t \t"},
        {u"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bodyOf(withDefaults().HTMLFromTextString(QString::fromUtf16(c.text))), c.body)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(TextPageTest, HeadCarriesFontSizeAndColoursButNoColourForPaletteGaps)
{
    // The style's fields are font, size, text colour and background, the colours being palette
    // indexes. Here 1 gives black text, 11 a white background, 2 blue and 10 yellow. A size
    // outside the accepted range becomes 8 and is not clipped to the nearer end: 65 stays, while
    // 0, 7 and 100 all give 8. An index without a colour, such as 0 or 20, leaves its property
    // out.
    const struct {
        TextPageStyle style;
        const char* body;
    } cases[] = {
        {{"Courier", 0, 1, 11}, "<body bgcolor='#FFFFFF' style='font-size:8pt;font-family:Courier;color:#000000'>"},
        {{"Courier", 100, 1, 11}, "<body bgcolor='#FFFFFF' style='font-size:8pt;font-family:Courier;color:#000000'>"},
        {{"Courier", 7, 1, 11}, "<body bgcolor='#FFFFFF' style='font-size:8pt;font-family:Courier;color:#000000'>"},
        {{"Courier", 8, 1, 11}, "<body bgcolor='#FFFFFF' style='font-size:8pt;font-family:Courier;color:#000000'>"},
        {{"Courier", 65, 2, 10}, "<body bgcolor='#FFFF00' style='font-size:65pt;font-family:Courier;color:#0000FF'>"},
        // Index 0 is no colour at all: the page keeps the web view's white, not black.
        {{"Times", 12, 1, 0}, "<body style='font-size:12pt;font-family:Times;color:#000000'>"},
        {{"Times", 12, 20, 20}, "<body style='font-size:12pt;font-family:Times'>"},
        {{"Bad' onload='x<", 12, 1, 11},
         "<body bgcolor='#FFFFFF' style='font-size:12pt;font-family:Bad&#39; onload=&#39;x&lt;;color:#000000'>"},
    };
    for (const auto& c : cases) {
        const QByteArray page = PreviewDocumentConversions(4, c.style).HTMLFromTextString(u"x");
        // The whole page is compared, not its body alone, so this is also the check of the shared
        // start and tail that the other tests lean on.
        EXPECT_EQ(page, kPageStart + c.body + "\n<p>\nx" + kTail) << c.body;
    }
}

TEST(TextPageTest, BytesNotValidInTheEncodingShowTheMessageInTheUsersStyle)
{
    // In CP1251 the first two letters are the bytes CF and F0. In UTF-8, CF opens a two-byte
    // character and F0 cannot continue it, so the file fails to decode as UTF-8 from its first
    // letter.
    const QString path = writeFile(QStringLiteral("cyrillic.txt"), iconv("Привет, мир <&>", "CP1251"));
    const QByteArray asUtf8 = PreviewDocumentConversions(4, {"Times", 20, 9, 10}).HTMLFromTextFile(path);
    EXPECT_TRUE(asUtf8.startsWith(kPageStart +
                                  "<body bgcolor='#FFFF00' style='font-size:20pt;font-family:Times;color:#FF0000'>"));
    EXPECT_EQ(QString::fromUtf8(bodyOf(asUtf8)), preview::encodingIncorrectMessage());

    // The same bytes under encoding 11, which stands for CP1251 here, give the text back with its
    // markup characters escaped. The message above therefore came from the choice of encoding and
    // not from the file.
    const QByteArray asCp1251 = PreviewDocumentConversions(11, {}).HTMLFromTextFile(path);
    EXPECT_EQ(bodyOf(asCp1251), "Привет, мир &lt;&amp;&gt;");
}

// Large files are converted a stretch of lines at a time where the encoding allows it.
TEST(TextPageTest, LargeFileGivesThePageOfItsWholeText)
{
    // The running number makes the lines differ, so a stretch that is lost, doubled or swapped
    // changes the page. It also varies their length, so that cuts between stretches do not keep
    // falling at the same place in a line. The limit counts UTF-16 units, about three million.
    const auto largeText = [](QStringView line) {
        QString text;
        for (int n = 0; text.size() < 3 * 1024 * 1024; ++n)
            text += QString::number(n) + line.toString();
        return text;
    };
    // A zero-width no-break space after a line feed must not be taken for a byte order mark.
    const QString withMark = largeText(u" Ж  <&>\r\n\uFEFFline  with\ttab\r\n");
    // CP1253 has no zero-width no-break space, so this text goes without one. Its second line ends
    // in a lone carriage return followed by the next number, which must make one break as well.
    const QString greek = largeText(u" Ω  <&>\r\nline  with\ttab\r");
    const struct {
        quint32 encoding;
        const char* iconvName;
        const QString& text;
        // In UTF-8 the byte FF is not valid anywhere. In the UTF-16 case the four bytes are a line
        // feed and the unit D800, a high surrogate with no partner; the length is given because a
        // zero byte would end the literal.
        QByteArray notText; // appended far from the start; ICU's single-byte tables map every byte
    } cases[] = {
        {4, "UTF-8", withMark, "\n\xFF\n"},
        {13, "CP1253", greek, {}},
        {10, "UTF-16LE", withMark, QByteArray("\n\x00\x00\xD8", 4)},
    };
    for (const auto& c : cases) {
        QByteArray bytes = iconv(c.text.toUtf8(), c.iconvName);
        // iconv writes no byte order mark for UTF-16LE, so one is put in front here. The page must
        // still equal that of the plain text, which means this mark is not shown.
        if (c.encoding == 10)
            bytes.prepend("\xFF\xFE");
        const QByteArray page = withDefaults(c.encoding).HTMLFromTextFile(writeFile("large.txt", bytes));
        // The string route gets the whole text at once and serves as the reference for the file
        // route. EXPECT_TRUE is used with == so that a failure does not print pages of several
        // megabytes.
        EXPECT_TRUE(page == withDefaults().HTMLFromTextString(c.text)) << c.iconvName;

        if (c.notText.isEmpty())
            continue;
        // The bad bytes come after megabytes of good text. The body must still be the message
        // alone, so stretches converted before the error may not remain in the page.
        const QByteArray broken = withDefaults(c.encoding).HTMLFromTextFile(writeFile("broken.txt", bytes + c.notText));
        EXPECT_EQ(QString::fromUtf8(bodyOf(broken)), preview::encodingIncorrectMessage()) << c.iconvName;
    }
}

TEST(TextPageTest, FileThatCannotBeReadShowsWhy)
{
    const QByteArray page = withDefaults().HTMLFromTextFile(testsupport::currentHome() + "/missing.txt");
    // The reason comes with the file's name, so a part is looked for and not a fixed text.
    // bodyOf() checks the tail too: the text route explains itself in a normal text page, while
    // the FB2 route answers with an error page.
    EXPECT_TRUE(bodyOf(page).contains("missing.txt")) << page.constData();
}

TEST(Fb2PageTest, PandocBookMatchesGoldenWithItsCoverFirst)
{
    const QString path = writeFile(QStringLiteral("book.fb2"), pandocBook());
    const QByteArray page = withDefaults().HTMLFromFB2File(path);
    // When goldens are being updated this call returns without comparing, but the checks below
    // still run on the new page, so a page with the cover out of place is noticed then too.
    expectGolden(page, QStringLiteral("book.html"));

    // pandoc writes the cover's binary last; the cover page names it, and it leads the page.
    const QByteArray body = bodyOf(page);
    EXPECT_TRUE(body.startsWith("<img src='data:image/png;base64,iVBORw0")) << body.left(80).constData();
    EXPECT_LT(body.indexOf("data:image/png"), body.indexOf("Ann"));
    // A picture is put where its binary stands in the book, and here that is after the text; only
    // the cover is moved to the front. A picture that is missing gives -1 and fails this line.
    EXPECT_GT(body.indexOf("data:image/jpeg"), body.indexOf("The end."));
}

// What the web engine shows of a page, line by line.
QStringList shownLines(const QByteArray& page)
{
    // A failed load sets the flag as well, so the wait ends at once and the lines compared later
    // show what went wrong.
    struct Loads : ui::WebViewDelegate {
        bool done = false;
        void webViewDidFinishLoad(ui::WebView&) override { done = true; }
        void webViewDidFailLoadWithError(ui::WebView&, const ui::WebViewError&) override { done = true; }
    } loads;
    ui::WebView web(ui::RectMake(0, 0, 320, 480));
    web.setDelegate(&loads);
    web.loadData(page, QStringLiteral("text/html"), QStringLiteral("utf-8"), QUrl());
    EXPECT_TRUE(testsupport::waitUntil([&] { return loads.done; }));
    // The optional tells "no answer yet" from an answer that is null. The callback writes to this
    // local variable on a later turn of the event loop, so the function has to wait for it before
    // it returns.
    std::optional<QVariant> text;
    web.evaluateJavaScript(QStringLiteral("document.body.innerText"), [&](const QVariant& value) { text = value; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return text.has_value(); }));
    // The view is destroyed before the delegate, being declared after it; clearing the pointer
    // keeps calls made during the view's end away from it.
    web.setDelegate(nullptr);
    return text.value_or(QVariant()).toString().split(u'\n', Qt::SkipEmptyParts);
}

TEST(Fb2PageTest, TheBooksFieldsShowOnLinesOfTheirOwn)
{
    const QStringList lines = shownLines(withDefaults().HTMLFromFB2String(QString::fromUtf8(pandocBook())));
    ASSERT_GE(lines.size(), 4);
    // The two parts of the author's name share one line, parted by a space, while the fields
    // around them each start a new one. Empty lines are already dropped by shownLines().
    EXPECT_EQ(lines.mid(0, 4), QStringList({"unrecognised", "Ann Writer", "A Small Book", "pandoc"})) << lines.join(u'|').toStdString();
}

TEST(Fb2PageTest, Utf16BookIsDecodedWhole)
{
    QByteArray book = pandocBook();
    // iconv changes the bytes but not what the XML declaration says, so the declaration is
    // rewritten while the book is still UTF-8.
    book.replace("encoding=\"UTF-8\"", "encoding=\"UTF-16\"");
    const QString path = writeFile(QStringLiteral("book16.fb2"), iconv(book, "UTF-16"));
    // The mark shows that the fixture is what the test needs. Which of the two byte orders iconv
    // picks depends on the platform, so both are accepted.
    ASSERT_TRUE(readAll(path).startsWith("\xFF\xFE") || readAll(path).startsWith("\xFE\xFF"));

    // The golden is the one made from the UTF-8 book, so the cover and the pictures must come out
    // the same too. The same file opened as UTF-8 gives the error page: the encoding asked for
    // decides, not the mark.
    EXPECT_EQ(withDefaults(foundation::UnicodeStringEncoding).HTMLFromFB2File(path), readAll(kData + "/book.html"));
    EXPECT_TRUE(isErrorPage(withDefaults(foundation::UTF8StringEncoding).HTMLFromFB2File(path)));
}

TEST(Fb2PageTest, BookMarkupMapsOntoHtml)
{
    const QByteArray png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    // How a PNG is shown: its base64 text goes into the tag with line breaks taken out, which is
    // why the broken-up binary below still gives this same string.
    const QByteArray picture = "<img src='data:image/png;base64," + png + "' width=280>";
    // Names with an HTML counterpart are replaced: title becomes h2, h2 becomes h3 and emphasis
    // becomes i. Others keep their own name. A paragraph is justified only while it has no
    // attributes. An empty element is written as an opening and a closing tag. The first picture
    // moves to the top and is not repeated at its own place, while the second stays where its
    // binary stands.
    const struct {
        QByteArray book;
        QByteArray body;
    } cases[] = {
        {"<p>plain</p><p id=\"n\">marked</p>", "<F><p align=justify>plain</p><p id=\"n\">marked</p></F>"},
        {"<title><p>T</p></title><subtitle>S</subtitle>", "<F><h2><p align=justify>T</p></h2><b>S</b><br></F>"},
        {"<h2 class=\"x\">H</h2><emphasis>e</emphasis>", "<F><h3>H</h3><i>e</i></F>"},
        {"<poem><stanza><v>a</v><v>b</v></stanza></poem>",
         "<F><poem><stanza><v>a</v><br><v>b</v><br></stanza><br></poem></F>"},
        {"<book-title>B</book-title><empty-line/>", "<F><book-title>B</book-title><br><empty-line></empty-line></F>"},
        // The book's own fields each take a line; the parts of a name are words of one line.
        {"<description><title-info><genre>fairy</genre><author><first-name>\u0418\u0432\u0430\u043d</first-name>"
         "<last-name>\u041f\u0435\u0442\u0440\u043e\u0432</last-name><email>i@p</email></author>"
         "<book-title>\u041a\u043e\u043b\u043e\u0431\u043e\u043a</book-title><lang>ru</lang></title-info>"
         "</description>",
         "<F><description><title-info><genre>fairy</genre><br><author><first-name>\u0418\u0432\u0430\u043d</first-name> "
         "<last-name>\u041f\u0435\u0442\u0440\u043e\u0432</last-name><br><email>i@p</email><br></author>"
         "<book-title>\u041a\u043e\u043b\u043e\u0431\u043e\u043a</book-title><br><lang>ru</lang><br></title-info>"
         "</description></F>"},
        // Fields after a block or a break, and empty ones, add no blank line; emphasis stays in its line.
        {"<poem><stanza><v>a</v></stanza><text-author>X <emphasis>Y</emphasis></text-author></poem><sequence name=\"s\"/>",
         "<F><poem><stanza><v>a</v><br></stanza><br><text-author>X <i>Y</i></text-author><br></poem>"
         "<sequence name=\"s\"></sequence></F>"},
        // Text stays text, whatever it spells.
        {"<p>&lt;script&gt;x&amp;y&lt;/script&gt;</p>", "<F><p align=justify>&lt;script&gt;x&amp;y&lt;/script&gt;</p></F>"},
        {"<a l:href=\"#n1&quot;'\">1</a>", "<F><a l:href=\"#n1&quot;&#39;\">1</a></F>"},
        // Without a cover page the first picture is the cover, above everything; base64 broken
        // over lines still shows.
        {"<p>t</p><binary id=\"a\">\r\n" + png.left(20) + "\n" + png.mid(20) + "</binary><binary id=\"b\">" + png +
             "</binary>",
         picture + "<F><p align=justify>t</p>" + picture + "</F>"},
        // A GIF, or anything that is not base64, shows nothing rather than its data.
        {"<p>t</p><binary id=\"g\">R0lGODlhAQABAAAAACw=</binary><binary id=\"j\">/9j/'onerror='x</binary>",
         "<F><p align=justify>t</p></F>"},
    };
    for (const auto& c : cases) {
        // The root declares the prefix l, without which the link case would not be well-formed
        // XML. The expected bodies begin with a bare F tag, so the declarations themselves must
        // not reach the page.
        const QByteArray book = "<F xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
                                "xmlns:l=\"http://www.w3.org/1999/xlink\">" +
                                c.book + "</F>";
        EXPECT_EQ(bodyOf(withDefaults().HTMLFromFB2String(QString::fromUtf8(book))), c.body) << c.book.constData();
    }
}

TEST(Fb2PageTest, DamagedBookKeepsWhatWasReadAndSaysWhere)
{
    const QByteArray body =
        bodyOf(withDefaults().HTMLFromFB2String(u"<FictionBook><body><p>kept &amp; shown</p><p>cut</q><p>lost"));
    EXPECT_TRUE(body.startsWith("<FictionBook><body><p align=justify>kept &amp; shown</p><p align=justify>cut</p>"
                                "</body></FictionBook><h1>"))
        << body.constData();
    EXPECT_TRUE(body.contains("line 1")) << body.constData();
}

TEST(Fb2PageTest, MissingBookShowsTheErrorPage)
{
    const QByteArray page = withDefaults().HTMLFromFB2File(testsupport::currentHome() + "/gone.fb2");
    // Nothing could be read here, so the answer is the error page, unlike the damaged book above,
    // which keeps its text and adds a heading.
    EXPECT_TRUE(isErrorPage(page));
    EXPECT_TRUE(page.contains("gone.fb2"));
}

TEST(PalmDocTest, TextIsShownAsTheTextKindsAreOrTheErrorPage)
{
    const QByteArray page = withDefaults().convertPalmDoc("a<b> & c\r\nd  e");
    EXPECT_TRUE(page.startsWith(kPageStart + kDefaultBody));
    EXPECT_EQ(bodyOf(page), "a&lt;b&gt; &amp; c<br />\nd&nbsp; e");
    EXPECT_EQ(bodyOf(withDefaults(11).convertPalmDoc(iconv("Ж<", "CP1251"))), "Ж&lt;");

    // E9 opens a three-byte character in UTF-8 and the text ends after it. A Palm text that does
    // not decode gives the bare error page, where a text file shows the same message in the user's
    // style.
    const QByteArray invalid = withDefaults().convertPalmDoc("caf\xE9");
    EXPECT_TRUE(isErrorPage(invalid));
    EXPECT_TRUE(invalid.contains(preview::encodingIncorrectMessage().toUtf8()));
    // The message is escaped like any text.
    EXPECT_TRUE(PreviewDocumentConversions::errorPage(u"<b>&"_qs).contains("\n&lt;b&gt;&amp;\n"));
}

TEST(PalmDocTest, BooksOfTxt2pdbdocShowAsTheirTextWithMarkupLiteral)
{
    const QByteArray text = "A <b>bold</b> claim\nsecond  line\n" + palmtest::bookText(30000);
    for (const bool compressed : {true, false}) {
        // Both passes run the same checks, so the trace names the one that failed.
        SCOPED_TRACE(compressed);
        const QString path = palmtest::txt2pdbdoc(testsupport::currentHome(), text, compressed);
        // An empty path means the book could not be made, and there is nothing to convert.
        ASSERT_FALSE(path.isEmpty());
        const QByteArray page = withDefaults().HTMLFromPalmDatabase(path);
        // The page of the text itself is the reference, so line breaks, spaces and escaping of a
        // Palm book follow the rules of text files, whether its records are packed or not.
        EXPECT_EQ(page, withDefaults().HTMLFromTextString(QString::fromUtf8(text)));
        EXPECT_TRUE(bodyOf(page).startsWith("A &lt;b&gt;bold&lt;/b&gt; claim<br />\nsecond&nbsp; line<br />\n"));
    }
}

TEST(PalmDocTest, OtherDatabasesShowTheReadersMessage)
{
    // The eight characters are the type and the creator of a Palm database, four each. They
    // contain markup here because the message repeats them and has to escape them.
    const QString other = writeFile(QStringLiteral("other.pdb"), palmtest::database("Da<b>xyz", {}));
    EXPECT_EQ(withDefaults().HTMLFromPalmDatabase(other), "Got unknown PDB magic of Da&lt;b&gt;xyz\n");

    // This kind is recognised by its eight characters, but the database has no records, and the
    // message reports version 0. It comes as an error page, while an unknown kind gives one bare
    // line with no page around it.
    const QString plucker = writeFile(QStringLiteral("plucker.pdb"), palmtest::database("DataPlkr", {}));
    const QByteArray page = withDefaults().HTMLFromPalmDatabase(plucker);
    EXPECT_TRUE(isErrorPage(page));
    EXPECT_TRUE(page.contains("The Plucker version 0 is not supported")) << page.constData();
}

} // namespace
