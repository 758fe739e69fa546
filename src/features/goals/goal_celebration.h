#pragma once

#include "core/state/provider.h"
#include "core/time/clock.h"
#include "core/time/date_time.h"
#include "data/models/goal.h"
#include "data/models/record.h"
#include "data/models/xp_award.h"
#include "shared/utils/nullable_state.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace korvella {

class ProviderContainer;

#define KORVELLA_GOAL_CELEBRATION_FIELDS(F)                                                                            \
    F(QString, goalId, "goal_id", Defaulted, )                                                                         \
    F(QString, goalTitle, "goal_title", Defaulted, )                                                                   \
    F(QString, goalType, "goal_type", Defaulted, )                                                                     \
    F(std::optional<double>, targetValue, "target_value", Nullable, )                                                  \
    F(std::optional<QString>, unit, "unit", Nullable, )                                                                \
    F(std::optional<DateTime>, targetDate, "target_date", Nullable, )                                                  \
    F(DateTime, startDate, "start_date", Defaulted, )                                                                  \
    F(DateTime, completedAt, "completed_at", Defaulted, )                                                              \
    F(std::optional<qint64>, xpEarned, "xp_earned", Nullable, )                                                        \
    F(bool, leveledUp, "leveled_up", Defaulted, = false)

// The achievement shown for a completed goal: what the card needs of the goal, and the points once the server
// has answered.
KORVELLA_RECORD(GoalCelebration, KORVELLA_GOAL_CELEBRATION_FIELDS);

// The card for `goal`: started when it started (else when it was made), completed when it was (else now),
// without points.
GoalCelebration goalCelebrationFromGoal(const Goal& goal, const Clock& clock = Clock::system());

// The achievement on screen, or none. One user's: sign-out clears it, so the next user never sees it.
class GoalCelebrationNotifier final : public Notifier<std::optional<GoalCelebration>> {
public:
    std::optional<GoalCelebration> build(Ref&) override { return std::nullopt; }

    // Shows `celebration`, replacing one on screen.
    void show(GoalCelebration celebration) { setState(std::move(celebration)); }
    void clear() { clearNullableState(*this); }
    // Adds the points of the completion of `goalId` to its card, while that card is still shown; a card
    // closed or replaced meanwhile stays as it is.
    void addAward(const QString& goalId, const XpAwardResult& award);
};

extern const NotifierProvider<GoalCelebrationNotifier> goalCelebrationProvider;

// Completing a goal from any view. A top-level goal raises the achievement card at once, before the server
// answers, and the answer's points join the card while it is shown; a failure takes the card away and offers
// "Retry". A sub-goal (a milestone) gets the toast "Milestone achieved" instead. Completes when the completion
// was answered, failed or queued; never throws.
QCoro::Task<> completeGoalWithCelebration(ProviderContainer& container, Goal goal);

} // namespace korvella
