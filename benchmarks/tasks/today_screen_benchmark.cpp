// The Today screen offscreen with 10,000 overdue and due-today tasks, beside the bare VirtualListView with
// 10,000 plain rows in the same run: (a) open to the first paint, (b) the p99 frame over 200 wheel steps, (c) a
// completion clicked on a row, the p99 of the frames from the click to the one in which its row has left the
// list, and that whole latency (which holds the row's own pause and collapse). Goals (release build): (a) under
// 100 ms and within 3x the bare list; (b) and (c) at most 8.3 ms (120 Hz) and within 2x the bare list's p99 wheel
// step. The container serves the screen only: a fake keyring and a scripted server.
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/completion_checkbox.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_row.h"
#include "features/tasks/today_screen.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/theme.h"
#include "support/bench_percentiles.h"
#include "support/fake_secure_store.h"
#include "support/task_fixtures.h"

#include <QApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace korvella {
namespace {

constexpr int kTasks = 10000;
constexpr int kCompletions = 40;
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
        // The server answers a completion with the task completed.
        for (const Task& t : makeTasks())
            byId.insert(t.id(), t);
        repo.transport->setHandler([this](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
            const QStringList parts = request.pathPart().split(QLatin1Char('/'), Qt::SkipEmptyParts);
            const QString id = parts.size() >= 2 ? parts[parts.size() - 2] : QString();
            if (parts.value(parts.size() - 1) == QLatin1String("complete") && byId.contains(id))
                co_return test::FakeTransport::answer(
                    200, Json{{"task", byId.value(id).copyWith({.completedAt = kNow}).toJson()}});
            co_return test::FakeTransport::answer(404, Json{{"error", "not found"}});
        });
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
        // From the second opening on the window is already shown, and a new child of a shown widget is not.
        screen->show();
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

    QHash<QString, Task> byId;
    test::TaskRepositoryRig repo;
    ManualClock clock{kNow};
    ProviderContainer container{tasksProvider.overrideWith([] { return std::make_shared<FixedTasks>(makeTasks()); }),
                                completedTasksProvider.overrideWith([] { return std::make_shared<NoCompleted>(); }),
                                taskClockProvider.overrideWithValue(&clock),
                                taskRepositoryProvider.overrideWithValue(repo.repository),
                                secureStorageProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>())};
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

double p99(const std::vector<double>& v) {
    return bench::percentile(v, 0.99);
}
double median(const std::vector<double>& v) {
    return bench::percentile(v, 0.5);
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

    // Completions clicked on rows on screen. Frames come at 120 Hz: each one runs what is due (timers, the
    // row's animations, the list's change) and repaints the list, as a wheel step's frame does; the sleep until
    // the next frame is not counted. A completion ends with the frame in which its row has left the list.
    std::vector<double> completionFrames, latencies;
    VirtualListView* list = rig.screen->list();
    list->scrollTo(48 * 2000);
    QCoreApplication::processEvents();
    constexpr auto kFrame = std::chrono::microseconds(8333);
    for (int i = 0; i < kCompletions; ++i) {
        const auto [first, last] = list->visibleRange();
        const TaskListItem* item = nullptr;
        int row = -1;
        for (int r = first + (last - first) / 2; r <= last && !item; ++r)
            if (const TaskListItem* it = rig.screen->model()->itemAt(r); it && it->kind == TaskListRowKind::task) {
                item = it;
                row = r;
            }
        QWidget* rowWidget = item ? list->widgetForRow(row) : nullptr;
        auto* checkbox = rowWidget ? rowWidget->findChild<TaskCompletionCheckbox*>() : nullptr;
        if (!checkbox)
            break;
        const QString key = item->key;
        const QPointF at = QRectF(checkbox->rect()).center();
        const auto t0 = Clock::now();
        auto next = t0;
        bool clicked = false;
        for (;;) {
            const auto f0 = Clock::now();
            if (!clicked) {
                QMouseEvent press(QEvent::MouseButtonPress, at, checkbox->mapToGlobal(at), Qt::LeftButton,
                                  Qt::LeftButton, {});
                QApplication::sendEvent(checkbox, &press);
                QMouseEvent release(QEvent::MouseButtonRelease, at, checkbox->mapToGlobal(at), Qt::LeftButton,
                                    Qt::NoButton, {});
                QApplication::sendEvent(checkbox, &release);
                clicked = true;
            }
            QCoreApplication::processEvents();
            list->viewport()->repaint();
            completionFrames.push_back(msSince(f0));
            if (rig.screen->model()->indexOfKey(key) < 0)
                break;
            if (msSince(t0) > 5000) {
                std::printf("a completed row stayed in the list for 5 s\n");
                break;
            }
            next += kFrame;
            std::this_thread::sleep_until(next);
        }
        latencies.push_back(msSince(t0));
        // Lets the completion's write and toast settle before the next click.
        for (int k = 0; k < 3; ++k)
            QCoreApplication::processEvents();
    }

    const double bareP99 = p99(bareSteps);
    std::printf("\n(a) open to first paint: Today %.2f ms, bare list %.2f ms, ratio %.2f (goal < 100 ms, < 3x)\n",
                median(openToday), median(openBare), median(openToday) / median(openBare));
    std::printf("(b) p99 frame over 200 wheel steps: Today %.2f ms, bare list %.2f ms, ratio %.2f (goal <= 8.3 ms, "
                "< 2x)\n",
                p99(todaySteps), bareP99, p99(todaySteps) / bareP99);
    std::printf("(c) p99 frame through a completion (click to the frame without the row): Today %.2f ms over %zu "
                "frames of %zu completions, bare list %.2f ms, ratio %.2f (goal <= 8.3 ms, < 2x)\n",
                p99(completionFrames), completionFrames.size(), latencies.size(), bareP99,
                p99(completionFrames) / bareP99);
    std::printf("    latency from the click to the frame without the row, including the row's %lld ms pause and its "
                "collapse animation: median %.2f ms, p99 %.2f ms\n",
                static_cast<long long>(TaskRow::kCompletionPause.count()), median(latencies), p99(latencies));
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
