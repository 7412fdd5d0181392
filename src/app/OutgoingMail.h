#pragma once
// What every mail the program writes shares, whichever screen writes it: the footer that names
// the program and its maker, the server it is sent through, and how its outcome is told.
#include "platform/clients/SmtpSender.h"

#include <QString>

namespace OutgoingMail {

// "Created with TD v4.9 by Morwenlab." as HTML, with links to the product's page and the
// maker's site.
QString createdWithFooter();
// The SMTP server, login, sender and port of the settings, with the password from the
// credential store.
clients::SmtpServer smtpServerFromSettings();
// Tells a composer's result (ui::MailComposeResult) in an alert with "OK": sent, failed, or not
// sent for any other result but cancelled and saved, which need no word.
void showResultAlert(int result);

} // namespace OutgoingMail
