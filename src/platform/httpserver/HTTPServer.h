#pragma once
// The embedded web server: listens on every interface and hands each accepted connection to a
// connection object the factory makes. Runs on the event loop of the thread that starts it.
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>

class QHostAddress;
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
class PasswordGuesses;

// The address a client is counted under: IPv4 clients of a dual-stack socket by their IPv4
// address, without the interface of a link-local address.
QHostAddress clientKey(const QHostAddress& peer);

class HTTPServer : public QObject {
    Q_OBJECT
public:
    using ConnectionFactory = std::function<std::unique_ptr<HTTPConnection>(QTcpSocket* socket, HTTPServer& server)>;

    // The port the program always listens on, whatever port was set, unless the settings hold a
    // "WebServerTestPort" (tests only: a non-zero port, or 0 for any free one).
    static constexpr quint16 standardPort = 8080;
    // Connections held at once, in all and from one client address; one more is closed as soon
    // as it is accepted, unread. A browser opens about six to a host and a WebDAV client a few:
    // these leave room for several of each behind one address, and keep the descriptors of the
    // connections and of the files they answer well under the process's usual limit of 1024.
    static constexpr int maxConnections = 256;
    static constexpr int maxConnectionsPerAddress = 32;
    // How long accepting stays paused when the process is out of descriptors, unless a
    // connection closes first.
    static constexpr std::chrono::milliseconds acceptPause{1000};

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
    // The clock of the connections' time-outs, the nonces' lifetime and the lock-outs of wrong
    // passwords; the system's unless set before start().
    void setClock(foundation::Clock& clock);

private:
    void acceptPending();
    void acceptFailed();
    void resumeAccepting();
    bool admits(const QHostAddress& client) const;
    void forget(HTTPConnection* connection);
    quint16 portToListenOn() const;
    foundation::Clock& clock() const;
    DigestAuth& digestAuth();
    PasswordGuesses& passwordGuesses();

    struct Impl;
    std::unique_ptr<Impl> d;
    friend class HTTPConnection;
};

} // namespace httpserver
