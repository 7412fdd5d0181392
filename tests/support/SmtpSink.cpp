/*
 * Runs a Python mail server as a child process and reads its results from a temporary folder.
 * start() passes the port and folder on the command line and waits for a line beginning with
 * "ready"; after that, messages are found by looking for numbered files, not by talking to the
 * process. A second script, run once per call, turns a mail file into JSON, from which
 * parsedAttachments() takes the attachments.
 */
#include "support/SmtpSink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QThread>
#include <cstdio>

namespace testsupport {
namespace {

const QString kPython = QStringLiteral("/usr/bin/python3"); // Debian's, with its packages

QString supportScript(const char* name) { return QStringLiteral(TD_TEST_SUPPORT_DIR "/") + QLatin1String(name); }

quint16 freePort()
{
    // The probe stops listening on return, which leaves the port free for the script to bind.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

SmtpSink::SmtpSink(QString login, QString password)
    : m_login(std::move(login))
    , m_password(std::move(password))
{
}

// The process is ended here, before the members are destroyed, so it is gone when m_folder removes
// its directory.
SmtpSink::~SmtpSink()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool SmtpSink::start()
{
    m_port = freePort();
    QStringList args{supportScript("smtp_sink.py"), "--port", QString::number(m_port), "--folder", m_folder.path()};
    if (!m_login.isEmpty())
        args << "--login" << m_login << "--password" << m_password;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(kPython, args);
    if (!m_process.waitForStarted(5000)) {
        std::fprintf(stderr, "smtp sink: %s\n", qPrintable(m_process.errorString()));
        return false;
    }
    const QDeadlineTimer deadline(20000);
    // Checking the state ends the wait at once when the script exits early, rather than after the
    // full 20 seconds.
    while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(200);
    // With no line to read this is empty, so a time-out and an early exit both end up in this
    // branch.
    if (!m_process.readLine().startsWith("ready")) {
        std::fprintf(stderr, "smtp sink: did not come up on port %u\n", m_port);
        return false;
    }
    return true;
}

QStringList SmtpSink::messageFiles() const
{
    QStringList files;
    // Counting stops at the first gap: with 1.eml, 2.eml and 4.eml present, two paths are
    // returned.
    for (int n = 1; QFile::exists(m_folder.filePath(QStringLiteral("%1.eml").arg(n))); ++n)
        files << m_folder.filePath(QStringLiteral("%1.eml").arg(n));
    return files;
}

QJsonObject SmtpSink::envelope(int n) const
{
    QFile file(m_folder.filePath(QStringLiteral("%1.json").arg(n)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool SmtpSink::waitForMessages(int count, int ms) const
{
    const QDeadlineTimer deadline(ms);
    while (messageFiles().size() < count && !deadline.hasExpired()) {
        // Events are processed so that a client living in this thread can go on sending while the
        // test waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    // Looks once more, so a message that arrived just as the time ran out still counts.
    return messageFiles().size() >= count;
}

std::optional<QJsonObject> parseMailWithPython(const QString& path)
{
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start(kPython, {supportScript("mail_parts.py"), path});
    // A script that could not be started also fails here, as waitForFinished() then returns false.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(python.readAllStandardOutput());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

QList<ParsedAttachment> parsedAttachments(const QJsonObject& mail)
{
    QList<ParsedAttachment> out;
    for (const QJsonValue& v : mail.value("attachments").toArray()) {
        const QJsonObject a = v.toObject();
        out.append({a.value("name").toString(), a.value("type").toString(),
                    QByteArray::fromBase64(a.value("data").toString().toLatin1())});
    }
    return out;
}

} // namespace testsupport
