#pragma once
// Sending a mail by SMTP: to the server of the settings, with TLS where it offers STARTTLS
// (and from the start on port 465), certificates verified, with the login when one is set.
// Blocking: the composer calls it on a worker.
#include "platform/clients/MailMessage.h"

#include <QString>
#include <expected>

namespace clients {

struct SmtpServer {
    QString host;
    int port = 25;
    QString login;     // empty: no authentication
    QString password;
    QString sender;    // the envelope's and the From header's address
    bool isSet() const { return !host.trimmed().isEmpty(); }
};

// What went wrong, in the words of the server or of the transfer library.
struct SmtpError {
    QString message;
};

// The message's From is the server's sender when the message names none.
[[nodiscard]] std::expected<void, SmtpError> sendMail(const SmtpServer& server, const MailMessage& message);

} // namespace clients
