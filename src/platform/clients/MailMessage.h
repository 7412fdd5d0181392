#pragma once
// A mail as the composer hands it over: recipients, sender, subject, an HTML body and
// attachments, written out as one MIME message (multipart/mixed, base64 parts, CRLF line ends)
// for the SMTP upload and for drafts. Attachments given by path are streamed from their file
// while the message is written, so a large one never sits in memory.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <expected>

class QIODevice;

namespace clients {

struct MailAttachment {
    QString fileName;
    QString mimeType;
    QByteArray bytes;  // the content, when filePath is empty
    QString filePath;  // read while the message is written, when set
};

struct MailMessage {
    QStringList to;
    QStringList cc;
    QStringList bcc;
    QString from;
    QString subject;
    QString htmlBody;
    QList<MailAttachment> attachments;
    QDateTime date;  // now, when null
};

struct MailError {
    QString message;
};

// Bcc goes into a kept draft, never into what the servers pass on.
enum class BccHeader { Omit, Write };

[[nodiscard]] std::expected<void, MailError> writeMessage(const MailMessage& message, QIODevice& out,
                                                          BccHeader bcc = BccHeader::Omit);
// Written whole or not at all: an existing file at `path` stays until the new one is complete.
[[nodiscard]] std::expected<void, MailError> saveMessage(const MailMessage& message, const QString& path,
                                                         BccHeader bcc = BccHeader::Write);
// The bare address of "Name <a@b>" or "a@b"; empty when there is none.
QString addressOf(const QString& recipient);
// Every recipient's bare address (to, cc and bcc), for the envelope.
QStringList envelopeRecipients(const MailMessage& message);

} // namespace clients
