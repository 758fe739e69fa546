/*
 * Tests the recent searches list and the live search providers by running them in a
 * ProviderContainer with their dependencies replaced. Recent searches are written to a real
 * preferences store in a temporary directory, and a second container over the same store plays the
 * part of a later start. Live search runs on manual timers and a recording repository: typed text
 * waits out a pause, one of two searches is sent, and a scope then filters the answer. Both halves
 * depend on timing, so the tests move the event loop or the timers forward explicitly and look at
 * the state before and after.
 */
#include "core/async/cancel_token.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "data/repositories/search_repository.h"
#include "data/session/session_providers.h"
#include "features/search/search_providers.h"
#include "support/manual_timers.h"
#include "support/next_turn.h"
#include "support/pending_result.h"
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
    // The new query goes to the front in its latest spelling, so "plan " replaces "Plan". With six
    // stored, adding "g" pushes out "f", the oldest. A blank query returns the list unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(RecentSearches::withQuery(c.before, QString::fromUtf8(c.query)), c.after) << c.query;
}

class RecentSearchesStore : public ::testing::Test {
protected:
    // Declared before the store, which takes its path from it; in reverse order of destruction the
    // directory is then removed after the store is gone.
    QTemporaryDir dir;
    PreferencesStore store{dir.path()};
    // Builds a new container over the same store on each call, so nothing is shared between two of
    // them except what was saved. The override holds a pointer to the store, so a container must
    // not outlive the fixture.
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
    // Adding writes through to the store at once, with the newest query first.
    EXPECT_EQ(store.getStringList(QStringLiteral("search_recent_queries_u1")), (QStringList{"plan", "trip"}));

    auto next = containerFor(QStringLiteral("u1"));
    // Building the provider returns an empty list and leaves the stored one to a later turn of the
    // event loop, which is why the same read gives two different answers around nextTurn().
    EXPECT_TRUE(next->read(recentSearchesProvider).isEmpty()) << "empty at once, then loaded";
    test::nextTurn();
    EXPECT_EQ(next->read(recentSearchesProvider), (QStringList{"plan", "trip"}));

    next->read(recentSearchesProvider.notifier()).clear();
    EXPECT_TRUE(next->read(recentSearchesProvider).isEmpty());
    // Clearing removes the key itself instead of saving an empty list under it.
    EXPECT_FALSE(store.contains(QStringLiteral("search_recent_queries_u1")));
}

TEST_F(RecentSearchesStore, AnAddBeforeTheStoredListIsReadMergesWithIt) {
    store.setStringList(QStringLiteral("search_recent_queries_u1"), {"trip", "Plan", "a", "b", "c", "d"});
    auto container = containerFor(QStringLiteral("u1"));
    EXPECT_TRUE(container->read(recentSearchesProvider).isEmpty()) << "not read yet";
    // Adding must read the stored list first instead of building on the empty one in memory, or
    // six saved queries would be overwritten by one. Here "Plan" is dropped as a copy and "plan"
    // goes in front, which leaves six again, so "d" is not pushed out.
    container->read(recentSearchesProvider.notifier()).add(QStringLiteral("plan "));
    const QStringList merged{"plan", "trip", "a", "b", "c", "d"};
    EXPECT_EQ(container->read(recentSearchesProvider), merged);
    EXPECT_EQ(store.getStringList(QStringLiteral("search_recent_queries_u1")), merged);
    test::nextTurn(); // the read the build scheduled comes late and changes nothing
    EXPECT_EQ(container->read(recentSearchesProvider), merged);
}

TEST_F(RecentSearchesStore, AClearBeforeTheStoredListIsReadKeepsItCleared) {
    store.setStringList(QStringLiteral("search_recent_queries_u1"), {"trip"});
    auto container = containerFor(QStringLiteral("u1"));
    // Clears while the scheduled read is still pending. That read must not bring "trip" back into
    // memory when its turn comes.
    container->read(recentSearchesProvider.notifier()).clear();
    test::nextTurn();
    EXPECT_TRUE(container->read(recentSearchesProvider).isEmpty());
    EXPECT_FALSE(store.contains(QStringLiteral("search_recent_queries_u1")));
}

