/*
 * Runs the scratch pad's notifier against a fake note server and a clock moved by hand, so that
 * loads, autosaves, timed retries and version conflicts play out step by step. A test builds a
 * ScratchPadRig, queues faults for the coming requests and then drives fetches, edits and saves.
 * The server uses up one fault per request, in order, and a held request stays open until it is
 * released, which lets an edit or a second call get in between. The conflict tests put two rigs
 * over one server, so that one window's save outdates the version the other holds.
 */
#include "features/notes/note_mutations.h"
#include "features/notes/scratch_pad_notifier.h"
#include "features/tasks/task_providers.h"
#include "support/log_capture.h"
#include "support/manual_time.h"
#include "support/note_server_fakes.h"
#include "support/run_sync.h"
#include "support/task_driver.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using namespace std::chrono_literals;
using Fault = test::ScratchPadServer::Fault;
using test::editorDocumentText;

QString padText(const char* line) {
    return editorDocumentText({QString::fromLatin1(line)});
}

// The note starts at version 1 with the same line as plain text and as document, so a first save
// carries version 1 and leaves version 2 on the server.
std::shared_ptr<test::ScratchPadServer> scratchPadServerHolding(const char* line) {
    Note note = test::noteFixture(QStringLiteral("pad"), QString::fromLatin1(line), padText(line), 1);
    return std::make_shared<test::ScratchPadServer>(note.copyWith({.isScratchPad = true}));
}

// One window's container over a scratch pad server that several windows may share.
struct ScratchPadRig {
    explicit ScratchPadRig(std::shared_ptr<test::ScratchPadServer> shared = scratchPadServerHolding("A"))
        : server(std::move(shared))
        , container{noteRepositoryProvider.overrideWithValue(std::static_pointer_cast<NoteRepository>(server)),
                    taskClockProvider.overrideWithValue(&time.clock),
                    scratchPadTimersProvider.overrideWithValue(&time.timers)} {}
    // Calls a test left waiting end while the container is still there.
    ~ScratchPadRig() { server->releaseAll(); }

    ScratchPadNotifier& pad() { return container.read(scratchPadProvider.notifier()); }
    const AsyncValue<std::optional<Note>>& state() { return container.read(scratchPadProvider); }
    std::optional<Note> note() {
        const auto* held = state().valuePtr();
        return held ? *held : std::nullopt;
    }
    void fetched() {
        runSync(pad().fetch());
        ASSERT_TRUE(note());
    }
    // An autosave: the edit, then the save.
    std::shared_ptr<test::DrivenTask<bool>> type(const char* line) {
        // The edit has to come first, as save sends the text held at that moment. The returned
        // task is still open if a fault holds the put.
        pad().updateLocal(QString::fromLatin1(line), padText(line));
        return test::start(pad().save());
    }
    std::optional<QString> sentText(qsizetype put) const { return server->puts.at(put).contentDelta(); }
    std::optional<qint64> sentVersion(qsizetype put) const { return server->puts.at(put).expectedVersion(); }

    // The container holds the addresses of this clock and its timers, so time has to be declared
    // before it: members are built in this order and destroyed in reverse.
    test::ManualTime time{DateTime::utc(2026, 3, 9, 12)};
    std::shared_ptr<test::ScratchPadServer> server;
    ProviderContainer container;
};

// Reading the state must not ask the server by itself, hence no get yet after two reads. The held
// get keeps the first load open long enough to see it.
TEST(ScratchPadState, AFreshPadHoldsNoNoteUntilAViewFetchesAndTheFirstFetchShowsLoading) {
    ScratchPadRig rig;
    EXPECT_FALSE(rig.state().isLoading());
    EXPECT_FALSE(rig.note());
    EXPECT_EQ(rig.server->gets, 0);

    rig.server->getFaults = {Fault::hold};
    auto fetching = test::start(rig.pad().fetch());
    EXPECT_TRUE(rig.state().isLoading());
    rig.server->releaseGet();
    ASSERT_TRUE(fetching->done);
    ASSERT_TRUE(rig.note());
    EXPECT_EQ(rig.pad().content(), QStringLiteral("A"));
    EXPECT_EQ(rig.pad().contentDelta(), padText("A"));
}

