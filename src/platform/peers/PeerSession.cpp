#include "platform/peers/PeerSession.h"

#include <QTcpSocket>

namespace peers {

struct PeerSession::Private {
    std::unique_ptr<QTcpSocket> socket;
    QString peerName;
    PeerSessionDelegate* delegate = nullptr;
    PeerDataHandler* handler = nullptr;
};

PeerSession::PeerSession(std::unique_ptr<QTcpSocket> socket, const QString& peerDisplayName, const QByteArray&)
    : d(std::make_unique<Private>())
{
    d->socket = std::move(socket);
    d->peerName = peerDisplayName;
}

PeerSession::~PeerSession() = default;
void PeerSession::setDelegate(PeerSessionDelegate* delegate) { d->delegate = delegate; }
void PeerSession::setDataReceiveHandler(PeerDataHandler* handler) { d->handler = handler; }
std::expected<void, PeerError> PeerSession::sendDataToAllPeers(const QByteArray&)
{
    return std::unexpected(PeerError{QStringLiteral("not connected")});
}
void PeerSession::disconnectFromAllPeers() {}
QString PeerSession::peerID() const { return {}; }
QString PeerSession::displayNameForPeer(const QString&) const { return d->peerName; }
bool PeerSession::isConnected() const { return false; }
std::pair<std::unique_ptr<PeerSession>, std::unique_ptr<PeerSession>> PeerSession::connectedPair() { return {}; }

} // namespace peers
