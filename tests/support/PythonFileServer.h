#pragma once
// python3's file server over a folder, or another python3 server that prints "port N" once it
// listens: a real web server for the tests that fetch over http on loopback.
#include "support/EventLoop.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace testsupport {

class PythonFileServer {
public:
    explicit PythonFileServer(const QString& folder)
        : PythonFileServer(QStringList{"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder})
    {
    }
    explicit PythonFileServer(const QStringList& arguments)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("python3"), arguments);
        static const QRegularExpression portText(QStringLiteral("port (\\d+)"));
        QByteArray output;
        waitUntil([&] {
            output += m_process.readAll();
            const auto match = portText.match(QString::fromUtf8(output));
            if (match.hasMatch())
                m_port = match.captured(1).toUShort();
            return m_port != 0 || m_process.state() == QProcess::NotRunning;
        });
    }
    ~PythonFileServer()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    PythonFileServer(const PythonFileServer&) = delete;
    PythonFileServer& operator=(const PythonFileServer&) = delete;
    quint16 port() const { return m_port; }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path)); }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace testsupport
