#include "sharing/FSWHTTPConnection.h"

FSWHTTPConnection::FSWHTTPConnection(QTcpSocket* socket, httpserver::HTTPServer& server)
    : HTTPConnection(socket, server)
{
}

FSWHTTPConnection::~FSWHTTPConnection() = default;

httpserver::HTTPServer::ConnectionFactory FSWHTTPConnection::factory()
{
    return [](QTcpSocket* socket, httpserver::HTTPServer& server) -> std::unique_ptr<httpserver::HTTPConnection> {
        return std::make_unique<FSWHTTPConnection>(socket, server);
    };
}

bool FSWHTTPConnection::isPasswordProtected(const QString&) { return false; }
bool FSWHTTPConnection::useDigestAccessAuthentication() { return true; }
QString FSWHTTPConnection::passwordForUser(const QString&) { return {}; }
bool FSWHTTPConnection::supportsPOST(const QString&, quint64) { return true; }
void FSWHTTPConnection::processPostDataChunk(const QByteArray&) {}
void FSWHTTPConnection::optionsResponseForURI() {}
QString FSWHTTPConnection::myIP() const { return {}; }
