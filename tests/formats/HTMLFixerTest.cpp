// The clean-up of converted pages as golden strings: tables flattened, html and body supplied,
// image tags pointed at the book's image folder at a width the page can hold.
#include "formats/HTMLFixer.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using namespace formats::palm::HTMLFixer;

// Runs converted pages through the fixer and compares the result with exact strings. SetUp draws
// real images of known size into a folder under the test home; fixed then cleans a page as if its
// book lay there, and tag spells the image tag expected for a given size. Whole-page mode is
// checked for flattened tables and supplied tags, image-only mode for leaving these alone, and the
// helper functions directly. The constant is the spacer expected before the end of the body.
const QString kSpacer = QStringLiteral("<p>&nbsp;</p><p>&nbsp;</p>");

class HTMLFixerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QDir home(testsupport::currentHome());
        ASSERT_TRUE(home.mkpath("images"));
        folder = home.filePath("images");
        // The sizes pick the cases: 500 wide must shrink, 100 must stay, and 1000 by 3 shrinks to
        // a height below one pixel. The last two names need escaping.
        const struct {
            const char* name;
            int width, height;
        } images[] = {{"wide.png", 500, 300}, {"small.png", 100, 80}, {"thin.png", 1000, 3},
                      {"my pic.png", 20, 10}, {"a&b.png", 30, 20}};
        for (const auto& image : images)
            ASSERT_TRUE(QImage(image.width, image.height, QImage::Format_RGB32).save(folder + "/" + image.name));
        // A file with no bytes: it exists, but no image size can be read from it.
        QFile empty(folder + "/empty.png");
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        // A real image one folder up, so leaving it out shows that the folder is the limit and not
        // that the file is missing.
        ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(home.filePath("outside.png")));
    }

    // Takes the page by value because the fixer changes its argument in place. No book.pdb is ever
    // written; only its path is used.
    QString fixed(QString html, bool imageOnly) const
    {
        fixHTMLString(html, folder + "/book.pdb", imageOnly);
        return html;
    }

    QString tag(const QString& name, int width, int height) const
    {
        const QString url = QUrl::fromLocalFile(folder + "/" + name).toString(QUrl::FullyEncoded).toHtmlEscaped();
        // An encoded space puts "%20" into the string, yet arg fills the lowest marker first, so
        // width and height go to %2 and %3 and the space survives.
        return QStringLiteral(R"(<img src="%1" width="%2" height="%3" />)").arg(url).arg(width).arg(height);
    }

    QString folder;
};

TEST_F(HTMLFixerTest, WholePagesGetFlatTablesAndTheirHtmlAndBodyTags)
{
    // The thick rule stands at both ends of a table, the thin one after each row. A header cell
    // turns bold and gets one break more than a data cell.
    const QString hr3 = R"(<hr style="height: 3px;"/>)";
    const QString hr1 = R"(<hr style="height: 1px;"/>)";
    const struct {
        QString html, page;
    } cases[] = {
        {"word", "<html><body>word" + kSpacer + "</body></html>"},
        {"<table><tr><th>A</th></tr><tr><td>B</td></tr></table>",
         "<html><body>" + hr3 + "<b>A</b><br/><br/>" + hr1 + "B<br/>" + hr1 + hr3 + kSpacer + "</body></html>"},
        {"<TABLE border=1><TR class=x><TD>c</TD></TR></TABLE>",
         "<html><body>" + hr3 + "c<br/>" + hr1 + hr3 + kSpacer + "</body></html>"},
        {"<HTML><BODY>x</BODY></HTML>", "<HTML><BODY>x" + kSpacer + "</BODY></HTML>"},
        {"<html lang=en>x", "<html lang=en><body>x" + kSpacer + "</body></html>"},
        {"<body>x</body>", "<html><body>x" + kSpacer + "</body></html>"},
        {"<html><body>x</html>", "<html><body>x" + kSpacer + "</body></html>"},
        {"<html><body>x", "<html><body>x" + kSpacer + "</body></html>"},
    };
    // Only tags that are absent are supplied; those present keep their case and attributes, and
    // the spacer goes in front of the body's end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html.toStdString());
        EXPECT_EQ(fixed(c.html, false), c.page);
    }
}

