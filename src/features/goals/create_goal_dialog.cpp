#include "features/goals/create_goal_dialog.h"

namespace korvella {

QCoro::Task<std::optional<Goal>> showCreateGoalDialog(ProviderContainer&, QWidget*, std::optional<QString>) {
    co_return std::nullopt;
}

} // namespace korvella
