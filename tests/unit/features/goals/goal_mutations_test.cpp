/*
 * Follows goal writes from the call to the settled result: the list shows the change at once, the
 * repository is asked, and success, a queued request or a failure decides what stays. GoalWriteRig
 * joins a fake repository, a fixed clock and manual timers in one container. With `holdWrites`
 * set, a write stops at the repository until `releaseOne()`, which lets a test look at the time in
 * between. Errors put into `failures` before a write decide how it ends. The later tests add the
 * undo window, driven by the timers, and the celebration card and toasts around a completion.
 */
#include "core/state/provider_container.h"
#include "features/goals/goal_celebration.h"
#include "features/goals/goal_mutations.h"
#include "features/goals/goal_providers.h"
#include "features/goals/goals_notifier.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/utils/pending_delete.h"
#include "support/fake_goal_repository.h"
#include "support/goal_fixtures.h"
#include "support/log_capture.h"
#include "support/manual_time.h"
#include "support/manual_timers.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace korvella {
namespace {

using test::FakeGoalRepository;
using test::goalApiError;
using test::goalJson;
using test::goalQueuedError;

// Fills the cover, description and unit so that a test can tell a field that was kept from one
// that was cleared. The title "Goal b" for id b turns up again in the toast of the delete test.
Goal storedGoal(const char* id, qint64 sortOrder = 0) {
    Json json = goalJson(QString::fromLatin1(id), QStringLiteral("Goal ") + QString::fromLatin1(id), sortOrder);
    json["cover_image_url"] = "https://images.example/cover.png";
    json["description"] = "Why it matters";
    json["unit"] = "books";
    return GoalRepository::readGoal(json);
}

// A container whose goal list comes from a fake server, with a fixed clock and manual timers.
struct GoalWriteRig {
    GoalWriteRig()
        : repo(std::make_shared<FakeGoalRepository>())
        , container({goalRepositoryProvider.overrideWithValue(std::static_pointer_cast<GoalRepository>(repo)),
                     goalClockProvider.overrideWithValue(&clock), goalTimersProvider.overrideWithValue(&timers)}) {
        // The goals have to be in place before the list is watched and loaded, or the first load
        // would find an empty server. Places and sort orders agree at the start: a 0, b 1, c 2.
        repo->goals = {storedGoal("a", 0), storedGoal("b", 1), storedGoal("c", 2)};
        sub = container.listen(goalsProvider, [](const auto&) {});
        runSync(container.future(goalsProvider));
        toastSub = container.listen(toastProvider, [](const auto&) {});
    }

    GoalMutations& mutations() { return container.read(goalMutationsProvider.notifier()); }
    // Returns a copy, so a goal taken before a write keeps its old values and can be compared with
    // the list afterwards. None when the list lacks the id.
    std::optional<Goal> listed(const QString& id) { return container.read(goalsProvider.notifier()).goalById(id); }
    QStringList listedIds() {
        QStringList ids;
        for (const Goal& goal : container.read(goalsProvider.notifier()).currentList())
            ids << goal.id();
        return ids;
    }
    std::optional<QString> toastText() {
        const auto& toast = container.read(toastProvider);
        return toast ? std::optional<QString>(toast->message()) : std::nullopt;
    }

