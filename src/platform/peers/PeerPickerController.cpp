#include "platform/peers/PeerPickerController.h"

#include "platform/peers/PeerSession.h"

#include <QStringList>

namespace peers {

struct PeerPickerController::Private {
    PeerPickerControllerDelegate* delegate = nullptr;
    bool acceptsWithoutAsking = false;
};

PeerPickerController::PeerPickerController(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
}
PeerPickerController::~PeerPickerController() = default;
void PeerPickerController::setDelegate(PeerPickerControllerDelegate* delegate) { d->delegate = delegate; }
void PeerPickerController::show(ui::ViewController&) {}
void PeerPickerController::dismiss() {}
bool PeerPickerController::isShowing() const { return false; }
quint16 PeerPickerController::listeningPort() const { return 0; }
void PeerPickerController::connectToAddress(const QString&, quint16) {}
void PeerPickerController::setAcceptsIncomingWithoutAsking(bool yes) { d->acceptsWithoutAsking = yes; }
QString PeerPickerController::message() const { return {}; }
QStringList PeerPickerController::nearbyNames() const { return {}; }

} // namespace peers