// The single get in each case is the one made while arranging it; the fetch under test adds none.
// In the last case that get stays held until the rig is destroyed, so a second fetch that waited
// for it could not finish here.
TEST(ScratchPadState, FetchAsksOnlyWhenNothingIsLoadedCleanAndNoLoadRuns) {
    struct Case {
        const char* name;
        std::function<void(ScratchPadRig&)> arrange;
        int expectedGets;
    };
    const std::vector<Case> cases{
        {"after a successful fetch", [](ScratchPadRig& rig) { rig.fetched(); }, 1},
        {"with unsaved edits",
         [](ScratchPadRig& rig) {
             rig.fetched();
             rig.server->updateFaults = {Fault::hold};
             rig.type("B");
         },
         1},
        {"while a fetch runs",
         [](ScratchPadRig& rig) {
             rig.server->getFaults = {Fault::hold};
             (void)test::start(rig.pad().fetch());
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchPadRig rig;
        c.arrange(rig);
        runSync(rig.pad().fetch());
        EXPECT_EQ(rig.server->gets, c.expectedGets);
    }
}

// The failed request counts as a get too, hence 2 at the end. If the error passed for a loaded
// state, the second fetch would ask nothing.
TEST(ScratchPadState, AFailedFirstFetchIsAnErrorAndTheNextFetchLoadsAgain) {
    ScratchPadRig rig;
    rig.server->getFaults = {Fault::network};
    runSync(rig.pad().fetch());
    EXPECT_TRUE(rig.state().hasError());
    EXPECT_FALSE(rig.note());

    rig.server->getFaults = {Fault::hold};
    auto again = test::start(rig.pad().fetch());
    EXPECT_TRUE(rig.state().isLoading());
    rig.server->releaseGet();
    EXPECT_FALSE(rig.state().hasError());
    EXPECT_TRUE(rig.note());
    EXPECT_EQ(rig.server->gets, 2);
}

TEST(ScratchPadState, AnEditWithoutANoteIsNotKeptAndItsSaveFails) {
    ScratchPadRig rig;
    auto saving = rig.type("B");
    ASSERT_TRUE(saving->done);
    EXPECT_FALSE(saving->get());
    EXPECT_FALSE(rig.note());
    EXPECT_TRUE(rig.server->puts.isEmpty());
}

// The whole note is compared, so the version and the other fields have to come from the server's
// answer, not from the local copy. The put carries the loaded version 1 and the answer brings 2.
TEST(ScratchPadState, ASuccessfulSaveTakesTheServersNote) {
    ScratchPadRig rig;
    rig.fetched();
    rig.time.advance(90s);
    auto saving = rig.type("B");
    ASSERT_TRUE(saving->get());
    EXPECT_EQ(rig.note(), rig.server->stored);
    EXPECT_EQ(rig.note()->version(), 2);
    EXPECT_FALSE(rig.pad().isDirty());
    // The body carries the title only when there is one, the text and the version, never the plain text.
    EXPECT_EQ(NoteRepository::updateBody(rig.server->puts.at(0)),
              (Json{{"content_delta", padText("B").toStdString()}, {"expected_version", 1}}));
}

// Clearing is an edit like typing: it has to mark the pad unsaved, or no put would go out. The
// content_delta key must be in the body, while the title, which is not set here, is left out of
// it.
TEST(ScratchPadState, ClearingSendsAnEmptyTextNotAnAbsentOne) {
    ScratchPadRig rig;
    rig.fetched();
    rig.pad().clearLocal();
    EXPECT_EQ(rig.pad().content(), QString());
    ASSERT_TRUE(runSync(rig.pad().save()));
    ASSERT_EQ(rig.server->puts.size(), 1);
    EXPECT_EQ(NoteRepository::updateBody(rig.server->puts.at(0)),
              (Json{{"content_delta", ""}, {"expected_version", 1}}));
}

// The user types while a save runs: the answer must not replace the newer text, whose save then meets the
// server's new version (409, this notifier's own doing), takes that version over and goes out a third time.
TEST(ScratchPadState, TypingDuringASaveKeepsTheNewTextAndSendsItAfterTheTakeOver) {
    ScratchPadRig rig;
    rig.fetched();
    rig.server->updateFaults = {Fault::hold};
    auto saving = rig.type("B");
    rig.pad().updateLocal(QStringLiteral("C"), padText("C"));
    EXPECT_FALSE(test::start(rig.pad().save())->get()) << "one save at a time";
    // This one release runs the whole chain: B is stored as version 2, C goes out expecting 1 and
    // is refused, a second get brings version 2, and C goes out again expecting 2 and becomes
    // version 3.
    rig.server->releaseUpdate();
    ASSERT_TRUE(saving->done);
    EXPECT_TRUE(saving->get());

    ASSERT_EQ(rig.server->puts.size(), 3);
    EXPECT_EQ(rig.sentText(0), padText("B"));
    EXPECT_EQ(rig.sentText(1), padText("C"));
    EXPECT_EQ(rig.sentVersion(1), 1) << "the held note kept the version from before the first save";
    EXPECT_EQ(rig.sentVersion(2), 2) << "the server's version, taken over";
    EXPECT_EQ(rig.server->gets, 2);
    EXPECT_EQ(rig.pad().contentDelta(), padText("C"));
    EXPECT_EQ(rig.note()->version(), 3);
    EXPECT_FALSE(rig.pad().isDirty());
    EXPECT_FALSE(rig.container.read(scratchPadConflictProvider));
}

// No other window has written, so the first three refusals are each answered at once with a get
// and a new put: 1 + 3 puts, and 3 gets on top of the opening one. The fourth refusal ends that
// run, and the save waits for the 5 second timer.
TEST(ScratchPadState, ThreeTakeOversInARowThenATimedRetry) {
    ScratchPadRig rig;
    rig.fetched();
    rig.server->updateFaults = {Fault::conflict, Fault::conflict, Fault::conflict, Fault::conflict};
    auto saving = rig.type("B");
    ASSERT_TRUE(saving->done);
    EXPECT_FALSE(saving->get());
    EXPECT_EQ(rig.server->puts.size(), 4);
    EXPECT_EQ(rig.server->gets, 1 + 3);
    EXPECT_EQ(rig.time.timers.nextDueIn(), std::chrono::milliseconds(5s));

    rig.time.advance(5s);
    EXPECT_EQ(rig.server->puts.size(), 5);
    EXPECT_FALSE(rig.pad().isDirty());
    EXPECT_EQ(rig.server->stored.contentDelta(), padText("B"));
}

TEST(ScratchPadState, AFailedSaveIsRetriedThreeTimesUntilASuccessResetsTheCount) {
    ScratchPadRig rig;
    rig.fetched();
    // Six faults are more than get used: the save of B takes one, its three retries three and the
    // save of C one. The last is cleared so that D can succeed.
    rig.server->updateFaults.assign(6, Fault::network);
    EXPECT_FALSE(rig.type("B")->get());
    for (int retry = 1; retry <= ScratchPadNotifier::maxRetries; ++retry) {
        rig.time.advance(5s);
        EXPECT_EQ(rig.server->puts.size(), 1 + retry);
    }
    EXPECT_EQ(rig.time.timers.activeCount(), 0u) << "no fourth timed retry";
    rig.time.advance(1min);
    EXPECT_EQ(rig.server->puts.size(), 4);

    // Only the next edit saves again, and without a timer while the count stands.
    EXPECT_FALSE(rig.type("C")->get());
    EXPECT_EQ(rig.time.timers.activeCount(), 0u);
    rig.server->updateFaults.clear();
    EXPECT_TRUE(rig.type("D")->get());
    rig.server->updateFaults = {Fault::network};
    EXPECT_FALSE(rig.type("E")->get());
    EXPECT_EQ(rig.time.timers.activeCount(), 1u) << "the success reset the count";
}

// Once the put is queued the text stays, the unsaved mark goes and no timer is set. Were the pad
// still unsaved, a retry would send the same text twice.
TEST(ScratchPadState, ASaveQueuedOfflineCountsAsSavedAndIsNotSentAgain) {
    ScratchPadRig rig;
    rig.fetched();
    rig.server->updateFaults = {Fault::queued};
    EXPECT_TRUE(rig.type("B")->get());
    EXPECT_FALSE(rig.pad().isDirty());
    EXPECT_EQ(rig.pad().content(), QStringLiteral("B"));
    rig.time.advance(1min);
    EXPECT_EQ(rig.server->puts.size(), 1);
    EXPECT_EQ(rig.time.timers.activeCount(), 0u);
}

TEST(ScratchPadState, RefetchOnFocusTakesAnotherWindowsTextOnlyWhileClean) {
    ScratchPadRig rig;
    runSync(rig.pad().refetchIfClean()); // nothing loaded yet: a plain fetch
    ASSERT_TRUE(rig.note());

    rig.server->saveElsewhere(padText("from the other window"));
    runSync(rig.pad().refetchIfClean());
    EXPECT_EQ(rig.pad().contentDelta(), padText("from the other window"));
    EXPECT_EQ(rig.note()->version(), 2);

    // The held put keeps "mine" unsaved while the other window writes. The unchanged number of
    // gets shows that the refetch did not ask at all, rather than asking and dropping the answer.
    rig.server->updateFaults = {Fault::hold};
    rig.type("mine");
    rig.server->saveElsewhere(padText("theirs"));
    const int gets = rig.server->gets;
    runSync(rig.pad().refetchIfClean());
    EXPECT_EQ(rig.server->gets, gets) << "unsaved typing is never replaced";
    EXPECT_EQ(rig.pad().content(), QStringLiteral("mine"));
}

// Two windows, each with its own container, over one server note.
struct TwoScratchPadWindows {
    // Leaves the server at version 2 with the pop-out's text while main still holds version 1 and
    // "A", without edits. The next save from main is therefore refused.
    TwoScratchPadWindows() {
        main.fetched();
        popOut.fetched();
        EXPECT_TRUE(popOut.type("written in the pop-out")->get());
    }
    std::shared_ptr<test::ScratchPadServer> server = scratchPadServerHolding("A");
    ScratchPadRig main{server};
    ScratchPadRig popOut{server};
};

TEST(ScratchPadConflicts, AnotherWindowsSaveStopsSavingUntilTheUserChooses) {
    TwoScratchPadWindows windows;
    ScratchPadRig& main = windows.main;
    // This put expects version 1 and meets 2. The text found there is not this window's own, so
    // the version is not taken over, and the save ends with false instead of staying open until
    // the user answers.
    auto saving = main.type("written in the main window");
    ASSERT_TRUE(saving->done);
    EXPECT_FALSE(saving->get());
    const std::optional<ScratchPadConflict> conflict = main.container.read(scratchPadConflictProvider);
    ASSERT_TRUE(conflict);
    EXPECT_EQ(conflict->server.contentDelta(), padText("written in the pop-out"));
    EXPECT_EQ(main.pad().content(), QStringLiteral("written in the main window"));
    EXPECT_EQ(windows.server->stored.contentDelta(), padText("written in the pop-out")) << "nothing overwritten";

    // While the question waits: no save, no retry.
    const qsizetype puts = windows.server->puts.size();
    EXPECT_FALSE(main.type("still typing")->get());
    main.time.advance(1min);
    EXPECT_EQ(windows.server->puts.size(), puts);
}

// Resolving sends the put itself and returns its result. That put has to carry the server's
// version, as the one main held would be refused again.
TEST(ScratchPadConflicts, KeepMineSendsTheLocalTextOverTheServersVersion) {
    TwoScratchPadWindows windows;
    ScratchPadRig& main = windows.main;
    main.type("written in the main window");
    ASSERT_TRUE(main.container.read(scratchPadConflictProvider));
    EXPECT_TRUE(runSync(main.pad().resolveConflictKeepMine()));
    EXPECT_FALSE(main.container.read(scratchPadConflictProvider));
    EXPECT_EQ(windows.server->stored.contentDelta(), padText("written in the main window"));
    EXPECT_EQ(main.note(), windows.server->stored);
    EXPECT_FALSE(main.pad().isDirty());
}

TEST(ScratchPadConflicts, TakeTheirsReplacesTheLocalTextAndSendsNothing) {
    TwoScratchPadWindows windows;
    ScratchPadRig& main = windows.main;
    // A failed save left a timed retry behind before the conflict came.
    windows.server->updateFaults = {Fault::network};
    main.type("first");
    main.type("written in the main window");
    ASSERT_TRUE(main.container.read(scratchPadConflictProvider));
    const qsizetype puts = windows.server->puts.size();
    main.pad().resolveConflictTakeTheirs();
    EXPECT_FALSE(main.container.read(scratchPadConflictProvider));
    EXPECT_EQ(main.note(), windows.server->stored);
    EXPECT_FALSE(main.pad().isDirty());
    main.time.advance(1min); // the retry finds nothing unsaved
    EXPECT_EQ(windows.server->puts.size(), puts);
}

TEST(ScratchPadState, ASaveOfTheSignedOutUserDoesNotReachTheNextOne) {
    ScratchPadRig rig;
    rig.fetched();
    rig.server->updateFaults = {Fault::hold};
    auto saving = rig.type("B");
    // Drops the notifier while its save is still open; the next read builds a new pad. The late
    // answer has to let the old task finish but may not write into the new state.
    rig.container.invalidate(scratchPadProvider);
    EXPECT_FALSE(rig.note()) << "a fresh pad";
    rig.server->releaseUpdate();
    ASSERT_TRUE(saving->done);
    EXPECT_FALSE(rig.note());
    EXPECT_FALSE(rig.state().isLoading());
}

} // namespace
} // namespace korvella
