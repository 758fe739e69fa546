/*
 * Drives EditorAutosaver through edits, timers, held saves, flushes and disposal, and checks what
 * it saved, reported, logged and left as a draft. AstRig plays the host: the saver's callbacks
 * read its content and record into it, and a gate lets a test keep a save open while other things
 * happen. Time is moved by hand through ManualTimers, so no test waits for a real clock. Most
 * sequences are tables of steps run by one interpreter; separate tests cover joined flushes,
 * flushThen and the saver's lifetime. The last two tests check the wording of the save indicator.
 */
#include "core/async/cancelled_error.h"
#include "core/async/wait_list.h"
#include "features/editor/engine/editor_autosaver.h"
#include "support/log_capture.h"
#include "support/manual_timers.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace korvella {
namespace {

using namespace std::chrono_literals;

// How a save ends: fail throws an ordinary error, cancel throws CancelledError, and the saver is
// expected to treat the two differently.
enum class AstOutcome { succeed, fail, cancel };

// A host: its content, a save the test holds and releases, a draft slot and what the autosaver reported.
struct AstRig {
    QString content;
    std::vector<QString> saves; // the content at each server save
    bool hold = false;          // saves wait for release()
    // Changed only while release() runs, so a save that is not held succeeds.
    AstOutcome outcome = AstOutcome::succeed;
    WaitList gate;
    bool draftFails = false;
    // Empty when no draft is left, which is what a completed save should bring about.
    std::optional<QString> draft;
    std::vector<EditorSaveStatus> statuses;

