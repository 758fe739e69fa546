/*
 * Runs the notifiers for today's memory, the paged history and the rating actions in a
 * ProviderContainer whose repository is an in-memory fake. The fake logs calls, fails them by
 * their first word and can hold them open, so a test can look at the state while a request is
 * under way. The usual path is to prepare the fake, start a call, check the state shown meanwhile,
 * clear the hold before resolving it, run the task to its end and check what stayed or came back.
 */
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "features/memories/memory_providers.h"
#include "support/log_capture.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace korvella {
namespace {

// Memories built here differ only in id, with the hero's entity id and title following it, and in
// feedback, so a test can tell them apart by id and look at the rating alone.
Memory stateMemory(const QString& id, std::optional<MemoryFeedback> feedback = std::nullopt) {
    return Memory({.id = id,
                   .localDate = QStringLiteral("2026-03-05"),
                   .tier = MemoryTier::onThisDay,
                   .headline = QStringLiteral("On this day"),
                   .body = QStringLiteral("You wrote"),
                   .tone = QStringLiteral("warm"),
                   .hero = MemorySourceItem({.entityType = QStringLiteral("note"),
                                             .entityId = id,
                                             .title = id,
                                             .snippet = QString(),
                                             .occurredAt = DateTime::utc(2025, 3, 5)}),
                   .feedback = std::move(feedback)});
}

const MemoryFeedback kPositive({.value = MemoryFeedbackValue::positive});
const MemoryFeedback kTooRepetitive({.value = MemoryFeedbackValue::negative,
                                     .reason = MemoryFeedbackReason::tooRepetitive});

// The default of 500 makes a plain stateFailure() a server failure; tests that depend on the kind
// of failure pass their own status.
std::exception_ptr stateFailure(int status = 500) {
    return std::make_exception_ptr(ApiError(QStringLiteral("boom"), status));
}

// The memory calls in memory: each call is recorded; a call fails with `failures[call]` when set, and waits for
// `held` while `hold` is set.
class StateMemoryRepository : public MemoryRepository {
public:
    // None of the overrides below calls the base class, so the null given to it plays no part in
    // their answers.
    StateMemoryRepository()
        : MemoryRepository(nullptr) {}

    // The answer is built after the step, so `today` is read when a held call is released, not
    // when it starts.
    QCoro::Task<TodayMemoryResponse> getToday(std::shared_ptr<CancelToken>) override {
        co_await step(QStringLiteral("today"));
        co_return TodayMemoryResponse({.memory = today});
    }
    QCoro::Task<MemoryHistoryResponse> getHistory(std::optional<QString> cursor,
                                                  std::shared_ptr<CancelToken>) override {
        // The first page has no cursor and is logged as "history -", a later one as for example
        // "history 1", so a test can count the requests for one page.
        co_await step(QStringLiteral("history ") + cursor.value_or(QStringLiteral("-")));
        // The cursor is simply an index into `pages`: no cursor means page 0 and "1" means
        // pages[1]. Text that is no number converts to 0 and would deliver the first page again.
        const qsizetype page = cursor ? cursor->toLongLong() : 0;
        // An index past the end gives a default response instead of an out-of-range read.
        if (page >= pages.size())
            co_return MemoryHistoryResponse();
        co_return pages[page];
    }
    QCoro::Task<> markSeen(QString id, std::shared_ptr<CancelToken>) override { co_await step("seen " + id); }
    QCoro::Task<Memory> setFeedback(QString id, MemoryFeedbackValue value, std::optional<MemoryFeedbackReason> reason,
                                    std::shared_ptr<CancelToken>) override {
        // The suffix records whether a reason was really sent. The answer carries the same value
        // and reason, so a reason that the notifier drops is absent from both the log and the
        // returned memory.
        co_await step(QStringLiteral("feedback ") + id + (reason ? QStringLiteral(" with reason") : QString()));
        co_return stateMemory(id, MemoryFeedback({.value = value, .reason = reason}));
    }
    QCoro::Task<Memory> clearFeedback(QString id, std::shared_ptr<CancelToken>) override {
        co_await step("clear feedback " + id);
        co_return stateMemory(id);
    }
    QCoro::Task<> hideDate(QString date, std::shared_ptr<CancelToken>) override { co_await step("hide " + date); }
    QCoro::Task<> dismiss(QString id, std::shared_ptr<CancelToken>) override { co_await step("dismiss " + id); }
    QCoro::Task<> deleteMemory(QString id, std::shared_ptr<CancelToken>) override { co_await step("delete " + id); }
    QCoro::Task<qint64> clearAll(std::shared_ptr<CancelToken>) override {
        co_await step(QStringLiteral("clear all"));
        co_return 3;
    }

