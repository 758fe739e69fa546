// The Today screen offscreen with 10,000 overdue and due-today tasks, beside the bare VirtualListView with
// 10,000 plain rows in the same run: (a) open to the first paint, (b) the p99 frame over 200 wheel steps, (c) a
// completion to the frame in which its row has left the list. Goals (release build): (a) under 100 ms and
// within 3x the bare list; (b) and (c) at most 8.3 ms (120 Hz) and within 2x the bare list's p99 wheel step.
#include "core/state/provider_container.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/today_screen.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/theme.h"

#include <QApplication>
#include <QPainter>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace korvella {
namespace {

constexpr int kTasks = 10000;
const DateTime kNow = DateTime::utc(2026, 3, 9, 12);

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Half overdue (spread over the last 30 days), half due today.
QList<Task> makeTasks() {
    QList<Task> tasks;
    tasks.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i) {
        Task::Fields f;
        f.id = QStringLiteral("task-%1").arg(i);
        f.title = QStringLiteral("Task number %1 with a title of ordinary length").arg(i);
        f.sortOrder = i;
        f.priority = TaskPriority(i % 4);
        f.createdAt = DateTime::utc(2026, 1, 1);
        f.updatedAt = f.createdAt;
        f.dueDate = i % 2 ? DateTime::utc(2026, 3, 9) : DateTime::utc(2026, 3, 8 - i % 30);
        tasks.append(Task(std::move(f)));
    }
    return tasks;
}

class FixedTasks : public TasksNotifier {
public:
    explicit FixedTasks(QList<Task> tasks)
        : m_tasks(std::move(tasks)) {}
    QCoro::Task<QList<Task>> build(Ref&) override { co_return m_tasks; }

private:
    QList<Task> m_tasks;
};

class NoCompleted : public CompletedTasks {
public:
    QCoro::Task<QList<Task>> build(Ref&) override { co_return QList<Task>{}; }
};

struct TodayRig {
    TodayRig() {
        window.resize(480, 800);
        Theme::install(&window, Theme::light());
        // The lists are loaded before the screen opens, as at start-up.
        keep = container.listen(tasksProvider, [](const auto&) {});
        keepDone = container.listen(completedTasksProvider, [](const auto&) {});
        while (!container.read(tasksProvider).hasValue())
            QCoreApplication::processEvents();
    }
    void open() {
        screen = new TodayScreen(container, nullptr, &window);
        screen->setGeometry(window.rect());
        window.show();
        while (screen->bodyState() != ListScreenFrame::BodyState::data || screen->model()->rowCount() == 0)
            QCoreApplication::processEvents();
        window.repaint();
    }
    void close() {
        delete screen;
        screen = nullptr;
        QCoreApplication::processEvents();
    }

    ManualClock clock{kNow};
    ProviderContainer container{tasksProvider.overrideWith([] { return std::make_shared<FixedTasks>(makeTasks()); }),
                                completedTasksProvider.overrideWith([] { return std::make_shared<NoCompleted>(); }),
                                taskClockProvider.overrideWithValue(&clock)};
    Subscription keep;
    Subscription keepDone;
    QWidget window;
    TodayScreen* screen = nullptr;
};

// The bare list: 10,000 painted rows of a fixed height.
class PlainRow : public QWidget {
public:
    using QWidget::QWidget;
    int row = 0;
    QSize sizeHint() const override { return {300, 48}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawEllipse(QRect(20, 14, 20, 20));
        p.drawText(rect().adjusted(52, 0, 0, 0), Qt::AlignVCenter, QString::number(row));
    }
};
class PlainModel : public VirtualListModel {
public:
    int rowCount() const override { return kTasks; }
    QWidget* createRow(int, QWidget* parent) override { return new PlainRow(parent); }
    void bindRow(QWidget* w, int row) override {
        static_cast<PlainRow*>(w)->row = row;
        w->update();
    }
};
struct BareRig {
    void open() {
        window = std::make_unique<QWidget>();
        window->resize(480, 800);
        Theme::install(window.get(), Theme::light());
        model = std::make_unique<PlainModel>();
        list = new VirtualListView(window.get());
        list->setGeometry(window->rect());
        list->setModel(model.get());
        window->show();
        QCoreApplication::processEvents();
        window->repaint();
    }
    std::unique_ptr<QWidget> window;
    std::unique_ptr<PlainModel> model;
    VirtualListView* list = nullptr;
};

