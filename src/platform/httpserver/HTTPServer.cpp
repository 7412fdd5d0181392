#include "platform/httpserver/HTTPServer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/httpserver/DigestAuth.h"
#include "platform/httpserver/HTTPConnection.h"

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
    std::unique_ptr<QTcpServer> listener;
    std::vector<std::unique_ptr<HTTPConnection>> connections;
};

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
    d->listener.reset();
}

void HTTPServer::acceptPending()
{
    while (d->listener && d->listener->hasPendingConnections()) {
        QTcpSocket* socket = d->listener->nextPendingConnection();
        std::unique_ptr<HTTPConnection> connection =
            d->factory ? d->factory(socket, *this) : std::make_unique<HTTPConnection>(socket, *this);
        HTTPConnection* raw = connection.get();
        d->connections.push_back(std::move(connection));
        raw->start();
    }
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
}

} // namespace httpserver
