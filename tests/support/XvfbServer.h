#pragma once
// An X server of a test's own, on a display it picks itself; it ends with the object.

#include <QByteArray>
#include <QCoreApplication>
#include <QLocalSocket>
#include <QThread>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

class XvfbServer {
public:
    // Each screen as Xvfb takes it, e.g. "1280x1024x24".
    explicit XvfbServer(const QStringList& screens = {QStringLiteral("1280x1024x24")})
    {
        // A display number of this process's own: the first free one, which every test starting a
        // server at the same moment would pick, can be the one a server just ending still
        // unlinks, leaving the new server with no socket to connect to.
        const int first = 100 + int(QCoreApplication::applicationPid() % 400) * 2;
        for (int display = first; display < first + 40 && m_output.isEmpty(); ++display) {
            QStringList arguments{QStringLiteral(":%1").arg(display), QStringLiteral("-displayfd"), QStringLiteral("1"),
                                  QStringLiteral("-nolisten"), QStringLiteral("tcp")};
            for (int i = 0; i < screens.size(); ++i)
                arguments << QStringLiteral("-screen") << QString::number(i) << screens[i];
            // Its complaints go nowhere: a pipe nobody reads would, once full, stop the server.
            m_process.setStandardErrorFile(QProcess::nullDevice());
            m_process.start(QStringLiteral("Xvfb"), arguments);
            // It writes its display's number once it takes connections; a display in use ends it.
            while (!m_output.contains('\n') && m_process.state() != QProcess::NotRunning) {
                if (!m_process.waitForReadyRead(30000))
                    break;
                m_output += m_process.readAllStandardOutput();
            }
            // Taken as ready only once a client can connect: a busy machine has been seen to
            // print the number before the socket takes connections.
            if (m_output.contains('\n') && !acceptsConnections(display))
                m_output.clear();
            if (!m_output.contains('\n')) {
                m_output.clear();
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    ~XvfbServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", or empty when the server did not start.
    QString display() const
    {
        const QByteArray number = m_output.trimmed();
        return number.isEmpty() ? QString() : QStringLiteral(":") + QString::fromLatin1(number);
    }
    static bool acceptsConnections(int display)
    {
        const QString path = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
        for (int attempt = 0; attempt < 100; ++attempt) {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (socket.waitForConnected(1000)) {
                socket.disconnectFromServer();
                return true;
            }
            QThread::msleep(100);
        }
        return false;
    }
    QString problem() { return QString::fromLocal8Bit(m_process.readAllStandardError()) + m_process.errorString(); }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace testsupport
