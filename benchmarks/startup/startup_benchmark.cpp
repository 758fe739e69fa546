// Cold start to the first painted frame under the offscreen platform: korvella (with --exit-after-first-frame)
// against a bare Qt Widgets program showing one window, each a fresh process, measured side by side.
// korvella reports its peak resident memory after the first frame as the counter rss_mb.
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QTemporaryDir& home() {
    static QTemporaryDir dir;
    return dir;
}

QProcessEnvironment environment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home().path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home().path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home().path() + QStringLiteral("/cache"));
    return env;
}

// Runs the program once; returns its peak memory in MB when it printed one.
double runOnce(benchmark::State& state, const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        state.SkipWithError("the program did not start and quit cleanly");
        return 0;
    }
    static const QRegularExpression rss(QStringLiteral("first-frame rss_kb=(\\d+)"));
    const auto match = rss.match(QString::fromUtf8(process.readAllStandardError()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : 0;
}

void BM_KorvellaColdStart(benchmark::State& state) {
    double rss = 0;
    for (auto _ : state)
        rss = runOnce(state, QStringLiteral(KORVELLA_BIN_DIR "/korvella"), {QStringLiteral("--exit-after-first-frame")});
    state.counters["rss_mb"] = rss;
}

void BM_BareQtWindow(benchmark::State& state) {
    for (auto _ : state) runOnce(state, QStringLiteral(KORVELLA_BIN_DIR "/startup_bare_window"), {});
}

} // namespace

BENCHMARK(BM_BareQtWindow)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_KorvellaColdStart)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
