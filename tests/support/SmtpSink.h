#pragma once
// An SMTP server for the tests (tests/support/smtp_sink.py over Debian's python3-aiosmtpd) on
// a free 127.0.0.1 port, keeping what it receives; and Python's email parser's reading of a
// mail, so that tests check messages with a reader that is not our own.
#include "support/TestHome.h"

#include <QByteArray>
#include <QFile>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace testsupport {

class SmtpSink {
public:
    // With a login, the server asks for it (AUTH PLAIN or LOGIN, no TLS).
    explicit SmtpSink(QString login = {}, QString password = {});
    ~SmtpSink();

    // False when the server did not come up; the reason is on stderr.
    [[nodiscard]] bool start();
    quint16 port() const { return m_port; }
    // The paths of the messages received so far, in order.
    QStringList messageFiles() const;
    // The envelope of message `n` (1-based): from, rcpt (a list), login (null without one).
    QJsonObject envelope(int n) const;
    // Waits, running the event loop, until `count` messages are there.
    [[nodiscard]] bool waitForMessages(int count, int ms = 20000) const;

private:
    QString m_login;
    QString m_password;
    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
};

// Python's reading of the mail file at `path` (see mail_parts.py); none when it failed.
std::optional<QJsonObject> parseMailWithPython(const QString& path);
// The attachments of that reading: each name, type, size and bytes.
struct ParsedAttachment {
    QString name;
    QString type;
    QByteArray bytes;
};
QList<ParsedAttachment> parsedAttachments(const QJsonObject& mail);

// Writes `bytes` to <home>/<name>, for attachments read from a file; returns the path.
inline QString writeHomeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = currentHome() + "/" + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "could not write " << path.toStdString();
    return path;
}

} // namespace testsupport
