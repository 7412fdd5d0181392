/*
 * Runs the opening exchange on one socket until both sides have accepted, then passes that socket
 * to a new PeerSession. Bytes go from readyRead into a FrameReader, from which readFrames() takes
 * the greeting first and the answer second. The two acceptances may come in either order:
 * whichever of readAnswer() and accept() completes the pair calls finishConnected(). An attempt
 * ends once, in fail(), refuse() or finishConnected(); each sets `done` and moves the socket out,
 * after which accept() and decline() do nothing.
 */
#include "platform/peers/PeerHandshake.h"

#include "platform/peers/PeerSession.h"
#include "platform/peers/PeerWire.h"
#include "platform/peers/ShownText.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace peers {

namespace {
// Connecting and greeting take a round trip or two; a peer silent this long is not answering.
// The users' own decisions are not timed.
constexpr int kGreetingMilliseconds = 15'000;
} // namespace

struct PeerHandshake::Private {
    std::unique_ptr<QTcpSocket> socket;
    Role role;
    QString ownName;
    std::optional<PeerBatch> sends;
    QString peerName;
    std::optional<PeerBatch> peerSends;
    QString address;
    // Frames are held to the greeting's size limit until the handover; bytes still in here then go
    // to the session.
    wire::FrameReader reader{wire::maximumGreetingSize};
    bool greeted = false;
    // Set when the local user has to decide; accept() and refuse() do nothing before that.
    bool asked = false;
    bool accepted = false; // this side's acceptance is sent
    bool peerAccepted = false;
    bool done = false;
    QTimer greetingTimer;
};

PeerHandshake::PeerHandshake(std::unique_ptr<QTcpSocket> socket, Role role, const QString& ownName,
                             const std::optional<PeerBatch>& sends)
    : d(std::make_unique<Private>())
{
    d->socket = std::move(socket);
    d->role = role;
    d->ownName = ownName;
    d->sends = sends;
    // A socket still to be connected has no peer and port 0, so the address stays empty until
    // call() sets the label. For an accepted one, host desk and port 4000 give desk:4000.
    const QString host = d->socket->peerName().isEmpty() ? d->socket->peerAddress().toString() : d->socket->peerName();
    d->address = d->socket->peerPort() ? QStringLiteral("%1:%2").arg(host).arg(d->socket->peerPort()) : host;
    auto sendGreeting = [this] { d->socket->write(wire::frame(wire::encodeGreeting(d->ownName, d->sends))); };
    // An accepted socket is connected already and will not emit connected() again, so its greeting
    // goes out at once. Neither side waits for the other's greeting before sending its own.
    if (d->socket->state() == QAbstractSocket::ConnectedState)
        sendGreeting();
    else
        connect(d->socket.get(), &QAbstractSocket::connected, this, sendGreeting);
    connect(d->socket.get(), &QIODevice::readyRead, this, [this] {
        d->reader.append(d->socket->readAll());
        readFrames();
    });
    // When the peer closes, Qt emits errorOccurred and then disconnected; both lead to fail(),
    // which reports just the first. After the greeting an error is worded as a lost connection,
    // since connecting itself had worked.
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
    // Runs from construction, so for a caller it covers connecting as well as the wait for the
    // greeting.
    d->greetingTimer.start(kGreetingMilliseconds);
}

PeerHandshake::~PeerHandshake()
{
    // The socket is null once it has been handed on. One still held is destroyed along with `d`
    // and may emit disconnected() while closing, which would run fail() on a half-destroyed
    // object.
    if (d->socket)
        d->socket->disconnect(this);
}

void PeerHandshake::call(const QString& host, quint16 port, const QString& label)
{
    d->address = shownText(label);
    d->socket->connectToHost(host, port);
}

QString PeerHandshake::peerName() const { return d->peerName.isEmpty() ? d->address : d->peerName; }

std::optional<QByteArray> PeerHandshake::nextFrame()
{
    // Three outcomes: an error ends the attempt, a value holding no frame means more bytes are
    // needed, and otherwise the frame is returned.
    auto payload = d->reader.next();
    if (!payload) {
        // Before a greeting, a frame too long is most likely some other program's protocol.
        fail(d->greeted ? payload.error().message : QStringLiteral("%1 is not a Tessadrive program.").arg(peerName()));
        return std::nullopt;
    }
    return *payload;
}

