/*
 * Supplies the launch benchmarks with program paths, a process environment, and the step from logs
 * and timings to counters. A case starts its process with launchEnvironment, passes the log to
 * readFirstFrameMemory, then gives the whole series to reportLaunches. Both paths are fixed on
 * first use.
 */
#include "launch_figures.h"

#include "support/bench_percentiles.h"

#include <QRegularExpression>

namespace korvella::bench {

const QString& korvellaBinary() {
    static const QString path = QStringLiteral(KORVELLA_BIN_DIR "/korvella");
    return path;
}

const QString& besideBinary() {
    // The variable is read once, on the first call; a later change to it has no effect.
    static const QString path = [] {
        const QString dir = qEnvironmentVariable("KORVELLA_BENCH_BESIDE");
        return dir.isEmpty() ? QString() : dir + QStringLiteral("/korvella");
    }();
    return path;
}

QProcessEnvironment launchEnvironment(const QString& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    return env;
}

void readFirstFrameMemory(const QByteArray& log, Launch& launch) {
    static const QRegularExpression memory(QStringLiteral("first-frame rss_kb=(\\d+)(?: pss_kb=(\\d+))?"));
    if (const auto match = memory.match(QString::fromUtf8(log)); match.hasMatch()) {
        launch.rssMb = match.captured(1).toDouble() / 1024.0;
        // Without the pss_kb part this capture is empty and converts to 0. A line with
        // rss_kb=51200 gives 50 MB above.
        launch.pssMb = match.captured(2).toDouble() / 1024.0;
    }
}

double reportLaunches(benchmark::State& state, const std::vector<Launch>& launches, const std::string& prefix,
                      bool memory) {
    std::vector<double> rest;
    std::vector<double> rss;
    std::vector<double> pss;
    for (size_t i = 0; i < launches.size(); ++i) {
        // Ten launches put nine times in `rest` but ten values each in `rss` and `pss`.
        if (i > 0)
            rest.push_back(launches[i].ms);
        rss.push_back(launches[i].rssMb);
        pss.push_back(launches[i].pssMb);
    }
    const double median = percentile(rest, 0.5);
    // `launches` must not be empty here: front() needs an element.
    state.counters[prefix + "first_ms"] = launches.front().ms;
    state.counters[prefix + "median_rest_ms"] = median;
    if (memory) {
        state.counters[prefix + "rss_mb"] = percentile(rss, 0.5);
        state.counters[prefix + "pss_mb"] = percentile(pss, 0.5);
    }
    return median;
}

} // namespace korvella::bench
