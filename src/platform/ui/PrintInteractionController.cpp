/*
 * Prints a PDF, an image or plain text through a Qt printer. What is printed is opened as a Pages
 * object, which knows its page count and draws one page at a time. presentAnimated checks that
 * there is something to print and opens the dialog; once that is accepted, printToPrinter opens
 * the pages, picks the wanted ones and draws them, and finish reports the outcome. One printer is
 * made on first need and kept, so the page range set in the dialog is there when printing begins.
 */
#include "platform/ui/PrintInteractionController.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPageRanges>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTextDocument>

namespace ui {
namespace {

// Pages are drawn as pictures; past this density a printed page looks no sharper and only
// costs memory (an A4 page at 1200 dpi would be half a gigabyte).
constexpr double kMaxRenderDpi = 300;

const auto kPdfMime = QStringLiteral("application/pdf");

QString mimeTypeOfData(const QByteArray& data)
{
    // Judged by the bytes alone, as no file name comes with them.
    return QMimeDatabase().mimeTypeForData(data).name();
}

// What is printed, opened for drawing page by page onto one printer.
class Pages {
public:
    virtual ~Pages() = default;
    virtual int count() const = 0;
    // Draws the page (from 0) onto the printer's printable area, where `painter` stands.
    virtual void draw(QPainter& painter, QPrinter& printer, int page) = 0;
};

// A PDF's pages, or one image as one page, each scaled to fit the printable area.
class PictureSheets : public Pages {
public:
    static std::expected<std::unique_ptr<Pages>, PrintError> open(const QByteArray& data)
    {
        const QString mime = mimeTypeOfData(data);
        if (!PrintInteractionController::canPrintMimeType(mime))
            return std::unexpected(PrintError::NothingToPrint);
        // The constructor is private, which make_unique could not reach, so each object handed out
        // has been through one of the two open steps below.
        auto pages = std::unique_ptr<PictureSheets>(new PictureSheets);
        const bool opened = mime == kPdfMime ? pages->openPdf(data) : pages->openImage(data);
        if (!opened)
            return std::unexpected(PrintError::CannotOpen);
        return pages;
    }

    // A null image marks the object as holding a PDF; draw tells the two cases apart in the same
    // way.
    int count() const override { return m_image.isNull() ? m_pdf.pageCount() : 1; }

    void draw(QPainter& painter, QPrinter& printer, int page) override
    {
        const QSizeF area = printer.pageRect(QPrinter::DevicePixel).size();
        const QSizeF points = m_image.isNull() ? m_pdf.pagePointSize(page) : QSizeF(m_image.size());
        // A page without area would make the scale below divide by zero; it is left blank but
        // still takes up a sheet.
        if (points.isEmpty())
            return;
        // The smaller ratio makes the whole page fit. A 600 by 800 point page on a 4800 by 6600
        // pixel area has ratios 8 and 8.25, so it is drawn 4800 by 6400, with 100 pixels left free
        // above and below.
        const double scale = std::min(area.width() / points.width(), area.height() / points.height());
        const QSizeF target = points * scale;
        const QRectF rect(QPointF((area.width() - target.width()) / 2, (area.height() - target.height()) / 2), target);
        // Only PDF pages are rendered at the reduced density, and drawImage stretches the result
        // over the full rectangle. At 1200 dpi the density is 0.25, so a target of 4800 by 6400 is
        // rendered as 1200 by 1600; at 300 dpi or less it stays 1.
        const double density = std::min(1.0, kMaxRenderDpi / std::max(1, printer.resolution()));
        painter.drawImage(rect, m_image.isNull() ? m_pdf.render(page, (target * density).toSize()) : m_image);
    }

private:
    PictureSheets() = default;

    bool openPdf(const QByteArray& data)
    {
        // The PDF reader opens files; the bytes go through a private temporary one.
        if (!m_file.open() || m_file.write(data) != data.size() || !m_file.flush())
            return false;
        return m_pdf.load(m_file.fileName()) == QPdfDocument::Error::None && m_pdf.pageCount() > 0;
    }

    bool openImage(const QByteArray& data)
    {
        QBuffer buffer;
        buffer.setData(data);
        QImageReader reader(&buffer);
        // Applies the orientation stored in the image's metadata, so that a photo taken sideways
        // prints upright.
        reader.setAutoTransform(true);
        m_image = reader.read();
        return !m_image.isNull();
    }

