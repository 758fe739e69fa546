/*
 * Holds the state of the search as providers, runs the request and keeps each user's recent
 * queries in the preferences. The query and the two options feed a delayed request, whose answer a
 * second provider narrows by kind; changing the kind therefore repeats the narrowing and not the
 * request. The recent list starts empty on each build and is merged with the stored one
 * afterwards. m_loadedFor records whose stored list has been dealt with, and add calls load before
 * it writes, so that the stored queries survive.
 */
#include "features/search/search_providers.h"

#include "core/async/timer.h"
#include "core/async/timers.h"
#include "core/log/log.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "data/repositories/search_repository.h"
#include "data/session/session_providers.h"

#include <stdexcept>

namespace korvella {

// Watching the user id rebuilds the notifier when the account changes, and the empty list returned
// here keeps one user's queries from showing for the next. The stored list is read after the
// build, since load works on the state that this return value sets up.
QStringList RecentSearches::build(Ref& ref) {
    const std::optional<QString> userId = ref.watch(signedInUserIdProvider);
    m_loadedFor.reset();
    if (userId) {
        const QString id = *userId;
        afterBuild<RecentSearches>(ref, [id](RecentSearches& self) { self.load(id); });
    }
    return {};
}

void RecentSearches::load(const QString& userId) {
    // This call may come late or a second time: after the notifier is gone, after add has already
    // loaded the list, or after another user has signed in. Each case ends here, before storage is
    // touched.
    if (!mounted() || m_loadedFor == userId || ref().container().read(signedInUserIdProvider) != userId)
        return;
    // Set before the read, so a missing store or a failed read is not tried again until a build
    // resets the mark.
    m_loadedFor = userId;
    PreferencesStore* store = ref().container().read(appPreferencesProvider);
    if (!store)
        return;
    try {
        // The list once kept for every user of the machine holds another user's queries: it goes unread.
        if (store->contains(legacyKey()) && !store->remove(legacyKey()))
            logLine(
                QStringLiteral("[RecentSearches] Failed to load from storage: the shared list could not be removed"));
        const QStringList stored = store->getStringList(keyFor(userId)).value_or(QStringList()).mid(0, kept);
        // Queries added before the stored list was read go on top of it rather than replacing it.
        const QStringList added = state();
        // The added queries are applied from oldest to newest, so the newest ends on top. With [c,
        // b] added and [b, a] stored, b gives [b, a] and then c gives [c, b, a].
        QStringList merged = stored;
        for (auto it = added.crbegin(); it != added.crend(); ++it)
            merged = withQuery(merged, *it);
        if (!added.isEmpty() && merged != stored && !store->setStringList(keyFor(userId), merged))
            logLine(
                QStringLiteral("[RecentSearches] Failed to persist search: the preferences file could not be written"));
        if (merged != added)
            setState(merged);
    } catch (const std::exception& error) {
        logError(QStringLiteral("[RecentSearches]"), QStringLiteral("Failed to load from storage"), error);
    }
}

// The old entry is removed before the new one goes in front, so a repeated query moves up and
// takes its latest spelling: ["tax", "Rent"] with " rent " becomes ["rent", "tax"]. The cut comes
// last, so a new query added to a full list pushes out the oldest. A blank query returns the list
// untouched.
QStringList RecentSearches::withQuery(QStringList list, const QString& query) {
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return list;
    list.removeIf([&](const QString& entry) { return entry.compare(trimmed, Qt::CaseInsensitive) == 0; });
    list.prepend(trimmed);
    return list.mid(0, kept);
}

void RecentSearches::add(const QString& query) {
    if (query.trimmed().isEmpty())
        return;
    // The stored list is read first, so an early add neither overwrites it nor is lost when it arrives.
    if (const std::optional<QString> userId = ref().container().read(signedInUserIdProvider))
        load(*userId);
    // The state is read only now, because load may just have replaced it with the merged list.
    const QStringList next = withQuery(state(), query);
    // Memory changes before storage, so a failed write still leaves the query in the list for this
    // session.
    setState(next);
    const std::optional<QString> key = storageKey();
    PreferencesStore* store = key ? ref().container().read(appPreferencesProvider) : nullptr;
    if (store && !store->setStringList(*key, next))
        logLine(QStringLiteral("[RecentSearches] Failed to persist search: the preferences file could not be written"));
}

void RecentSearches::clear() {
    // A stored list not read yet is cleared too: a late read must not bring it back.
    m_loadedFor = ref().container().read(signedInUserIdProvider);
    setState({});
    const std::optional<QString> key = storageKey();
    PreferencesStore* store = key ? ref().container().read(appPreferencesProvider) : nullptr;
    if (store && !store->remove(*key))
        logLine(
            QStringLiteral("[RecentSearches] Failed to clear preferences: the preferences file could not be written"));
}

std::optional<QString> RecentSearches::storageKey() const {
    const std::optional<QString> userId = ref().container().read(signedInUserIdProvider);
    return userId ? std::optional<QString>(keyFor(*userId)) : std::nullopt;
}

// The user id is an argument because storageKey gives a key only while someone is signed in.
void RecentSearches::clearPersisted(ProviderContainer& container, const QString& userId) {
    clearPersisted(container.read(appPreferencesProvider), userId);
}

void RecentSearches::clearPersisted(PreferencesStore* store, const QString& userId) {
    if (!store)
        return;
    // The first result is kept in a variable so that both removals run: a failure on the user's
    // list must not leave the shared one behind. One failure or two give a single log line.
    const bool removed = store->remove(keyFor(userId));
    if (!store->remove(legacyKey()) || !removed)
        logLine(QStringLiteral(
            "[RecentSearches] Failed to clear persisted history: the preferences file could not be written"));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const StateProvider<QString> searchQueryProvider = StateProvider<QString>([](Ref&) { return QString(); });

extern const StateProvider<std::optional<QString>> searchFilterProvider =
    StateProvider<std::optional<QString>>([](Ref&) { return std::optional<QString>(); });

extern const StateProvider<bool> includeCompletedTasksProvider = StateProvider<bool>([](Ref&) { return false; });

extern const StateProvider<bool> includeArchivedProvider = StateProvider<bool>([](Ref&) { return false; });

extern const Provider<TimerFactory*> searchTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

extern const Provider<std::chrono::milliseconds> searchDebounceProvider =
    Provider<std::chrono::milliseconds>([](Ref&) { return std::chrono::milliseconds(300); });

// The query and options are watched and so restart the search, while the pause, the timers and the
// repository are merely read, so a change to those waits for the next run.
extern const FutureProvider<SearchResponse> searchResultsProvider =
    FutureProvider<SearchResponse>([](Ref& ref) -> QCoro::Task<SearchResponse> {
        const QString query = ref.watch(searchQueryProvider);
        // Both options are watched ahead of the early return, so they stay dependencies while the
        // query is blank.
        const bool includeCompleted = ref.watch(includeCompletedTasksProvider);
        const bool includeArchived = ref.watch(includeArchivedProvider);
        const QString trimmed = query.trimmed();
        if (trimmed.isEmpty())
            co_return SearchResponse({.query = QString()});
        const std::chrono::milliseconds pause = ref.read(searchDebounceProvider);
        if (pause.count() > 0) {
            TimerFactory* timers = ref.read(searchTimersProvider);
            co_await sleepFor(*timers, &ref.container(), pause);
            // The wait may outlast this build, so mounted is tested before ref is used again.
            // Throwing ends an outdated build before it sends anything: "rent" typed over "ren"
            // within the pause leads to one request, for "rent".
            if (!ref.mounted() || ref.read(searchQueryProvider) != query)
                throw std::runtime_error("Query changed");
        }
        const std::shared_ptr<SearchRepository> repository = ref.read(searchRepositoryProvider);
        // The build's token: a newer query, option or invalidation aborts this request.
        const std::shared_ptr<CancelToken> token = ref.cancelToken();
        const QString status = includeCompleted ? QStringLiteral("all") : QStringLiteral("active");
        // The trimmed length picks the search although the untrimmed query is sent: " ab " counts
        // as 2 and takes the keyword search, "abc" takes the hybrid one.
        if (trimmed.size() < 3) {
            auto keyword = repository->keywordSearch(query, token, includeArchived, status);
            co_return co_await keyword;
        }
        auto hybrid = repository->hybridSearch(query, token, includeArchived, status);
        const HybridSearchResponse answer = co_await hybrid;
        // The hybrid answer is converted so that both branches give watchers the same type.
        co_return toSearchResponse(answer);
    });

extern const FutureProvider<QList<SearchResult>> filteredSearchResultsProvider =
    FutureProvider<QList<SearchResult>>([](Ref& ref) -> QCoro::Task<QList<SearchResult>> {
        // The kind is watched before the wait, so it is a dependency even while the answer is
        // still on its way.
        const std::optional<QString> scope = ref.watch(searchFilterProvider);
        const SearchResponse response = co_await ref.watchFuture(searchResultsProvider);
        if (!scope)
            co_return response.results();
        QList<SearchResult> narrowed;
        for (const SearchResult& result : response.results()) {
            if (result.entityType() == *scope)
                narrowed << result;
        }
        co_return narrowed;
    });

extern const NotifierProvider<RecentSearches> recentSearchesProvider = NotifierProvider<RecentSearches>();

} // namespace korvella
