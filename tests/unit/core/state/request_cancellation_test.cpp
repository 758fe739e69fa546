/*
 * Checks that a request awaited by provider code is cancelled when the work that sent it is no
 * longer wanted. Builds and notifier calls send through one HeldRequests double with their own
 * cancel token, then note in a shared list how the await ended and whether their owner was still
 * mounted. The tests rebuild, dispose or destroy the owner and compare those notes with the state
 * of the held requests. The double and the list belong to the fixture but are reached through
 * globals, so the provider code here must run between SetUp and TearDown.
 */
#include "core/async/cancelled_error.h"
#include "core/state/state.h"
#include "support/next_turn.h"
#include "support/run_sync.h"
#include "unit/core/state/held_requests.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvella {
namespace {

using testing::HeldRequests;

using test::nextTurn;

// The providers below are constants at namespace scope and cannot capture a fixture, so they reach
// it through these pointers. Both are null outside a running test.
HeldRequests* held = nullptr;
// What each build saw when its request ended: "cancelled mounted" / "cancelled unmounted" / "answered".
std::vector<std::string>* outcomes = nullptr;

// A dependency whose only use is to be changed: setting it makes every provider that watches it
// stale.
const auto triggerProvider = StateProvider<int>([](Ref&) { return 0; });

// Shared by all three provider kinds, so they must leave the same notes. The watch comes before
// the first suspension, so the dependency is already registered while the request hangs.
QCoro::Task<int> load(Ref& ref) {
    ref.watch(triggerProvider);
    try {
        const int value = co_await held->send(ref.cancelToken());
        outcomes->push_back("answered");
        co_return value;
    } catch (const CancelledError&) {
        // Mounted is asked after the resume, not before the request. The note therefore shows what
        // cancelled code finds at the moment it runs again.
        outcomes->push_back(ref.mounted() ? "cancelled mounted" : "cancelled unmounted");
        // Passing the error on lets the provider see a cancelled build; swallowing it would run
        // off the end of a coroutine that owes an int.
        throw;
    }
}

// Auto-dispose is what lets a test end the provider by dropping its last listener.
const auto loadProvider = FutureProvider<int>([](Ref& ref) { return load(ref); }, {.autoDispose = true});
// The argument is ignored, so a member differs from the plain provider only in how it is reached.
const auto loadFamily =
    FutureProvider<int>::family<int>([](Ref& ref, const int&) { return load(ref); }, {.autoDispose = true});

class LoadNotifier : public AsyncNotifier<int> {
public:
    QCoro::Task<int> build(Ref& ref) override { co_return co_await load(ref); }
};
const auto loadNotifierProvider = AsyncNotifierProvider<LoadNotifier>({.autoDispose = true});

// One asynchronous provider kind, reached without knowing its type.
struct ProviderKind {
    const char* name;
    std::function<AsyncValue<int>(ProviderContainer&)> read;
    std::function<Subscription(ProviderContainer&)> listen;
    std::function<void(ProviderContainer&)> invalidate;
    // Taken before the build goes stale and awaited after it, so the task has to outlive the build
    // it began with.
    std::function<QCoro::Task<int>(ProviderContainer&)> settled;
};

// Built on the first call and then shared by both tests that loop over it. The listen callbacks
// are empty because listening serves only to keep the provider alive and start its load.
const std::vector<ProviderKind>& kinds() {
    static const std::vector<ProviderKind> all{
        {"future provider", [](ProviderContainer& c) { return c.read(loadProvider); },
         [](ProviderContainer& c) { return c.listen(loadProvider, [](const AsyncValue<int>&) {}); },
         [](ProviderContainer& c) { c.invalidate(loadProvider); },
         [](ProviderContainer& c) { return c.future(loadProvider); }},
        {"family member", [](ProviderContainer& c) { return c.read(loadFamily(7)); },
         [](ProviderContainer& c) { return c.listen(loadFamily(7), [](const AsyncValue<int>&) {}); },
         [](ProviderContainer& c) { c.invalidate(loadFamily(7)); },
         [](ProviderContainer& c) { return c.future(loadFamily(7)); }},
        {"async notifier", [](ProviderContainer& c) { return c.read(loadNotifierProvider); },
         [](ProviderContainer& c) { return c.listen(loadNotifierProvider, [](const AsyncValue<int>&) {}); },
         [](ProviderContainer& c) { c.invalidate(loadNotifierProvider); },
         [](ProviderContainer& c) { return c.future(loadNotifierProvider); }},
    };
    return all;
}

class RequestCancellation : public ::testing::Test {
protected:
    void SetUp() override {
        held = &m_held;
        outcomes = &m_outcomes;
    }
    void TearDown() override {
        // Work queued for the next turn may still resume a coroutine that writes through the
        // globals, so it gets its turn before they are cleared.
        nextTurn();
        held = nullptr;
        outcomes = nullptr;
    }
    HeldRequests m_held;
    std::vector<std::string> m_outcomes;
};

TEST_F(RequestCancellation, ABuildThatGoesStaleAbortsItsRequestAndOnlyTheNewBuildSettles) {
    enum class End { invalidated, dependencyChanged };
    for (const ProviderKind& kind : kinds()) {
        for (const End end : {End::invalidated, End::dependencyChanged}) {
            SCOPED_TRACE(std::string(kind.name) + (end == End::invalidated ? ", invalidated" : ", dependency changed"));
            // Starting each round with an empty list keeps the indexes fixed: request 0 is the
            // stale build's, request 1 the new build's.
            m_held = {};
            m_outcomes.clear();
            ProviderContainer c;
            auto sub = kind.listen(c);
            auto settled = kind.settled(c); // awaits the first load to settle
            // Listening and asking for the future share one load; a second request here would
            // shift the indexes used below.
            ASSERT_EQ(m_held.size(), 1u);
            if (end == End::invalidated)
                kind.invalidate(c);
            else
                c.read(triggerProvider.notifier()).setState(1);
            // The cancelled build's error never shows; the new build loads.
            const AsyncValue<int> reloading = kind.read(c);
            EXPECT_TRUE(m_held.at(0).cancelled);
            EXPECT_EQ(m_held.at(0).token->reason(), QStringLiteral("the provider rebuilt or was disposed"));
            EXPECT_TRUE(reloading.isLoading());
            EXPECT_FALSE(reloading.hasError());
            ASSERT_EQ(m_held.size(), 2u);
            EXPECT_FALSE(m_held.at(1).token->isCancelled());
            // Only the new request is answered. The read that follows has no turn in between, so
            // the release itself must carry 42 into the state.
            m_held.release(1, 42);
            EXPECT_EQ(kind.read(c), AsyncValue<int>::data(42));
            // The future was taken from the first build, yet it yields the second build's 42 and
            // not the cancellation. The two seconds turn a hang into a failure.
            EXPECT_EQ(runSync(std::move(settled), std::chrono::seconds(2)), 42);
            // Exactly two entries in this order: the stale build ended before the new one was
            // answered, and neither ran its ending twice.
            EXPECT_EQ(m_outcomes, (std::vector<std::string>{"cancelled unmounted", "answered"}));
        }
    }
}

TEST_F(RequestCancellation, ABuildWhoseProviderOrContainerGoesAbortsItsRequestAndTouchesNothing) {
    enum class End { disposed, containerDestroyed };
    for (const ProviderKind& kind : kinds()) {
        for (const End end : {End::disposed, End::containerDestroyed}) {
            SCOPED_TRACE(std::string(kind.name) + (end == End::disposed ? ", disposed" : ", container destroyed"));
            m_held = {};
            m_outcomes.clear();
            // Held by pointer so that one case can destroy the container in mid-test.
            auto c = std::make_unique<ProviderContainer>();
            { auto sub = kind.listen(*c); }
            // The listener is gone already, but disposal waits for a turn, so both cases start
            // from a request still in flight.
            ASSERT_EQ(m_held.size(), 1u);
            if (end == End::disposed)
                nextTurn(); // auto-dispose one turn after the last listener
            else
                c.reset();
            EXPECT_TRUE(m_held.at(0).cancelled);
            EXPECT_EQ(m_outcomes, std::vector<std::string>{"cancelled unmounted"});
            m_held.release(0, 1); // a late answer finds nobody
        }
    }
}

// A notifier whose operation awaits a request made with its token.
class SavingNotifier : public Notifier<int> {
public:
    // The state is the trigger's value, so changing the trigger rebuilds this notifier and
    // replaces its state.
    int build(Ref& ref) override { return ref.watch(triggerProvider); }
    QCoro::Task<> save(int value) {
        // Held in the coroutine's frame, this keeps the notifier alive across the await; after a
        // disposal the code below still calls mounted() on it.
        auto self = shared_from_this();
        int answer = 0;
        try {
            answer = co_await held->send(requestToken());
        } catch (const CancelledError&) {
            outcomes->push_back(mounted() ? "cancelled mounted" : "cancelled unmounted");
            co_return;
        }
        // An answer can arrive without a cancellation after the owner has gone, so the state is
        // set only while mounted.
        if (!mounted())
            co_return;
        outcomes->push_back("answered");
        setState(value + answer);
    }
};
const auto savingProvider = NotifierProvider<SavingNotifier>({.autoDispose = true});

TEST_F(RequestCancellation, ANotifierCallIsAbortedByDisposalOrTheContainerButNotByARebuild) {
    struct Case {
        const char* name;
        // Takes the owning pointer and the subscription by reference, because an ending works by
        // emptying one of them.
        std::function<void(std::unique_ptr<ProviderContainer>&, Subscription&)> end;
        bool cancelled;
    };
    const std::vector<Case> cases{
        {"container destroyed", [](auto& c, Subscription&) { c.reset(); }, true},
        {"provider disposed",
         [](auto&, Subscription& sub) {
             // Dropping the last listener only schedules the disposal; the turn carries it out.
             sub = {};
             nextTurn();
         },
         true},
        {"provider rebuilt",
         [](auto& c, Subscription&) {
             // The change marks the notifier stale and the read makes it rebuild, so the state is
             // 5 while the save is still waiting.
             c->read(triggerProvider.notifier()).setState(5);
             c->read(savingProvider);
         },
         false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        m_held = {};
        m_outcomes.clear();
        auto c = std::make_unique<ProviderContainer>();
        auto sub = c->listen(savingProvider, [](int) {});
        auto& notifier = c->read(savingProvider.notifier());
        // A second owner for the checks after the ending: once the provider is gone, the plain
        // reference alone would not keep the notifier alive.
        auto keep = std::static_pointer_cast<SavingNotifier>(notifier.shared_from_this());
        auto saving = notifier.save(1);
        ASSERT_EQ(m_held.size(), 1u);
        tc.end(c, sub);
        EXPECT_EQ(m_held.at(0).cancelled, tc.cancelled);
        if (tc.cancelled) {
            EXPECT_EQ(m_outcomes, std::vector<std::string>{"cancelled unmounted"});
            // A call started afterwards is refused at once.
            auto late = keep->save(2);
            // The late call still reaches the double, but its token is cancelled from the start.
            ASSERT_EQ(m_held.size(), 2u);
            EXPECT_TRUE(m_held.at(1).token->isCancelled());
        } else {
            m_held.release(0, 10);
            EXPECT_EQ(m_outcomes, std::vector<std::string>{"answered"});
            // The save began with 1 and was answered with 10, so it sets 1 + 10 = 11 over the 5
            // left by the rebuild.
            EXPECT_EQ(c->read(savingProvider), 11);
        }
        // Ready in every case, since save returns normally after a cancellation too.
        EXPECT_TRUE(saving.isReady());
    }
}

TEST_F(RequestCancellation, WorkResumedByTheContainersCancellationSeesNothingMounted) {
    // Two notifiers with calls in flight: whichever is cancelled first must not find the other still mounted.
    auto c = std::make_unique<ProviderContainer>();
    auto& first = c->read(savingProvider.notifier());
    // A second provider of the same class gives a second notifier in the same container. No turn
    // passes in this test, so savingProvider is still there without a listener.
    const auto otherProvider = NotifierProvider<SavingNotifier>();
    auto& second = c->read(otherProvider.notifier());
    std::vector<bool> otherMounted;
    auto keepFirst = std::static_pointer_cast<SavingNotifier>(first.shared_from_this());
    auto keepSecond = std::static_pointer_cast<SavingNotifier>(second.shared_from_this());
    // The token is also the connection's context object, so the connection ends with it. The
    // lambda holds the other notifier by shared pointer and can ask it even while the container is
    // being torn down.
    auto watchOther = [&](std::shared_ptr<SavingNotifier> other, std::shared_ptr<CancelToken> token) {
        QObject::connect(token.get(), &CancelToken::cancelled, token.get(),
                         [&otherMounted, other] { otherMounted.push_back(other->mounted()); });
    };
    auto a = first.save(1);
    auto b = second.save(1);
    // Requests are held in the order of the saves, so token 0 belongs to the first notifier and
    // watches the second, and the other way round.
    watchOther(keepSecond, m_held.at(0).token);
    watchOther(keepFirst, m_held.at(1).token);
    c.reset();
    // Both entries must be false whichever token fires first: everything is unmounted before
    // anything is cancelled.
    EXPECT_EQ(otherMounted, (std::vector<bool>{false, false}));
    EXPECT_EQ(m_outcomes, (std::vector<std::string>{"cancelled unmounted", "cancelled unmounted"}));
}

} // namespace
} // namespace korvella
