// One frame of the open goal achievement overlay (44 particles, the seal, the card) at 1600 x 1000 offscreen,
// beside the same window without it, in one run: a frame is 16 ms of animation time, then the window painted
// into an image.
#include "core/time/timezone_service.h"
#include "features/goals/goal_achievement_overlay.h"
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/theme.h"
#include "support/bench_percentiles.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace korvella;

namespace {

using SteadyClock = std::chrono::steady_clock;

// The static is built on the first call and lives until the program ends, so the address that
// benchWindow puts in the overlay's options stays valid for as long as a window does.
const TimezoneService& benchZone() {
    static const TimezoneService zone([] { return QStringLiteral("Europe/Berlin"); });
    return zone;
}

GoalCelebration benchCelebration() {
    return GoalCelebration({.goalId = QStringLiteral("g1"),
                            .goalTitle = QStringLiteral("Run a half marathon"),
                            .goalType = QStringLiteral("numeric"),
                            .targetValue = 21.1,
                            .unit = QStringLiteral("km"),
                            .targetDate = DateTime::utc(2026, 5, 1),
                            .startDate = DateTime::utc(2026, 1, 5, 9),
                            .completedAt = DateTime::utc(2026, 4, 20, 18),
                            .xpEarned = 120});
}

// A window with a page of text; with the overlay shown over it and halfway through its entrance when asked.
std::unique_ptr<QWidget> benchWindow(bool withOverlay) {
    auto window = std::make_unique<QWidget>();
    window->resize(1600, 1000);
    Theme::install(window.get(), Theme::light());
    // The layout takes the window as its parent and hands the labels to it, so the returned
    // pointer owns the whole tree.
    auto* layout = new QVBoxLayout(window.get());
    for (int i = 0; i < 30; ++i)
        layout->addWidget(new QLabel(QStringLiteral("Row %1 of the page underneath the overlay").arg(i + 1)));
    if (withOverlay) {
        GoalAchievementOverlay::Options options;
        options.zone = &benchZone();
        // The window owns the overlay as a child, so it goes when the window does and needs no
        // delete here.
        auto* overlay = new GoalAchievementOverlay(benchCelebration(), std::move(options), window.get());
        overlay->setContext(AchievementContext{GoalTaskProgress({.completed = 4, .total = 5}), 2, 2});
        // The overlay is not in the layout, so nothing else gives it a size here; this covers the
        // whole window.
        overlay->setGeometry(window->rect());
    }
    window->show();
    QCoreApplication::processEvents(); // the first frame; the overlay's clocks start
    return window;
}

// Returns one wall time in milliseconds for each frame. The image is made once and reused, so its
// allocation is not in any sample.
std::vector<double> frameTimes(QWidget& window, int frames) {
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    ms.reserve(size_t(frames));
    for (int i = 0; i < frames; ++i) {
        const auto t0 = SteadyClock::now();
        // Inside the timed span, so a sample holds the animation's work as well as the paint. 200
        // frames are 200 × 16 = 3,200 ms of animation time, however long they really take.
        FrameScheduler::instance().advance(std::chrono::milliseconds(16));
        QPainter painter(&image);
        window.render(&painter);
        // Ending the painter before the clock is read keeps all of its drawing inside the sample.
        painter.end();
        ms.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count());
    }
    return ms;
}

void BM_GoalOverlayFrame(benchmark::State& state) {
    // Both windows stay open for the whole run, and their batches alternate, so a drift in the
    // machine's speed touches both sides.
    const auto open = benchWindow(true);
    const auto plain = benchWindow(false);
    std::vector<double> overlayMs, plainMs;
    for (auto _ : state) {
        const auto a = frameTimes(*open, 200);
        const auto b = frameTimes(*plain, 200);
        overlayMs.insert(overlayMs.end(), a.begin(), a.end());
        plainMs.insert(plainMs.end(), b.begin(), b.end());
    }
    bench::reportBeside(state, "overlay", overlayMs, "plain", plainMs);
}
// Two iterations of 200 frames give 400 samples a side.
BENCHMARK(BM_GoalOverlayFrame)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin while it is being
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerBundledFonts();
    // Set before a benchmark builds its windows, so that animation time moves by the 16 ms steps
    // of frameTimes and not by the real clock.
    FrameScheduler::instance().setManualTime(true);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
