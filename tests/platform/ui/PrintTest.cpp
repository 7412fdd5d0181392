/*
 * Prints through a PrintInteractionController into PDF files and reads the files back, so the
 * checks rest on what reached the paper and not only on the controller's answers. The input is
 * built in memory: PDFs with one colour a page, small images, or plain text. It goes to the
 * controller first, then a QPrinter set to PDF output is passed to printToPrinter, or the
 * controller's own printer is used through the print dialog. The result is judged with
 * QPdfDocument for colours and ink, and with the poppler tools pdfinfo and pdftotext for page
 * count, title and words.
 */
#include "platform/ui/PrintInteractionController.h"

#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPageRanges>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <gtest/gtest.h>

using ui::PrintInteractionController;

namespace {

// Indexed by page number from 0, so colouredPdf can make three pages at most. Any two of these
// colours differ by 255 in two channels, far more than near() lets pass.
const QList<QColor> kPageColours{Qt::red, Qt::green, Qt::blue};

// A PDF whose pages are each filled with one colour, in the order of kPageColours.
QByteArray colouredPdf(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // The painter already starts on a first page. A new page before page 0 as well would leave
        // a blank sheet in front and shift every colour by one.
        if (page > 0)
            writer.newPage();
        painter.fillRect(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())), kPageColours.at(page));
    }
    // Ending the painter writes the closing part of the PDF into the buffer. This must come before
    // the return, since the painter's destructor may run only after the bytes have been taken.
    painter.end();
    return bytes;
}

// Encodes a 40 x 30 magenta picture in the named Qt image format. If Qt cannot write that format
// the result stays empty, and a test expecting it to be printable fails.
QByteArray imageBytes(const char* format)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// What poppler's pdfinfo reads from a PDF: "Pages", "Title" ...
QString pdfInfo(const QString& path, const QString& field)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {path});
    // This is also false when the program could not be started. It is an EXPECT because the fatal
    // ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(process.waitForFinished()) << "pdfinfo (poppler-utils) is needed";
    // The colon belongs to the match, so "Page" would not find the "Pages" line. For "Pages:   3"
    // the first six characters are cut and the rest trimmed, giving "3". A field that is not there
    // gives an empty string.
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(field + u':'))
            return line.mid(field.size() + 1).trimmed();
    return QString();
}

// The colour at the middle of each page of a printed PDF.
QList<QColor> pageColours(const QString& path)
{
    QPdfDocument pdf;
    // A file that does not load has no pages, so the list comes back empty and the callers' check
    // of its size stops them before they index it.
    EXPECT_EQ(pdf.load(path), QPdfDocument::Error::None);
    QList<QColor> colours;
    for (int page = 0; page < pdf.pageCount(); ++page) {
        // The page is scaled to 60 x 80 whatever its shape, which puts its middle at (30, 40),
        // well clear of any white margin.
        const QImage image = pdf.render(page, QSize(60, 80));
        colours << image.pixelColor(30, 40);
    }
    return colours;
}

// Each channel may differ by up to 15, which leaves room for small shifts in printing and
// rendering: (250, 5, 3) still counts as red. Alpha is not compared.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 16 && std::abs(a.green() - b.green()) < 16 && std::abs(a.blue() - b.blue()) < 16;
}

// Every test gets a fresh controller with the same job settings, and makes its own PDF printers,
// so neither settings nor output carry over from one test to the next.
class PrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller.setPrintInfo({ui::PrintInfoOutputType::General, QStringLiteral("Quarterly report"),
                                 ui::PrintInfoDuplex::LongEdge});
        controller.setShowsPageRange(true);
    }
    QString outputPath(const QString& name) const { return QDir(testsupport::currentHome()).filePath(name); }
    // Writing to a PDF file means no real printer is needed. The caller owns the printer and must
    // keep it alive while the controller prints to it.
    std::unique_ptr<QPrinter> pdfPrinter(const QString& path) const
    {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        return printer;
    }

    PrintInteractionController controller;
};

