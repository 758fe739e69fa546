/*
 * Lets habit rows be reordered by dragging. startHabitDrag paints a card for the row, starts the
 * drag session and has the habit held in draggedHabitProvider; each HabitDropZone watches that
 * provider, opens its gap while it holds a habit and passes a dropped habit to its callback.
 * habitIdsAfterDrop then turns the dropped habit and a slot into the new order of ids.
 */
#include "features/habits/habit_drag.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/habits/habit_display.h"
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

std::optional<QStringList> habitIdsAfterDrop(const QList<Habit>& habits, const QString& habitId, qsizetype slot) {
    QStringList ids;
    ids.reserve(habits.size());
    for (const Habit& habit : habits)
        ids << habit.id();
    // Checked first, so that reorderedBySlot is only asked about an id the list has.
    if (!ids.contains(habitId))
        return std::nullopt;
    return reorderedBySlot(ids, habitId, slot);
}

void startHabitDrag(ProviderContainer& container, QWidget* source, const Habit& habit, QPoint globalPos) {
    // The provider doubles as the mark of a running drag: while it holds a habit, no second drag
    // starts.
    if (habit.id().isEmpty() || container.read(draggedHabitProvider))
        return;
    selectionFeedback();
    const AppColors& colors = AppColors::of(source);
    const TextStyle titleStyle = TextStyle::make(15, 600, 0, 1.3);
    const QFont titleFont = titleStyle.font();
    // At least 24, since the ring painted below measures 23 with its 3 px pen (2 × 10 + 3).
    const int contentHeight = std::max(24, int(std::ceil(titleStyle.lineHeight())));
    DragCardCanvas canvas(source->window()->width(), contentHeight, source);
    QPainter& p = canvas.painter();
    const QRectF& box = canvas.box();
    const double midY = box.center().y();
    double x = box.left() + 12;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(habitDisplayColor(habit), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(x + 11, midY), 10, 10);
    x += 22 + 12;
    const double handleX = box.right() - 12 - 18;
    IconPainter::paint(p, QRectF(handleX, midY - 9, 18, 18), RowDragHandle::glyph, 18, colors.textSecondary);
    // The centre of the handle glyph, half of its 18 px in from handleX, so the card hangs with
    // its handle at the pointer.
    const QPoint hotSpot(int(std::lround(handleX + 9)), int(std::lround(midY)));
    // The title ends 8 px before the handle; a longer one is elided to that width.
    const QRectF title(x, box.top() + 12, handleX - 8 - x, contentHeight);
    p.setFont(titleFont);
    p.setPen(colors.textPrimary);
    p.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(titleFont).elidedText(habit.title(), Qt::ElideRight, int(title.width())));
    DragSession* session =
        DragController::of(source)->start(source, DragPayload::of(habit), canvas.take(), globalPos, hotSpot);
    // A session can be over by the time start returns. Holding the habit then would open the drop
    // zones with no drag going on.
    if (session->hasEnded())
        return;
    holdDraggedUntilEnd(container, draggedHabitProvider, habit, session);
}

HabitDropZone::HabitDropZone(ProviderContainer& container, QWidget* parent)
    : InsertionGap(0,
                   {.accepts = [](const DragPayload& payload) { return payload.as<Habit>() != nullptr; },
                    .onDrop =
                        [this](const DragPayload& payload, int) {
                            // Looked up at the drop, since setOnDrop is called after construction
                            // and may not be called at all. The payload holds a habit here because
                            // accepts lets no other kind in.
                            if (m_onDrop)
                                m_onDrop(*payload.as<Habit>());
                        },
                    .lineRadius = 1.5},
                   parent) {
    setObjectName(QStringLiteral("habitDropZone"));
    m_dragged = watch(container, draggedHabitProvider, this,
                      [this](const std::optional<Habit>& habit) { setDragInProgress(habit.has_value()); });
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const StateProvider<std::optional<Habit>> draggedHabitProvider = StateProvider<std::optional<Habit>>(
    [](Ref&) { return std::optional<Habit>{}; }, ProviderOptions{.name = "draggedHabit"});

} // namespace korvella
