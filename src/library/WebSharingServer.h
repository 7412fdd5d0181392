#pragma once
// The web-sharing switch's platform on this machine: the embedded server with the program's
// connections, published on the local network, the Wi-Fi's stand-in and the desktop's idle
// timer.
#include "library/WebSharing.h"

std::unique_ptr<WebSharing::Server> makeWebSharingServer();
WebSharing::Platform webSharingPlatform();