    std::optional<Memory> today;
    QList<MemoryHistoryResponse> pages;
    QHash<QString, std::exception_ptr> failures; // by the call's first word
    bool hold = false;
    // One result serves every held call. Tests that hold more than once assign a new one before
    // the next round.
    test::PendingResult<void> held;
    QStringList calls;

private:
    // The call is logged before the wait, so a test sees it while it is held. The failure is
    // looked up after the wait, so the entry that counts is the one present on release.
    QCoro::Task<> step(QString call) {
        calls.append(call);
        if (hold)
            co_await held.wait();
        // Only the first word selects the failure: "feedback m1 with reason" looks up "feedback",
        // while "clear feedback m1" and "clear all" both look up "clear" and therefore share one
        // entry.
        const QString word = call.section(QLatin1Char(' '), 0, 0);
        if (failures.contains(word))
            std::rethrow_exception(failures.value(word));
    }
};

// Keeps the order of the items, so comparing the ids also checks their positions.
QStringList stateIds(const QList<Memory>& items) {
    QStringList ids;
    for (const Memory& memory : items)
        ids << memory.id();
    return ids;
}

// `next` is the cursor the fake will get back for the following page; nullopt marks the last page.
MemoryHistoryResponse statePage(const QStringList& ids, std::optional<QString> next) {
    QList<Memory> memories;
    for (const QString& id : ids)
        memories.append(stateMemory(id));
    return MemoryHistoryResponse({.memories = memories, .nextCursor = next});
}

class MemoryState : public ::testing::Test {
protected:
    MemoryState() {
        repository->today = stateMemory(QStringLiteral("m1"));
        // The pages overlap in b and c on purpose: appending the second one to the first must add
        // only d.
        repository->pages = {statePage({"a", "b", "c"}, QStringLiteral("1")), statePage({"b", "c", "d"}, std::nullopt)};
    }
    // The first call subscribes and runs the initial load; later calls only hand out the notifier.
    // After an invalidate, a test therefore has to wait for the provider's future itself. Failures
    // or a hold for "today" set before the first call affect that load.
    TodayMemoryNotifier& today() {
        if (keepToday.empty()) {
            keepToday.push_back(container.listen(todayMemoryProvider, [](const auto&) {}));
            runSync(container.future(todayMemoryProvider));
        }
        return container.read(todayMemoryProvider.notifier());
    }
    // Works like today(): the first call loads the first page and keeps the subscription, so
    // changes to `pages` must be made before it or be followed by a refresh.
    MemoriesHistoryNotifier& history() {
        if (keepHistory.empty()) {
            keepHistory.push_back(container.listen(memoriesHistoryProvider, [](const auto&) {}));
            runSync(container.future(memoriesHistoryProvider));
        }
        return container.read(memoriesHistoryProvider.notifier());
    }
    // Loads the history when needed; a state without data counts as an empty list.
    QStringList listed() { return stateIds(history().currentData().value_or(MemoriesHistoryState()).items()); }
    // Reads only the actions provider. A test that wants live copies of a memory must call
    // history() or today() first.
    MemoryActionsNotifier& actions() { return container.read(memoryActionsProvider.notifier()); }

