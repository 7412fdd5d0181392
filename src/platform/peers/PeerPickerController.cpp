/*
 * Keeps a listening server, service discovery and a set of handshakes running behind the picker's
 * screen, and gives the delegate the first session that comes through. Outgoing picks and incoming
 * connections both go through track(), which ties each handshake's callbacks to ask(), handOver()
 * or a failure message. Several attempts may run at once, but one question shows at a time. The
 * screen holds no network state: it reads this object through the Model's functions whenever
 * refresh() reloads it. show() must listen before it starts discovery, because the announcement
 * carries the server's port.
 */
#include "platform/peers/PeerPickerController.h"

#include "platform/foundation/Localization.h"
#include "platform/peers/PeerAddress.h"
#include "platform/peers/PeerBrowser.h"
#include "platform/peers/PeerHandshake.h"
#include "platform/peers/PeerPickerScreen.h"
#include "platform/peers/PeerSession.h"
#include "platform/peers/ShownText.h"
#include "platform/system/DnsServicePublisher.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>

using foundation::localizedString;

namespace peers {

namespace {
// All three values go into one arg() call, which fills the places in a single pass: a peer name
// that contains %2 is shown as it is. Sizes count in steps of 1024 with one decimal, so 1536 bytes
// show as 1.5 of the next unit.
QString batchQuestion(const QString& name, const PeerBatch& sends)
{
    const QString files = sends.files == 1 ? localizedString("1 file") : localizedString("%1 files").arg(sends.files);
    return localizedString("%1 wants to send %2 (%3)")
        .arg(name, files, QLocale::c().formattedDataSize(sends.bytes, 1, QLocale::DataSizeTraditionalFormat));
}

// The question put to the user when another program picks this one, or offers files.
class RequestPrompt : public QObject, public ui::AlertViewDelegate {
public:
    std::function<void(bool accepted)> answered;
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) override
    {
        // Whatever is not the cancel button counts as acceptance, so forget() must detach the
        // alert before dismissing it from code.
        if (answered)
            answered(index != alert.cancelButtonIndex());
    }
};
} // namespace

struct PeerPickerController::Private {
    PeerPickerController* q = nullptr;
    PeerPickerControllerDelegate* delegate = nullptr;
    bool acceptsWithoutAsking = false;
    QString displayName;
    std::optional<PeerBatch> outgoing;
    bool showing = false;
    QPointer<ui::ViewController> over;
    QPointer<ui::NavigationController> navigation;
    QPointer<PeerPickerScreen> screen;
    QTcpServer server;
    sys::DnsServicePublisher publisher;
    PeerBrowser browser;
    QString discoveryProblem;
    QString message;
    struct Pending {
        std::unique_ptr<PeerHandshake> handshake;
        // Kept here for as long as the alert may call it, since the alert gets just a plain
        // pointer.
        std::unique_ptr<RequestPrompt> prompt;
        QPointer<ui::AlertView> alert;
    };
    std::map<PeerHandshake*, Pending> pending;
    PeerHandshake* questioned = nullptr; // whose question shows

    QString ownName() const { return displayName.isEmpty() ? defaultDisplayName() : displayName; }

    void refresh()
    {
        if (screen)
            screen->reload();
    }

    void setMessage(const QString& text)
    {
        message = text;
        refresh();
    }

    void startDiscovery()
    {
        discoveryProblem.clear();
        // The first problem is the one kept: if announcing fails, browsing is not started. The
        // screen does not exist yet when show() calls this, so no refresh is needed.
        if (auto published = publisher.publish(ownName(), QString::fromLatin1(kServiceType), server.serverPort()); !published)
            discoveryProblem = published.error().message;
        else if (auto browsing = browser.start(); !browsing)
            discoveryProblem = browsing.error().message;
    }

    void stopDiscovery()
    {
        browser.stop();
        publisher.withdraw();
    }

