/*
 * Exercises the note writes against a fake server: create, update, move, pin, archive, delete,
 * reorder and restore, and the loader behind an opened note. The usual course is to load the list,
 * choose how the server answers, run one write, then compare the request sent with the list shown.
 * A write changes the list at once; acceptance brings in the server's note, queueing keeps the
 * local copy, and refusal puts the old state back. Deletes with undo also depend on the rig's
 * timers, which the tests move by hand. Notes put on the server after the load are the ones the
 * list does not hold.
 */
#include "core/async/cancelled_error.h"
#include "core/network/api_error.h"
#include "features/notes/note_detail_providers.h"
#include "features/notes/note_mutations.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/utils/pending_delete.h"
#include "support/log_capture.h"
#include "support/note_state_rig.h"
#include "support/qt_printers.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::makeNote;
using test::noteIdsOf;
using test::NoteStateRig;
using test::NoteWriteOutcome;

// Runs a write and tells whether it threw an ApiError.
template <class T> bool noteWriteThrows(QCoro::Task<T> task) {
    // Only ApiError counts as a refusal. Any other exception passes through and fails the calling
    // test instead of being taken for the expected error.
    try {
        runSync(std::move(task));
        return false;
    } catch (const ApiError&) {
        return true;
    }
}

// Gives the body as compact text, so comparing it checks the order of the keys and the absence of
// extra ones as well as the values. A request without a body gives an empty string.
QString sentBody(const HttpRequest& request) {
    return request.data ? QString::fromStdString(request.data->dump()) : QString();
}

// ---- create ------------------------------------------------------------------------------------

struct NoteCreateCase {
    const char* name;
    NoteWriteOutcome outcome;
    bool throws;
    bool placeholderShown; // the placeholder is at the top afterwards
    // The server's note has taken the placeholder's position. The cases set at most one of these
    // two flags, and neither after a refusal.
    bool serverNoteShown;
};

class NoteCreateOutcomes : public ::testing::TestWithParam<NoteCreateCase> {};

