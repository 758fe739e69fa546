// Saved filters over 10,000 tasks and 2,000 notes of 1 to 5 KB, offscreen.
// (b) A task edit: the task family recomputed for a text, a tag and a preset filter, and the results page of the
//     text filter rebuilt and painted; p50 and p99. Goal (release build): p99 at most 8.3 ms.
// (c) A note edit: the note family recomputed for a text filter, beside a plain loop that lower-cases every title
//     and content and looks for the query in the same notes. Goal: at most 0.5 times the plain loop.
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/filters/filter_providers.h"
#include "features/filters/filter_results_screen.h"
#include "features/notes/notes_notifier.h"
#include "features/projects/project_providers.h"
#include "features/tags/entity_tags_cache.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_list_sources.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/theme.h"
#include "support/bench_percentiles.h"
#include "support/fake_secure_store.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace korvella {
namespace {

constexpr int kFilterBenchTasks = 10000;
constexpr int kFilterBenchNotes = 2000;

using BenchClock = std::chrono::steady_clock;
double filterBenchMsSince(BenchClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - t0).count();
}

const char* const kFilterBenchWords[] = {"meeting", "Budget", "review", "Design", "sprint", "Customer", "follow",
                                         "update",  "Launch", "notes",  "Plan",   "weekly", "Roadmap",  "draft"};

Task filterBenchTask(int i, const QString& title) {
    Task::Fields f;
    f.id = QStringLiteral("task-%1").arg(i);
    f.title = title;
    f.priority = TaskPriority(i % 4);
    if (i % 3 != 0)
        f.dueDate = DateTime::utc(2026, 3, 1 + i % 28);
    if (i % 5 == 0)
        f.projectId = QStringLiteral("project-%1").arg(i % 40);
    f.sortOrder = i;
    f.createdAt = DateTime::utc(2025, 1, 1).addSeconds(std::int64_t(i) * 600);
    f.updatedAt = f.createdAt;
    return Task(std::move(f));
}

QList<Task> filterBenchTasks() {
    QList<Task> tasks;
    tasks.reserve(kFilterBenchTasks);
    for (int i = 0; i < kFilterBenchTasks; ++i) {
        const QString title = QString::fromLatin1(kFilterBenchWords[i % 14]) + QLatin1Char(' ') +
                              QString::fromLatin1(kFilterBenchWords[(i / 14) % 14]) + QStringLiteral(" %1").arg(i);
        tasks.append(filterBenchTask(i, title));
    }
    return tasks;
}

Note filterBenchNote(int i, int revision) {
    QString content;
    const int size = 1024 + (i * 131) % 4096;
    int w = i;
    while (content.size() < size)
        content += QString::fromLatin1(kFilterBenchWords[w++ % 14]) + QLatin1Char(' ');
    if (i % 50 == 0)
        content += QStringLiteral("Quarterly STANDUP outcome");
    Note::Fields f;
    f.id = QStringLiteral("note-%1").arg(i);
    f.title = QStringLiteral("Note %1 ").arg(i) + QString::fromLatin1(kFilterBenchWords[i % 14]);
    f.content = content;
    f.createdAt = DateTime::utc(2025, 1, 1).addSeconds(std::int64_t(i) * 3600);
    f.updatedAt = f.createdAt.addSeconds(revision);
    return Note(std::move(f));
}

QList<Note> filterBenchNotes() {
    QList<Note> notes;
    notes.reserve(kFilterBenchNotes);
    for (int i = 0; i < kFilterBenchNotes; ++i)
        notes.append(filterBenchNote(i, 0));
    return notes;
}

class FilterBenchTasks final : public TasksNotifier {
public:
    explicit FilterBenchTasks(QList<Task> tasks)
        : m_tasks(std::move(tasks)) {}
    QCoro::Task<QList<Task>> build(Ref&) override {
        QList<Task> tasks = m_tasks;
        co_return tasks;
    }

private:
    QList<Task> m_tasks;
};

class FilterBenchCompleted final : public CompletedTasks {
public:
    QCoro::Task<QList<Task>> build(Ref&) override { co_return QList<Task>{}; }
};