    // Ends an attempt; its objects go on a later turn, as this may run inside their callbacks.
    void forget(PeerHandshake* handshake)
    {
        auto it = pending.find(handshake);
        if (it == pending.end())
            return;
        // Taken out of the map before anything else happens, so a nested forget() for the same
        // handshake finds nothing and returns.
        Pending gone = std::move(it->second);
        pending.erase(it);
        if (questioned == handshake)
            questioned = nullptr;
        // The question may still be open, for example when the peer hung up while the user was
        // thinking. With the delegate cleared, closing the alert cannot be taken for the user's
        // answer.
        if (gone.alert) {
            gone.alert->setDelegate(nullptr);
            gone.alert->dismissWithClickedButtonIndex(-1, false);
        }
        gone.handshake.release()->deleteLater();
        if (gone.prompt)
            gone.prompt.release()->deleteLater();
    }

    void forgetAll()
    {
        // Looks up the first entry afresh each round, because forget() erases it and with it the
        // iterator.
        while (!pending.empty())
            forget(pending.begin()->first);
    }

    PeerHandshake* track(std::unique_ptr<QTcpSocket> socket, PeerHandshake::Role role)
    {
        // The name and batch are copied into the handshake, so later changes to them reach new
        // attempts only.
        auto handshake = std::make_unique<PeerHandshake>(std::move(socket), role, ownName(), outgoing);
        PeerHandshake* h = handshake.get();
        h->onFailed = [this, h](const QString& text) {
            forget(h);
            setMessage(text);
        };
        h->onConnected = [this, h](std::unique_ptr<PeerSession> session) { handOver(h, std::move(session)); };
        h->onRequest = [this, h](const QString& name, const std::optional<PeerBatch>& sends) { ask(h, name, sends); };
        // The raw pointer is the key by which the callbacks find their entry; the entry owns the
        // handshake until forget() releases it.
        pending[h].handshake = std::move(handshake);
        return h;
    }

    void call(const QString& host, quint16 port, const QString& label)
    {
        PeerHandshake* handshake = track(std::make_unique<QTcpSocket>(), PeerHandshake::Role::Calling);
        // Set before the call, so that a failure reported from within it replaces this text and
        // not the other way round.
        setMessage(localizedString("Connecting to %1…").arg(shownText(label)));
        handshake->call(host, port, label);
    }

    // `name` is fit to show already. Questions are not stacked: a stranger could raise one per
    // connection.
    void ask(PeerHandshake* h, const QString& name, const std::optional<PeerBatch>& sends)
    {
        if (acceptsWithoutAsking)
            return h->accept();
        if (questioned) {
            // Refusing does not trigger onFailed, so the entry has to be dropped here, and the
            // message on the screen stays as it was.
            h->declineAsBusy();
            return forget(h);
        }
        questioned = h;
        Pending& p = pending[h];
        p.prompt = std::make_unique<RequestPrompt>();
        // Accepting keeps the entry, because the peer's own answer may still be to come;
        // onConnected or onFailed removes it later. The question is over either way, so
        // `questioned` is cleared first and another request can be asked about meanwhile.
        p.prompt->answered = [this, h](bool accepted) {
            questioned = nullptr;
            if (accepted)
                return h->accept();
            h->decline();
            forget(h);
        };
        p.alert = new ui::AlertView(sends ? batchQuestion(name, *sends) : localizedString("%1 wants to connect").arg(name),
                                    QString(), p.prompt.get(), localizedString("Decline"), {localizedString("Accept")});
        p.alert->show();
    }

    void acceptIncoming()
    {
        // One newConnection signal may stand for several waiting sockets, so the queue is emptied
        // until it returns null.
        while (QTcpSocket* socket = server.nextPendingConnection())
            track(std::unique_ptr<QTcpSocket>(socket), PeerHandshake::Role::Answering);
    }

    // One peer at a time: the first attempt through ends the others and stops listening.
    void handOver(PeerHandshake* h, std::unique_ptr<PeerSession> session)
    {
        // The session already owns the socket, so dropping its handshake does not touch the
        // connection. The screen stays up: show() does nothing until dismiss() has been called,
        // and only a new show() listens again.
        forget(h);
        forgetAll();
        server.close();
        stopDiscovery();
        message.clear();
        // Read before the move: the order in which arguments are evaluated is not fixed, so asking
        // inside the call could use an emptied pointer.
        const QString peerID = session->peerID();
        if (delegate)
            delegate->peerPickerControllerDidConnectPeer(*q, peerID, std::move(session));
    }
};

