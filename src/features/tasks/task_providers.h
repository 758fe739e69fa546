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
extern const Provider<std::shared_ptr<TaskRepository>> taskRepositoryProvider;

// "Now" and timers of the task state, replaced in tests.
extern const Provider<const Clock*> taskClockProvider;
extern const Provider<TimerFactory*> taskTimersProvider;

} // namespace korvella
