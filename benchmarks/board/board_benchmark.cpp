// A project board offscreen: 20 sections of 200 cards (and 400) against 20 empty columns. The first frame is the
// board built over loaded state, laid out and painted; the drag is 5 s of a task held at 16 ms steps (a pointer
// move, one auto-scroll tick, one frame of animations, pending events and the repaint), the pointer resting near
// the right edge, sweeping back and resting near the left edge, so the row scrolls by itself most of the time.
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "data/repositories/section_repository.h"
#include "features/projects/board_view.h"
#include "features/projects/project_providers.h"
#include "features/projects/section_providers.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/theme.h"
#include "support/bench_percentiles.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace korvella;

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the fraction of a millisecond, which short steps need, and reads a steady clock, so a
// change of the system time cannot distort a measurement.
double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Stands in for the task notifier: build finishes at once with the list given at construction, so
// loading involves no storage or network and stays out of the figures.
class BenchBoardTasks final : public TasksNotifier {
public:
    explicit BenchBoardTasks(QList<Task> tasks)
        : m_tasks(std::move(tasks)) {}
    QCoro::Task<QList<Task>> build(Ref&) override { co_return m_tasks; }

private:
    QList<Task> m_tasks;
};

class BenchBoardSections final : public SectionRepository {
public:
    // The base gets null for its constructor argument, so this object is only good for
    // getSections, which is answered from m_sections.
    explicit BenchBoardSections(QList<Section> sections)
        : SectionRepository(nullptr)
        , m_sections(std::move(sections)) {}
    // Project id and cancel token are ignored: every caller gets the whole list, already complete.
    QCoro::Task<QList<Section>> getSections(QString, std::shared_ptr<CancelToken>) override { co_return m_sections; }

private:
    QList<Section> m_sections;
};

// The provider override keeps the address of this clock, so it has to outlive every container; a
// function-local static does. The fixed time also keeps due dates equally far from now in every
// run.
const ManualClock& benchClock() {
    static const ManualClock clock(DateTime::utc(2026, 3, 9, 10));
    return clock;
}

// Ids run from s0 and must match the sectionId that benchTasks writes, or the cards would belong
// to no column. Only the visible names count from 1.
QList<Section> benchSections(int count) {
    QList<Section> out;
    for (int i = 0; i < count; ++i) {
        Section::Fields f;
        f.id = QStringLiteral("s%1").arg(i);
        f.projectId = QStringLiteral("p");
        f.name = QStringLiteral("Section %1").arg(i + 1);
        f.sortOrder = i * 1000;
        f.createdAt = DateTime::utc(2026, 3, 1, 9);
        f.updatedAt = f.createdAt;
        out << Section(std::move(f));
    }
    return out;
}

// Makes sections x perSection tasks, so 20 and 200 give 4000. With perSection 0 the list is empty
// while benchSections still supplies the columns, which is the bare board used for comparison.
QList<Task> benchTasks(int sections, int perSection) {
    QList<Task> out;
    for (int s = 0; s < sections; ++s)
        for (int i = 0; i < perSection; ++i) {
            Task::Fields f;
            f.id = QStringLiteral("t%1_%2").arg(s).arg(i);
            f.title = QStringLiteral("Task %1 of section %2, with a title of some length").arg(i + 1).arg(s + 1);
            f.projectId = QStringLiteral("p");
            f.sectionId = QStringLiteral("s%1").arg(s);
            f.sortOrder = i * 1000;
            f.priority = i % 3 == 0 ? TaskPriority::high : TaskPriority::none;
            if (i % 4 == 0) {
                // Every fourth card is due between 9 and 13 March, on or after the day of
                // benchClock: i = 4 gives 9 + 4 = 13, i = 8 gives 9 + 3 = 12.
                f.dueDate = DateTime::utc(2026, 3, 9 + i % 5);
                f.hasDueTime = false;
            }
            f.createdAt = DateTime::utc(2026, 3, 1, 9);
            f.updatedAt = f.createdAt;
            out << Task(std::move(f));
        }
    return out;
}

// A container holding the project's sections and tasks, loaded, and a window to put the board in.
struct BenchBoardWorld {
    std::unique_ptr<QWidget> window;
    std::unique_ptr<ProviderContainer> container;
    // Declared after the container, so both subscriptions are destroyed before it.
    Subscription tasks;
    Subscription sections;
    // A child of the window, null until buildBoard runs. benchDrag dereferences it, so a board
    // must be built first.
    ProjectBoardView* board = nullptr;

