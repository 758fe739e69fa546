#pragma once

#include "core/async/cancel_token.h"
#include "core/async/serial_gate.h"
#include "core/async/timer.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/models/goal.h"
#include "data/models/xp_award.h"
#include "data/writes/create_attempt.h"
#include "data/writes/optimistic_write.h"
#include "features/goals/goals_notifier.h"
#include "shared/utils/quit_saves.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace korvella {

class ProviderContainer;

// The timers of the goal deletes that wait out their Undo window; tests give ManualTimers.
extern const Provider<TimerFactory*> goalTimersProvider;

// The one place goals are written. Each write changes the goal list of goalsProvider at once, then tells the
// server, then puts the server's copy into the list. A write queued offline keeps its change; any other failure
// puts the goal back as the write found it and reaches the caller, which decides what the user sees (nothing
// here shows a message). The writes of one goal go to the server one after another, each with the version the
// one before brought back, so two quick edits both land. A write that resumes after its container went unwinds
// with a CancelledError.
class GoalMutations : public Notifier<std::monostate> {
public:
    // From a delete to its send: the toast's 4 s of Undo and a second more, so a press on an Undo still shown
    // always comes first.
    static constexpr std::chrono::milliseconds kUndoDeleteWindow{5000};

    std::monostate build(Ref&) override { return {}; }

    // Under a new id (whatever the request carries), at the top of the list at once. The server's goal, or the
    // optimistic one (sort order 999, no user) when the write waits in the offline queue.
    QCoro::Task<Goal> createGoal(CreateGoalRequest request, std::shared_ptr<CreateAttempt> attempt = nullptr);
    // Title, description, kind, status, target value, unit and target date where the request sets them ("" for
    // the description, unit or cover clears it); the cover image shows once the server took it. A request
    // without expectedVersion carries the list's version. A 409 shows the server's copy (the old one when even
    // that cannot be loaded) and still reaches the caller. None, with nothing sent, for a goal the list lacks.
    QCoro::Task<std::optional<Goal>> updateGoal(QString goalId, UpdateGoalRequest request);
    // The current value at once; the server appends a progress entry.
    QCoro::Task<std::optional<Goal>> updateProgress(QString goalId, GoalProgressRequest request);
    // Shows the goal completed at once. The award of the answer; none when the answer has none, the write was
    // queued, or the list lacks the goal.
    QCoro::Task<std::optional<XpAwardResult>> completeGoal(QString goalId);
    QCoro::Task<std::optional<Goal>> uncompleteGoal(QString goalId);
    // Takes the goal out of the list and deletes it now; a failure puts it back at the front.
    QCoro::Task<> deleteGoal(QString goalId);
    // The goals named take the sort orders of their positions (ids the list lacks keep their positions
    // counted); a failure brings the whole list back.
    QCoro::Task<> reorder(QStringList goalIds);

    // The delete a user can take back: the goal leaves the list at once and stays out of every list a refresh
    // brings (pendingDeleteIdsProvider); the DELETE goes out when the Undo window has passed, or at once when the
    // app quits first. undoDeleteGoal within the window puts the very same goal back where it was (its id,
    // progress log, linked tasks and sub-goals with it) and sends nothing. A DELETE refused later puts it back
    // and shows an error toast. False when the list lacks the goal or its delete already waits.
    bool deleteGoalWithUndo(const QString& goalId);
    bool undoDeleteGoal(const QString& goalId);
    bool isDeleteWaiting(const QString& goalId) const { return m_deferredDeletes.contains(goalId); }
    // Sends every waiting delete now (the quit path); completes when all of them settled.
    QCoro::Task<> sendWaitingDeletesNow();

    // The optimistic copy of an update: the request's title, description, kind, status, target value, unit and
    // target date where set ("" clears the description and unit); the rest as listed; updatedAt `now`.
    static Goal applyUpdate(const Goal& goal, const UpdateGoalRequest& request, const DateTime& now);

private:
    struct DeferredGoalDelete {
        Goal goal;
        qsizetype index = 0;
        std::shared_ptr<Timer> timer;
    };
    using GoalChange = std::function<Goal(const Goal&)>;
    struct PendingChange {
        quint64 id = 0;
        GoalChange change;
    };
    // The writes of one goal: they reach the server one at a time. The list shows the last copy the server
    // gave (or the list's, when the first write began) with every change still on its way applied in order,
    // so an answer or a rollback never hides a later write's change.
    struct GoalWriteChain {
        explicit GoalWriteChain(Goal first)
            : base(std::move(first)) {}
        SerialGate gate;
        Goal base;
        QList<PendingChange> pending;
    };
    struct ChainedWrite;

    std::shared_ptr<GoalMutations> keepAlive();
    template <class T> OptimisticWrite<T> write();
    std::shared_ptr<GoalsNotifier> goals() const;
    DateTime now() const;

    // Shows `change` on the listed goal at once and joins its chain; none when the list lacks the goal.
    std::optional<ChainedWrite> beginChained(const QString& goalId, GoalChange change);
    // How a chained write reaches the server and what its answer holds: `send` gets the version of the copy the
    // chain builds on (the answer of the write before); for a plain goal answer, a 409 loads the server's copy when
    // `refetchOnConflict`.
    template <class Answer> struct ChainedSend {
        std::function<QCoro::Task<Answer>(qint64 baseVersion, std::shared_ptr<CancelToken> token)> send;
        std::function<Goal(const Answer&)> goalOf;
        // Queued offline: the answer made from the goal as shown.
        std::function<Answer(const Goal&)> queuedAnswer;
        bool refetchOnConflict = false;
    };
    // Shows `change` at once, waits for the goal's earlier writes, sends, and settles the chain by the outcome.
    // None, with nothing sent, for a goal the list lacks.
    template <class Answer>
    QCoro::Task<std::optional<Answer>> runChained(QString goalId, GoalChange change, ChainedSend<Answer> how);
    // The chain's base with the changes still on their way, into the list.
    void showChain(const QString& goalId);
    // The write's change leaves the chain; `base` (the server's copy), when given, becomes the chain's base.
    void settleChained(const ChainedWrite& write, std::optional<Goal> base, bool keepChange);
    void dropChainWhenIdle(const QString& goalId);

    QCoro::Task<> sendDeferredDelete(DeferredGoalDelete pending);
    void releaseQuitFlushWhenIdle();

    QHash<QString, std::shared_ptr<GoalWriteChain>> m_chains;
    quint64 m_nextChangeId = 1;
    QHash<QString, DeferredGoalDelete> m_deferredDeletes;
    QuitSaves::Registration m_quitFlush;
};

extern const NotifierProvider<GoalMutations> goalMutationsProvider;

// The goal page's delete: deleteGoalWithUndo, then the destructive toast `Goal "<title>" deleted` whose Undo
// brings the same goal back. False (and no toast) when the list lacks the goal or its delete already waits.
bool deleteGoalShowingUndo(ProviderContainer& container, const Goal& goal);

} // namespace korvella
