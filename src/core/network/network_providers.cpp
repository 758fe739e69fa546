#include "core/network/network_providers.h"

#include "core/network/network_transport.h"

namespace korvella {

// Lives until the process ends and is never destroyed after the application object.
std::shared_ptr<HttpTransport> sharedNetworkTransport() {
    static auto* transport = new NetworkTransport();
    return std::shared_ptr<HttpTransport>(transport, [](HttpTransport*) {});
}

} // namespace korvella
