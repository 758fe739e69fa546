// The derived Today, Overdue, Next 7 Days and Inbox lists recomputed after one task of the
// active list changes, at 1,000, 10,000 and 50,000 tasks; beside it a bare loop that filters
// the same list once, for the ratio. Goal: the four lists after one change in under 2 ms at 10,000
// tasks (release build), growing no faster than the list: 50,000 at most 60 times 1,000. A second
// case moves the task between Today and Tomorrow each round, so the lists pick their tasks again.
#include "features/tasks/task_lists.h"
#include "features/tasks/task_providers.h"

#include <QApplication>
#include <QCoroTask>

#include <benchmark/benchmark.h>

namespace korvella {
namespace {

const Date kToday = Date::fromYmd(2026, 3, 9);

QList<Task> makeTasks(int count) {
    QList<Task> tasks;
    tasks.reserve(count);
    for (int i = 0; i < count; ++i) {
        Task::Fields f;
        f.id = QStringLiteral("task-%1").arg(i);
        f.title = QStringLiteral("Task number %1").arg(i);
        f.sortOrder = i;
        f.createdAt = DateTime::utc(2026, 1, 1);
        f.updatedAt = f.createdAt;
        if (i % 3 != 0) {
            f.dueDate = DateTime::utc(2026, 3, 9).addSeconds(std::int64_t(i % 40 - 20) * 86'400 + (i % 2) * 3600 * 15);
            f.hasDueTime = i % 2 == 1;
        }
        if (i % 4 == 0)
            f.projectId = QStringLiteral("p%1").arg(i % 50);
        tasks.append(Task(std::move(f)));
    }
    return tasks;
}

// A notifier that starts with a fixed list; no server involved.
class FixedTasks : public TasksNotifier {
public:
    explicit FixedTasks(QList<Task> tasks)
        : m_tasks(std::move(tasks)) {}
    QCoro::Task<QList<Task>> build(Ref&) override { co_return m_tasks; }

private:
    QList<Task> m_tasks;
};

template <bool Moves> void derivedListsAfter(benchmark::State& state) {
    const QList<Task> tasks = makeTasks(static_cast<int>(state.range(0)));
    const ManualClock clock(DateTime::utc(2026, 3, 9, 12));
    ProviderContainer container{tasksProvider.overrideWith([tasks] { return std::make_shared<FixedTasks>(tasks); }),
                                taskClockProvider.overrideWithValue(&clock)};
    std::size_t sizes = 0;
    auto today = container.listen(todayTasksProvider, [&](const QList<Task>& l) { sizes += l.size(); });
    auto overdue = container.listen(overdueTasksProvider, [&](const QList<Task>& l) { sizes += l.size(); });
    auto next7 = container.listen(next7DaysTasksByDateProvider, [&](const auto& m) { sizes += m.size(); });
    auto inbox = container.listen(inboxTasksProvider, [&](const QList<Task>& l) { sizes += l.size(); });
    QCoreApplication::processEvents();
    auto& notifier = container.read(tasksProvider.notifier());
    int round = 0;
    for (auto _ : state) {
        // One task's title changes, as after an edit, or its due day does.
        const Task& original = tasks.at(state.range(0) / 2);
        ++round;
        const Task changed = Moves ? original.copyWith({.dueDate = DateTime::utc(2026, 3, 9 + round % 2)})
                                   : original.copyWith({.title = QStringLiteral("Edited %1").arg(round)});
        notifier.replaceTask(changed);
        container.flush();
    }
    benchmark::DoNotOptimize(sizes);
}

// A zone service never initialised: the process's own zone, as every run of the benchmark has.
const TimezoneService zone([] { return QString(); });

void bareFilterLoop(benchmark::State& state) {
    const QList<Task> tasks = makeTasks(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t n = 0;
        for (const Task& t : tasks)
            n += taskDueDay(t, zone).has_value() ? 1 : 0;
        benchmark::DoNotOptimize(n);
    }
}

void selectFourLists(benchmark::State& state) {
    const QList<Task> tasks = makeTasks(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto a = selectToday(tasks, kToday, {}, zone);
        auto b = selectOverdue(tasks, kToday, {}, zone);
        auto c = selectNext7DaysByDate(tasks, kToday, {}, zone);
        auto d = selectInbox(tasks);
        benchmark::DoNotOptimize(a.size() + b.size() + c.size() + d.size());
    }
}

template <int Which> void selectOneList(benchmark::State& state) {
    const QList<Task> tasks = makeTasks(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t n = 0;
        if constexpr (Which == 0)
            n = selectToday(tasks, kToday, {}, zone).size();
        if constexpr (Which == 1)
            n = selectOverdue(tasks, kToday, {}, zone).size();
        if constexpr (Which == 2)
            n = selectNext7DaysByDate(tasks, kToday, {}, zone).size();
        if constexpr (Which == 3)
            n = selectInbox(tasks).size();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(selectOneList<0>)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(selectOneList<1>)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(selectOneList<2>)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(selectOneList<3>)->Arg(10000)->Unit(benchmark::kMillisecond);
void derivedListsAfterOneChange(benchmark::State& state) {
    derivedListsAfter<false>(state);
}
void derivedListsAfterOneMove(benchmark::State& state) {
    derivedListsAfter<true>(state);
}
BENCHMARK(derivedListsAfterOneChange)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(derivedListsAfterOneMove)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(selectFourLists)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(bareFilterLoop)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvella

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