TEST_F(PrintTest, APdfPrintsEveryPageInOrderUnderTheJobName)
{
    controller.setPrintingItem(colouredPdf(3));
    const QString path = outputPath(QStringLiteral("out.pdf"));
    auto printer = pdfPrinter(path);

    // The printer's range is left alone, so the whole document is due. The result holds either the
    // number of pages printed or a PrintError.
    const auto printed = controller.printToPrinter(*printer);
    ASSERT_TRUE(printed.has_value());
    EXPECT_EQ(*printed, 3);
    EXPECT_EQ(printer->colorMode(), QPrinter::Color);
    EXPECT_EQ(pdfInfo(path, QStringLiteral("Pages")), QStringLiteral("3"));
    EXPECT_EQ(pdfInfo(path, QStringLiteral("Title")), QStringLiteral("Quarterly report"));
    const QList<QColor> colours = pageColours(path);
    ASSERT_EQ(colours.size(), 3);
    for (int page = 0; page < 3; ++page)
        EXPECT_TRUE(near(colours.at(page), kPageColours.at(page))) << "page " << page + 1;
}

TEST_F(PrintTest, APageRangePrintsOnlyThosePages)
{
    controller.setPrintingItem(colouredPdf(3));
    const QString path = outputPath(QStringLiteral("range.pdf"));
    auto printer = pdfPrinter(path);
    printer->setPrintRange(QPrinter::PageRange);
    // Page ranges count from 1 while kPageColours counts from 0: pages 2 and 3 are the green and
    // the blue one.
    printer->setPageRanges(QPageRanges::fromString(QStringLiteral("2-3")));

    // An error becomes -1, which no page count can equal, so the check fails without reading a
    // value that is not there.
    ASSERT_EQ(controller.printToPrinter(*printer).value_or(-1), 2);
    const QList<QColor> colours = pageColours(path);
    ASSERT_EQ(colours.size(), 2);
    EXPECT_TRUE(near(colours.at(0), Qt::green));
    EXPECT_TRUE(near(colours.at(1), Qt::blue));

    // A range wholly past the document prints nothing.
    auto past = pdfPrinter(outputPath(QStringLiteral("past.pdf")));
    past->setPrintRange(QPrinter::PageRange);
    past->setPageRanges(QPageRanges::fromString(QStringLiteral("7-9")));
    const auto none = controller.printToPrinter(*past);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error(), ui::PrintError::NothingToPrint);
    // No file at all, not an empty one: the range has to be found empty before anything is painted
    // on the printer.
    EXPECT_FALSE(QFile::exists(outputPath(QStringLiteral("past.pdf"))));
}

TEST_F(PrintTest, AnImagePrintsAsOnePageAndGreyscaleAsAsked)
{
    controller.setPrintingItem(imageBytes("PNG"));
    // This replaces the settings from SetUp as a whole. The printer starts without them, and
    // printToPrinter carries the output type over to its colour mode.
    controller.setPrintInfo({ui::PrintInfoOutputType::Grayscale, QStringLiteral("Photo"), ui::PrintInfoDuplex::None});
    const QString path = outputPath(QStringLiteral("image.pdf"));
    auto printer = pdfPrinter(path);
    ASSERT_EQ(controller.printToPrinter(*printer).value_or(-1), 1);
    EXPECT_EQ(printer->colorMode(), QPrinter::GrayScale);
    EXPECT_EQ(pdfInfo(path, QStringLiteral("Pages")), QStringLiteral("1"));
}

