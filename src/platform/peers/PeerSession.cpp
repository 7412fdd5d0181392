/*
 * Runs a framed message link over one connected TCP socket and turns socket signals into ordered
 * callbacks to a delegate and a data handler. Bytes from readyRead go into the frame reader, and
 * pump() takes them out one message at a time. Setting a delegate or handler queues a pump on the
 * event loop instead of calling back from inside the setter. Flags in Private hold the state:
 * ended marks a dead link, closedHere silences later callbacks, and the told flags keep a state
 * change from being reported twice. The destructor hands the socket to closeGently(), so queued
 * bytes can still leave.
 */
#include "platform/peers/PeerSession.h"

#include "platform/peers/PeerWire.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

namespace peers {

namespace {
QString addressOf(const QTcpSocket& socket)
{
    QHostAddress address = socket.peerAddress();
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        address = QHostAddress(v4); // "::ffff:127.0.0.1" reads as the address it stands for
    return address.protocol() == QAbstractSocket::IPv6Protocol
               ? QStringLiteral("[%1]:%2").arg(address.toString()).arg(socket.peerPort())
               : QStringLiteral("%1:%2").arg(address.toString()).arg(socket.peerPort());
}

} // namespace

struct PeerSession::Private {
    std::unique_ptr<QTcpSocket> socket;
    QString peerName;
    QString peerID;
    std::optional<PeerBatch> peerSends;
    wire::FrameReader reader{maximumMessageSize};
    PeerSessionDelegate* delegate = nullptr;
    PeerDataHandler* handler = nullptr;
    bool ended = false;          // the link is gone, by either side
    bool closedHere = false;     // ... by this side, which then tells its delegate nothing
    bool toldConnected = false;
    bool toldDisconnected = false;
    bool pumpQueued = false;
    std::optional<QByteArray> heldMessage; // taken from the reader before a handler was there
};

PeerSession::PeerSession(std::unique_ptr<QTcpSocket> socket, const QString& peerDisplayName, const QByteArray& pending,
                         const std::optional<PeerBatch>& peerSends)
    : d(std::make_unique<Private>())
{
    d->peerName = peerDisplayName;
    d->peerSends = peerSends;
    // Goes in ahead of anything read from the socket: these bytes came first on the stream, and
    // frames are cut strictly in order.
    d->reader.append(pending);
    d->socket = std::move(socket);
    // A null or unconnected socket makes a session that starts out ended: pump() then calls
    // nobody, sends are refused and the peer ID stays empty.
    if (!d->socket || d->socket->state() != QAbstractSocket::ConnectedState) {
        d->ended = d->closedHere = true;
        return;
    }
    // The unique_ptr owns the socket from here on; a Qt parent left in place could delete it a
    // second time.
    d->socket->setParent(nullptr);
    // Stop-and-wait exchanges send one small message per round trip: waiting to coalesce
    // them would cost a delayed acknowledgement each.
    d->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    d->socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // Read once while connected, because Qt clears the peer address on close and the last
    // callbacks still need the ID.
    d->peerID = addressOf(*d->socket);
    QObject::connect(d->socket.get(), &QIODevice::readyRead, this, [this] { readAndDeliver(); });
    QObject::connect(d->socket.get(), &QAbstractSocket::disconnected, this, [this] { endLink(); });
    QObject::connect(d->socket.get(), &QAbstractSocket::errorOccurred, this, [this] { endLink(); });
    // Bytes that came in through pending raise no readyRead of their own, so a pump is queued for
    // them.
    schedulePump();
}

PeerSession::~PeerSession()
{
    // Cut first, so that closing the socket cannot call endLink() on a session being destroyed.
    if (d->socket)
        QObject::disconnect(d->socket.get(), nullptr, this, nullptr);
    if (!d->ended && d->socket)
        d->socket->disconnectFromHost();
    wire::closeGently(std::move(d->socket));
}

void PeerSession::setDelegate(PeerSessionDelegate* delegate)
{
    d->delegate = delegate;
    schedulePump();
}

void PeerSession::setDataReceiveHandler(PeerDataHandler* handler)
{
    d->handler = handler;
    schedulePump();
}

std::expected<void, PeerError> PeerSession::sendDataToAllPeers(const QByteArray& data)
{
    if (!isConnected())
        return std::unexpected(PeerError{QStringLiteral("Not connected to another program.")});
    // Exactly 1,048,576 bytes still passes. The receiving reader has the same limit and would end
    // the link over a larger frame.
    if (data.size() > maximumMessageSize)
        return std::unexpected(PeerError{QStringLiteral("A message of %1 bytes is more than the %2 allowed.")
                                             .arg(data.size())
                                             .arg(maximumMessageSize)});
    const QByteArray framed = wire::frame(data);
    // The socket buffers the write, so success means the message is queued, not that the peer has
    // it.
    if (d->socket->write(framed) != framed.size())
        return std::unexpected(PeerError{d->socket->errorString()});
    return {};
}

void PeerSession::disconnectFromAllPeers()
{
    if (d->ended)
        return;
    // Set before the close, so a pump that is queued, or is running further up the stack, delivers
    // nothing more.
    d->ended = d->closedHere = true;
    QObject::disconnect(d->socket.get(), nullptr, this, nullptr);
    d->socket->disconnectFromHost(); // sends what is queued first
}

QString PeerSession::peerID() const { return d->peerID; }

QString PeerSession::displayNameForPeer(const QString& peerID) const
{
    return peerID == d->peerID ? d->peerName : QString();
}

std::optional<PeerBatch> PeerSession::peerSends() const { return d->peerSends; }

bool PeerSession::isConnected() const { return !d->ended; }

void PeerSession::schedulePump()
{
    // Requests made in one turn share a pump. The flag is cleared before pump() runs, so a request
    // made inside a callback queues a fresh one.
    if (d->pumpQueued)
        return;
    d->pumpQueued = true;
    // The session is the timer's context, so deleting the session also cancels the call.
    QTimer::singleShot(0, this, [this] {
        d->pumpQueued = false;
        pump();
    });
}

void PeerSession::readAndDeliver()
{
    if (d->socket)
        d->reader.append(d->socket->readAll());
    pump();
}

void PeerSession::endLink()
{
    // One close can raise both errorOccurred and disconnected; the later signal finds ended set
    // and stops here.
    if (d->ended)
        return;
    QPointer<PeerSession> alive(this);
    readAndDeliver(); // what arrived before the close is still the peer's
    if (!alive || d->ended)
        return;
    // Set only after the last bytes were offered to the handler, so isConnected() is still true
    // during those calls. The pump that follows reports Disconnected.
    d->ended = true;
    pump();
}

// Tells the delegate and the handler what is due, in the order it happened; any of them may
// end or delete this session, so each call is followed by a check.
void PeerSession::pump()
{
    QPointer<PeerSession> alive(this);
    // Without a delegate nothing is marked as told, so one set late, even after the peer has left,
    // still hears Connected before Disconnected.
    if (d->delegate && !d->toldConnected && !d->closedHere) {
        d->toldConnected = true;
        d->delegate->sessionPeerDidChangeState(*this, d->peerID, PeerConnectionState::Connected);
        if (!alive)
            return;
    }
    // With a delegate present, messages wait until Connected was told; without one, a handler is
    // enough. closedHere is tested again before each message, so a handler that closes the session
    // gets no more. ended is left out of the test because frames read before the peer's close must
    // still come out.
    while (d->handler && !d->closedHere && (d->toldConnected || !d->delegate)) {
        if (!d->heldMessage) {
            auto next = d->reader.next();
            if (!next) {
                qWarning("tessadrive: the session with %s ends: %s", qPrintable(d->peerID), qPrintable(next.error().message));
                d->ended = true; // before the abort, whose signals would end the link again
                // An empty reader keeps a later pump from parsing the same oversized length and
                // reporting it again.
                d->reader = wire::FrameReader{maximumMessageSize};
                d->socket->abort();
                // Leaves the loop and not the function, so the delegate still hears Disconnected
                // below.
                break;
            }
            if (!*next)
                break;
            d->heldMessage = std::move(**next);
        }
        // Moved into a local and the slot emptied before the call, since the handler may delete
        // this session or re-enter pump() through a nested event loop while it reads the message.
        const QByteArray message = std::move(*d->heldMessage);
        d->heldMessage.reset();
        d->handler->receiveDataFromPeer(message, d->peerID, *this);
        if (!alive)
            return;
    }
    // Placed after the loop, so a handler that is set gets the remaining messages before the
    // delegate hears of the end.
    if (d->ended && !d->closedHere && d->delegate && d->toldConnected && !d->toldDisconnected) {
        d->toldDisconnected = true;
        d->delegate->sessionPeerDidChangeState(*this, d->peerID, PeerConnectionState::Disconnected);
    }
}

std::pair<std::unique_ptr<PeerSession>, std::unique_ptr<PeerSession>>
PeerSession::connectedPair(const std::optional<PeerBatch>& firstSends)
{
    // No port is given, so the system picks a free one and the caller reads it back from the
    // server.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return {};
    auto calling = std::make_unique<QTcpSocket>();
    calling->connectToHost(QHostAddress::LocalHost, server.serverPort());
    // Each wait can block the calling thread for up to ten seconds; failure returns two null
    // sessions.
    if (!calling->waitForConnected(10'000) || !server.waitForNewConnection(10'000))
        return {};
    // This socket is a child of the local server. The session's constructor clears that parent
    // before the server is destroyed on return.
    std::unique_ptr<QTcpSocket> answering(server.nextPendingConnection());
    return {std::make_unique<PeerSession>(std::move(calling), QStringLiteral("Loopback B")),
            std::make_unique<PeerSession>(std::move(answering), QStringLiteral("Loopback A"), QByteArray(), firstSends)};
}

} // namespace peers
