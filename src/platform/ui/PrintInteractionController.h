#pragma once
// Printing of a document's data: a PDF or an image, each page drawn onto the printer the user
// chooses in the print dialog, or a plain text laid out on the printer's pages. What can be
// printed is what can be drawn, so the answer to "can this data be printed" comes from the
// data's type and whether it opens.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <expected>
#include <functional>
#include <optional>
#include <memory>

class QPrinter;

namespace ui {

enum class PrintInfoOutputType { General, Photo, Grayscale };
enum class PrintInfoDuplex { None, LongEdge, ShortEdge };

struct PrintInfo {
    PrintInfoOutputType outputType = PrintInfoOutputType::General;
    QString jobName;
    PrintInfoDuplex duplex = PrintInfoDuplex::None;

    static PrintInfo printInfo() { return {}; }
};

enum class PrintError {
    NothingToPrint,    // no printing item, or one that is neither a PDF nor an image; no page asked for
    CannotOpen,        // the data has the type but does not open (a damaged file)
    PrinterRefused,    // the printer would not start the job
};

class PrintInteractionController;

// Not owned; whoever sets it clears it before it goes.
class PrintInteractionControllerDelegate {
public:
    virtual ~PrintInteractionControllerDelegate() = default;
    virtual void printInteractionControllerDidFinishJob(PrintInteractionController&) {}
};

class PrintInteractionController : public QObject {
    Q_OBJECT
public:
    // `completed` is false when the user cancelled; `error` is set when the job failed.
    using CompletionHandler =
        std::function<void(PrintInteractionController&, bool completed, std::optional<PrintError> error)>;

    // The program's one print controller; null when printing is not possible (no GUI).
    static PrintInteractionController* sharedPrintController();
    static bool isPrintingAvailable();
    // PDF documents and the images this program reads, judged by the bytes themselves.
    static bool canPrintData(const QByteArray& data);
    static bool canPrintMimeType(const QString& mimeType);

    PrintInteractionController();
    ~PrintInteractionController() override;

    PrintInteractionControllerDelegate* delegate() const;
    void setDelegate(PrintInteractionControllerDelegate* delegate);
    PrintInfo printInfo() const;
    void setPrintInfo(const PrintInfo& info);
    bool showsPageRange() const;
    void setShowsPageRange(bool shows);
    QByteArray printingItem() const;
    void setPrintingItem(const QByteArray& data);
    // Text printed as it reads, in place of a printing item (setting either drops the other).
    std::optional<QString> printingText() const;
    void setPrintingText(const QString& text);

    // The printer the dialog starts from; it keeps the user's last choices between jobs.
    QPrinter& printer();

    // Shows the print dialog with the print info's settings, and prints when the user confirms.
    // Returns false, and shows nothing, when there is nothing printable.
    bool presentAnimated(bool animated, CompletionHandler completion);
    // Takes the dialog away as a cancel.
    void dismissAnimated(bool animated);

    // Prints the item straight onto `printer`, with the print info's settings and within the
    // printer's page range. Returns the number of pages printed.
    [[nodiscard]] std::expected<int, PrintError> printToPrinter(QPrinter& printer);

private:
    struct Private;
    std::unique_ptr<Private> d;
    void applyPrintInfo(QPrinter& printer) const;
    bool hasSomethingToPrint() const;
    void finish(bool completed, std::optional<PrintError> error);
};

} // namespace ui
