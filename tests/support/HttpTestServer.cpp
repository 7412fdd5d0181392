/*
 * Answers HTTP/1.1 requests with whatever a test's handler returns, over plain TCP or TLS. The
 * constructor starts a thread and makes the listening server on it; an accepted socket gets a
 * Connection that carries its parsing state from one read to the next. read() gathers a request,
 * records it, asks the handler and passes the reply to send(), at once or through
 * answerWhenReady(). The request list is shared with the test's thread while the server runs, so a
 * mutex guards it. The destructor takes the server down on its own thread before stopping that
 * thread.
 */
#include "support/HttpTestServer.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace testsupport {

namespace {

constexpr qint64 kKeptBody = 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 207: return "Multi-Status";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 412: return "Precondition Failed";
    case 500: return "Internal Server Error";
    case 507: return "Insufficient Storage";
    default: return "Status";
    }
}

} // namespace

// The first header of that name wins, in whatever case it was sent. A missing one gives an empty
// array, which read() turns into a body length of 0.
QByteArray HttpTestServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

struct HttpTestServer::Impl {
    Handler handler;
    std::optional<QSslConfiguration> tls;
    QThread thread;
    QObject* anchor = nullptr; // lives on the server thread
    QTcpServer* server = nullptr;
    quint16 port = 0;
    mutable std::mutex mutex;
    QList<Request> requests;

    struct Connection {
        QByteArray buffer;
        bool inBody = false;
        // While set, read() still collects bytes in the buffer but parses and answers none of
        // them.
        bool silenced = false;
        qint64 remaining = 0;
        Request request;
    };