// The older list had no owner: whoever signs in first would see someone else's queries. It is removed unread.
TEST_F(RecentSearchesStore, TheSharedLegacyListIsDroppedWithoutBeingShownOrCopied) {
    const struct {
        const char* name;
        QStringList own; // the user's list before, empty for none
    } cases[] = {{"no list of their own", {}}, {"a list of their own", {"mine"}}};
    for (const auto& c : cases) {
        // The store is shared by both rounds, so the user's key is reset first and written only
        // when the row has a list.
        store.remove(QStringLiteral("search_recent_queries_u1"));
        if (!c.own.isEmpty())
            store.setStringList(QStringLiteral("search_recent_queries_u1"), c.own);
        store.setStringList(QStringLiteral("search_recent_queries"), {"someone else's"});
        auto container = containerFor(QStringLiteral("u1"));
        // The first read builds the provider and thereby schedules the load; the checks are only
        // meaningful after the next turn.
        container->read(recentSearchesProvider);
        test::nextTurn();
        EXPECT_EQ(container->read(recentSearchesProvider), c.own) << c.name;
        EXPECT_FALSE(store.contains(QStringLiteral("search_recent_queries"))) << c.name;
        // value_or stands in for the missing key, so a user without a list is compared as an empty
        // one.
        EXPECT_EQ(store.getStringList(QStringLiteral("search_recent_queries_u1")).value_or(QStringList()), c.own)
            << c.name;
    }
}

TEST_F(RecentSearchesStore, SignedOutTheListLivesOnlyInMemory) {
    auto container = containerFor(std::nullopt);
    container->read(recentSearchesProvider.notifier()).add(QStringLiteral("plan"));
    EXPECT_EQ(container->read(recentSearchesProvider), QStringList{"plan"});
    // With no user there is no key to save under, so nothing at all may reach the store.
    EXPECT_TRUE(store.keys().isEmpty());
    EXPECT_EQ(container->read(recentSearchesProvider.notifier()).storageKey(), std::nullopt);
}

TEST_F(RecentSearchesStore, ClearingAUsersHistoryRemovesTheirKeyAndTheOlderSharedOne) {
    store.setStringList(QStringLiteral("search_recent_queries_u1"), {QStringLiteral("a")});
    store.setStringList(QStringLiteral("search_recent_queries_u2"), {QStringLiteral("b")});
    store.setStringList(QStringLiteral("search_recent_queries"), {QStringLiteral("c")});
    auto container = containerFor(QStringLiteral("u2"));
    // The user to clear is given as an argument and need not be the one signed in: u2 is signed in
    // here, and u2's list must survive.
    RecentSearches::clearPersisted(*container, QStringLiteral("u1"));
    EXPECT_EQ(store.keys(), QStringList{"search_recent_queries_u2"});
}

SearchResult searchProvidersResult(const char* id, const char* kind) {
    return SearchResult({.id = QString::fromLatin1(id), .entityType = QString::fromLatin1(kind), .name = "x"});
}

// The search repository's two searches, recorded; an answer can be held until the test lets it go.
class RecordingSearchRepository final : public SearchRepository {
public:
    // The token is shared with the running search, so a test can see after the fact whether that
    // search was cancelled.
    struct Call {
        QString kind;
        QString query;
        bool includeArchived;
        QString status;
        std::shared_ptr<CancelToken> token;
    };
    // The base gets a null pointer, which is enough because both searches are overridden here.
    RecordingSearchRepository()
        : SearchRepository(nullptr) {}

    // The call is recorded before the wait, so a held search is already visible to the test while
    // it is in flight. Parameters are taken by value because a coroutine resumes after its caller
    // has moved on. The query is echoed as the result's name to show which text was sent.
    QCoro::Task<SearchResponse> keywordSearch(QString query, std::shared_ptr<CancelToken> cancel, bool includeArchived,
                                              QString status) override {
        calls.push_back({QStringLiteral("keyword"), query, includeArchived, status, cancel});
        if (hold)
            co_await held.wait();
        co_return SearchResponse(
            {.results = {SearchResult({.id = "k1", .entityType = "task", .name = query})}, .query = query});
    }
    // Differs from the keyword answer on purpose: it has a title instead of a name and is marked
    // degraded, so a test can check how it is turned into the common response.
    QCoro::Task<HybridSearchResponse> hybridSearch(QString query, std::shared_ptr<CancelToken> cancel,
                                                   bool includeArchived, QString status) override {
        calls.push_back({QStringLiteral("hybrid"), query, includeArchived, status, cancel});
        if (hold)
            co_await held.wait();
        co_return HybridSearchResponse(
            {.results = {HybridSearchResult({.id = "h1", .entityType = "note", .title = query})},
             .query = query,
             .strategy = "balanced",
             .degraded = true});
    }