TEST_F(PrintTest, WhatCanBePrintedIsWhatCanBeDrawn)
{
    QByteArray damagedPdf = colouredPdf(1);
    // Forty bytes keep the PDF's opening mark but lose its pages, so looking at the first bytes
    // alone would wrongly call it printable. The 30 bytes of the damaged PNG likewise end just
    // after its header, before any pixel data.
    damagedPdf.truncate(40);
    const struct {
        const char* what;
        QByteArray data;
        bool printable;
    } cases[] = {
        {"PDF", colouredPdf(1), true},
        {"PNG", imageBytes("PNG"), true},
        {"JPEG", imageBytes("JPEG"), true},
        {"BMP", imageBytes("BMP"), true},
        {"plain text", QByteArray("Dear reader,\nhello.\n"), false},
        {"a damaged PDF", damagedPdf, false},
        {"a damaged PNG", imageBytes("PNG").left(30), false},
        {"nothing", QByteArray(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PrintInteractionController::canPrintData(c.data), c.printable);
    }
    // Here only the type's name is judged, with no data to open.
    EXPECT_TRUE(PrintInteractionController::canPrintMimeType(QStringLiteral("application/pdf")));
    EXPECT_TRUE(PrintInteractionController::canPrintMimeType(QStringLiteral("image/jpeg")));
    EXPECT_FALSE(PrintInteractionController::canPrintMimeType(QStringLiteral("text/plain")));

    // The setter takes the damaged data without complaint; the failure shows only on printing, as
    // CannotOpen and not as NothingToPrint.
    controller.setPrintingItem(damagedPdf);
    auto printer = pdfPrinter(outputPath(QStringLiteral("damaged.pdf")));
    const auto printed = controller.printToPrinter(*printer);
    ASSERT_FALSE(printed.has_value());
    EXPECT_EQ(printed.error(), ui::PrintError::CannotOpen);
}

// What poppler's pdftotext reads from one page (from 1) of a PDF.
QString pdfText(const QString& path, int page)
{
    QProcess process;
    const QString n = QString::number(page);
    // The same number as first and last page limits the output to that page, and the closing "-"
    // sends the text to standard output instead of a file.
    process.start(QStringLiteral("pdftotext"), {"-f", n, "-l", n, path, "-"});
    EXPECT_TRUE(process.waitForFinished()) << "pdftotext (poppler-utils) is needed";
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST_F(PrintTest, TextIsLaidOutOnThePrintersPagesInBlackAndWithinTheRange)
{
    // Screens drawn light on dark must not print white text on white paper.
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);

    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("Line %1 of the letter").arg(i);
    // A word longer than the page is wide still prints whole, over several lines.
    lines << QString(400, u'x') + QStringLiteral(" The end");
    // An item is set first so that the check below can see the text push it out.
    controller.setPrintingItem(colouredPdf(1));
    controller.setPrintingText(lines.join(u'\n'));
    EXPECT_TRUE(controller.printingItem().isEmpty()) << "the text replaces the item";
    const QString path = outputPath(QStringLiteral("text.pdf"));
    auto printer = pdfPrinter(path);
    const auto printed = controller.printToPrinter(*printer);
    // The palette belongs to the whole application. It is put back before the first ASSERT, which
    // would leave the test at once and let the dark palette reach later tests.
    QApplication::setPalette(before);
    ASSERT_TRUE(printed.has_value());
    EXPECT_GT(*printed, 2) << "two hundred lines need several pages";
    EXPECT_EQ(pdfInfo(path, QStringLiteral("Pages")), QString::number(*printed));
    EXPECT_EQ(pdfInfo(path, QStringLiteral("Title")), QStringLiteral("Quarterly report"));
    EXPECT_TRUE(pdfText(path, 1).startsWith(QStringLiteral("Line 1 of the letter\n")));
    // pdftotext counts pages from 1, so the number of printed pages is also the number of the last
    // page.
    const QString last = pdfText(path, *printed);
    EXPECT_TRUE(last.contains(QStringLiteral("The end"))) << last.toStdString();
    // The numbered lines hold no "x", so all those found come from the long word. A letter cut off
    // at the margin would make the count fall short of 400.
    EXPECT_EQ(last.count(u'x'), 400) << "no letter runs off the page";

    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
    const QImage first = pdf.render(0, QSize(300, 420));
    // The alpha test is needed because clear paper is a transparent pixel, whose grey value of 0
    // would otherwise pass for black ink. White text would be opaque but has a grey value of 255,
    // so it is not counted.
    int inked = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            inked += qAlpha(first.pixel(x, y)) > 128 && qGray(first.pixel(x, y)) < 100; // paper is left clear
    EXPECT_GT(inked, 100) << "the text is printed dark";

    auto ranged = pdfPrinter(outputPath(QStringLiteral("page2.pdf")));
    ranged->setPrintRange(QPrinter::PageRange);
    ranged->setPageRanges(QPageRanges::fromString(QStringLiteral("2")));
    ASSERT_EQ(controller.printToPrinter(*ranged).value_or(-1), 1);
    // The only page of the new file must read like page 2 of the full print: a range picks pages
    // and does not lay the text out afresh.
    EXPECT_EQ(pdfText(outputPath(QStringLiteral("page2.pdf")), 1), pdfText(path, 2));
}

TEST_F(PrintTest, TheSharedControllerExistsUnderTheGuiApplication)
{
    ASSERT_TRUE(PrintInteractionController::isPrintingAvailable());
    // Only its identity is checked. The other tests use the fixture's own controller, so nothing
    // is set on the shared one.
    PrintInteractionController* shared = PrintInteractionController::sharedPrintController();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, PrintInteractionController::sharedPrintController());
}

