#pragma once

#include "data/models/goal.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace korvella {

class ProviderContainer;

// Shows the create-goal form over `context`'s window on the modal barrier (black at 54 %) and completes with
// the created goal (a sub-goal of `parentGoalId` when given), or none when it was cancelled or dismissed.
QCoro::Task<std::optional<Goal>> showCreateGoalDialog(ProviderContainer& container, QWidget* context,
                                                      std::optional<QString> parentGoalId = std::nullopt);

} // namespace korvella
