/*
 * Builds the action rows an entry offers and handles one of them, Email, on the spot. The row
 * choice is a free function that is told whether printing is available, so the screen asks the
 * platform and passes the answer in. A chosen row comes back by its title; Email opens a composer
 * that reports to this screen, which then takes it down.
 */
#include "forshared/ForSharedDetailsViewController.h"

#include "app/OutgoingMail.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/MyStringsExpThemes.h"
#include "forshared/ForSharedRules.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/PrintInteractionController.h"

using foundation::localizedString;

WebDavDetailsRows forSharedDetailsRows(const remote::Entry& entry, bool printingAvailable)
{
    WebDavDetailsRows rows;
    // Delete is added unconditionally below, so without this early return the up row would offer
    // it too.
    if (entry.isUpRow())
        return rows;
    if (!entry.isFolder()) {
        // Lower-cased once for both tests, so "A.PDF" and "a.pdf" get the same rows.
        const QString ext = entry.extension().toLower();
        if (MyStringsExp::canPreviewOrPlayExt(ext))
            rows.actionsArray << actionRow("Preview", "Preview");
        if (printingAvailable && MyStringsExp::canPrintExt(ext))
            rows.actionsArray << actionRow("Print", "printer");
        rows.actionsArray << actionRow("Move to Folder", "MoveToFolder");
        rows.downloadArray << actionRow("Download", "download");
    }
    if (!entry.isFolder() || forshared::isSharedFolder(entry))
        rows.actionsArray << actionRow("Email", "emailDoc");
    rows.actionsArray << actionRow("Delete", "trash_can");
    return rows;
}

QString forSharedLinkMailBody(const QString& link)
{
    // The link is the service's text: escaped, it can neither close the anchor nor add markup.
    const QString escaped = link.toHtmlEscaped();
    // One arg call fills both places of %1. It binds to the anchor literal alone, before the
    // joining, so a percent sign in the footer is left as it is.
    return QStringLiteral("<body bgcolor=\"#FFFFFF\"><div>") +
           QStringLiteral("<a href=\"%1\">%1</a><br><br><br>").arg(escaped) + OutgoingMail::createdWithFooter() +
           QStringLiteral("</div></body>");
}

ForSharedDetailsViewController::ForSharedDetailsViewController() = default;
ForSharedDetailsViewController::~ForSharedDetailsViewController() = default;

WebDavDetailsRows ForSharedDetailsViewController::rowsForEntry(const remote::Entry& entry) const
{
    return forSharedDetailsRows(entry, ui::PrintInteractionController::isPrintingAvailable());
}

QString ForSharedDetailsViewController::folderPathText(const QString& folderPath) const
{
    return forshared::folderNameText(folderPath);
}

bool ForSharedDetailsViewController::chooseRow(const WebDavActionRow& chosen, const remote::Entry&)
{
    // Rows carry localised titles, so the match is made against the localised word; false leaves
    // the row to the caller.
    if (!MyStringsExp::isEqualToLocalizedString(chosen.name, localizedString(QStringLiteral("Email"))))
        return false;
    if (ui::MailComposeViewController::canSendMail())
        displayComposerSheet();
    // Also true when no mail can be sent: the row counts as handled and goes no further.
    return true;
}

void ForSharedDetailsViewController::displayComposerSheet()
{
    auto* composer = new ui::MailComposeViewController(OutgoingMail::smtpServerFromSettings());
    composer->setMailComposeDelegate(this);
    composer->setSubject(localizedString(QStringLiteral("Please find attached requested file")));
    composer->setMessageBody(forSharedLinkMailBody(listEntry().link), true);
    presentModalViewController(composer, true);
}

void ForSharedDetailsViewController::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller,
                                                                              int result, const QString&)
{
    // Cleared first, so a second report cannot reach this screen during the alert and the
    // dismissal.
    controller.setMailComposeDelegate(nullptr);
    OutgoingMail::showResultAlert(result);
    dismissModalViewControllerAnimated(true);
}