    // The resumed save reads the outcome while wake() runs, so it has to be set before the wake
    // and put back only afterwards. Putting it back keeps one failure from spilling over into
    // later saves.
    void release(AstOutcome how) {
        outcome = how;
        gate.wake();
        outcome = AstOutcome::succeed;
    }
};

QCoro::Task<> astSave(AstRig* rig) {
    // The content is recorded before the wait, so text typed while the save is held does not
    // change what that save counts as having stored.
    rig->saves.push_back(rig->content);
    // The flag stays set for the rest of a case, so each later save needs a release of its own.
    // The rig is used again after the wait and must outlive the coroutine.
    if (rig->hold) {
        co_await rig->gate.wait();
    }
    if (rig->outcome == AstOutcome::fail) {
        throw std::runtime_error("boom");
    }
    if (rig->outcome == AstOutcome::cancel) {
        throw CancelledError();
    }
}

QCoro::Task<> astWriteDraft(AstRig* rig) {
    if (rig->draftFails) {
        throw std::runtime_error("disk full");
    }
    rig->draft = rig->content;
    co_return;
}

// Shares its failure flag with astWriteDraft, so a case with failing drafts sees one logged error
// for the write and one for the clear.
QCoro::Task<> astClearDraft(AstRig* rig) {
    if (rig->draftFails) {
        throw std::runtime_error("disk full");
    }
    rig->draft.reset();
    co_return;
}

// The saver is taken by value so that the coroutine keeps it alive until the flush ends. The
// result stays empty until then, which lets a test tell a flush that still runs from one that
// returned false.
QCoro::Task<> astRunFlush(std::shared_ptr<EditorAutosaver> saver, std::optional<bool>* result) {
    *result = co_await saver->flush();
}

// The callbacks keep a reference to the rig, so the rig must be declared before the saver and
// outlive it. No debounce is set here; the steps in the cases rely on the default, 1500 ms.
std::shared_ptr<EditorAutosaver> astMakeSaver(AstRig& rig, TimerFactory& timers) {
    EditorAutosaverSettings settings;
    settings.snapshot = [&rig] { return rig.content; };
    settings.save = [&rig] { return astSave(&rig); };
    // Trimming makes a single space count as blank, which one of the cases depends on.
    settings.isBlank = [&rig] { return rig.content.trimmed().isEmpty(); };
    settings.onStatus = [&rig](EditorSaveStatus s) { rig.statuses.push_back(s); };
    settings.writeDraft = [&rig] { return astWriteDraft(&rig); };
    settings.clearDraft = [&rig] { return astClearDraft(&rig); };
    return EditorAutosaver::create(std::move(settings), timers);
}

// Keeps repeated statuses, so two keystrokes read as "dirty dirty" and a lost or extra report
// shows up in the comparison.
QString astStatusText(const std::vector<EditorSaveStatus>& statuses) {
    QStringList words;
    for (const auto s : statuses) {
        switch (s) {
        case EditorSaveStatus::dirty:
            words << QStringLiteral("dirty");
            break;
        case EditorSaveStatus::saving:
            words << QStringLiteral("saving");
            break;
        case EditorSaveStatus::saved:
            words << QStringLiteral("saved");
            break;
        case EditorSaveStatus::error:
            words << QStringLiteral("error");
            break;
        }
    }
    return words.join(QLatin1Char(' '));
}

// Everything but expectSaves acts on the rig, the timers or the saver; expectSaves is a check in
// the middle of a sequence.
enum class AstOp { type, advance, hold, release, failRelease, cancelRelease, failDrafts, flush, dispose, expectSaves };

// The text is the whole new content and not the keys added to it. The number is milliseconds for
// advance and a count for expectSaves.
struct AstStep {
    AstOp op;
    QString text = {};
    int n = 0;
};

AstStep astType(const char* text) {
    return {AstOp::type, QString::fromUtf8(text)};
}
AstStep astAdvance(int ms) {
    return {AstOp::advance, {}, ms};
}
AstStep astExpectSaves(int n) {
    return {AstOp::expectSaves, {}, n};
}
const AstStep astHold{AstOp::hold};
const AstStep astRelease{AstOp::release};
const AstStep astFailRelease{AstOp::failRelease};
const AstStep astCancelRelease{AstOp::cancelRelease};
const AstStep astFailDrafts{AstOp::failDrafts};
const AstStep astFlush{AstOp::flush};
const AstStep astDispose{AstOp::dispose};

// The steps run in order, and the remaining fields describe the state after the last one. The
// defaults are expectations too: no draft left, nothing logged and no flush that returned.
struct AstCase {
    const char* name;
    const char* initial;
    std::vector<AstStep> steps;
    std::vector<QString> saves;
    const char* statuses;
    bool pending;
    std::optional<QString> draftLeft = std::nullopt;
    QStringList logs = {};
    std::optional<bool> flushResult = std::nullopt;
};

const QString astHeldLine = QStringLiteral(
    "EditorAutosaver: HELD a debounced save that would blank previously substantial content. Deliberate clears "
    "persist on flush/exit.");

// Runs each case on a rig and a saver of its own, then compares the full record of saves, statuses
// and log lines, so an unexpected extra entry fails as surely as a missing one.
TEST(EditorAutosaver, SequencesOfEditsAndSaves) {
    // A keystroke restarts the 1500 ms wait. If that wait ends while a save is held, the second
    // save follows at once on release; if not, only the rest is waited out, as in 500 + 999 + 1
    // ms. A timed save that would blank saved content is held back with the status error, while a
    // flush may blank it. A failed or cancelled save keeps the changes pending and the draft in
    // place, but only the failure is logged and reported.
    const std::vector<AstCase> cases = {
        {"typing again within the debounce restarts the wait and saves once",
         "",
         {astType("a"), astAdvance(1000), astType("ab"), astAdvance(1499), astExpectSaves(0), astAdvance(1)},
         {"ab"},
         "dirty dirty saving saved",
         false},
        {"a debounce that fires during the save makes the loop save again right after it",
         "",
         {astHold, astType("a"), astAdvance(1500), astType("ab"), astAdvance(1500), astExpectSaves(1), astRelease,
          astExpectSaves(2), astRelease},
         {"a", "ab"},
         "dirty saving dirty saved saving saved",
         false},
        {"a debounce that fires after the save ended starts a new loop then",
         "",
         {astHold, astType("a"), astAdvance(1500), astType("ab"), astAdvance(500), astRelease, astExpectSaves(1),
          astAdvance(999), astExpectSaves(1), astAdvance(1), astRelease},
         {"a", "ab"},
         "dirty saving dirty saved saving saved",
         false},
        {"undoing back to the saved content ends with saved and no server call",
         "hello",
         {astType("hello!"), astType("hello"), astAdvance(1500)},
         {},
         "dirty dirty saved",
         false},
        {"a timed save that would blank saved content is held; the flush saves it",
         "hello",
         {astType(""), astAdvance(1500), astExpectSaves(0), astFlush},
         {""},
         "dirty error saving saved",
         false,
         std::nullopt,
         {astHeldLine},
         true},
        {"a record blank when opened is saved blank by a timed save",
         "",
         {astType(" "), astAdvance(1500)},
         {" "},
         "dirty saving saved",
         false},
        {"a failed save keeps the changes and the draft; the next keystroke retries after the debounce",
         "",
         {astHold, astType("a"), astAdvance(1500), astFailRelease, astType("ab"), astAdvance(1499), astExpectSaves(1),
          astAdvance(1), astRelease},
         {"a", "ab"},
         "dirty saving error dirty saving saved",
         false,
         std::nullopt,
         {QStringLiteral("EditorAutosaver: save failed, will retry: boom")}},
        {"a failed save leaves its draft on disk",
         "",
         {astHold, astType("a"), astAdvance(1500), astFailRelease},
         {"a"},
         "dirty saving error",
         true,
         QStringLiteral("a"),
         {QStringLiteral("EditorAutosaver: save failed, will retry: boom")}},
        {"a cancelled save ends quietly and keeps the changes pending",
         "",
         {astHold, astType("a"), astAdvance(1500), astCancelRelease},
         {"a"},
         "dirty saving",
         true,
         QStringLiteral("a")},
        {"failing draft writes are logged and do not stop the save",
         "",
         {astFailDrafts, astType("a"), astAdvance(1500)},
         {"a"},
         "dirty saving saved",
         false,
         std::nullopt,
         {QStringLiteral("EditorAutosaver: draft IO failed (non-fatal): disk full"),
          QStringLiteral("EditorAutosaver: draft IO failed (non-fatal): disk full")}},
        {"after dispose nothing is saved or reported",
         "",
         {astType("a"), astDispose, astAdvance(1500), astType("ab"), astAdvance(1500)},
         {},
         "dirty",
         true},
        {"a save running at dispose finishes, clears its draft and reports nothing",
         "",
         {astHold, astType("a"), astAdvance(1500), astType("ab"), astAdvance(1500), astDispose, astRelease},
         {"a"},
         "dirty saving dirty",
         true},
        {"a flush during a save makes the next pass a flush, which may blank",
         "hello",
         {astHold, astType("hello world"), astAdvance(1500), astType(""), astFlush, astRelease, astExpectSaves(2),
          astRelease},
         {"hello world", ""},
         "dirty saving dirty saved saving saved",
         false,
         std::nullopt,
         {},
         true},
        {"a flush whose save fails reports something still pending",
         "",
         {astHold, astType("a"), astFlush, astFailRelease},
         {"a"},
         "dirty saving error",
         true,
         QStringLiteral("a"),
         {QStringLiteral("EditorAutosaver: save failed, will retry: boom")},
         false},
        {"a flush with nothing pending saves nothing and reports nothing pending",
         "x",
         {astFlush},
         {},
         "",
         false,
         std::nullopt,
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AstRig rig;
        rig.content = QString::fromUtf8(c.initial);
        test::ScopedLogCapture logs;
        ManualTimers timers;
        auto saver = astMakeSaver(rig, timers);
        std::optional<bool> flushResult;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const AstStep& step = c.steps[i];
            switch (step.op) {
            case AstOp::type:
                // markDirty carries no text, so the content is changed first; the saver fetches it
                // through the snapshot callback.
                rig.content = step.text;
                saver->markDirty();
                break;
            case AstOp::advance:
                timers.advance(std::chrono::milliseconds(step.n));
                break;
            case AstOp::hold:
                rig.hold = true;
                break;
            case AstOp::release:
                rig.release(AstOutcome::succeed);
                break;
            case AstOp::failRelease:
                rig.release(AstOutcome::fail);
                break;
            case AstOp::cancelRelease:
                rig.release(AstOutcome::cancel);
                break;
            case AstOp::failDrafts:
                rig.draftFails = true;
                break;
            case AstOp::flush:
                // The task is not awaited: a QCoro task starts when called and runs on without its
                // handle, so the following steps can act while the flush waits for a held save.
                astRunFlush(saver, &flushResult);
                break;
            case AstOp::dispose:
                saver->dispose();
                break;
            case AstOp::expectSaves:
                EXPECT_EQ(rig.saves.size(), std::size_t(step.n)) << "at step " << i;
                break;
            }
        }
        EXPECT_EQ(rig.saves, c.saves);
        EXPECT_EQ(astStatusText(rig.statuses), QString::fromUtf8(c.statuses));
        EXPECT_EQ(saver->isPending(), c.pending);
        EXPECT_FALSE(saver->isRunning());
        EXPECT_EQ(rig.draft, c.draftLeft);
        EXPECT_EQ(logs.lines(), c.logs);
        EXPECT_EQ(flushResult, c.flushResult);
        // A waiter left here means a case held a save and never released it.
        EXPECT_FALSE(rig.gate.hasWaiters());
    }
}

// The first flush starts the save and the second joins it, so one release ends both and the
// content is saved once.
TEST(EditorAutosaver, RequestsDuringARunJoinItAndAllEndTogether) {
    AstRig rig;
    ManualTimers timers;
    auto saver = astMakeSaver(rig, timers);
    rig.hold = true;
    rig.content = QStringLiteral("a");
    saver->markDirty();
    std::optional<bool> first;
    std::optional<bool> second;
    astRunFlush(saver, &first);
    astRunFlush(saver, &second);
    EXPECT_EQ(rig.saves.size(), 1u);
    EXPECT_TRUE(saver->isRunning());
    // Tests that the optional is still empty, so that the flush has not returned; it does not test
    // for a result of false.
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    rig.release(AstOutcome::succeed);
    EXPECT_EQ(first, true);
    EXPECT_EQ(second, true);
    EXPECT_EQ(rig.saves.size(), 1u);
}

TEST(EditorAutosaver, FlushThenDisposesAfterTheFlushAndRunsTheCallback) {
    AstRig rig;
    ManualTimers timers;
    auto saver = astMakeSaver(rig, timers);
    rig.hold = true;
    rig.content = QStringLiteral("a");
    saver->markDirty();
    int called = 0;
    saver->flushThen([&] { ++called; });
    EXPECT_EQ(timers.activeCount(), 0u); // the debounce no longer runs
    EXPECT_EQ(called, 0);
    EXPECT_FALSE(saver->isDisposed());
    rig.release(AstOutcome::succeed);
    EXPECT_EQ(called, 1);
    // The status list checked below ends in saved, so disposal has to come after the save is
    // reported; a disposed saver reports nothing more, as the second markDirty confirms.
    EXPECT_TRUE(saver->isDisposed());
    EXPECT_EQ(rig.saves, std::vector<QString>{QStringLiteral("a")});
    EXPECT_EQ(astStatusText(rig.statuses), QStringLiteral("dirty saving saved"));
    saver->markDirty();
    EXPECT_EQ(astStatusText(rig.statuses), QStringLiteral("dirty saving saved"));
}

// The host drops its autosaver while the save is held: the running loop keeps it alive and ends cleanly.
TEST(EditorAutosaver, SurvivesItsHostDroppingItDuringASave) {
    AstRig rig;
    ManualTimers timers;
    auto saver = astMakeSaver(rig, timers);
    // Watches the saver's lifetime without extending it.
    std::weak_ptr<EditorAutosaver> weak = saver;
    rig.hold = true;
    rig.content = QStringLiteral("a");
    saver->markDirty();
    timers.advance(1500ms);
    saver->dispose();
    saver.reset();
    // The test has given up its own pointer, so only the running save can still be holding the
    // saver.
    EXPECT_FALSE(weak.expired());
    rig.release(AstOutcome::succeed);
    // Ending the save must drop the last reference; a saver still alive here would be held by
    // something that never lets go.
    EXPECT_TRUE(weak.expired());
    // The draft is cleared even though the saver was disposed, while the status saved is not
    // reported.
    EXPECT_FALSE(rig.draft);
    EXPECT_EQ(astStatusText(rig.statuses), QStringLiteral("dirty saving"));
}

// Ages are in microseconds and are rounded down to the largest unit that fits: 59.999999 s is 59s
// ago and 49 hours are 2d ago. Below five seconds the text is just now, and so it is for a saved
// time that lies in the future, as with the age of -30 s.
TEST(AutosaveIndicatorText, RelativeTimeBounds) {
    constexpr std::int64_t second = 1'000'000;
    constexpr std::int64_t minute = 60 * second;
    constexpr std::int64_t hour = 60 * minute;
    const struct {
        std::int64_t age;
        const char* text;
    } cases[] = {
        {0, "just now"},
        {4 * second + 900'000, "just now"},
        {-30 * second, "just now"},
        {5 * second, "5s ago"},
        {59 * second + 999'999, "59s ago"},
        {60 * second, "1m ago"},
        {59 * minute + 59 * second, "59m ago"},
        {60 * minute, "1h ago"},
        {23 * hour + 59 * minute, "23h ago"},
        {24 * hour, "1d ago"},
        {49 * hour, "2d ago"},
    };
    const std::int64_t now = 1'700'000'000LL * second;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(autosaveRelativeTime(now, now - c.age), QString::fromUtf8(c.text));
    }
}

TEST(AutosaveIndicatorText, SavingWinsAndNoSavedTimeShowsNothing) {
    const DateTime saved = DateTime::utc(2026, 3, 8, 10, 0, 0);
    // 90 seconds after the save, which rounds down to the 1m ago expected below.
    const std::int64_t now = saved.addSeconds(90).microsecondsSinceEpoch();
    EXPECT_EQ(autosaveIndicatorText(true, saved, now), QStringLiteral("Saving…"));
    EXPECT_EQ(autosaveIndicatorText(true, std::nullopt, now), QStringLiteral("Saving…"));
    EXPECT_EQ(autosaveIndicatorText(false, saved, now), QStringLiteral("Saved · 1m ago"));
    // QString compares null and empty as equal, so either one passes.
    EXPECT_EQ(autosaveIndicatorText(false, std::nullopt, now), QString());
}

} // namespace
} // namespace korvella
