/*
 * Writes pictures and text into PDF files, measured in points. A Document is opened, filled and
 * closed in that order: open creates the writer, beginPage starts the painter on the first page
 * and turns to later ones, and close ends the painter before it lets go of the writer. Both
 * addImagePage and addText start on a new page. Failures come back as localized messages.
 * writeImagePdf and writeTextPdf run the whole sequence for a single picture or text.
 */
#include "core/PdfExport.h"

#include "platform/foundation/Localization.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTextOption>

namespace PdfExport {

namespace {

// One inch in points. The bottom margin also holds the page number.
constexpr double kMargin = 72;

// A writer whose painter counts in points from the page's top-left corner.
std::unique_ptr<QPdfWriter> openWriter(const QString& pdfPath, bool portrait)
{
    // At 72 dots per inch one painter unit is one point. pageFormat already swaps width and height
    // for landscape, so the orientation stays Portrait; passing Landscape as well would turn the
    // page back. A path that can't be written is not noticed here but when beginPage starts
    // painting.
    auto writer = std::make_unique<QPdfWriter>(pdfPath);
    writer->setResolution(72);
    writer->setPageLayout(QPageLayout(QPageSize(pageFormat(portrait).page, QPageSize::Point),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    writer->setCreator(QStringLiteral("Tessadrive"));
    return writer;
}

std::unexpected<QString> notWritten(const QString& pdfPath)
{
    return std::unexpected(foundation::localizedString("The PDF could not be written to %1.").arg(pdfPath));
}

void drawPageNumber(QPainter& painter, int number, bool portrait)
{
    const QSizeF page = pageFormat(portrait).page;
    QFont font;
    font.setPointSizeF(12);
    painter.setFont(font);
    const QString text = foundation::localizedString("Page %1").arg(number);
    const QSizeF size = QFontMetricsF(font).boundingRect(QRectF(0, 0, page.width(), kMargin), Qt::TextSingleLine, text).size();
    // Centred across the page and within the bottom margin: on a portrait page, text 14 high
    // starts at 792 - 72 + (72 - 14) / 2 = 749.
    const QRectF band((page.width() - size.width()) / 2, page.height() - kMargin + (kMargin - size.height()) / 2,
                      size.width(), size.height());
    painter.drawText(band, Qt::AlignCenter | Qt::TextSingleLine, text);
}

} // namespace

// The writer is declared before the painter so that it is destroyed after it: a painter must not
// outlive the device it paints on.
struct Document::Private {
    QFont font;
    QString path;
    bool portrait = true;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    // Pages begun so far. Zero also tells beginPage that the painter still has to be started, so
    // it is raised only after a page has really begun.
    int pages = 0;

    // The writer holds a page from the moment painting begins, so the first page is that one
    // and only later ones are asked for: a document never starts with a blank page.
    std::expected<void, QString> beginPage(Numbering numbering = Numbering::Numbered)
    {
        // There is no writer before open or after close, so adding a page then fails with a
        // message.
        if (!writer)
            return notWritten(path);
        const bool begun = pages == 0 ? painter.begin(writer.get()) : writer->newPage();
        if (!begun)
            return notWritten(path);
        ++pages;
        if (numbering == Numbering::Numbered)
            drawPageNumber(painter, pages, portrait);
        return {};
    }

    // Lays out the paragraphs of `text` into lines of the content's width, and draws them page
    // after page. A paragraph is laid out once, whole, and its lines placed on as many pages as
    // they take.
    std::expected<void, QString> flow(const QString& text)
    {
        const QRectF content = pageFormat(portrait).content;
        if (auto page = beginPage(); !page)
            return page;
        // Drawing the page number leaves its own font on the painter, so the text font is set
        // again after each beginPage.
        painter.setFont(font);
        double y = content.top();
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The end is included so that empty text still gives one page and text ending in a newline
        // gets a last empty paragraph. An empty paragraph takes the height of one line.
        for (qsizetype start = 0; start <= text.size();) {
            qsizetype end = text.indexOf(QLatin1Char('\n'), start);
            if (end < 0)
                end = text.size();
            // The writer is passed so that text is measured at its resolution, the same one it is
            // drawn at.
            QTextLayout layout(text.mid(start, end - start), font, writer.get());
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width comes first: it decides how much text the line takes, and with that
                // its height and where the next line starts.
                line.setLineWidth(content.width());
                if (y + line.height() > content.bottom()) {
                    // A line taller than a whole page would never find room: stop rather than
                    // turn pages for ever.
                    if (y == content.top())
                        return std::unexpected(foundation::localizedString("The text does not fit on a page."));
                    if (auto page = beginPage(); !page)
                        return page;
                    painter.setFont(font);
                    y = content.top();
                }
                // The line stays at the layout's origin and the offset passed to draw places it,
                // so y can start again at the top in mid-paragraph.
                line.setPosition(QPointF(0, 0));
                line.draw(&painter, QPointF(content.left(), y));
                y += line.height();
            }
            layout.endLayout();
            // Steps over the newline. After the last paragraph this goes past the size and ends
            // the loop.
            start = end + 1;
        }
        return {};
    }
};

PageFormat pageFormat(bool portrait)
{
    const QSizeF page = portrait ? QSizeF(612, 792) : QSizeF(792, 612);
    // For portrait this leaves a content area of 468 by 648 starting at (72, 72).
    return {page, QRectF(kMargin, kMargin, page.width() - 2 * kMargin, page.height() - 2 * kMargin)};
}

QRectF imageRect(QSizeF image, bool portrait)
{
    const QRectF content = pageFormat(portrait).content;
    const double w = image.width();
    const double h = image.height();
    double scale = 0;
    if (w > 0 && h > 0)
        scale = std::min({(content.width() - 10) / w, (content.height() - 10) / h, 1.0});
    return QRectF((content.width() - w * scale) / 2 + kMargin, (content.height() - h * scale) / 2 + kMargin, w * scale,
                  h * scale);
}

QFont textFont()
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(12);
    return font;
}

Document::Document(QFont font) : d(std::make_unique<Private>()) { d->font = std::move(font); }

Document::~Document()
{
    // Covers a document dropped without close, as when writeImagePdf returns early; the painter
    // has to end while the writer still exists.
    if (d->painter.isActive())
        d->painter.end();
}

std::expected<void, QString> Document::open(const QString& pdfPath, bool portrait)
{
    // Refused before any field changes, so the document already open can carry on.
    if (d->writer)
        return std::unexpected(foundation::localizedString("The PDF is already open."));
    d->path = pdfPath;
    d->portrait = portrait;
    d->writer = openWriter(pdfPath, portrait);
    return {};
}

std::expected<void, QString> Document::addImagePage(const QImage& image, Numbering numbering)
{
    // The page is begun before the image is looked at, so a null image still yields a page, left
    // without a picture.
    if (auto page = d->beginPage(numbering); !page)
        return page;
    if (!image.isNull())
        d->painter.drawImage(imageRect(image.size(), d->portrait), image);
    return {};
}

std::expected<int, QString> Document::addText(const QString& text)
{
    // The count covers the whole document, so the difference gives the pages of this text alone.
    const int before = d->pages;
    if (auto flowed = d->flow(text); !flowed)
        return std::unexpected(flowed.error());
    return d->pages - before;
}

int Document::pageCount() const { return d->pages; }

std::expected<void, QString> Document::close()
{
    // Ending the painter finishes the file, so it must come before the writer is released. With no
    // page begun there is nothing to end and that counts as success; the writer is released even
    // after a failure.
    const bool ended = !d->painter.isActive() || d->painter.end();
    d->writer.reset();
    if (!ended)
        return notWritten(d->path);
    return {};
}

std::expected<void, QString> writeImagePdf(const QImage& image, const QString& pdfPath, bool portrait)
{
    Document pdf;
    if (auto opened = pdf.open(pdfPath, portrait); !opened)
        return opened;
    if (auto drawn = pdf.addImagePage(image, Document::Numbering::Unnumbered); !drawn)
        return drawn;
    return pdf.close();
}

std::expected<int, QString> writeTextPdf(const QString& text, const QString& pdfPath, bool portrait)
{
    Document pdf;
    if (auto opened = pdf.open(pdfPath, portrait); !opened)
        return std::unexpected(opened.error());
    const auto pages = pdf.addText(text);
    // The document is closed even when the text failed, but then the text's own error is returned,
    // as it came first.
    if (auto closed = pdf.close(); !closed && pages)
        return std::unexpected(closed.error());
    return pages;
}

} // namespace PdfExport
