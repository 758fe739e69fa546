// Gallery pages of the block editor's inline content: a paragraph with a mention, a tag and each priority chip
// beside link text, a chip at a line's start and a heading holding a chip.
#include "app/app_theme.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/view/block_editor_view.h"
#include "ui/gallery.h"

using namespace korvella;

namespace {

// Builds a document of inline runs by hand and shows it in a live block editor view. A chip here
// is a run whose text is the single embedCharacter, while its attributes say which mention, tag or
// priority it stands for. The page turns the document into JSON, makes a controller from that and
// hands the view a reference to it. The controller therefore has to outlive the page's builder,
// and a static list holds it for that.
TextRun galleryChipRun(Json attributes) {
    return TextRun{QString(QChar(embedCharacter)), std::move(attributes)};
}

BlockDocument galleryChipsDocument() {
    const Json mention{{"mention", Json{{"id", "p1"}, {"type", "person"}, {"name", "Ada"}}}};
    const Json task{{"mention", Json{{"id", "t1"}, {"type", "task"}, {"name", "Ship the beta"}}}};
    BlockDocument document;
    auto& blocks = document.blocks();
    const QString paragraph = QString::fromLatin1(BlockType::paragraph);
    // Of the two tags, "work" brings its own color and "later" has none, so the picture covers
    // both cases.
    blocks.push_back(BlockNode::textBlock(
        paragraph, Delta({{QStringLiteral("Ask ")},
                          galleryChipRun(mention),
                          {QStringLiteral(" about ")},
                          galleryChipRun(task),
                          {QStringLiteral(", filed under ")},
                          galleryChipRun(Json{{"tag", Json{{"name", "work"}, {"color", "#3E5766"}}}}),
                          {QStringLiteral(" and ")},
                          galleryChipRun(Json{{"tag", Json{{"name", "later"}}}}),
                          {QStringLiteral(". Notes on ")},
                          {QStringLiteral("the design page"), Json{{"href", "https://example.org/design"}}},
                          {QStringLiteral(".")}})));
    blocks.push_back(
        BlockNode::textBlock(paragraph, Delta({galleryChipRun(Json{{"priority", Json{{"priority", "high"}}}}),
                                               {QStringLiteral(" ")},
                                               galleryChipRun(Json{{"priority", Json{{"priority", "medium"}}}}),
                                               {QStringLiteral(" ")},
                                               galleryChipRun(Json{{"priority", Json{{"priority", "low"}}}}),
                                               {QStringLiteral(" ")},
                                               galleryChipRun(Json{{"priority", Json{{"priority", "none"}}}}),
                                               {QStringLiteral(" priorities, then "), Json{{"bold", true}}},
                                               {QStringLiteral("a link"), Json{{"href", "mailto:a@b.c"}}}})));
    BlockNode heading = BlockNode::textBlock(QString::fromLatin1(BlockType::heading),
                                             Delta({{QStringLiteral("Plan with ")}, galleryChipRun(mention)}));
    // The level has to be set before the push, because heading is moved from there and its content
    // can't be relied on afterwards.
    heading.setAttribute("level", 2);
    blocks.push_back(std::move(heading));
    return document;
}

} // namespace

KORVELLA_GALLERY_PAGE(editor_view_inline_chips, QSize(560, 260), [](gallery::Page& page) {
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    // The list holds pointers, so when it grows the controllers stay where they are and references
    // to earlier ones remain valid.
    static std::vector<std::unique_ptr<UnifiedEditorController>> kept;
    UnifiedEditorController::Sources sources;
    sources.document = blockDocumentToJson(galleryChipsDocument());
    kept.push_back(UnifiedEditorController::create(std::move(sources)));
    auto* editor = new BlockEditorView(*kept.back(), page.canvas);
    editor->setMentionTapHandler([](const MentionToken&) {});
    // No layout manages the view here, so it takes its size from the canvas once and would not
    // follow a later resize.
    editor->setGeometry(page.canvas->rect());
    editor->show();
    page.canvas->window()->show();
});
