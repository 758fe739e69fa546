/*
 * Checks how a task detail session picks the description to show, saves edits, keeps drafts and
 * restores them. Most tests use a rig with a real draft store on a temporary cache and a save
 * function that records each request and can be held or made to fail. A task has to be read before
 * it is edited, because the editor and the version that edits build on come from that read. Edits
 * then show up in the request sent, in the dirty flag and in the stored draft. Draft writes finish
 * later than the edit, so the rig settles them before it reads a draft and before it is torn down.
 */
#include "core/async/wait_list.h"
#include "core/storage/editor_draft_store.h"
#include "core/storage/entity_cache.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/task_detail/task_detail_screen_session.h"
#include "support/log_capture.h"
#include "support/run_sync.h"
#include "support/settle_sync.h"
#include "support/task_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::makeTask;

const char* const tdsDocument =
    R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"From the document"}]}}]}})";

struct TdsDeltaCase {
    const char* name;
    // No value leaves the field unset on the task, while "" sets it to an empty string. Both lead
    // to the plain description.
    std::optional<const char*> delta;
    const char* plainText; // what the editor shows
    bool logged;
};

class TdsDescriptionDelta : public ::testing::TestWithParam<TdsDeltaCase> {};

// The session gets neither a save function nor a draft store, as this test only reads.
TEST_P(TdsDescriptionDelta, ChoosesTheStoredFormOrFallsBackToThePlainDescription) {
    const TdsDeltaCase& c = GetParam();
    test::ScopedLogCapture log;
    Task task = makeTask(QStringLiteral("t1")).copyWith({.description = QStringLiteral("Plain words")});
    if (c.delta)
        task = task.copyWith({.descriptionDelta = QString::fromUtf8(*c.delta)});
    auto session = TaskDetailScreenSession::create({.taskId = QStringLiteral("t1")});
    ASSERT_TRUE(session->read(task));
    ASSERT_NE(session->editor(), nullptr);
    EXPECT_EQ(session->editor()->toPlainText().trimmed(), QString::fromUtf8(c.plainText));
    // Only text that can't be parsed is logged. "{}" and "42" fall back to the plain description
    // silently.
    EXPECT_EQ(log.containsPart(QStringLiteral("TaskDetailScreen: description delta parse failed: ")), c.logged);
}