double wheelStep(VirtualListView* list) {
    const auto t0 = Clock::now();
    QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(list->viewport(), &wheel);
    list->viewport()->repaint();
    return msSince(t0);
}

double p99(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
}
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<double> scrollSteps(VirtualListView* list) {
    list->setSmoothScrolling(false);
    list->scrollTo(0);
    std::vector<double> steps;
    for (int i = 0; i < 200; ++i)
        steps.push_back(wheelStep(list));
    return steps;
}

void BM_OpenToday(benchmark::State& state) {
    TodayRig rig;
    for (auto _ : state) {
        rig.open();
        state.PauseTiming();
        rig.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToday)->Unit(benchmark::kMillisecond);

void BM_OpenBareList(benchmark::State& state) {
    for (auto _ : state) {
        BareRig rig;
        rig.open();
        state.PauseTiming();
        rig = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenBareList)->Unit(benchmark::kMillisecond);

// Side by side, interleaved, so a busy machine slows both alike.
void printSummary() {
    std::vector<double> openToday, openBare;
    TodayRig rig;
    for (int i = 0; i < 21; ++i) {
        auto t0 = Clock::now();
        rig.open();
        openToday.push_back(msSince(t0));
        rig.close();
        t0 = Clock::now();
        BareRig bare;
        bare.open();
        openBare.push_back(msSince(t0));
    }

    rig.open();
    BareRig bare;
    bare.open();
    std::vector<double> todaySteps, bareSteps;
    for (int round = 0; round < 5; ++round) {
        auto a = scrollSteps(rig.screen->list());
        todaySteps.insert(todaySteps.end(), a.begin(), a.end());
        auto b = scrollSteps(bare.list);
        bareSteps.insert(bareSteps.end(), b.begin(), b.end());
    }

    // Completions of rows on screen: the active list loses the task, the completed list gains it, and the frame
    // after shows the list without it.
    std::vector<double> completions;
    auto& active = rig.container.read(tasksProvider.notifier());
    auto& done = rig.container.read(completedTasksProvider.notifier());
    VirtualListView* list = rig.screen->list();
    list->scrollTo(48 * 2000);
    QCoreApplication::processEvents();
    for (int i = 0; i < 200; ++i) {
        const auto [first, last] = list->visibleRange();
        const TaskListItem* item = nullptr;
        for (int r = first + (last - first) / 2; r <= last && !item; ++r)
            if (const TaskListItem* it = rig.screen->model()->itemAt(r); it && it->kind == TaskListRowKind::task)
                item = it;
        if (!item)
            break;
        const Task task = *item->task;
        const QString key = item->key;
        const auto t0 = Clock::now();
        active.removeById(task.id());
        done.prepend(task.copyWith({.completedAt = kNow}));
        while (rig.screen->model()->indexOfKey(key) >= 0)
            QCoreApplication::processEvents();
        list->viewport()->repaint();
        completions.push_back(msSince(t0));
    }

    const double bareP99 = p99(bareSteps);
    std::printf("\n(a) open to first paint: Today %.2f ms, bare list %.2f ms, ratio %.2f (goal < 100 ms, < 3x)\n",
                median(openToday), median(openBare), median(openToday) / median(openBare));
    std::printf("(b) p99 frame over 200 wheel steps: Today %.2f ms, bare list %.2f ms, ratio %.2f (goal <= 8.3 ms, "
                "< 2x)\n",
                p99(todaySteps), bareP99, p99(todaySteps) / bareP99);
    std::printf("(c) completion to the frame without the row: p99 %.2f ms, median %.2f ms over %zu, ratio to the bare "
                "p99 step %.2f (goal <= 8.3 ms, < 2x)\n",
                p99(completions), median(completions), completions.size(), p99(completions) / bareP99);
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
    korvella::printSummary();
    return 0;
}
