// One task row, offscreen: binding a recycled row to another task (what a list does for every row that scrolls
// in) and painting a bound row, for plain titles and for titles with link chips, a due date and a priority. A list
// of 10,000 tasks binds only the rows that come into view, so a bind must stay well inside a frame.
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_row.h"
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/bundled_fonts.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace korvella;

namespace {

const ManualClock& fixedClock() {
    static const ManualClock clock(DateTime::utc(2026, 3, 9, 10));
    return clock;
}

QList<Task> tasks(int n, bool rich) {
    QList<Task> out;
    for (int i = 0; i < n; ++i) {
        Task::Fields f;
        f.id = QStringLiteral("t%1").arg(i);
        f.title = rich ? QStringLiteral("Call [@Ana](person:p%1) about [[[Budget]]](note:n1) before lunch").arg(i)
                       : QStringLiteral("Water the plants on the balcony %1").arg(i);
        if (rich) {
            f.dueDate = DateTime::utc(2026, 3, 9 + i % 5, 15);
            f.hasDueTime = true;
            f.priority = TaskPriority(i % 4);
        }
        f.createdAt = DateTime::utc(2026, 3, 1);
        f.updatedAt = f.createdAt;
        out.append(Task(std::move(f)));
    }
    return out;
}

struct Rig {
    ProviderContainer container{{taskClockProvider.overrideWithValue(&fixedClock())}};
    QWidget window;
    TaskRow* row;
    Rig() {
        setProviderScope(&window, container);
        window.resize(720, 200);
        row = new TaskRow(container, &window);
        window.show();
    }
};

void BM_TaskRowBind(benchmark::State& state) {
    Rig rig;
    const QList<Task> list = tasks(256, state.range(0) != 0);
    qsizetype i = 0;
    for (auto _ : state) {
        rig.row->bind(list[i++ % list.size()]);
        rig.row->setGeometry(0, 0, 720, rig.row->heightForWidth(720));
        benchmark::DoNotOptimize(rig.row->height());
    }
    state.SetLabel(state.range(0) ? "links, due, priority" : "plain title");
}
BENCHMARK(BM_TaskRowBind)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TaskRowPaint(benchmark::State& state) {
    Rig rig;
    rig.row->bind(tasks(1, state.range(0) != 0).first());
    rig.row->setGeometry(0, 0, 720, rig.row->heightForWidth(720));
    QImage image(rig.row->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        rig.row->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.SetLabel(state.range(0) ? "links, due, priority" : "plain title");
}
BENCHMARK(BM_TaskRowPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerBundledFonts();
    FrameScheduler::instance().setManualTime(true);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