class FilterBenchNotes final : public NotesNotifier {
public:
    explicit FilterBenchNotes(QList<Note> notes)
        : m_notes(std::move(notes)) {}
    QCoro::Task<QList<Note>> build(Ref&) override {
        QList<Note> notes = m_notes;
        co_return notes;
    }

private:
    QList<Note> m_notes;
};

class FilterBenchFilters final : public PinnedFiltersNotifier {
public:
    explicit FilterBenchFilters(QList<PinnedFilter> filters)
        : m_filters(std::move(filters)) {}
    QCoro::Task<QList<PinnedFilter>> build(Ref&) override {
        QList<PinnedFilter> filters = m_filters;
        co_return filters;
    }

private:
    QList<PinnedFilter> m_filters;
};

FilterCriteria filterBenchCriteria(std::function<void(FilterCriteria::Fields&)> set) {
    FilterCriteria::Fields f;
    set(f);
    return FilterCriteria(std::move(f));
}

PinnedFilter filterBenchFilter(const char* id, const char* name, FilterCriteria criteria) {
    PinnedFilter::Fields f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(name);
    f.criteria = std::move(criteria);
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = f.createdAt;
    return PinnedFilter(std::move(f));
}

struct FilterBenchRig {
    FilterBenchRig()
        : tasks(filterBenchTasks())
        , notes(filterBenchNotes())
        , text(filterBenchCriteria([](auto& f) {
            f.titleContains = QStringLiteral("review");
            f.entityTypes = {QStringLiteral("task")};
        }))
        , tagged(filterBenchCriteria([](auto& f) { f.tagIds = {QStringLiteral("tag-3")}; }))
        , preset(filterBenchCriteria([](auto& f) { f.dueDatePreset = DueDatePreset::thisWeek; }))
        , noteText(filterBenchCriteria([](auto& f) { f.titleContains = QStringLiteral("standup"); }))
        , container({tasksProvider.overrideWith([this] { return std::make_shared<FilterBenchTasks>(tasks); }),
                     completedTasksProvider.overrideWith([] { return std::make_shared<FilterBenchCompleted>(); }),
                     notesProvider.overrideWith([this] { return std::make_shared<FilterBenchNotes>(notes); }),
                     pinnedFiltersProvider.overrideWith([this] {
                         return std::make_shared<FilterBenchFilters>(
                             QList<PinnedFilter>{filterBenchFilter("text", "Reviews", text)});
                     }),
                     archivedProjectIdsProvider.overrideWithValue(QSet<QString>{}),
                     secureStorageProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>())}) {
        auto& cache = container.read(entityTagsCacheProvider.notifier());
        for (int i = 0; i < kFilterBenchTasks; i += 7)
            cache.setEntry(QStringLiteral("task:task-%1").arg(i), {QStringLiteral("tag-%1").arg(i % 5)});
        keep.push_back(container.listen(tasksProvider, [](const auto&) {}));
        keep.push_back(container.listen(notesProvider, [](const auto&) {}));
        keep.push_back(container.listen(pinnedFiltersProvider, [](const auto&) {}));
        while (!container.read(tasksProvider).hasValue() || !container.read(notesProvider).hasValue() ||
               !container.read(pinnedFiltersProvider).hasValue())
            QCoreApplication::processEvents();
        keep.push_back(container.listen(filterResultsTasksProvider(tagged), [](const auto&) {}));
        keep.push_back(container.listen(filterResultsTasksProvider(preset), [](const auto&) {}));
        keep.push_back(container.listen(filterResultsNotesProvider(noteText), [](const auto&) {}));
        window.resize(720, 900);
        Theme::install(&window, Theme::light());
        screen = new FilterResultsScreen(container, nullptr, QStringLiteral("text"), &window);
        screen->setGeometry(window.rect());
        window.show();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        window.repaint();
    }

    // One task's title changes; the three task filters and the page follow.
    double editTask(int step) {
        const int index = (step * 997) % kFilterBenchTasks;
        QList<Task> next = container.read(tasksProvider).valueOr({});
        const QString title = step % 2 ? QStringLiteral("review %1").arg(step) : QStringLiteral("other %1").arg(step);
        next[index] = filterBenchTask(index, title);
        const auto t0 = BenchClock::now();
        container.read(tasksProvider.notifier()).setState(AsyncValue<QList<Task>>::data(std::move(next)));
        container.flush();
        QCoreApplication::processEvents();
        screen->list()->viewport()->repaint();
        return filterBenchMsSince(t0);
    }

    // One note's change time moves; the note family with a text criterion is computed again.
    double editNote(int step) {
        const int index = (step * 389) % kFilterBenchNotes;
        QList<Note> next = container.read(notesProvider).valueOr({});
        next[index] = filterBenchNote(index, step + 1);
        container.read(notesProvider.notifier()).setState(AsyncValue<QList<Note>>::data(std::move(next)));
        const auto t0 = BenchClock::now();
        const QList<Note> found = container.read(filterResultsNotesProvider(noteText));
        benchmark::DoNotOptimize(found.size());
        return filterBenchMsSince(t0);
    }

    // The plain way over the same notes: a lower-cased copy of each text, then a search.
    double plainNoteLoop() {
        const QList<Note> all = container.read(notesProvider).valueOr({});
        const auto t0 = BenchClock::now();
        const QString query = QStringLiteral("standup");
        QList<Note> found;
        for (const Note& note : all)
            if (note.title().toLower().contains(query) || note.content().value_or(QString()).toLower().contains(query))
                found.append(note);
        benchmark::DoNotOptimize(found.size());
        return filterBenchMsSince(t0);
    }

    QList<Task> tasks;
    QList<Note> notes;
    FilterCriteria text;
    FilterCriteria tagged;
    FilterCriteria preset;
    FilterCriteria noteText;
    ProviderContainer container;
    std::vector<Subscription> keep;
    QWidget window;
    FilterResultsScreen* screen = nullptr;
};

