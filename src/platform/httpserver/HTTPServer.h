#pragma once
// The embedded web server: listens on every interface and hands each accepted connection to a
// connection object the factory makes. Runs on the event loop of the thread that starts it.
#include <QObject>
#include <QString>
#include <QUrl>
#include <expected>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace foundation {
class Clock;
}

namespace httpserver {

struct Error {
    QString message; // what went wrong, in words a user can read
};

class HTTPConnection;
class DigestAuth;

class HTTPServer : public QObject {
    Q_OBJECT
public:
    using ConnectionFactory = std::function<std::unique_ptr<HTTPConnection>(QTcpSocket* socket, HTTPServer& server)>;

    // The port the program always listens on, whatever port was set, unless the settings hold a
    // "WebServerTestPort" (tests only: a non-zero port, or 0 for any free one).
    static constexpr quint16 standardPort = 8080;

    explicit HTTPServer(QObject* parent = nullptr);
    ~HTTPServer() override;

    void setType(const QString& type); // "_http._tcp."
    QString type() const;
    void setDocumentRoot(const QUrl& root);
    QUrl documentRoot() const;
    void setName(const QString& name); // the name to publish under
    QString name() const;
    void setPort(quint16 port);
    quint16 port() const; // after start(): the port really listened on
    // Without a factory every connection is a plain HTTPConnection.
    void setConnectionFactory(ConnectionFactory factory);

    // Listens on every interface; see standardPort for the port.
    [[nodiscard]] std::expected<void, Error> start();
    // No new connections; open ones closed.
    void stop();
    bool isRunning() const;

    // Connections open now.
    int connectionCount() const;
    // The clock of the connections' time-outs and the nonces' lifetime; the system's unless set
    // before start().
    void setClock(foundation::Clock& clock);

private:
    void acceptPending();
    void forget(HTTPConnection* connection);
    quint16 portToListenOn() const;
    foundation::Clock& clock() const;
    DigestAuth& digestAuth();

    struct Impl;
    std::unique_ptr<Impl> d;
    friend class HTTPConnection;
};

} // namespace httpserver
