#include "core/network/network_providers.h"

#include "core/network/network_transport.h"

namespace korvella {

// Both live until the process ends and are never destroyed after the application object.
std::shared_ptr<ConnectivityService> sharedConnectivityService() {
    static auto* service = new ConnectivityService(createPlatformConnectivityMonitor());
    return std::shared_ptr<ConnectivityService>(service, [](ConnectivityService*) {});
}

std::shared_ptr<HttpTransport> sharedNetworkTransport() {
    static auto* transport = new NetworkTransport();
    return std::shared_ptr<HttpTransport>(transport, [](HttpTransport*) {});
}

} // namespace korvella
