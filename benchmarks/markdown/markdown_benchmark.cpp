// The markdown import and export on the UI thread: a long run of unclosed emphasis and links (560 KB, the text
// that makes naive inline parsers quadratic) and a long note of mixed blocks. Each import is set beside md4c's
// own parse with callbacks that do nothing, so the ratio shows what the mapping onto blocks costs.
#include "features/editor/engine/markdown.h"

#include <QString>

#include <benchmark/benchmark.h>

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
BENCHMARK(BM_ExportMixedNote)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