    std::vector<Call> calls;
    // Read when a search starts. Setting it back to false affects later calls only; one that is
    // already waiting continues when held is resolved.
    bool hold = false;
    test::PendingResult<void> held;
};

class SearchStateTimers : public ::testing::Test {
protected:
    // The timers and the repository come before the container, which refers to the timers by
    // address, so they are still alive when the container is destroyed.
    ManualTimers timers;
    std::shared_ptr<RecordingSearchRepository> repository = std::make_shared<RecordingSearchRepository>();
    ProviderContainer container{
        {searchTimersProvider.overrideWithValue(&timers),
         searchRepositoryProvider.overrideWithValue(std::static_pointer_cast<SearchRepository>(repository))}};
    // The callback does nothing. The subscription is held so that the results provider has a
    // listener for the whole test, and as the last member it is released before the container.
    Subscription keep = container.listen(searchResultsProvider, [](const AsyncValue<SearchResponse>&) {});

    void type(const QString& text) {
        container.read(searchQueryProvider.notifier()).setState(text);
        container.read(searchResultsProvider); // the rebuild starts now, as a watcher's would
    }
    // The pause has to be run out first, because the search does not start until its timer fires;
    // waiting on the future alone would find nothing to finish it.
    SearchResponse settle() {
        using namespace std::chrono_literals;
        timers.advance(300ms);
        return runSync(container.future(searchResultsProvider), 2s);
    }
};

TEST_F(SearchStateTimers, TheTrimmedLengthChoosesTheSearchAndTheTypedTextIsSent) {
    const struct {
        const char* query;
        const char* kind; // nullptr: nothing is sent
    } cases[] = {
        {"   ", nullptr}, {"ab", "keyword"}, {" ab ", "keyword"}, {"abc", "hybrid"}, {"  abc ", "hybrid"},
    };
    // The length is measured without surrounding spaces: " ab " counts as 2 and uses the keyword
    // search, "  abc " counts as 3 and uses the hybrid one. The text itself is sent with its
    // spaces.
    for (const auto& c : cases) {
        repository->calls.clear();
        type(QString::fromUtf8(c.query));
        const SearchResponse answer = settle();
        // A blank query reaches neither search and still answers, with an empty response.
        if (!c.kind) {
            EXPECT_TRUE(repository->calls.empty()) << c.query;
            EXPECT_TRUE(answer.results().isEmpty());
            EXPECT_FALSE(answer.degraded());
            continue;
        }
        ASSERT_EQ(repository->calls.size(), 1u) << c.query;
        EXPECT_EQ(repository->calls[0].kind, QString::fromLatin1(c.kind)) << c.query;
        EXPECT_EQ(repository->calls[0].query, QString::fromUtf8(c.query));
        EXPECT_EQ(repository->calls[0].status, QStringLiteral("active"));
        ASSERT_EQ(answer.results().size(), 1);
        EXPECT_EQ(answer.results()[0].name(), QString::fromUtf8(c.query)) << "hybrid titles become names";
        EXPECT_FALSE(answer.results()[0].matchedAlias().has_value());
        // Compared through std::string because comparing two char pointers would compare
        // addresses, not text.
        EXPECT_EQ(answer.degraded(), std::string(c.kind) == "hybrid") << "the hybrid answer's flag is kept";
    }
}

TEST_F(SearchStateTimers, ABlankQueryAnswersAtOnceWithoutWaiting) {
    using namespace std::chrono_literals;
    type(QStringLiteral("  "));
    // No timer may be pending: a blank query skips the pause, so the future completes without
    // moving the clock.
    EXPECT_EQ(timers.activeCount(), 0u);
    EXPECT_TRUE(runSync(container.future(searchResultsProvider), 2s).results().isEmpty());
}

