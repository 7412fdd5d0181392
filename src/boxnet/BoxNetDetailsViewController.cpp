/*
 * Chooses the rows of a Box.net entry's details screen. The choice is a plain function of the
 * entry and a printing flag, so it needs no screen; the view controller adds only the platform's
 * answer on printing and the text of the folder line.
 */
#include "boxnet/BoxNetDetailsViewController.h"

#include "boxnet/BoxNetRules.h"
#include "core/MyStringsExpFileTypes.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/PrintInteractionController.h"

WebDavDetailsRows boxNetDetailsRows(const remote::Entry& entry, bool printingAvailable)
{
    WebDavDetailsRows rows;
    // The up row gets empty arrays, so nothing can be moved, deleted or downloaded through it.
    if (entry.isUpRow())
        return rows;
    if (!entry.isFolder()) {
        // Lowercased so that "TXT" and "txt" get the same rows.
        const QString ext = entry.extension().toLower();
        if (MyStringsExp::canPreviewOrPlayExt(ext))
            rows.actionsArray << actionRow("Preview", "Preview");
        if (printingAvailable && boxnet::isPrintableExtension(ext))
            rows.actionsArray << actionRow("Print", "printer");
        rows.downloadArray << actionRow("Download", "download");
    }
    rows.actionsArray << actionRow("Move to Folder", "MoveToFolder") << actionRow("Delete", "trash_can");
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
