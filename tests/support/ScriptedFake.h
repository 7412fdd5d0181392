#pragma once
// A fake service of our own run as a Python script of tests/support: started with its arguments,
// its ports read from the lines it prints once it listens ("port N", or "<name> port N" for each
// of several servers), commands sent as JSON lines on its standard input and answered by one JSON
// line each, and its request log (one JSON object a line) read back. Closing its input stops it.
#include "support/EventLoop.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

namespace testsupport {

class ScriptedFake {
public:
    // portNames: the servers to wait for; an empty name stands for a bare "port N" line.
    ScriptedFake(const QString& script, const QStringList& arguments, const QStringList& portNames)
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
    ~ScriptedFake()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    ScriptedFake(const ScriptedFake&) = delete;
    ScriptedFake& operator=(const ScriptedFake&) = delete;

    bool isRunning() const { return m_running; }
    quint16 port(const QString& name = {}) const { return m_ports.value(name); }

    // The answer's object; empty when none came.
    QJsonObject command(const QJsonObject& cmd)
    {
        m_process.write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + '\n');
        m_process.waitForBytesWritten();
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(30000))
                return {};
        return QJsonDocument::fromJson(m_process.readLine()).object();
    }

    // The objects of a log of one JSON object a line, in order.
    static QList<QJsonObject> logLines(const QString& path)
    {
        QList<QJsonObject> lines;
        QFile log(path);
        if (!log.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (!line.isEmpty())
                lines.append(QJsonDocument::fromJson(line).object());
        return lines;
    }

private:
    QProcess m_process;
    QMap<QString, quint16> m_ports;
    bool m_running = false;
};

} // namespace testsupport
