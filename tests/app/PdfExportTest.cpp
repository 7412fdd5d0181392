// The PDF the library makes of pictures and texts, read back with poppler's tools: the page
// format, where a picture goes, the text's pages and their numbers, and pages that run on from
// one item to the next.
#include "core/PdfExport.h"

#include "support/PdfChecks.h"
#include "support/TestHome.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using pdftest::pageText;
using pdftest::pdfInfo;
using pdftest::tool;

// Names resolve inside the current test home, so a loop that reuses a name writes over the PDF of
// its previous case and must read it back before the next one.
QString pdfPath(const char* name) { return QDir(testsupport::currentHome()).filePath(name); }

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels; the fill gives every pixel one dark colour that
    // stands out from a blank page.
    image.fill(Qt::darkBlue);
    return image;
}

QString numberedLines(int count, const QString& prefix = QStringLiteral("line"))
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("%1 %2").arg(prefix).arg(i);
    return lines.join('\n');
}

TEST(PdfExportTest, APictureIsCentredAndNeverEnlarged)
{
    // The expected rectangles are in points on a 612 x 792 page, or 792 x 612 for landscape. A
    // wide picture is scaled to 612 - 2 * 77 = 458 points, so 1000 x 500 becomes 458 x 229 and
    // starts at y = (792 - 229) / 2 = 281.5. The 100 x 50 picture fits already and keeps its size,
    // at x = (612 - 100) / 2 = 256. A picture without width gives an empty rectangle at the page's
    // centre, 306, 396.
    const struct {
        QSizeF image;
        bool portrait;
        QRectF drawn;
    } cases[] = {
        {{1000, 500}, true, {77, 281.5, 458, 229}},
        {{2000, 1000}, true, {77, 281.5, 458, 229}},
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

// Where the picture lands on the rendered page, not only where the code means to put it.
TEST(PdfExportTest, APictureIsDrawnWhereItsRectangleSays)
{
    const struct {
        QSize image;
        QRect drawn;
    } cases[] = {
        {{100, 50}, {256, 371, 100, 50}},
        {{2000, 1000}, {77, 281, 458, 230}}, // 281.5 to 510.5: the half pixels at both edges show
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image.width());
        const QString path = pdfPath("placed.pdf");
        ASSERT_TRUE(PdfExport::writeImagePdf(picture(c.image.width(), c.image.height()), path, true).has_value());
        const QImage page = pdftest::renderPage(path, 1);
        // One pixel per point is what lets the pixel bounds below be compared directly with
        // rectangles given in points.
        ASSERT_EQ(page.size(), QSize(612, 792));
        // The search covers the page less 72 points on each side: 612 - 144 = 468 wide and 792 -
        // 144 = 648 high.
        const QRect bounds = pdftest::drawnBounds(page, QRect(72, 72, 468, 648));
        EXPECT_NEAR(bounds.x(), c.drawn.x(), 1);
        EXPECT_NEAR(bounds.y(), c.drawn.y(), 1);
        EXPECT_NEAR(bounds.width(), c.drawn.width(), 1);
        EXPECT_NEAR(bounds.height(), c.drawn.height(), 1);
    }
}

// A picture exported on its own is the whole document: one page, and no number on it.
TEST(PdfExportTest, APictureGivesOneUnnumberedPageOfItsOrientation)
{
    for (const bool portrait : {true, false}) {
        SCOPED_TRACE(portrait ? "portrait" : "landscape");
        const QString path = pdfPath("picture.pdf");
        ASSERT_TRUE(PdfExport::writeImagePdf(picture(1000, 500), path, portrait).has_value());
        // Comparing with a list of one entry checks the number of pages as well as the format.
        EXPECT_EQ(pdftest::pageSizes(path), QStringList{portrait ? "612 x 792" : "792 x 612"});
        EXPECT_EQ(pdftest::imagePages(path), QList<int>{1});
        // pdftotext ends a page with a form feed even when it has no text; simplified() strips it,
        // so an empty string means no words at all.
        EXPECT_EQ(tool("pdftotext", {path, "-"}).simplified(), "");
        EXPECT_TRUE(pdftest::qpdfChecks(path));
    }
}

// The number's box as pdftotext -bbox gives it, in points from the page's top-left corner.
QRectF pageNumberBox(const QString& path, int page)
{
    const QString boxes = tool("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), "-bbox", path, "-"});
    const QRegularExpression word(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QRectF box;
    // True only between the word "Page" and the word after it, so the box joins exactly those two.
    // A later "Page" starts the box afresh, and a page without one returns a null rectangle, which
    // the caller checks for.
    bool inNumber = false;
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const auto m = it.next();
        const QRectF r(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                       QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        if (m.captured(5) == "Page") {
            box = r;
            inNumber = true;
        } else if (inNumber) {
            box |= r;
            inNumber = false;
        }
    }
    return box;
}

TEST(PdfExportTest, TextFlowsOverNumberedPagesWithTheNumberCentredInTheBottomBand)
{
    for (const bool portrait : {true, false}) {
        SCOPED_TRACE(portrait ? "portrait" : "landscape");
        const QString path = pdfPath("text.pdf");
        const auto pages = PdfExport::writeTextPdf(numberedLines(100), path, portrait);
        ASSERT_TRUE(pages.has_value()) << pages.error().toStdString();
        EXPECT_EQ(pdftest::pageCount(path), *pages);
        // Page 2 is measured below, so the text has to reach it.
        ASSERT_GE(*pages, 2);
        const QSizeF size = PdfExport::pageFormat(portrait).page;
        const QRectF number = pageNumberBox(path, 2);
        ASSERT_FALSE(number.isNull());
        EXPECT_NEAR(number.center().x(), size.width() / 2, 2);
        EXPECT_GE(number.top(), size.height() - 72);
        EXPECT_LE(number.bottom(), size.height());
        // The band is the lowest 72 points, so its middle lies 36 above the bottom edge: y = 756
        // in portrait and 576 in landscape.
        EXPECT_NEAR(number.center().y(), size.height() - 36, 4) << "centred in the band";
        EXPECT_TRUE(pageText(path, 1).contains("line 1\n"));
        EXPECT_TRUE(pageText(path, *pages).contains("line 100")) << "the last page ends with the last line";
    }
}

TEST(PdfExportTest, AnEmptyTextGivesOnePageWithOnlyItsNumber)
{
    const QString path = pdfPath("empty.pdf");
    const auto pages = PdfExport::writeTextPdf(QString(), path, true);
    ASSERT_TRUE(pages.has_value());
    EXPECT_EQ(*pages, 1);
    EXPECT_EQ(tool("pdftotext", {path, "-"}).simplified(), "Page 1");
}

// How many lines of text one page holds, read from a page the engine filled.
int linesPerPage()
{
    const QString path = pdfPath("probe.pdf");
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns int.
    EXPECT_TRUE(PdfExport::writeTextPdf(numberedLines(300), path, true).has_value());
    // Each text line holds "line " once and the page number does not, so the matches on page 1 are
    // its lines. The count holds for portrait pages in the default font.
    return int(pageText(path, 1).count(QStringLiteral("line ")));
}

// Items share one numbering and each begins on a page of its own, with no blank page first.
TEST(PdfExportTest, ItemsFollowOnePageNumberingWithEachOnItsOwnPages)
{
    const int perPage = linesPerPage();
    ASSERT_GT(perPage, 10);
    const QString path = pdfPath("document.pdf");
    PdfExport::Document pdf;
    ASSERT_TRUE(pdf.open(path, true).has_value());
    // One line more than four full pages forces a fifth: with 50 lines to a page, 201 lines.
    const auto first = pdf.addText(numberedLines(4 * perPage + 1));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, 5);
    ASSERT_TRUE(pdf.addImagePage(picture(100, 50)).has_value());
    const auto second = pdf.addText(numberedLines(3, QStringLiteral("second")));
    ASSERT_TRUE(second.has_value());
    // addText returns the pages of its own item, while pageCount() below runs over the whole
    // document: 5 + 1 + 1 = 7.
    EXPECT_EQ(*second, 1);
    EXPECT_EQ(pdf.pageCount(), 7);
    ASSERT_TRUE(pdf.close().has_value());

    EXPECT_EQ(pdftest::pageSizes(path), QStringList(7, "612 x 792"));
    for (int k = 1; k <= 7; ++k)
        EXPECT_TRUE(pageText(path, k).contains(QStringLiteral("Page %1").arg(k))) << k;
    EXPECT_TRUE(pageText(path, 1).contains("line 1\n"));
    EXPECT_TRUE(pageText(path, 5).contains(QStringLiteral("line %1").arg(4 * perPage + 1)));
    EXPECT_EQ(pdftest::imagePages(path), QList<int>{6});
    // Inside a document a picture's page carries its number, unlike one written by writeImagePdf.
    EXPECT_EQ(pageText(path, 6).simplified(), "Page 6");
    EXPECT_TRUE(pageText(path, 7).contains("second 1"));
    EXPECT_FALSE(pageText(path, 6).contains("second"));
    EXPECT_TRUE(pdftest::qpdfChecks(path));
}

// A line that is taller than a page's content would turn pages for ever; the engine stops.
TEST(PdfExportTest, ALineTallerThanAPageEndsWithAnErrorNotEndlessPages)
{
    QFont huge = PdfExport::textFont();
    // At 800 points the font alone exceeds the page's full height of 792.
    huge.setPointSizeF(800);
    PdfExport::Document pdf(huge);
    ASSERT_TRUE(pdf.open(pdfPath("tall.pdf"), true).has_value());
    const auto pages = pdf.addText(QStringLiteral("W"));
    ASSERT_FALSE(pages.has_value());
    EXPECT_EQ(pages.error(), "The text does not fit on a page.");
    // The page begun before the failure still counts, and the document can still be closed.
    EXPECT_EQ(pdf.pageCount(), 1);
    EXPECT_TRUE(pdf.close().has_value());
}

TEST(PdfExportTest, AnUnwritablePathIsAnError)
{
    const QString blocked = pdfPath("blocked.pdf");
    // Making a folder inside it turns blocked.pdf itself into a folder, which cannot be opened as
    // a file for writing, whatever the user's permissions.
    ASSERT_TRUE(QDir().mkpath(blocked + "/inside"));
    const auto written = PdfExport::writeImagePdf(picture(10, 10), blocked, true);
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(written.error().contains("could not be written")) << written.error().toStdString();
}

} // namespace
