#include "core/network/network_providers.h"

#include "core/network/network_transport.h"

namespace korvella {

// Lives until the process ends and is never destroyed after the application object.
std::shared_ptr<HttpTransport> sharedNetworkTransport() {
    static auto* transport = new NetworkTransport();
    return std::shared_ptr<HttpTransport>(transport, [](HttpTransport*) {});
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<HttpTransport>> httpTransportProvider =
    Provider<std::shared_ptr<HttpTransport>>([](Ref&) { return sharedNetworkTransport(); });

extern const Provider<const Clock*> networkClockProvider =
    Provider<const Clock*>([](Ref&) { return &Clock::system(); });

extern const Provider<TimerFactory*> networkTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

} // namespace korvella
