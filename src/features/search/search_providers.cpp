#include "features/search/search_providers.h"

#include "core/log/log.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "data/session/session_providers.h"

namespace korvella {

QStringList RecentSearches::build(Ref& ref) {
    const std::optional<QString> userId = ref.watch(signedInUserIdProvider);
    if (userId) {
        const QString id = *userId;
        afterBuild<RecentSearches>(ref, [id](RecentSearches& self) { self.load(id); });
    }
    return {};
}

void RecentSearches::load(const QString& userId) {
    if (!mounted())
        return;
    PreferencesStore* store = ref().container().read(appPreferencesProvider);
    if (!store)
        return;
    try {
        const QStringList stored = store->getStringList(keyFor(userId)).value_or(QStringList());
        if (!stored.isEmpty())
            setState(stored.mid(0, kept));
    } catch (const std::exception& error) {
        logError(QStringLiteral("[RecentSearches]"), QStringLiteral("Failed to load from storage"), error);
    }
}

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
    const QStringList next = withQuery(state(), query);
    setState(next);
    const std::optional<QString> key = storageKey();
    PreferencesStore* store = key ? ref().container().read(appPreferencesProvider) : nullptr;
    if (store && !store->setStringList(*key, next))
        logLine(QStringLiteral("[RecentSearches] Failed to persist search: the preferences file could not be written"));
}

void RecentSearches::clear() {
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

void RecentSearches::clearPersisted(ProviderContainer& container, const QString& userId) {
    clearPersisted(container.read(appPreferencesProvider), userId);
}

void RecentSearches::clearPersisted(PreferencesStore* store, const QString& userId) {
    if (!store)
        return;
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

extern const FutureProvider<SearchResponse> searchResultsProvider =
    FutureProvider<SearchResponse>([](Ref& ref) -> QCoro::Task<SearchResponse> {
        const QString query = ref.watch(searchQueryProvider);
        ref.watch(includeCompletedTasksProvider);
        ref.watch(includeArchivedProvider);
        if (query.trimmed().isEmpty())
            co_return SearchResponse();
        throw SearchUnavailableError();
    });

extern const FutureProvider<QList<SearchResult>> filteredSearchResultsProvider =
    FutureProvider<QList<SearchResult>>([](Ref& ref) -> QCoro::Task<QList<SearchResult>> {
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
