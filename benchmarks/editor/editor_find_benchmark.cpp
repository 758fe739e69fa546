// Find over the generated 2,000-block document, one search per field change once typing pauses:
// - a literal word, beside the floor of QString::indexOf over the same block texts;
// - a regex with a group, the same way;
// - a catastrophic pattern, which the per-block match limit and the time budget must cut short (its time is the
//   budget's figure, not the pattern's).
//
//   build/release/bin/editor_find_benchmark [--benchmark_min_time=0.5]
#include "features/editor/engine/editor_find.h"
#include "support/bench_percentiles.h"
#include "support/editor_document_generator.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <vector>

using namespace korvella;

namespace {

const BlockDocument& findBenchDocument() {
    static const BlockDocument document = ::korvella::test::generatedEditorDocument(2000);
    return document;
}

void findBenchTexts(const BlockNode& node, QStringList& out) {
    if (node.delta)
        out << node.delta->plainText();
    for (const auto& child : node.children)
        findBenchTexts(child, out);
}

double findBenchTime(const std::function<std::size_t()>& run, std::size_t& found) {
    const auto start = std::chrono::steady_clock::now();
    found = run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void findBenchBeside(benchmark::State& state, const QString& query, FindOptions options, const QString& literal) {
    const BlockDocument& document = findBenchDocument();
    QStringList texts;
    findBenchTexts(document.page, texts);
    std::vector<double> ours;
    std::vector<double> floor;
    std::size_t found = 0;
    std::size_t floorFound = 0;
    for (auto _ : state) {
        ours.push_back(findBenchTime(
            [&] {
                const FindPattern pattern = buildFindPattern(query, options);
                return findMatches(document, pattern.expression).matches.size();
            },
            found));
        floor.push_back(findBenchTime(
            [&] {
                std::size_t count = 0;
                for (const QString& text : texts) {
                    for (qsizetype at = text.indexOf(literal, 0, Qt::CaseInsensitive); at >= 0;
                         at = text.indexOf(literal, at + literal.size(), Qt::CaseInsensitive))
                        ++count;
                }
                return count;
            },
            floorFound));
    }
    ::korvella::bench::reportBeside(state, "find", ours, "indexOf", floor);
    state.counters["matches"] = double(found);
    state.counters["floor_matches"] = double(floorFound);
}

void BM_FindLiteralWord(benchmark::State& state) {
    findBenchBeside(state, QStringLiteral("the"), {}, QStringLiteral("the"));
}
BENCHMARK(BM_FindLiteralWord)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_FindRegexGroup(benchmark::State& state) {
    findBenchBeside(state, QStringLiteral("(t)he"), {true, false}, QStringLiteral("the"));
}
BENCHMARK(BM_FindRegexGroup)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_FindCatastrophicPattern(benchmark::State& state) {
    const BlockDocument& document = findBenchDocument();
    const FindPattern pattern = buildFindPattern(QStringLiteral("(\\w+\\s?)+$x"), {true, false});
    std::vector<double> ms;
    bool stopped = false;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        stopped = findMatches(document, pattern.expression).stoppedEarly;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    ::korvella::bench::reportPercentiles(state, "catastrophic", ms);
    state.counters["stopped_early"] = stopped ? 1 : 0;
}
BENCHMARK(BM_FindCatastrophicPattern)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