    // The file has to last as long as the document that reads from it. Members are destroyed in
    // reverse order, so the document goes first and the file after it.
    QTemporaryFile m_file;
    QPdfDocument m_pdf;
    QImage m_image;
};

// Plain text laid out on the printer's own pages, drawn as text rather than as pictures, so it
// prints sharp at any resolution. Lines are wrapped, even within a word too long for the page,
// so nothing runs off the paper.
class TextSheets : public Pages {
public:
    TextSheets(const QString& text, QPrinter& printer)
    {
        // Point sizes are measured on the printer, as they will be printed.
        m_document.documentLayout()->setPaintDevice(&printer);
        QFont font;
        font.setPointSizeF(kTextPointSize);
        m_document.setDefaultFont(font);
        QTextOption wrapping;
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_document.setDefaultTextOption(wrapping);
        m_document.setDocumentMargin(0); // the printer keeps its own margins
        m_document.setPlainText(text);
        m_page = printer.pageRect(QPrinter::DevicePixel).size();
        // The page size breaks the text into pages, which gives count its result; draw uses the
        // same size to find where each page starts.
        m_document.setPageSize(m_page);
    }

    int count() const override { return m_document.pageCount(); }

    void draw(QPainter& painter, QPrinter&, int page) override
    {
        // The document is one tall strip with its pages stacked. With pages 3000 high, page 2
        // starts at 6000, so the painter is moved up by 6000 and clipped to that page, or its
        // neighbours' lines would be drawn as well.
        const QRectF sheet(QPointF(0, page * m_page.height()), m_page);
        painter.save();
        painter.translate(0, -sheet.top());
        painter.setClipRect(sheet);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = sheet;
        // Paper is white whatever colours the screens are drawn in.
        context.palette.setColor(QPalette::Text, Qt::black);
        m_document.documentLayout()->draw(&painter, context);
        painter.restore();
    }

private:
    static constexpr double kTextPointSize = 12;
    QTextDocument m_document;
    QSizeF m_page;
};

// Which pages (from 0) the printer asks for: all, or the ranges the user typed.
QList<int> pagesToPrint(const QPrinter& printer, int count)
{
    const QPageRanges ranges = printer.pageRanges();
    // Ranges count from 1 and the result from 0: "2-3" of five pages gives 1 and 2. A range wholly
    // past the end gives an empty list, which printToPrinter reports as NothingToPrint.
    const bool ranged = printer.printRange() == QPrinter::PageRange && !ranges.isEmpty();
    QList<int> pages;
    for (int page = 1; page <= count; ++page)
        if (!ranged || ranges.contains(page))
            pages << page - 1;
    return pages;
}

} // namespace

struct PrintInteractionController::Private {
    PrintInteractionControllerDelegate* delegate = nullptr;
    PrintInfo info;
    bool showsPageRange = false;
    QByteArray item;
    std::optional<QString> text; // set instead of the item
    std::unique_ptr<QPrinter> printer;
    // Clears itself when the dialog is deleted, which lets presentAnimated open another.
    QPointer<QPrintDialog> dialog;
    CompletionHandler completion;
};

PrintInteractionController::PrintInteractionController()
    : d(std::make_unique<Private>())
{
}

PrintInteractionController::~PrintInteractionController()
{
    // The dialog is not a child of this controller and points at the printer held here, so it must
    // go before the printer does.
    if (d->dialog)
        delete d->dialog.data();
}

bool PrintInteractionController::isPrintingAvailable()
{
    // The print dialog is a widget and needs a QApplication; with a plainer application object, or
    // none yet, the answer is no.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

PrintInteractionController* PrintInteractionController::sharedPrintController()
{
    if (!isPrintingAvailable())
        return nullptr;
    static PrintInteractionController* shared = [] {
        auto* controller = new PrintInteractionController;
        // The application object owns the shared controller and deletes it at its own end.
        controller->setParent(QCoreApplication::instance());
        return controller;
    }();
    return shared;
}

bool PrintInteractionController::canPrintMimeType(const QString& mimeType)
{
    return mimeType == kPdfMime || QImageReader::supportedMimeTypes().contains(mimeType.toLatin1());
}

bool PrintInteractionController::canPrintData(const QByteArray& data)
{
    // Opens the data in full, so damaged data of a supported type is turned down too; for a PDF
    // this writes a temporary file on each call.
    return !data.isEmpty() && PictureSheets::open(data).has_value();
}

PrintInteractionControllerDelegate* PrintInteractionController::delegate() const { return d->delegate; }
void PrintInteractionController::setDelegate(PrintInteractionControllerDelegate* delegate) { d->delegate = delegate; }
PrintInfo PrintInteractionController::printInfo() const { return d->info; }
void PrintInteractionController::setPrintInfo(const PrintInfo& info) { d->info = info; }
bool PrintInteractionController::showsPageRange() const { return d->showsPageRange; }
void PrintInteractionController::setShowsPageRange(bool shows) { d->showsPageRange = shows; }
QByteArray PrintInteractionController::printingItem() const { return d->item; }
void PrintInteractionController::setPrintingItem(const QByteArray& data)
{
    d->item = data;
    // Item and text exclude each other: setting one clears the other, and printing looks at the
    // text first.
    d->text.reset();
}
std::optional<QString> PrintInteractionController::printingText() const { return d->text; }
void PrintInteractionController::setPrintingText(const QString& text)
{
    d->text = text;
    d->item.clear();
}

// A text that is set counts even when empty, while an item must really open.
bool PrintInteractionController::hasSomethingToPrint() const { return d->text || canPrintData(d->item); }

QPrinter& PrintInteractionController::printer()
{
    if (!d->printer)
        d->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *d->printer;
}

void PrintInteractionController::applyPrintInfo(QPrinter& printer) const
{
    printer.setDocName(d->info.jobName);
    // Any output type other than Grayscale prints in colour.
    printer.setColorMode(d->info.outputType == PrintInfoOutputType::Grayscale ? QPrinter::GrayScale
                                                                              : QPrinter::Color);
    switch (d->info.duplex) {
    case PrintInfoDuplex::None: printer.setDuplex(QPrinter::DuplexNone); break;
    case PrintInfoDuplex::LongEdge: printer.setDuplex(QPrinter::DuplexLongSide); break;
    case PrintInfoDuplex::ShortEdge: printer.setDuplex(QPrinter::DuplexShortSide); break;
    }
}

std::expected<int, PrintError> PrintInteractionController::printToPrinter(QPrinter& printer)
{
    // Settings go in before the pages are opened, because TextSheets measures its layout on this
    // printer.
    applyPrintInfo(printer);
    std::expected<std::unique_ptr<Pages>, PrintError> pages =
        d->text ? std::make_unique<TextSheets>(*d->text, printer) : PictureSheets::open(d->item);
    if (!pages)
        return std::unexpected(pages.error());
    const QList<int> chosen = pagesToPrint(printer, (*pages)->count());
    if (chosen.isEmpty())
        return std::unexpected(PrintError::NothingToPrint);
    // Beginning to paint starts the print job, so whatever can fail without the printer is checked
    // before this point.
    QPainter painter;
    if (!painter.begin(&printer))
        return std::unexpected(PrintError::PrinterRefused);
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        // The job starts on a fresh page, so a new one is asked for only between pages: three
        // pages take two calls.
        if (i > 0 && !printer.newPage())
            return std::unexpected(PrintError::PrinterRefused);
        (*pages)->draw(painter, printer, chosen.at(i));
    }
    if (!painter.end())
        return std::unexpected(PrintError::PrinterRefused);
    return int(chosen.size());
}

bool PrintInteractionController::presentAnimated(bool /*animated*/, CompletionHandler completion)
{
    // Only one dialog at a time; on false the completion handler is dropped without being called.
    if (d->dialog || !hasSomethingToPrint())
        return false;
    QPrinter& target = printer();
    applyPrintInfo(target);
    auto* dialog = new QPrintDialog(&target, QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, d->showsPageRange);
    d->dialog = dialog;
    d->completion = std::move(completion);
    connect(dialog, &QDialog::finished, this, [this](int result) {
        // Cancelling reports not completed and no error, which sets it apart from a failed print,
        // where the error is filled in.
        if (result != QDialog::Accepted)
            return finish(false, std::nullopt);
        const auto printed = printToPrinter(printer());
        finish(printed.has_value(), printed ? std::nullopt : std::optional(printed.error()));
    });
    dialog->open();
    return true;
}

void PrintInteractionController::dismissAnimated(bool /*animated*/)
{
    // Rejecting runs the same path as the user's cancel, so the completion handler is still
    // called.
    if (d->dialog)
        d->dialog->reject();
}

void PrintInteractionController::finish(bool completed, std::optional<PrintError> error)
{
    // The handler is taken out of its slot before any outside code runs, so it is called once at
    // most. The delegate hears only of completed jobs, and before the handler does.
    CompletionHandler completion = std::exchange(d->completion, nullptr);
    if (completed && d->delegate)
        d->delegate->printInteractionControllerDidFinishJob(*this);
    if (completion)
        completion(*this, completed, error);
}

} // namespace ui