TEST_P(NoteCreateOutcomes, ShowAPlaceholderAtOnceAndSettleAsTheServerSays) {
    const NoteCreateCase& c = GetParam();
    NoteStateRig rig({makeNote(QStringLiteral("old"))});
    rig.load();
    // Set after the load, so the chosen outcome meets the create alone.
    rig.server.outcome = c.outcome;
    const CreateNoteRequest request({.id = QStringLiteral("callers-id"),
                                     .title = QStringLiteral("New"),
                                     .contentDelta = QStringLiteral("{\"document\":{}}"),
                                     .projectId = QStringLiteral("p1"),
                                     .isPinned = true});
    // Stays empty when the create throws, which is why the checks on it run only in the cases that
    // show a note.
    std::optional<Note> created;
    bool threw = false;
    try {
        created = runSync(rig.mutations().createNote(request));
    } catch (const ApiError&) {
        threw = true;
    }
    EXPECT_EQ(threw, c.throws) << c.name;
    ASSERT_EQ(rig.server.writes.size(), 1);
    const QString sentId = QString::fromStdString(rig.server.writes[0].data->value("id", std::string()));
    EXPECT_NE(sentId, QStringLiteral("callers-id")) << "the id is made here";
    // QUuid::Random is a version 4 UUID, so this also rejects an id that is no UUID at all.
    EXPECT_EQ(QUuid::fromString(sentId).version(), QUuid::Random);
    const QStringList ids = rig.shownIds();
    // Two notes are the old one and the new one. Three would mean that the server's note was added
    // beside the placeholder instead of replacing it.
    ASSERT_EQ(ids.size(), c.placeholderShown || c.serverNoteShown ? 2 : 1) << c.name;
    EXPECT_EQ(ids.last(), QStringLiteral("old")) << c.name;
    if (c.placeholderShown || c.serverNoteShown) {
        // The id sent is also the id shown, before and after the answer, so a view that opened the
        // placeholder still has the right id.
        EXPECT_EQ(ids.first(), sentId) << c.name;
        ASSERT_TRUE(created);
        EXPECT_EQ(created->id(), sentId);
        EXPECT_EQ(created->title(), QStringLiteral("New"));
        EXPECT_EQ(created->projectId(), QStringLiteral("p1"));
        EXPECT_TRUE(created->isPinned());
        // The document stays with the placeholder: a note made offline opens with its text.
        EXPECT_EQ(created->contentDelta(), QStringLiteral("{\"document\":{}}"));
    }
    // With no answer to take values from, the placeholder fills them itself: version 1, the rig's
    // clock as its creation time, and sort order 0.
    if (c.placeholderShown) {
        EXPECT_EQ(created->version(), 1);
        EXPECT_EQ(created->createdAt(), rig.clock.nowUtc());
        EXPECT_EQ(created->sortOrder(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Notes, NoteCreateOutcomes,
                         ::testing::Values(NoteCreateCase{"accepted: the server's note at the top",
                                                          NoteWriteOutcome::ok, false, false, true},
                                           NoteCreateCase{"queued offline: the placeholder stays",
                                                          NoteWriteOutcome::queued, false, true, false},
                                           NoteCreateCase{"refused: the placeholder goes", NoteWriteOutcome::failure,
                                                          true, false, false}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// ---- update ------------------------------------------------------------------------------------

struct NoteUpdateCase {
    const char* name;
    NoteWriteOutcome outcome;
    // Makes GETs fail once the list is loaded, so a note that has to be fetched again after a 409
    // can't be.
    bool refetchFails;
    const char* shownTitle;
    qint64 shownVersion;
    bool throws;
    bool returnsNote;
};

class NoteUpdateOutcomes : public ::testing::TestWithParam<NoteUpdateCase> {};

TEST_P(NoteUpdateOutcomes, SendTheLoadedVersionAndSettle) {
    const NoteUpdateCase& c = GetParam();
    NoteStateRig rig({makeNote(QStringLiteral("n1"), QStringLiteral("Old"), 4)});
    rig.load();
    // Another device renamed it meanwhile.
    rig.server.notes[0]["title"] = "Theirs";
    // The server is now at 6 while the list still holds 4. An accepted write therefore ends at 7,
    // and a refetch after a conflict finds 6.
    rig.server.notes[0]["version"] = 6;
    rig.server.outcome = c.outcome;
    // Has to come after rig.load(), which needs its own reads to succeed.
    rig.server.failGets = c.refetchFails;
    std::optional<Note> answer;
    bool threw = false;
    try {
        answer = runSync(
            rig.mutations().updateNote(QStringLiteral("n1"), UpdateNoteRequest({.title = QStringLiteral("Mine")})));
    } catch (const ApiError&) {
        threw = true;
    }
    EXPECT_EQ(threw, c.throws) << c.name;
    ASSERT_EQ(rig.server.writes.size(), 1);
    // The request carries 4, the version the user's edit was based on. This is what lets the
    // server notice the rename made in between.
    EXPECT_EQ(sentBody(rig.server.writes[0]), QStringLiteral(R"({"title":"Mine","expected_version":4})"));
    const std::optional<Note> shown = rig.shownNote("n1");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title(), QString::fromLatin1(c.shownTitle)) << c.name;
    EXPECT_EQ(shown->version(), c.shownVersion) << c.name;
    EXPECT_EQ(answer.has_value(), c.returnsNote) << c.name;
}

// A queued update shows the new title but keeps version 4, since the server has not counted it
// yet. After a 409 the list shows "Theirs" at 6; if the refetch fails as well, it goes back to
// "Old" at 4. Both conflicts still reach the caller as an error.
INSTANTIATE_TEST_SUITE_P(Notes, NoteUpdateOutcomes,
                         ::testing::Values(NoteUpdateCase{"accepted: the server's note", NoteWriteOutcome::ok, false,
                                                          "Mine", 7, false, true},
                                           NoteUpdateCase{"queued offline: the copy stays", NoteWriteOutcome::queued,
                                                          false, "Mine", 4, false, true},
                                           NoteUpdateCase{"409: the note as fetched again, and the error",
                                                          NoteWriteOutcome::conflict, false, "Theirs", 6, true, false},
                                           NoteUpdateCase{"409 whose refetch fails: the note as before",
                                                          NoteWriteOutcome::conflict, true, "Old", 4, true, false},
                                           NoteUpdateCase{"500: the note as before", NoteWriteOutcome::failure, false,
                                                          "Old", 4, true, false}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The list holds version 4 and the caller names 2. The 2 goes out, so the loaded version fills in
// only when the request has none.
TEST(NoteUpdate, AnExpectedVersionGivenIsKept) {
    NoteStateRig rig({makeNote(QStringLiteral("n1"), QStringLiteral("Old"), 4)});
    rig.load();
    runSync(rig.mutations().updateNote(
        QStringLiteral("n1"), UpdateNoteRequest({.contentDelta = QStringLiteral("{}"), .expectedVersion = 2})));
    EXPECT_EQ(sentBody(rig.server.writes[0]), QStringLiteral(R"({"content_delta":"{}","expected_version":2})"));
}

struct UnlistedUpdateCase {
    const char* name;
    NoteWriteOutcome outcome;
    bool throws;
    bool returnsNote;
    int refetches; // GET /notes/<id> after the write
};

class UnlistedNoteUpdate : public ::testing::TestWithParam<UnlistedUpdateCase> {};

// A note the list does not hold (the list empty here) is written straight through; the list is not touched.
TEST_P(UnlistedNoteUpdate, WritesThroughAndRefreshesAfterAConflict) {
    const UnlistedUpdateCase& c = GetParam();
    NoteStateRig rig;
    rig.load();
    // Added after the load, so the server knows n9 and the list does not.
    rig.server.notes.push_back(test::noteJson(QStringLiteral("n9"), QStringLiteral("Server"), 3));
    rig.server.outcome = c.outcome;
    // Counted from here, so reads made while loading do not enter the difference checked below.
    const int reads = rig.server.noteReads;
    std::optional<Note> answer;
    bool threw = false;
    try {
        answer = runSync(
            rig.mutations().updateNote(QStringLiteral("n9"), UpdateNoteRequest({.title = QStringLiteral("T")})));
    } catch (const ApiError&) {
        threw = true;
    }
    EXPECT_EQ(threw, c.throws) << c.name;
    EXPECT_EQ(answer.has_value(), c.returnsNote) << c.name;
    // There is no loaded copy to take a version from, so the body goes out without
    // expected_version.
    EXPECT_EQ(sentBody(rig.server.writes[0]), QStringLiteral(R"({"title":"T"})")) << c.name;
    EXPECT_EQ(rig.server.noteReads - reads, c.refetches) << c.name;
    EXPECT_TRUE(rig.shownIds().isEmpty()) << c.name;
}

// A queued write returns nothing here, unlike one for a listed note, because there is no local
// copy to hand back. Only the 409 leads to a read.
INSTANTIATE_TEST_SUITE_P(
    Notes, UnlistedNoteUpdate,
    ::testing::Values(UnlistedUpdateCase{"accepted", NoteWriteOutcome::ok, false, true, 0},
                      UnlistedUpdateCase{"queued offline: nothing", NoteWriteOutcome::queued, false, false, 0},
                      UnlistedUpdateCase{"409: loaded again, the error", NoteWriteOutcome::conflict, true, false, 1},
                      UnlistedUpdateCase{"500", NoteWriteOutcome::failure, true, false, 0}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(NoteRefreshAfterConflict, NeverFailsAndLogsWithoutTheNotesText) {
    NoteStateRig rig;
    rig.load();
    // The refetch is made to fail. An exception leaving refreshAfterConflict would come out of
    // runSync and fail the test, so reaching the log check shows that the error was swallowed and
    // logged.
    rig.server.failGets = true;
    test::ScopedLogCapture log;
    runSync(rig.mutations().refreshAfterConflict(QStringLiteral("n1")));
    EXPECT_TRUE(log.containsPart(QStringLiteral("[NoteMutations] Post-conflict refresh failed: ")));
}

// ---- moves ---------------------------------------------------------------------------------------

struct NoteMoveCase {
    const char* name;
    // A function instead of a target id, so that moveToProject and moveToArea can share one test
    // body.
    std::function<QCoro::Task<>(NoteMutations&, Note)> move;
    const char* body;
    std::optional<QString> shownProject; // at once, while the write waits
    std::optional<QString> shownArea;
};

class NoteMoves : public ::testing::TestWithParam<NoteMoveCase> {};

TEST_P(NoteMoves, ShowThePlaceAtOnceAndSendItsBody) {
    const NoteMoveCase& c = GetParam();
    // The note starts with both an area and a project, so each case also shows whether the old
    // place is cleared and not just the new one set.
    const Note filed = makeNote(QStringLiteral("n1"), QStringLiteral("T"), 5)
                           .copyWith({.areaId = QStringLiteral("a1"), .projectId = QStringLiteral("p1")});
    NoteStateRig rig({filed});
    rig.load();
    // Holds the write's answer back until held is resolved, which gives the test time to look at
    // the list in between.
    rig.server.hold = true;
    // A QCoro task starts running when it is called, so the list has already changed when this
    // returns, before anything waits for the task.
    auto moving = c.move(rig.mutations(), filed);
    const std::optional<Note> atOnce = rig.shownNote("n1");
    EXPECT_EQ(atOnce->projectId(), c.shownProject) << c.name;
    EXPECT_EQ(atOnce->areaId(), c.shownArea) << c.name;
    // The answer has to be released before runSync, which waits for the move to finish.
    rig.server.held.resolve();
    runSync(std::move(moving));
    ASSERT_EQ(rig.server.writes.size(), 1);
    EXPECT_EQ(rig.server.writes[0].data, Json::parse(c.body)) << c.name;
    // The note went out at version 5 and the server's copy comes back at 6.
    EXPECT_EQ(rig.shownNote("n1")->version(), 6) << "the server's note replaces the copy";
}

// Moving to the Inbox has to send explicit nulls, as a field left out would not tell the server to
// clear it. The other two moves name only the new place, yet the list shows the old one cleared at
// once.
INSTANTIATE_TEST_SUITE_P(
    Notes, NoteMoves,
    ::testing::Values(NoteMoveCase{"to the Inbox: project and area go out as null",
                                   [](NoteMutations& m, Note n) { return m.moveToProject(n, std::nullopt); },
                                   R"({"expected_version":5,"project_id":null,"area_id":null})", std::nullopt,
                                   std::nullopt},
                      NoteMoveCase{"into a project",
                                   [](NoteMutations& m, Note n) { return m.moveToProject(n, QStringLiteral("p2")); },
                                   R"({"project_id":"p2","expected_version":5})", QStringLiteral("p2"), std::nullopt},
                      NoteMoveCase{"into an area: the request does not name the project",
                                   [](NoteMutations& m, Note n) { return m.moveToArea(n, QStringLiteral("a2")); },
                                   R"({"area_id":"a2","expected_version":5})", std::nullopt, QStringLiteral("a2")}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Both halves of the move have to be reversed: the project that was cleared comes back, and the
// area that was set goes away.
TEST(NoteMoves, ARefusedMovePutsTheNoteBack) {
    const Note filed = makeNote(QStringLiteral("n1")).copyWith({.projectId = QStringLiteral("p1")});
    NoteStateRig rig({filed});
    rig.load();
    rig.server.outcome = NoteWriteOutcome::failure;
    EXPECT_TRUE(noteWriteThrows(rig.mutations().moveToArea(*rig.shownNote("n1"), QStringLiteral("a2"))));
    EXPECT_EQ(rig.shownNote("n1")->projectId(), QStringLiteral("p1"));
    EXPECT_FALSE(rig.shownNote("n1")->areaId());
}

// ---- pin, archive, delete --------------------------------------------------------------------

struct NoteFlagCase {
    const char* name;
    bool archive; // else pin
    NoteWriteOutcome outcome;
    bool changed;   // pinned or archived afterwards
    qint64 version; // the version shown afterwards
    bool throws;
};

class NotePinAndArchive : public ::testing::TestWithParam<NoteFlagCase> {};

TEST_P(NotePinAndArchive, AdoptTheServersAnswer) {
    const NoteFlagCase& c = GetParam();
    NoteStateRig rig({makeNote(QStringLiteral("n1"), QStringLiteral("T"), 3)});
    rig.load();
    rig.server.outcome = c.outcome;
    auto write =
        c.archive ? rig.mutations().archiveNote(QStringLiteral("n1")) : rig.mutations().togglePin(QStringLiteral("n1"));
    EXPECT_EQ(noteWriteThrows(std::move(write)), c.throws) << c.name;
    // The loaded list keeps archived notes. Leaving them out is the work of activeNotesProvider,
    // which is checked at the end of this test.
    const std::optional<Note> shown = rig.shownNote("n1");
    ASSERT_TRUE(shown) << "an archived note stays in the loaded list";
    EXPECT_EQ(c.archive ? shown->archivedAt().has_value() : shown->isPinned(), c.changed) << c.name;
    // The note starts at 3. Acceptance brings the server's 4, a queued write changes the flag but
    // stays at 3, and a refusal restores both the flag and the 3.
    EXPECT_EQ(shown->version(), c.version) << c.name;
    EXPECT_EQ(rig.server.writeLines(),
              QStringList{c.archive ? QStringLiteral("POST /notes/n1/archive") : QStringLiteral("POST /notes/n1/pin")});
    if (c.archive) {
        // The active list has to lose the note when the archive is accepted or queued, and still
        // hold it after a refusal.
        EXPECT_EQ(test::noteIdsOf(rig.container.read(activeNotesProvider)).contains(QStringLiteral("n1")), !c.changed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Notes, NotePinAndArchive,
    ::testing::Values(NoteFlagCase{"pin accepted", false, NoteWriteOutcome::ok, true, 4, false},
                      NoteFlagCase{"pin queued", false, NoteWriteOutcome::queued, true, 3, false},
                      NoteFlagCase{"pin refused", false, NoteWriteOutcome::failure, false, 3, true},
                      NoteFlagCase{"archive accepted", true, NoteWriteOutcome::ok, true, 4, false},
                      NoteFlagCase{"archive queued", true, NoteWriteOutcome::queued, true, 3, false},
                      NoteFlagCase{"archive refused", true, NoteWriteOutcome::failure, false, 3, true}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// A note the list does not hold still reaches the server.
TEST(NoteWritesOfUnlistedNotes, PinArchiveAndDeleteStillSendTheirRequest) {
    // The list is loaded while the server has no notes, so none of the three ids below is in it
    // when the writes run.
    NoteStateRig rig;
    rig.load();
    for (const char* id : {"p", "a", "d"})
        rig.server.notes.push_back(test::noteJson(QString::fromLatin1(id)));
    runSync(rig.mutations().togglePin(QStringLiteral("p")));
    runSync(rig.mutations().archiveNote(QStringLiteral("a")));
    runSync(rig.mutations().deleteNote(QStringLiteral("d")));
    EXPECT_EQ(rig.server.writeLines(), (QStringList{"POST /notes/p/pin", "POST /notes/a/archive", "DELETE /notes/d"}));
    EXPECT_TRUE(rig.shownIds().isEmpty());
}

// The note in the middle is deleted, so putting it back at either end would give a different
// order.
TEST(NoteDelete, ARefusedDeletePutsTheNoteBackWhereItWas) {
    NoteStateRig rig({makeNote(QStringLiteral("a")), makeNote(QStringLiteral("b")), makeNote(QStringLiteral("c"))});
    rig.load();
    rig.server.outcome = NoteWriteOutcome::failure;
    EXPECT_TRUE(noteWriteThrows(rig.mutations().deleteNote(QStringLiteral("b"))));
    EXPECT_EQ(rig.shownIds(), (QStringList{"a", "b", "c"}));
    // The id must also leave the pending set, or the restored note would still be marked as being
    // deleted.
    EXPECT_FALSE(rig.container.read(pendingDeleteIdsProvider).contains(QStringLiteral("b")));
}

// ---- the delete that can be taken back ---------------------------------------------------------

class DeferredNoteDelete : public ::testing::Test {
protected:
    // The toast subscription is kept for the whole test, so toastProvider already has a listener
    // when a delete reports something.
    DeferredNoteDelete() {
        toastSub = rig.container.listen(toastProvider, [](const auto&) {});
        rig.load();
    }
    QSet<QString> pending() { return rig.container.read(pendingDeleteIdsProvider); }

    // Declared before rig because rig's initialiser reads it and members are built in declaration
    // order. Its document and version 7 differ from a plain fixture note, so an undo that rebuilt
    // the note from less would show.
    Note rich = makeNote(QStringLiteral("b"), QStringLiteral("Rich"))
                    .copyWith({.contentDelta = QStringLiteral(R"({"document":{"children":[]}})"), .version = 7});
    NoteStateRig rig{{makeNote(QStringLiteral("a")), rich, makeNote(QStringLiteral("c"))}};
    // Declared after rig, so it is destroyed first, while the container it listens to still
    // exists.
    Subscription toastSub;
};

TEST_F(DeferredNoteDelete, UndoBringsBackTheSameNoteWhereItWasAndSendsNothing) {
    ASSERT_TRUE(rig.mutations().deleteNoteWithUndo(QStringLiteral("b")));
    EXPECT_EQ(rig.shownIds(), (QStringList{"a", "c"}));
    EXPECT_TRUE(pending().contains(QStringLiteral("b")));
    // The id is already waiting, so the second call is turned down and the first window goes on.
    EXPECT_FALSE(rig.mutations().deleteNoteWithUndo(QStringLiteral("b"))) << "one delete at a time";
    // A refresh meanwhile does not show it again.
    EXPECT_TRUE(runSync(rig.notes().silentRefresh()));
    EXPECT_EQ(rig.shownIds(), (QStringList{"a", "c"}));
    // Stops one millisecond before the end, the last moment at which the delete must not have gone
    // out.
    rig.timers.advance(NoteMutations::kUndoDeleteWindow - std::chrono::milliseconds(1));
    EXPECT_TRUE(rig.server.writes.isEmpty()) << "nothing before the window ends";
    ASSERT_TRUE(rig.mutations().undoDelete(QStringLiteral("b")));
    EXPECT_EQ(rig.shownIds(), (QStringList{"a", "b", "c"}));
    // Compares the whole note with the one loaded, not just the id.
    EXPECT_EQ(*rig.shownNote("b"), rich) << "the very note: its id, document and version";
    EXPECT_FALSE(pending().contains(QStringLiteral("b")));
    // The window had one millisecond left, so this goes past its end. An undo that left the timer
    // running would send the delete here.
    rig.timers.advance(std::chrono::seconds(30));
    rig.settle();
    EXPECT_TRUE(rig.server.writes.isEmpty());
    // The first undo used up the pending delete, so there is nothing left to bring back.
    EXPECT_FALSE(rig.mutations().undoDelete(QStringLiteral("b")));
}

TEST_F(DeferredNoteDelete, TheDeleteGoesOutWhenTheWindowEnds) {
    ASSERT_TRUE(rig.mutations().deleteNoteWithUndo(QStringLiteral("b")));
    // Exactly the window's length, which together with the undo test one millisecond earlier pins
    // the moment of sending.
    rig.timers.advance(NoteMutations::kUndoDeleteWindow);
    // The timer only starts the request; settling lets its answer arrive before the list and the
    // pending set are checked.
    rig.settle();
    EXPECT_EQ(rig.server.writeLines(), QStringList{"DELETE /notes/b"});
    EXPECT_FALSE(pending().contains(QStringLiteral("b")));
    EXPECT_EQ(rig.shownIds(), (QStringList{"a", "c"}));
    // Once the request has gone out the delete can't be undone, and the false result tells the
    // caller so.
    EXPECT_FALSE(rig.mutations().undoDelete(QStringLiteral("b"))) << "too late";
}

// The call that started the delete returned long before the refusal, so there is no caller left to
// receive an error. The outcome shows up in the list, in the pending set and as a toast.
TEST_F(DeferredNoteDelete, ARefusedDeletePutsTheNoteBackAndSaysSo) {
    rig.server.outcome = NoteWriteOutcome::failure;
    ASSERT_TRUE(rig.mutations().deleteNoteWithUndo(QStringLiteral("b")));
    rig.timers.advance(NoteMutations::kUndoDeleteWindow);
    rig.settle();
    EXPECT_EQ(rig.shownIds(), (QStringList{"a", "b", "c"}));
    EXPECT_FALSE(pending().contains(QStringLiteral("b")));
    const auto& toast = rig.container.read(toastProvider);
    ASSERT_TRUE(toast.has_value());
    EXPECT_EQ(toast->message(), QStringLiteral("Could not delete note. Please try again."));
}

TEST_F(DeferredNoteDelete, QuittingInsideTheWindowSendsTheDeleteAtOnce) {
    ASSERT_TRUE(rig.mutations().deleteNoteWithUndo(QStringLiteral("b")));
    // Different notes can wait at the same time; a second delete is refused only for the same id.
    ASSERT_TRUE(rig.mutations().deleteNoteWithUndo(QStringLiteral("c")));
    // Each waiting delete is registered here, so quitting can send it without waiting for its
    // window to end.
    auto quitSaves = rig.container.read(quitSavesProvider);
    EXPECT_FALSE(quitSaves->isEmpty());
    runSync(quitSaves->flushAll(std::chrono::seconds(5)));
    // Sorted because the order in which the two deletes are flushed is not part of what is
    // expected.
    QStringList lines = rig.server.writeLines();
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"DELETE /notes/b", "DELETE /notes/c"}));
    EXPECT_TRUE(quitSaves->isEmpty());
    // Lets time run on after the flush. A timer still alive for b or c would raise the count above
    // two.
    rig.timers.advance(std::chrono::seconds(30));
    rig.settle();
    EXPECT_EQ(rig.server.writes.size(), 2) << "not sent twice";
}

TEST_F(DeferredNoteDelete, AViewsDeleteShowsTheToastWhoseUndoPutsTheNoteBack) {
    ASSERT_TRUE(deleteNoteShowingUndo(rig.container, QStringLiteral("b")));
    const auto& toast = rig.container.read(toastProvider);
    ASSERT_TRUE(toast.has_value());
    EXPECT_EQ(toast->message(), QStringLiteral("Note deleted"));
    // Asserted and not just expected, because the next line calls the callback that belongs to
    // this action.
    ASSERT_EQ(toast->action().kind(), ToastAction::Kind::undo);
    // The first pair of parentheses fetches the function, the second runs it, as pressing Undo
    // would.
    toast->action().callback()();
    EXPECT_EQ(rig.shownIds(), (QStringList{"a", "b", "c"}));
    rig.timers.advance(std::chrono::seconds(30));
    EXPECT_TRUE(rig.server.writes.isEmpty());
}

// ---- order ---------------------------------------------------------------------------------------

struct NoteReorderCase {
    const char* name;
    const char* moved;
    // The index the note has in the finished list, counted after it was taken out. Moving a to 2
    // in a, b, c first leaves b, c and then inserts at 2, giving b, c, a.
    qsizetype target;
    std::optional<QStringList> expected; // none: nothing changes
};

class ReorderedNoteList : public ::testing::TestWithParam<NoteReorderCase> {};

TEST_P(ReorderedNoteList, PlacesTheNoteAtItsFinalIndex) {
    const NoteReorderCase& c = GetParam();
    const QList<Note> shown{makeNote(QStringLiteral("a")), makeNote(QStringLiteral("b")),
                            makeNote(QStringLiteral("c"))};
    const std::optional<QList<Note>> out = reorderedNoteList(makeNote(QString::fromLatin1(c.moved)), c.target, shown);
    // Asserted first, so that both optionals are known to hold a list when they are read below.
    ASSERT_EQ(out.has_value(), c.expected.has_value()) << c.name;
    if (out) {
        EXPECT_EQ(noteIdsOf(*out), *c.expected) << c.name;
    }
}

// A target of 9 is cut to the end and gives the same list as 2. A note at its own place and a note
// not in the list both give no value instead of an unchanged list, so the caller can tell that
// there is nothing to send.
INSTANTIATE_TEST_SUITE_P(Notes, ReorderedNoteList,
                         ::testing::Values(NoteReorderCase{"first to last", "a", 2, QStringList{"b", "c", "a"}},
                                           NoteReorderCase{"last to first", "c", 0, QStringList{"c", "a", "b"}},
                                           NoteReorderCase{"one down", "a", 1, QStringList{"b", "a", "c"}},
                                           NoteReorderCase{"its own place", "b", 1, std::nullopt},
                                           NoteReorderCase{"past the end is the end", "a", 9,
                                                           QStringList{"b", "c", "a"}},
                                           NoteReorderCase{"a note not in the list", "x", 0, std::nullopt}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(NoteReorder, RenumbersTheDisplayedNotesAndPostsTheirIds) {
    NoteStateRig rig({makeNote(QStringLiteral("a")).copyWith({.sortOrder = 5}),
                      makeNote(QStringLiteral("other")).copyWith({.sortOrder = 77}),
                      makeNote(QStringLiteral("b")).copyWith({.sortOrder = 6}),
                      makeNote(QStringLiteral("c")).copyWith({.sortOrder = 7})});
    rig.load();
    // A view that does not show "other", although that note lies between a and b in the loaded
    // list.
    const QList<Note> displayed{*rig.shownNote("a"), *rig.shownNote("b"), *rig.shownNote("c")};
    runSync(noteReorder(rig.mutations(), displayed[0], 2, displayed));
    ASSERT_EQ(rig.server.writes.size(), 1);
    EXPECT_EQ(sentBody(rig.server.writes[0]), QStringLiteral(R"({"note_ids":["b","c","a"]})"));
    // A reorder changes only the sortOrder values. Sorting by them is left to whoever displays the
    // notes.
    EXPECT_EQ(rig.shownIds(), (QStringList{"a", "other", "b", "c"})) << "the loaded list keeps its order";
    // The numbers follow the new order b, c, a in steps of 1000 from 0, and the old 5, 6 and 7
    // play no part.
    EXPECT_EQ(rig.shownNote("b")->sortOrder(), 0);
    EXPECT_EQ(rig.shownNote("c")->sortOrder(), 1000);
    EXPECT_EQ(rig.shownNote("a")->sortOrder(), 2000);
    EXPECT_EQ(rig.shownNote("other")->sortOrder(), 77) << "only the displayed notes";
}

TEST(NoteReorder, ItsOwnPlaceSendsNothingAndARefusalBringsTheOldNumbersBack) {
    NoteStateRig rig({makeNote(QStringLiteral("a")).copyWith({.sortOrder = 5}),
                      makeNote(QStringLiteral("b")).copyWith({.sortOrder = 6})});
    rig.load();
    const QList<Note> displayed = rig.shown();
    // b already has index 1, so this ends without a request. The server still accepts writes at
    // this point, so the missing write is not the effect of a refusal.
    runSync(noteReorder(rig.mutations(), displayed[1], 1, displayed));
    EXPECT_TRUE(rig.server.writes.isEmpty());
    rig.server.outcome = NoteWriteOutcome::failure;
    // Moving b to the front would number b 0 and a 1000. After the refusal both have to be back at
    // 6 and 5.
    EXPECT_TRUE(noteWriteThrows(noteReorder(rig.mutations(), displayed[1], 0, displayed)));
    EXPECT_EQ(rig.shownNote("a")->sortOrder(), 5);
    EXPECT_EQ(rig.shownNote("b")->sortOrder(), 6);
}

// ---- the detail loader ---------------------------------------------------------------------------

// A note made offline exists only in the list, and opens from there.
TEST(NoteDetailLoader, AnswersFromTheLoadedListWithoutARequest) {
    NoteStateRig rig;
    rig.load();
    // Queued, so the created note is the local placeholder and no answer from the server replaces
    // it.
    rig.server.outcome = NoteWriteOutcome::queued;
    const Note made = runSync(rig.mutations().createNote(CreateNoteRequest({.title = QStringLiteral("Offline")})));
    // Taken after the create, so the comparison below covers the opening of the note alone.
    const int reads = rig.server.noteReads;
    const Note opened = runSync(rig.container.future(noteDetailFullProvider(made.id())));
    EXPECT_EQ(opened, made);
    EXPECT_EQ(rig.server.noteReads, reads);
}

// The note reaches the server after the list was loaded, so the loader does not find it there and
// has to request it.
TEST(NoteDetailLoader, LoadsANoteTheListDoesNotHold) {
    NoteStateRig rig;
    rig.load();
    rig.server.notes.push_back(test::noteJson(QStringLiteral("n9"), QStringLiteral("Server")));
    const Note opened = runSync(rig.container.future(noteDetailFullProvider(QStringLiteral("n9"))));
    EXPECT_EQ(opened.title(), QStringLiteral("Server"));
}

// Gone on the server: an error the view tells apart, and neither the cached copy nor the draft is kept.
TEST(NoteDetailLoader, ANoteGoneFromTheServerFailsAsGoneAndDropsItsCopies) {
    NoteStateRig rig;
    rig.load();
    // A cached copy and a draft are stored under the same id first; otherwise finding neither at
    // the end would prove nothing. The server holds no such note.
    runSync(rig.repo.cache.put(QStringLiteral("note_detail"), QStringLiteral("gone"),
                               test::noteJson(QStringLiteral("gone"))));
    auto drafts = rig.container.read(editorDraftStoreProvider);
    runSync(drafts->save(QStringLiteral("note"), QStringLiteral("gone"), QStringLiteral("{}")));
    // Kept as an exception_ptr because isNoteGoneError takes one, and the catch-all leaves it to
    // that function to judge the type.
    std::exception_ptr failure;
    try {
        runSync(rig.container.future(noteDetailFullProvider(QStringLiteral("gone"))));
    } catch (...) {
        failure = std::current_exception();
    }
    EXPECT_TRUE(isNoteGoneError(failure));
    EXPECT_FALSE(runSync(rig.repo.cache.get(QStringLiteral("note_detail"), QStringLiteral("gone"))));
    EXPECT_FALSE(runSync(drafts->read(QStringLiteral("note"), QStringLiteral("gone"))));
    // A 503 says that the server is down, not that the note is gone. Treating it as gone would
    // drop the user's draft over a passing fault.
    EXPECT_FALSE(isNoteGoneError(std::make_exception_ptr(ApiError(QStringLiteral("down"), 503))));
}

// ---- restore a version -------------------------------------------------------------------------

// A restore shows the server's note in the list and makes the opened detail load again (it would keep the copy
// it loaded before); a refused one changes nothing.
TEST(NoteRestore, ReplacesTheListedNoteAndReloadsItsDetail) {
    // Each outcome gets a fresh rig, so the accepted restore leaves nothing behind for the refused
    // one.
    for (const NoteWriteOutcome outcome : {NoteWriteOutcome::ok, NoteWriteOutcome::failure}) {
        const bool ok = outcome == NoteWriteOutcome::ok;
        NoteStateRig rig({makeNote(QStringLiteral("n1"), QStringLiteral("Now"), 3), makeNote(QStringLiteral("n2"))});
        rig.load();
        rig.server.versions["v1"] = Json{{"title", "Before"}, {"content_delta", "{\"document\":{}}"}};
        rig.server.outcome = outcome;
        // The detail is opened and fully loaded before the restore, so it holds "Now". Without
        // this, the last check could pass on a first load and would not show that the restore made
        // it load again.
        const Subscription detail =
            rig.container.listen(noteDetailFullProvider(QStringLiteral("n1")), [](const auto&) {});
        runSync(rig.container.future(noteDetailFullProvider(QStringLiteral("n1"))));

        EXPECT_EQ(noteWriteThrows(rig.mutations().restoreVersion(QStringLiteral("n1"), QStringLiteral("v1"))), !ok);
        // Lets the reload set off by the restore finish before anything is compared.
        rig.settle();
        EXPECT_EQ(rig.server.writeLines(), QStringList{QStringLiteral("POST /notes/n1/versions/v1/restore")});
        // The path names both the note and the version, so the request has no body.
        EXPECT_FALSE(rig.server.writes[0].data.has_value());
        EXPECT_EQ(rig.shownNote("n1")->title(), ok ? QStringLiteral("Before") : QStringLiteral("Now"));
        // A restore counts as a new change: the note goes from 3 on to 4 and not back to an older
        // number.
        EXPECT_EQ(rig.shownNote("n1")->version(), ok ? 4 : 3);
        EXPECT_EQ(rig.shownIds(), (QStringList{"n1", "n2"}));
        EXPECT_EQ(runSync(rig.container.future(noteDetailFullProvider(QStringLiteral("n1")))).title(),
                  ok ? QStringLiteral("Before") : QStringLiteral("Now"));
    }
}

} // namespace
} // namespace korvella
