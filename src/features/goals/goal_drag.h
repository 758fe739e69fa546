#pragma once

#include "core/state/provider.h"
#include "core/state/subscription.h"
#include "data/models/goal.h"
#include "shared/components/drag/insertion_gap.h"

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvella {

class ProviderContainer;

// The goal on the move while a goal card is dragged; none otherwise.
extern const StateProvider<std::optional<Goal>> draggedGoalProvider;

// The ids of `section` after `goalId` was dropped on slot `slot` of it (the slot rule of every list); none when the
// goal is not in the section or nothing moves.
std::optional<QStringList> goalIdsAfterDrop(const QList<Goal>& section, const QString& goalId, qsizetype slot);

// Starts dragging `goal` from `source` (selection feedback, the card under the pointer, draggedGoalProvider held
// until the drag ends).
void startGoalDrag(ProviderContainer& container, QWidget* source, const Goal& goal, QPoint globalPos);

// The gap between two list cards of a list in manual order, standing for one slot; it opens while a goal is
// dragged and reports the goal dropped on it.
class GoalDropZone : public InsertionGap {
    Q_OBJECT
public:
    using DropFn = std::function<void(const Goal& goal)>;

    GoalDropZone(ProviderContainer& container, QWidget* parent = nullptr);
    void setOnDrop(DropFn onDrop) { m_onDrop = std::move(onDrop); }

private:
    DropFn m_onDrop;
    Subscription m_dragged; // last: ends before the children go
};

} // namespace korvella
