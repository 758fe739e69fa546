/*
 * Covers a goal's drag from start to drop: it paints the floating card, starts the session, works
 * out a section's new order and provides a zone that takes a dropped goal. The parts share
 * draggedGoalProvider, which starts empty; startGoalDrag refuses to begin while it holds a goal,
 * and GoalDropZone watches it to know when a drag is on.
 */
#include "features/goals/goal_drag.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/drag/row_drag_parts.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/reorder_slots.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace korvella {

std::optional<QStringList> goalIdsAfterDrop(const QList<Goal>& section, const QString& goalId, qsizetype slot) {
    QStringList ids;
    ids.reserve(section.size());
    for (const Goal& goal : section)
        ids << goal.id();
    // A goal of the other section never lands here: each list reorders only itself.
    if (!ids.contains(goalId))
        return std::nullopt;
    return reorderedBySlot(ids, goalId, slot);
}

void startGoalDrag(ProviderContainer& container, QWidget* source, const Goal& goal, QPoint globalPos) {
    if (goal.id().isEmpty() || container.read(draggedGoalProvider))
        return;
    selectionFeedback();
    const AppColors& colors = AppColors::of(source);
    const TextStyle titleStyle = TextStyle::make(14, 600, 0, 1.2);
    const QFont titleFont = titleStyle.font();
    // The card's content is at least as high as the 20 px handle, so a 17 px title line still
    // gives 20.
    const int contentHeight = std::max(20, int(std::ceil(titleStyle.lineHeight())));
    DragCardCanvas canvas(source->window()->width(), contentHeight, source);
    QPainter& p = canvas.painter();
    const QRectF& box = canvas.box();
    const double midY = box.center().y();
    double x = box.left() + 12;
    IconPainter::paint(p, QRectF(x, midY - 10, 20, 20), RowDragHandle::glyph, 20, colors.textSecondary);
    // Puts the pointer on the middle of the handle glyph, 10 px in from its left edge, so it must
    // be taken before x moves on to the title.
    const QPoint hotSpot(int(std::lround(x + 10)), int(std::lround(midY)));
    x += 20 + 10;
    const QRectF title(x, box.top() + 12, box.right() - 16 - x, contentHeight);
    p.setFont(titleFont);
    p.setPen(colors.textPrimary);
    p.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(titleFont).elidedText(goal.title(), Qt::ElideRight, int(title.width())));
    DragSession* session =
        DragController::of(source)->start(source, DragPayload::of(goal), canvas.take(), globalPos, hotSpot);
    // The session may already be over when start returns; holding the goal then would mark a drag
    // that has no end left to wait for.
    if (session->hasEnded())
        return;
    holdDraggedUntilEnd(container, draggedGoalProvider, goal, session);
}

GoalDropZone::GoalDropZone(ProviderContainer& container, QWidget* parent)
    : InsertionGap(0,
                   {.accepts = [](const DragPayload& payload) { return payload.as<Goal>() != nullptr; },
                    .onDrop =
                        [this](const DragPayload& payload, int) {
                            // The payload can be dereferenced because accepts admits only those
                            // holding a Goal. The slot number is ignored, and without a handler
                            // the drop does nothing.
                            if (m_onDrop)
                                m_onDrop(*payload.as<Goal>());
                        },
                    .lineRadius = 1.5},
                   parent) {
    setObjectName(QStringLiteral("goalDropZone"));
    m_dragged = watch(container, draggedGoalProvider, this,
                      [this](const std::optional<Goal>& goal) { setDragInProgress(goal.has_value()); });
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const StateProvider<std::optional<Goal>> draggedGoalProvider = StateProvider<std::optional<Goal>>(
    [](Ref&) { return std::optional<Goal>{}; }, ProviderOptions{.name = "draggedGoal"});

} // namespace korvella
