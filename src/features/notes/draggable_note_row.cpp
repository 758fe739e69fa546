/*
 * Wraps a `NoteListItem` with a drag handle and a fade for the time its note is dragged. The row
 * reports hover, which shows or hides the handle; a press on the handle runs `startDrag`, which
 * draws the card, starts the session and puts the note into `draggedNoteProvider`. The row watches
 * that provider and compares ids, so fading follows the shared state and not the widget that began
 * the drag. Selection mode and a running drag both keep the handle hidden.
 */
#include "features/notes/draggable_note_row.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/notes/note_display.h"
#include "features/notes/note_row_state.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/drag/row_drag_parts.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/motion_settings.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kNoteDragPinGlyph = 0xE4F4;

} // namespace

// The header states the card's width limit without including the canvas that applies it; this
// stops the build if the two numbers drift apart.
static_assert(DraggableNoteRow::maxCardWidth == DragCardCanvas::maxWidth);

DraggableNoteRow::DraggableNoteRow(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_row(new NoteListItem(container, this))
    , m_fade(new RowDragFade(this, fadeDuration)) {
    setObjectName(QStringLiteral("draggableNoteRow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_row);
    // A child of the row, so moving onto the handle keeps the row hovered.
    m_handle = new RowDragHandle(
        {.objectName = QStringLiteral("noteDragHandle"), .iconSize = 18, .anchorAtPress = true},
        [this](QPoint at) { startDrag(at); }, m_row);
    // Hidden from the start, which matches `m_hovered` being false; `setHovered` acts only on a
    // change and would not hide it later.
    m_handle->hide();
    // Set up after the handle and the fade exist, because the callback reaches both through
    // `setDragging`. The empty-id test keeps a row without a real note from matching.
    m_dragged = watch(container, draggedNoteProvider, this, [this](const std::optional<Note>& dragged) {
        setDragging(dragged && !note().id().isEmpty() && dragged->id() == note().id(), true);
    });
}

DraggableNoteRow::~DraggableNoteRow() = default;

const Note& DraggableNoteRow::note() const {
    return m_row->note();
}

QWidget* DraggableNoteRow::handle() const {
    return m_handle;
}

void DraggableNoteRow::bind(const Note& note, NoteListItemOptions options) {
    // Compared before the row is bound again, while it still holds its previous note. The result
    // decides whether a change of opacity may be animated.
    const bool sameNote = m_row->isBound() && note.id() == m_row->note().id();
    options.reserveHandleSpace = true;
    // The caller's hover callback is taken out and wrapped, so the handle reacts first and the
    // caller still hears of every hover change.
    auto onHover = std::move(options.onHoverChanged);
    options.onHoverChanged = [this, onHover](bool hovered) {
        setHovered(hovered);
        if (onHover)
            onHover(hovered);
    };
    // Read now because `options` is moved into the row on the next line.
    const bool selecting = options.selectionMode;
    m_row->bind(note, std::move(options));
    // A row hovered when selection mode begins may get no new hover report, so its handle is taken
    // away here.
    if (selecting)
        setHovered(false);
    placeHandle();
    // A recycled row shows at once whether its new note is the dragged one.
    const std::optional<Note>& dragged = m_container.read(draggedNoteProvider);
    // Animates only when the row keeps its note. A row that goes from note A to dragged note B
    // jumps to the faded look, as a fade would suggest that A had changed.
    setDragging(dragged && dragged->id() == note.id(), sameNote);
}

void DraggableNoteRow::placeHandle() {
    m_handle->setGeometry(m_row->handleRect());
}

void DraggableNoteRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeHandle();
}

void DraggableNoteRow::setHovered(bool hovered) {
    // A hover report is only a request: selection mode or a drag turns it into false, so
    // `m_hovered` also tells whether the handle is shown.
    hovered = hovered && !m_row->options().selectionMode && !isDragging();
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    // Hidden, the handle takes no presses: it is reachable only from a hovered row.
    placeHandle();
    m_handle->setVisible(hovered);
    if (hovered)
        m_handle->raise();
}

bool DraggableNoteRow::isDragging() const {
    return m_fade->isDragging();
}

void DraggableNoteRow::setDragging(bool dragging, bool animate) {
    // The fade reports whether the dragging state changed; a repeated value ends here. Only the
    // start of a drag touches the hover, so after the end the handle waits for the next hover
    // report.
    if (!m_fade->setDragging(dragging, animate, reduceMotionOf(this)))
        return;
    if (dragging)
        setHovered(false);
}

double DraggableNoteRow::opacity() const {
    return m_fade->opacity();
}

void DraggableNoteRow::startDrag(QPoint globalPos) {
    // A copy, because `note()` refers to the row's own note and the row can be bound to another
    // one.
    const Note dragged = note();
    if (dragged.id().isEmpty() || isDragging() || m_row->options().selectionMode)
        return;
    selectionFeedback();
    const DragCard card = dragCard(dragged, window()->width(), this);
    DragSession* session =
        DragController::of(this)->start(this, DragPayload::of(dragged), card.image, globalPos, card.hotSpot);
    // The session can be over as soon as `start` returns. Publishing the note then would mark it
    // as dragged with no drag going on.
    if (session->hasEnded())
        return;
    holdDraggedUntilEnd(m_container, draggedNoteProvider, dragged, session);
    setHovered(false);
}

// Lays the card out from left to right: 12 of padding, the 20 wide drag icon, a gap of 10, an
// optional pin of 16 with a gap of 8, then the title. The title therefore starts 42 from the box's
// left edge, or 66 for a pinned note, and ends 16 before the right edge.
DraggableNoteRow::DragCard DraggableNoteRow::dragCard(const Note& note, int windowWidth, QWidget* context) {
    const AppColors& colors = AppColors::of(context);
    const TextStyle titleStyle = TextStyle::make(14, 600, 0, 1.2);
    const QFont titleFont = titleStyle.font();
    // At least 20, so the drag icon fits even when the title's line is lower.
    const int contentHeight = std::max(20, int(std::ceil(titleStyle.lineHeight())));
    DragCardCanvas canvas(windowWidth, contentHeight, context);
    QPainter& p = canvas.painter();
    const QRectF& box = canvas.box();

    const double midY = box.center().y();
    double x = box.left() + 12;
    IconPainter::paint(p, QRectF(x, midY - 10, 20, 20), RowDragHandle::glyph, 20, colors.textSecondary);
    // Centre of the drag icon, 12 + 10 = 22 from the box's left edge. Taken before `x` moves on to
    // the next part.
    const QPoint hotSpot(int(std::lround(x + 10)), int(std::lround(midY)));
    x += 20 + 10;
    if (note.isPinned()) {
        IconPainter::paint(p, QRectF(x, midY - 8, 16, 16), kNoteDragPinGlyph, 16, accentColor);
        x += 16 + 8;
    }
    const QRectF title(x, box.top() + 12, box.right() - 16 - x, contentHeight);
    p.setFont(titleFont);
    p.setPen(colors.textPrimary);
    p.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(titleFont).elidedText(noteDisplayTitle(note), Qt::ElideRight, int(title.width())));
    return {canvas.take(), hotSpot, canvas.cardWidth()};
}

QSize DraggableNoteRow::sizeHint() const {
    return m_row->sizeHint();
}

int DraggableNoteRow::heightForWidth(int width) const {
    return m_row->heightForWidth(width);
}

} // namespace korvella
