// The task reminder pass after a sync over 10,000 timed tasks with three offsets each: every task reminder
// cancelled, the candidates built, the 60 earliest kept, their texts made and planned on the notification service
// (a server in memory). Beside it the bare work it cannot avoid: building the same candidates and partly sorting
// them. Goal: the pass within 2 times the bare work and under 5 ms (release build).
#include "core/platform/fake_notification_backend.h"
#include "core/services/notification_service.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_reminder_pass.h"
#include "features/tasks/task_reminder_planner.h"
#include "features/tasks/tasks_notifier.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace korvella {
namespace {

const DateTime kBenchNow = DateTime::utc(2026, 3, 9, 12);

QList<Task> timedTasks(int count) {
    QList<Task> tasks;
    tasks.reserve(count);
    for (int i = 0; i < count; ++i) {
        Task::Fields f;
        f.id = QStringLiteral("task-%1").arg(i);
        f.title = QStringLiteral("Task number %1").arg(i);
        f.createdAt = DateTime::utc(2026, 1, 1);
        f.updatedAt = f.createdAt;
        // Spread over two weeks either side of now, so some fire times are past.
        f.dueDate = kBenchNow.addSeconds(std::int64_t((i * 7919) % 40'000 - 10'000) * 60);
        f.hasDueTime = true;
        f.reminderOffsets = {0, 15, 60};
        tasks.append(Task(std::move(f)));
    }
    return tasks;
}

class FixedReminderTasks : public TasksNotifier {
public:
    explicit FixedReminderTasks(QList<Task> tasks)
        : m_tasks(std::move(tasks)) {}
    QCoro::Task<QList<Task>> build(Ref&) override { co_return m_tasks; }

private:
    QList<Task> m_tasks;
};

void BM_TaskReminderPass(benchmark::State& state) {
    const QList<Task> tasks = timedTasks(static_cast<int>(state.range(0)));
    const ManualClock clock(kBenchNow);
    auto backend = std::make_shared<FakeNotificationBackend>();
    NotificationService::Options options;
    options.backend = backend;
    options.clock = &clock;
    auto service = std::make_shared<NotificationService>(std::move(options));
    service->initialize();
    ProviderContainer container{
        tasksProvider.overrideWith([tasks] { return std::make_shared<FixedReminderTasks>(tasks); }),
        taskClockProvider.overrideWithValue(static_cast<const Clock*>(&clock)),
        notificationServiceProvider.overrideWithValue(service)};
    auto keep = container.listen(tasksProvider, [](const auto&) {});
    QCoreApplication::processEvents();
    TaskReminderPass& pass = *container.read(taskReminderPassProvider);
    for (auto _ : state) {
        // The fake server and the fake clock never suspend, so the pass ends within the call.
        pass.run();
        benchmark::DoNotOptimize(service->pending().size());
    }
    if (service->pending().size() != TaskReminderPass::maxReminders) {
        state.SkipWithError("the pass did not plan 60 reminders");
    }
}
BENCHMARK(BM_TaskReminderPass)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_BareCandidates(benchmark::State& state) {
    const QList<Task> tasks = timedTasks(static_cast<int>(state.range(0)));
    const std::int64_t now = kBenchNow.microsecondsSinceEpoch();
    for (auto _ : state) {
        std::vector<std::pair<std::int64_t, qsizetype>> candidates;
        for (qsizetype i = 0; i < tasks.size(); ++i) {
            const Task& task = tasks[i];
            for (const qint64 offset : task.reminderOffsets()) {
                const std::int64_t fire = task.dueDate()->microsecondsSinceEpoch() - offset * 60'000'000;
                if (fire > now) {
                    candidates.emplace_back(fire, i);
                }
            }
        }
        const auto keep = std::min<std::size_t>(60, candidates.size());
        std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(keep), candidates.end());
        benchmark::DoNotOptimize(candidates.data());
    }
}
BENCHMARK(BM_BareCandidates)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvella

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
