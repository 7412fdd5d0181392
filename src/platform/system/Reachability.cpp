#include "platform/system/Reachability.h"

#include <QNetworkInformation>

namespace sys {

namespace {

std::optional<NetworkStatus>& testStatus()
{
    static std::optional<NetworkStatus> status;
    return status;
}

} // namespace

NetworkStatus internetConnectionStatus()
{
    if (testStatus())
        return *testStatus();
    // The first load picks the desktop's backend (the network manager's, else the GLib
    // monitor's); later calls reuse it.
    static const bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation* information = loaded ? QNetworkInformation::instance() : nullptr;
    if (!information)
        return NetworkStatus::Reachable;
    // A local network alone still reaches the servers on it (a WebDAV or FTP server at home).
    return information->reachability() == QNetworkInformation::Reachability::Disconnected ? NetworkStatus::NotReachable
                                                                                           : NetworkStatus::Reachable;
}

void setInternetConnectionStatusForTesting(std::optional<NetworkStatus> status)
{
    testStatus() = status;
}

} // namespace sys
