/*
 * Checks what the user sees after judging a suggested connection: the row leaving the list, the
 * toast, and what its Undo or Retry button does. Two paths are covered. confirmSuggestion and
 * rejectSuggestion take the row away at once through local steps and put it back on failure, while
 * submitRelationshipFeedback sends the verdict without touching the list. Both end in the toast
 * provider, and a toast's callback starts another send. The fake repository scripts the answers
 * and logs the calls, so the tests compare list, toast and log.
 */
#include "core/state/provider_container.h"
#include "features/connections/link_mutations.h"
#include "features/connections/link_providers.h"
#include "features/connections/suggestion_feedback.h"
#include "shared/components/overlay/toast_controller.h"
#include "support/fake_link_repository.h"
#include "support/log_capture.h"
#include "support/pump_until.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvella {
namespace {

using test::FakeLinkOutcome;
using test::FakeLinkRepository;
using test::linkedEntity;
using test::linkIds;

const EntityKey kFeedbackItem{QStringLiteral("person"), QStringLiteral("p1")};

// Opens a list of three suggestions and offers helpers to judge one by its index, press a toast's
// button and let the started work finish.
class SuggestionFeedback : public ::testing::Test {
protected:
    SuggestionFeedback() {
        repository->suggestions[QStringLiteral("person:p1")] = {
            linkedEntity(QStringLiteral("s1"), QStringLiteral("One")),
            linkedEntity(QStringLiteral("s2"), QStringLiteral("Two")),
            linkedEntity(QStringLiteral("s3"), QStringLiteral("Three"))};
        keep.push_back(container.listen(entitySuggestionsProvider(kFeedbackItem), [](const auto&) {}));
        runSync(container.future(entitySuggestionsProvider(kFeedbackItem)));
        // Dropping the first load from the log makes the verdict the first entry, which is why the
        // tests can look at calls.front().
        repository->calls.clear();
    }
    // A list that is not loaded reads as empty here, so an empty result does not by itself prove
    // that the rows were removed.
    QStringList listed() {
        return linkIds(container.read(entitySuggestionsProvider(kFeedbackItem).notifier())
                           .currentList()
                           .value_or(QList<LinkedEntity>{}));
    }
    // Looks the row up in the repository's list and not in the displayed one. Once a test edits
    // the repository, the same index can mean another row.
    LinkedEntity suggestion(int index) { return repository->suggestions[QStringLiteral("person:p1")].at(index); }
    std::optional<Toast> toast() { return container.read(toastProvider); }
    // Presses the toast's button, then lets what it started finish.
    void press(const Toast& shown) {
        // A failed ASSERT leaves just this helper, not the test that called it; the checks after
        // the call would still run.
        ASSERT_TRUE(shown.action().callback());
        shown.action().callback()();
        settle();
    }
    // A toast callback hands back no task to wait for. Events and container flushes take turns for
    // five rounds, because work finished in one can queue more in the other.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            container.flush();
        }
    }
    // Builds the remove and restore steps first, then starts the runner with them. This is not a
    // coroutine itself but passes on the runner's task, so a test can inspect the list before it
    // waits for the end.
    QCoro::Task<> confirm(int index) {
        const LinkedEntity entity = suggestion(index);
        const SuggestionLocalSteps steps =
            suggestionLocalSteps(container, kFeedbackItem.first, kFeedbackItem.second, entity);
        return confirmSuggestion(suggestionRunnerFor(container, kFeedbackItem.first, kFeedbackItem.second), entity,
                                 steps.remove, steps.restore);
    }
    QCoro::Task<> reject(int index) {
        const LinkedEntity entity = suggestion(index);
        const SuggestionLocalSteps steps =
            suggestionLocalSteps(container, kFeedbackItem.first, kFeedbackItem.second, entity);
        return rejectSuggestion(suggestionRunnerFor(container, kFeedbackItem.first, kFeedbackItem.second), entity,
                                steps.remove, steps.restore);
    }

    // The container's initializer uses the repository, so the repository is declared first. The
    // subscriptions come last and are therefore released before the container.
    std::shared_ptr<FakeLinkRepository> repository = std::make_shared<FakeLinkRepository>();
    ProviderContainer container{linkRepositoryProvider.overrideWithValue(repository)};
    std::vector<Subscription> keep;
};

// One verdict and its answer, with the toast and list expected at the end. The reject flag picks
// between the two helpers.
struct RunnerOutcomeCase {
    const char* name;
    bool reject;
    FakeLinkOutcome outcome;
    QString message;
    ToastTone tone;
    ToastAction::Kind action;
    QStringList afterwards; // the list once the failure put the row back, or the server's list after a success
};

