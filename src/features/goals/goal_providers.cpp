/*
 * Connects the goal feature's data to providers. The active, completed, subgoal and detail
 * providers are all views of the one list in goalsProvider, so a change there recomputes them. A
 * sort choice makes a round trip through the list preferences: setGoalSortOption() writes it under
 * a prefixed key, and goalSortPreferencesProvider reads it back for the active list. A goal
 * missing from the list is fetched by the fallback and joined to it, after which the detail
 * provider finds it. Tasks and progress history are read from the repository per goal.
 */
#include "features/goals/goal_providers.h"

#include "core/async/cancelled_error.h"
#include "core/log/log.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "core/storage/storage_providers.h"
#include "core/time/device_timezone.h"
#include "data/preferences/list_preferences.h"
#include "data/session/session_providers.h"
#include "features/goals/goals_notifier.h"
#include "shared/utils/pending_delete.h"

#include <algorithm>

namespace korvella {
namespace {

// Written by setGoalSortOption() and stripped again by goalSortPreferencesProvider. The full key
// for the goals list is "goal_sort_goals_list"; changing the prefix would leave saved choices
// unread.
const QString kGoalSortPrefix = QStringLiteral("goal_sort_");

// Keeps the order of the input, so callers that need another order sort the result.
QList<Goal> goalsWhere(const QList<Goal>& goals, const std::function<bool(const Goal&)>& keep) {
    QList<Goal> out;
    for (const Goal& goal : goals)
        if (keep(goal))
            out.append(goal);
    return out;
}

// The fallback provider's function is a plain function returning a task, not a coroutine, so even
// an answer known at once has to be wrapped in one.
QCoro::Task<std::optional<Goal>> noGoal() {
    co_return std::nullopt;
}

// Takes the goal by value: the copy lives in the coroutine frame and does not depend on the
// caller's local variable.
QCoro::Task<std::optional<Goal>> listedGoal(Goal goal) {
    co_return goal;
}

// The goal page's own read of a goal the list lacks; it joins the list, so the writes find it there.
QCoro::Task<std::optional<Goal>> fetchMissingGoal(std::shared_ptr<GoalRepository> repository,
                                                  std::weak_ptr<GoalsNotifier> list, QString goalId,
                                                  std::shared_ptr<CancelToken> cancel) {
    // A cancellation is passed on as such. Other standard exceptions are logged and become "no
    // goal", so the reader sees an empty result rather than an error.
    try {
        auto reading = repository->getGoal(goalId, std::move(cancel));
        Goal goal = co_await reading;
        // The list may have gone away during the wait, so it is locked only now. If it is gone or
        // unmounted, the goal is still returned but joins nothing.
        if (auto notifier = list.lock(); notifier && notifier->mounted())
            notifier->joinGoal(goal);
        co_return goal;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        logError(QStringLiteral("[GoalDetailFallback]"), QStringLiteral("Failed to fetch goal ") + goalId, error);
        co_return std::nullopt;
    }
}

// Holding the repository by shared pointer keeps it alive until the answer arrives. Errors are not
// caught here and reach the provider.
QCoro::Task<GoalTasksResponse> fetchGoalTasks(std::shared_ptr<GoalRepository> repository, QString goalId,
                                              std::shared_ptr<CancelToken> cancel) {
    co_return co_await repository->getGoalTasks(std::move(goalId), std::move(cancel));
}

// Works as fetchGoalTasks() does, including its errors.
QCoro::Task<QList<GoalProgressEntry>> fetchGoalProgress(std::shared_ptr<GoalRepository> repository, QString goalId,
                                                        std::shared_ptr<CancelToken> cancel) {
    co_return co_await repository->getProgressHistory(std::move(goalId), std::move(cancel));
}

} // namespace

QString goalsListSortId() {
    return QStringLiteral("goals_list");
}

// Saves the option by name for the goals list. The change reaches activeGoalsProvider through the
// two sort providers, so nothing has to be re-sorted here.
void setGoalSortOption(ProviderContainer& container, GoalSortOption option) {
    container.read(listPreferencesProvider.notifier())
        .set(kGoalSortPrefix + goalsListSortId(), goalSortOptionName(option));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<GoalRepository>> goalRepositoryProvider =
    Provider<std::shared_ptr<GoalRepository>>([](Ref& ref) {
        return std::make_shared<GoalRepository>(ref.watch(apiClientProvider), ref.watch(entityCacheProvider),
                                                ref.watch(connectivityServiceProvider));
    });

extern const Provider<const Clock*> goalClockProvider = Provider<const Clock*>([](Ref&) { return &Clock::system(); });

extern const Provider<QMap<QString, GoalSortOption>> goalSortPreferencesProvider =
    Provider<QMap<QString, GoalSortOption>>([](Ref& ref) {
        QMap<QString, GoalSortOption> out;
        const auto& prefs = ref.watch(listPreferencesProvider);
        // The preferences also hold entries that are not goal sorts. Keys without the prefix,
        // values that are not text and names that match no option are skipped, so a bad entry
        // counts as no choice.
        for (auto it = prefs.cbegin(); it != prefs.cend(); ++it)
            if (it.key().startsWith(kGoalSortPrefix) && std::holds_alternative<QString>(*it))
                if (auto option = goalSortOptionFromName(std::get<QString>(*it)))
                    out.insert(it.key().mid(kGoalSortPrefix.size()), *option);
        return out;
    });

extern const ProviderFamily<Provider<GoalSortOption>, QString> goalSortProvider =
    Provider<GoalSortOption>::family<QString>(
        [](Ref& ref, const QString& listId) {
            // A list with no readable saved choice falls back to the manual order.
            return ref.watch(goalSortPreferencesProvider).value(listId, GoalSortOption::manual);
        },
        {.autoDispose = true});

extern const Provider<QList<Goal>> activeGoalsProvider = Provider<QList<Goal>>(
    [](Ref& ref) {
        const QList<Goal> goals = loadedGoalsOf(ref.watch(goalsProvider));
        const GoalSortOption option = ref.watch(goalSortProvider(goalsListSortId()));
        const Clock* clock = ref.watch(goalClockProvider);
        const TimezoneService& zone = *ref.watch(timezoneServiceProvider);
        // Filters before sorting, so archived and completed goals play no part in the order. A
        // completed goal moves to completedGoalsProvider unless it is also archived.
        return sortGoals(goalsWhere(goals, [](const Goal& g) { return !g.archivedAt() && !g.completedAt(); }), option,
                         *clock, zone);
    },
    {.autoDispose = true, .name = "activeGoalsProvider"});

extern const Provider<QList<Goal>> completedGoalsProvider = Provider<QList<Goal>>(
    [](Ref& ref) {
        // The filter lets through only goals with a completion time, which the comparison below
        // dereferences without a check.
        QList<Goal> done = goalsWhere(loadedGoalsOf(ref.watch(goalsProvider)),
                                      [](const Goal& g) { return g.completedAt() && !g.archivedAt(); });
        std::sort(done.begin(), done.end(), [](const Goal& a, const Goal& b) {
            // b is compared with a, which puts the latest completion first: with a done on the 5th
            // and b on the 3rd, the result is negative and a leads. Equal times fall back to the
            // id, because std::sort does not keep the order of equal elements.
            const int order = b.completedAt()->compareInstant(*a.completedAt());
            return order != 0 ? order < 0 : a.id() < b.id();
        });
        return done;
    },
    {.autoDispose = true, .name = "completedGoalsProvider"});

extern const ProviderFamily<Provider<QList<Goal>>, QString> subgoalsProvider = Provider<QList<Goal>>::family<QString>(
    [](Ref& ref, const QString& parentId) {
        // Completed children stay in the result; only archived ones are left out.
        QList<Goal> children = goalsWhere(loadedGoalsOf(ref.watch(goalsProvider)), [&parentId](const Goal& g) {
            return g.parentGoalId() == parentId && !g.archivedAt();
        });
        // Subgoals use the manual order whatever sort is saved for the goals list.
        return sortGoals(std::move(children), GoalSortOption::manual, *ref.watch(goalClockProvider),
                         *ref.watch(timezoneServiceProvider));
    },
    {.autoDispose = true});

extern const ProviderFamily<Provider<std::optional<Goal>>, QString> goalDetailProvider =
    Provider<std::optional<Goal>>::family<QString>(
        [](Ref& ref, const QString& goalId) -> std::optional<Goal> {
            // Searches the whole loaded list, so archived and completed goals are found as well.
            for (const Goal& goal : loadedGoalsOf(ref.watch(goalsProvider)))
                if (goal.id() == goalId)
                    return goal;
            return std::nullopt;
        },
        {.autoDispose = true});

extern const ProviderFamily<FutureProvider<std::optional<Goal>>, QString> goalDetailFallbackProvider =
    FutureProvider<std::optional<Goal>>::family<QString>(
        [](Ref& ref, const QString& goalId) -> QCoro::Task<std::optional<Goal>> {
            // Watching the detail provider ties the two together: once a fetched goal has joined
            // the list, this runs again and answers from the list without another request.
            if (std::optional<Goal> listed = ref.watch(goalDetailProvider(goalId)))
                return listedGoal(*listed);
            // A goal whose delete waits out its Undo window is not fetched back into the list.
            if (ref.watch(pendingDeleteIdsProvider).contains(goalId))
                return noGoal();
            // The fetch gets only a weak pointer to the notifier, so a slow request does not keep
            // the list alive.
            auto& list = ref.read(goalsProvider.notifier());
            std::weak_ptr<GoalsNotifier> weakList = std::static_pointer_cast<GoalsNotifier>(list.shared_from_this());
            return fetchMissingGoal(ref.read(goalRepositoryProvider), std::move(weakList), goalId, ref.cancelToken());
        },
        {.autoDispose = true});

extern const ProviderFamily<FutureProvider<GoalTasksResponse>, QString> goalTasksProvider =
    FutureProvider<GoalTasksResponse>::family<QString>(
        [](Ref& ref, const QString& goalId) {
            // The request carries this provider's own cancel token, so it can be cancelled along
            // with the provider.
            return fetchGoalTasks(ref.watch(goalRepositoryProvider), goalId, ref.cancelToken());
        },
        {.autoDispose = true});

extern const ProviderFamily<FutureProvider<QList<GoalProgressEntry>>, QString> goalProgressHistoryProvider =
    FutureProvider<QList<GoalProgressEntry>>::family<QString>(
        [](Ref& ref, const QString& goalId) {
            // updateGoalProgressFromDialog() invalidates the entry for its goal after recording a
            // value, which makes the log load again with the new entry.
            return fetchGoalProgress(ref.watch(goalRepositoryProvider), goalId, ref.cancelToken());
        },
        {.autoDispose = true});

} // namespace korvella
