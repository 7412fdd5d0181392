/*
 * Loads a file into the shared print controller, as raw data or as decoded text, and then opens
 * the print dialog. The content must be in the controller before presentPrintDialog runs, since
 * that function sets only the job's options.
 */
#include "app/DocumentPrinting.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/ui/PrintInteractionController.h"

#include <QFile>

using foundation::localizedString;

void presentPrintDialog(const QString& jobName)
{
    ui::PrintInteractionController* controller = ui::PrintInteractionController::sharedPrintController();
    if (!controller)
        return;
    ui::PrintInfo info = ui::PrintInfo::printInfo();
    info.outputType = ui::PrintInfoOutputType::General;
    info.jobName = jobName;
    info.duplex = ui::PrintInfoDuplex::LongEdge;
    controller->setPrintInfo(info);
    controller->setShowsPageRange(true);
    controller->presentAnimated(true, {});
}

std::expected<void, QString> printFile(const QString& path, const QString& jobName, std::optional<quint32> textEncoding)
{
    ui::PrintInteractionController* controller = ui::PrintInteractionController::sharedPrintController();
    if (!controller)
        return std::unexpected(localizedString("Printing is not available."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(file.errorString());
    // The whole file is held in memory, because both the decoder and the controller take it in one
    // piece.
    const QByteArray bytes = file.readAll();
    if (textEncoding) {
        // Decoding comes before the controller is touched, so a text that fails leaves the
        // controller's earlier content in place.
        const auto text = foundation::decodeText(bytes, *textEncoding);
        if (!text)
            return std::unexpected(localizedString("The text cannot be read in its encoding."));
        controller->setPrintingText(*text);
    } else {
        if (!ui::PrintInteractionController::canPrintData(bytes))
            return std::unexpected(localizedString("The file cannot be opened for printing: it may be damaged."));
        controller->setPrintingItem(bytes);
    }
    presentPrintDialog(jobName);
    // Success means the dialog was asked for, not that anything was printed: the completion
    // handler passed is empty.
    return {};
}