    BenchBoardWorld(int sectionCount, int perSection) {
        const QList<Task> all = benchTasks(sectionCount, perSection);
        const QList<Section> sectionList = benchSections(sectionCount);
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        Theme::install(window.get(), Theme::light());
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            taskClockProvider.overrideWithValue(&benchClock()),
            tasksProvider.overrideWith([all] { return std::make_shared<BenchBoardTasks>(all); }),
            sectionRepositoryProvider.overrideWithValue(
                std::static_pointer_cast<SectionRepository>(std::make_shared<BenchBoardSections>(sectionList)))});
        setProviderScope(window.get(), *container);
        // Listening with empty callbacks starts both providers and holds them in use. Together
        // with settle below, this has the data loaded before buildBoard starts its clock.
        tasks = container->listen(tasksProvider, [](const auto&) {});
        sections = container->listen(projectSectionsProvider(QStringLiteral("p")), [](const auto&) {});
        window->show();
        settle();
    }
    // The widgets go first, while the container they refer to is still alive; member order alone
    // would destroy the container before the window.
    ~BenchBoardWorld() {
        delete board;
        window.reset();
    }
    // Handling events can give the container work, and flushing it can post new events, so the two
    // alternate. Four rounds is a fixed number, not a test that nothing is pending.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            container->flush();
        }
    }
    // The board built, laid out and painted once: the first frame.
    double buildBoard() {
        // The previous board is removed before the clock starts, so a repeated call times a full
        // build and not the teardown. On the first call this deletes null, which does nothing.
        delete board;
        const auto t0 = Clock::now();
        board = new ProjectBoardView(*container, QStringLiteral("p"), QStringLiteral("project_p"), window.get());
        board->setGeometry(window->rect());
        board->show();
        container->flush();
        QCoreApplication::processEvents();
        // repaint paints before it returns, so the painting falls inside the measured time.
        window->repaint();
        return msSince(t0);
    }
};

// Counts the paints the board's viewport takes, so a step is known to be one frame.
class BenchPaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on to the viewport. True would swallow the paint, and the steps
        // would be timed without their drawing.
        return false;
    }
};

// Overwritten by each benchDrag call, so it holds the figure of the latest run.
double benchPaintsPerStep = 0;

// 5 s of 16 ms steps while a task is dragged; each step's time.
std::vector<double> benchDrag(BenchBoardWorld& world) {
    ProjectBoardView* board = world.board;
    // Each run starts from the left end, wherever the last one stopped.
    board->scrollArea()->horizontalScrollBar()->setValue(0);
    QWidget* viewport = board->scrollArea()->viewport();
    Task::Fields f;
    // This id is in none of the lists from benchTasks, so the dragged task matches no card on the
    // board.
    f.id = QStringLiteral("dragged");
    f.title = QStringLiteral("Dragged");
    f.projectId = QStringLiteral("p");
    f.createdAt = DateTime::utc(2026, 3, 1, 9);
    f.updatedAt = f.createdAt;
    const Task task(std::move(f));
    DragSession* drag = DragController::of(board)->start(board, DragPayload::of(task), QPixmap(260, 48),
                                                         viewport->mapToGlobal(QPoint(600, 300)));
    // The drag is announced to the providers and settled before the loop, so the cost of starting
    // it is not counted in the first step.
    world.container->read(boardDragProvider.notifier()).setState(BoardDragState{task, std::nullopt});
    world.settle();
    // Integer division gives 312 steps: 120 at the right edge, 80 sweeping, 80 at the left edge
    // and the last 32 in the middle.
    constexpr int steps = 5000 / 16;
    const int v = viewport->width();
    BenchPaintCounter counter;
    viewport->installEventFilter(&counter);
    std::vector<double> out;
    out.reserve(steps);
    for (int i = 0; i < steps; ++i) {
        // Rest near the right edge, sweep back over the columns, rest near the left edge, then the middle.
        int x;
        // For a viewport 1280 wide, x is 1268 up to step 120, 640 at step 160 and 28 at step 199,
        // then rests at 12.
        if (i < 120)
            x = v - 12;
        else if (i < 200)
            x = v - 12 - (i - 120) * (v - 24) / 80;
        else if (i < 280)
            x = 12;
        else
            x = v / 2;
        const auto t0 = Clock::now();
        // y climbs by 4 from 260 to 416 and starts over every 40 steps, so the pointer moves even
        // while x rests.
        drag->moveTo(viewport->mapToGlobal(QPoint(x, 260 + (i % 40) * 4)));
        board->autoScrollTick();
        FrameScheduler::instance().advance(std::chrono::milliseconds(16));
        // One frame: what the step changed and the whole viewport painted once, as the window's next paint
        // would do it.
        viewport->update();
        // update only requests a paint; it is delivered here, merged with what the step itself
        // requested, and so before the time is taken.
        QCoreApplication::processEvents();
        out.push_back(msSince(t0));
    }
    // Worked out before the drag is cancelled, so the paints of the clean-up do not count. A value
    // of 1 means one frame per step.
    benchPaintsPerStep = double(counter.paints) / steps;
    viewport->removeEventFilter(&counter);
    drag->cancel();
    // Clears the drag state and settles, so the next run on this board starts with no drag in
    // progress.
    world.container->read(boardDragProvider.notifier()).setState({});
    world.settle();
    return out;
}

