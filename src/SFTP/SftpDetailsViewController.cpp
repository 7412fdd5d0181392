#include "SFTP/SftpDetailsViewController.h"

#include "core/MyStringsExpFileTypes.h"
#include "platform/foundation/Localization.h"

using foundation::localizedString;

namespace {

WebDavActionRow row(const char* title, const char* image)
{
    return WebDavActionRow{localizedString(QString::fromLatin1(title)), QString::fromLatin1(image)};
}

} // namespace

WebDavDetailsRows sftpDetailsRows(const remote::Entry& entry)
{
    WebDavDetailsRows rows;
    if (entry.isUpRow())
        return rows;
    if (entry.isFolder()) {
        rows.actionsArray << row("Remove Recursively", "removeFolder");
    } else {
        if (MyStringsExp::canPreviewOrPlayExt(entry.extension().toLower()))
            rows.actionsArray << row("Preview", "Preview");
        rows.actionsArray << row("Move to Folder", "MoveToFolder");
        rows.downloadArray << row("Download", "download");
    }
    rows.actionsArray << row("Delete", "trash_can");
    return rows;
}

SftpDetailsViewController::SftpDetailsViewController() = default;
SftpDetailsViewController::~SftpDetailsViewController() = default;

bool SftpDetailsViewController::chooseRow(const WebDavActionRow& chosen, const remote::Entry& entry)
{
    if (chosen.name != localizedString(QStringLiteral("Remove Recursively")))
        return false;
    // The screen stays: the browser beneath lists the folder again when the removal is done.
    if (auto* target = dynamic_cast<SftpDetailsDelegate*>(delegate()))
        target->removeRecursively(entry);
    return true;
}