    // The container points to the clock and the timers, so they are declared before it and outlive
    // it. The subscriptions come last and end first.
    ManualClock clock{DateTime::utc(2026, 3, 10, 9)};
    ManualTimers timers;
    std::shared_ptr<FakeGoalRepository> repo;
    ProviderContainer container;
    Subscription sub;
    Subscription toastSub;
};

// ---- the writes of an existing goal --------------------------------------------------------------

enum class GoalWriteOutcome { success, queued, failure };

// One kind of write on goal "a". `run` boils the result down to a bool, because a completion gives
// an award where the others give a goal. `changed` is asked twice: while the write is held, and
// again after it ended without an error.
struct ExistingGoalWriteCase {
    const char* name;
    std::function<QCoro::Task<bool>(GoalMutations&)> run; // true when the write gave something back
    std::function<bool(const Goal&)> changed;             // the write's change shows on the goal
};

// A QCoro task starts running when it is called, not when it is awaited. Calling `run` therefore
// already applies the change and reaches the repository, and the test can look at both before it
// waits for the result.
QCoro::Task<bool> runUpdate(GoalMutations& m) {
    auto writing = m.updateGoal(QStringLiteral("a"), UpdateGoalRequest({.title = QStringLiteral("Read 20 books")}));
    co_return (co_await writing).has_value();
}
QCoro::Task<bool> runProgress(GoalMutations& m) {
    auto writing = m.updateProgress(QStringLiteral("a"), GoalProgressRequest({.value = 7}));
    co_return (co_await writing).has_value();
}
QCoro::Task<bool> runComplete(GoalMutations& m) {
    auto writing = m.completeGoal(QStringLiteral("a"));
    co_return (co_await writing).has_value();
}
QCoro::Task<bool> runReopen(GoalMutations& m) {
    auto writing = m.uncompleteGoal(QStringLiteral("a"));
    co_return (co_await writing).has_value();
}

// The names are more than labels: the test below compares against "reopen" for its starting state
// and "complete" for its result, so a renamed row needs the same change there.
const ExistingGoalWriteCase kExistingWrites[] = {
    {"update", &runUpdate, [](const Goal& g) { return g.title() == QStringLiteral("Read 20 books"); }},
    {"progress", &runProgress, [](const Goal& g) { return g.currentValue() == 7.0; }},
    {"complete", &runComplete,
     [](const Goal& g) { return g.status() == QStringLiteral("completed") && g.completedAt().has_value(); }},
    {"reopen", &runReopen,
     [](const Goal& g) { return g.status() == QStringLiteral("active") && !g.completedAt().has_value(); }},
};

TEST(GoalWrites, EachWriteOfAGoalByOutcome) {
    for (const ExistingGoalWriteCase& c : kExistingWrites) {
        for (GoalWriteOutcome outcome :
             {GoalWriteOutcome::success, GoalWriteOutcome::queued, GoalWriteOutcome::failure}) {
            SCOPED_TRACE(std::string(c.name) + " outcome " + std::to_string(static_cast<int>(outcome)));
            GoalWriteRig rig;
            if (std::string(c.name) == "reopen") {
                // Reopening starts from a completed goal.
                Goal::Fields done = rig.repo->goals[0].fields();
                done.status = QStringLiteral("completed");
                done.completedAt = DateTime::utc(2026, 2, 1);
                rig.repo->goals[0] = Goal(done);
                // The completed state was set on the fake server alone. The refresh brings it into
                // the list, and it has to run before `before` is taken, or the rollback would be
                // compared with the wrong goal.
                runSync(rig.container.read(goalsProvider.notifier()).silentRefresh());
            }
            const Goal before = *rig.listed(QStringLiteral("a"));
            rig.repo->holdWrites = true;
            if (outcome == GoalWriteOutcome::queued)
                rig.repo->failures.push_back(std::make_exception_ptr(goalQueuedError()));
            if (outcome == GoalWriteOutcome::failure)
                rig.repo->failures.push_back(std::make_exception_ptr(goalApiError(500)));

            auto task = c.run(rig.mutations());
            // Exactly one write waits at the repository and no answer has come yet, so whatever
            // the list shows now is the optimistic change. That holds for the failing case too.
            ASSERT_EQ(rig.repo->held.size(), 1u);
            EXPECT_TRUE(c.changed(*rig.listed(QStringLiteral("a")))) << "shown before the server answers";
            EXPECT_EQ(rig.listed(QStringLiteral("a"))->coverImageUrl(), before.coverImageUrl());
            rig.repo->releaseOne();

            if (outcome == GoalWriteOutcome::failure) {
                // The error reaches the caller, and the list drops the change by itself. Comparing
                // the whole goal catches a field the rollback forgot, such as a completion time
                // left behind.
                EXPECT_THROW(runSync(std::move(task)), ApiError);
                EXPECT_EQ(*rig.listed(QStringLiteral("a")), before) << "back as the write found it";
                continue;
            }
            // A queued write counts as kept: the repository throws, but the mutation does not pass
            // the error on, and the changed goal stays in the list.
            const bool gaveBack = runSync(std::move(task));
            EXPECT_TRUE(c.changed(*rig.listed(QStringLiteral("a"))));
            if (outcome == GoalWriteOutcome::success) {
                // Whole goals are compared, so fields the server sets itself, such as the version,
                // have to arrive in the list as well.
                EXPECT_EQ(*rig.listed(QStringLiteral("a")), *rig.repo->find(QStringLiteral("a")))
                    << "the server's copy replaces the optimistic one";
                // A completion without an award gives nothing back; the others give the goal.
                EXPECT_EQ(gaveBack, std::string(c.name) != "complete");
            } else {
                EXPECT_EQ(gaveBack, std::string(c.name) != "complete") << "queued: the optimistic copy, no award";
            }
        }
    }
}

// A write starts from the goal in the list. Without one, each of the four gives an empty result
// instead of an error and never reaches the repository.
TEST(GoalWrites, AGoalTheListLacksSendsNothing) {
    GoalWriteRig rig;
    EXPECT_FALSE(runSync(rig.mutations().updateGoal(QStringLiteral("zz"), UpdateGoalRequest({.title = "x"}))));
    EXPECT_FALSE(runSync(rig.mutations().updateProgress(QStringLiteral("zz"), GoalProgressRequest({.value = 1}))));
    EXPECT_FALSE(runSync(rig.mutations().completeGoal(QStringLiteral("zz"))));
    EXPECT_FALSE(runSync(rig.mutations().uncompleteGoal(QStringLiteral("zz"))));
    EXPECT_TRUE(rig.repo->calls.isEmpty());
}

TEST(GoalWrites, CompletionReturnsTheAward) {
    GoalWriteRig rig;
    // The table test above leaves the award unset, which is why a completion gives nothing back
    // there. With one set, it is handed through to the caller.
    rig.repo->award = XpAwardResult({.xpEarned = 50, .leveledUp = true});
    const std::optional<XpAwardResult> award = runSync(rig.mutations().completeGoal(QStringLiteral("a")));
    ASSERT_TRUE(award);
    EXPECT_EQ(award->xpEarned(), 50);
}

TEST(GoalWrites, UpdateCarriesTheListVersionAndClearsWithEmptyTexts) {
    GoalWriteRig rig;
    // An empty text is a value that is set, not a missing one: it clears the description and the
    // unit. Leaving a field out of the request would keep it, as the title-only edits do.
    const std::optional<Goal> saved = runSync(rig.mutations().updateGoal(
        QStringLiteral("a"), UpdateGoalRequest({.description = QString(),
                                                .unit = QString(),
                                                .coverImageUrl = QStringLiteral("https://images.example/new.png")})));
    ASSERT_TRUE(saved);
    ASSERT_EQ(rig.repo->calls.size(), 1);
    // The request names no version. The mutation adds the one of the listed goal, so the server
    // can tell whether the edit was based on its latest copy.
    EXPECT_EQ(rig.repo->calls[0].update->expectedVersion(), 1);
    EXPECT_FALSE(saved->description());
    EXPECT_FALSE(saved->unit());
    EXPECT_EQ(rig.listed(QStringLiteral("a"))->coverImageUrl(), QStringLiteral("https://images.example/new.png"));
}

TEST(GoalWrites, AnUpdateAnsweredWithAConflict) {
    for (const bool refetchFails : {false, true}) {
        SCOPED_TRACE(refetchFails ? "refetch fails" : "refetch succeeds");
        GoalWriteRig rig;
        const Goal before = *rig.listed(QStringLiteral("a"));
        // Another device saved meanwhile.
        Goal::Fields newer = rig.repo->goals[0].fields();
        newer.title = QStringLiteral("Renamed elsewhere");
        newer.version = 5;
        // Changes the fake server without a refresh, so the list still holds version 1 while the
        // server is at 5. The update is sent with the old version and comes back as a 409.
        rig.repo->goals[0] = Goal(newer);
        test::ScopedLogCapture log;
        // Makes reads fail while the write still gets its conflict, so the fetch that follows the
        // conflict is what breaks.
        if (refetchFails)
            rig.repo->readFailure = std::make_exception_ptr(goalApiError(503));
        try {
            runSync(
                rig.mutations().updateGoal(QStringLiteral("a"), UpdateGoalRequest({.title = QStringLiteral("Mine")})));
            ADD_FAILURE() << "the conflict reaches the caller";
        } catch (const ApiError& error) {
            // The caller gets the conflict in both rounds. A refetch that fails with 503 does not
            // take its place and shows up in the log alone.
            EXPECT_EQ(error.statusCode(), 409);
        }
        if (refetchFails) {
            EXPECT_EQ(*rig.listed(QStringLiteral("a")), before);
            EXPECT_TRUE(log.containsPart(QStringLiteral("conflict refetch failed")));
        } else {
            // Neither the old title nor "Mine" stays: after a conflict the list takes over the
            // server's goal.
            EXPECT_EQ(rig.listed(QStringLiteral("a"))->title(), QStringLiteral("Renamed elsewhere"));
        }
    }
}

TEST(GoalWrites, TwoQuickEditsOfOneGoalBothLand) {
    GoalWriteRig rig;
    rig.repo->holdWrites = true;
    auto first = rig.mutations().updateGoal(QStringLiteral("a"), UpdateGoalRequest({.title = QStringLiteral("T2")}));
    auto second =
        rig.mutations().updateGoal(QStringLiteral("a"), UpdateGoalRequest({.description = QStringLiteral("D2")}));
    // Writes of one goal go out one after another, while the list shows both edits at once. Sent
    // together, both would carry version 1, and the second would run into a conflict with the
    // first.
    EXPECT_EQ(rig.repo->calls.size(), 1) << "the second waits for the first";
    EXPECT_EQ(rig.listed(QStringLiteral("a"))->title(), QStringLiteral("T2"));
    EXPECT_EQ(rig.listed(QStringLiteral("a"))->description(), QStringLiteral("D2"));
    rig.repo->releaseOne();
    runSync(std::move(first));
    // The first answer has the title "T2" but knows nothing of "D2". The list has to lay the
    // waiting edit over the server's copy again, or the description would jump back until the
    // second answer.
    EXPECT_EQ(rig.listed(QStringLiteral("a"))->description(), QStringLiteral("D2"))
        << "the first answer does not hide the second edit";
    // The second write leaves only after the first has ended, so the test waits until it stands at
    // the repository.
    ASSERT_TRUE(rig.repo->awaitHeld(1));
    ASSERT_EQ(rig.repo->calls.size(), 2);
    // The version is read when the write goes out, not when it was asked for: version 1 at the
    // call, 2 once the first answer is in.
    EXPECT_EQ(rig.repo->calls[1].update->expectedVersion(), 2) << "the version the first brought back";
    rig.repo->releaseOne();
    runSync(std::move(second));
    const Goal server = *rig.repo->find(QStringLiteral("a"));
    EXPECT_EQ(server.title(), QStringLiteral("T2"));
    EXPECT_EQ(server.description(), QStringLiteral("D2"));
    // With nothing waiting any more, the list holds exactly the server's goal and no leftover of
    // the optimistic edits.
    EXPECT_EQ(*rig.listed(QStringLiteral("a")), server);
}

TEST(GoalWrites, AFailedEarlierEditKeepsTheLaterOneShown) {
    GoalWriteRig rig;
    rig.repo->holdWrites = true;
    // One entry for each write, in order: the first fails, and the null entry lets the second
    // through.
    rig.repo->failures = {std::make_exception_ptr(goalApiError(500)), nullptr};
    auto first = rig.mutations().updateProgress(QStringLiteral("a"), GoalProgressRequest({.value = 3}));
    auto second = rig.mutations().updateGoal(QStringLiteral("a"), UpdateGoalRequest({.title = QStringLiteral("T2")}));
    rig.repo->releaseOne();
    EXPECT_THROW(runSync(std::move(first)), ApiError);
    // Undoing the first edit cannot mean putting back the goal as it was before it, since that
    // would also wipe out the later title. The progress returns to 0 and "T2" stays.
    EXPECT_EQ(rig.listed(QStringLiteral("a"))->currentValue(), 0.0) << "the failed change is gone";
    EXPECT_EQ(rig.listed(QStringLiteral("a"))->title(), QStringLiteral("T2")) << "the waiting one still shows";
    ASSERT_TRUE(rig.repo->awaitHeld(1));
    rig.repo->releaseOne();
    runSync(std::move(second));
    EXPECT_EQ(rig.listed(QStringLiteral("a"))->title(), QStringLiteral("T2"));
}

// ---- create, delete, reorder ---------------------------------------------------------------------

TEST(GoalWrites, CreateByOutcome) {
    for (GoalWriteOutcome outcome : {GoalWriteOutcome::success, GoalWriteOutcome::queued, GoalWriteOutcome::failure}) {
        SCOPED_TRACE(static_cast<int>(outcome));
        GoalWriteRig rig;
        if (outcome == GoalWriteOutcome::queued)
            rig.repo->failures.push_back(std::make_exception_ptr(goalQueuedError()));
        if (outcome == GoalWriteOutcome::failure)
            rig.repo->failures.push_back(std::make_exception_ptr(goalApiError(500)));
        CreateGoalRequest request({.id = QStringLiteral("caller-id"),
                                   .title = QStringLiteral("New"),
                                   .goalType = QStringLiteral("numeric"),
                                   .status = QStringLiteral("active")});
        auto creating = rig.mutations().createGoal(request);
        if (outcome == GoalWriteOutcome::failure) {
            // The failed create leaves no trace: the list is back to the three goals it started
            // with.
            EXPECT_THROW(runSync(std::move(creating)), ApiError);
            EXPECT_EQ(rig.listedIds(), (QStringList{"a", "b", "c"}));
            continue;
        }
        const Goal created = runSync(std::move(creating));
        EXPECT_NE(created.id(), QStringLiteral("caller-id")) << "the caller's id is replaced";
        // The mutation picks the id before it sends the request, and the goal keeps it in the
        // request, in the result and in the list. A queued create therefore already has its final
        // id.
        EXPECT_EQ(rig.repo->calls[0].create->id(), created.id());
        EXPECT_EQ(rig.listedIds().first(), created.id());
        EXPECT_EQ(rig.listedIds().size(), 4);
        if (outcome == GoalWriteOutcome::queued) {
            // No server has answered, so this is the locally made goal: a sort order of 999 and no
            // user id. It still stands first, because a new goal goes to the front of the list
            // whatever its sort order.
            EXPECT_EQ(created.sortOrder(), 999);
            EXPECT_TRUE(created.userId().isEmpty());
        } else {
            EXPECT_EQ(created.userId(), QStringLiteral("u1"));
        }
    }
}

TEST(GoalWrites, AFailedDeletePutsTheGoalFirst) {
    GoalWriteRig rig;
    rig.repo->failures.push_back(std::make_exception_ptr(goalApiError(500)));
    EXPECT_THROW(runSync(rig.mutations().deleteGoal(QStringLiteral("b"))), ApiError);
    // b was second and comes back first: a failed delete does not remember the old place. An undo
    // does, as the test below shows.
    EXPECT_EQ(rig.listedIds(), (QStringList{"b", "a", "c"}));
}

TEST(GoalWrites, ReorderAndItsFailure) {
    for (const bool fails : {false, true}) {
        GoalWriteRig rig;
        if (fails)
            rig.repo->failures.push_back(std::make_exception_ptr(goalApiError(500)));
        // "zz" is not in the list but takes up index 1 and is sent along, so c gets 0 and a gets
        // 2. b is not named and keeps its own value.
        auto reordering = rig.mutations().reorder({QStringLiteral("c"), QStringLiteral("zz"), QStringLiteral("a")});
        if (fails) {
            EXPECT_THROW(runSync(std::move(reordering)), ApiError);
        } else {
            runSync(std::move(reordering));
        }
        EXPECT_EQ(rig.repo->calls.last().ids, (QStringList{"c", "zz", "a"}));
        // On failure both get their old sort orders back: c 2 and a 0.
        EXPECT_EQ(rig.listed(QStringLiteral("c"))->sortOrder(), fails ? 2 : 0);
        EXPECT_EQ(rig.listed(QStringLiteral("a"))->sortOrder(), fails ? 0 : 2) << "the missing id's place counts";
        EXPECT_EQ(rig.listedIds(), (QStringList{"a", "b", "c"})) << "list places stay";
    }
}

// ---- the delete a user can take back -------------------------------------------------------------

TEST(GoalDeleteWithUndo, UndoBringsTheSameGoalBackAndSendsNothing) {
    GoalWriteRig rig;
    const Goal b = *rig.listed(QStringLiteral("b"));
    ASSERT_TRUE(deleteGoalShowingUndo(rig.container, b));
    EXPECT_EQ(rig.toastText(), QStringLiteral("Goal \"Goal b\" deleted"));
    EXPECT_EQ(rig.listedIds(), (QStringList{"a", "c"}));
    // The delete has not been sent, so the server still has b. The set of pending ids is what
    // keeps b hidden, and the refresh and the detail fetch below both have to respect it.
    EXPECT_TRUE(rig.container.read(pendingDeleteIdsProvider).contains(QStringLiteral("b")));
    EXPECT_FALSE(deleteGoalShowingUndo(rig.container, b)) << "one delete of a goal at a time";
    // A refresh meanwhile does not show it early, nor does its page fetch it back into the list.
    runSync(rig.container.read(goalsProvider.notifier()).silentRefresh());
    EXPECT_EQ(rig.listedIds(), (QStringList{"a", "c"}));
    {
        // The inner scope ends the page's subscription before the undo, so the watched page plays
        // no part in what follows.
        Subscription page = rig.container.listen(goalDetailFallbackProvider(QStringLiteral("b")), [](const auto&) {});
        EXPECT_FALSE(runSync(rig.container.future(goalDetailFallbackProvider(QStringLiteral("b")))));
    }
    EXPECT_EQ(rig.listedIds(), (QStringList{"a", "c"}));

    EXPECT_TRUE(rig.mutations().undoDeleteGoal(QStringLiteral("b")));
    EXPECT_EQ(rig.listedIds(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(*rig.listed(QStringLiteral("b")), b) << "the very same goal, its id too";
    // Twice the window: a timer the undo had failed to stop would have sent the delete by now.
    // `calls` records writes, so the refresh above leaves it empty.
    rig.timers.advance(GoalMutations::kUndoDeleteWindow * 2);
    EXPECT_TRUE(rig.repo->calls.isEmpty());
    EXPECT_FALSE(rig.container.read(pendingDeleteIdsProvider).contains(QStringLiteral("b")));
}

TEST(GoalDeleteWithUndo, TheDeleteGoesOutOnceTheWindowPassed) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        GoalWriteRig rig;
        if (refused)
            rig.repo->failures.push_back(std::make_exception_ptr(goalApiError(500)));
        ASSERT_TRUE(rig.mutations().deleteGoalWithUndo(QStringLiteral("b")));
        rig.timers.advance(GoalMutations::kUndoDeleteWindow);
        // The timer starts the delete without handing the test a task to wait for. The refresh
        // turns the event loop and reads the server's list again, so the check below sees what the
        // server really kept.
        runSync(rig.container.read(goalsProvider.notifier()).silentRefresh());
        ASSERT_EQ(rig.repo->ops(), (QStringList{"delete"}));
        EXPECT_FALSE(rig.mutations().undoDeleteGoal(QStringLiteral("b"))) << "too late to take back";
        // Accepted, b is gone for good. Refused, it is back in the list, and since no caller is
        // left to catch the error, a toast tells the user.
        EXPECT_EQ(rig.listedIds().contains(QStringLiteral("b")), refused);
        if (refused) {
            EXPECT_EQ(rig.toastText(), QStringLiteral("Could not delete goal. Please try again."));
        }
    }
}

TEST(GoalDeleteWithUndo, QuittingInsideTheWindowSendsTheDelete) {
    GoalWriteRig rig;
    ASSERT_TRUE(rig.mutations().deleteGoalWithUndo(QStringLiteral("c")));
    // The timers are not advanced, so the delete goes out because of this call and not because the
    // window ran out. It returns a task, so the caller can wait until the server has been asked.
    runSync(rig.mutations().sendWaitingDeletesNow());
    EXPECT_EQ(rig.repo->ops(), (QStringList{"delete"}));
    EXPECT_FALSE(rig.repo->find(QStringLiteral("c")));
}

// ---- completing with the celebration -------------------------------------------------------------

TEST(GoalCompletionFlow, ATopLevelGoalShowsTheCardBeforeTheAnswerAndTakesThePoints) {
    GoalWriteRig rig;
    rig.repo->holdWrites = true;
    rig.repo->award = XpAwardResult({.xpEarned = 120, .leveledUp = true});
    auto completing = completeGoalWithCelebration(rig.container, *rig.listed(QStringLiteral("a")));
    // This reference serves for the looks before the answer. Once the award has arrived, the test
    // reads the provider again instead of relying on it.
    const std::optional<GoalCelebration>& shown = rig.container.read(goalCelebrationProvider);
    ASSERT_TRUE(shown) << "the card is up before the server answered";
    EXPECT_EQ(shown->goalId(), QStringLiteral("a"));
    // The card opens without points, since the award comes with the server's answer. It is filled
    // in afterwards on the same completion: 120 points and the new level.
    EXPECT_FALSE(shown->xpEarned());
    rig.repo->releaseOne();
    runSync(std::move(completing));
    ASSERT_TRUE(rig.container.read(goalCelebrationProvider));
    EXPECT_EQ(rig.container.read(goalCelebrationProvider)->xpEarned(), 120);
    EXPECT_TRUE(rig.container.read(goalCelebrationProvider)->leveledUp());
}

TEST(GoalCompletionFlow, ALateAwardDoesNotBringAClosedCardBack) {
    GoalWriteRig rig;
    rig.repo->holdWrites = true;
    rig.repo->award = XpAwardResult({.xpEarned = 10});
    auto completing = completeGoalWithCelebration(rig.container, *rig.listed(QStringLiteral("a")));
    // Stands for a user who closes the card while the write is still held. The award that arrives
    // later may fill in an open card but must not open a new one.
    rig.container.read(goalCelebrationProvider.notifier()).clear();
    rig.repo->releaseOne();
    runSync(std::move(completing));
    EXPECT_FALSE(rig.container.read(goalCelebrationProvider));
}

TEST(GoalCompletionFlow, AFailureTakesTheCardAwayAndOffersRetry) {
    GoalWriteRig rig;
    test::ScopedLogCapture log;
    rig.repo->failures.push_back(std::make_exception_ptr(goalApiError(500)));
    // Unlike `completeGoal`, this flow does not throw on failure: it takes the card down, writes
    // to the log and shows a toast, so a caller needs no error handling of its own.
    runSync(completeGoalWithCelebration(rig.container, *rig.listed(QStringLiteral("a"))));
    EXPECT_FALSE(rig.container.read(goalCelebrationProvider));
    EXPECT_TRUE(log.containsPart(QStringLiteral("[GoalCelebration] complete goal failed: ")));
    const auto& toast = rig.container.read(toastProvider);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message(), QStringLiteral("Couldn't save \u2014 goal is still active"));
    EXPECT_EQ(toast->action().kind(), ToastAction::Kind::retry) << "Retry";
    EXPECT_EQ(rig.listed(QStringLiteral("a"))->status(), QStringLiteral("active")) << "the goal is back";
}

