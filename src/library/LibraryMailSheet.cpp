/*
 * Carries a mail from its content to the composer, by way of a question when some files cannot be
 * read. The content waits in the sheet while the question is open, and the sheet is the delegate
 * of both the alert and the composer, so it has to live until they have answered.
 */
#include "library/LibraryMailSheet.h"

#include "app/OutgoingMail.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

using foundation::localizedString;

LibraryMailSheet::LibraryMailSheet(ui::ViewController& presenter)
    : m_presenter(&presenter)
{
}

LibraryMailSheet::~LibraryMailSheet()
{
    // The alert can outlast the sheet and must not call back into a destroyed delegate; the
    // pointer is already null if the alert went first.
    if (m_question)
        m_question->setDelegate(nullptr);
}

void LibraryMailSheet::offer(LibraryMailContent content, const QString& subject)
{
    if (content.missing.isEmpty()) {
        present(content, subject);
        return;
    }
    // Built before the next line moves the content away.
    const QString message = LibraryMail::missingFilesMessage(content.missing);
    m_pending.emplace(std::move(content), subject);
    m_question = new ui::AlertView(localizedString(QStringLiteral("Files Cannot Be Attached")), message, this,
                                   localizedString(QStringLiteral("Cancel")),
                                   {localizedString(QStringLiteral("Mail Without Them"))});
    m_question->show();
}

void LibraryMailSheet::alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex)
{
    // Emptied whatever the answer, so cancelling drops the content and a repeated click finds
    // nothing to send. Button 0 is Cancel, 1 is "Mail Without Them".
    auto pending = std::exchange(m_pending, std::nullopt);
    if (buttonIndex == 1 && pending)
        present(pending->first, pending->second);
}

void LibraryMailSheet::present(const LibraryMailContent& content, const QString& subject)
{
    // The screen may have been destroyed while the question was open.
    if (!m_presenter)
        return;
    auto* composer = new ui::MailComposeViewController(LibraryMail::smtpServerFromSettings());
    composer->setMailComposeDelegate(this);
    composer->setSubject(subject);
    for (const clients::MailAttachment& a : content.attachments)
        composer->addAttachmentFile(a.filePath, a.mimeType, a.fileName);
    composer->setMessageBody(LibraryMail::footerBody(), true);
    m_presenter->presentModalViewController(composer, true);
}

void LibraryMailSheet::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller, int result,
                                                                const QString&)
{
    // Detached first, so that nothing the composer reports while it closes comes back here.
    controller.setMailComposeDelegate(nullptr);
    OutgoingMail::showResultAlert(result);
    if (m_presenter)
        m_presenter->dismissModalViewControllerAnimated(true);
}
