#pragma once
// A scriptable HTTP/1.1 server on 127.0.0.1 for tests that need answers no stock server
// gives: challenges, silence, chosen statuses. It runs on a thread of its own, so a test may
// block its main thread while the server answers; the handler runs on that thread.
#include <QByteArray>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QSslConfiguration;

namespace testsupport {

class HttpTestServer {
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method;
        QByteArray target; // path and query as sent
        Headers headers;
        qint64 bodySize = 0;
        QByteArray body; // the first MiB of the body; the rest is only counted
        QByteArray header(const QByteArray& name) const;
    };

    struct Reply {
        int status = 200;
        Headers headers;
        QByteArray body;
        // Leaves the request unanswered and the connection open.
        bool silent = false;
        // Closes the connection instead of answering, as a server that went away.
        bool drop = false;
        // Sent in chunks with no Content-Length, as a body whose length the server does not know.
        bool chunked = false;
        // When not negative: only this many bytes of the body are sent, and the connection then
        // stays open with the rest never coming, as a body that trickles out.
        qint64 stallAfter = -1;
        // When set, the reply (or the drop) waits until this answers true, asked now and then on
        // the server's thread; other connections are served meanwhile.
        std::function<bool()> ready = nullptr;
    };

    using Handler = std::function<Reply(const Request&)>;

    explicit HttpTestServer(Handler handler);
    // Speaks HTTPS with this configuration's certificate and key.
    HttpTestServer(Handler handler, const QSslConfiguration& tls);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    quint16 port() const;
    QUrl url(const QString& pathAndQuery) const;
    // Every request answered or not, in order of arrival.
    QList<Request> requests() const;

private:
    HttpTestServer(Handler handler, std::optional<QSslConfiguration> tls);
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace testsupport
