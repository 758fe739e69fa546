// One keystroke in a task's description of 5,000 characters, offscreen: the key reaches the field's editor, becomes
// a transaction on the editor state, the changed block is laid out again and the field is painted; the draft of the
// whole document is asked for at every change and written after the frame by the detail views' TaskDraftWriter (one
// write in flight, the newest next). Beside it the same keystrokes into a bare QPlainTextEdit painted the same way.
// Target: p99 at most 8.3 ms (one frame at 120 Hz). The work after the frame (the draft read and written) is
// reported on its own, so what the keystroke no longer pays is still seen.
#include "core/state/provider_container.h"
#include "core/storage/editor_draft_store.h"
#include "core/storage/entity_cache.h"
#include "features/editor/engine/editor_state.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/view/block_editor_view.h"
#include "features/task_detail/task_description_field.h"
#include "features/task_detail/task_draft_writer.h"
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/theme/bundled_fonts.h"
#include "support/bench_percentiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextBlock>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace korvella;

namespace {

constexpr int kKeystrokes = 400;

// Ten paragraphs of 500 characters, every other one with a mention in it.
BlockDocument descriptionDocument() {
    const QString words = QStringLiteral("gather the figures for the quarterly review and check each entry twice ");
    BlockDocument document;
    for (int b = 0; b < 10; ++b) {
        QString text;
        while (text.size() < 500)
            text += words;
        text.truncate(b % 2 ? 499 : 500);
        Delta delta;
        if (b % 2) {
            delta.append(text.left(200));
            delta.append(QString(QChar(embedCharacter)),
                         Json{{"mention", {{"id", "u1"}, {"type", "person"}, {"name", "Ana"}, {"triggerType", "at"}}}});
            delta.append(text.mid(200));
        } else {
            delta.append(text);
        }
        document.blocks().push_back(BlockNode::textBlock(QString::fromLatin1(BlockType::paragraph), delta));
    }
    return document;
}

// Where the next keystroke goes: `place` puts the caret at a seeded spot, the key goes to `target`.
struct KeystrokeTarget {
    QWidget* target = nullptr;
    std::function<void(QRandomGenerator&)> place;
};

KeystrokeTarget plainTarget(QPlainTextEdit* view) {
    return {view, [view](QRandomGenerator& random) {
                const QTextBlock block =
                    view->document()->findBlockByNumber(random.bounded(view->document()->blockCount()));
                QTextCursor cursor = view->textCursor();
                cursor.setPosition(block.position() + random.bounded(std::max(1, block.length() - 1)));
                view->setTextCursor(cursor);
            }};
}

KeystrokeTarget editorTarget(BlockEditorView* view) {
    return {view, [view](QRandomGenerator& random) {
                EditorState& state = view->editorState();
                const auto& blocks = state.document().blocks();
                const int index = random.bounded(int(blocks.size()));
                const int length = blocks[std::size_t(index)].delta ? blocks[std::size_t(index)].delta->length() : 0;
                state.setSelection(EditorSelection::caret({index}, random.bounded(std::max(1, length))));
            }};
}

// Places the caret at seeded positions and times one typed character until `painted` is drawn again; `afterFrame`,
// when given, gets the time of the events that follow it (the deferred draft write among them).
std::vector<double> keystrokes(const KeystrokeTarget& to, QWidget* painted, quint32 seed,
                               std::vector<double>* afterFrame = nullptr) {
    QRandomGenerator random(seed);
    std::vector<double> ms;
    ms.reserve(kKeystrokes);
    QImage image(painted->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < kKeystrokes; ++i) {
        to.place(random);
        QApplication::processEvents();
        const QString key = QString(QChar(u'a' + random.bounded(26)));
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
        QApplication::sendEvent(to.target, &press);
        if (image.size() != painted->size().expandedTo(QSize(1, 1)))
            image = QImage(painted->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        painted->render(&image);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (afterFrame) {
            QElapsedTimer after;
            after.start();
            QApplication::processEvents();
            afterFrame->push_back(double(after.nsecsElapsed()) / 1e6);
        }
    }
    return ms;
}

// `withDraft`: the draft write on every change, as the detail views do; off, the field alone.
void runDescriptionKeystrokes(benchmark::State& state, bool withDraft) {
    QTemporaryDir dir;
    EntityCache cache(dir.path() + QStringLiteral("/entity_cache"));
    cache.setUser(QStringLiteral("u1"));
    auto drafts = std::make_shared<EditorDraftStore>(cache);
    ProviderContainer container;

    QWidget window;
    window.resize(720, 1000);
    window.show();
    const BlockDocument document = descriptionDocument();
    auto controller = UnifiedEditorController::fromContent(std::nullopt, writeBlockDocument(document));
    auto writer = TaskDraftWriter::create(drafts, QStringLiteral("t1"));
    auto* field = new TaskDescriptionField(container, &window);
    field->setGeometry(0, 0, 700, 560);
    field->setEditor(controller.get());
    UnifiedEditorController* editor = controller.get();
    if (withDraft) {
        field->onChanged = [&writer, editor] {
            writer->write([editor] {
                return std::optional(
                    TaskDraftWriter::Content{editor->toJsonString(), QStringLiteral("Quarterly review"), qint64(3)});
            });
        };
    }
    field->show();

    auto* plain = new QPlainTextEdit(&window);
    plain->setUndoRedoEnabled(false);
    plain->setPlainText(controller->toPlainText());
    plain->setGeometry(0, 0, 700, field->height());
    plain->setFont(field->editor()->editorView()->font());
    plain->show();
    QApplication::processEvents();

    std::vector<double> ours;
    std::vector<double> reference;
    std::vector<double> afterFrame;
    for (auto _ : state) {
        // Side by side in one run, so a busy machine slows both.
        afterFrame.clear();
        ours = keystrokes(editorTarget(field->editor()->editorView()), field, 7, &afterFrame);
        reference = keystrokes(plainTarget(plain), plain, 7);
    }
    for (int i = 0; i < 200 && writer->isBusy(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    bench::reportBeside(state, "description", ours, "plain_text_edit", reference);
    if (withDraft)
        bench::reportPercentiles(state, "draft_after_frame", afterFrame);
    state.counters["document_chars"] = field->stats().charCount;
}
void BM_DescriptionKeystroke(benchmark::State& state) {
    runDescriptionKeystrokes(state, true);
}
BENCHMARK(BM_DescriptionKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DescriptionKeystrokeWithoutDraft(benchmark::State& state) {
    runDescriptionKeystrokes(state, false);
}
BENCHMARK(BM_DescriptionKeystrokeWithoutDraft)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerBundledFonts();
    FrameScheduler::instance().setManualTime(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
