/*
 * Lets the blocks of one editor view be reordered by dragging. The wrapper filters the viewport's
 * mouse events, remembers the last pointer position and puts the handle beside the block found
 * there. A held handle starts a drag session, and until that session ends the hover is frozen on
 * the dragged block. Meanwhile the drop calls move the insertion line, and the final drop works
 * out its target afresh before moving the block. Scrolling, edits and resizes replay the
 * remembered position; a structural change or a replaced document cancels a running drag first.
 */
#include "features/editor/view/editor_block_drag.h"

#include "features/editor/engine/editor_block_moves.h"
#include "features/editor/view/block_editor_view.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t editorBlockDragGlyph = 0xE207; // drag_indicator

TextStyle editorBlockChipTextStyle() {
    return TextStyle::make(12, 500, 0.5, 1.33);
}

// The line drawn across a block's top edge while a dragged block would land in front of it.
class EditorBlockInsertionLine : public QWidget {
public:
    explicit EditorBlockInsertionLine(QWidget* parent)
        : QWidget(parent) {
        // Mouse events pass through to the viewport, so the line can't get between the pointer and
        // the block under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("editorBlockInsertionLine"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accentColor, 0.6));
        p.drawRoundedRect(QRectF(rect()), 1, 1);
    }
};

} // namespace

QPixmap editorBlockDragChip(const QWidget* context, const QString& label) {
    const TextStyle style = editorBlockChipTextStyle();
    const double textWidth = std::ceil(QFontMetricsF(style.font()).horizontalAdvance(label));
    // Margin, icon, gap, label, margin: a label 50 wide gives 8 + 14 + 4 + 50 + 8 = 84.
    const QSizeF size(8 + 14 + 4 + textWidth + 8, 4 + std::ceil(style.lineHeight()) + 4);
    const qreal ratio = context ? context->devicePixelRatioF() : 1.0;
    // The pixmap is allocated in device pixels and then told its ratio, so the painting below
    // stays in logical units. At ratio 2 a chip 84 wide gets 168 pixels.
    QPixmap pixmap((size * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(0, 0), size);
    p.setPen(QPen(withOpacity(accentColor, 0.3), 1));
    p.setBrush(withOpacity(accentColor, 0.15));
    // Half a pixel in on each side keeps the 1 px border, which straddles its path, inside the
    // pixmap.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    IconPainter::paint(p, QRectF(8, (size.height() - 14) / 2, 14, 14), editorBlockDragGlyph, 14, accentColor);
    paintOneLine(p, QRectF(8 + 14 + 4, 0, textWidth + 1, size.height()), style, label, accentColor);
    return pixmap;
}

// ---- the handle ----

EditorBlockDragHandle::EditorBlockDragHandle(QWidget* parent)
    : QWidget(parent)
    , m_hold(new QTimer(this)) {
    setObjectName(QStringLiteral("editorBlockDragHandle"));
    setCursor(Qt::OpenHandCursor);
    setToolTip(QStringLiteral("Drag to reorder"));
    setAccessibleName(QStringLiteral("Drag to reorder"));
    m_hold->setSingleShot(true);
    m_hold->setInterval(holdDuration);
    // Reports the newest pointer position but the offset of the original press, as the pointer may
    // move during the hold.
    connect(m_hold, &QTimer::timeout, this, [this] { emit held(m_lastGlobal, m_grabOffset); });
}

void EditorBlockDragHandle::setDragging(bool dragging) {
    if (m_dragging == dragging)
        return;
    m_dragging = dragging;
    update();
}

void EditorBlockDragHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_dragging)
        p.setOpacity(0.3);
    IconPainter::paint(p, QRectF(rect()), editorBlockDragGlyph, 16, withOpacity(AppColors::of(this).textTertiary, 0.3));
}

// Accepting the press, whatever the button, keeps it from reaching the viewport behind the handle;
// only the left button starts the hold.
void EditorBlockDragHandle::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    m_lastGlobal = event->globalPosition().toPoint();
    m_grabOffset = event->position().toPoint();
    m_hold->start();
}

