/*
 * Wraps a task row with a grip that shows on hover and starts a drag of the task. Hover arrives
 * through the callback that bind puts into the row's options. The dragging state comes from the
 * watch on draggedTaskProvider or from the read in bind, and both end in setDragging, which drives
 * the fade. startDrag paints the card, opens the session and only then publishes the task, so the
 * row fades through the same watch as a change made elsewhere.
 */
#include "features/tasks/draggable_task_row.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/tasks/task_row_accessories.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/drag/dragged_task.h"
#include "shared/components/drag/row_drag_parts.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

DraggableTaskRow::DraggableTaskRow(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_row(new TaskRow(container, this))
    , m_fade(new RowDragFade(this, fadeDuration)) {
    setObjectName(QStringLiteral("draggableTaskRow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_row);
    // A child of the row, so moving onto the grip keeps the row hovered.
    m_grip = new RowDragHandle(
        {.objectName = QStringLiteral("taskDragGrip"), .iconSize = 16, .anchorAtPress = false},
        [this](QPoint at) { startDrag(at); }, m_row);
    // Placed by hand over the row, outside the layout, so showing or hiding the grip never moves
    // the row's content.
    m_grip->setGeometry(gripRect());
    m_grip->hide();
    // A row without a task has an empty id, which must not count as a match.
    m_dragged = watch(container, draggedTaskProvider, this, [this](const std::optional<Task>& dragged) {
        setDragging(dragged && dragged->id() == task().id() && !task().id().isEmpty(), true);
    });
}

DraggableTaskRow::~DraggableTaskRow() = default;

const Task& DraggableTaskRow::task() const {
    return m_row->task();
}

QWidget* DraggableTaskRow::grip() const {
    return m_grip;
}

void DraggableTaskRow::bind(const Task& task, TaskRowOptions options) {
    // Read before m_row is bound, because afterwards its task is already the new one. The same
    // task may animate a change of the fade.
    const bool sameTask = task.id() == m_row->task().id();
    options.showLocation = true;
    options.animateEntrance = true;
    options.completedStyle = false;
    options.indented = true;
    // The caller's hover callback is wrapped, not replaced: it still runs, after the grip has been
    // updated.
    auto onHover = std::move(options.onHoverChanged);
    options.onHoverChanged = [this, onHover](bool hovered) {
        setHovered(hovered);
        if (onHover)
            onHover(hovered);
    };
    // Read now, since options is moved away on the next line.
    const bool selecting = options.selectionMode;
    m_row->bind(task, std::move(options));
    if (selecting)
        setHovered(false);
    // A recycled row shows at once whether its new task is the dragged one.
    const std::optional<Task>& dragged = m_container.read(draggedTaskProvider);
    setDragging(dragged && dragged->id() == task.id(), sameTask);
}

void DraggableTaskRow::setHovered(bool hovered) {
    // During selection the pointer cannot bring the grip up. The mode is read from the row, so the
    // row must already hold its new options.
    hovered = hovered && !m_row->options().selectionMode;
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    // Hidden, the grip takes no clicks: it is reachable only from a hovered row.
    m_grip->setVisible(hovered);
    if (hovered)
        m_grip->raise();
}

bool DraggableTaskRow::isDragging() const {
    return m_fade->isDragging();
}

void DraggableTaskRow::setDragging(bool dragging, bool animate) {
    m_fade->setDragging(dragging, animate);
}

double DraggableTaskRow::opacity() const {
    return m_fade->opacity();
}

void DraggableTaskRow::startDrag(QPoint globalPos) {
    // A copy, because the row can be bound to another task while the drag is still running.
    const Task dragged = task();
    if (dragged.id().isEmpty() || isDragging())
        return;
    const int windowWidth = window()->width();
    const DragCard card = dragCard(dragged, windowWidth, this, 0.0);
    DragSession* session =
        DragController::of(this)->start(this, DragPayload::of(dragged), card.image, globalPos, card.hotSpot);
    // A session that is already over must not publish its task or start the shadow.
    if (session->hasEnded())
        return;
    // The session is the parent of the animation and the context of the connection, so both go
    // with it. If the row is deleted during the drag, context turns null and the card keeps its
    // last image.
    auto* lift = new AnimationController(session, liftDuration);
    QPointer<QWidget> context = this;
    connect(lift, &AnimationController::valueChanged, session, [session, dragged, windowWidth, context](double t) {
        if (context)
            session->setImage(dragCard(dragged, windowWidth, context, t).image);
    });
    lift->forward();
    holdDraggedUntilEnd(m_container, draggedTaskProvider, dragged, session);
    setHovered(false);
}

DraggableTaskRow::DragCard DraggableTaskRow::dragCard(const Task& task, int windowWidth, QWidget* context,
                                                      double lift) {
    const AppColors& colors = AppColors::of(context);
    const TextStyle titleStyle = TextStyle::make(14, 500, 0, 1.2);
    const QFont titleFont = titleStyle.font();
    // At least the height of the 20 px glyph: a line height of 16.8 rounds up to 17 and still
    // gives 20.
    const int contentHeight = std::max(20, int(std::ceil(titleStyle.lineHeight())));
    DragCardCanvas canvas(windowWidth, contentHeight, context, lift);
    QPainter& p = canvas.painter();
    const QRectF& box = canvas.box();

    const double midY = box.center().y();
    double x = box.left() + 16;
    IconPainter::paint(p, QRectF(x, midY - 10, 20, 20), RowDragHandle::glyph, 20, colors.textSecondary);
    x += 20 + 12;
    {
        // Rendered from a hidden ring beside the row, so it takes the row's theme.
        PriorityRing ring(task.priority(), context);
        ring.hide();
        ring.render(&p, QPoint(int(x), int(std::lround(midY - 8))), QRegion(), QWidget::DrawChildren);
    }
    x += 16 + 12;
    // The title starts 16 + 32 + 28 = 76 px into the box and stops 16 px before its right edge, so
    // a box 300 px wide leaves it 208 px.
    const QRectF title(x, box.top() + 12, box.right() - 16 - x, contentHeight);
    p.setFont(titleFont);
    p.setPen(colors.textPrimary);
    p.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(titleFont).elidedText(task.title(), Qt::ElideRight, int(title.width())));
    // 16 + 10 is the middle of the glyph painted above, so this point has to change together with
    // the glyph's place or size.
    return {canvas.take(), QPoint(DragCardCanvas::margin + 16 + 10, int(std::lround(midY)))};
}

QSize DraggableTaskRow::sizeHint() const {
    return m_row->sizeHint();
}

int DraggableTaskRow::heightForWidth(int width) const {
    return m_row->heightForWidth(width);
}

} // namespace korvella
