#pragma once
// The program's connection class of the web-sharing server: the dispatch hooks, the OPTIONS
// answer, the password and the upload intake.
#include "platform/httpserver/HTTPConnection.h"
#include "platform/httpserver/HTTPServer.h"

class FSWHTTPConnection : public httpserver::HTTPConnection {
    Q_OBJECT
public:
    FSWHTTPConnection(QTcpSocket* socket, httpserver::HTTPServer& server);
    ~FSWHTTPConnection() override;

    // What the server is given to make one connection object per accepted connection.
    static httpserver::HTTPServer::ConnectionFactory factory();

    bool isPasswordProtected(const QString& target) override;
    bool useDigestAccessAuthentication() override;
    QString passwordForUser(const QString& user) override;
    bool supportsPOST(const QString& target, quint64 contentLength) override;
    void processPostDataChunk(const QByteArray& chunk) override;
    void optionsResponseForURI() override;
    // The IPv4 address of the interface "en0", or a null string.
    QString myIP() const;
};