// Adds what the dialog tests need: finding the dialog on the screen and noting how the completion
// handler was called.
class PrintDialogTest : public PrintTest {
protected:
    QPrintDialog* shownDialog() const
    {
        // The dialog is looked for among the application's windows. Hidden ones are passed over,
        // since a closed dialog may still exist for a while.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QPrintDialog*>(w); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
    struct Outcome {
        // A count and not a flag, so that a handler called twice is noticed.
        int calls = 0;
        bool completed = false;
        std::optional<ui::PrintError> error;
    };
    PrintInteractionController::CompletionHandler recordInto(Outcome& outcome)
    {
        // The handler keeps a reference, so the Outcome must live until the dialog has been
        // answered.
        return [&outcome](PrintInteractionController&, bool completed, std::optional<ui::PrintError> error) {
            ++outcome.calls;
            outcome.completed = completed;
            outcome.error = error;
        };
    }
};

TEST_F(PrintDialogTest, ConfirmingTheDialogPrintsWithTheSettings)
{
    controller.setPrintingItem(colouredPdf(3));
    const QString path = outputPath(QStringLiteral("dialog.pdf"));
    // The dialog path prints to the controller's own printer, so that one is pointed at a file
    // before the dialog opens.
    controller.printer().setOutputFormat(QPrinter::PdfFormat);
    controller.printer().setOutputFileName(path);

    Outcome outcome;
    // The call returns while the dialog is still open, which lets the test look at it and then
    // answer it.
    ASSERT_TRUE(controller.presentAnimated(true, recordInto(outcome)));
    QPrintDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->testOption(QAbstractPrintDialog::PrintPageRange));
    EXPECT_EQ(controller.printer().docName(), QStringLiteral("Quarterly report"));
    EXPECT_EQ(outcome.calls, 0) << "nothing happens before the user answers";

    // Stands for the user pressing the print button; the events are then run so that queued work
    // is done before the checks.
    dialog->accept();
    testsupport::processEvents();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.completed);
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_EQ(pdfInfo(path, QStringLiteral("Pages")), QStringLiteral("3"));
    EXPECT_EQ(pdfInfo(path, QStringLiteral("Title")), QStringLiteral("Quarterly report"));
}

TEST_F(PrintDialogTest, CancellingPrintsNothingAndUnprintableDataShowsNoDialog)
{
    controller.setShowsPageRange(false);
    controller.setPrintingItem(colouredPdf(1));
    const QString path = outputPath(QStringLiteral("cancelled.pdf"));
    controller.printer().setOutputFormat(QPrinter::PdfFormat);
    controller.printer().setOutputFileName(path);

    Outcome outcome;
    ASSERT_TRUE(controller.presentAnimated(true, recordInto(outcome)));
    ASSERT_NE(shownDialog(), nullptr);
    EXPECT_FALSE(shownDialog()->testOption(QAbstractPrintDialog::PrintPageRange));
    // Dismissing counts as cancelling: the handler still runs once, with completed false.
    controller.dismissAnimated(true);
    testsupport::processEvents();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.completed);
    EXPECT_FALSE(QFile::exists(path));

    Outcome none;
    controller.setPrintingItem(QByteArray("just words"));
    // A refused presentation is reported by the return value alone; the handler is not called.
    EXPECT_FALSE(controller.presentAnimated(true, recordInto(none)));
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_EQ(none.calls, 0);

    // The same words given as text are printable.
    controller.setPrintingText(QStringLiteral("just words"));
    // The same Outcome is used again. Its count was still 0, so the 1 below belongs to this
    // dialog.
    ASSERT_TRUE(controller.presentAnimated(true, recordInto(none)));
    EXPECT_NE(shownDialog(), nullptr);
    controller.dismissAnimated(true);
    testsupport::processEvents();
    EXPECT_EQ(none.calls, 1);
}

} // namespace
