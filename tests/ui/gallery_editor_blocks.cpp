// Gallery pages of the editor's own blocks: code with and without a language badge (one long line running over
// it), callouts with the default, a picked and an unknown icon and the empty one's placeholder, the callout's
// icon picker open, and pictures loaded, loading and failed.
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/view/block_editor_view.h"
#include "features/editor/view/callout_icon_picker.h"
#include "support/editor_notation.h"
#include "ui/gallery.h"

#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace korvella;

namespace {

// Controllers live as long as the gallery: the page's editors use them until the picture is taken.
UnifiedEditorController& blocksGalleryController(BlockDocument document) {
    static std::vector<std::unique_ptr<UnifiedEditorController>> kept;
    kept.push_back(UnifiedEditorController::create({.document = blockDocumentToJson(document)}));
    return *kept.back();
}

BlockDocument blocksGalleryDocument() {
    BlockDocument document =
        test::parseNotation(QStringLiteral("p:Framed blocks\n"
                                           "c:for (int i = 0; i \\< n; ++i)\\n    <bold>sum</> += i;\n"
                                           "c:const auto veryLongNameOfSomethingThatRunsAcross = compute();\n"
                                           "co:Remember to <italic>water</> the plants.\n"
                                           "co:Careful: the oven is hot.\n"
                                           "co:\n"
                                           "co:A stored icon the picker does not offer."))
            .document;
    document.nodeAt({1})->setAttribute("language", "cpp");
    document.nodeAt({2})->setAttribute("language", "TypeScript");
    document.nodeAt({4})->setAttribute("icon", "\u26A0\uFE0F");
    document.nodeAt({6})->setAttribute("icon", "\u2139");
    return document;
}

} // namespace

KORVELLA_GALLERY_PAGE(editor_blocks_code_callout, QSize(560, 620), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    auto* editor = new BlockEditorView(blocksGalleryController(blocksGalleryDocument()), page.canvas);
    column->addWidget(editor);
});

KORVELLA_GALLERY_PAGE(editor_blocks_callout_picker, QSize(480, 360), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    BlockDocument document = test::parseNotation(QStringLiteral("co:Pick an icon")).document;
    document.nodeAt({0})->setAttribute("icon", "\U0001F525");
    auto* editor = new BlockEditorView(blocksGalleryController(document), page.canvas);
    column->addWidget(editor);
    showCalloutIconPicker(editor, QStringLiteral("\U0001F525"), editor, [](const QString&) {});
});
