#pragma once
// The greeting on a new connection, from either end: each side names itself and says whether
// it sends (and what) or receives, then each answers whether it accepts. The program that was
// picked asks its user, and so does the one that receives, which sees the batch in its
// question; a session begins only once both have accepted.
#include "platform/peers/PeerSession.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace peers {

namespace wire {
enum class Answer : char;
}

class PeerHandshake : public QObject {
public:
    enum class Role { Calling, Answering };
    // `socket` is new (calling; call() connects it) or just accepted (answering). `sends` is the
    // batch this side sends; none when it receives.
    PeerHandshake(std::unique_ptr<QTcpSocket> socket, Role role, const QString& ownName,
                  const std::optional<PeerBatch>& sends);
    ~PeerHandshake() override;

    // This side's user is to be asked (the peer named itself; `peerSends` is what it sends, if
    // it does): call accept() or decline() now or later.
    std::function<void(const QString& peerName, const std::optional<PeerBatch>& peerSends)> onRequest;
    // Either side: the link is up and handed over. Called once, and the handshake is spent.
    std::function<void(std::unique_ptr<PeerSession> session)> onConnected;
    // Either side: the attempt ended without a session, with what to tell the user.
    std::function<void(const QString& message)> onFailed;

    // Calling side: connects; until the other side names itself, messages call it `label`.
    void call(const QString& host, quint16 port, const QString& label);
    void accept();
    // Tells the peer this side declined (or is busy with another request) and lets it go.
    void decline();
    void declineAsBusy();
    // Who is on the other end, once known: the greeting's name, else the address; fit to show.
    QString peerName() const;

private:
    // The next whole frame; none while it is incomplete, or once it failed the attempt.
    std::optional<QByteArray> nextFrame();
    void readFrames();
    void readGreeting(const QByteArray& payload);
    void readAnswer(const QByteArray& payload);
    void answer(wire::Answer answer);
    void refuse(wire::Answer answer);
    void fail(const QString& message);
    void finishConnected();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace peers
