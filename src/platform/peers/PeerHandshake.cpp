#include "platform/peers/PeerHandshake.h"

#include "platform/peers/PeerAddress.h"
#include "platform/peers/PeerSession.h"
#include "platform/peers/PeerWire.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace peers {

namespace {
// Connecting and greeting take a round trip or two; a peer silent this long is not answering.
// The user's own decision on the other side is not timed.
constexpr int kGreetingMilliseconds = 15'000;
} // namespace

struct PeerHandshake::Private {
    std::unique_ptr<QTcpSocket> socket;
    Role role;
    QString ownName;
    QString peerName;
    QString address;
    wire::FrameReader reader{wire::maximumGreetingSize};
    bool greeted = false;
    bool asked = false;
    bool done = false;
    QTimer greetingTimer;
};

PeerHandshake::PeerHandshake(std::unique_ptr<QTcpSocket> socket, Role role, const QString& ownName)
    : d(std::make_unique<Private>())
{
    d->socket = std::move(socket);
    d->role = role;
    d->ownName = ownName;
    const QString host = d->socket->peerName().isEmpty() ? d->socket->peerAddress().toString() : d->socket->peerName();
    d->address = d->socket->peerPort() ? QStringLiteral("%1:%2").arg(host).arg(d->socket->peerPort()) : host;
    auto sendGreeting = [this] { d->socket->write(wire::frame(wire::encodeGreeting(d->ownName))); };
    if (d->socket->state() == QAbstractSocket::ConnectedState)
        sendGreeting();
    else
        connect(d->socket.get(), &QAbstractSocket::connected, this, sendGreeting);
    connect(d->socket.get(), &QIODevice::readyRead, this, [this] {
        d->reader.append(d->socket->readAll());
        d->greeted ? readAnswer() : readGreeting();
    });
    connect(d->socket.get(), &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError || d->greeted)
            fail(QStringLiteral("The connection with %1 was closed before it was accepted.").arg(peerName()));
        else
            fail(QStringLiteral("Could not connect to %1: %2.").arg(peerName(), d->socket->errorString()));
    });
    connect(d->socket.get(), &QAbstractSocket::disconnected, this, [this] {
        fail(QStringLiteral("The connection with %1 was closed before it was accepted.").arg(peerName()));
    });
    d->greetingTimer.setSingleShot(true);
    connect(&d->greetingTimer, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("%1 did not answer.").arg(peerName()));
    });
    d->greetingTimer.start(kGreetingMilliseconds);
}

PeerHandshake::~PeerHandshake()
{
    if (d->socket)
        d->socket->disconnect(this);
}

void PeerHandshake::call(const QString& host, quint16 port)
{
    d->address = formatPeerAddress(host, port);
    d->socket->connectToHost(host, port);
}

QString PeerHandshake::peerName() const { return d->peerName.isEmpty() ? d->address : d->peerName; }

std::optional<QByteArray> PeerHandshake::nextFrame()
{
    auto payload = d->reader.next();
    if (!payload) {
        fail(payload.error().message);
        return std::nullopt;
    }
    return *payload;
}

void PeerHandshake::readGreeting()
{
    const std::optional<QByteArray> payload = nextFrame();
    if (!payload)
        return;
    auto greeting = wire::decodeGreeting(*payload);
    if (!greeting)
        return fail(greeting.error().message);
    d->greeted = true;
    d->greetingTimer.stop();
    if (greeting->version != wire::protocolVersion) {
        // The answering side says so, so the caller can tell its user why.
        if (d->role == Role::Answering)
            d->socket->write(wire::frame(wire::encodeAnswer(wire::Answer::WrongVersion)));
        return fail(QStringLiteral("The other program uses another version of the exchange; update both programs."));
    }
    d->peerName = greeting->displayName.trimmed();
    if (d->role == Role::Calling)
        return readAnswer();
    d->asked = true;
    if (onRequest)
        onRequest(peerName());
}

void PeerHandshake::readAnswer()
{
    if (d->role == Role::Answering) // nothing is due from the caller until we answer
        return;
    const std::optional<QByteArray> payload = nextFrame();
    if (!payload)
        return;
    auto answer = wire::decodeAnswer(*payload);
    if (!answer)
        return fail(answer.error().message);
    switch (*answer) {
    case wire::Answer::Accepted: return finishConnected();
    case wire::Answer::Declined: return fail(QStringLiteral("%1 declined the connection.").arg(peerName()));
    case wire::Answer::WrongVersion:
        return fail(QStringLiteral("%1 uses another version of the exchange; update both programs.").arg(peerName()));
    }
}

void PeerHandshake::accept()
{
    if (d->done || !d->asked)
        return;
    d->socket->write(wire::frame(wire::encodeAnswer(wire::Answer::Accepted)));
    finishConnected();
}

void PeerHandshake::decline()
{
    if (d->done || !d->asked)
        return;
    d->done = true;
    d->socket->disconnect(this);
    d->socket->write(wire::frame(wire::encodeAnswer(wire::Answer::Declined)));
    wire::closeGently(std::move(d->socket));
}

void PeerHandshake::fail(const QString& message)
{
    if (d->done)
        return;
    d->done = true;
    d->greetingTimer.stop();
    // Gently: a stranger still reads why it was let go (our greeting, a version answer).
    wire::closeGently(std::move(d->socket));
    if (onFailed)
        onFailed(message);
}

void PeerHandshake::finishConnected()
{
    d->done = true;
    d->greetingTimer.stop();
    d->socket->disconnect(this);
    auto session = std::make_unique<PeerSession>(std::move(d->socket), d->peerName, d->reader.rest());
    if (onConnected)
        onConnected(std::move(session));
}

} // namespace peers
