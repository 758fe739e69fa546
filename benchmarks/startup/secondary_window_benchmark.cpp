// Cold start of a secondary window (the scratch pad) to the first frame of its page, beside a bare Qt window, under
// the offscreen platform, each launch a fresh process, measured side by side in one run:
//   BareQtWindow             a bare Qt Widgets program showing one window (the reference; run it first);
//   KorvellaSecondaryWindow  this process plays the main window: its window host starts korvella with a window id,
//                            serves the window its definition over the local socket, and the clock runs from the start
//                            of the process to its "first-frame" line, printed after the window's first frame (its
//                            title bar and background, --exit-after-first-frame);
//   KorvellaSecondaryPage    the same to the first frame of the scratch-pad page (--exit-after-page-frame), which
//                            follows once the window has read the session from the keyring (signed in: the keyring
//                            holds one).
// Each case reports its first launch (first_ms) apart from the median of the others (median_rest_ms); the window adds
// the median peak resident set (rss_mb) and proportional set (pss_mb) after its frame, and ratio_to_bare.
//
// The signed-in session needs a Secret Service: without one the benchmark runs itself again inside a private D-Bus
// session with a throw-away keyring (scripts/with-test-keyring).
//   cmake --preset release && cmake --build --preset release --target secondary_window_benchmark korvella
//   build/release/bin/secondary_window_benchmark
#include "core/platform/multi_window_host.h"
#include "core/services/secondary_windows.h"
#include "launch_figures.h"
#include "signed_in_seed.h"
#include "support/run_sync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The bare window's median_rest_ms of this run; 0 until its case ran.
double& secondaryBareMedianMs() {
    static double ms = 0;
    return ms;
}

using korvella::bench::Launch;
using korvella::bench::launchEnvironment;

// Waits (serving this process's event loop, so the host answers the window) for `process` to print its
// "first-frame" line and to end; the time runs from `clock`'s start.
Launch awaitFirstFrame(QProcess* process, const QElapsedTimer& clock) {
    QByteArray log;
    qint64 toFrameNs = -1;
    bool finished = false;
    int exitCode = -1;
    QEventLoop loop;
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    QObject::connect(process, &QProcess::readyReadStandardError, &loop, [&] {
        log += process->readAllStandardError();
        if (toFrameNs < 0 && log.contains("first-frame"))
            toFrameNs = clock.nsecsElapsed();
    });
    QObject::connect(process, &QProcess::finished, &loop, [&](int code, QProcess::ExitStatus status) {
        log += process->readAllStandardError();
        finished = true;
        exitCode = status == QProcess::NormalExit ? code : -1;
        loop.quit();
    });
    loop.exec();
    if (!finished || exitCode != 0 || toFrameNs < 0) {
        std::fprintf(stderr, "%s\n[finished %d, exit code %d]\n", log.right(2000).constData(), int(finished), exitCode);
        if (!finished) {
            process->kill();
            process->waitForFinished();
        }
        return {};
    }
    Launch launch;
    launch.ms = double(toFrameNs) / 1e6;
    korvella::bench::readFirstFrameMemory(log, launch);
    return launch;
}

void reportLaunches(benchmark::State& state, const std::vector<Launch>& launches, bool reference) {
    if (launches.empty())
        return;
    const double median = korvella::bench::reportLaunches(state, launches, "", !reference);
    if (reference) {
        secondaryBareMedianMs() = median;
        return;
    }
    if (secondaryBareMedianMs() > 0)
        state.counters["ratio_to_bare"] = median / secondaryBareMedianMs();
}

void BM_BareQtWindow(benchmark::State& state) {
    QTemporaryDir root;
    std::vector<Launch> launches;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(launchEnvironment(root.path()));
        QElapsedTimer clock;
        clock.start();
        process.start(QStringLiteral(KORVELLA_BIN_DIR "/startup_bare_window"));
        const Launch launch = awaitFirstFrame(&process, clock);
        state.SetIterationTime(launch.ms < 0 ? 0.0 : launch.ms / 1e3);
        if (launch.ms < 0) {
            state.SkipWithError("the bare window did not start and quit cleanly");
            break;
        }
        launches.push_back(launch);
    }
    reportLaunches(state, launches, true);
}

void runSecondaryWindowCase(benchmark::State& state, const QString& flag) {
    QTemporaryDir root;
    if (korvella::bench::secretServiceAnswers()) {
        const QString seeded = korvella::bench::seedSignedInClient(root.path() + QStringLiteral("/data"), 0,
                                                                   korvella::bench::offlineSession());
        if (!seeded.isEmpty()) {
            state.SkipWithError(("seeding the session failed: " + seeded.toStdString()).c_str());
            return;
        }
    }
    korvella::ProcessWindowHost::Options options;
    options.program = QStringLiteral(KORVELLA_BIN_DIR "/korvella");
    options.arguments = {flag};
    options.environment = launchEnvironment(root.path());
    options.channels = QProcess::SeparateChannels;
    korvella::ProcessWindowHost host(options);
    const QString argument =
        korvella::SecondaryWindowArgs{QStringLiteral("scratch_pad"), false, korvella::Json::object()}.toArgument();
    std::vector<Launch> launches;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QString id = korvella::runSync(host.create(argument));
        QProcess* process = host.process(id);
        const Launch launch = process ? awaitFirstFrame(process, clock) : Launch();
        state.SetIterationTime(launch.ms < 0 ? 0.0 : launch.ms / 1e3);
        if (launch.ms < 0) {
            state.SkipWithError("the secondary window did not start and quit cleanly");
            break;
        }
        launches.push_back(launch);
        QCoreApplication::processEvents(); // the host lets go of the ended window
    }
    reportLaunches(state, launches, false);
}

void BM_KorvellaSecondaryWindow(benchmark::State& state) {
    runSecondaryWindowCase(state, QStringLiteral("--exit-after-first-frame"));
}

void BM_KorvellaSecondaryPage(benchmark::State& state) {
    runSecondaryWindowCase(state, QStringLiteral("--exit-after-page-frame"));
}

} // namespace

// Registered in this order, so the bare window's median is known to the window's cases.
BENCHMARK(BM_BareQtWindow)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_KorvellaSecondaryWindow)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_KorvellaSecondaryPage)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

int main(int argc, char** argv) {
    return korvella::bench::runSignedInBenchmarks(argc, argv);
}