TEST_F(HTMLFixerTest, ImageOnlyLeavesTablesAndTagsAndHandlesImagesAndTheSpacer)
{
    const QString table = "<table><tr><td>x</td></tr></table>";
    EXPECT_EQ(fixed(table, true), table);
    // No end of the body: the room is left out rather than put into the text.
    EXPECT_EQ(fixed("<p>x</p><img src=\"small.png\">", true), "<p>x</p>" + tag("small.png", 100, 80));
    // Converted books hold one body end per page; the room goes before the first.
    EXPECT_EQ(fixed("<body>1</body><body>2</body>", true), "<body>1" + kSpacer + "</body><body>2</body>");
}

TEST_F(HTMLFixerTest, ImageTagsPointAtTheFolderAtMost250Wide)
{
    const QString page = fixed("<body><img src=\"wide.png\"><IMG SRC='small.png' alt=x><img src=\"thin.png\" "
                               "border=0><img src=\"missing.png\"><img src=\"empty.png\"><img alt=\"none\">"
                               "<img src=\"\"><img src=\"my%20pic.png\"><img src=\"../outside.png\">"
                               "<img src=\"a%26b.png\"></body>",
                               true);
    // 500 by 300 becomes 250 by 150, and 1000 by 3 gives 0.75, cut to 0. The tags for missing,
    // empty, unnamed and outside images vanish whole, and extra attributes such as alt and border
    // are dropped.
    EXPECT_EQ(page, "<body>" + tag("wide.png", 250, 150) + tag("small.png", 100, 80) + tag("thin.png", 250, 0) +
                        tag("my pic.png", 20, 10) + tag("a&b.png", 30, 20) + kSpacer + "</body>");
    // Checked as literal text because the expected tag comes from a helper that does its own
    // escaping.
    EXPECT_TRUE(page.contains("a&amp;b.png")) << page.toStdString();
}

TEST_F(HTMLFixerTest, OneTagAnswersItsDisplayedHeight)
{
    const struct {
        const char* tag;
        int height;
        bool kept;
    } cases[] = {
        {"<img src=\"wide.png\">", 150, true},  {"<img src=\"thin.png\">", 0, true},
        {"<img src=\"missing.png\">", 0, false}, {"<img src=\"empty.png\">", 0, false},
        {"<img width=3>", 0, false},            {"<img src=\"../outside.png\">", 0, false},
        {"<img src=\"/x/../../outside.png\">", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // Starts at -1 so that a 0 must have been written by the call. Zero alone does not mean
        // the image was dropped: thin.png is kept at height 0, and only an empty answer tells the
        // two apart.
        int height = -1;
        const QString answer = fixedImageTagForString(c.tag, folder, &height);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(!answer.isEmpty(), c.kept);
    }
}

TEST_F(HTMLFixerTest, ReplaceRegexCountsCaselessMatchesAndImagesAreKnownByExtension)
{
    QString text = "<td>a</td><TD class=x>b";
    // Matches both opening tags whatever their case or attributes; the closing tag stays, since
    // the pattern needs "<td".
    EXPECT_EQ(replaceRegex("<td[^>]*>", "[", text), 2);
    EXPECT_EQ(text, "[a</td>[b");
    EXPECT_EQ(replaceRegex("<th[^>]*>", "", text), 0);
    EXPECT_EQ(replaceRegex("(", "", text), 0); // a pattern that does not compile matches nothing
    EXPECT_EQ(text, "[a</td>[b");

    // The extension needs its dot and lower case, so "jpg" alone and "a.JPG" are both refused.
    for (const auto& [path, image] : std::initializer_list<std::pair<const char*, bool>>{
             {"a.jpg", true}, {"r1.png", true}, {"x/b.gif", true}, {"a.JPG", false}, {"a.jpeg", false}, {"jpg", false}})
        EXPECT_EQ(isDocumentImage(path), image) << path;
}

} // namespace
