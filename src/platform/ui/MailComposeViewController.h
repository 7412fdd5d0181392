#pragma once
// The mail composer: recipients, subject, the HTML body shown as it reads, the attachments
// with their type and size; Cancel, Save Draft (an .eml file in the home's Library/Mail/Drafts)
// and Send (SMTP, on a worker). Where no mail server is set it says so and offers Save Draft.
// The owner hears the outcome through its delegate and dismisses the composer.
#include "platform/clients/MailMessage.h"
#include "platform/clients/SmtpSender.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <QString>
#include <memory>

class QTextBrowser;
class QTreeWidget;

namespace ui {

class Label;
class TextField;
class MailComposeViewController;

// The outcomes, numbered as the delegate receives them.
enum MailComposeResult : int {
    MailComposeResultCancelled = 0,
    MailComposeResultSaved = 1,
    MailComposeResultSent = 2,
    MailComposeResultFailed = 3,
};

// Not owned: the owner clears it with setMailComposeDelegate(nullptr) before it goes.
class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    // `error`: what went wrong, empty unless the result is MailComposeResultFailed.
    virtual void mailComposeControllerDidFinishWithResult(MailComposeViewController& controller, int result,
                                                          const QString& error) = 0;
};

class MailComposeViewController : public ViewController {
    Q_OBJECT
public:
    // Sends through `server`; one that is not set leaves Save Draft only.
    explicit MailComposeViewController(clients::SmtpServer server);
    ~MailComposeViewController() override;

    // Whether mail can go anywhere: an outgoing server is named in the settings
    // (`SmtpServerKey`). When none is, the user is told so and where to name one, as the phone
    // tells of a missing mail account, and the caller takes its "cannot send mail" way.
    static bool canSendMail();
    // <home>/Library/Mail/Drafts.
    static QString draftsDirectory();

    void setMailComposeDelegate(MailComposeViewControllerDelegate* delegate);
    void setToRecipients(const QStringList& recipients);
    void setCcRecipients(const QStringList& recipients);
    void setBccRecipients(const QStringList& recipients);
    void setSubject(const QString& subject);
    // Plain text is shown and sent as such, escaped into HTML.
    void setMessageBody(const QString& body, bool isHTML);
    void addAttachmentData(const QByteArray& data, const QString& mimeType, const QString& fileName);
    // Read when the mail is written, so a large file never sits in memory.
    void addAttachmentFile(const QString& path, const QString& mimeType, const QString& fileName);

    // The mail as the fields hold it now.
    clients::MailMessage message() const;
    bool hasServer() const;
    // The draft the last Save Draft wrote; empty before one.
    QString lastDraftPath() const;

    // The buttons' actions.
    void cancel();
    void saveDraft();
    void send();

    // Outlets; null until the view loads.
    TextField* toField() const;
    TextField* ccField() const;
    TextField* bccField() const;
    TextField* subjectField() const;
    QTextBrowser* bodyView() const;
    QTreeWidget* attachmentList() const;
    // What the composer tells the user: no server, sending, a failure in the server's words.
    Label* noticeLabel() const;
    BarButtonItemRef cancelButton() const;
    BarButtonItemRef saveButton() const;
    BarButtonItemRef sendButton() const;

    void loadView() override;
    void viewDidLoad() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
    void finish(int result, const QString& error = {});
    void setBusy(bool busy);
    void showNotice(const QString& text, bool problem);
    void refreshAttachments();
};

} // namespace ui
