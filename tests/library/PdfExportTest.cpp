// The PDF the library makes of a picture or a text, read back with poppler's tools: the page
// format, where a picture goes, the text's pages and their numbers.
#include "library/PdfExport.h"

#include "support/TestHome.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Returns standard output only, after waiting up to 60 seconds. The exit code and error output are
// not looked at: a tool that can't be started gives an empty text, and the caller's expectation
// then fails.
QString tool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Picks the value from the line that starts with the field's name and a colon, so "Pages: 3" gives
// "3". A missing field gives an empty text. The name goes into the pattern as it is, so it must
// hold no special characters.
QString pdfInfo(const QString& path, const QString& field)
{
    const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(field), QRegularExpression::MultilineOption);
    return line.match(tool("pdfinfo", {path})).captured(1).trimmed();
}

QString pdfPath(const char* name) { return QDir(testsupport::currentHome()).filePath(name); }

TEST(PdfExportTest, APictureIsCentredAndNeverEnlarged)
{
    // On a 612 by 792 page the wide picture is scaled to 458 by 229, which leaves 77 points on
    // each side and 281.5 above and below. Turned to 792 by 612, it gets 638 by 319. The 100 by 50
    // picture keeps its size, at (612 - 100) / 2 = 256 and (792 - 50) / 2 = 371. A picture without
    // width gives an empty rectangle at the page's centre.
    const struct {
        QSizeF image;
        bool portrait;
        QRectF drawn;
    } cases[] = {
        {{1000, 500}, true, {77, 281.5, 458, 229}},
        {{1000, 500}, false, {77, 146.5, 638, 319}},
        {{100, 50}, true, {256, 371, 100, 50}},
        {{0, 50}, true, {306, 396, 0, 0}},
    };
    for (const auto& c : cases) {
        const QRectF r = PdfExport::imageRect(c.image, c.portrait);
        EXPECT_NEAR(r.x(), c.drawn.x(), 0.01) << c.image.width() << " portrait " << c.portrait;
        EXPECT_NEAR(r.y(), c.drawn.y(), 0.01);
        EXPECT_NEAR(r.width(), c.drawn.width(), 0.01);
        EXPECT_NEAR(r.height(), c.drawn.height(), 0.01);
    }
}

TEST(PdfExportTest, APictureGivesOnePageOfItsOrientation)
{
    QImage picture(1000, 500, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    const QString path = pdfPath("picture.pdf");
    ASSERT_TRUE(PdfExport::writeImagePdf(picture, path, false).has_value());
    EXPECT_EQ(pdfInfo(path, "Pages"), "1");
    // The false passed above asks for landscape, so the longer side comes first.
    EXPECT_TRUE(pdfInfo(path, "Page size").startsWith("792 x 612")) << pdfInfo(path, "Page size").toStdString();
    EXPECT_EQ(tool("pdfimages", {"-list", path}).split('\n', Qt::SkipEmptyParts).size(), 3) << "a heading, a rule, one image";
    EXPECT_TRUE(tool("qpdf", {"--check", path}).contains("No syntax or stream encoding errors"));
}

TEST(PdfExportTest, TextFlowsOverNumberedPagesWithTheNumberCentredInTheBottomBand)
{
    QStringList lines;
    for (int i = 1; i <= 100; ++i)
        lines << QStringLiteral("line %1").arg(i);
    const QString path = pdfPath("text.pdf");
    const auto pages = PdfExport::writeTextPdf(lines.join('\n'), path, true);
    ASSERT_TRUE(pages.has_value()) << pages.error().toStdString();
    EXPECT_EQ(*pages, 3);
    EXPECT_EQ(pdfInfo(path, "Pages"), "3");
    EXPECT_TRUE(pdfInfo(path, "Page size").startsWith("612 x 792"));

    // pdftotext -bbox gives each word with its box in points from the page's top-left corner.
    const QString boxes = tool("pdftotext", {"-f", "2", "-l", "2", "-bbox", path, "-"});
    const QRegularExpression word(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    // -1 means not found yet; real positions are never negative here, as the pattern takes no
    // minus sign.
    double pageLeft = -1, numberRight = -1, top = -1;
    QStringList words;
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const auto m = it.next();
        words << m.captured(5);
        // The number is the first "2" after the word "Page", so a "2" earlier in the page's words
        // is not taken for it.
        if (m.captured(5) == "Page") {
            pageLeft = m.captured(1).toDouble();
            top = m.captured(2).toDouble();
        } else if (pageLeft >= 0 && numberRight < 0 && m.captured(5) == "2") {
            numberRight = m.captured(3).toDouble();
        }
    }
    ASSERT_GE(pageLeft, 0) << boxes.toStdString();
    // The middle of "Page 2" must lie at half the width of 612, within 2 points.
    EXPECT_NEAR((pageLeft + numberRight) / 2, 306, 2);
    // Measured from the top of a 792 point page, 720 is where the last 72 points begin.
    EXPECT_GE(top, 720);
    EXPECT_TRUE(words.contains("line")) << "the page carries text";
    // The last page ends with the last line.
    EXPECT_TRUE(tool("pdftotext", {"-f", "3", "-l", "3", path, "-"}).contains("line 100"));
}

TEST(PdfExportTest, AnEmptyTextGivesOnePageWithOnlyItsNumber)
{
    const QString path = pdfPath("empty.pdf");
    const auto pages = PdfExport::writeTextPdf(QString(), path, true);
    ASSERT_TRUE(pages.has_value());
    EXPECT_EQ(*pages, 1);
    // Simplifying drops the line ends and the form feed that pdftotext puts after a page, so only
    // the words are compared.
    EXPECT_EQ(tool("pdftotext", {path, "-"}).simplified(), "Page 1");
}

} // namespace