void EditorBlockDragHandle::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // Moving doesn't break the hold, it just updates where the drag will start. Once the timer has
    // fired the position is left alone.
    if (m_hold->isActive())
        m_lastGlobal = event->globalPosition().toPoint();
}

void EditorBlockDragHandle::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    m_hold->stop(); // released before the hold: a click, not a drag
}

// ---- the wrapper ----

EditorBlockWrapper::EditorBlockWrapper(BlockEditorView& view)
    : m_view(view)
    , m_handle(new EditorBlockDragHandle(view.viewport()))
    , m_line(new EditorBlockInsertionLine(view.viewport())) {
    m_handle->hide();
    m_line->hide();
    // Without tracking, moves would arrive only while a button is down, and plain hovering would
    // show no handle.
    view.viewport()->setMouseTracking(true);
    view.viewport()->installEventFilter(this);
    connect(m_handle, &EditorBlockDragHandle::held, this,
            [this](QPoint globalPos, QPoint grabOffset) { startDrag(globalPos, grabOffset); });
    // The blocks under a resting pointer change with a scroll or an edit.
    connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { hoverAt(m_pointer); });
    // The cancel comes before the hover update because hoverAt ignores the pointer as long as a
    // drag is running.
    connect(&view.editorState(), &EditorState::changed, this, [this](const EditorChange& change) {
        if (change.structureChanged)
            cancelDrag();
        hoverAt(m_pointer);
    });
    connect(&view.editorState(), &EditorState::documentReplaced, this, [this] {
        cancelDrag();
        hoverAt(m_pointer);
    });
}

// Handle and line are children of the viewport, not of the wrapper, so they must be deleted here
// or they would outlive it. If the viewport deleted them first, the QPointers are null and the
// deletes do nothing.
EditorBlockWrapper::~EditorBlockWrapper() {
    m_view.viewport()->removeEventFilter(this);
    m_view.viewport()->setMouseTracking(false);
    delete m_handle.data();
    delete m_line.data();
}

bool EditorBlockWrapper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view.viewport()) {
        if (event->type() == QEvent::MouseMove) {
            m_pointer = static_cast<QMouseEvent*>(event)->position().toPoint();
            hoverAt(m_pointer);
        } else if (event->type() == QEvent::Leave) {
            m_pointer.reset();
            hoverAt(std::nullopt);
        } else if (event->type() == QEvent::Resize) {
            // The filter sees the resize before the viewport handles it, so block areas read right
            // now could still be those of the old width.
            QTimer::singleShot(0, this, [this] { hoverAt(m_pointer); });
        }
    }
    return QObject::eventFilter(watched, event);
}

// Recomputes the hovered block. No position, or one over no block, clears it and so hides the
// handle.
void EditorBlockWrapper::hoverAt(std::optional<QPoint> viewportPos) {
    if (m_dragging) {
        placeHandle(); // the dragged block's handle stays with its block
        return;
    }
    std::optional<BlockPath> hovered;
    if (viewportPos) {
        if (auto area = m_view.blockAreaAt(*viewportPos))
            hovered = area->path;
    }
    m_hovered = std::move(hovered);
    placeHandle();
}

void EditorBlockWrapper::placeHandle() {
    const std::optional<BlockEditorView::BlockArea> area = m_hovered ? m_view.blockArea(*m_hovered) : std::nullopt;
    if (!area) {
        m_handle->hide();
        return;
    }
    const int height = std::max(24, static_cast<int>(std::lround(area->firstLine.height())));
    const int top = static_cast<int>(std::lround(area->firstLine.center().y() - height / 2.0));
    m_handle->setGeometry(static_cast<int>(std::lround(area->rect.left())) - BlockEditorView::blockGutterWidth, top,
                          BlockEditorView::blockGutterWidth, height);
    m_handle->show();
    m_handle->raise();
}

