#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "data/session/session_providers.h"
#include "features/search/search_providers.h"
#include "support/next_turn.h"
#include "support/run_sync.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(RecentSearchesList, AddingTrimsDropsCaseInsensitiveCopiesAndKeepsSix) {
    const struct {
        QStringList before;
        const char* query;
        QStringList after;
    } cases[] = {
        {{}, "  Plan ", {"Plan"}},
        {{"Plan"}, "plan ", {"plan"}},
        {{"a", "b", "c", "d", "e", "f"}, "g", {"g", "a", "b", "c", "d", "e"}},
        {{"a", "b", "c"}, "C", {"C", "a", "b"}},
        {{"a"}, "   ", {"a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecentSearches::withQuery(c.before, QString::fromUtf8(c.query)), c.after) << c.query;
}

class RecentSearchesStore : public ::testing::Test {
protected:
    QTemporaryDir dir;
    PreferencesStore store{dir.path()};
    std::unique_ptr<ProviderContainer> containerFor(std::optional<QString> user) {
        return std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            appPreferencesProvider.overrideWithValue(&store),
            signedInUserIdProvider.overrideWithValue(std::move(user)),
        });
    }
};

TEST_F(RecentSearchesStore, ASignedInUsersListIsStoredUnderTheirKeyAndReadBack) {
    auto first = containerFor(QStringLiteral("u1"));
    first->read(recentSearchesProvider.notifier()).add(QStringLiteral("trip"));
    first->read(recentSearchesProvider.notifier()).add(QStringLiteral("plan"));
    EXPECT_EQ(store.getStringList(QStringLiteral("search_recent_queries_u1")), (QStringList{"plan", "trip"}));

    auto next = containerFor(QStringLiteral("u1"));
    EXPECT_TRUE(next->read(recentSearchesProvider).isEmpty()) << "empty at once, then loaded";
    test::nextTurn();
    EXPECT_EQ(next->read(recentSearchesProvider), (QStringList{"plan", "trip"}));

    next->read(recentSearchesProvider.notifier()).clear();
    EXPECT_TRUE(next->read(recentSearchesProvider).isEmpty());
    EXPECT_FALSE(store.contains(QStringLiteral("search_recent_queries_u1")));
}

TEST_F(RecentSearchesStore, SignedOutTheListLivesOnlyInMemory) {
    auto container = containerFor(std::nullopt);
    container->read(recentSearchesProvider.notifier()).add(QStringLiteral("plan"));
    EXPECT_EQ(container->read(recentSearchesProvider), QStringList{"plan"});
    EXPECT_TRUE(store.keys().isEmpty());
    EXPECT_EQ(container->read(recentSearchesProvider.notifier()).storageKey(), std::nullopt);
}

TEST_F(RecentSearchesStore, ClearingAUsersHistoryRemovesTheirKeyAndTheOlderSharedOne) {
    store.setStringList(QStringLiteral("search_recent_queries_u1"), {QStringLiteral("a")});
    store.setStringList(QStringLiteral("search_recent_queries_u2"), {QStringLiteral("b")});
    store.setStringList(QStringLiteral("search_recent_queries"), {QStringLiteral("c")});
    auto container = containerFor(QStringLiteral("u2"));
    RecentSearches::clearPersisted(*container, QStringLiteral("u1"));
    EXPECT_EQ(store.keys(), QStringList{"search_recent_queries_u2"});
}

SearchResult searchProvidersResult(const char* id, const char* kind) {
    return SearchResult({.id = QString::fromLatin1(id), .entityType = QString::fromLatin1(kind), .name = "x"});
}

TEST(SearchState, ABlankQueryAnswersEmptyAtOnceAndAnyOtherSaysSearchIsNotAvailable) {
    using namespace std::chrono_literals;
    ProviderContainer container;
    container.read(searchQueryProvider.notifier()).setState(QStringLiteral("   "));
    EXPECT_TRUE(runSync(container.future(searchResultsProvider), 2s).results().isEmpty());
    container.read(searchQueryProvider.notifier()).setState(QStringLiteral("plan"));
    EXPECT_THROW(runSync(container.future(searchResultsProvider), 2s), SearchUnavailableError);
    EXPECT_THROW(runSync(container.future(filteredSearchResultsProvider), 2s), SearchUnavailableError);
}

TEST(SearchState, TheKindScopeNarrowsTheAnswerInItsOrder) {
    using namespace std::chrono_literals;
    const SearchResponse answer({.results = {searchProvidersResult("1", "person"), searchProvidersResult("2", "task"),
                                             searchProvidersResult("3", "person")},
                                 .query = QStringLiteral("sam")});
    ProviderContainer container({searchResultsProvider.overrideWithValue(AsyncValue<SearchResponse>::data(answer))});
    const struct {
        std::optional<QString> scope;
        QStringList ids;
    } cases[] = {{std::nullopt, {"1", "2", "3"}}, {QStringLiteral("person"), {"1", "3"}}, {QStringLiteral("goal"), {}}};
    for (const auto& c : cases) {
        container.read(searchFilterProvider.notifier()).setState(c.scope);
        QStringList ids;
        for (const SearchResult& r : runSync(container.future(filteredSearchResultsProvider), 2s))
            ids << r.id();
        EXPECT_EQ(ids, c.ids) << c.scope.value_or(QStringLiteral("none")).toStdString();
    }
}

} // namespace
} // namespace korvella
