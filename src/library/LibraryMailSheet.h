#pragma once
// The way from what a mail carries to the composer and back, for every screen of the library
// that mails: what cannot be read is named first (the user mails without it or not at all),
// the composer shows over the screen, and its result is told in the library's words.
#include "library/LibraryMail.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/MailComposeViewController.h"

#include <QObject>
#include <QPointer>
#include <optional>

namespace ui {
class ViewController;
}

class LibraryMailSheet : public QObject, public ui::AlertViewDelegate, public ui::MailComposeViewControllerDelegate {
    Q_OBJECT
public:
    explicit LibraryMailSheet(ui::ViewController& presenter);
    ~LibraryMailSheet() override;

    void offer(LibraryMailContent content, const QString& subject);

    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;
    // Sent, failed or any other result but cancelled and saved is told in an alert; then the
    // composer goes.
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller, int result,
                                                  const QString& error) override;

private:
    void present(const LibraryMailContent& content, const QString& subject);

    QPointer<ui::ViewController> m_presenter;
    QPointer<ui::AlertView> m_question;
    std::optional<std::pair<LibraryMailContent, QString>> m_pending;
};
