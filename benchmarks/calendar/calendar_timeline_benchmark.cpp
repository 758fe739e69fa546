// A 7-day timeline offscreen with 300 items (200 timed events, many overlapping, and 100 tasks: blocks, markers and
// all-day ones), beside the same timeline empty in the same run: the time of each wheel step through the whole
// day and back (the step and the paint it causes), p50 and p99. Goal: p99 under 8 ms per frame.
#include "features/calendar/calendar_timeline.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/theme.h"
#include "support/bench_percentiles.h"
#include "ui/calendar/calendar_view_rig.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace korvella {
namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr int kTimelineWheelSteps = 60;
const Date kBenchStart = Date::fromYmd(2026, 3, 9);

double msSince(SteadyClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

std::string benchIso(Date day, int minutes) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00Z", int(day.year()), day.month(), day.day(),
                  minutes / 60, minutes % 60);
    return text;
}

// Events across the week at working hours, in clusters that overlap, in several calendar colours.
void fillWeek(test::CalendarViewRig& rig) {
    const char* colors[] = {"#4285F4", "#7A8560", "#D99C3B", "#9C27B0", "#3E5766"};
    for (int i = 0; i < 200; ++i) {
        const Date day = kBenchStart.addDays(i % 7);
        const int start = 7 * 60 + (i * 37) % (12 * 60);
        const int length = 15 + (i * 13) % 120;
        const std::string id = "e" + std::to_string(i);
        const std::string title = "Meeting number " + std::to_string(i) + " about the plans";
        rig.events.append(test::calendarTimedEvent(id.c_str(), title.c_str(), benchIso(day, start).c_str(),
                                                   benchIso(day, start + length).c_str(), colors[i % 5]));
    }
    for (int i = 0; i < 100; ++i) {
        const Date day = kBenchStart.addDays(i % 7);
        const std::string id = "t" + std::to_string(i);
        const std::string title = "Task number " + std::to_string(i);
        const DateTime due = DateTime::utc(day.year(), day.month(), day.day(), 6 + (i * 5) % 14, (i * 15) % 60);
        const auto priority = TaskPriority(i % 4);
        if (i % 10 == 0)
            rig.tasks.append(test::calendarTask(id.c_str(), title.c_str(), DateTime::utcMidnight(day), false));
        else if (i % 3 == 0)
            rig.tasks.append(test::calendarTask(id.c_str(), title.c_str(), due, true, std::nullopt, priority));
        else
            rig.tasks.append(test::calendarTask(id.c_str(), title.c_str(), due, true, 30 + (i * 7) % 90, priority));
    }
}

test::CalendarRigOptions benchOptions() {
    test::CalendarRigOptions options;
    options.machineZone = QByteArrayLiteral("UTC");
    options.userZone = QStringLiteral("UTC");
    options.today = Date::fromYmd(2026, 3, 11);
    return options;
}

struct TimelineRig {
    explicit TimelineRig(bool filled)
        : rig(benchOptions()) {
        if (filled)
            fillWeek(rig);
        rig.start();
        window.resize(1100, 900);
        Theme::install(&window, Theme::light());
        setProviderScope(&window, *rig.container);
        grid = new TimelineGrid(*rig.container, kBenchStart, 7, {}, &window);
        grid->setGeometry(window.rect());
        window.show();
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            rig.container->flush();
        }
        window.repaint();
    }
    test::CalendarViewRig rig;
    QWidget window;
    TimelineGrid* grid = nullptr;
};

// One wheel step and its frame: the scroll and the repaint of the whole visible part of the day (the frame at its
// dearest; the offscreen platform would defer the scroll area's own update to a timer).
double timelineWheelStep(TimelineGrid* grid, int delta) {
    const auto t0 = SteadyClock::now();
    QWheelEvent wheel(QPointF(300, 300), QPointF(300, 300), {}, QPoint(0, delta), Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(grid->scrollArea()->viewport(), &wheel);
    grid->scrollArea()->viewport()->repaint();
    return msSince(t0);
}

// Down through the day and back up to the top.
std::vector<double> timelineScroll(TimelineGrid* grid) {
    grid->scrollArea()->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    std::vector<double> steps;
    for (int i = 0; i < kTimelineWheelSteps; ++i)
        steps.push_back(timelineWheelStep(grid, i < kTimelineWheelSteps / 2 ? -120 : 120));
    return steps;
}

void BM_TimelineWheelStepsBesideTheEmptyTimeline(benchmark::State& state) {
    TimelineRig full(true);
    TimelineRig empty(false);
    std::vector<double> items, bare;
    for (auto _ : state) {
        const std::vector<double> a = timelineScroll(full.grid);
        items.insert(items.end(), a.begin(), a.end());
        const std::vector<double> b = timelineScroll(empty.grid);
        bare.insert(bare.end(), b.begin(), b.end());
    }
    bench::reportBeside(state, "timeline_300_step", items, "timeline_empty_step", bare);
}
BENCHMARK(BM_TimelineWheelStepsBesideTheEmptyTimeline)->Iterations(5)->Unit(benchmark::kMillisecond);

// The figures the goal is stated in, measured side by side.
void printTimelineSummary() {
    TimelineRig full(true);
    TimelineRig empty(false);
    qsizetype blocks = 0;
    for (const TimelineDay& day : full.grid->days())
        blocks += day.items.size();
    std::vector<double> items, bare;
    for (int round = 0; round < 10; ++round) {
        const std::vector<double> a = timelineScroll(full.grid);
        items.insert(items.end(), a.begin(), a.end());
        const std::vector<double> b = timelineScroll(empty.grid);
        bare.insert(bare.end(), b.begin(), b.end());
    }
    std::printf("\nper wheel step over %d steps x 10 (%lld blocks and markers in the columns): 300 items p50 %.2f ms, "
                "p99 %.2f ms; empty p50 %.2f ms, p99 %.2f ms; p99 ratio %.2f (goal p99 < 8 ms)\n",
                kTimelineWheelSteps, static_cast<long long>(blocks), bench::percentile(items, 0.5),
                bench::percentile(items, 0.99), bench::percentile(bare, 0.5), bench::percentile(bare, 0.99),
                bench::percentile(items, 0.99) / std::max(0.001, bench::percentile(bare, 0.99)));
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
    korvella::printTimelineSummary();
    return 0;
}
