#pragma once
// The greeting on a new connection, from either end: each side names itself, and the program
// that was picked answers whether its user accepts. Only then does a session begin.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace peers {

class PeerSession;

class PeerHandshake : public QObject {
public:
    enum class Role { Calling, Answering };
    // `socket` is new (calling; call() connects it) or just accepted (answering).
    PeerHandshake(std::unique_ptr<QTcpSocket> socket, Role role, const QString& ownName);
    ~PeerHandshake() override;

    // Answering side: the caller has named itself; call accept() or decline() now or later.
    std::function<void(const QString& peerName)> onRequest;
    // Either side: the link is up and handed over. Called once, and the handshake is spent.
    std::function<void(std::unique_ptr<PeerSession> session)> onConnected;
    // Either side: the attempt ended without a session, with what to tell the user.
    std::function<void(const QString& message)> onFailed;

    // Calling side: connects; failures name the address as given here.
    void call(const QString& host, quint16 port);
    void accept();
    void decline();
    // Who is on the other end, once known: the greeting's name, else the address.
    QString peerName() const;

private:
    // The next whole frame; none while it is incomplete, or once it failed the attempt.
    std::optional<QByteArray> nextFrame();
    void readGreeting();
    void readAnswer();
    void fail(const QString& message);
    void finishConnected();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace peers
