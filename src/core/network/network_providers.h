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
extern const Provider<std::shared_ptr<HttpTransport>> httpTransportProvider;

// Time and timers of server access, replaced in tests.
extern const Provider<const Clock*> networkClockProvider;
extern const Provider<TimerFactory*> networkTimersProvider;

} // namespace korvella
