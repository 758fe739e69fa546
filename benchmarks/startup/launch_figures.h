#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace korvella::bench {

// This build's korvella, and the other build's of KORVELLA_BENCH_BESIDE (its bin folder; empty without one).
const QString& korvellaBinary();
const QString& besideBinary();

// The environment of a launched program: the offscreen platform, its data, config and cache folders under `root`.
QProcessEnvironment launchEnvironment(const QString& root);

// One launch: from the start of the process to its "first-frame" line, and the memory it printed with that line (0
// when it printed none).
struct Launch {
    double ms = -1; // -1: it did not start and quit cleanly
    double rssMb = 0;
    double pssMb = 0;
};

// Reads the memory of a "first-frame rss_kb=… pss_kb=…" line in `log` into `launch`.
void readFirstFrameMemory(const QByteArray& log, Launch& launch);

// The counters of a series of launches under `prefix`: the first launch apart from the median of the others, and with
// `memory` the medians of their memory. Returns the median of the others.
double reportLaunches(benchmark::State& state, const std::vector<Launch>& launches, const std::string& prefix,
                      bool memory);

} // namespace korvella::bench
