#pragma once

#include "core/async/timer.h"
#include "core/network/http_transport.h"
#include "core/state/provider.h"
#include "core/time/clock.h"

#include <memory>

namespace korvella {

// The process-wide transport over one QNetworkAccessManager.
std::shared_ptr<HttpTransport> sharedNetworkTransport();

// The transport every client of the container sends through (tests put a fake here).
inline const auto httpTransportProvider =
    Provider<std::shared_ptr<HttpTransport>>([](Ref&) { return sharedNetworkTransport(); });

// Time and timers of server access, replaced in tests.
inline const auto networkClockProvider = Provider<const Clock*>([](Ref&) { return &Clock::system(); });
inline const auto networkTimersProvider = Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

} // namespace korvella
