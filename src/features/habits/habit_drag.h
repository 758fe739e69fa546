#pragma once

#include "core/state/provider.h"
#include "core/state/subscription.h"
#include "data/models/habit.h"
#include "shared/components/drag/insertion_gap.h"

#include <QList>
#include <QPoint>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvella {

class ProviderContainer;

// The habit on the move while a habit row is dragged; none otherwise.
extern const StateProvider<std::optional<Habit>> draggedHabitProvider;

// The ids of `habits` after `habitId` was dropped on slot `slot` (the slot rule of every list); none when the
// habit is not listed or nothing moves.
std::optional<QStringList> habitIdsAfterDrop(const QList<Habit>& habits, const QString& habitId, qsizetype slot);

// Starts dragging `habit` from `source`: the row's card under the pointer, draggedHabitProvider held until the
// drag ends.
void startHabitDrag(ProviderContainer& container, QWidget* source, const Habit& habit, QPoint globalPos);

// The gap between two habit rows standing for one slot: it opens while a habit is dragged and reports the habit
// dropped on it.
class HabitDropZone : public InsertionGap {
    Q_OBJECT
public:
    using DropFn = std::function<void(const Habit& habit)>;

    explicit HabitDropZone(ProviderContainer& container, QWidget* parent = nullptr);
    void setOnDrop(DropFn onDrop) { m_onDrop = std::move(onDrop); }

private:
    DropFn m_onDrop;
    Subscription m_dragged; // last: ends before the children go
};

} // namespace korvella
