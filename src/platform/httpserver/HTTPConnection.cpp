#include "platform/httpserver/HTTPConnection.h"

#include "platform/httpserver/HTTPServer.h"

#include <QTcpSocket>

namespace httpserver {

struct HTTPConnection::Impl {
    QTcpSocket* socket = nullptr;
    HTTPServer* server = nullptr;
    HTTPRequest request;
    quint64 postContentLength = 0;
};

HTTPConnection::HTTPConnection(QTcpSocket* socket, HTTPServer& server) : d(std::make_unique<Impl>())
{
    d->socket = socket;
    d->server = &server;
    socket->setParent(this);
}

HTTPConnection::~HTTPConnection() = default;
void HTTPConnection::start() {}
bool HTTPConnection::isPasswordProtected(const QString&) { return false; }
bool HTTPConnection::useDigestAccessAuthentication() { return true; }
QString HTTPConnection::passwordForUser(const QString&) { return {}; }
QString HTTPConnection::realm() { return {}; }
bool HTTPConnection::supportsPOST(const QString&, quint64) { return false; }
void HTTPConnection::processPostDataChunk(const QByteArray&) {}
std::unique_ptr<HTTPResponse> HTTPConnection::httpResponseForURI(const QString&) { return nullptr; }
QString HTTPConnection::filePathForURI(const QString&) { return {}; }
void HTTPConnection::propfindResponseForURI(const QString&) {}
void HTTPConnection::optionsResponseForURI() {}
QString HTTPConnection::dateAsString(const QDateTime&) { return {}; }
const HTTPRequest& HTTPConnection::request() const { return d->request; }
HTTPServer& HTTPConnection::server() const { return *d->server; }
quint64 HTTPConnection::postContentLength() const { return d->postContentLength; }
void HTTPConnection::sendResponse(int, const HeaderList&, std::unique_ptr<HTTPResponse>, bool) {}
void HTTPConnection::sendError(int, bool, const HeaderList&) {}

} // namespace httpserver
