// Gallery pages of the unified editor: the three modes side by side (a full note, a compact description with
// its focus box, a minimal field), a compact editor with its toolbar over a selection, a full one with its
// toolbar under a selection on the first line, a full one with the find bar open, and a compact one scrolled to
// the middle with both fades, and a note with every block and mark.
#include "core/state/provider_container.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/find/editor_find_bar.h"
#include "features/editor/view/block_editor_view.h"
#include "features/editor/view/unified_editor.h"
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "support/editor_notation.h"
#include "ui/gallery.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// What a page keeps alive after its builder returns (the gallery takes the picture later).
struct UnifiedGalleryRig {
    ProviderContainer container;
    std::vector<std::unique_ptr<UnifiedEditorController>> controllers;
};

UnifiedGalleryRig& unifiedGalleryRig(gallery::Page& page) {
    static std::vector<std::unique_ptr<UnifiedGalleryRig>> kept;
    kept.push_back(std::make_unique<UnifiedGalleryRig>());
    setProviderScope(page.canvas->window(), kept.back()->container);
    return *kept.back();
}

UnifiedEditor* unifiedGalleryEditor(UnifiedGalleryRig& rig, const char* notation, UnifiedEditorSettings settings,
                                    QWidget* parent) {
    const auto noted = test::parseNotation(QString::fromUtf8(notation));
    UnifiedEditorController::Sources sources;
    sources.document = blockDocumentToJson(noted.document);
    rig.controllers.push_back(UnifiedEditorController::create(std::move(sources)));
    auto* editor = new UnifiedEditor(*rig.controllers.back(), std::move(settings), parent);
    if (noted.selection)
        editor->editorView()->editorState().setSelection(noted.selection);
    return editor;
}

QLabel* unifiedGalleryCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(TextStyle::make(12, 600).font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppColors::of(parent).textTertiary);
    label->setPalette(palette);
    return label;
}

// The page's window active and the editor focused, as when the user clicked into it.
void unifiedGalleryFocus(UnifiedEditor* editor) {
    QApplication::setActiveWindow(editor->window());
    editor->focusEditor();
    QCoreApplication::processEvents();
}

UnifiedEditorSettings unifiedGallerySettings(EditorMode mode) {
    UnifiedEditorSettings settings;
    settings.mode = mode;
    settings.showToolbar = true;
    return settings;
}

constexpr const char* kUnifiedGalleryNote = "h2:Weekly review\n"
                                            "p:What went well this week, and what to carry over.\n"
                                            "b:Shipped the editor's find bar\n"
                                            "b:Closed [eleven] tasks\n"
                                            "t:Plan the retro\n"
                                            "q:Small steps, every day.";

} // namespace

KORVELLA_GALLERY_PAGE(unified_editor_modes, QSize(760, 640), [](gallery::Page& page) {
    UnifiedGalleryRig& rig = unifiedGalleryRig(page);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    column->addWidget(unifiedGalleryCaption(QStringLiteral("Full, 260 high, handles beside the blocks"), page.canvas));
    UnifiedEditorSettings full = unifiedGallerySettings(EditorMode::full);
    full.maxHeight = 260;
    full.padding = QMargins(8, 8, 24, 8);
    UnifiedEditor* fullEditor = unifiedGalleryEditor(rig,
                                                     "h2:Weekly review\np:What went well this week.\nb:Shipped "
                                                     "the find bar\nt:Plan the retro\nq:Small steps, every day.",
                                                     full, page.canvas);
    fullEditor->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(fullEditor);
    column->addSpacing(8);
    column->addWidget(unifiedGalleryCaption(QStringLiteral("Compact, focused, with its focus box"), page.canvas));
    UnifiedEditorSettings compact = unifiedGallerySettings(EditorMode::compact);
    compact.focusDecoration = true;
    compact.maxHeight = 120;
    compact.placeholder = QStringLiteral("Description");
    UnifiedEditor* compactEditor = unifiedGalleryEditor(
        rig, "p:Call the venue about the projector|\np:Bring the spare cables", compact, page.canvas);
    column->addWidget(compactEditor);
    column->addSpacing(8);
    column->addWidget(unifiedGalleryCaption(QStringLiteral("Compact, empty: its placeholder"), page.canvas));
    UnifiedEditorSettings empty = unifiedGallerySettings(EditorMode::compact);
    empty.maxHeight = 48;
    column->addWidget(unifiedGalleryEditor(rig, "p:", empty, page.canvas));
    column->addSpacing(8);
    column->addWidget(unifiedGalleryCaption(QStringLiteral("Minimal, shrink-wrapped, empty"), page.canvas));
    UnifiedEditorSettings minimal = unifiedGallerySettings(EditorMode::minimal);
    minimal.shrinkWrap = true;
    column->addWidget(unifiedGalleryEditor(rig, "p:", minimal, page.canvas));
    column->addStretch();
    unifiedGalleryFocus(compactEditor);
});

