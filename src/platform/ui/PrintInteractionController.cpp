#include "platform/ui/PrintInteractionController.h"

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

namespace ui {
namespace {

// Pages are drawn as pictures; past this density a printed page looks no sharper and only
// costs memory (an A4 page at 1200 dpi would be half a gigabyte).
constexpr double kMaxRenderDpi = 300;

const auto kPdfMime = QStringLiteral("application/pdf");

QString mimeTypeOfData(const QByteArray& data)
{
    return QMimeDatabase().mimeTypeForData(data).name();
}

// The printing item opened for drawing: a PDF's pages, or one image as one page.
class Pages {
public:
    static std::expected<std::unique_ptr<Pages>, PrintError> open(const QByteArray& data)
    {
        const QString mime = mimeTypeOfData(data);
        if (!PrintInteractionController::canPrintMimeType(mime))
            return std::unexpected(PrintError::NothingToPrint);
        auto pages = std::unique_ptr<Pages>(new Pages);
        const bool opened = mime == kPdfMime ? pages->openPdf(data) : pages->openImage(data);
        if (!opened)
            return std::unexpected(PrintError::CannotOpen);
        return pages;
    }

    int count() const { return m_image.isNull() ? m_pdf.pageCount() : 1; }

    QSizeF pointSize(int page) const
    {
        return m_image.isNull() ? m_pdf.pagePointSize(page) : QSizeF(m_image.size());
    }

    QImage render(int page, QSize pixels)
    {
        if (!m_image.isNull())
            return m_image;
        return m_pdf.render(page, pixels);
    }

private:
    Pages() = default;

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
        reader.setAutoTransform(true);
        m_image = reader.read();
        return !m_image.isNull();
    }

    QTemporaryFile m_file;
    QPdfDocument m_pdf;
    QImage m_image;
};

// Which pages (from 0) the printer asks for: all, or the ranges the user typed.
QList<int> pagesToPrint(const QPrinter& printer, int count)
{
    const QPageRanges ranges = printer.pageRanges();
    const bool ranged = printer.printRange() == QPrinter::PageRange && !ranges.isEmpty();
    QList<int> pages;
    for (int page = 1; page <= count; ++page)
        if (!ranged || ranges.contains(page))
            pages << page - 1;
    return pages;
}

void drawPage(QPainter& painter, QPrinter& printer, Pages& pages, int page)
{
    const QSizeF area = printer.pageRect(QPrinter::DevicePixel).size();
    const QSizeF points = pages.pointSize(page);
    if (points.isEmpty())
        return;
    const double scale = std::min(area.width() / points.width(), area.height() / points.height());
    const QSizeF target = points * scale;
    const QRectF rect(QPointF((area.width() - target.width()) / 2, (area.height() - target.height()) / 2), target);
    const double density = std::min(1.0, kMaxRenderDpi / std::max(1, printer.resolution()));
    const QImage image = pages.render(page, (target * density).toSize());
    painter.drawImage(rect, image);
}

} // namespace

struct PrintInteractionController::Private {
    PrintInteractionControllerDelegate* delegate = nullptr;
    PrintInfo info;
    bool showsPageRange = false;
    QByteArray item;
    std::unique_ptr<QPrinter> printer;
    QPointer<QPrintDialog> dialog;
    CompletionHandler completion;
};

PrintInteractionController::PrintInteractionController()
    : d(std::make_unique<Private>())
{
}

PrintInteractionController::~PrintInteractionController()
{
    if (d->dialog)
        delete d->dialog.data();
}

bool PrintInteractionController::isPrintingAvailable()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

PrintInteractionController* PrintInteractionController::sharedPrintController()
{
    if (!isPrintingAvailable())
        return nullptr;
    static PrintInteractionController* shared = [] {
        auto* controller = new PrintInteractionController;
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
    return !data.isEmpty() && Pages::open(data).has_value();
}

PrintInteractionControllerDelegate* PrintInteractionController::delegate() const { return d->delegate; }
void PrintInteractionController::setDelegate(PrintInteractionControllerDelegate* delegate) { d->delegate = delegate; }
PrintInfo PrintInteractionController::printInfo() const { return d->info; }
void PrintInteractionController::setPrintInfo(const PrintInfo& info) { d->info = info; }
bool PrintInteractionController::showsPageRange() const { return d->showsPageRange; }
void PrintInteractionController::setShowsPageRange(bool shows) { d->showsPageRange = shows; }
QByteArray PrintInteractionController::printingItem() const { return d->item; }
void PrintInteractionController::setPrintingItem(const QByteArray& data) { d->item = data; }

QPrinter& PrintInteractionController::printer()
{
    if (!d->printer)
        d->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *d->printer;
}

void PrintInteractionController::applyPrintInfo(QPrinter& printer) const
{
    printer.setDocName(d->info.jobName);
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
    auto pages = Pages::open(d->item);
    if (!pages)
        return std::unexpected(pages.error());
    applyPrintInfo(printer);
    const QList<int> chosen = pagesToPrint(printer, (*pages)->count());
    if (chosen.isEmpty())
        return std::unexpected(PrintError::NothingToPrint);
    QPainter painter;
    if (!painter.begin(&printer))
        return std::unexpected(PrintError::PrinterRefused);
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        if (i > 0 && !printer.newPage())
            return std::unexpected(PrintError::PrinterRefused);
        drawPage(painter, printer, **pages, chosen.at(i));
    }
    if (!painter.end())
        return std::unexpected(PrintError::PrinterRefused);
    return int(chosen.size());
}

bool PrintInteractionController::presentAnimated(bool /*animated*/, CompletionHandler completion)
{
    if (d->dialog || !canPrintData(d->item))
        return false;
    QPrinter& target = printer();
    applyPrintInfo(target);
    auto* dialog = new QPrintDialog(&target, QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, d->showsPageRange);
    d->dialog = dialog;
    d->completion = std::move(completion);
    connect(dialog, &QDialog::finished, this, [this](int result) {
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
    if (d->dialog)
        d->dialog->reject();
}

void PrintInteractionController::finish(bool completed, std::optional<PrintError> error)
{
    CompletionHandler completion = std::exchange(d->completion, nullptr);
    if (completed && d->delegate)
        d->delegate->printInteractionControllerDidFinishJob(*this);
    if (completion)
        completion(*this, completed, error);
}

} // namespace ui
