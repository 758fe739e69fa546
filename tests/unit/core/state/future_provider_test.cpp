/*
 * Drives asynchronous providers by hand: a load started by a read, a listener or a future parks in
 * FakeServer::fetch until the test completes or fails its entry in `fetches`. Entries are indexed
 * in the order the loads began, so a rebuild after an invalidation shows up as the next index. The
 * providers reach the server through the global `server` pointer, which the fixture aims at its
 * own member around each test. Answers are visible to a read at once, while ordinary listeners
 * hear of them only after nextTurn(). The cases cover reloading, superseded loads, disposal,
 * overrides, family keys and awaiting a provider's future.
 */
#include "core/state/state.h"
#include "support/next_turn.h"
#include "support/run_sync.h"
#include "unit/core/state/deferred.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace korvella {
namespace {

using testing::Deferred;

using test::nextTurn;

// Stands in for the repository: every fetch waits for the test to answer it. An
// aborted fetch ends with an error, as a cancelled request does, unless the test
// wants to answer it late itself.
struct FakeServer {
    // One entry per fetch, in starting order and never removed when answered, so an index names
    // the same load for the rest of a test.
    std::vector<Deferred<QList<int>>> fetches;
    int aborted = 0;
    bool answerAborted = false;
    // Runs up to the wait as soon as it is called, because a QCoro task starts eagerly. That is
    // why a test can use fetches[0] right after the read that began the load.
    QCoro::Task<QList<int>> fetch(Ref& ref) {
        fetches.emplace_back();
        // A copy, not a reference: a later fetch may make the vector reallocate while this
        // coroutine is suspended. The copy still shares its answer with the stored entry, which is
        // the one the tests complete.
        auto pending = fetches.back();
        // Runs when the build that started the fetch is invalidated or destroyed, also if the
        // fetch was answered long ago. The awaited() check keeps it from failing a fetch that
        // nobody waits on any more, but `aborted` is counted either way.
        ref.onDispose([this, pending]() mutable {
            ++aborted;
            if (!answerAborted && pending.awaited())
                pending.fail(std::runtime_error("aborted"));
        });
        co_return co_await pending.wait();
    }
};
FakeServer* server = nullptr;

// The pointer is read when a load starts, not when this constant is initialised, so one provider
// can serve every test's server.
const auto listProvider = FutureProvider<QList<int>>([](Ref& ref) { return server->fetch(ref); });

// Appends what each load brings, like a notifier that merges pages: the shape of
// the fault where a late, superseded load doubled the list.
class MergingNotifier : public AsyncNotifier<QList<int>> {
public:
    QCoro::Task<QList<int>> build(Ref& ref) override {
        QList<int> fetched = co_await server->fetch(ref);
        // A load superseded while it waited must leave before touching m_loaded. Without this
        // exit, two loads that each bring {1, 2} would leave {1, 2, 1, 2}.
        if (!ref.mounted())
            co_return QList<int>{};
        // Read after the await, so the merge starts from what is loaded now and not from what was
        // there when the fetch began.
        QList<int> merged = m_loaded;
        merged.append(fetched);
        m_loaded = merged;
        co_return merged;
    }
    void reset() { m_loaded.clear(); }

private:
    QList<int> m_loaded;
};
const auto mergingProvider = AsyncNotifierProvider<MergingNotifier>();

class FutureProviderTest : public ::testing::Test {
protected:
    void SetUp() override { server = &m_server; }
    void TearDown() override { server = nullptr; }
    FakeServer m_server;
};

// Follows one load from the loading state to its end, once with data and once with an error.
TEST_F(FutureProviderTest, LoadsThenHoldsDataOrError) {
    struct Case {
        const char* name;
        bool fails;
    };
    for (const Case tc : {Case{"data", false}, Case{"error", true}}) {
        SCOPED_TRACE(tc.name);
        // Each case starts a new container, and emptying the list makes its load index 0 again.
        m_server.fetches.clear();
        ProviderContainer c;
        std::vector<AsyncValue<QList<int>>> seen;
        auto sub = c.listen(listProvider, [&](const AsyncValue<QList<int>>& v) { seen.push_back(v); });
        EXPECT_TRUE(c.read(listProvider).isLoading());
        EXPECT_FALSE(c.read(listProvider).hasValue());
        if (tc.fails)
            m_server.fetches[0].fail(std::runtime_error("offline"));
        else
            m_server.fetches[0].complete({1, 2});
        nextTurn();
        // One call only: the loading state present at subscription is not delivered, just the
        // settled result.
        ASSERT_EQ(seen.size(), 1u);
        const auto& v = seen[0];
        EXPECT_FALSE(v.isLoading());
        EXPECT_EQ(v.hasError(), tc.fails);
        EXPECT_EQ(v.hasValue(), !tc.fails);
        EXPECT_EQ(v.valueOr({}), tc.fails ? QList<int>{} : QList<int>({1, 2}));
        EXPECT_EQ(v.errorMessage(), tc.fails ? QStringLiteral("offline") : QString());
        if (tc.fails) {
            // value() rethrows the load's own exception, whereas valueOr() above falls back to its
            // argument.
            EXPECT_THROW(v.value(), std::runtime_error);
        }
    }
}

TEST_F(FutureProviderTest, ReloadKeepsTheLastDataUntilTheNewArrives) {
    ProviderContainer c;
    auto sub = c.listen(listProvider, [](const auto&) {});
    m_server.fetches[0].complete({1});
    c.invalidate(listProvider);
    // This read starts the second load, fetches[1]. The state is then loading and refreshing at
    // once, and still carries {1}.
    const auto& reloading = c.read(listProvider);
    EXPECT_TRUE(reloading.isLoading());
    EXPECT_TRUE(reloading.isRefreshing());
    EXPECT_EQ(reloading.valueOr({}), QList<int>{1});
    // With old data at hand, when() takes the data branch even though a load is running. The 1 in
    // "data 1" is the length of the list.
    const QString shown = reloading.when([](const QList<int>& l) { return QStringLiteral("data %1").arg(l.size()); },
                                         [] { return QStringLiteral("loading"); },
                                         [](std::exception_ptr, const QString& m) { return m; });
    EXPECT_EQ(shown, QStringLiteral("data 1"));
    // A failed reload still shows the old data next to the error.
    m_server.fetches[1].fail(std::runtime_error("timeout"));
    const auto& failed = c.read(listProvider);
    EXPECT_TRUE(failed.hasError());
    EXPECT_EQ(failed.valueOr({}), QList<int>{1});
}

TEST_F(FutureProviderTest, InvalidatingDuringAFetchNeitherDuplicatesNorResurrects) {
    // Which of the two pending loads the server answers first.
    struct Case {
        const char* name;
        bool staleAnswersFirst;
    };
    for (const Case tc : {Case{"stale answers first", true}, Case{"stale answers last", false}}) {
        SCOPED_TRACE(tc.name);
        // Clears the abort count and the flag as well as the fetches, so answerAborted has to be
        // set after this line.
        m_server = {};
        // Keeps the first fetch open after its abort; otherwise the dispose callback would fail it
        // and no stale answer could arrive.
        m_server.answerAborted = true;
        ProviderContainer c;
        std::vector<QList<int>> delivered;
        auto sub = c.listen(mergingProvider, [&](const AsyncValue<QList<int>>& v) {
            // Loading states are skipped because they may carry older data, which would look like
            // an extra delivery.
            if (!v.isLoading() && v.hasValue())
                delivered.push_back(v.value());
        });
        ASSERT_EQ(m_server.fetches.size(), 1u);
        c.invalidate(mergingProvider);
        EXPECT_EQ(m_server.aborted, 1); // the first load was told to stop
        c.read(mergingProvider);        // the rebuild starts the second load
        ASSERT_EQ(m_server.fetches.size(), 2u);
        if (tc.staleAnswersFirst) {
            m_server.fetches[0].complete({1, 2});
            m_server.fetches[1].complete({1, 2});
        } else {
            m_server.fetches[1].complete({1, 2});
            m_server.fetches[0].complete({1, 2});
        }
        nextTurn();
        EXPECT_EQ(c.read(mergingProvider).valueOr({}), (QList<int>{1, 2}));
        // Exactly one delivery of {1, 2} in both orders: the stale answer neither adds a call nor
        // doubles the list.
        EXPECT_EQ(delivered, std::vector<QList<int>>{QList<int>({1, 2})});
    }
}

TEST_F(FutureProviderTest, InvalidatedLoadThatFailsLateLeavesTheNewResult) {
    m_server.answerAborted = true;
    ProviderContainer c;
    auto sub = c.listen(listProvider, [](const auto&) {});
    c.invalidate(listProvider);
    c.read(listProvider);
    m_server.fetches[1].complete({5});
    // The old load fails after the new one has succeeded; the state must stay data {5}, without an
    // error.
    m_server.fetches[0].fail(std::runtime_error("cancelled"));
    EXPECT_EQ(c.read(listProvider), AsyncValue<QList<int>>::data({5}));
}

TEST_F(FutureProviderTest, DestroyingTheContainerAbortsAndDropsPendingLoads) {
    auto c = std::make_unique<ProviderContainer>();
    c->read(listProvider);
    c->read(mergingProvider);
    // The dispose callbacks write to m_server, which belongs to the fixture and so outlives the
    // container.
    c.reset();
    EXPECT_EQ(m_server.aborted, 2);
    // Late answers find nobody and do nothing.
    m_server.fetches[0].complete({1});
    m_server.fetches[1].complete({2});
}

TEST_F(FutureProviderTest, NotifierOperationsChangeTheState) {
    ProviderContainer c;
    c.read(mergingProvider);
    m_server.fetches[0].complete({1});
    auto& notifier = c.read(mergingProvider.notifier());
    // Replaces the loaded {1} entirely, without a new fetch.
    notifier.setState(AsyncValue<QList<int>>::data({9}));
    EXPECT_EQ(c.read(mergingProvider).value(), QList<int>{9});
    // update() hands the callback the current state, so {9} becomes {9, 10}.
    notifier.update(
        [](const AsyncValue<QList<int>>& v) { return AsyncValue<QList<int>>::data(v.value() + QList<int>{10}); });
    EXPECT_EQ(c.read(mergingProvider).value(), (QList<int>{9, 10}));
}

TEST_F(FutureProviderTest, OverridesReplaceTheLoad) {
    ProviderContainer fixed({listProvider.overrideWithValue(AsyncValue<QList<int>>::data({3}))});
    EXPECT_EQ(fixed.read(listProvider).value(), QList<int>{3});
    // This replacement never suspends, so its result is there on the first read.
    ProviderContainer other(
        {listProvider.overrideWith([](Ref&) -> QCoro::Task<QList<int>> { co_return QList<int>{4}; })});
    EXPECT_EQ(other.read(listProvider).value(), QList<int>{4});
    EXPECT_TRUE(m_server.fetches.empty());
}

TEST_F(FutureProviderTest, FamilyMemberKeepsItsKeyWhileLoading) {
    const auto byId = FutureProvider<QString>::family<QString>(
        [](Ref& ref, const QString& id) -> QCoro::Task<QString> {
            // `id` is a reference used after this wait, so the key must live as long as the
            // suspended load does.
            QList<int> l = co_await server->fetch(ref);
            co_return id + QString::number(l.size());
        },
        {.autoDispose = true});
    ProviderContainer c;
    {
        // The key is built at run time and the caller's string dies with this statement. Only a
        // key stored elsewhere can serve the load that is still waiting.
        auto sub = c.listen(byId(QStringLiteral("task-") + QString::number(7)), [](const auto&) {});
    }
    nextTurn(); // disposed: nobody listens
    EXPECT_FALSE(c.exists(byId(QStringLiteral("task-7"))));
    EXPECT_EQ(m_server.aborted, 1);
    m_server.fetches[0].complete({1}); // the key it captured is still alive; the result is dropped
    auto sub = c.listen(byId(QStringLiteral("task-7")), [](const auto&) {});
    m_server.fetches[1].complete({1, 2});
    // The key "task-7" followed by the list's length, 2. The first answer, with one element, would
    // have given "task-71".
    EXPECT_EQ(c.read(byId(QStringLiteral("task-7"))).value(), QStringLiteral("task-72"));
}

TEST_F(FutureProviderTest, FutureAwaitsTheSettledData) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        // Gets the owning pointer by reference so that a case can destroy the container while the
        // future is pending.
        std::function<void(FakeServer&, std::unique_ptr<ProviderContainer>&)> whileAwaiting;
        QList<int> expected;
        const char* error; // expected exception text, or nullptr
    };
    const Case cases[] = {
        {"loads", [](FakeServer& s, auto&) { s.fetches[0].complete({4}); }, {4}, nullptr},
        {"fails", [](FakeServer& s, auto&) { s.fetches[0].fail(std::runtime_error("offline")); }, {}, "offline"},
        {"reloaded meanwhile: the new data",
         [](FakeServer& s, auto& c) {
             // Aborts fetches[0], which then ends with the "aborted" error. The waiting future
             // must not report that, but go on to the second load and yield {6}.
             c->invalidate(listProvider);
             c->read(listProvider);
             s.fetches[1].complete({6});
         },
         {6},
         nullptr},
        {"container goes first", [](FakeServer&, auto& c) { c.reset(); }, {}, "provider was disposed before it loaded"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        m_server = {};
        auto c = std::make_unique<ProviderContainer>();
        // Asking for the future is enough to start the load; nothing has read the provider before.
        auto pending = c->future(listProvider);
        tc.whileAwaiting(m_server, c);
        if (tc.error) {
            try {
                runSync(std::move(pending), 2s);
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), tc.error);
            }
        } else {
            EXPECT_EQ(runSync(std::move(pending), 2s), tc.expected);
        }
    }
    // Already loaded: at once.
    m_server = {};
    ProviderContainer c;
    auto sub = c.listen(listProvider, [](const auto&) {});
    m_server.fetches[0].complete({8});
    EXPECT_EQ(runSync(c.future(listProvider), 2s), QList<int>{8});
}

TEST_F(FutureProviderTest, WatchFutureChainsAsynchronousProviders) {
    using namespace std::chrono_literals;
    const auto sizeProvider = FutureProvider<int>([](Ref& ref) -> QCoro::Task<int> {
        // Waits for the list and also registers it as a dependency, so a reload of the list reruns
        // this build.
        const QList<int> list = co_await ref.watchFuture(listProvider);
        co_return int(list.size());
    });
    ProviderContainer c;
    auto sub = c.listen(sizeProvider, [](const auto&) {});
    m_server.fetches[0].complete({1, 2, 3});
    EXPECT_EQ(runSync(c.future(sizeProvider), 2s), 3);
    c.invalidate(listProvider); // the dependent reloads with it
    nextTurn();
    // Nothing has read either provider since the invalidation: the turn itself reran the
    // dependent, and that started the second fetch.
    ASSERT_EQ(m_server.fetches.size(), 2u);
    EXPECT_TRUE(c.read(sizeProvider).isRefreshing());
    m_server.fetches[1].complete({1});
    EXPECT_EQ(runSync(c.future(sizeProvider), 2s), 1);
}

} // namespace
} // namespace korvella
