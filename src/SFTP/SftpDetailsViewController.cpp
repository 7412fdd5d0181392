#include "SFTP/SftpDetailsViewController.h"

#include "SFTP/SftpRules.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Label.h"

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

void SftpDetailsViewController::viewDidLoad()
{
    WebDavDetailsViewController::viewDidLoad();
    if (ui::Label* date = m_lbCreatedDate())
        date->setText(sftp::dateText(listEntry()));
    if (ui::Label* mode = m_lbExt(); mode && !listEntry().isFolder()) {
        mode->setText(sftp::permissionText(listEntry().mode));
        mode->setTextColor(UIColor_HSVAdditions::getCurrentGoogleThemeText1Color());
    }
}

bool SftpDetailsViewController::chooseRow(const WebDavActionRow& chosen, const remote::Entry& entry)
{
    if (chosen.name != localizedString(QStringLiteral("Remove Recursively")))
        return false;
    // The screen stays: the browser beneath lists the folder again when the removal is done.
    if (auto* target = dynamic_cast<SftpDetailsDelegate*>(delegate()))
        target->removeRecursively(entry);
    return true;
}
