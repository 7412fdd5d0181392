#include "support/FakeFlickrService.h"

#include <QCryptographicHash>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <algorithm>
#include <deque>
#include <memory>

namespace testsupport {

struct FakeFlickrService::Impl {
    QString apiKey;
    QString sharedSecret;
    QHash<QString, std::pair<QString, User>> frobs;
    QHash<QString, User> tokens;
    std::deque<Failure> failures;
    QList<Request> log;
    // Last, so that it and its sockets go before the state their handlers read.
    QTcpServer server;

    void accept();
    void serve(QTcpSocket* socket, const QByteArray& head);
    QByteArray answer(const Request& request);
    bool signatureValid(const QMap<QString, QString>& arguments) const;
};

namespace {

QByteArray httpResponse(int status, const QByteArray& reason, const QByteArray& body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

QString attr(const QString& value) { return value.toHtmlEscaped(); }

QByteArray ok(const QString& inner)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"ok\">\n") + inner +
            QStringLiteral("\n</rsp>\n"))
        .toUtf8();
}

QByteArray fail(int code, const QString& message)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"fail\">\n"
                          "\t<err code=\"%1\" msg=\"%2\" />\n</rsp>\n")
        .arg(code)
        .arg(attr(message))
        .toUtf8();
}

QByteArray authAnswer(const QString& token, const FakeFlickrService::User& user)
{
    return ok(QStringLiteral("\t<auth>\n\t\t<token>%1</token>\n\t\t<perms>write</perms>\n"
                             "\t\t<user nsid=\"%2\" username=\"%3\" fullname=\"%4\" />\n\t</auth>")
                  .arg(token.toHtmlEscaped(), attr(user.nsid), attr(user.username), attr(user.fullname)));
}

} // namespace

void FakeFlickrService::Impl::accept()
{
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            buffer->clear();
            serve(socket, head);
        });
    }
}

void FakeFlickrService::Impl::serve(QTcpSocket* socket, const QByteArray& head)
{
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QUrl target = requestLine.size() == 3 ? QUrl(QString::fromLatin1(requestLine.at(1))) : QUrl();
    if (requestLine.value(0) != "GET" || target.path() != QLatin1String("/services/rest/")) {
        socket->write(httpResponse(404, "Not Found", QByteArray()));
        socket->disconnectFromHost();
        return;
    }

    Request request;
    for (const auto& [name, value] : QUrlQuery(target.query(QUrl::FullyEncoded)).queryItems(QUrl::FullyDecoded))
        request.arguments.insert(name, value);
    request.method = request.arguments.value(QStringLiteral("method"));
    log.append(request);

    if (!failures.empty()) {
        const Failure failure = failures.front();
        failures.pop_front();
        switch (failure) {
        case Failure::Drop:
            // The connection closes part-way through the answer. Closed before the headers, it
            // would be quietly resent by the HTTP client and the drop would go unseen.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 1000\r\n\r\n<rsp");
            socket->disconnectFromHost();
            return;
        case Failure::ServerError:
            socket->write(httpResponse(500, "Internal Server Error", QByteArray()));
            socket->disconnectFromHost();
            return;
        case Failure::InvalidToken:
            socket->write(httpResponse(200, "OK", fail(98, QStringLiteral("Invalid auth token"))));
            socket->disconnectFromHost();
            return;
        }
    }
    socket->write(httpResponse(200, "OK", answer(request)));
    socket->disconnectFromHost();
}

bool FakeFlickrService::Impl::signatureValid(const QMap<QString, QString>& arguments) const
{
    QByteArray signedText = sharedSecret.toUtf8();
    for (auto it = arguments.cbegin(); it != arguments.cend(); ++it) {
        if (it.key() != QLatin1String("api_sig"))
            signedText += it.key().toUtf8() + it.value().toUtf8();
    }
    const QByteArray expected = QCryptographicHash::hash(signedText, QCryptographicHash::Md5).toHex();
    return arguments.value(QStringLiteral("api_sig")).toLatin1() == expected;
}

// The error codes and messages are the service's own.
QByteArray FakeFlickrService::Impl::answer(const Request& request)
{
    const auto& args = request.arguments;
    if (args.value(QStringLiteral("api_key")) != apiKey)
        return fail(100, QStringLiteral("Invalid API Key (Key not found)"));
    if (!args.contains(QStringLiteral("api_sig")))
        return fail(97, QStringLiteral("Missing signature"));
    if (!signatureValid(args))
        return fail(96, QStringLiteral("Invalid signature"));

    if (request.method == QLatin1String("flickr.auth.getToken")) {
        const auto found = frobs.constFind(args.value(QStringLiteral("frob")));
        if (found == frobs.cend())
            return fail(108, QStringLiteral("Invalid frob"));
        tokens.insert(found->first, found->second);
        return authAnswer(found->first, found->second);
    }
    if (request.method == QLatin1String("flickr.auth.checkToken")) {
        const QString token = args.value(QStringLiteral("auth_token"));
        const auto found = tokens.constFind(token);
        if (found == tokens.cend())
            return fail(98, QStringLiteral("Invalid auth token"));
        return authAnswer(token, *found);
    }
    return fail(112, QStringLiteral("Method \"%1\" not found").arg(request.method));
}

FakeFlickrService::FakeFlickrService(const QString& apiKey, const QString& sharedSecret)
    : d(std::make_unique<Impl>())
{
    d->apiKey = apiKey;
    d->sharedSecret = sharedSecret;
    QObject::connect(&d->server, &QTcpServer::newConnection, &d->server, [impl = d.get()] { impl->accept(); });
}

FakeFlickrService::~FakeFlickrService() = default;

bool FakeFlickrService::start() { return d->server.listen(QHostAddress::LocalHost, 0); }

QUrl FakeFlickrService::restAddress() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/services/rest/").arg(d->server.serverPort()));
}

QUrl FakeFlickrService::authAddress() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/services/auth/").arg(d->server.serverPort()));
}

void FakeFlickrService::addFrob(const QString& frob, const QString& token, const User& user)
{
    d->frobs.insert(frob, {token, user});
}

void FakeFlickrService::addToken(const QString& token, const User& user) { d->tokens.insert(token, user); }
void FakeFlickrService::removeToken(const QString& token) { d->tokens.remove(token); }
void FakeFlickrService::failNext(Failure failure) { d->failures.push_back(failure); }
QList<FakeFlickrService::Request> FakeFlickrService::requests() const { return d->log; }
void FakeFlickrService::clearLog() { d->log.clear(); }

int FakeFlickrService::requestCount(const QString& method) const
{
    return static_cast<int>(std::count_if(d->log.cbegin(), d->log.cend(),
                                          [&](const Request& r) { return r.method == method; }));
}

} // namespace testsupport
