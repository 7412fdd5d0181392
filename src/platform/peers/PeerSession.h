#pragma once
// A session with one program nearby: one TCP connection carrying whole messages, delivered in
// order on the main thread, with the connected and disconnected states the exchange reads.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <expected>
#include <memory>
#include <optional>
#include <utility>

namespace peers {

enum class PeerConnectionState { Available, Unavailable, Connected, Disconnected, Connecting };

struct PeerError {
    QString message;
};

// What a sending program says in its greeting that it will send: the receiving user is asked
// about it before anything comes, and the exchange holds the batch to it.
struct PeerBatch {
    qint32 files = 0;
    qint64 bytes = 0;
    bool operator==(const PeerBatch&) const = default;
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
    // were read past the greeting already, `peerSends` what the peer's greeting announced.
    // Made by the picker.
    PeerSession(std::unique_ptr<QTcpSocket> socket, const QString& peerDisplayName, const QByteArray& pending = {},
                const std::optional<PeerBatch>& peerSends = std::nullopt);
    ~PeerSession() override;

    // The delegate hears Connected once, on the turn after it is first set, then Disconnected
    // once when the peer closes or the link fails. Messages that come before a handler is set
    // wait for it, as do those that come before Connected was told.
    void setDelegate(PeerSessionDelegate* delegate);
    void setDataReceiveHandler(PeerDataHandler* handler);
    // Queues one message for the peer: reliable, in order.
    [[nodiscard]] std::expected<void, PeerError> sendDataToAllPeers(const QByteArray& data);
    // The other side sees Disconnected; this side's delegate hears nothing further.
    void disconnectFromAllPeers();
    QString peerID() const;
    QString displayNameForPeer(const QString& peerID) const;
    // The batch the peer announced it sends; none when it receives.
    std::optional<PeerBatch> peerSends() const;
    bool isConnected() const;

    // Two sessions joined over loopback TCP, for tests and tools; the second hears that the
    // first sends `firstSends`.
    static std::pair<std::unique_ptr<PeerSession>, std::unique_ptr<PeerSession>>
    connectedPair(const std::optional<PeerBatch>& firstSends = std::nullopt);

private:
    void schedulePump();
    void readAndDeliver();
    void endLink();
    void pump();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace peers
