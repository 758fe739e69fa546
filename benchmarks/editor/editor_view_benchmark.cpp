// The block editor view on the 2,000-block mixed document, offscreen at 900×800, beside a bare QTextEdit holding
// the same text as plain paragraphs (the floor): open (stored text to the first painted frame), a keystroke in
// block 1,000 to its repaint, Enter there and the Backspace that joins the blocks again (each to its repaint), a
// wheel step to its repaint, and the memory the open view holds above an empty window. Each side runs in a process of
// its own so one's heap does not hide in the other's figure; run without arguments it starts both and prints their
// lines.
#include "features/editor/engine/block_document.h"
#include "features/editor/engine/document_text.h"
#include "features/editor/engine/editor_commands.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/view/block_editor_view.h"
#include "features/editor/view/editor_fragment.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/theme.h"
#include "support/bench_percentiles.h"
#include "support/editor_document_generator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QWheelEvent>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace korvella;

namespace {

using SteadyClock = std::chrono::steady_clock;

double msSince(SteadyClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

double rssMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

constexpr int viewWidth = 900;
constexpr int viewHeight = 800;
constexpr int openRuns = 15;
constexpr int typedCharacters = 300;
constexpr int wheelSteps = 300;
constexpr int structuralPresses = 150;

std::unique_ptr<QKeyEvent> typedKey(QChar c) {
    const int key = c == QLatin1Char(' ') ? int(Qt::Key_Space) : int(Qt::Key_A) + (c.toLatin1() - 'a');
    return std::make_unique<QKeyEvent>(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
}

QString typedText() {
    const QString phrase = QStringLiteral("the quick brown fox jumps over the lazy dog ");
    QString out;
    while (out.size() < typedCharacters)
        out += phrase;
    return out.left(typedCharacters);
}

// One side of the comparison: how it opens, where its caret goes, which widget takes keys and wheels.
struct BenchSide {
    virtual ~BenchSide() = default;
    virtual void open(const std::string& stored) = 0;
    virtual void close() = 0;
    virtual void placeCaretInBlock1000() = 0;
    virtual QWidget* keyTarget() = 0;
    virtual QWidget* viewport() = 0;
};

struct EditorSide final : BenchSide {
    std::unique_ptr<UnifiedEditorController> controller;
    std::unique_ptr<BlockEditorView> editor;

    void open(const std::string& stored) override {
        controller = UnifiedEditorController::fromContent(std::nullopt, QString::fromStdString(stored));
        editor = std::make_unique<BlockEditorView>(*controller);
        Theme::install(editor.get(), Theme::light());
        editor->resize(viewWidth, viewHeight);
        editor->show();
        QApplication::processEvents();
        editor->viewport()->repaint();
        if (!editor->isBlockLaidOut(0)) {
            std::fprintf(stderr, "the first paint did not happen\n");
            std::exit(1);
        }
    }
    void close() override {
        editor.reset();
        controller.reset();
    }
    void placeCaretInBlock1000() override {
        EditorState& state = editor->editorState();
        for (const BlockPath& path : editorTextPaths(state.document())) {
            if (path.front() >= 999) {
                const int length = state.document().nodeAt(path)->delta->length();
                state.setSelection(EditorSelection::caret(path, length));
                break;
            }
        }
        editor->setFocus();
        editor->ensureCaretVisible();
        editor->viewport()->repaint();
    }
    QWidget* keyTarget() override { return editor.get(); }
    QWidget* viewport() override { return editor->viewport(); }
};

struct FloorSide final : BenchSide {
    std::unique_ptr<QTextEdit> edit;

    void open(const std::string& stored) override {
        const BlockDocument document = readBlockDocumentText(stored);
        edit = std::make_unique<QTextEdit>();
        Theme::install(edit.get(), Theme::light());
        edit->setPlainText(documentToPlainText(blockDocumentToJson(document)));
        edit->resize(viewWidth, viewHeight);
        edit->show();
        QApplication::processEvents();
        edit->viewport()->repaint();
    }
    void close() override { edit.reset(); }
    void placeCaretInBlock1000() override {
        QTextCursor cursor(edit->document()->findBlockByNumber(999));
        cursor.movePosition(QTextCursor::EndOfBlock);
        edit->setTextCursor(cursor);
        edit->setFocus();
        edit->ensureCursorVisible();
        edit->viewport()->repaint();
    }
    QWidget* keyTarget() override { return edit.get(); }
    QWidget* viewport() override { return edit->viewport(); }
};

void runSide(const char* name, BenchSide& side) {
    const std::string stored = writeBlockDocumentUtf8(::korvella::test::generatedEditorDocument(2000));

    // Memory first, before timing loops fragment the heap.
    double emptyRss = 0;
    {
        QWidget empty;
        empty.resize(viewWidth, viewHeight);
        empty.show();
        empty.repaint();
        QApplication::processEvents();
        emptyRss = rssMiB();
    }
    side.open(stored);
    QApplication::processEvents();
    const double memory = rssMiB() - emptyRss;
    side.close();
    QApplication::processEvents();

    side.open(stored); // warm-up
    side.close();
    std::vector<double> openMs;
    for (int run = 0; run < openRuns; ++run) {
        const auto t0 = SteadyClock::now();
        side.open(stored);
        openMs.push_back(msSince(t0));
        side.close();
        QApplication::processEvents();
    }

    side.open(stored);
    QApplication::processEvents();
    side.placeCaretInBlock1000();
    std::vector<double> keyMs;
    for (QChar c : typedText()) {
        const auto event = typedKey(c);
        const auto t0 = SteadyClock::now();
        QApplication::sendEvent(side.keyTarget(), event.get());
        side.viewport()->repaint();
        keyMs.push_back(msSince(t0));
    }

    std::vector<double> enterMs;
    std::vector<double> backspaceMs;
    for (int press = 0; press < structuralPresses; ++press) {
        for (const int key : {int(Qt::Key_Return), int(Qt::Key_Backspace)}) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            const auto t0 = SteadyClock::now();
            QApplication::sendEvent(side.keyTarget(), &event);
            side.viewport()->repaint();
            (key == Qt::Key_Return ? enterMs : backspaceMs).push_back(msSince(t0));
        }
    }

    std::vector<double> scrollMs;
    QWidget* viewport = side.viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    for (int step = 0; step < wheelSteps; ++step) {
        const int direction = (step / 100) % 2 == 0 ? -120 : 120;
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, direction), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        const auto t0 = SteadyClock::now();
        QApplication::sendEvent(viewport, &wheel);
        viewport->repaint();
        scrollMs.push_back(msSince(t0));
    }
    side.close();

    // The engine's share of a keystroke: the same typing through the commands alone, no view.
    std::vector<double> engineMs;
    if (std::string(name) == "editor") {
        auto controller = UnifiedEditorController::fromContent(std::nullopt, QString::fromStdString(stored));
        EditorState& state = controller->editorState();
        for (const BlockPath& path : editorTextPaths(state.document())) {
            if (path.front() >= 999) {
                state.setSelection(EditorSelection::caret(path, state.document().nodeAt(path)->delta->length()));
                break;
            }
        }
        for (QChar c : typedText()) {
            const auto t0 = SteadyClock::now();
            EditorCommands::insertText(state, QString(c));
            engineMs.push_back(msSince(t0));
        }
    }

    std::printf("%-6s open_median_ms=%.2f open_max_ms=%.2f key_p50_ms=%.3f key_p99_ms=%.3f enter_p99_ms=%.3f "
                "backspace_p99_ms=%.3f scroll_p50_ms=%.3f scroll_p99_ms=%.3f memory_mib=%.1f\n",
                name, korvella::bench::percentile(openMs, 0.5), korvella::bench::percentile(openMs, 1.0),
                korvella::bench::percentile(keyMs, 0.5), korvella::bench::percentile(keyMs, 0.99),
                korvella::bench::percentile(enterMs, 0.99), korvella::bench::percentile(backspaceMs, 0.99),
                korvella::bench::percentile(scrollMs, 0.5), korvella::bench::percentile(scrollMs, 0.99), memory);
    if (!engineMs.empty())
        std::printf("%-6s engine_key_p50_ms=%.3f engine_key_p99_ms=%.3f\n", name,
                    korvella::bench::percentile(engineMs, 0.5), korvella::bench::percentile(engineMs, 0.99));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerBundledFonts();
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("editor")) {
        EditorSide side;
        runSide("editor", side);
        return 0;
    }
    if (mode == QLatin1String("floor")) {
        FloorSide side;
        runSide("floor", side);
        return 0;
    }
    std::printf("budgets: open <= 150 ms, key and scroll p99 <= 8.3 ms\n");
    std::fflush(stdout);
    for (const char* side : {"floor", "editor"}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(side)});
        child.waitForFinished(-1);
        if (child.exitCode() != 0)
            return 1;
    }
    return 0;
}