TEST(GoalCompletionFlow, ASubGoalGetsAToastAndNoCard) {
    for (const bool fails : {false, true}) {
        GoalWriteRig rig;
        Goal::Fields child = rig.repo->goals[1].fields();
        child.parentGoalId = QStringLiteral("a");
        rig.repo->goals[1] = Goal(child);
        // The parent was set on the fake server, so the list has to be refreshed before b counts
        // as a sub-goal there.
        runSync(rig.container.read(goalsProvider.notifier()).silentRefresh());
        if (fails)
            rig.repo->failures.push_back(std::make_exception_ptr(goalApiError(500)));
        runSync(completeGoalWithCelebration(rig.container, *rig.listed(QStringLiteral("b"))));
        EXPECT_FALSE(rig.container.read(goalCelebrationProvider));
        const auto& toast = rig.container.read(toastProvider);
        ASSERT_TRUE(toast);
        EXPECT_EQ(toast->message(), fails ? QStringLiteral("Couldn't save \u2014 goal is still active")
                                          : QStringLiteral("Milestone achieved"));
        // A sub-goal's toast has no action even when the write fails, whereas the same message for
        // a top-level goal offers a retry.
        EXPECT_EQ(toast->action().kind(), ToastAction::Kind::none);
    }
}

} // namespace
} // namespace korvella
