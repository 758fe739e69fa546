// The Looking Back history offscreen over 500 memories, beside a bare VirtualListView with the same number of rows
// at the same heights in the same run: the time of each of 200 wheel steps (the step and the paint of the rows it
// brings in), p50 and p99. Goal (release build): p99 at most 8.3 ms. The history is loaded before the steps start.
#include "core/state/provider_container.h"
#include "data/repositories/memory_repository.h"
#include "features/memories/memories_history_screen.h"
#include "features/memories/memory_providers.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/theme.h"
#include "support/bench_percentiles.h"

#include <QApplication>
#include <QPainter>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace korvella {
namespace {

constexpr int kMemories = 500;
constexpr int kWheelSteps = 200;

using Clock = std::chrono::steady_clock;
double msSinceHistory(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Memories as years of use leave them: two a week, a third with further items of the day, some rated.
QList<Memory> makeMemories(int count) {
    QList<Memory> memories;
    memories.reserve(count);
    const Date newest = Date::fromYmd(2026, 3, 5);
    for (int i = 0; i < count; ++i) {
        const Date day = newest.addDays(-i * 3 - i % 2);
        const auto item = [i](int n, const char* type) {
            return MemorySourceItem(
                {.entityType = QString::fromLatin1(type),
                 .entityId = QStringLiteral("item-%1-%2").arg(i).arg(n),
                 .title = QStringLiteral("A past item number %1 with a title of ordinary length").arg(i),
                 .snippet = QStringLiteral("What it said back then, long enough for two lines of "
                                           "the row's snippet when the card is narrow."),
                 .occurredAt = DateTime::utc(2025, 3, 5, 9, 30)});
        };
        QList<MemorySourceItem> more;
        if (i % 3 == 0)
            more = {item(1, "task"), item(2, "goal")};
        std::optional<MemoryFeedback> feedback;
        if (i % 5 == 0)
            feedback = MemoryFeedback({.value = MemoryFeedbackValue::positive});
        memories.append(Memory({.id = QStringLiteral("memory-%1").arg(i),
                                .localDate = day.toString(),
                                .tier = i % 2 ? MemoryTier::onThisDay : MemoryTier::monthsAgo,
                                .yearsAgo = 1 + i % 4,
                                .monthsAgo = 6,
                                .headline = QStringLiteral("A year ago you wrote about the garden, memory %1").arg(i),
                                .body = QStringLiteral("You mapped out the beds and ordered the first seeds."),
                                .tone = QStringLiteral("warm"),
                                .hero = item(0, "note"),
                                .more = more,
                                .feedback = feedback}));
    }
    return memories;
}

// The whole history in one page.
class FixedHistoryRepository : public MemoryRepository {
public:
    FixedHistoryRepository()
        : MemoryRepository(nullptr)
        , m_memories(makeMemories(kMemories)) {}
    QCoro::Task<MemoryHistoryResponse> getHistory(std::optional<QString>, std::shared_ptr<CancelToken>) override {
        MemoryHistoryResponse page({.memories = m_memories});
        co_return page;
    }

private:
    QList<Memory> m_memories;
};

struct HistoryRig {
    HistoryRig()
        : container({memoryRepositoryProvider.overrideWithValue(
                         std::shared_ptr<MemoryRepository>(std::make_shared<FixedHistoryRepository>())),
                     memoryCrashReportProvider.overrideWithValue(
                         MemoryCrashReport([](std::exception_ptr, const QString&) {}))}) {
        window.resize(720, 900);
        Theme::install(&window, Theme::light());
        setProviderScope(&window, container);
        screen = new MemoriesHistoryScreen(container, nullptr, &window);
        screen->setGeometry(window.rect());
        window.show();
        while (screen->bodyState() != MemoriesHistoryScreen::BodyState::list)
            QCoreApplication::processEvents();
        window.repaint();
    }
    ProviderContainer container;
    QWidget window;
    MemoriesHistoryScreen* screen = nullptr;
};

// The bare list: painted rows of the given heights.
class PlainHistoryBenchRow : public QWidget {
public:
    using QWidget::QWidget;
    int row = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawText(rect().adjusted(20, 0, 0, 0), Qt::AlignVCenter, QString::number(row));
    }
};
class PlainHistoryBenchModel : public VirtualListModel {
public:
    explicit PlainHistoryBenchModel(std::vector<int> heights)
        : m_heights(std::move(heights)) {}
    int rowCount() const override { return int(m_heights.size()); }
    QWidget* createRow(int, QWidget* parent) override { return new PlainHistoryBenchRow(parent); }
    void bindRow(QWidget* w, int row) override {
        static_cast<PlainHistoryBenchRow*>(w)->row = row;
        w->update();
    }
    std::optional<int> rowHeight(int row, int) const override { return m_heights[size_t(row)]; }

private:
    std::vector<int> m_heights;
};
struct BareHistoryRig {
    explicit BareHistoryRig(std::vector<int> heights)
        : model(std::move(heights)) {
        window.resize(720, 900);
        Theme::install(&window, Theme::light());
        list = new VirtualListView(&window);
        list->setGeometry(window.rect());
        list->setModel(&model);
        window.show();
        QCoreApplication::processEvents();
        window.repaint();
    }
    PlainHistoryBenchModel model;
    QWidget window;
    VirtualListView* list = nullptr;
};

double historyWheelStep(VirtualListView* list) {
    const auto t0 = Clock::now();
    QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(list->viewport(), &wheel);
    list->viewport()->repaint();
    return msSinceHistory(t0);
}

std::vector<double> historyScrollSteps(VirtualListView* list) {
    list->setSmoothScrolling(false);
    list->scrollTo(0);
    QCoreApplication::processEvents();
    std::vector<double> steps;
    for (int i = 0; i < kWheelSteps; ++i)
        steps.push_back(historyWheelStep(list));
    return steps;
}

// The screen's row heights once a first pass measured the rows it went over.
std::vector<int> measuredHeights(MemoriesHistoryScreen* screen) {
    historyScrollSteps(screen->list());
    std::vector<int> heights;
    for (int row = 0; row < screen->model()->rowCount(); ++row)
        heights.push_back(screen->list()->rowRect(row).height());
    return heights;
}

void BM_HistoryWheelStepsBesideTheBareList(benchmark::State& state) {
    HistoryRig rig;
    BareHistoryRig bare(measuredHeights(rig.screen));
    std::vector<double> history, plain;
    for (auto _ : state) {
        const std::vector<double> a = historyScrollSteps(rig.screen->list());
        history.insert(history.end(), a.begin(), a.end());
        const std::vector<double> b = historyScrollSteps(bare.list);
        plain.insert(plain.end(), b.begin(), b.end());
    }
    bench::reportBeside(state, "history_step", history, "bare_list_step", plain);
}
BENCHMARK(BM_HistoryWheelStepsBesideTheBareList)->Iterations(5)->Unit(benchmark::kMillisecond);

void printHistorySummary() {
    HistoryRig rig;
    BareHistoryRig bare(measuredHeights(rig.screen));
    std::vector<double> history, plain;
    for (int round = 0; round < 5; ++round) {
        const std::vector<double> a = historyScrollSteps(rig.screen->list());
        history.insert(history.end(), a.begin(), a.end());
        const std::vector<double> b = historyScrollSteps(bare.list);
        plain.insert(plain.end(), b.begin(), b.end());
    }
    std::printf("\nper wheel step over %d steps x 5, %d memories (%d rows): history p50 %.2f ms, p99 %.2f ms; bare "
                "list p50 %.2f ms, p99 %.2f ms (goal p99 <= 8.3 ms)\n",
                kWheelSteps, kMemories, rig.screen->model()->rowCount(), bench::percentile(history, 0.5),
                bench::percentile(history, 0.99), bench::percentile(plain, 0.5), bench::percentile(plain, 0.99));
    std::printf("    row widgets in existence after scrolling: %d\n", rig.screen->list()->rowWidgetCount());
    std::vector<double> paints;
    for (int i = 0; i < 100; ++i) {
        const auto t0 = Clock::now();
        rig.screen->list()->viewport()->repaint();
        paints.push_back(msSinceHistory(t0));
    }
    std::printf("    a repaint of the history without a step: p50 %.2f ms\n", bench::percentile(paints, 0.5));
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
    korvella::printHistorySummary();
    return 0;
}
