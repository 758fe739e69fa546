/*
 * Feeds the statistics page from six separately held requests, and the all-time stats and year
 * summaries from requests of their own, all through one shared repository. Each page source runs
 * its fetch through notingFailure, which records a failure in a shared outcome. loadAnalyticsPage
 * waits until all six have settled, then joins their values or throws the failure recorded
 * earliest. A failed page run leaves a mark in that outcome, and the next run uses it to
 * invalidate the failed sources before watching them again.
 */
#include "features/statistics/analytics_providers.h"

#include "core/state/provider_container.h"
#include "data/session/session_providers.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace korvella {
namespace {

// Whether the page's last completed load failed: the next load of the page is then a retry, which fetches the
// failed sources again (without this mark a source's own failure, which rebuilds the page, would refetch it at
// once and for ever). And the sources' failures in the order they happened, which the page's rebuilds (one per
// source that settles) cannot see, so the page fails with the first one.
struct AnalyticsPageOutcome {
    bool failed = false;
    std::vector<std::exception_ptr> failures;

    // Exception pointers compare equal only when they refer to the same exception object, so
    // noting one twice keeps its first position.
    void arrived(const std::exception_ptr& error) {
        if (std::find(failures.begin(), failures.end(), error) == failures.end())
            failures.push_back(error);
    }
    // The position in order of occurrence: with failures A, B it gives 0 for A and 1 for B. An
    // error never noted gives 2, the list's size, and so ranks after those noted.
    std::size_t arrival(const std::exception_ptr& error) const {
        return static_cast<std::size_t>(std::find(failures.begin(), failures.end(), error) - failures.begin());
    }
};
// Holds a pointer to an object that is changed in place. The loaders read it instead of watching
// it, so noting a failure does not rerun them.
const Provider<std::shared_ptr<AnalyticsPageOutcome>> analyticsPageOutcomeProvider =
    Provider<std::shared_ptr<AnalyticsPageOutcome>>([](Ref&) { return std::make_shared<AnalyticsPageOutcome>(); },
                                                    {.name = "analyticsPageOutcomeProvider"});

// A source's failure, noted when it happens; the page fails with the earliest of those it holds.
template <class T> QCoro::Task<T> notingFailure(QCoro::Task<T> loading, std::shared_ptr<AnalyticsPageOutcome> outcome) {
    // The await has to be inside the try, as a failure of the task surfaces there. Both parameters
    // are taken by value, so the coroutine frame keeps them across the suspension.
    try {
        co_return co_await std::move(loading);
    } catch (...) {
        outcome->arrived(std::current_exception());
        // Rethrown so that the source's own provider still ends in an error, which
        // invalidateIfFailed looks for on a retry.
        throw;
    }
}

// One page source for the selected range: `fetch` asks the repository, its failure is noted for the page.
template <class T, class Fetch> QCoro::Task<T> loadForRange(Ref& ref, Fetch fetch) {
    // Watching both makes a change of range or repository run the source again. The local shared
    // pointer also keeps the repository alive while the request made on it is pending.
    const StatsRange range = ref.watch(selectedStatsRangeProvider);
    const std::shared_ptr<AnalyticsRepository> repository = ref.watch(analyticsRepositoryProvider);
    auto loading = notingFailure(fetch(*repository, range, ref.cancelToken()), ref.read(analyticsPageOutcomeProvider));
    co_return co_await loading;
}

QCoro::Task<AnalyticsStats> loadRangeStats(Ref& ref) {
    return loadForRange<AnalyticsStats>(
        ref, [](AnalyticsRepository& repo, StatsRange range, auto token) { return repo.getStats(range, token); });
}

// Does not watch the selected range, which is why a range change leaves the streaks as they are.
// Its failure is still noted, because the page waits for it too.
QCoro::Task<StreaksData> loadStreaks(Ref& ref) {
    const std::shared_ptr<AnalyticsRepository> repository = ref.watch(analyticsRepositoryProvider);
    auto loading = notingFailure(repository->getStreaks(ref.cancelToken()), ref.read(analyticsPageOutcomeProvider));
    co_return co_await loading;
}

QCoro::Task<TaskHistoryData> loadRangeHistory(Ref& ref) {
    return loadForRange<TaskHistoryData>(ref, [](AnalyticsRepository& repo, StatsRange range, auto token) {
        // The history request takes a number of days, so the range is converted here instead of
        // being passed on.
        return repo.getTaskHistory(statsRangeHistoryDays(range), token);
    });
}

QCoro::Task<TimePatternsData> loadRangePatterns(Ref& ref) {
    return loadForRange<TimePatternsData>(ref, [](AnalyticsRepository& repo, StatsRange range, auto token) {
        return repo.getTimePatterns(range, token);
    });
}

QCoro::Task<ProjectsAnalyticsData> loadRangeProjects(Ref& ref) {
    return loadForRange<ProjectsAnalyticsData>(ref, [](AnalyticsRepository& repo, StatsRange range, auto token) {
        return repo.getProjectsAnalytics(range, token);
    });
}

QCoro::Task<AreasAnalyticsData> loadRangeAreas(Ref& ref) {
    return loadForRange<AreasAnalyticsData>(ref, [](AnalyticsRepository& repo, StatsRange range, auto token) {
        return repo.getAreasAnalytics(range, token);
    });
}

QCoro::Task<AnalyticsStats> loadAllTimeStats(Ref& ref) {
    const std::shared_ptr<AnalyticsRepository> repository = ref.watch(analyticsRepositoryProvider);
    // Asks for a fixed range and skips notingFailure: the page does not wait for this request, so
    // its failure has no place in the page's order.
    auto loading = repository->getStats(StatsRange::all, ref.cancelToken());
    co_return co_await loading;
}

// The year is taken by value, so it lives in the coroutine frame; an empty year is passed on to
// the repository as it is.
QCoro::Task<std::optional<YearlySummaryData>> loadYearlySummary(Ref& ref, SummaryYear year) {
    const std::shared_ptr<AnalyticsRepository> repository = ref.watch(analyticsRepositoryProvider);
    auto loading = repository->getYearlySummary(year.year, ref.cancelToken());
    co_return co_await loading;
}

// A source without state is not read just to be checked, and one that holds no error is left
// alone, so its answer survives the retry.
template <class P> void invalidateIfFailed(ProviderContainer& container, const P& source) {
    if (container.exists(source) && container.read(source).hasError())
        container.invalidate(source);
}

// Once settled, exactly one of the two is set: the value on success, the error on failure.
template <class T> struct SettledSource {
    std::optional<T> value;
    std::exception_ptr error;
};

// Turns a failure into an ordinary result, so awaiting one source cannot throw past the awaits of
// the others.
template <class T> QCoro::Task<SettledSource<T>> settleSource(QCoro::Task<T> pending) {
    SettledSource<T> out;
    try {
        out.value.emplace(co_await std::move(pending));
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

template <class T>
void noteFailure(const SettledSource<T>& source, const AnalyticsPageOutcome& outcome, std::exception_ptr& first) {
    // The strict comparison keeps the earlier call's error on a tie, as with two errors never
    // noted. Example: projects failed first and stats second; stats is taken with arrival 1, then
    // projects replaces it with arrival 0.
    if (source.error && (!first || outcome.arrival(source.error) < outcome.arrival(first)))
        first = source.error;
}

QCoro::Task<AnalyticsPageData> loadAnalyticsPage(Ref& ref) {
    const std::shared_ptr<AnalyticsPageOutcome> outcome = ref.read(analyticsPageOutcomeProvider);
    if (outcome->failed) {
        // Cleared before anything is fetched, so that a rebuild caused by a source settling during
        // this retry does not count as another retry and fetch again.
        outcome->failed = false;
        // Failures of the previous attempt would otherwise stay in the list ahead of the new ones.
        outcome->failures.clear();
        ProviderContainer& container = ref.container();
        // These calls must come before the watchFuture calls below, which would otherwise pick up
        // the old failed results.
        invalidateIfFailed(container, analyticsStatsProvider);
        invalidateIfFailed(container, streaksDataProvider);
        invalidateIfFailed(container, rangeTaskHistoryProvider);
        invalidateIfFailed(container, timePatternsProvider);
        invalidateIfFailed(container, projectsAnalyticsProvider);
        invalidateIfFailed(container, areasAnalyticsProvider);
    }
    // All six are under way before the first is awaited.
    auto statsSettling = settleSource(ref.watchFuture(analyticsStatsProvider));
    auto streaksSettling = settleSource(ref.watchFuture(streaksDataProvider));
    auto historySettling = settleSource(ref.watchFuture(rangeTaskHistoryProvider));
    auto patternsSettling = settleSource(ref.watchFuture(timePatternsProvider));
    auto projectsSettling = settleSource(ref.watchFuture(projectsAnalyticsProvider));
    auto areasSettling = settleSource(ref.watchFuture(areasAnalyticsProvider));
    // The order of these awaits does not affect which failure is reported; that comes from the
    // recorded arrivals. If stats fails at once, the other five are still waited for.
    SettledSource<AnalyticsStats> stats = co_await statsSettling;
    SettledSource<StreaksData> streaks = co_await streaksSettling;
    SettledSource<TaskHistoryData> history = co_await historySettling;
    SettledSource<TimePatternsData> patterns = co_await patternsSettling;
    SettledSource<ProjectsAnalyticsData> projects = co_await projectsSettling;
    SettledSource<AreasAnalyticsData> areas = co_await areasSettling;

    std::exception_ptr first;
    noteFailure(stats, *outcome, first);
    noteFailure(streaks, *outcome, first);
    noteFailure(history, *outcome, first);
    noteFailure(patterns, *outcome, first);
    noteFailure(projects, *outcome, first);
    noteFailure(areas, *outcome, first);
    if (first) {
        // The outcome is shared between runs of the page, so a run whose ref is no longer mounted
        // must not mark it: the next run would take itself for a retry.
        if (ref.mounted())
            outcome->failed = true;
        std::rethrow_exception(first);
    }
    if (ref.mounted())
        outcome->failures.clear();
    // The dereferences rely on `first` being null, which means that no source carried an error and
    // each optional holds a value. The order must match the fields of AnalyticsPageData.
    co_return AnalyticsPageData{std::move(*stats.value),    std::move(*streaks.value),  std::move(*history.value),
                                std::move(*patterns.value), std::move(*projects.value), std::move(*areas.value)};
}

constexpr ProviderOptions screenScoped(const char* name) {
    return ProviderOptions{.autoDispose = true, .name = name};
}

} // namespace

QString SummaryYear::toString() const {
    return QStringLiteral("(") + (year ? QString::number(*year) : QStringLiteral("null")) + QStringLiteral(")");
}

// The `::` is essential: inside this namespace a plain qHash would find this function, convert the
// int to a SummaryYear and call itself without end. Equal keys hash alike, as a family key needs.
std::size_t qHash(const SummaryYear& key, std::size_t seed) noexcept {
    return key.year ? ::qHash(*key.year, seed) : seed ^ 0x6e756c6cU;
}

// Watches the API client, so a new client gives a new repository and the loaders watching it run
// again.
extern const Provider<std::shared_ptr<AnalyticsRepository>> analyticsRepositoryProvider =
    Provider<std::shared_ptr<AnalyticsRepository>>(
        [](Ref& ref) { return std::make_shared<AnalyticsRepository>(ref.watch(apiClientProvider)); },
        screenScoped("analyticsRepositoryProvider"));

extern const StateProvider<StatsRange> selectedStatsRangeProvider =
    StateProvider<StatsRange>([](Ref&) { return StatsRange::week; }, screenScoped("selectedStatsRangeProvider"));

extern const FutureProvider<AnalyticsStats> analyticsStatsProvider =
    FutureProvider<AnalyticsStats>(&loadRangeStats, screenScoped("analyticsStatsProvider"));
extern const FutureProvider<StreaksData> streaksDataProvider =
    FutureProvider<StreaksData>(&loadStreaks, screenScoped("streaksDataProvider"));
extern const FutureProvider<TaskHistoryData> rangeTaskHistoryProvider =
    FutureProvider<TaskHistoryData>(&loadRangeHistory, screenScoped("rangeTaskHistoryProvider"));
extern const FutureProvider<TimePatternsData> timePatternsProvider =
    FutureProvider<TimePatternsData>(&loadRangePatterns, screenScoped("timePatternsProvider"));
extern const FutureProvider<ProjectsAnalyticsData> projectsAnalyticsProvider =
    FutureProvider<ProjectsAnalyticsData>(&loadRangeProjects, screenScoped("projectsAnalyticsProvider"));
extern const FutureProvider<AreasAnalyticsData> areasAnalyticsProvider =
    FutureProvider<AreasAnalyticsData>(&loadRangeAreas, screenScoped("areasAnalyticsProvider"));

extern const FutureProvider<AnalyticsPageData> analyticsPageDataProvider =
    FutureProvider<AnalyticsPageData>(&loadAnalyticsPage, screenScoped("analyticsPageDataProvider"));

extern const FutureProvider<AnalyticsStats> allTimeStatsProvider =
    FutureProvider<AnalyticsStats>(&loadAllTimeStats, screenScoped("allTimeStatsProvider"));

extern const ProviderFamily<FutureProvider<std::optional<YearlySummaryData>>, SummaryYear> yearlySummaryProvider =
    FutureProvider<std::optional<YearlySummaryData>>::family<SummaryYear>(&loadYearlySummary,
                                                                          screenScoped("yearlySummaryProvider"));

} // namespace korvella