// Also returns nullptr when the hovered path no longer leads to a node in the document.
DragSession* EditorBlockWrapper::startDrag(QPoint globalPos, QPoint grabOffset) {
    if (!m_hovered)
        return nullptr;
    const BlockNode* node = m_view.editorState().document().nodeAt(*m_hovered);
    if (!node)
        return nullptr;
    const QPixmap chip = editorBlockDragChip(&m_view, blockTypeLabel(node->type));
    const QSize chipSize = chip.deviceIndependentSize().toSize();
    // The grab point was measured in the handle, which may be larger than the chip, so it is
    // pulled inside: y 30 on a chip 24 high becomes 23.
    const QPoint hotSpot(std::clamp(grabOffset.x(), 0, chipSize.width() - 1),
                         std::clamp(grabOffset.y(), 0, chipSize.height() - 1));
    lightImpactFeedback();
    DragSession* session = DragController::of(&m_view)->start(
        m_handle, DragPayload::of(EditorBlockDragPayload{&m_view.editorState(), *m_hovered}), chip, globalPos, hotSpot);
    // From here on hoverAt only repositions the handle, so m_hovered keeps naming the dragged
    // block while the pointer crosses others.
    m_dragging = true;
    m_session = session;
    m_handle->setDragging(true);
    // Runs the same way for a completed and a cancelled drag. m_dragging must be cleared before
    // the closing hoverAt, or the hover would stay frozen.
    connect(session, &DragSession::ended, this, [this, session](bool) {
        m_dragging = false;
        m_session = nullptr;
        m_handle->setDragging(false);
        setDropOver(std::nullopt);
        // The drag held the pointer: where it was let go is where the hover is now.
        m_pointer.reset();
        if (const auto last = session->lastPointerPosition()) {
            const QPoint local = m_view.viewport()->mapFromGlobal(*last);
            // Let go outside the viewport, the pointer stays unset and the handle hides.
            if (m_view.viewport()->rect().contains(local))
                m_pointer = local;
        }
        hoverAt(m_pointer);
    });
    return session;
}

void EditorBlockWrapper::cancelDrag() {
    // The dragged path no longer names the dragged block once blocks came or went (a refresh from elsewhere).
    if (m_session)
        m_session->cancel();
}

// A path means something only within its own document, so the editor states are compared by
// identity.
bool EditorBlockWrapper::acceptsDrag(const DragPayload& payload) const {
    const auto* block = payload.as<EditorBlockDragPayload>();
    return block && block->state == &m_view.editorState();
}

std::optional<BlockPath> EditorBlockWrapper::dropTargetAt(const EditorBlockDragPayload& payload, QPoint viewportPos) {
    const auto area = m_view.blockAreaAt(viewportPos);
    if (!area || !acceptsBlockDrop(payload.path, area->path))
        return std::nullopt;
    return area->path;
}

void EditorBlockWrapper::dragMoved(const DragPayload& payload, QPoint viewportPos) {
    const auto* block = payload.as<EditorBlockDragPayload>();
    setDropOver(block ? dropTargetAt(*block, viewportPos) : std::nullopt);
}

void EditorBlockWrapper::dragLeft() {
    setDropOver(std::nullopt);
}

// The target is looked up again from the drop point, since m_dropOver has just been cleared. The
// line is hidden before the move changes the blocks it was placed against.
void EditorBlockWrapper::dropped(const DragPayload& payload, QPoint viewportPos) {
    setDropOver(std::nullopt);
    const auto* block = payload.as<EditorBlockDragPayload>();
    if (!block || block->state != &m_view.editorState())
        return;
    if (const auto target = dropTargetAt(*block, viewportPos))
        moveBlock(m_view.editorState(), block->path, *target);
}

// Places the 2 px line astride the block's top edge, from the gutter's left side to the block's
// right: a top of 100 puts it at y 99. A path without an area hides the line like no path at all.
void EditorBlockWrapper::setDropOver(std::optional<BlockPath> path) {
    m_dropOver = std::move(path);
    const std::optional<BlockEditorView::BlockArea> area = m_dropOver ? m_view.blockArea(*m_dropOver) : std::nullopt;
    if (!area) {
        m_line->hide();
        return;
    }
    const QRectF rect = area->rect;
    const int left = static_cast<int>(std::lround(rect.left())) - BlockEditorView::blockGutterWidth;
    const int top = static_cast<int>(std::lround(rect.top())) - 1;
    m_line->setGeometry(left, top, static_cast<int>(std::lround(rect.right())) - left, 2);
    m_line->show();
    m_line->raise();
}

} // namespace korvella