TEST_F(SearchStateTimers, KeystrokesWithinThePauseSendOneSearchForTheLastText) {
    using namespace std::chrono_literals;
    type(QStringLiteral("p"));
    timers.advance(100ms);
    type(QStringLiteral("pl"));
    // At this point 399 ms have passed since the first letter but only 299 since the second, so
    // each keystroke has to restart the 300 ms pause.
    timers.advance(299ms);
    EXPECT_TRUE(repository->calls.empty()) << "still typing";
    type(QStringLiteral("pla"));
    EXPECT_TRUE(container.read(searchResultsProvider).isLoading());
    settle();
    ASSERT_EQ(repository->calls.size(), 1u);
    EXPECT_EQ(repository->calls[0].kind, QStringLiteral("hybrid"));
    EXPECT_EQ(repository->calls[0].query, QStringLiteral("pla"));
}

TEST_F(SearchStateTimers, EachOptionSearchesAgainAndCancelsTheRequestInFlight) {
    using Step = void (*)(ProviderContainer&);
    const struct {
        const char* name;
        Step change;
        const char* status;
        bool archived;
    } cases[] = {
        {"include completed",
         [](ProviderContainer& c) { c.read(includeCompletedTasksProvider.notifier()).setState(true); }, "all", false},
        {"include archived", [](ProviderContainer& c) { c.read(includeArchivedProvider.notifier()).setState(true); },
         "active", true},
    };
    for (const auto& c : cases) {
        // Both options are put back first, since the row before has left one of them on.
        container.read(includeCompletedTasksProvider.notifier()).setState(false);
        container.read(includeArchivedProvider.notifier()).setState(false);
        type(QStringLiteral("plan"));
        repository->calls.clear();
        // Set before the timer fires, so that the first search starts and then stays unanswered
        // while the option changes.
        repository->hold = true;
        using namespace std::chrono_literals;
        timers.advance(300ms);
        ASSERT_EQ(repository->calls.size(), 1u) << c.name;
        const std::shared_ptr<CancelToken> first = repository->calls[0].token;
        ASSERT_TRUE(first);
        EXPECT_FALSE(first->isCancelled());
        c.change(container);
        // Changing the option only marks the results as out of date; this read makes the rebuild
        // happen now, and with it the cancellation checked next.
        container.read(searchResultsProvider);
        EXPECT_TRUE(first->isCancelled()) << c.name << ": the superseded request is aborted";
        // Lets the second search answer straight away while the first is still waiting, so the new
        // result does not depend on the old request finishing.
        repository->hold = false;
        settle();
        ASSERT_EQ(repository->calls.size(), 2u) << c.name;
        EXPECT_EQ(repository->calls[1].status, QString::fromLatin1(c.status)) << c.name;
        EXPECT_EQ(repository->calls[1].includeArchived, c.archived) << c.name;
        // Releases the first search so its coroutine can run to its end, then puts in a fresh
        // result for the next row to wait on.
        repository->held.resolve();
        repository->held = test::PendingResult<void>();
    }
}

TEST_F(SearchStateTimers, AScopeNarrowsTheLastAnswerWithoutSearchingAgain) {
    using namespace std::chrono_literals;
    type(QStringLiteral("ab"));
    settle();
    container.read(searchFilterProvider.notifier()).setState(QStringLiteral("note"));
    // The two-letter query gave one keyword result, a task. The note scope hides it and the task
    // scope shows it again, and the call count stays at 1 because the filter works on the answer
    // already held.
    EXPECT_TRUE(runSync(container.future(filteredSearchResultsProvider), 2s).isEmpty());
    container.read(searchFilterProvider.notifier()).setState(QStringLiteral("task"));
    EXPECT_EQ(runSync(container.future(filteredSearchResultsProvider), 2s).size(), 1);
    EXPECT_EQ(repository->calls.size(), 1u);
}

TEST(SearchState, TheKindScopeNarrowsTheAnswerInItsOrder) {
    using namespace std::chrono_literals;
    const SearchResponse answer({.results = {searchProvidersResult("1", "person"), searchProvidersResult("2", "task"),
                                             searchProvidersResult("3", "person")},
                                 .query = QStringLiteral("sam")});
    // The answer is supplied ready-made, so neither timers nor a repository are involved and only
    // the filter is tested.
    ProviderContainer container({searchResultsProvider.overrideWithValue(AsyncValue<SearchResponse>::data(answer))});
    const struct {
        std::optional<QString> scope;
        QStringList ids;
    } cases[] = {{std::nullopt, {"1", "2", "3"}}, {QStringLiteral("person"), {"1", "3"}}, {QStringLiteral("goal"), {}}};
    // No scope lets everything through, a kind keeps its matches in the order they arrived, and a
    // kind with no match gives an empty list, not an error.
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
