// A task dragged over a long manually sorted list, offscreen: rows with a drop zone between each two, the pointer
// sweeping over them while the zones under it open and close frame by frame. Each step is a pointer move, one
// 16 ms frame of the zones' animations and the repaint. Reported side by side in one run: p99 per step at 1,000
// and 10,000 rows (a drag must cost the same however long the list is) and the bare list's p99 per wheel step.
#include "core/state/provider_container.h"
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/drag/dragged_task.h"
#include "shared/components/drag/optimistic_drag_target.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/theme.h"
#include "shared/components/theme/theme_metrics.h"
#include "support/bench_percentiles.h"

#include <QApplication>
#include <QPainter>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace korvella;

namespace {

class BenchRow : public QWidget {
public:
    using QWidget::QWidget;
    int row = 0;
    QSize sizeHint() const override { return {300, int(tokens::size.listRowHeight)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(16, 14, 20, 20), Qt::gray);
        p.drawText(rect().adjusted(48, 0, 0, 0), Qt::AlignVCenter, QString::number(row));
    }
};

// `tasks` rows; with zones, zone i before row i and a last zone after the last row.
class BenchModel : public VirtualListModel {
public:
    BenchModel(ProviderContainer* container, int tasks)
        : m_container(container)
        , m_tasks(tasks) {}
    int rowCount() const override { return m_container ? 2 * m_tasks + 1 : m_tasks; }
    int rowKind(int row) const override { return m_container ? row % 2 : 1; }
    QWidget* createRow(int kind, QWidget* parent) override {
        if (kind == 0)
            return new OptimisticDragTarget(*m_container, 0, {}, parent);
        return new BenchRow(parent);
    }
    void bindRow(QWidget* w, int row) override {
        if (auto* zone = qobject_cast<OptimisticDragTarget*>(w))
            zone->setIndex(row / 2);
        else
            static_cast<BenchRow*>(w)->row = m_container ? row / 2 : row;
        w->update();
    }

private:
    ProviderContainer* m_container;
    int m_tasks;
};

struct Built {
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    VirtualListView* list = nullptr;
    std::unique_ptr<BenchModel> model;
};

Built build(int tasks, bool zones) {
    Built b;
    b.container = std::make_unique<ProviderContainer>();
    b.window = std::make_unique<QWidget>();
    b.window->resize(480, 800);
    Theme::install(b.window.get(), Theme::light());
    b.model = std::make_unique<BenchModel>(zones ? b.container.get() : nullptr, tasks);
    b.list = new VirtualListView(b.window.get());
    b.list->setSmoothScrolling(false);
    b.list->setGeometry(b.window->rect());
    b.list->setModel(b.model.get());
    b.window->show();
    QCoreApplication::processEvents();
    return b;
}

Task draggedTask() {
    Task::Fields f;
    f.id = QStringLiteral("dragged");
    f.title = QStringLiteral("Dragged");
    f.createdAt = DateTime::utc(2026, 1, 1, 9);
    f.updatedAt = DateTime::utc(2026, 1, 1, 9);
    return Task(std::move(f));
}

double p99(const std::vector<double>& samples) {
    return bench::percentile(samples, 0.99);
}

// 200 steps of a pointer sweeping down and up the middle of the list, a frame each; `overZone` counts the steps
// that ended over an open or opening zone.
std::vector<double> dragSweep(Built& b, int* overZone = nullptr) {
    const Task task = draggedTask();
    QWidget* viewport = b.list->viewport();
    b.container->read(draggedTaskProvider.notifier()).setState(task);
    DragSession* drag = DragController::of(b.list)->start(b.list, DragPayload::of(task), QPixmap(40, 20),
                                                          viewport->mapToGlobal(QPoint(200, 100)));
    b.container->flush();
    std::vector<double> steps;
    for (int i = 0; i < 200; ++i) {
        const int phase = i % 100;
        const int y = 100 + 6 * (phase < 50 ? phase : 100 - phase);
        const auto t0 = std::chrono::steady_clock::now();
        drag->moveTo(viewport->mapToGlobal(QPoint(200, y)));
        FrameScheduler::instance().advance(std::chrono::milliseconds(16));
        viewport->repaint();
        steps.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (overZone && drag->hoveredWidget())
            ++*overZone;
    }
    drag->cancel();
    b.container->read(draggedTaskProvider.notifier()).setState(std::nullopt);
    b.container->flush();
    QCoreApplication::processEvents();
    return steps;
}

std::vector<double> wheelSweep(Built& b) {
    std::vector<double> steps;
    b.list->scrollTo(0);
    for (int i = 0; i < 200; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), {}, QPoint(0, i < 100 ? -120 : 120), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(b.list->viewport(), &wheel);
        b.list->viewport()->repaint();
        steps.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return steps;
}

void BM_DragSweep200Steps(benchmark::State& state) {
    Built b = build(int(state.range(0)), true);
    std::vector<double> all;
    int overZone = 0;
    for (auto _ : state) {
        const std::vector<double> steps = dragSweep(b, &overZone);
        all.insert(all.end(), steps.begin(), steps.end());
    }
    state.counters["p99_step_ms"] = p99(all);
    state.counters["row_widgets"] = b.list->rowWidgetCount();
    state.counters["steps_over_zone"] = double(overZone) / double(state.iterations());
}
BENCHMARK(BM_DragSweep200Steps)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void printSummary() {
    // Interleaved rounds, so a busy machine shifts every figure alike.
    Built small = build(1000, true);
    Built large = build(10000, true);
    Built bare = build(10000, false);
    std::vector<double> s, l, w;
    for (int round = 0; round < 10; ++round) {
        const auto a = dragSweep(small);
        const auto c = dragSweep(large);
        const auto d = wheelSweep(bare);
        s.insert(s.end(), a.begin(), a.end());
        l.insert(l.end(), c.begin(), c.end());
        w.insert(w.end(), d.begin(), d.end());
    }
    std::printf(
        "\np99 per drag step: 1,000 rows %.3f ms, 10,000 rows %.3f ms (ratio %.2f; goal: about 1, as a drag costs the "
        "same however long the list)\n",
        p99(s), p99(l), p99(l) / p99(s));
    std::printf("p99 per wheel step of the bare 10,000-row list: %.3f ms; drag step / wheel step: %.2f\n", p99(w),
                p99(l) / p99(w));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerBundledFonts();
    FrameScheduler::instance().setManualTime(true);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    printSummary();
    return 0;
}