// The argument is the number of cards per section. One world serves all iterations, and the
// reported frames come from buildBoard's own clock, which leaves out deleting the old board.
void BM_BoardFirstFrame(benchmark::State& state) {
    BenchBoardWorld world(20, int(state.range(0)));
    std::vector<double> frames;
    for (auto _ : state)
        frames.push_back(world.buildBoard());
    bench::reportPercentiles(state, "first_frame", frames);
}
BENCHMARK(BM_BoardFirstFrame)->Arg(0)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BoardDragWithAutoScroll(benchmark::State& state) {
    BenchBoardWorld full(20, 200);
    BenchBoardWorld empty(20, 0);
    full.buildBoard();
    empty.buildBoard();
    std::vector<double> fullSteps, emptySteps;
    for (auto _ : state) {
        // Full and empty boards are dragged in turn within each iteration, so both series meet
        // similar machine conditions.
        const auto a = benchDrag(full);
        const auto b = benchDrag(empty);
        fullSteps.insert(fullSteps.end(), a.begin(), a.end());
        emptySteps.insert(emptySteps.end(), b.begin(), b.end());
    }
    bench::reportBeside(state, "cards_20x200", fullSteps, "empty_20", emptySteps);
    // benchDrag resets the scroll position only at its start, so this is where the last drag left
    // the row.
    state.counters["scrolled_to"] = full.board->scrollArea()->horizontalScrollBar()->value();
}
BENCHMARK(BM_BoardDragWithAutoScroll)->Unit(benchmark::kMillisecond)->Iterations(2);

void printBoardSummary() {
    BenchBoardWorld w200(20, 200);
    BenchBoardWorld w400(20, 400);
    BenchBoardWorld w0(20, 0);
    std::vector<double> f200, f400, d200, d0;
    for (int round = 0; round < 5; ++round) {
        f200.push_back(w200.buildBoard());
        f400.push_back(w400.buildBoard());
    }
    // Built once and untimed: this world only serves the drag, which needs a board.
    w0.buildBoard();
    for (int round = 0; round < 2; ++round) {
        const auto a = benchDrag(w200);
        const auto b = benchDrag(w0);
        d200.insert(d200.end(), a.begin(), a.end());
        d0.insert(d0.end(), b.begin(), b.end());
    }
    const double p50f200 = bench::percentile(f200, 0.5);
    const double p50f400 = bench::percentile(f400, 0.5);
    std::printf("\nfirst frame (median of 5): 20 x 200 %.1f ms, 20 x 400 %.1f ms (ratio %.2f; goal: within 1.3)\n",
                p50f200, p50f400, p50f400 / p50f200);
    std::printf("drag steps over 5 s with auto-scroll, 20 x 200: p50 %.2f ms, p99 %.2f ms (goal: 8 and 16)\n",
                bench::percentile(d200, 0.5), bench::percentile(d200, 0.99));
    std::printf("the same drag over 20 empty columns:         p50 %.2f ms, p99 %.2f ms\n", bench::percentile(d0, 0.5),
                bench::percentile(d0, 0.99));
    std::printf("paints of the viewport per step: %.2f\n", benchPaintsPerStep);
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerBundledFonts();
    // Animations now move only when benchDrag advances them, by exactly 16 ms a step however long
    // the step really took.
    FrameScheduler::instance().setManualTime(true);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    printBoardSummary();
    return 0;
}
