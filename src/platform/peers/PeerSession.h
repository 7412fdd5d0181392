#pragma once
// A session with one program nearby: one TCP connection carrying whole messages, delivered in
// order on the main thread, with the connected and disconnected states the exchange reads.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <expected>
#include <memory>
#include <utility>

namespace peers {

enum class PeerConnectionState { Available, Unavailable, Connected, Disconnected, Connecting };

struct PeerError {
    QString message;
};

class PeerSession;

// Not owned; whoever sets it clears it before it goes.
class PeerSessionDelegate {
public:
    virtual ~PeerSessionDelegate() = default;
    virtual void sessionPeerDidChangeState(PeerSession& session, const QString& peerID, PeerConnectionState state) = 0;
};

// Not owned; every message arrives whole, in order, once.
class PeerDataHandler {
public:
    virtual ~PeerDataHandler() = default;
    virtual void receiveDataFromPeer(const QByteArray& data, const QString& peerID, PeerSession& session) = 0;
};

class PeerSession : public QObject {
public:
    // The largest message either side takes; a longer announced frame ends the session, so a
    // confused or hostile peer cannot make us buffer without bound.
    static constexpr qint64 maximumMessageSize = 1024 * 1024;

    // Takes over a socket that is connected and past the greeting; `pending` holds bytes that
    // were read past the greeting already. Made by the picker.
    PeerSession(std::unique_ptr<QTcpSocket> socket, const QString& peerDisplayName, const QByteArray& pending = {});
    ~PeerSession() override;

    void setDelegate(PeerSessionDelegate* delegate);
    void setDataReceiveHandler(PeerDataHandler* handler);
    // Queues one message for the peer: reliable, in order.
    [[nodiscard]] std::expected<void, PeerError> sendDataToAllPeers(const QByteArray& data);
    // The other side sees Disconnected; this side's delegate hears nothing further.
    void disconnectFromAllPeers();
    QString peerID() const;
    QString displayNameForPeer(const QString& peerID) const;
    bool isConnected() const;

    // Two sessions joined over loopback TCP, for tests and tools.
    static std::pair<std::unique_ptr<PeerSession>, std::unique_ptr<PeerSession>> connectedPair();

private:
    void schedulePump();
    void readAndDeliver();
    void endLink();
    void pump();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace peers