KORVELLA_GALLERY_PAGE(unified_editor_compact_toolbar, QSize(760, 300), [](gallery::Page& page) {
    UnifiedGalleryRig& rig = unifiedGalleryRig(page);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    // The task's title above the description, as the task detail shows it.
    auto* title = new QLabel(QStringLiteral("Prepare the quarterly report"), page.canvas);
    title->setFont(TextStyle::make(20, 700).font());
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, AppColors::of(page.canvas).textPrimary);
    title->setPalette(palette);
    column->addWidget(title);
    column->addSpacing(64);
    UnifiedEditorSettings compact = unifiedGallerySettings(EditorMode::compact);
    compact.focusDecoration = true;
    compact.maxHeight = 140;
    UnifiedEditor* editor = unifiedGalleryEditor(
        rig, "p:Collect the figures from [finance] and the sales team.\np:Draft the summary by Thursday.", compact,
        page.canvas);
    column->addWidget(editor);
    column->addStretch();
    unifiedGalleryFocus(editor);
});

KORVELLA_GALLERY_PAGE(unified_editor_full_toolbar, QSize(760, 360), [](gallery::Page& page) {
    UnifiedGalleryRig& rig = unifiedGalleryRig(page);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    UnifiedEditorSettings full = unifiedGallerySettings(EditorMode::full);
    full.padding = QMargins(24, 16, 24, 16);
    UnifiedEditor* editor = unifiedGalleryEditor(
        rig, "p:The [first line] of a note takes the toolbar below it.\np:Another paragraph follows.\np:And one more.",
        full, page.canvas);
    column->addWidget(editor);
    unifiedGalleryFocus(editor);
});

KORVELLA_GALLERY_PAGE(unified_editor_find, QSize(760, 360), [](gallery::Page& page) {
    UnifiedGalleryRig& rig = unifiedGalleryRig(page);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    UnifiedEditorSettings full = unifiedGallerySettings(EditorMode::full);
    full.padding = QMargins(24, 16, 24, 16);
    UnifiedEditor* editor = unifiedGalleryEditor(rig, kUnifiedGalleryNote, full, page.canvas);
    column->addWidget(editor);
    unifiedGalleryFocus(editor);
    editor->openFind(true);
    editor->findBar()->findField()->setText(QStringLiteral("the"));
    editor->findBar()->flushSearch();
});

KORVELLA_GALLERY_PAGE(unified_editor_fades, QSize(520, 260), [](gallery::Page& page) {
    UnifiedGalleryRig& rig = unifiedGalleryRig(page);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(16, 16, 16, 16);
    UnifiedEditorSettings compact = unifiedGallerySettings(EditorMode::compact);
    compact.maxHeight = 180;
    UnifiedEditor* editor = unifiedGalleryEditor(
        rig,
        "p:Agenda for Monday\nb:Budget review\nb:Hiring plan\nb:Office move\nb:Customer "
        "visits\nb:Roadmap\nb:Open questions\nb:Quarterly targets\nb:Team offsite\nb:Any other business\np:Notes "
        "follow after the call.\np:Minutes go to everyone by Friday.",
        compact, page.canvas);
    column->addWidget(editor);
    column->addStretch();
    column->activate();
    // Once laid out at its width, every block measured, so the middle stays the middle.
    QTimer::singleShot(0, editor, [editor] {
        editor->editorView()->contentHeight();
        QScrollBar* bar = editor->editorView()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        // The page's time has passed by now: the fade that just started is played to its end.
        FrameScheduler::instance().advance(std::chrono::milliseconds(300));
    });
});

// Every block and mark in the note's style: headings of three levels, a paragraph with bold, italic, a link and
// inline code, lists, a checked and an open to-do, a quote, a divider and a table with its shaded header row.
KORVELLA_GALLERY_PAGE(unified_editor_blocks, QSize(760, 860), [](gallery::Page& page) {
    UnifiedGalleryRig& rig = unifiedGalleryRig(page);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    UnifiedEditorSettings full = unifiedGallerySettings(EditorMode::full);
    full.padding = QMargins(24, 16, 24, 16);
    UnifiedEditor* editor = unifiedGalleryEditor(
        rig,
        "h1:Launch plan\n"
        "p:The <bold>beta</> goes out on <italic>Friday</>; the checklist is on <href=https://x.test>the wiki</> "
        "and the flag is <code>beta_enabled</>. A longer sentence wraps onto a second line so the line height shows "
        "between the two lines of one paragraph.\n"
        "h2:Before the release\n"
        "n:Freeze the <bold>branch</>\n"
        "n:Run the <code>release</> script\n"
        "x:Write the notes\n"
        "t:Tell support\n"
        "h3:Open points\n"
        "b:Pricing page\n"
        "  b:Copy from marketing\n"
        "q:Ship it when it is ready, not before.\n"
        "hr\n"
        "table\n"
        "  cell\n    p:Owner\n  cell\n    p:Task\n  cell\n    p:Ann\n  cell\n    p:Notes\n  cell\n    p:Ben\n"
        "  cell\n    p:Slides\n"
        "p:After the |table.",
        full, page.canvas);
    // The notation leaves out the cells' places: two columns, rows of two.
    BlockDocument document = editor->editorView()->editorState().document();
    for (BlockNode& block : document.blocks()) {
        if (block.type != QLatin1String(BlockType::table))
            continue;
        for (std::size_t i = 0; i < block.children.size(); ++i) {
            block.children[i].setAttribute("rowPosition", int(i / 2));
            block.children[i].setAttribute("colPosition", int(i % 2));
        }
    }
    editor->editorView()->editorState().replaceDocument(document);
    editor->editorView()->editorState().setSelection(EditorSelection::caret({int(document.blocks().size()) - 1}, 10));
    column->addWidget(editor);
    unifiedGalleryFocus(editor);
});