void BM_TaskEditToFilterResults(benchmark::State& state) {
    FilterBenchRig rig;
    std::vector<double> steps;
    int step = 0;
    for (auto _ : state)
        steps.push_back(rig.editTask(step++));
    bench::reportPercentiles(state, "task_edit", steps);
}
BENCHMARK(BM_TaskEditToFilterResults)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_NoteEditBesideThePlainLoop(benchmark::State& state) {
    FilterBenchRig rig;
    std::vector<double> ours, plain;
    int step = 0;
    for (auto _ : state) {
        ours.push_back(rig.editNote(step++));
        plain.push_back(rig.plainNoteLoop());
    }
    bench::reportBeside(state, "note_family", ours, "plain_loop", plain);
}
BENCHMARK(BM_NoteEditBesideThePlainLoop)->Iterations(100)->Unit(benchmark::kMillisecond);

// The figures the goals are stated in.
void printFilterSummary() {
    FilterBenchRig rig;
    std::vector<double> edits, ours, plain;
    for (int step = 0; step < 300; ++step)
        edits.push_back(rig.editTask(step));
    for (int step = 0; step < 200; ++step) {
        ours.push_back(rig.editNote(step));
        plain.push_back(rig.plainNoteLoop());
    }
    std::printf("\nsaved filters over %d tasks and %d notes:\n", kFilterBenchTasks, kFilterBenchNotes);
    std::printf("  task edit to three task filters and the page: p50 %.2f ms, p99 %.2f ms (goal p99 <= 8.3 ms)\n",
                bench::percentile(edits, 0.5), bench::percentile(edits, 0.99));
    const double ratio = bench::percentile(ours, 0.5) / std::max(1e-9, bench::percentile(plain, 0.5));
    std::printf("  note edit, text filter: p50 %.2f ms beside the plain loop's %.2f ms: %.2fx (goal <= 0.5x)\n",
                bench::percentile(ours, 0.5), bench::percentile(plain, 0.5), ratio);
}

} // namespace
} // namespace korvella

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    korvella::registerBundledFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    korvella::printFilterSummary();
    return 0;
}
