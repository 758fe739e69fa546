// The markdown import and export on the UI thread: a long run of unclosed emphasis and links (560 KB, the text
// that makes naive inline parsers quadratic) and a long note of mixed blocks. Each import is set beside md4c's
// own parse with callbacks that do nothing, so the ratio shows what the mapping onto blocks costs. A list nested
// as deep as the text is long, then blank lines (what makes md4c itself quadratic without the import's nesting
// cap), is imported beside a flat list of the same size, at two sizes, the ratio in one run.
//
//   build/release/bin/markdown_benchmark [--benchmark_filter=Nested]
#include "features/editor/engine/markdown.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <chrono>
#include <md4c.h>

using namespace korvella;

namespace {

QString unclosedRun() {
    QString text;
    for (int i = 0; i < 80000; ++i)
        text += QStringLiteral("*[a](b)");
    return text;
}

QString mixedNote() {
    QString text;
    for (int i = 0; i < 2000; ++i) {
        text += QStringLiteral("## Section %1\nSome **bold** and _italic_ text with a [link](https://x.org/%1).\n"
                               "* item one\n\t* nested `code`\n- [x] done\n1. first\n> quote line\n"
                               "|a|b|\n|-|-|\n|c|d|\n```js\nlet x = %1;\n```\n---\n")
                    .arg(i);
    }
    return text;
}

// About `bytes` of text: list markers on one line for half of it, then blank lines.
QString nestedList(int bytes) {
    QString text;
    while (text.size() < bytes / 2)
        text += QStringLiteral("- ");
    text += QStringLiteral("deep\n");
    while (text.size() < bytes)
        text += QStringLiteral("\n");
    return text;
}

// About `bytes` of text: one-level items, each under a blank line.
QString flatList(int bytes) {
    QString text;
    while (text.size() < bytes)
        text += QStringLiteral("- item\n\n");
    return text;
}

int md4cNothing(MD_BLOCKTYPE, void*, void*) {
    return 0;
}
int md4cNothingSpan(MD_SPANTYPE, void*, void*) {
    return 0;
}
int md4cNothingText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) {
    return 0;
}

void parseOnly(benchmark::State& state, const QString& text) {
    MD_PARSER parser{};
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS | MD_FLAG_NOINDENTEDCODEBLOCKS |
                   MD_FLAG_NOHTMLBLOCKS;
    parser.enter_block = md4cNothing;
    parser.leave_block = md4cNothing;
    parser.enter_span = md4cNothingSpan;
    parser.leave_span = md4cNothingSpan;
    parser.text = md4cNothingText;
    for (auto _ : state) {
        const QByteArray utf8 = text.toUtf8();
        benchmark::DoNotOptimize(md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, nullptr));
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void import(benchmark::State& state, const QString& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(markdownToDocument(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_Md4cOnlyUnclosedRun(benchmark::State& state) {
    parseOnly(state, unclosedRun());
}
void BM_ImportUnclosedRun(benchmark::State& state) {
    import(state, unclosedRun());
}
void BM_Md4cOnlyMixedNote(benchmark::State& state) {
    parseOnly(state, mixedNote());
}
void BM_ImportMixedNote(benchmark::State& state) {
    import(state, mixedNote());
}

double importMs(const QString& text) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(markdownToDocument(text));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// range(0): the size in KB. The two imports alternate, so a busy machine slows both alike.
void BM_ImportNestedBesideFlat(benchmark::State& state) {
    const QString nested = nestedList(int(state.range(0)) * 1000);
    const QString flat = flatList(int(state.range(0)) * 1000);
    double nestedTotal = 0;
    double flatTotal = 0;
    for (auto _ : state) {
        nestedTotal += importMs(nested);
        flatTotal += importMs(flat);
    }
    const auto n = double(state.iterations());
    state.counters["nested_ms"] = nestedTotal / n;
    state.counters["flat_ms"] = flatTotal / n;
    state.counters["ratio"] = flatTotal > 0 ? nestedTotal / flatTotal : 0;
}

void BM_ExportMixedNote(benchmark::State& state) {
    const BlockDocument document = markdownToDocument(mixedNote());
    for (auto _ : state)
        benchmark::DoNotOptimize(documentToMarkdown(document));
}

} // namespace

BENCHMARK(BM_Md4cOnlyUnclosedRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportUnclosedRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md4cOnlyMixedNote)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportMixedNote)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportNestedBesideFlat)->Arg(240)->Arg(480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportMixedNote)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
