#pragma once
// Whether the internet can be reached, as the desktop's network monitor says. Actions that
// need the internet ask first and tell the user when it cannot be reached.
#include <optional>

namespace sys {

enum class NetworkStatus { NotReachable = 0, Reachable = 1 };

// Not reachable only when the monitor says the machine is on no network at all; a machine
// whose monitor cannot tell counts as reachable, and the action reports its own failure.
NetworkStatus internetConnectionStatus();

// Tests decide the answer; none gives the monitor's again.
void setInternetConnectionStatusForTesting(std::optional<NetworkStatus> status);

} // namespace sys