// The greeting, then the peer's answer; what follows them belongs to the session.
void PeerHandshake::readFrames()
{
    if (!d->greeted) {
        const std::optional<QByteArray> payload = nextFrame();
        if (!payload)
            return;
        readGreeting(*payload);
    }
    // One read can bring both frames, so this goes straight on after the greeting. readGreeting()
    // may have ended the attempt, itself or through onRequest, so `done` is looked at again.
    if (!d->done && !d->peerAccepted) {
        const std::optional<QByteArray> payload = nextFrame();
        if (!payload)
            return;
        readAnswer(*payload);
    }
    // The peer has accepted and waits for this side: it has nothing more to say until then, and
    // what it says anyway would pile up while the user thinks.
    if (!d->done && d->peerAccepted && !d->reader.rest().isEmpty())
        fail(QStringLiteral("%1 sent data before it was accepted.").arg(peerName()));
}

void PeerHandshake::readGreeting(const QByteArray& payload)
{
    auto greeting = wire::decodeGreeting(payload);
    if (!greeting)
        return fail(QStringLiteral("%1 is not a Tessadrive program.").arg(peerName()));
    d->greeted = true;
    d->greetingTimer.stop();
    if (greeting->version != wire::protocolVersion) {
        // The answering side says so, so the caller can tell its user why.
        if (d->role == Role::Answering)
            answer(wire::Answer::WrongVersion);
        return fail(QStringLiteral("The other program uses another version of the exchange; update both programs."));
    }
    d->peerName = shownText(greeting->displayName);
    // Exactly one side must send: two batches, or none at all, end the attempt.
    if (greeting->sends.has_value() == d->sends.has_value())
        return fail((d->sends ? QStringLiteral("%1 is sending too: one of the two programs must receive.")
                              : QStringLiteral("%1 is receiving too: one of the two programs must send."))
                        .arg(peerName()));
    d->peerSends = greeting->sends;
    if (d->role == Role::Answering || !d->sends) {
        d->asked = true;
        if (onRequest)
            onRequest(peerName(), d->peerSends);
        return;
    }
    // A caller that sends chose the peer itself, and its batch is the peer's question.
    d->accepted = true;
    answer(wire::Answer::Accepted);
}

void PeerHandshake::readAnswer(const QByteArray& payload)
{
    auto answer = wire::decodeAnswer(payload);
    if (!answer)
        return fail(answer.error().message);
    switch (*answer) {
    case wire::Answer::Accepted:
        d->peerAccepted = true;
        if (d->accepted)
            finishConnected();
        return;
    case wire::Answer::Declined: return fail(QStringLiteral("%1 declined the connection.").arg(peerName()));
    case wire::Answer::WrongVersion:
        return fail(QStringLiteral("%1 uses another version of the exchange; update both programs.").arg(peerName()));
    case wire::Answer::Busy:
        return fail(QStringLiteral("%1 is answering another request; try again in a moment.").arg(peerName()));
    }
}

void PeerHandshake::answer(wire::Answer answer) { d->socket->write(wire::frame(wire::encodeAnswer(answer))); }

void PeerHandshake::accept()
{
    if (d->done || !d->asked || d->accepted)
        return;
    d->accepted = true;
    // Written before finishConnected() gives the socket away, so the peer reads it ahead of
    // anything the session sends.
    answer(wire::Answer::Accepted);
    if (d->peerAccepted)
        finishConnected();
}

void PeerHandshake::decline() { refuse(wire::Answer::Declined); }

void PeerHandshake::declineAsBusy() { refuse(wire::Answer::Busy); }

void PeerHandshake::refuse(wire::Answer answer)
{
    if (d->done || !d->asked)
        return;
    d->done = true;
    // The signals are cut before closing, so a refusal by this side does not come back through
    // onFailed; whoever refused does its own tidying.
    d->socket->disconnect(this);
    this->answer(answer);
    wire::closeGently(std::move(d->socket));
}

void PeerHandshake::fail(const QString& message)
{
    if (d->done)
        return;
    // Set before the socket closes, so a signal raised by the closing cannot report a second
    // failure.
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
    // From here the socket's signals belong to the session. Bytes that arrived behind the peer's
    // answer have already left the socket, so they are passed on separately as the reader's rest.
    d->socket->disconnect(this);
    auto session = std::make_unique<PeerSession>(std::move(d->socket), d->peerName, d->reader.rest(), d->peerSends);
    if (onConnected)
        onConnected(std::move(session));
}

} // namespace peers
