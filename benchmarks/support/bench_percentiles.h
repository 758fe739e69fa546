#pragma once
// Percentiles of timed samples and the counters a benchmark reports them under.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace korvella::bench {

// The sample at `fraction` (0 to 1) of the sorted samples, by nearest rank; 0 without samples.
inline double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const auto at = std::min(samples.size() - 1, size_t(fraction * double(samples.size() - 1) + 0.5));
    return samples[at];
}

// "<name>_p50_ms" and "<name>_p99_ms" of `ms`.
inline void reportPercentiles(benchmark::State& state, const std::string& name, const std::vector<double>& ms) {
    state.counters[name + "_p50_ms"] = percentile(ms, 0.5);
    state.counters[name + "_p99_ms"] = percentile(ms, 0.99);
}

// Both sides of a side-by-side run and "p99_ratio", ours over the reference: timed in one run, a busy machine slows
// both alike, so the ratio holds where the figures do not.
inline void reportBeside(benchmark::State& state, const std::string& ours, const std::vector<double>& oursMs,
                         const std::string& reference, const std::vector<double>& referenceMs) {
    reportPercentiles(state, ours, oursMs);
    reportPercentiles(state, reference, referenceMs);
    const double referenceP99 = percentile(referenceMs, 0.99);
    state.counters["p99_ratio"] = referenceP99 > 0 ? percentile(oursMs, 0.99) / referenceP99 : 0;
}

} // namespace korvella::bench
