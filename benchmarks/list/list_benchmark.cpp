// The virtualised list at 10,000 and 100,000 rows of list-row height, offscreen: building the view and
// scrolling 200 wheel steps. Reported side by side in one run: build time per size and their ratio, p99 time
// per scroll step, and resident memory above an empty window.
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace korvella;

namespace {

// A painted row like the app's list rows: an icon box and a title.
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

class BenchModel : public VirtualListModel {
public:
    explicit BenchModel(int n)
        : m_n(n) {}
    int rowCount() const override { return m_n; }
    QWidget* createRow(int, QWidget* parent) override { return new BenchRow(parent); }
    void bindRow(QWidget* w, int row) override {
        static_cast<BenchRow*>(w)->row = row;
        w->update();
    }

private:
    int m_n;
};

double rssMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
        std::getline(status, key);
    }
    return 0;
}

struct Built {
    std::unique_ptr<QWidget> window;
    VirtualListView* list = nullptr;
    std::unique_ptr<BenchModel> model;
};

Built build(int rows) {
    Built b;
    b.window = std::make_unique<QWidget>();
    b.window->resize(480, 800);
    Theme::install(b.window.get(), Theme::light());
    b.model = std::make_unique<BenchModel>(rows);
    b.list = new VirtualListView(b.window.get());
    b.list->setSmoothScrolling(false);
    b.list->setGeometry(b.window->rect());
    b.list->setModel(b.model.get());
    b.window->show();
    QCoreApplication::processEvents();
    return b;
}

void wheelStep(VirtualListView* list) {
    QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(list->viewport(), &wheel);
    list->viewport()->repaint(); // the step includes painting the rows that came into view
}

void BM_BuildList(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        Built b = build(rows);
        benchmark::DoNotOptimize(b.list->rowWidgetCount());
        state.PauseTiming();
        b = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ScrollList200Steps(benchmark::State& state) {
    const int rows = int(state.range(0));
    Built b = build(rows);
    std::vector<double> steps;
    for (auto _ : state) {
        b.list->scrollTo(0);
        for (int i = 0; i < 200; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            wheelStep(b.list);
            steps.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    state.counters["p99_step_ms"] = bench::percentile(steps, 0.99);
    state.counters["row_widgets"] = b.list->rowWidgetCount();
}
BENCHMARK(BM_ScrollList200Steps)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The figures the goals are stated in, measured side by side.
void printSummary() {
    // Interleaved runs and CPU time, so a busy machine shifts both sizes alike.
    auto cpuMs = [] { return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC; };
    std::vector<double> runs10, runs100;
    for (int i = 0; i < 41; ++i) {
        for (int rows : {10000, 100000}) {
            const double t0 = cpuMs();
            Built b = build(rows);
            (rows == 10000 ? runs10 : runs100).push_back(cpuMs() - t0);
        }
    }
    std::sort(runs10.begin(), runs10.end());
    std::sort(runs100.begin(), runs100.end());
    const double b10 = runs10[runs10.size() / 2];
    const double b100 = runs100[runs100.size() / 2];

    QWidget empty;
    empty.resize(480, 800);
    empty.show();
    QCoreApplication::processEvents();
    const double before = rssMegabytes();
    Built big = build(100000);
    for (int i = 0; i < 200; ++i)
        wheelStep(big.list);
    const double after = rssMegabytes();

    std::printf("\nbuild 10k: %.2f ms CPU, build 100k: %.2f ms CPU, ratio 100k/10k: %.2f (goal < 1.5)\n", b10, b100,
                b100 / b10);
    std::printf("memory above an empty window at 100k rows: %.1f MB (goal < 30 MB)\n", after - before);
    std::printf("p99 per scroll step: see p99_step_ms above (goal <= 8 ms)\n");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerBundledFonts();
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    printSummary();
    return 0;
}
