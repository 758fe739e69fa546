// The editor engine on generated mixed documents of 200 and 2,000 blocks:
// - stored text → model (readBlockDocumentText), beside a bare simdjson parse of the same text and beside
//   nlohmann's parse and dump of it;
// - model → stored text (writeBlockDocumentUtf8);
// - one typed character as a transaction (apply, its undo record, the change signal), timed one by one for
//   p50 / p99, both sizes side by side in one run with their ratio;
// - the structural keys through the commands, the same way: Enter inside a paragraph, Backspace at a block's
//   start (joining it to the one before), a character typed over a range from one paragraph into the next.
//
//   build/release/bin/editor_benchmark [--benchmark_min_time=0.5]
#include "core/json/json.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"
#include "core/time/clock.h"
#include "features/editor/engine/editor_commands.h"
#include "features/editor/engine/editor_state.h"
#include "support/bench_percentiles.h"
#include "support/editor_document_generator.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace korvella;

namespace {

const std::string& storedText(int blocks) {
    static std::map<int, std::string> texts;
    auto it = texts.find(blocks);
    if (it == texts.end())
        it = texts.emplace(blocks, writeBlockDocumentUtf8(::korvella::test::generatedEditorDocument(blocks))).first;
    return it->second;
}

void BM_TextToModel(benchmark::State& state) {
    const std::string& text = storedText(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(readBlockDocumentText(std::string_view(text)));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_TextToModel)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_SimdjsonParseOnly(benchmark::State& state) {
    const std::string& text = storedText(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(JsonDocument::parse(text));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_SimdjsonParseOnly)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_NlohmannParseAndDump(benchmark::State& state) {
    const std::string& text = storedText(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::parse(text).dump());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_NlohmannParseAndDump)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ModelToText(benchmark::State& state) {
    const BlockDocument document = readBlockDocumentText(std::string_view(storedText(int(state.range(0)))));
    for (auto _ : state)
        benchmark::DoNotOptimize(writeBlockDocumentUtf8(document));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(storedText(int(state.range(0))).size()));
}
BENCHMARK(BM_ModelToText)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// An editor on the generated document with one paragraph of the same text in the middle, so both sizes type
// into an equal block and only the document's size differs.
struct TypingRig {
    explicit TypingRig(int blocks)
        : target(blocks / 2) {
        BlockDocument document = readBlockDocumentText(std::string_view(storedText(blocks)));
        Delta text;
        text.append(QStringLiteral("A paragraph the benchmark types into, "));
        text.append(QStringLiteral("with a bold stretch "), {{"bold", true}});
        text.append(QStringLiteral("and a plain tail. "));
        document.blocks().insert(document.blocks().begin() + target,
                                 BlockNode::textBlock(QString::fromLatin1(BlockType::paragraph), text));
        editor = std::make_unique<EditorState>(std::move(document), clock);
        QObject::connect(editor.get(), &EditorState::changed, editor.get(),
                         [this](const EditorChange& change) { seen += change.touchedBlocks.size(); });
    }

    // One typed character at the end of the paragraph; returns its time in milliseconds.
    double type(QChar character) {
        const int end = editor->document().blocks()[std::size_t(target)].delta->length();
        Transaction typed;
        typed.kind = EditKind::Typing;
        typed.insertText({target}, end, QString(character));
        typed.selectionAfter = EditorSelection::caret({target}, end + 1);
        const auto start = std::chrono::steady_clock::now();
        editor->apply(typed);
        const auto took = std::chrono::steady_clock::now() - start;
        // Bursts 120 ms apart with a pause every 25 characters, so steps are both coalesced and opened.
        clock.advanceMicroseconds(++typedCount % 25 == 0 ? 1'500'000 : 120'000);
        return std::chrono::duration<double, std::milli>(took).count();
    }

    ManualClock clock;
    int target;
    std::unique_ptr<EditorState> editor;
    std::size_t seen = 0;
    int typedCount = 0;
};

void BM_TypedCharacter(benchmark::State& state) {
    std::vector<double> small;
    std::vector<double> large;
    const QString letters = QStringLiteral("the quick brown fox jumps over a lazy dog ");
    for (auto _ : state) {
        // Keystrokes alternate between the two sizes, so a busy machine slows both alike.
        TypingRig smallRig(200);
        TypingRig largeRig(2000);
        small.clear();
        large.clear();
        for (int i = 0; i < 5000; ++i) {
            const QChar c = letters.at(i % letters.size());
            small.push_back(smallRig.type(c));
            large.push_back(largeRig.type(c));
        }
        benchmark::DoNotOptimize(smallRig.seen + largeRig.seen);
    }
    korvella::bench::reportBeside(state, "blocks2000", large, "blocks200", small);
    const double smallP50 = korvella::bench::percentile(small, 0.5);
    state.counters["p50_ratio"] = smallP50 > 0 ? korvella::bench::percentile(large, 0.5) / smallP50 : 0;
}
BENCHMARK(BM_TypedCharacter)->Iterations(1)->Unit(benchmark::kMillisecond);

// Keys that change the tree rather than one block's text, pressed through the commands (what the view calls) on
// two paragraphs of the same text in the middle of the generated document; each press is undone untimed, so
// every one meets the same document.
enum class StructuralKey { Enter, BackspaceAtStart, TypeOverRange };

struct StructuralRig {
    explicit StructuralRig(int blocks)
        : target(blocks / 2) {
        BlockDocument document = readBlockDocumentText(std::string_view(storedText(blocks)));
        Delta text;
        text.append(QStringLiteral("A paragraph the benchmark edits, "));
        text.append(QStringLiteral("with a bold stretch "), {{"bold", true}});
        text.append(QStringLiteral("and a plain tail. "));
        const QString paragraph = QString::fromLatin1(BlockType::paragraph);
        document.blocks().insert(document.blocks().begin() + target, 2, BlockNode::textBlock(paragraph, text));
        editor = std::make_unique<EditorState>(std::move(document), clock);
        QObject::connect(editor.get(), &EditorState::changed, editor.get(),
                         [this](const EditorChange& change) { seen += change.touchedBlocks.size(); });
    }

    double press(StructuralKey key) {
        switch (key) {
        case StructuralKey::Enter:
            editor->setSelection(EditorSelection::caret({target}, 20));
            break;
        case StructuralKey::BackspaceAtStart:
            editor->setSelection(EditorSelection::caret({target + 1}, 0));
            break;
        case StructuralKey::TypeOverRange:
            editor->setSelection(EditorSelection{{{target}, 10}, {{target + 1}, 10}});
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        switch (key) {
        case StructuralKey::Enter:
            EditorCommands::insertNewline(*editor);
            break;
        case StructuralKey::BackspaceAtStart:
            EditorCommands::deleteBackward(*editor);
            break;
        case StructuralKey::TypeOverRange:
            EditorCommands::insertText(*editor, QStringLiteral("x"));
            break;
        }
        const auto took = std::chrono::steady_clock::now() - start;
        editor->undo();
        clock.advanceMicroseconds(120'000);
        return std::chrono::duration<double, std::milli>(took).count();
    }

    ManualClock clock;
    int target;
    std::unique_ptr<EditorState> editor;
    std::size_t seen = 0;
};

void BM_StructuralKey(benchmark::State& state, StructuralKey key) {
    std::vector<double> small;
    std::vector<double> large;
    for (auto _ : state) {
        StructuralRig smallRig(200);
        StructuralRig largeRig(2000);
        small.clear();
        large.clear();
        for (int i = 0; i < 1000; ++i) {
            small.push_back(smallRig.press(key));
            large.push_back(largeRig.press(key));
        }
        benchmark::DoNotOptimize(smallRig.seen + largeRig.seen);
    }
    korvella::bench::reportBeside(state, "blocks2000", large, "blocks200", small);
}
BENCHMARK_CAPTURE(BM_StructuralKey, Enter, StructuralKey::Enter)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StructuralKey, BackspaceAtBlockStart, StructuralKey::BackspaceAtStart)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StructuralKey, TypingOverSelection, StructuralKey::TypeOverRange)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    setConsoleLogging(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