    void accept(QTcpSocket* socket)
    {
        // The readyRead connection holds this state, so it lives as long as the socket does.
        auto state = std::make_shared<Connection>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, state] { read(*socket, state); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    // Sends the reply once it is ready, then goes on with what the connection sent meanwhile.
    void answerWhenReady(QTcpSocket& socket, const std::shared_ptr<Connection>& state, Reply reply)
    {
        // Holds back requests the client sends before this reply is out, so that replies keep the
        // order of the requests.
        state->silenced = true;
        // The timer is the socket's child: when the client hangs up, the polling ends with the
        // socket.
        auto* poll = new QTimer(&socket);
        QObject::connect(poll, &QTimer::timeout, &socket, [this, &socket, state, poll, reply] {
            if (!reply.ready())
                return;
            poll->deleteLater();
            state->silenced = false;
            // Requests that came during the wait are already in the buffer and may bring no
            // further readyRead, so they are taken up here.
            if (send(socket, reply))
                read(socket, state);
        });
        poll->start(5);
    }

    // False when nothing more is read from the connection: it was dropped, or its body stalls.
    static bool send(QTcpSocket& socket, const Reply& reply)
    {
        if (reply.drop) {
            socket.abort();
            // Deleted later, not now, because the callers are still running inside a slot that
            // uses this socket.
            socket.deleteLater();
            return false;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        for (const auto& [name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        if (reply.chunked) {
            out += "Transfer-Encoding: chunked\r\n\r\n";
            constexpr qsizetype kChunk = 1000;
            for (qsizetype at = 0; at < reply.body.size(); at += kChunk) {
                const QByteArray chunk = reply.body.mid(at, kChunk);
                // Chunk sizes are hexadecimal: a body of 2500 bytes goes out as chunks of 3e8, 3e8
                // and 1f4. An empty body has only the closing chunk of size 0.
                out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
            }
            out += "0\r\n\r\n";
        } else {
            // The length is that of the whole body even when less is sent: with 10 bytes and
            // stallAfter 4, the client is told 10, gets 4 and goes on waiting.
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
            out += reply.stallAfter < 0 ? reply.body : reply.body.left(reply.stallAfter);
        }
        socket.write(out);
        return reply.stallAfter < 0;
    }

    // Runs on each arrival of data and may find part of a request or several at once. The loop
    // goes on until the buffer holds no complete request or the connection is silenced; inBody and
    // remaining tell the next call where to resume.
    void read(QTcpSocket& socket, const std::shared_ptr<Connection>& state)
    {
        Connection& c = *state;
        c.buffer += socket.readAll();
        while (!c.silenced) {
            if (!c.inBody) {
                const qsizetype end = c.buffer.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                // Splitting at the line feed leaves a carriage return on the lines, which
                // trimmed() takes off.
                const QList<QByteArray> lines = c.buffer.left(end).split('\n');
                c.buffer.remove(0, end + 4);
                c.request = {};
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                c.request.method = first.value(0);
                c.request.target = first.value(1);
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    if (colon > 0)
                        c.request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
                }
                // Without the header this is 0, and the request is complete as soon as its head
                // is.
                c.remaining = c.request.header("Content-Length").toLongLong();
                c.inBody = true;
            }
            // Takes no more than this request's share, as the next request may follow in the same
            // buffer. With a length of 5 arriving as 3 and then 2 bytes, remaining goes from 5 to
            // 2, the call returns, and the next one brings it to 0.
            const qint64 take = std::min<qint64>(c.remaining, c.buffer.size());
            // Once the body holds kKeptBody bytes this is 0: later bytes are counted in bodySize
            // and thrown away.
            const qint64 keep = std::min<qint64>(take, kKeptBody - c.request.body.size());
            if (keep > 0)
                c.request.body += c.buffer.left(keep);
            c.buffer.remove(0, take);
            c.request.bodySize += take;
            c.remaining -= take;
            if (c.remaining > 0)
                return;
            c.inBody = false;
            {
                // Recorded before the handler runs, so silent and dropped requests are listed too.
                // The lock ends with this block, so a handler may call requests() without a
                // deadlock.
                std::lock_guard lock(mutex);
                requests.append(c.request);
            }
            const Reply reply = handler(c.request);
            if (reply.silent) {
                c.silenced = true;
                return;
            }
            // Asked once right here, so a reply that is ready already goes out without a timer.
            if (reply.ready && !reply.ready()) {
                answerWhenReady(socket, state, reply);
                return;
            }
            if (!send(socket, reply)) {
                c.silenced = true;
                return;
            }
        }
    }
};

HttpTestServer::HttpTestServer(Handler handler, const QSslConfiguration& tls)
    : HttpTestServer(std::move(handler), std::optional<QSslConfiguration>(tls))
{
}

HttpTestServer::HttpTestServer(Handler handler)
    : HttpTestServer(std::move(handler), std::optional<QSslConfiguration>())
{
}

HttpTestServer::HttpTestServer(Handler handler, std::optional<QSslConfiguration> tls)
    : d(std::make_unique<Impl>())
{
    d->handler = std::move(handler);
    d->tls = std::move(tls);
    // The handler and TLS settings are in place before the thread runs. The server is then made by
    // a call queued to the anchor, so that it and its sockets belong to that thread; the blocking
    // call means port is set when the constructor returns.
    d->thread.start();
    d->anchor = new QObject;
    d->anchor->moveToThread(&d->thread);
    QMetaObject::invokeMethod(
        d->anchor,
        [impl = d.get()] {
            if (impl->tls) {
                auto* tlsServer = new QSslServer;
                tlsServer->setSslConfiguration(*impl->tls);
                impl->server = tlsServer;
            } else {
                impl->server = new QTcpServer;
            }
            // Port 0 lets the system choose a free one. If listening fails, serverPort() is 0, and
            // startLoopbackHttps() tests for that.
            impl->server->listen(QHostAddress::LocalHost, 0);
            impl->port = impl->server->serverPort();
            const auto acceptPending = [impl] {
                while (QTcpSocket* socket = impl->server->nextPendingConnection())
                    impl->accept(socket);
            };
            // A TLS connection is pending only once its handshake is done.
            QObject::connect(impl->server, &QTcpServer::newConnection, impl->server, acceptPending);
            // When both signals come for one connection, the later one finds the queue empty and
            // does nothing.
            QObject::connect(impl->server, &QTcpServer::pendingConnectionAvailable, impl->server, acceptPending);
        },
        Qt::BlockingQueuedConnection);
}

HttpTestServer::~HttpTestServer()
{
    // Sockets and timers must be deleted on the thread they live on. Blocking keeps Impl alive
    // until that is done, and the thread has to end before its QThread is destroyed.
    QMetaObject::invokeMethod(
        d->anchor,
        [impl = d.get()] {
            // The sockets are the server's children.
            delete impl->server;
            delete impl->anchor;
        },
        Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
}

quint16 HttpTestServer::port() const
{
    return d->port;
}

QUrl HttpTestServer::url(const QString& pathAndQuery) const
{
    const QString scheme = d->tls ? QStringLiteral("https") : QStringLiteral("http");
    // The path must begin with a slash. It is filled in last, so an escape such as %20 in it is
    // not taken for a placeholder.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(d->port).arg(pathAndQuery));
}

QList<HttpTestServer::Request> HttpTestServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

} // namespace testsupport