void PrintTo(const RunnerOutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds just the parameter, since SuggestionFeedback already brings the
// testing::Test base.
class RunnerOutcomes : public SuggestionFeedback, public ::testing::WithParamInterface<RunnerOutcomeCase> {};

TEST_P(RunnerOutcomes, TakeTheRowAtOnceAndToastTheResult) {
    const RunnerOutcomeCase& c = GetParam();
    repository->outcome = c.outcome;
    repository->holdWrites = true;
    // Index 1 is s2, titled "Two", the middle row. A restore that appended it would give s1, s3,
    // s2 and be noticed.
    auto running = c.reject ? reject(1) : confirm(1);
    EXPECT_EQ(listed(), (QStringList{"s1", "s3"})) << "gone before the server answers";
    repository->held.resolve();
    runSync(std::move(running));
    settle();
    // Just the first entry is compared, because an accepted verdict is followed by reload calls in
    // the same log.
    EXPECT_EQ(repository->calls.front(), QStringLiteral("feedback s2 ") + (c.reject ? "rejected" : "confirmed"));
    ASSERT_TRUE(toast().has_value());
    EXPECT_EQ(toast()->message(), c.message);
    EXPECT_EQ(toast()->tone(), c.tone);
    EXPECT_EQ(toast()->action().kind(), c.action);
    EXPECT_EQ(toast()->duration(), std::chrono::milliseconds(4000));
    EXPECT_EQ(listed(), c.afterwards);
}

// Expected after success as well as failure, for different reasons: a failure puts the row back
// locally, while after a success the list is loaded again from a fake that still suggests s2.
const QStringList kAllSuggestions{"s1", "s2", "s3"};

INSTANTIATE_TEST_SUITE_P(
    Runs, RunnerOutcomes,
    ::testing::Values(RunnerOutcomeCase{"confirmed", false, FakeLinkOutcome::succeed, "Confirmed \"Two\"",
                                        ToastTone::success, ToastAction::Kind::undo, kAllSuggestions},
                      RunnerOutcomeCase{"rejected", true, FakeLinkOutcome::succeed, "Marked \"Two\" as not related",
                                        ToastTone::destructive, ToastAction::Kind::undo, kAllSuggestions},
                      RunnerOutcomeCase{"confirm failed: back in its place", false, FakeLinkOutcome::fail,
                                        "Couldn't confirm that connection.", ToastTone::error, ToastAction::Kind::retry,
                                        kAllSuggestions},
                      RunnerOutcomeCase{"reject failed", true, FakeLinkOutcome::fail, "Couldn't save that feedback.",
                                        ToastTone::error, ToastAction::Kind::retry, kAllSuggestions},
                      // Feedback never waits in the queue: offline it fails like any other.
                      RunnerOutcomeCase{"confirm while offline", false, FakeLinkOutcome::queued,
                                        "Couldn't confirm that connection.", ToastTone::error, ToastAction::Kind::retry,
                                        kAllSuggestions}));

// The two scripted failures are used up by the first confirm and the first Retry, so the third
// send succeeds. Each failure makes a new toast with its own Retry, and a Retry that has been
// pressed sends nothing more.
TEST_F(SuggestionFeedback, RetryWorksOncePerToast) {
    repository->feedbackOutcomes = {FakeLinkOutcome::fail, FakeLinkOutcome::fail};
    runSync(confirm(2));
    // Copied, because pressing the button replaces the toast in the provider and the old one is
    // pressed again below.
    const Toast first = *toast();
    EXPECT_EQ(listed(), kAllSuggestions);

    press(first);
    // Two entries are the original confirm and one retry. The count must still be 2 after the used
    // Retry is pressed again.
    EXPECT_EQ(repository->calls.count(QStringLiteral("feedback s3 confirmed")), 2);
    const Toast second = *toast();
    EXPECT_NE(second, first);
    EXPECT_EQ(second.message(), QStringLiteral("Couldn't confirm that connection."));
    EXPECT_EQ(listed(), kAllSuggestions) << "the second failure restored it again";

    press(first);
    EXPECT_EQ(repository->calls.count(QStringLiteral("feedback s3 confirmed")), 2) << "a used Retry does nothing";

    // The new toast has its own Retry; this time the server takes it.
    repository->calls.clear();
    press(second);
    EXPECT_EQ(repository->calls.front(), QStringLiteral("feedback s3 confirmed"));
    EXPECT_EQ(toast()->message(), QStringLiteral("Confirmed \"Three\""));
}

TEST_F(SuggestionFeedback, UndoSendsNeutralAndPutsTheRowBackWhereItWas) {
    // The server no longer suggests it once judged, and suggests it again after the neutral verdict.
    const LinkedEntity judged = suggestion(1);
    repository->holdWrites = true;
    auto running = reject(1);
    // Removed after reject(1) has picked its row, since that helper reads this same list: removing
    // it earlier would make index 1 mean s3. The write is still held, so the reload after the
    // answer sees the shortened list.
    repository->suggestions[QStringLiteral("person:p1")].removeAt(1);
    repository->held.resolve();
    runSync(std::move(running));
    settle();
    EXPECT_EQ(listed(), (QStringList{"s1", "s3"}));
    const Toast undo = *toast();
    ASSERT_EQ(undo.action().kind(), ToastAction::Kind::undo);

    // The undo has to run to its end inside press, which could not happen with writes held.
    repository->holdWrites = false;
    repository->calls.clear();
    repository->feedbackOutcomes = {FakeLinkOutcome::fail};
    press(undo);
    // Comparing the whole log shows that a failed undo sends one neutral verdict and reloads
    // nothing.
    EXPECT_EQ(repository->calls, QStringList{"feedback s2 neutral"});
    EXPECT_EQ(toast()->message(), QStringLiteral("Couldn't undo that feedback."));
    EXPECT_EQ(toast()->action().kind(), ToastAction::Kind::retry);
    EXPECT_EQ(listed(), (QStringList{"s1", "s3"})) << "a failed undo leaves the row out";

    // Retry undoes again, each time it is pressed.
    const Toast retry = *toast();
    repository->calls.clear();
    press(retry);
    EXPECT_EQ(repository->calls.front(), QStringLiteral("feedback s2 neutral"));
    // The row must return to index 1, between s1 and s3, and not at the end.
    EXPECT_EQ(listed(), kAllSuggestions);
    (void)judged;
}

struct RestoreCase {
    const char* name;
    QStringList list;
    QString restored;
    qsizetype index;
    QStringList expected;
};

void PrintTo(const RestoreCase& c, std::ostream* os) {
    *os << c.name;
}

// Works on plain lists with no container, so it derives from TestWithParam directly.
class SuggestionRestore : public ::testing::TestWithParam<RestoreCase> {};

// Covers the three rules for putting a row back. It goes in at its old index, an index past the
// end is cut to the list's length (5 in a list of one becomes 1), and a row whose id is already
// listed is neither added twice nor moved.
TEST_P(SuggestionRestore, PutsTheRowAtItsIndexOnce) {
    const RestoreCase& c = GetParam();
    QList<LinkedEntity> list;
    for (const QString& id : c.list)
        list << linkedEntity(id);
    EXPECT_EQ(linkIds(withLinkedEntityRestored(list, linkedEntity(c.restored), c.index)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Restores, SuggestionRestore,
                         ::testing::Values(RestoreCase{"its old place", {"a", "c"}, "b", 1, {"a", "b", "c"}},
                                           RestoreCase{"clamped to the end", {"a"}, "b", 5, {"a", "b"}},
                                           RestoreCase{"into an empty list", {}, "b", 3, {"b"}},
                                           RestoreCase{"already back: nothing added", {"a", "b"}, "b", 0, {"a", "b"}}));

// An exception from a local list step must not leave runLocal. The label and the exception's text
// both end up in the log line, so "restore" and "list gone" give "local restore skipped: list
// gone".
TEST_F(SuggestionFeedback, ALocalStepThatThrowsIsLoggedAndSkipped) {
    test::ScopedLogCapture log;
    SuggestionActionRunner::runLocal([] { throw std::runtime_error("list gone"); }, QStringLiteral("restore"));
    EXPECT_TRUE(log.containsPart(QStringLiteral("SuggestionActionRunner: local restore skipped: list gone")));
}

// The action is compared only when toastText is set, so in the silent cases it has no effect.
struct SubmitCase {
    const char* name;
    RelationshipVerdict verdict;
    FakeLinkOutcome outcome;
    std::optional<QString> toastText; // none: no toast
    ToastAction::Kind action;
};

void PrintTo(const SubmitCase& c, std::ostream* os) {
    *os << c.name;
}

class SubmitFeedback : public SuggestionFeedback, public ::testing::WithParamInterface<SubmitCase> {};

// The task completes without throwing even when the server refuses; the failure shows up as a
// toast and a log line instead. Confirming or withdrawing successfully stays silent.
TEST_P(SubmitFeedback, ToastsOnlyARejectionOrAFailure) {
    const SubmitCase& c = GetParam();
    repository->outcome = c.outcome;
    test::ScopedLogCapture log;
    // The open item p1 is the second end of this relationship, with note n1 as the first. The
    // title is what the rejection toast quotes.
    const FeedbackTarget target{QStringLiteral("l5"), QStringLiteral("note"), QStringLiteral("n1"),
                                kFeedbackItem.first,  kFeedbackItem.second,   QStringLiteral("Journal")};
    runSync(submitRelationshipFeedback(container.read(linkMutationsProvider.notifier()), target,
                                       LinkToastChannel(container), c.verdict));
    EXPECT_EQ(repository->calls.front(), QStringLiteral("feedback l5 ") + relationshipVerdictName(c.verdict));
    EXPECT_EQ(toast().has_value(), c.toastText.has_value());
    if (c.toastText) {
        EXPECT_EQ(toast()->message(), *c.toastText);
        EXPECT_EQ(toast()->action().kind(), c.action);
    }
    EXPECT_EQ(log.containsPart(QStringLiteral("Relationship feedback failed: ")),
              c.outcome != FakeLinkOutcome::succeed);
    EXPECT_EQ(listed(), kAllSuggestions) << "nothing changes locally";
}

// A failure on this path offers no button, unlike the Retry of the confirm and reject runners.
INSTANTIATE_TEST_SUITE_P(
    Submits, SubmitFeedback,
    ::testing::Values(SubmitCase{"confirming shows nothing", RelationshipVerdict::confirmed, FakeLinkOutcome::succeed,
                                 std::nullopt, ToastAction::Kind::none},
                      SubmitCase{"withdrawing shows nothing", RelationshipVerdict::neutral, FakeLinkOutcome::succeed,
                                 std::nullopt, ToastAction::Kind::none},
                      SubmitCase{"rejecting offers Undo", RelationshipVerdict::rejected, FakeLinkOutcome::succeed,
                                 QStringLiteral("Marked \"Journal\" as not related"), ToastAction::Kind::undo},
                      SubmitCase{"a failure", RelationshipVerdict::confirmed, FakeLinkOutcome::fail,
                                 QStringLiteral("Couldn't save that feedback."), ToastAction::Kind::none},
                      SubmitCase{"offline is a failure too", RelationshipVerdict::rejected, FakeLinkOutcome::queued,
                                 QStringLiteral("Couldn't save that feedback."), ToastAction::Kind::none}));

TEST_F(SuggestionFeedback, TheRejectionsUndoSendsNeutralForTheSameTarget) {
    const FeedbackTarget target{QStringLiteral("l5"), QStringLiteral("note"), QStringLiteral("n1"),
                                kFeedbackItem.first,  kFeedbackItem.second,   QStringLiteral("Journal")};
    runSync(submitRelationshipFeedback(container.read(linkMutationsProvider.notifier()), target,
                                       LinkToastChannel(container), RelationshipVerdict::rejected));
    settle();
    repository->calls.clear();
    // The undo is made to fail so that its result is visible: the toast text changes, and the log
    // holds the neutral verdict with no reloads behind it.
    repository->outcome = FakeLinkOutcome::fail;
    press(*toast());
    EXPECT_EQ(repository->calls, QStringList{"feedback l5 neutral"});
    EXPECT_EQ(toast()->message(), QStringLiteral("Couldn't save that feedback."));
}

// A toast can outlive the container that made it. The copy taken inside the block still has its
// callback, and calling that once the container is gone must send no verdict.
TEST(SuggestionFeedbackLifetime, AToastPressedAfterTheContainerWentDoesNothing) {
    auto repository = std::make_shared<FakeLinkRepository>();
    std::optional<Toast> kept;
    {
        ProviderContainer container{linkRepositoryProvider.overrideWithValue(repository)};
        const FeedbackTarget target{QStringLiteral("l5"),     QStringLiteral("note"), QStringLiteral("n1"),
                                    QStringLiteral("person"), QStringLiteral("p1"),   QStringLiteral("Journal")};
        runSync(submitRelationshipFeedback(container.read(linkMutationsProvider.notifier()), target,
                                           LinkToastChannel(container), RelationshipVerdict::rejected));
        kept = container.read(toastProvider);
    }
    ASSERT_TRUE(kept.has_value());
    repository->calls.clear();
    kept->action().callback()();
    // Gives queued work a chance to run first; without it the empty log could just mean that a
    // send had not started yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(repository->calls.isEmpty());
}

} // namespace
} // namespace korvella
