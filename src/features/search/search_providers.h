#pragma once

#include "core/state/future_provider.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/models/search_result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace korvella {

class PreferencesStore;
class TimerFactory;

// The timers of the search's typing pause; tests drive them by hand.
extern const Provider<TimerFactory*> searchTimersProvider;
// How long typing must pause before a search is sent (300 ms); zero sends at once.
extern const Provider<std::chrono::milliseconds> searchDebounceProvider;

// The query as typed into the palette (untrimmed).
extern const StateProvider<QString> searchQueryProvider;
// The entity kind word that narrows the results, or none for every kind.
extern const StateProvider<std::optional<QString>> searchFilterProvider;
extern const StateProvider<bool> includeCompletedTasksProvider;
extern const StateProvider<bool> includeArchivedProvider;

// The answer for the query and the two options: empty at once for a blank query; otherwise, after the typing
// pause, the keyword search (under 3 characters, trimmed) or the hybrid one, sent with the query as typed. A
// newer query, option or invalidation cancels the request in flight.
extern const FutureProvider<SearchResponse> searchResultsProvider;
// The results of searchResultsProvider narrowed to the kind of searchFilterProvider, in the same order.
extern const FutureProvider<QList<SearchResult>> filteredSearchResultsProvider;

// The recent queries of the signed-in user, newest first, at most six; kept in the local preferences.
class RecentSearches : public Notifier<QStringList> {
public:
    static constexpr int kept = 6;
    static QString keyFor(const QString& userId) { return QStringLiteral("search_recent_queries_") + userId; }
    static QString legacyKey() { return QStringLiteral("search_recent_queries"); }

    QStringList build(Ref& ref) override;
    // Trims the query, drops the entries equal to it ignoring case, puts it first, keeps six and stores the
    // list under storageKey (only in memory without a signed-in user).
    void add(const QString& query);
    // Empties the list and removes the stored one.
    void clear();
    // "search_recent_queries_" and the signed-in user's id; none without a user.
    std::optional<QString> storageKey() const;

    // Removes the stored lists of a user who signs out: theirs and the older shared one (which is never shown).
    static void clearPersisted(ProviderContainer& container, const QString& userId);
    static void clearPersisted(PreferencesStore* store, const QString& userId);

    // The list after adding `query` to `list`: pure, for the notifier and its tests.
    static QStringList withQuery(QStringList list, const QString& query);

private:
    // Reads the user's stored list once, merging what was added before it was read; drops the shared list.
    void load(const QString& userId);
    std::optional<QString> m_loadedFor;
};

extern const NotifierProvider<RecentSearches> recentSearchesProvider;

} // namespace korvella
