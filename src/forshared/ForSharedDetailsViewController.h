#pragma once
// The details of one entry of a 4shared folder: the family's details screen with the 4shared
// rows. A file gets Preview (where the program can preview or play it), Print (for the
// extensions that print, where printing is offered), Move to Folder, Email, Delete and
// Download; a folder gets Delete, and Email when the account shares it. Email mails the
// entry's link; the other rows go to the browser. The folder line names the folder holding the
// entry, "/" at the top.
#include "platform/ui/MailComposeViewController.h"
#include "remote/WebDavDetailsViewController.h"

// The browser answers the family's details delegate.
using ForSharedDetailsDelegate = WebDavDetailsDelegate;

// The rows for an entry, titles localised.
WebDavDetailsRows forSharedDetailsRows(const remote::Entry& entry, bool printingAvailable);

// The HTML body of the mail that hands an entry's link on: the link as the target and the text
// of one anchor, escaped, then the program's footer.
QString forSharedLinkMailBody(const QString& link);

class ForSharedDetailsViewController : public WebDavDetailsViewController,
                                       public ui::MailComposeViewControllerDelegate {
    Q_OBJECT
public:
    ForSharedDetailsViewController();
    ~ForSharedDetailsViewController() override;

    // Opens the mail composer over the screen with the entry's link; nothing when no mail can
    // be sent.
    void displayComposerSheet();
    // Sent and failed are told in an alert; then the composer goes.
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller, int result,
                                                  const QString& error) override;

protected:
    WebDavDetailsRows rowsForEntry(const remote::Entry& entry) const override;
    QString folderPathText(const QString& folderPath) const override;
    bool chooseRow(const WebDavActionRow& row, const remote::Entry& entry) override;
};
