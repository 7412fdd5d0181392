#include "boxnet/BoxNetDetailsViewController.h"

#include "boxnet/BoxNetRules.h"
#include "core/MyStringsExpFileTypes.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/PrintInteractionController.h"

namespace {

WebDavActionRow row(const char* title, const char* image)
{
    return {foundation::localizedString(QString::fromLatin1(title)), QString::fromLatin1(image)};
}

} // namespace

WebDavDetailsRows boxNetDetailsRows(const remote::Entry& entry, bool printingAvailable)
{
    WebDavDetailsRows rows;
    if (entry.isUpRow())
        return rows;
    if (!entry.isFolder()) {
        const QString ext = entry.extension().toLower();
        if (MyStringsExp::canPreviewOrPlayExt(ext))
            rows.actionsArray << row("Preview", "Preview");
        if (printingAvailable && boxnet::isPrintableExtension(ext))
            rows.actionsArray << row("Print", "printer");
        rows.downloadArray << row("Download", "download");
    }
    rows.actionsArray << row("Move to Folder", "MoveToFolder") << row("Delete", "trash_can");
    return rows;
}

BoxNetDetailsViewController::BoxNetDetailsViewController() = default;
BoxNetDetailsViewController::~BoxNetDetailsViewController() = default;

WebDavDetailsRows BoxNetDetailsViewController::rowsForEntry(const remote::Entry& entry) const
{
    return boxNetDetailsRows(entry, ui::PrintInteractionController::isPrintingAvailable());
}

QString BoxNetDetailsViewController::folderPathText(const QString& folderPath) const
{
    return boxnet::folderNameText(folderPath);
}
