#include "features/goals/goal_providers.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<QList<Goal>> activeGoalsProvider =
    Provider<QList<Goal>>([](Ref&) { return QList<Goal>{}; }, {.name = "activeGoalsProvider"});

} // namespace korvella
