#pragma once
// The peer picker: lists the programs found nearby and offers connecting by address, while
// this program listens and announces itself so the other side can pick it. A peer that picks
// us is taken only when our user accepts it.
#include "platform/peers/PeerSession.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace ui {
class ViewController;
}

namespace peers {

class PeerSession;
class PeerPickerController;

// Not owned; whoever sets it clears it before it goes.
class PeerPickerControllerDelegate {
public:
    virtual ~PeerPickerControllerDelegate() = default;
    // The picker hands over the connected session (the delegate owns it from then on).
    virtual void peerPickerControllerDidConnectPeer(PeerPickerController& picker, const QString& peerID,
                                                    std::unique_ptr<PeerSession> session) = 0;
    virtual void peerPickerControllerDidCancel(PeerPickerController& picker) = 0;
};

class PeerPickerController : public QObject {
public:
    explicit PeerPickerController(QObject* parent = nullptr);
    ~PeerPickerController() override;

    void setDelegate(PeerPickerControllerDelegate* delegate);
    // The name the other side sees in its list and its question; the user's name, else the
    // host's, when none is set.
    void setDisplayName(const QString& name);
    // What this side sends, told in its greeting; none (the default) when it receives. A side
    // that receives asks its user about the other's batch before anything is sent.
    void setOutgoingBatch(const std::optional<PeerBatch>& batch);
    std::optional<PeerBatch> outgoingBatch() const;
    // Lists programs found nearby and by address; listens for one that picks us.
    void show(ui::ViewController& over);
    void dismiss();
    bool isShowing() const;

    // The port this program listens on while the picker shows, and connecting to a peer by
    // address as the user would by typing it.
    quint16 listeningPort() const;
    void connectToAddress(const QString& host, quint16 port);
    // Whether a request is taken without asking (tests): off by default. Otherwise one question
    // shows at a time, and a request that comes meanwhile is turned away as busy.
    void setAcceptsIncomingWithoutAsking(bool yes);

    // What the picker tells the user now (a failed or declined attempt, discovery that cannot
    // run); empty when all is well.
    QString message() const;
    // Why programs nearby cannot be listed, when they cannot; empty otherwise.
    QString discoveryMessage() const;
    // The programs nearby as the list shows them.
    QStringList nearbyNames() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace peers
