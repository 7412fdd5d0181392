#pragma once
// The program's connection class of the web-sharing server: the password, the OPTIONS answer
// and the upload intake. The library pages, uploads, photo pages and WebDAV answers hang on
// the hooks of the base; until they do, the base's answers stand (files under the document
// root).
#include "platform/httpserver/HTTPConnection.h"
#include "platform/httpserver/HTTPServer.h"

#include <optional>

class FSWHTTPConnection : public httpserver::HTTPConnection {
    Q_OBJECT
public:
    FSWHTTPConnection(QTcpSocket* socket, httpserver::HTTPServer& server);
    ~FSWHTTPConnection() override;

    // What the server is given to make one connection object per accepted connection.
    static httpserver::HTTPServer::ConnectionFactory factory();

    // Every request asks for the password while WebSharingPasswordKey holds one.
    bool isPasswordProtected(const QString& target) override;
    bool useDigestAccessAuthentication() override;
    // The password WebSharingPasswordKey holds, for any user name.
    QString passwordForUser(const QString& user) override;
    bool supportsPOST(const QString& target, quint64 contentLength) override;
    void optionsResponseForURI() override;
    // The IPv4 address of the interface "en0", or a null string.
    QString myIP() const;

private:
    // Read once per connection: the credential store may be a round trip away.
    std::optional<QString> password_;
};