INSTANTIATE_TEST_SUITE_P(
    TaskDetail, TdsDescriptionDelta,
    ::testing::Values(TdsDeltaCase{"absent", std::nullopt, "Plain words", false},
                      TdsDeltaCase{"empty", "", "Plain words", false},
                      TdsDeltaCase{"blockDocument", tdsDocument, "From the document", false},
                      TdsDeltaCase{"legacyList", R"([{"insert":"From the old list\n"}])", "From the old list", false},
                      // An empty list goes the legacy road, which has nothing in it: the plain text is used.
                      TdsDeltaCase{"emptyList", "[]", "Plain words", false},
                      TdsDeltaCase{"objectWithoutDocument", "{}", "Plain words", false},
                      TdsDeltaCase{"number", "42", "Plain words", false},
                      TdsDeltaCase{"notJson", "not json {", "Plain words", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A list counts as the legacy form even when it is empty, so the fallback for "[]" has to happen
// later, when no text comes out of it. An object without "document" and a bare number are neither
// form.
TEST(TdsStoredDescription, SortsTheJsonKinds) {
    EXPECT_TRUE(storedDescriptionOf(QStringLiteral("[]")).legacyOperations);
    EXPECT_FALSE(storedDescriptionOf(QStringLiteral("[]")).document);
    EXPECT_FALSE(storedDescriptionOf(QStringLiteral("{}")).document);
    EXPECT_FALSE(storedDescriptionOf(QStringLiteral("{}")).legacyOperations);
    EXPECT_FALSE(storedDescriptionOf(QStringLiteral("42")).document);
    EXPECT_TRUE(storedDescriptionOf(QString::fromUtf8(tdsDocument)).document);
}

// A session whose saves are recorded and answered as the test says.
struct TdsRig {
    // The cache has its user and is initialized before the store and the session are built on it.
    // The save lambda holds `this`, so the rig must not be copied or moved.
    TdsRig()
        : cache(dir.path() + QStringLiteral("/cache")) {
        cache.setUser(QStringLiteral("u1"));
        runSync(cache.initialize());
        drafts = std::make_shared<EditorDraftStore>(cache);
        session = TaskDetailScreenSession::create({.taskId = QStringLiteral("t1"),
                                                   .save = [this](QString, UpdateTaskRequest r) { return save(r); },
                                                   .drafts = drafts});
    }

    // The request is recorded before the first wait, so `sent` shows it even while the save is
    // held. `fail` is looked at only after the gate. The version goes up last: a refused save uses
    // none, and the first one accepted returns 5.
    QCoro::Task<std::optional<Task>> save(UpdateTaskRequest request) {
        sent.append(request);
        if (hold)
            co_await gate->wait();
        if (fail)
            throw std::runtime_error("refused");
        co_return makeTask(QStringLiteral("t1"))
            .copyWith({.title = request.title().value_or(QString()), .version = ++serverVersion});
    }

    // A draft write waits for the frame; it lands before the cache under it goes.
    ~TdsRig() { test::settleSync(session->draftsSettled()); }

    // The order matters: the session first has to hand its draft to the cache, then the cache has
    // to finish writing, and only then does a read show the final state.
    std::optional<EditorDraft> draft() {
        runSync(session->draftsSettled());
        runSync(cache.whenWritesSettle());
        return runSync(drafts->read(QStringLiteral("task"), QStringLiteral("t1")));
    }

    // The folder comes first so that it is removed last, after the session, the store and the
    // cache that depend on it.
    QTemporaryDir dir;
    EntityCache cache;
    std::shared_ptr<EditorDraftStore> drafts;
    std::shared_ptr<TaskDetailScreenSession> session;
    QList<UpdateTaskRequest> sent;
    bool fail = false;
    bool hold = false;
    std::shared_ptr<WaitList> gate = std::make_shared<WaitList>();
    // Starts at the version of `tdsTask()`, so the first save answers with the one directly after
    // it.
    qint64 serverVersion = 4;
};

// Takes the shared pointer by value so that the session outlives the wait. The flag is set only
// when the save returns normally; an exception leaves it false.
QCoro::Task<> tdsSaveAndMark(std::shared_ptr<TaskDetailScreenSession> session, bool* done) {
    co_await session->save();
    *done = true;
}

// The stored title holds a person link as markup. The session shows it as "Call @Ann soon", and a
// save has to turn it back.
Task tdsTask() {
    return makeTask(QStringLiteral("t1"))
        .copyWith({.title = QStringLiteral("Call [@Ann](person:p1) soon"),
                   .description = QStringLiteral("Old notes"),
                   .version = 4});
}

TEST(TdsSave, AnEmptiedDescriptionSendsBothClears) {
    TdsRig rig;
    ASSERT_TRUE(rig.session->read(tdsTask()));
    UnifiedEditorController& editor = *rig.session->editor();
    // Deletes the length of the visible text, 9 characters for "Old notes". The editor is changed
    // directly, so `descriptionChanged()` has to follow or the session isn't told.
    editor.editorState().apply(Transaction().deleteText({0}, 0, int(editor.toPlainText().trimmed().size())));
    rig.session->descriptionChanged();
    runSync(rig.session->save());
    ASSERT_EQ(rig.sent.size(), 1);
    EXPECT_TRUE(rig.sent[0].clearDescription());
    EXPECT_TRUE(rig.sent[0].clearDescriptionDelta());
    EXPECT_FALSE(rig.sent[0].description());
    EXPECT_FALSE(rig.session->isDirty());
}

TEST(TdsSave, TheTitleKeepsItsLinksAndTheDescriptionGoesAsMarkdownWithItsDocument) {
    TdsRig rig;
    ASSERT_TRUE(rig.session->read(tdsTask()));
    EXPECT_EQ(rig.session->titleText(), QStringLiteral("Call @Ann soon"));
    rig.session->setTitle(QStringLiteral("  Call @Ann soon today "));
    runSync(rig.session->save());
    ASSERT_EQ(rig.sent.size(), 1);
    // The spaces at both ends are dropped, and "@Ann" becomes the link again although the typed
    // title held only the visible name.
    EXPECT_EQ(rig.sent[0].title(), QStringLiteral("Call [@Ann](person:p1) soon today"));
    // Only the title was edited, yet the description is sent along in both forms.
    EXPECT_EQ(rig.sent[0].description(), QStringLiteral("Old notes"));
    ASSERT_TRUE(rig.sent[0].descriptionDelta());
    EXPECT_TRUE(rig.sent[0].descriptionDelta()->contains(QStringLiteral("\"document\"")));
    EXPECT_FALSE(rig.sent[0].clearDescription());
    EXPECT_FALSE(rig.session->isDirty());
    EXPECT_FALSE(rig.draft()) << "a successful save clears the draft";
}

TEST(TdsSave, AFailedSaveStaysDirtyAndKeepsTheDraft) {
    TdsRig rig;
    ASSERT_TRUE(rig.session->read(tdsTask()));
    rig.fail = true;
    rig.hold = true;
    rig.session->setTitle(QStringLiteral("Renamed"));
    // The save starts here without being awaited and stops at the gate, so the draft below is read
    // while it is in flight.
    auto saving = rig.session->save();
    const auto draft = rig.draft();
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->title, QStringLiteral("Renamed"));
    EXPECT_EQ(draft->version, 5) << "written while the save was in flight: it builds on the version that save makes";

    rig.gate->open();
    // The exception reaches whoever awaits `save()`, so a caller has to be ready for it.
    EXPECT_THROW(runSync(std::move(saving)), std::runtime_error);
    EXPECT_TRUE(rig.session->isDirty());
    rig.session->setTitle(QStringLiteral("Renamed again"));
    const auto after = rig.draft();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->title, QStringLiteral("Renamed again"));
    EXPECT_EQ(after->version, 4) << "the failed save made no version: the draft builds on the one read";
}

TEST(TdsRead, AServerRefreshWhileTypingOverwritesNothing) {
    TdsRig rig;
    ASSERT_TRUE(rig.session->read(tdsTask()));
    UnifiedEditorController* editor = rig.session->editor();
    rig.session->setTitle(QStringLiteral("Typed"));
    const Task newer = tdsTask().copyWith(
        {.title = QStringLiteral("From the server"), .description = QStringLiteral("Server notes"), .version = 9});
    // False means that the copy was not taken: version 9 is newer than 4, but the unsaved title
    // keeps it out.
    EXPECT_FALSE(rig.session->read(newer));
    EXPECT_EQ(rig.session->titleText(), QStringLiteral("Typed"));
    EXPECT_EQ(rig.session->editor(), editor);
    EXPECT_EQ(rig.session->baseVersion(), 4) << "the edits still build on the version they were made on";

    // Once saved, the next read takes the server's copy; the editor is built once per screen.
    runSync(rig.session->save());
    EXPECT_TRUE(rig.session->read(newer));
    EXPECT_EQ(rig.session->titleText(), QStringLiteral("From the server"));
    // The editor takes the new content and stays the same object, so pointers to it remain valid
    // across reads.
    EXPECT_EQ(rig.session->editor(), editor);
}

TEST(TdsSave, AnEditDuringASaveIsSentByASecondPass) {
    TdsRig rig;
    ASSERT_TRUE(rig.session->read(tdsTask()));
    rig.hold = true;
    rig.session->setTitle(QStringLiteral("First"));
    bool finished = false;
    auto task = tdsSaveAndMark(rig.session, &finished);
    rig.session->setTitle(QStringLiteral("Second"));
    // Cleared before the gate opens, so the second pass finds it false and goes straight through.
    rig.hold = false;
    rig.gate->open();
    runSync(std::move(task));
    EXPECT_TRUE(finished);
    // One call of `save()` sent both requests: it ends only when no edit made in the meantime is
    // left.
    ASSERT_EQ(rig.sent.size(), 2);
    EXPECT_EQ(rig.sent[1].title(), QStringLiteral("Second"));
    EXPECT_FALSE(rig.session->isDirty());
}

struct TdsRestoreCase {
    const char* name;
    qint64 draftVersion;
    bool typedFirst;
    bool restored;
    bool draftKept;
};

class TdsRestore : public ::testing::TestWithParam<TdsRestoreCase> {};

// The task is at version 4, so drafts at 4 and 5 are put back and one at 3 is deleted. A title
// typed before the restore wins even over a draft that is new enough.
TEST_P(TdsRestore, PutsBackADraftNotOlderThanTheTask) {
    const TdsRestoreCase& c = GetParam();
    TdsRig rig;
    runSync(rig.drafts->save(QStringLiteral("task"), QStringLiteral("t1"), QString::fromUtf8(tdsDocument),
                             QStringLiteral("Draft title"), c.draftVersion));
    runSync(rig.cache.whenWritesSettle());
    ASSERT_TRUE(rig.session->read(tdsTask()));
    if (c.typedFirst)
        rig.session->setTitle(QStringLiteral("Typed before the draft came"));
    const bool restored = runSync(rig.session->restoreDraft(tdsTask()));
    EXPECT_EQ(restored, c.restored);
    if (c.restored) {
        EXPECT_EQ(rig.session->titleText(), QStringLiteral("Draft title"));
        EXPECT_EQ(rig.session->editor()->toPlainText().trimmed(), QStringLiteral("From the document"));
        EXPECT_TRUE(rig.session->isDirty()) << "the restored text is saved like an edit";
    }
    // Typing writes a draft of its own, so what is in the store afterwards would say nothing about
    // the one put there at the start.
    if (!c.typedFirst) {
        EXPECT_EQ(rig.draft().has_value(), c.draftKept);
    }
}

INSTANTIATE_TEST_SUITE_P(TaskDetail, TdsRestore,
                         ::testing::Values(TdsRestoreCase{"sameVersion", 4, false, true, true},
                                           TdsRestoreCase{"newerVersion", 5, false, true, true},
                                           TdsRestoreCase{"olderVersionIsDeleted", 3, false, false, false},
                                           TdsRestoreCase{"nothingOnceTyped", 4, true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvella
