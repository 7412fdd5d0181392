#pragma once
// A fake service of tests/support, run as a python3 process: it prints the ports it listens on
// ("port N", or "<name> port N" for each of several), takes JSON commands a line at a time on
// standard input (one JSON answer a line), and logs each request as one JSON line in a file of
// its temporary folder. Ending the process's input ends it.
#include "support/EventLoop.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace testsupport {

class FakeServiceProcess {
public:
    FakeServiceProcess() = default;
    ~FakeServiceProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    FakeServiceProcess(const FakeServiceProcess&) = delete;
    FakeServiceProcess& operator=(const FakeServiceProcess&) = delete;

    // Runs the script with the arguments until it has said the port of each name ("" for a lone
    // "port N" line).
    void start(const QString& script, const QStringList& arguments, const QStringList& portNames)
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments(QStringList{script} + arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        static const QRegularExpression portText(QStringLiteral("^(?:(\\w+) )?port (\\d+)"));
        const auto allKnown = [&] {
            for (const QString& name : portNames)
                if (!m_ports.contains(name))
                    return false;
            return true;
        };
        waitUntil([&] {
            while (!allKnown() && (m_process.canReadLine() || m_process.waitForReadyRead(50))) {
                if (!m_process.canReadLine())
                    continue;
                const auto match = portText.match(QString::fromUtf8(m_process.readLine()));
                if (match.hasMatch())
                    m_ports.insert(match.captured(1), match.captured(2).toUShort());
            }
            return allKnown() || m_process.state() == QProcess::NotRunning;
        });
        m_running = allKnown();
    }

    bool isRunning() const { return m_running; }
    quint16 port(const QString& name = {}) const { return m_ports.value(name); }
    QString folder() const { return m_folder.path(); }
    QString logPath() const { return m_folder.filePath(QStringLiteral("requests.jsonl")); }

    QJsonObject command(const QJsonObject& cmd)
    {
        m_process.write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + '\n');
        m_process.waitForBytesWritten();
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(30000))
                return {};
        return QJsonDocument::fromJson(m_process.readLine()).object();
    }

    // The requests logged so far, in order.
    QList<QJsonObject> logEntries() const
    {
        QList<QJsonObject> entries;
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return entries;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (!line.isEmpty())
                entries.append(QJsonDocument::fromJson(line).object());
        return entries;
    }
    void clearLog() const { QFile::remove(logPath()); }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    QHash<QString, quint16> m_ports;
    bool m_running = false;
};

} // namespace testsupport
