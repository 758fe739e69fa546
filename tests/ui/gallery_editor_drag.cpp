// Gallery pages of the editor's block handles: the handle beside a hovered nested list item, and a to-do being
// dragged (its handle faded, the chip under the pointer, the insertion line over the list it would land before).
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/view/block_editor_view.h"
#include "features/editor/view/editor_block_drag.h"
#include "shared/components/drag/drag_controller.h"
#include "support/editor_notation.h"
#include "ui/gallery.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

using namespace korvella;

namespace {

const char* const galleryDragNote = "h2:Plan for the week\np:Write the outline first, then fill in the sections.\n"
                                    "b:Gather notes\n  b:From the last meeting\nt:Book the room\nq:Keep it short.";

// The controller lives as long as the view: it is a child of it.
class GalleryDragControllerHolder : public QObject {
public:
    GalleryDragControllerHolder(std::unique_ptr<UnifiedEditorController> controller, QObject* parent)
        : QObject(parent)
        , controller(std::move(controller)) {}
    std::unique_ptr<UnifiedEditorController> controller;
};

BlockEditorView* galleryDragEditor(gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    const auto noted = test::parseNotation(QString::fromUtf8(galleryDragNote));
    auto controller = UnifiedEditorController::create({.document = blockDocumentToJson(noted.document)});
    auto* editor = new BlockEditorView(*controller, page.canvas);
    new GalleryDragControllerHolder(std::move(controller), editor);
    editor->setBlockHandles(true);
    column->addWidget(editor);
    return editor;
}

QPoint galleryDragPointOn(BlockEditorView* editor, const BlockPath& path) {
    const auto area = editor->blockArea(path);
    return area ? QPoint(int(area->rect.left()) + 40, int(area->firstLine.center().y())) : QPoint();
}

void galleryDragHover(BlockEditorView* editor, QPoint point) {
    QMouseEvent move(QEvent::MouseMove, QPointF(point), QPointF(editor->viewport()->mapToGlobal(point)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &move);
}

} // namespace

KORVELLA_GALLERY_PAGE(editor_block_handle, QSize(560, 320), [](gallery::Page& page) {
    BlockEditorView* editor = galleryDragEditor(page);
    // Once the page is laid out, so the blocks have their places.
    QTimer::singleShot(0, editor, [editor] { galleryDragHover(editor, galleryDragPointOn(editor, {2, 0})); });
});

KORVELLA_GALLERY_PAGE(editor_block_drag, QSize(560, 320), [](gallery::Page& page) {
    BlockEditorView* editor = galleryDragEditor(page);
    QTimer::singleShot(0, editor, [editor] {
        galleryDragHover(editor, galleryDragPointOn(editor, {3}));
        const QPoint from = editor->viewport()->mapToGlobal(galleryDragPointOn(editor, {3}));
        DragSession* drag = editor->blockWrapper()->startDrag(from, QPoint(14, 12));
        if (drag)
            drag->moveTo(editor->viewport()->mapToGlobal(galleryDragPointOn(editor, {2})) + QPoint(220, 4));
    });
});