PeerPickerController::PeerPickerController(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->q = this;
    QObject::connect(&d->server, &QTcpServer::newConnection, this, [this] { d->acceptIncoming(); });
    d->browser.onChanged = [this] { d->refresh(); };
    // Catches browsing that breaks down after it started; a failure to start is stored by
    // startDiscovery().
    d->browser.onFailed = [this](const QString& reason) {
        d->discoveryProblem = reason;
        d->refresh();
    };
}

PeerPickerController::~PeerPickerController()
{
    d->delegate = nullptr;
    dismiss();
}

void PeerPickerController::setDelegate(PeerPickerControllerDelegate* delegate) { d->delegate = delegate; }

void PeerPickerController::setDisplayName(const QString& name) { d->displayName = name; }

void PeerPickerController::setOutgoingBatch(const std::optional<PeerBatch>& batch) { d->outgoing = batch; }

std::optional<PeerBatch> PeerPickerController::outgoingBatch() const { return d->outgoing; }

void PeerPickerController::show(ui::ViewController& over)
{
    if (d->showing)
        return;
    d->showing = true;
    d->message.clear();
    // Tries all interfaces first, then IPv4 alone; no port is given, so the system picks a free
    // one. If both fail, nothing is announced or browsed, but the screen still opens and
    // connecting by address remains possible.
    if (!d->server.listen(QHostAddress::Any) && !d->server.listen(QHostAddress::AnyIPv4))
        d->message = localizedString("Other programs cannot pick this one: %1").arg(d->server.errorString());
    else
        d->startDiscovery();

    PeerPickerScreen::Model model;
    model.nearby = [this] { return d->browser.found().rows(d->publisher.publishedName()); };
    model.discoveryProblem = [this] { return d->discoveryProblem; };
    model.message = [this] { return d->message; };
    model.ownAddress = [this] { return d->server.isListening() ? ownAddressText(d->server.serverPort()) : QString(); };
    model.pick = [this](const NearbyPeer& peer) { d->call(peer.host, peer.port, peer.name); };
    model.pickAddress = [this](const QString& typed) {
        auto address = parsePeerAddress(typed);
        // Text that cannot be parsed starts no attempt; the parser's reason becomes the message.
        if (!address)
            return d->setMessage(address.error());
        connectToAddress(address->host, address->port);
    };
    model.cancel = [this] {
        dismiss();
        if (d->delegate)
            d->delegate->peerPickerControllerDidCancel(*this);
    };
    d->screen = new PeerPickerScreen(std::move(model));
    d->navigation = new ui::NavigationController(d->screen);
    d->over = &over;
    over.presentModalViewController(d->navigation, true);
}

void PeerPickerController::dismiss()
{
    // Done even when no screen shows, since connectToAddress() can start an attempt without
    // show(). Repeated calls are harmless for the same steps.
    d->forgetAll();
    d->server.close();
    d->stopDiscovery();
    if (!d->showing)
        return;
    d->showing = false;
    // The presenting controller may be gone, or may be presenting something else by now; it is
    // told to dismiss only if our navigation controller is still the one on top of it.
    if (d->over && d->navigation && d->over->modalViewController() == d->navigation)
        d->over->dismissModalViewControllerAnimated(true);
    d->screen = nullptr;
    d->navigation = nullptr;
}

bool PeerPickerController::isShowing() const { return d->showing; }

quint16 PeerPickerController::listeningPort() const { return d->server.isListening() ? d->server.serverPort() : 0; }

void PeerPickerController::connectToAddress(const QString& host, quint16 port)
{
    d->call(host, port, formatPeerAddress(host, port));
}

void PeerPickerController::setAcceptsIncomingWithoutAsking(bool yes) { d->acceptsWithoutAsking = yes; }

QString PeerPickerController::message() const { return d->message; }

QString PeerPickerController::discoveryMessage() const
{
    return d->discoveryProblem.isEmpty()
               ? QString()
               : localizedString("Programs nearby cannot be listed: %1. Connect by address.").arg(d->discoveryProblem);
}

QStringList PeerPickerController::nearbyNames() const
{
    // Asks the browser exactly as the model's `nearby` does, so the order matches the list after
    // its next reload.
    QStringList names;
    for (const NearbyPeer& peer : d->browser.found().rows(d->publisher.publishedName()))
        names << peer.name;
    return names;
}

} // namespace peers
