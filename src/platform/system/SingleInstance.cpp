#include "platform/system/SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace sys {

QString SingleInstance::keyForHome(const QString& homePath)
{
    const QByteArray digest =
        QCryptographicHash::hash(QDir::cleanPath(homePath).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("tessadrive-") + QString::fromLatin1(digest);
}

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent)
    , m_key(key)
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listen()
{
    if (m_server)
        return true;
    // Someone answering on the key is a running program; a socket file without one is what
    // a killed program left behind.
    {
        QLocalSocket probe;
        probe.connectToServer(m_key);
        if (probe.waitForConnected(500)) {
            probe.disconnectFromServer();
            return false;
        }
    }
    QLocalServer::removeServer(m_key);
    auto server = std::make_unique<QLocalServer>();
    // Only this user may hand the program files.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_key))
        return false;
    connect(server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                QDataStream in(socket);
                in.startTransaction();
                QStringList arguments;
                in >> arguments;
                if (!in.commitTransaction())
                    return; // the rest is still on its way
                socket->write("ok", 2);
                socket->flush();
                emit messageReceived(arguments);
            });
        }
    });
    m_server = std::move(server);
    return true;
}

bool SingleInstance::sendToRunning(const QString& key, const QStringList& arguments, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(key);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << arguments;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The answer says the running program has the arguments, not merely the socket.
    return socket.waitForReadyRead(timeoutMs) && socket.readAll() == "ok";
}

} // namespace sys
