#pragma once
// Looks for the programs announced on the local network and resolves each to an address.
// Where no daemon can be reached it says so at once; connecting by address still works.
#include "platform/peers/NearbyPeers.h"
#include "platform/peers/PeerSession.h"

#include <QObject>
#include <expected>
#include <functional>
#include <memory>

namespace peers {

class PeerBrowser : public QObject {
public:
    PeerBrowser();
    ~PeerBrowser() override;

    [[nodiscard]] std::expected<void, PeerError> start();
    void stop();
    // On the main thread, whenever what was found changes.
    std::function<void()> onChanged;
    // On the main thread, when the daemon goes away while browsing.
    std::function<void(const QString& reason)> onFailed;
    const NearbyPeers& found() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace peers
