#include "core/services/service_providers.h"

namespace korvella {

// Lives until the process ends and is never destroyed after the application object.
std::shared_ptr<ConnectivityService> sharedConnectivityService() {
    static auto* service = new ConnectivityService(createPlatformConnectivityMonitor());
    return std::shared_ptr<ConnectivityService>(service, [](ConnectivityService*) {});
}

} // namespace korvella
