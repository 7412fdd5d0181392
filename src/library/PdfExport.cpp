/*
 * Writes an image or a plain text to a PDF file, and answers with a message for the user when that
 * fails. Both writers take their page from pageFormat and draw at 72 dots to the inch, so one
 * painter unit is one point and the layout's numbers need no scaling. An image gets a single page,
 * placed by imageRect; a text goes through TextFlow, which breaks the lines, turns the pages and
 * counts them.
 */
#include "library/PdfExport.h"

#include "platform/foundation/Localization.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTextOption>
#include <memory>

namespace PdfExport {

namespace {

constexpr double kMargin = 72;

// A writer whose painter counts in points from the page's top-left corner.
std::unique_ptr<QPdfWriter> openWriter(const QString& pdfPath, bool portrait)
{
    auto writer = std::make_unique<QPdfWriter>(pdfPath);
    writer->setResolution(72);
    // The size comes from pageFormat already turned, so the orientation stays Portrait for both
    // shapes; Landscape would swap the sides again. The margins are zero because the content
    // rectangle already leaves room for them.
    writer->setPageLayout(QPageLayout(QPageSize(pageFormat(portrait).page, QPageSize::Point),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    writer->setCreator(QStringLiteral("Tessadrive"));
    return writer;
}

std::unexpected<QString> notWritten(const QString& pdfPath)
{
    return std::unexpected(foundation::localizedString("The PDF could not be written to %1.").arg(pdfPath));
}

QFont textFont()
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(12);
    return font;
}

void drawPageNumber(QPainter& painter, int number, bool portrait)
{
    const QSizeF page = pageFormat(portrait).page;
    QFont font;
    font.setPointSizeF(12);
    painter.setFont(font);
    const QString text = foundation::localizedString("Page %1").arg(number);
    const QSizeF size = QFontMetricsF(font).boundingRect(QRectF(0, 0, page.width(), kMargin), Qt::TextSingleLine, text).size();
    // Centres the number across the page and within the bottom margin. A text 50 wide and 14 high
    // on a portrait page starts at x = (612 - 50) / 2 = 281 and y = 720 + (72 - 14) / 2 = 749.
    const QRectF band((page.width() - size.width()) / 2, page.height() - kMargin + (kMargin - size.height()) / 2,
                      size.width(), size.height());
    painter.drawText(band, Qt::AlignCenter | Qt::TextSingleLine, text);
}

// Lays out the paragraphs of `text` into lines of the content's width, and draws them page after
// page. A paragraph is laid out once, whole, and its lines placed on as many pages as they take.
class TextFlow {
public:
    TextFlow(const QString& text, QPainter& painter, QPdfWriter& writer, bool portrait)
        : m_text(text), m_painter(painter), m_writer(writer), m_portrait(portrait),
          m_content(pageFormat(portrait).content), m_font(textFont())
    {
    }

    std::expected<int, QString> run()
    {
        int pages = 1;
        drawPageNumber(m_painter, pages, m_portrait);
        double y = m_content.top();
        qsizetype start = 0;
        // The test is <= so that an empty text still gets its one empty line. For "a\nb", of size
        // 3, start runs 0, 2, 4 and the loop ends.
        while (start <= m_text.size()) {
            qsizetype end = m_text.indexOf(QLatin1Char('\n'), start);
            if (end < 0)
                end = m_text.size();
            // Measured against the writer, so that the line breaks fit the device the text is
            // drawn on.
            QTextLayout layout(m_text.mid(start, end - start), m_font, &m_writer);
            QTextOption option;
            // A word wider than the line is broken inside instead of running past the margin.
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width has to be set before height() is asked, since it decides what the line
                // holds.
                line.setLineWidth(m_content.width());
                if (y + line.height() > m_content.bottom()) {
                    // A line taller than a whole page would never find room: stop rather than
                    // turn pages for ever.
                    if (y == m_content.top())
                        return std::unexpected(foundation::localizedString("The text does not fit on a page."));
                    m_writer.newPage();
                    drawPageNumber(m_painter, ++pages, m_portrait);
                    m_painter.setFont(m_font);
                    y = m_content.top();
                }
                // The line stays at the layout's origin and y alone places it on the page, which
                // lets one paragraph continue on the next page.
                line.setPosition(QPointF(0, 0));
                line.draw(&m_painter, QPointF(m_content.left(), y));
                y += line.height();
            }
            layout.endLayout();
            start = end + 1;
        }
        return pages;
    }

private:
    // Text, painter and writer belong to the caller and must outlive this object; writeTextPdf
    // uses it as a temporary.
    const QString& m_text;
    QPainter& m_painter;
    QPdfWriter& m_writer;
    bool m_portrait;
    QRectF m_content;
    QFont m_font;
};

} // namespace

PageFormat pageFormat(bool portrait)
{
    const QSizeF page = portrait ? QSizeF(612, 792) : QSizeF(792, 612);
    // Portrait content is 468 by 648 points, starting at (72, 72).
    return {page, QRectF(kMargin, kMargin, page.width() - 2 * kMargin, page.height() - 2 * kMargin)};
}

QRectF imageRect(QSizeF image, bool portrait)
{
    const QRectF content = pageFormat(portrait).content;
    const double w = image.width();
    const double h = image.height();
    double scale = 0;
    // Keeps 10 points free in each direction and does not enlarge a small image. In portrait, 916
    // by 500 gives min(458 / 916, 638 / 500, 1) = 0.5, so it is drawn 458 by 250 at (77, 271). An
    // empty size keeps scale 0 and avoids the division.
    if (w > 0 && h > 0)
        scale = std::min({(content.width() - 10) / w, (content.height() - 10) / h, 1.0});
    return QRectF((content.width() - w * scale) / 2 + kMargin, (content.height() - h * scale) / 2 + kMargin, w * scale,
                  h * scale);
}

std::expected<void, QString> writeImagePdf(const QImage& image, const QString& pdfPath, bool portrait)
{
    // Declared before the painter, so that on each return the painter is destroyed while its
    // device still exists.
    auto writer = openWriter(pdfPath, portrait);
    QPainter painter;
    if (!painter.begin(writer.get()))
        return notWritten(pdfPath);
    // A null image is no error: the PDF then has one blank page.
    if (!image.isNull())
        painter.drawImage(imageRect(image.size(), portrait), image);
    // Ended by hand and not by the destructor, so that a failure can be reported.
    if (!painter.end())
        return notWritten(pdfPath);
    return {};
}

std::expected<int, QString> writeTextPdf(const QString& text, const QString& pdfPath, bool portrait)
{
    auto writer = openWriter(pdfPath, portrait);
    QPainter painter;
    if (!painter.begin(writer.get()))
        return notWritten(pdfPath);
    // The result waits until the painter has ended. A text that does not fit therefore still
    // closes the file first, and a failed end takes the place of the layout's own message.
    auto pages = TextFlow(text, painter, *writer, portrait).run();
    if (!painter.end())
        return notWritten(pdfPath);
    return pages;
}

} // namespace PdfExport
