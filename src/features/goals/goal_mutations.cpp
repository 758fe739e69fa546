/*
 * Shows goal edits in the list first, sends them to the repository afterwards, and corrects the
 * shown copy by the outcome. Edits of one goal pass through runChained: beginChained records the
 * change, the chain's gate lets one request out at a time, and settleChained folds the outcome
 * into the chain's base before showChain lists the goal again. Create, immediate delete and
 * reorder run their own optimistic steps outside the chains. Undoable deletes wait in
 * m_deferredDeletes until a timer, an undo or the quit hook takes the entry out.
 */
#include "features/goals/goal_mutations.h"

#include "core/async/await_all.h"
#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/async/timers.h"
#include "core/log/log.h"
#include "core/network/app_failure.h"
#include "core/state/provider_container.h"
#include "features/goals/goal_providers.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/utils/pending_delete.h"

#include <exception>
#include <type_traits>
#include <vector>

namespace korvella {
namespace {

const QString kGoalMutationsSource = QStringLiteral("[GoalMutations]");

// The quit hook holds the notifier weakly and so does not keep it alive. Once locked, the strong
// pointer stays in the coroutine frame until the sends have settled.
QCoro::Task<> sendWaitingGoalDeletes(std::weak_ptr<GoalMutations> weak) {
    auto mutations = weak.lock();
    if (!mutations || !mutations->mounted())
        co_return;
    auto sending = mutations->sendWaitingDeletesNow();
    co_await sending;
}

// "" empties a text member; none leaves it as it was.
std::optional<QString> clearedOr(const std::optional<QString>& requested, const std::optional<QString>& current) {
    // The test for none comes first because the next one dereferences the optional. With "kg" as
    // the current unit, none returns "kg", "" returns none and "km" returns "km".
    if (!requested)
        return current;
    if (requested->isEmpty())
        return std::nullopt;
    return requested;
}

Goal sameGoal(const Goal& goal) {
    return goal;
}

} // namespace

// A write of a goal in its chain: which chain, and which change is its own.
struct GoalMutations::ChainedWrite {
    QString goalId;
    quint64 changeId = 0;
    // Shared with m_chains, so a write can still settle after the entry there was dropped, and
    // settleChained can compare the two.
    std::shared_ptr<GoalWriteChain> chain;
};

// ---- the shared steps --------------------------------------------------------------------------

std::shared_ptr<GoalMutations> GoalMutations::keepAlive() {
    // Coroutines keep this in a local so that `this` is still valid when they resume. It does not
    // keep the container: mounted() has to be asked again before ref() is used.
    return std::static_pointer_cast<GoalMutations>(shared_from_this());
}

template <class T> OptimisticWrite<T> GoalMutations::write() {
    OptimisticWrite<T> steps;
    steps.alive = [self = keepAlive()] { return self->mounted(); };
    return steps;
}

std::shared_ptr<GoalsNotifier> GoalMutations::goals() const {
    return std::static_pointer_cast<GoalsNotifier>(ref().container().read(goalsProvider.notifier()).shared_from_this());
}

DateTime GoalMutations::now() const {
    return ref().read(goalClockProvider)->nowUtc();
}

// Depends only on its arguments, because showChain runs it again each time the goal is shown while
// the change is pending. Target value and target date can be set but not emptied here, since none
// means unchanged. The version stays that of `goal`.
Goal GoalMutations::applyUpdate(const Goal& goal, const UpdateGoalRequest& request, const DateTime& now) {
    Goal::Fields f = goal.fields();
    if (request.title())
        f.title = *request.title();
    f.description = clearedOr(request.description(), goal.description());
    if (request.goalType())
        f.goalType = *request.goalType();
    if (request.status())
        f.status = *request.status();
    if (request.targetValue())
        f.targetValue = request.targetValue();
    f.unit = clearedOr(request.unit(), goal.unit());
    if (request.targetDate())
        f.targetDate = request.targetDate();
    f.updatedAt = now;
    return Goal(std::move(f));
}

// ---- the writes of one goal, one after another -------------------------------------------------

std::optional<GoalMutations::ChainedWrite> GoalMutations::beginChained(const QString& goalId, GoalChange change) {
    auto list = goals();
    // operator[] inserts a null entry for a goal without a chain, so the path that finds no listed
    // goal has to remove it again.
    std::shared_ptr<GoalWriteChain>& chain = m_chains[goalId];
    if (!chain) {
        const std::optional<Goal> listed = list->goalById(goalId);
        if (!listed) {
            m_chains.remove(goalId);
            return std::nullopt;
        }
        // Only the first write takes the listed goal as base. Later ones leave the base alone,
        // since the listed copy already contains the pending changes and a rollback could not take
        // them out again.
        chain = std::make_shared<GoalWriteChain>(*listed);
    } else if (!list->goalById(goalId)) {
        return std::nullopt;
    }
    const quint64 changeId = m_nextChangeId++;
    chain->pending.append(PendingChange{changeId, std::move(change)});
    ChainedWrite write{goalId, changeId, chain};
    showChain(goalId);
    return write;
}

// Replays the pending changes on a copy of the base, oldest first, so a later edit of the same
// field wins. With a base value of 2 and pending changes to 5 and then 8, the list shows 8; if the
// change to 5 fails and leaves the chain, the replay still gives 8.
void GoalMutations::showChain(const QString& goalId) {
    const auto it = m_chains.constFind(goalId);
    if (it == m_chains.constEnd())
        return;
    Goal shown = (*it)->base;
    for (const PendingChange& pending : (*it)->pending)
        shown = pending.change(shown);
    goals()->replaceGoal(shown);
}

// Ends a write in one of three ways: a server copy replaces the base, a queued change is folded
// into the base, or, with neither, the change is dropped and the next replay lacks it. The search
// goes by id, so a change that has already left the chain is not removed twice.
void GoalMutations::settleChained(const ChainedWrite& write, std::optional<Goal> base, bool keepChange) {
    GoalWriteChain& chain = *write.chain;
    for (qsizetype i = 0; i < chain.pending.size(); ++i) {
        if (chain.pending[i].id != write.changeId)
            continue;
        // A queued write's change stays for good: it joins the base the later writes build on.
        if (keepChange)
            chain.base = chain.pending[i].change(chain.base);
        chain.pending.removeAt(i);
        break;
    }
    if (base)
        chain.base = std::move(*base);
    // A chain that was dropped from the map, or replaced there by a newer one, settles its own
    // state but no longer touches the list.
    if (m_chains.value(write.goalId) == write.chain)
        showChain(write.goalId);
}

// A pending change still needs the base, and a busy gate means a write has yet to finish. Dropping
// the chain early would give the next write a fresh gate, and two requests for one goal could
// overlap.
void GoalMutations::dropChainWhenIdle(const QString& goalId) {
    const auto it = m_chains.constFind(goalId);
    if (it != m_chains.constEnd() && (*it)->pending.isEmpty() && !(*it)->gate.busy())
        m_chains.remove(goalId);
}

// ---- create ------------------------------------------------------------------------------------

QCoro::Task<Goal> GoalMutations::createGoal(CreateGoalRequest request, std::shared_ptr<CreateAttempt> attempt) {
    auto self = keepAlive();
    CreateSend send = CreateSend::begin(attempt);
    const QString id = send.id;
    const DateTime at = now();
    Goal::Fields f;
    f.id = id;
    f.userId = QString();
    f.title = request.title();
    f.description = request.description();
    // These defaults dress only the placeholder. `sent` is copied from the request with just the
    // id replaced, so a type or status left unset there stays unset.
    f.goalType = request.goalType().value_or(QStringLiteral("binary"));
    f.status = request.status().value_or(QStringLiteral("not_started"));
    f.currentValue = request.currentValue();
    f.targetValue = request.targetValue();
    f.unit = request.unit();
    f.targetDate = request.targetDate();
    f.startDate = request.startDate();
    f.parentGoalId = request.parentGoalId();
    f.color = request.color();
    f.sortOrder = 999;
    f.version = 1;
    f.createdAt = at;
    f.updatedAt = at;
    const Goal placeholder(std::move(f));
    auto list = goals();
    OptimisticWrite<Goal> steps = write<Goal>();
    steps.apply = [list, placeholder] { list->prependGoal(placeholder); };
    const CreateGoalRequest sent = request.copyWith({.id = id});
    send.keyFor(sent.toJson());
    steps.onSuccess = [list, id](const Goal& created) {
        // The placeholder goes first, otherwise the goal would stand in the list twice.
        list->removeGoal(id);
        list->prependGoal(created);
    };
    steps.onQueued = [placeholder] { return placeholder; };
    steps.rollback = [list, id] { list->removeGoal(id); };
    // The first call creates the goal and the second reads it under the same id, which works
    // because the id is known before an answer arrives.
    steps = withCreateSend<Goal>(
        std::move(steps), send,
        [repo = ref().read(goalRepositoryProvider), sent, key = send.idempotencyKey, token = requestToken()] {
            return repo->createGoal(sent, token, key);
        },
        [repo = ref().read(goalRepositoryProvider), id, token = requestToken()] { return repo->getGoal(id, token); });
    auto run = runOptimisticWrite<Goal>(std::move(steps));
    Goal created = co_await run;
    co_return created;
}

// ---- update, progress, complete, reopen --------------------------------------------------------

template <class Answer>
QCoro::Task<std::optional<Answer>> GoalMutations::runChained(QString goalId, GoalChange change,
                                                             ChainedSend<Answer> how) {
    auto self = keepAlive();
    std::optional<ChainedWrite> chained = beginChained(goalId, std::move(change));
    if (!chained)
        co_return std::nullopt;
    // Awaited only after beginChained has shown the change, so a second edit appears at once while
    // the first is still being sent.
    auto turning = chained->chain->gate.acquire();
    SerialGate::Turn turn = co_await turning;
    if (!mounted())
        throw CancelledError("goal mutations disposed while a goal waited to be saved");
    OptimisticWrite<Answer> steps = write<Answer>();
    const ChainedWrite mine = *chained;
    // The version is read here, with the turn in hand, not when the edit was made. Take two quick
    // edits on version 3: the first sends 3, the server answers with version 4 and that copy
    // becomes the base, so the second sends 4. Read before the wait, it would be 3 again.
    steps.commit = [send = how.send, version = mine.chain->base.version(), token = requestToken()] {
        return send(version, token);
    };
    steps.onSuccess = [self, mine, goalOf = how.goalOf](const Answer& answer) {
        self->settleChained(mine, goalOf(answer), false);
    };
    steps.onQueued = [self, mine, queuedAnswer = how.queuedAnswer] {
        // Settling comes first so that the goal read next has the change folded in. If the goal
        // has left the list meanwhile, the base supplies the answer.
        self->settleChained(mine, std::nullopt, true);
        return queuedAnswer(self->goals()->goalById(mine.goalId).value_or(mine.chain->base));
    };
    // Only plain goal answers are loaded again after a conflict.
    if constexpr (std::is_same_v<Answer, Goal>) {
        // getGoal brings a Goal, which fits these steps only when that is also the Answer. The
        // server's copy becomes the base without this write's change, and later edits are replayed
        // over it.
        if (how.refetchOnConflict) {
            steps.refetch = [repo = ref().read(goalRepositoryProvider), goalId, token = requestToken()] {
                return repo->getGoal(goalId, token);
            };
            steps.onConflict = [self, mine](const Goal& server) { self->settleChained(mine, server, false); };
        }
    }
    steps.rollback = [self, mine] { self->settleChained(mine, std::nullopt, false); };
    std::optional<Answer> answer;
    std::exception_ptr failure;
    // A failure is held back until the turn is released and the chain checked, so the next write
    // can go on whether this one succeeded or not.
    try {
        auto run = runOptimisticWrite<Answer>(std::move(steps));
        answer = co_await run;
    } catch (...) {
        failure = std::current_exception();
    }
    // Released before dropChainWhenIdle, which keeps a chain whose gate is busy; in the other
    // order this write's own turn would keep the chain in the map.
    turn.release();
    dropChainWhenIdle(goalId);
    if (failure)
        std::rethrow_exception(failure);
    co_return answer;
}

QCoro::Task<std::optional<Goal>> GoalMutations::updateGoal(QString goalId, UpdateGoalRequest request) {
    ChainedSend<Goal> how;
    // A version set in the request wins over the chain's; otherwise baseVersion is filled in at
    // send time.
    how.send = [repo = ref().read(goalRepositoryProvider), goalId, request](qint64 baseVersion,
                                                                            std::shared_ptr<CancelToken> token) {
        // Sent with the version the write before brought back.
        return repo->updateGoal(
            goalId, request.expectedVersion() ? request : request.copyWith({.expectedVersion = baseVersion}),
            std::move(token));
    };
    how.goalOf = sameGoal;
    how.queuedAnswer = sameGoal;
    how.refetchOnConflict = true;
    // The time is taken once and captured, so each replay of the change gives the same updatedAt.
    auto writing = runChained<Goal>(
        goalId, [request, at = now()](const Goal& goal) { return applyUpdate(goal, request, at); }, std::move(how));
    std::optional<Goal> saved = co_await writing;
    co_return saved;
}

QCoro::Task<std::optional<Goal>> GoalMutations::updateProgress(QString goalId, GoalProgressRequest request) {
    ChainedSend<Goal> how;
    how.send = [repo = ref().read(goalRepositoryProvider), goalId, request](qint64,
                                                                            std::shared_ptr<CancelToken> token) {
        return repo->updateProgress(goalId, request, std::move(token));
    };
    how.goalOf = sameGoal;
    how.queuedAnswer = sameGoal;
    auto writing = runChained<Goal>(
        goalId,
        [value = request.value(), at = now()](const Goal& goal) {
            Goal::Fields f = goal.fields();
            f.currentValue = value;
            f.updatedAt = at;
            return Goal(std::move(f));
        },
        std::move(how));
    std::optional<Goal> saved = co_await writing;
    co_return saved;
}

// The answer pairs a goal with an award: goalOf hands the goal to the chain, and the award goes to
// the caller.
QCoro::Task<std::optional<XpAwardResult>> GoalMutations::completeGoal(QString goalId) {
    ChainedSend<GoalCompletionResult> how;
    how.send = [repo = ref().read(goalRepositoryProvider), goalId](qint64, std::shared_ptr<CancelToken> token) {
        return repo->completeGoal(goalId, std::move(token));
    };
    how.goalOf = [](const GoalCompletionResult& answer) { return answer.goal; };
    how.queuedAnswer = [](const Goal& shown) { return GoalCompletionResult{shown, std::nullopt}; };
    auto writing = runChained<GoalCompletionResult>(
        goalId,
        [at = now()](const Goal& goal) {
            Goal::Fields f = goal.fields();
            f.status = QStringLiteral("completed");
            f.completedAt = at;
            f.updatedAt = at;
            return Goal(std::move(f));
        },
        std::move(how));
    const std::optional<GoalCompletionResult> answer = co_await writing;
    co_return answer ? answer->award : std::nullopt;
}

QCoro::Task<std::optional<Goal>> GoalMutations::uncompleteGoal(QString goalId) {
    ChainedSend<Goal> how;
    how.send = [repo = ref().read(goalRepositoryProvider), goalId](qint64, std::shared_ptr<CancelToken> token) {
        return repo->uncompleteGoal(goalId, std::move(token));
    };
    how.goalOf = sameGoal;
    how.queuedAnswer = sameGoal;
    auto writing = runChained<Goal>(
        goalId,
        [at = now()](const Goal& goal) {
            Goal::Fields f = goal.fields();
            f.status = QStringLiteral("active");
            f.completedAt.reset();
            f.updatedAt = at;
            return Goal(std::move(f));
        },
        std::move(how));
    std::optional<Goal> saved = co_await writing;
    co_return saved;
}

// ---- delete and reorder ------------------------------------------------------------------------

QCoro::Task<> GoalMutations::deleteGoal(QString goalId) {
    auto self = keepAlive();
    auto list = goals();
    // Read before apply removes the goal. When the list lacks it the DELETE is still sent, and a
    // failure has nothing to put back.
    const std::optional<Goal> kept = list->goalById(goalId);
    OptimisticWrite<void> steps = write<void>();
    steps.apply = [list, goalId] { list->removeGoal(goalId); };
    steps.commit = [repo = ref().read(goalRepositoryProvider), goalId, token = requestToken()] {
        return repo->deleteGoal(goalId, token);
    };
    steps.rollback = [list, kept] {
        if (kept)
            list->prependGoal(*kept);
    };
    auto run = runOptimisticWrite<void>(std::move(steps));
    co_await run;
}

QCoro::Task<> GoalMutations::reorder(QStringList goalIds) {
    auto self = keepAlive();
    auto list = goals();
    const QList<Goal> before = list->currentList();
    OptimisticWrite<void> steps = write<void>();
    steps.apply = [list, goalIds] { list->reorderGoals(goalIds); };
    steps.commit = [repo = ref().read(goalRepositoryProvider), goalIds, token = requestToken()] {
        return repo->reorderGoals(goalIds, token);
    };
    steps.rollback = [list, before] { list->setGoals(before); };
    auto run = runOptimisticWrite<void>(std::move(steps));
    co_await run;
}

// ---- the delete a user can take back -----------------------------------------------------------

bool GoalMutations::deleteGoalWithUndo(const QString& goalId) {
    if (m_deferredDeletes.contains(goalId))
        return false;
    ProviderContainer& c = ref().container();
    auto list = goals();
    const std::optional<Goal> listed = list->goalById(goalId);
    if (!listed)
        return false;
    // The index has to be read before removeGoal; undo and a refused DELETE both insert at it.
    DeferredGoalDelete pending{*listed, list->indexOf(goalId).value_or(0), nullptr};
    list->removeGoal(goalId);
    std::weak_ptr<GoalMutations> weak = keepAlive();
    // The notifier owns the timer through m_deferredDeletes, so the callback holds the notifier
    // weakly; a strong pointer would form a cycle.
    pending.timer = std::shared_ptr<Timer>(c.read(goalTimersProvider)->createTimer([weak, goalId] {
        auto me = weak.lock();
        if (!me)
            return;
        auto it = me->m_deferredDeletes.find(goalId);
        if (it == me->m_deferredDeletes.end())
            return;
        // Copied out before erase invalidates the iterator. The copy also shares ownership of the
        // timer whose callback is running here.
        DeferredGoalDelete due = *it;
        me->m_deferredDeletes.erase(it);
        me->releaseQuitFlushWhenIdle();
        detach(me->sendDeferredDelete(std::move(due)), kGoalMutationsSource);
    }));
    pending.timer->start(kUndoDeleteWindow);
    m_deferredDeletes.insert(goalId, std::move(pending));
    c.read(pendingDeleteIdsProvider.notifier()).add(goalId);
    if (!m_quitFlush) {
        // Quitting inside the window sends the waiting deletes rather than dropping them.
        m_quitFlush = c.read(quitSavesProvider)->add([weak] { return sendWaitingGoalDeletes(weak); });
    }
    return true;
}

bool GoalMutations::undoDeleteGoal(const QString& goalId) {
    // The entry decides whether undo is possible: once the timer or the quit path has taken it
    // out, this returns false and the DELETE proceeds.
    auto it = m_deferredDeletes.find(goalId);
    if (it == m_deferredDeletes.end())
        return false;
    DeferredGoalDelete pending = *it;
    m_deferredDeletes.erase(it);
    pending.timer->stop();
    releaseQuitFlushWhenIdle();
    ref().container().read(pendingDeleteIdsProvider.notifier()).remove(goalId);
    goals()->insertGoalAt(pending.index, pending.goal);
    return true;
}

// Callers take their entries out of m_deferredDeletes first; called before that, the hook would
// stay registered with nothing left to send.
void GoalMutations::releaseQuitFlushWhenIdle() {
    if (m_deferredDeletes.isEmpty())
        m_quitFlush.reset();
}

QCoro::Task<> GoalMutations::sendWaitingDeletesNow() {
    auto self = keepAlive();
    QList<DeferredGoalDelete> due;
    // Timers are stopped and the map is emptied before anything is sent, so neither a timer nor an
    // undo can pick up a delete already going out.
    for (auto it = m_deferredDeletes.begin(); it != m_deferredDeletes.end(); ++it) {
        it->timer->stop();
        due.append(*it);
    }
    m_deferredDeletes.clear();
    releaseQuitFlushWhenIdle();
    std::vector<QCoro::Task<>> sends;
    // A QCoro task starts running when it is called, so the DELETEs go out side by side and
    // awaitAll waits for the whole set.
    for (DeferredGoalDelete& pending : due)
        sends.push_back(sendDeferredDelete(std::move(pending)));
    auto sending = awaitAll(std::move(sends));
    co_await sending;
}

// Sets no apply step, since deleteGoalWithUndo already took the goal off the list; rollback puts
// it back at the saved index.
QCoro::Task<> GoalMutations::sendDeferredDelete(DeferredGoalDelete pending) {
    auto self = keepAlive();
    // A delete whose container went before its window ended is never sent.
    if (!mounted())
        co_return;
    const QString goalId = pending.goal.id();
    auto list = goals();
    OptimisticWrite<void> steps = write<void>();
    steps.commit = [repo = ref().read(goalRepositoryProvider), goalId, token = requestToken()] {
        return repo->deleteGoal(goalId, token);
    };
    steps.rollback = [list, pending] { list->insertGoalAt(pending.index, pending.goal); };
    std::exception_ptr failure;
    try {
        auto run = runOptimisticWrite<void>(std::move(steps));
        co_await run;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!mounted())
        co_return;
    // Runs after success and failure alike, so a goal that rollback has put back is no longer held
    // out of refreshed lists.
    ref().container().read(pendingDeleteIdsProvider.notifier()).remove(goalId);
    if (!failure)
        co_return;
    // The toast said the goal was deleted; it is back, so the user is told.
    logError(kGoalMutationsSource, QStringLiteral("deleteGoal failed for ") + goalId, failure);
    showErrorToast(ToastTarget(ref().container()), QStringLiteral("Could not delete goal. Please try again."));
}

bool deleteGoalShowingUndo(ProviderContainer& container, const Goal& goal) {
    auto& mutations = container.read(goalMutationsProvider.notifier());
    if (!mutations.deleteGoalWithUndo(goal.id()))
        return false;
    // The toast can outlive the container: it holds the notifier weakly.
    std::weak_ptr<GoalMutations> weak = std::static_pointer_cast<GoalMutations>(mutations.shared_from_this());
    showDestructiveToast(container, QStringLiteral("Goal \"") + goal.title() + QStringLiteral("\" deleted"),
                         [weak, id = goal.id()] {
                             // mounted() is tested as well as the lock, because a notifier can
                             // outlive its container and undoDeleteGoal reads providers through
                             // ref().
                             if (auto me = weak.lock(); me && me->mounted())
                                 me->undoDeleteGoal(id);
                         });
    return true;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<TimerFactory*> goalTimersProvider = Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

extern const NotifierProvider<GoalMutations> goalMutationsProvider =
    NotifierProvider<GoalMutations>(ProviderOptions{.name = "goalMutations"});

} // namespace korvella
