#include "features/tasks/task_providers.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<TaskRepository>> taskRepositoryProvider =
    Provider<std::shared_ptr<TaskRepository>>([](Ref& ref) {
        return std::make_shared<TaskRepository>(ref.watch(apiClientProvider), ref.watch(entityCacheProvider),
                                                ref.watch(connectivityServiceProvider),
                                                ref.watch(timezoneServiceProvider));
    });

extern const Provider<const Clock*> taskClockProvider = Provider<const Clock*>([](Ref&) { return &Clock::system(); });

extern const Provider<TimerFactory*> taskTimersProvider = Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

} // namespace korvella
