// One keystroke in the quick-add title, offscreen: the key reaches the field, the title is parsed, the phrases are
// coloured and the pills rebuilt, and field and preview are painted again. Beside it the same keystroke into a bare
// QLineEdit painted the same way, over the same 1,000 generated titles (10 to 200 characters).
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "core/time/zone_provider.h"
#include "features/quick_add/quick_add_modal.h"
#include "features/quick_add/quick_add_providers.h"
#include "features/tasks/task_providers.h"
#include "quick_add_titles.h"
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/bundled_fonts.h"
#include "support/bench_percentiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <vector>

using namespace korvella;

namespace {

const ManualClock& fixedClock() {
    static const ManualClock clock(DateTime::utc(2026, 3, 11, 10)); // a Wednesday
    return clock;
}

// The parser benchmark's 1,000 titles of 10 to 200 characters.
QStringList generatedTitles() {
    QStringList titles;
    for (const QString& title : bench::generatedQuickAddTitles())
        titles.append(title);
    return titles;
}

// Sets all but the last character, then times the last keystroke and the repaint of `painted`.
std::vector<double> keystrokes(QLineEdit* field, const std::vector<QWidget*>& painted, const QStringList& titles) {
    std::vector<double> ms;
    ms.reserve(size_t(titles.size()));
    std::vector<QImage> images;
    for (QWidget* w : painted)
        images.emplace_back(w->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    for (const QString& title : titles) {
        field->setText(title.left(title.size() - 1));
        QApplication::processEvents();
        const QString last = title.right(1);
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, last);
        QApplication::sendEvent(field, &press);
        for (size_t i = 0; i < painted.size(); ++i) {
            if (images[i].size() != painted[i]->size().expandedTo(QSize(1, 1)))
                images[i] = QImage(painted[i]->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
            painted[i]->render(&images[i]);
        }
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return ms;
}

void BM_QuickAddKeystroke(benchmark::State& state) {
    ScopedLocalZone zone("Europe/Berlin");
    ProviderContainer container{{taskClockProvider.overrideWithValue(static_cast<const Clock*>(&fixedClock()))}};
    QWidget window;
    setProviderScope(&window, container);
    window.resize(900, 700);
    window.show();
    QuickAddModalOptions options;
    options.parse = quickAddParserFor(container);
    auto* modal = new QuickAddModal(container, {}, std::move(options), &window);
    modal->setGeometry(160, 100, 580, modal->sizeHint().height());
    modal->show();
    auto* plain = new QLineEdit(&window);
    plain->setGeometry(160, 500, 540, 30);
    plain->show();
    QApplication::processEvents();

    const QStringList titles = generatedTitles();
    std::vector<double> ours;
    std::vector<double> reference;
    for (auto _ : state) {
        // Side by side in one run, so a busy machine slows both.
        ours = keystrokes(modal->titleInput(),
                          {modal->titleInput(), modal->findChild<QWidget*>(QStringLiteral("quickAddPreview"))}, titles);
        reference = keystrokes(plain, {plain}, titles);
    }
    bench::reportBeside(state, "quick_add", ours, "line_edit", reference);
}
BENCHMARK(BM_QuickAddKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);

// parseQuickAdd alone over the same titles.
void BM_QuickAddParseOnly(benchmark::State& state) {
    ScopedLocalZone zone("Europe/Berlin");
    ProviderContainer container{{taskClockProvider.overrideWithValue(static_cast<const Clock*>(&fixedClock()))}};
    const auto parse = quickAddParserFor(container);
    const QStringList titles = generatedTitles();
    std::vector<double> ms;
    for (auto _ : state) {
        ms.clear();
        for (const QString& title : titles) {
            QElapsedTimer timer;
            timer.start();
            benchmark::DoNotOptimize(parse(title));
            ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    bench::reportPercentiles(state, "parse", ms);
}
BENCHMARK(BM_QuickAddParseOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerBundledFonts();
    FrameScheduler::instance().setManualTime(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
