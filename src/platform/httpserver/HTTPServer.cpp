#include "platform/httpserver/HTTPServer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/httpserver/DigestAuth.h"
#include "platform/httpserver/HTTPConnection.h"
#include "platform/httpserver/PasswordGuesses.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <vector>

namespace httpserver {

struct HTTPServer::Impl {
    QString type;
    QUrl documentRoot;
    QString name;
    quint16 port = standardPort;
    ConnectionFactory factory;
    foundation::Clock* clock = &foundation::Clock::system();
    std::unique_ptr<DigestAuth> digest;
    std::unique_ptr<PasswordGuesses> guesses;
    std::unique_ptr<QTcpServer> listener;
    std::vector<std::unique_ptr<HTTPConnection>> connections;
    bool acceptPaused = false;
    std::unique_ptr<foundation::Timer> resumeTimer;
};

QHostAddress clientKey(const QHostAddress& peer)
{
    bool isIPv4 = false;
    const quint32 v4 = peer.toIPv4Address(&isIPv4);
    if (isIPv4)
        return QHostAddress(v4);
    QHostAddress key = peer;
    key.setScopeId({});
    return key;
}

HTTPServer::HTTPServer(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {}

HTTPServer::~HTTPServer() { stop(); }

void HTTPServer::setType(const QString& type) { d->type = type; }
QString HTTPServer::type() const { return d->type; }
void HTTPServer::setDocumentRoot(const QUrl& root) { d->documentRoot = root; }
QUrl HTTPServer::documentRoot() const { return d->documentRoot; }
void HTTPServer::setName(const QString& name) { d->name = name; }
QString HTTPServer::name() const { return d->name; }
void HTTPServer::setPort(quint16 port) { d->port = port; }
quint16 HTTPServer::port() const { return d->port; }
void HTTPServer::setConnectionFactory(ConnectionFactory factory) { d->factory = std::move(factory); }
bool HTTPServer::isRunning() const { return d->listener != nullptr; }
int HTTPServer::connectionCount() const { return int(d->connections.size()); }
void HTTPServer::setClock(foundation::Clock& clock) { d->clock = &clock; }
foundation::Clock& HTTPServer::clock() const { return *d->clock; }

DigestAuth& HTTPServer::digestAuth()
{
    if (!d->digest)
        d->digest = std::make_unique<DigestAuth>(*d->clock);
    return *d->digest;
}

PasswordGuesses& HTTPServer::passwordGuesses()
{
    if (!d->guesses)
        d->guesses = std::make_unique<PasswordGuesses>(*d->clock);
    return *d->guesses;
}

quint16 HTTPServer::portToListenOn() const
{
    // Tests only: a port of their own, 0 for any free one.
    const QString key = QStringLiteral("WebServerTestPort");
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    if (!defaults.hasPersistentValue(key))
        return standardPort;
    const int testPort = defaults.integerForKey(key);
    return testPort > 0 && testPort <= 65535 ? quint16(testPort) : 0;
}

std::expected<void, Error> HTTPServer::start()
{
    if (isRunning())
        return {};
    auto listener = std::make_unique<QTcpServer>();
    // A burst of clients (a page's images, a WebDAV client's requests) must not find the queue full.
    listener->setListenBacklogSize(1024);
    if (!listener->listen(QHostAddress::Any, portToListenOn()))
        return std::unexpected(Error{tr("Could not start server. Error: %1").arg(listener->errorString())});
    d->port = listener->serverPort();
    connect(listener.get(), &QTcpServer::newConnection, this, &HTTPServer::acceptPending);
    connect(listener.get(), &QTcpServer::acceptError, this, &HTTPServer::acceptFailed);
    d->listener = std::move(listener);
    return {};
}

void HTTPServer::stop()
{
    // A connection may be inside one of its own calls (a hook that stops sharing): each is
    // closed now and destroyed once back on the event loop.
    auto connections = std::move(d->connections);
    for (auto& connection : connections) {
        connection->close();
        connection.release()->deleteLater();
    }
    d->resumeTimer.reset();
    d->acceptPaused = false;
    d->listener.reset();
}

void HTTPServer::acceptPending()
{
    while (d->listener && d->listener->hasPendingConnections()) {
        QTcpSocket* socket = d->listener->nextPendingConnection();
        if (!admits(clientKey(socket->peerAddress()))) {
            // Refused before a byte is read: a flood costs an accept and a close, nothing more.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        std::unique_ptr<HTTPConnection> connection =
            d->factory ? d->factory(socket, *this) : std::make_unique<HTTPConnection>(socket, *this);
        HTTPConnection* raw = connection.get();
        d->connections.push_back(std::move(connection));
        raw->start();
    }
}

bool HTTPServer::admits(const QHostAddress& client) const
{
    if (int(d->connections.size()) >= maxConnections)
        return false;
    const auto fromClient = std::count_if(d->connections.begin(), d->connections.end(),
                                          [&](const auto& c) { return c->client() == client; });
    return fromClient < maxConnectionsPerAddress;
}

void HTTPServer::acceptFailed()
{
    if (!d->listener)
        return;
    // Mostly out of descriptors (or memory): another accept now would fail the same way, so none
    // is tried until a connection gives one back, or a moment has passed for the rest of the
    // program to. The listener has stopped by itself; left so, it would never accept again.
    d->listener->pauseAccepting();
    d->acceptPaused = true;
    d->resumeTimer = d->clock->scheduleTimer(acceptPause, false, [this] { resumeAccepting(); });
}

void HTTPServer::resumeAccepting()
{
    if (!d->acceptPaused || !d->listener)
        return;
    d->acceptPaused = false;
    d->resumeTimer.reset();
    d->listener->resumeAccepting();
}

void HTTPServer::forget(HTTPConnection* connection)
{
    auto it = std::find_if(d->connections.begin(), d->connections.end(),
                           [connection](const auto& c) { return c.get() == connection; });
    if (it == d->connections.end())
        return;
    // The connection may be inside one of its own calls: let it go once they are done.
    it->release()->deleteLater();
    d->connections.erase(it);
    resumeAccepting();
}

} // namespace httpserver