    std::shared_ptr<StateMemoryRepository> repository = std::make_shared<StateMemoryRepository>();
    std::vector<std::pair<std::exception_ptr, QString>> reported;
    // Declaration order matters here. The repository and the report list are built before the
    // container that uses them, and the subscriptions below are destroyed before the container.
    ProviderContainer container{
        memoryRepositoryProvider.overrideWithValue(std::static_pointer_cast<MemoryRepository>(repository)),
        memoryCrashReportProvider.overrideWithValue(MemoryCrashReport(
            [this](std::exception_ptr error, const QString& source) { reported.emplace_back(error, source); }))};
    std::vector<Subscription> keepToday;
    std::vector<Subscription> keepHistory;
};

TEST_F(MemoryState, OnlyServerFailuresOfTodaysMemoryAreReported) {
    struct Case {
        int status;
        bool reported;
    };
    // 500 and 503 are reported while 400 and 404 are not, yet all four reach the caller as an
    // ApiError and leave the provider in its error state.
    for (const Case c : {Case{503, true}, Case{500, true}, Case{404, false}, Case{400, false}}) {
        reported.clear();
        repository->failures[QStringLiteral("today")] = stateFailure(c.status);
        // All cases share one container, so the previous result has to be dropped before the
        // repository is asked again.
        container.invalidate(todayMemoryProvider);
        auto sub = container.listen(todayMemoryProvider, [](const auto&) {});
        EXPECT_THROW(runSync(container.future(todayMemoryProvider)), ApiError) << c.status;
        EXPECT_EQ(reported.size(), c.reported ? 1u : 0u) << c.status;
        EXPECT_TRUE(container.read(todayMemoryProvider).hasError()) << c.status;
    }
}

TEST_F(MemoryState, LookingBackOffLoadsNothing) {
    // This must come before the first today(), because that call already starts the load.
    container.read(memoryEnabledProvider.notifier()).setState(false);
    today();
    EXPECT_FALSE(today().currentMemory());
    EXPECT_TRUE(repository->calls.isEmpty());
}

TEST_F(MemoryState, MarkSeenIsSentOncePerMemoryEvenAfterAFailure) {
    repository->failures[QStringLiteral("seen")] = stateFailure();
    test::ScopedLogCapture log;
    // The failure ends in the log and does not reach runSync. The second call sends nothing, so a
    // failed attempt still counts as made for this memory.
    runSync(today().markSeen());
    runSync(today().markSeen());
    EXPECT_EQ(repository->calls.count(QStringLiteral("seen m1")), 1);
    EXPECT_TRUE(log.containsPart(QStringLiteral("[LookingBack] markSeen failed: ")));
}

TEST_F(MemoryState, TodaysRatingShowsAtOnceAndComesBackOnAFailure) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(TodayMemoryNotifier&)> act;
        std::optional<MemoryFeedback> before;
        std::optional<MemoryFeedback> whileSent;
        std::exception_ptr failure;
        std::optional<MemoryFeedback> after;
        // The expected log entry; its first word is also the key under which the failure is set.
        const char* call;
    };
    // `before` is loaded first, `whileSent` must show while the request is held, and `after` must
    // remain once it ends. An ordinary failure returns to `before`, whereas OFFLINE_QUEUED keeps
    // the new rating like a success does.
    const Case cases[] = {
        {"positive drops the reason",
         [](TodayMemoryNotifier& n) {
             // The reason given with a positive rating must not be sent: the fake would log
             // "feedback m1 with reason", but this case expects "feedback m1" and a rating without
             // a reason.
             return n.setFeedback(MemoryFeedbackValue::positive, MemoryFeedbackReason::notMeaningful);
         },
         std::nullopt, kPositive, nullptr, kPositive, "feedback m1"},
        {"a failed rating puts the old one back",
         [](TodayMemoryNotifier& n) {
             return n.setFeedback(MemoryFeedbackValue::negative, MemoryFeedbackReason::tooRepetitive);
         },
         kPositive, kTooRepetitive, stateFailure(), kPositive, "feedback m1 with reason"},
        {"a rating queued offline stands",
         [](TodayMemoryNotifier& n) { return n.setFeedback(MemoryFeedbackValue::positive); }, std::nullopt, kPositive,
         std::make_exception_ptr(ApiError(QStringLiteral("OFFLINE_QUEUED"))), kPositive, "feedback m1"},
        {"a failed clear puts the rating back", [](TodayMemoryNotifier& n) { return n.clearFeedback(); }, kPositive,
         std::nullopt, stateFailure(), kPositive, "clear feedback m1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        repository->today = stateMemory(QStringLiteral("m1"), c.before);
        container.invalidate(todayMemoryProvider);
        today();
        // From the second case on, today() no longer waits for a load, so the reload after the
        // invalidate is awaited here.
        runSync(container.future(todayMemoryProvider));
        // Cleared after the reload, so that its "today" entry does not count in the comparison of
        // calls below.
        repository->calls.clear();
        repository->failures.clear();
        if (c.failure)
            repository->failures[QString::fromLatin1(c.call).section(QLatin1Char(' '), 0, 0)] = c.failure;
        // Set only once loading is over; a held load would keep runSync waiting with nobody left
        // to release it.
        repository->hold = true;
        // The task runs up to the held request straight away, so the new rating can be checked
        // before the call is answered.
        auto acting = c.act(today());
        EXPECT_EQ(today().currentMemory()->feedback(), c.whileSent);
        repository->hold = false;
        repository->held.resolve();
        runSync(std::move(acting));
        repository->held = test::PendingResult<void>();
        EXPECT_EQ(today().currentMemory()->feedback(), c.after);
        EXPECT_EQ(repository->calls, QStringList{QString::fromLatin1(c.call)});
    }
}

