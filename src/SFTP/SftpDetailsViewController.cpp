/*
 * Builds the action rows for an SFTP entry and handles the one row that is SFTP's own. The rows
 * depend on whether the entry is the up row, a folder or a file. A chosen row is recognised by its
 * localised title, so the title built here and the one compared later must stay the same text.
 */
#include "SFTP/SftpDetailsViewController.h"

#include "core/MyStringsExpFileTypes.h"
#include "platform/foundation/Localization.h"

using foundation::localizedString;

WebDavDetailsRows sftpDetailsRows(const remote::Entry& entry)
{
    WebDavDetailsRows rows;
    // The up row offers no actions, so both arrays stay empty.
    if (entry.isUpRow())
        return rows;
    if (entry.isFolder()) {
        rows.actionsArray << actionRow("Remove Recursively", "removeFolder");
    } else {
        if (MyStringsExp::canPreviewOrPlayExt(entry.extension().toLower()))
            rows.actionsArray << actionRow("Preview", "Preview");
        rows.actionsArray << actionRow("Move to Folder", "MoveToFolder");
        rows.downloadArray << actionRow("Download", "download");
    }
    rows.actionsArray << actionRow("Delete", "trash_can");
    return rows;
}

SftpDetailsViewController::SftpDetailsViewController() = default;
SftpDetailsViewController::~SftpDetailsViewController() = default;

bool SftpDetailsViewController::chooseRow(const WebDavActionRow& chosen, const remote::Entry& entry)
{
    // False leaves the row to the caller. True is returned even when the delegate is no
    // SftpDetailsDelegate, and then nothing is removed.
    if (chosen.name != localizedString(QStringLiteral("Remove Recursively")))
        return false;
    // The screen stays: the browser beneath lists the folder again when the removal is done.
    if (auto* target = dynamic_cast<SftpDetailsDelegate*>(delegate()))
        target->removeRecursively(entry);
    return true;
}
