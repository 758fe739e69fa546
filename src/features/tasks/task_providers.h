#pragma once

#include "core/async/timer.h"
#include "core/network/network_providers.h"
#include "core/services/service_providers.h"
#include "core/state/provider.h"
#include "core/time/clock.h"
#include "core/time/device_timezone.h"
#include "data/repositories/task_repository.h"
#include "data/session/session_providers.h"

#include <memory>

namespace korvella {

// The task repository over the main client, the entity cache and the connectivity service.
inline const auto taskRepositoryProvider = Provider<std::shared_ptr<TaskRepository>>([](Ref& ref) {
    return std::make_shared<TaskRepository>(ref.watch(apiClientProvider), ref.watch(entityCacheProvider),
                                            ref.watch(connectivityServiceProvider), ref.watch(timezoneServiceProvider));
});

// "Now" and timers of the task state, replaced in tests.
inline const auto taskClockProvider = Provider<const Clock*>([](Ref&) { return &Clock::system(); });
inline const auto taskTimersProvider = Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

} // namespace korvella