TEST_F(MemoryState, HidingTheDateOrTheMemory) {
    repository->failures[QStringLiteral("hide")] = stateFailure();
    EXPECT_FALSE(runSync(today().hideThisDate()));
    EXPECT_EQ(today().currentMemory()->id(), QStringLiteral("m1")) << "back after the failure";
    repository->failures.clear();
    EXPECT_TRUE(runSync(today().hideThisDate()));
    EXPECT_FALSE(today().currentMemory());
    repository->calls.clear();
    // False means two things: the request failed, as above, or there was no memory to take a date
    // from, in which case no request is sent.
    EXPECT_FALSE(runSync(today().hideThisDate())) << "nothing to hide";
    EXPECT_TRUE(repository->calls.isEmpty());

    // The fake still holds m1, so a reload brings back the memory that the successful hide
    // removed.
    container.invalidate(todayMemoryProvider);
    runSync(container.future(todayMemoryProvider));
    repository->failures[QStringLiteral("dismiss")] = stateFailure();
    runSync(today().hideMemory());
    EXPECT_TRUE(today().currentMemory());
}

TEST_F(MemoryState, PagesAppendWithoutRepeatsAndAFailureEndsPaging) {
    EXPECT_EQ(listed(), (QStringList{"a", "b", "c"}));
    // Set after listed() has loaded the first page, so only the request for the second page is
    // held.
    repository->hold = true;
    auto first = history().loadMore();
    EXPECT_TRUE(history().currentData()->loadingMore());
    runSync(history().loadMore()); // blocked while the first runs
    repository->hold = false;
    repository->held.resolve();
    runSync(std::move(first));
    // The second page is b, c, d; b and c are already listed, so only d is added.
    EXPECT_EQ(listed(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(repository->calls.count(QStringLiteral("history 1")), 1);
    EXPECT_FALSE(history().currentData()->nextCursor());
    EXPECT_FALSE(history().currentData()->loadingMore());

    // A failed page keeps the items and ends paging until the next refresh.
    repository->pages[0] = statePage({"a"}, QStringLiteral("1"));
    // The refreshed page has the cursor "1" again. Without it loadMore would have nothing to ask
    // for and the failure below would not be reached.
    runSync(history().refresh());
    // The key "history" matches every page request, so it is set after the refresh, which would
    // otherwise fail too.
    repository->failures[QStringLiteral("history")] = stateFailure();
    test::ScopedLogCapture log;
    runSync(history().loadMore());
    EXPECT_EQ(listed(), QStringList{"a"});
    EXPECT_FALSE(history().currentData()->nextCursor());
    EXPECT_TRUE(log.containsPart(QStringLiteral("[LookingBack] loadMore failed: ")));
    repository->calls.clear();
    // The failed page cleared the cursor, so this call ends without a request.
    runSync(history().loadMore());
    EXPECT_TRUE(repository->calls.isEmpty());
}

TEST_F(MemoryState, RemovalsComeBackAfterAFailure) {
    history();
    repository->failures[QStringLiteral("delete")] = stateFailure();
    EXPECT_FALSE(runSync(history().remove(QStringLiteral("c"))));
    EXPECT_EQ(listed(), (QStringList{"a", "b", "c"})) << "the last item back at the end";
    repository->calls.clear();
    // The "delete" failure is still set, so the false alone would not show that an unknown id is
    // refused early; the empty log does.
    EXPECT_FALSE(runSync(history().remove(QStringLiteral("zz"))));
    EXPECT_TRUE(repository->calls.isEmpty());

    // Queued offline, a removal stands.
    repository->failures[QStringLiteral("delete")] =
        std::make_exception_ptr(ApiError(QStringLiteral("OFFLINE_QUEUED")));
    EXPECT_TRUE(runSync(history().remove(QStringLiteral("b"))));
    EXPECT_EQ(listed(), (QStringList{"a", "c"}));

    // "clear" is the first word of "clear all". The status 0 shows that the list also comes back
    // after an error without a server status.
    repository->failures[QStringLiteral("clear")] = stateFailure(0);
    EXPECT_FALSE(runSync(history().clearAll()));
    EXPECT_EQ(listed(), (QStringList{"a", "c"}));
    EXPECT_EQ(history().currentData()->nextCursor(), QStringLiteral("1")) << "the cursor comes back too";
    repository->failures.clear();
    EXPECT_TRUE(runSync(history().clearAll()));
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(MemoryState, ARatingFromTheHistoryChangesEveryLiveCopy) {
    // Replaced before the first load, so that m1 is in the history as well as being today's
    // memory.
    repository->pages = {statePage({"m1", "b"}, std::nullopt)};
    history();
    today();
    repository->failures[QStringLiteral("feedback")] = stateFailure();
    repository->hold = true;
    auto rating = actions().setFeedback(QStringLiteral("m1"), MemoryFeedbackValue::positive);
    // Both copies change while the request is still held, although the call names only the id.
    EXPECT_EQ(history().currentData()->items()[0].feedback(), kPositive);
    EXPECT_EQ(today().currentMemory()->feedback(), kPositive);
    repository->hold = false;
    repository->held.resolve();
    // Unlike the notifier for today's memory, the actions pass the error on after restoring both
    // copies.
    EXPECT_THROW(runSync(std::move(rating)), ApiError) << "the caller shows the failure";
    EXPECT_FALSE(history().currentData()->items()[0].feedback());
    EXPECT_FALSE(today().currentMemory()->feedback());

    // A later rating made while one fails is not undone by it.
    repository->held = test::PendingResult<void>();
    repository->hold = true;
    auto failing = actions().setFeedback(QStringLiteral("m1"), MemoryFeedbackValue::positive);
    // Changes only today's copy while the first rating is under way. When that rating fails, each
    // copy is judged by itself: today's no longer shows the failed rating and keeps
    // kTooRepetitive, while the history still shows it and goes back to none.
    today().replaceMemory(stateMemory(QStringLiteral("m1"), kTooRepetitive));
    repository->hold = false;
    repository->held.resolve();
    EXPECT_THROW(runSync(std::move(failing)), ApiError);
    EXPECT_EQ(today().currentMemory()->feedback(), kTooRepetitive);
    EXPECT_FALSE(history().currentData()->items()[0].feedback());
}

TEST_F(MemoryState, ARatingFromTheHistoryCreatesNoTodaysMemory) {
    history();
    runSync(actions().clearFeedback(QStringLiteral("a")));
    runSync(
        actions().setFeedback(QStringLiteral("a"), MemoryFeedbackValue::negative, MemoryFeedbackReason::dontShowTopic));
    // Asks only whether the provider was created. The fixture's today() must not be used in this
    // test, since it would create and load it.
    EXPECT_FALSE(container.exists(todayMemoryProvider));
    EXPECT_EQ(history().currentData()->items()[0].feedback(),
              MemoryFeedback({.value = MemoryFeedbackValue::negative, .reason = MemoryFeedbackReason::dontShowTopic}));
    EXPECT_FALSE(repository->calls.contains(QStringLiteral("today")));
}

} // namespace
} // namespace korvella
