// parseQuickAdd on 1,000 generated titles of 10 to 200 characters, each call timed on its own: the median and
// the 99th percentile per call are reported as counters (µs), beside the date phrases alone and a plain
// QString::simplified of the same titles as the floor any title cleaning pays.
#include "core/platform/date_phrase_parser.h"
#include "core/time/date_time.h"
#include "core/time/zone_provider.h"
#include "features/quick_add/quick_add_parser.h"
#include "quick_add_titles.h"

#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace korvella;

namespace {

const ZoneProvider& zone() {
    static const ZoneProvider berlin(QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    return berlin;
}

const std::vector<QString>& titles() {
    static const std::vector<QString> generated = bench::generatedQuickAddTitles();
    return generated;
}

template <typename Call> void timeEachTitle(benchmark::State& state, Call call) {
    const DateTime now = DateTime::utc(2026, 6, 17, 8, 0);
    std::vector<double> micros;
    for (auto _ : state) {
        for (const QString& title : titles()) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(call(title, now));
            micros.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::sort(micros.begin(), micros.end());
    if (micros.empty())
        return;
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.SetItemsProcessed(std::int64_t(micros.size()));
}

void BM_ParseQuickAdd(benchmark::State& state) {
    timeEachTitle(state, [](const QString& t, const DateTime& now) { return parseQuickAdd(t, now, zone()); });
}

void BM_DatePhrases(benchmark::State& state) {
    timeEachTitle(state, [](const QString& t, const DateTime& now) { return DatePhraseParser::parse(t, now, zone()); });
}

void BM_SimplifiedReference(benchmark::State& state) {
    timeEachTitle(state, [](const QString& t, const DateTime&) { return t.simplified(); });
}

} // namespace

BENCHMARK(BM_ParseQuickAdd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DatePhrases)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimplifiedReference)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
