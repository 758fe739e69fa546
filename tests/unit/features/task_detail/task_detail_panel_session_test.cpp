// The detail panel's task editing state: debounced saves, a switch of task, failures, the blank hold, refreshes
// while typing, and the draft kept at every change.
#include "core/storage/editor_draft_store.h"
#include "core/storage/entity_cache.h"
#include "core/storage/storage_providers.h"
#include "features/task_detail/task_detail_panel_session.h"
#include "shared/components/overlay/toast_controller.h"
#include "support/pending_result.h"
#include "support/settle_sync.h"
#include "support/task_view_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

using namespace std::chrono_literals;

// A save the test answers by hand; every call is recorded.
struct PanelSessionWriter {
    // The record and the running save share one answer, so a test can resolve or fail it long
    // after the session made the call.
    struct Call {
        QString id;
        UpdateTaskRequest request;
        std::shared_ptr<test::PendingResult<std::optional<Task>>> answer;
    };
    std::vector<Call> calls;

    // The call is recorded before the pending result is returned, so a test can look at it as soon
    // as the session has saved. The lambda holds `this`, so the writer must stay in place for as
    // long as a session may still save through it.
    TaskDetailWriter writer() {
        return [this](QString id, UpdateTaskRequest request) {
            auto answer = std::make_shared<test::PendingResult<std::optional<Task>>>();
            calls.push_back({id, request, answer});
            return answer->wait();
        };
    }
};

// Runs the event loop until the condition holds, for at most 5 seconds of real time. The condition
// is asked once more at the end, so a change made by the last pass still counts. Debounce time
// doesn't pass here: the tests move it with `rig.timers.advance`.
bool panelSessionWaitFor(const std::function<bool()>& done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The version defaults to 4, the number the draft versions in these tests are measured against.
// The update time of 10:00 is an hour after the draft clock's 9:00, so a draft that is restored
// can't owe it to its time.
Task panelSessionTask(const QString& title, std::optional<QString> description = std::nullopt, qint64 version = 4) {
    Task::Fields f = test::makeTask(QStringLiteral("t1")).fields();
    f.title = title;
    f.description = std::move(description);
    f.version = version;
    f.updatedAt = DateTime::utc(2026, 3, 9, 10);
    return Task(std::move(f));
}

// The text inside is 14 characters long. The test that empties the description deletes exactly
// that many, so change both together.
const char* const panelSessionDraftDocument =
    R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"From the draft"}]}}]}})";

// Members are built in this order and destroyed in reverse: the store needs the cache and the
// clock, and the cache needs the folder. The store is also handed to the container as an override,
// so the session and the test look at the same drafts.
struct PanelSessionRig {
    QTemporaryDir dir;
    EntityCache cache{dir.path()};
    // The device clock is behind the server's: a draft saved "before" the task still builds on its version.
    ManualClock draftClock{DateTime::utc(2026, 3, 9, 9)};
    std::shared_ptr<EditorDraftStore> drafts = std::make_shared<EditorDraftStore>(cache, draftClock);
    test::TaskViewRig rig{{panelSessionTask(QStringLiteral("Server title"))},
                          {},
                          DateTime::utc(2026, 3, 9, 12),
                          {editorDraftStoreProvider.overrideWithValue(drafts)}};
    PanelSessionWriter writer;

    PanelSessionRig() { cache.setUser(QStringLiteral("u1")); }
    // The body runs while all members still exist, so writes under way finish before the cache and
    // its folder go.
    ~PanelSessionRig() { test::settleSync(cache.whenWritesSettle()); }

    // Reads the task and then waits until the draft lookup is over. Without the wait a test could
    // type while a restore is still running. The check is an EXPECT because an ASSERT can't be
    // used in a function that returns a value.
    std::shared_ptr<TaskDetailPanelSession> open(const Task& task) {
        auto session = TaskDetailPanelSession::create(rig.container, task.id(), writer.writer());
        session->readTask(task);
        EXPECT_TRUE(panelSessionWaitFor([&] { return !session->restoring(); }));
        return session;
    }

    std::optional<EditorDraft> storedDraft() {
        return runSync(drafts->read(QStringLiteral("task"), QStringLiteral("t1")));
    }

    // Call this before `open()`, as the session looks for a draft while it opens. The version
    // decides whether the draft is restored or deleted.
    void putDraft(qint64 version, QString title = QStringLiteral("Draft title")) {
        runSync(drafts->save(QStringLiteral("task"), QStringLiteral("t1"),
                             QString::fromLatin1(panelSessionDraftDocument), title, version));
    }

    // An empty string means that no toast is shown, which lets the older draft case compare
    // against it.
    QString toastText() {
        const auto& toast = rig.container.read(toastProvider);
        return toast ? toast->message() : QString();
    }
};

// Inserts at the very start of the first block, so later text stands before earlier text: "first"
// and then "second " give "second first". The edit goes straight to the editor state, so the
// session is told about it by hand.
void typeInDescription(TaskDetailPanelSession& session, const QString& text) {
    session.descriptionEditor()->editorState().apply(Transaction().insertText({0}, 0, text));
    session.descriptionEdited();
}

TEST(TaskDetailPanelSession, SavesTheTitleOnceTheDebounceHasPassedAndThenReadsServerCopiesAgain) {
    PanelSessionRig s;
    auto session = s.open(panelSessionTask(QStringLiteral("Server title")));
    EXPECT_EQ(session->titleText(), QStringLiteral("Server title"));
    s.rig.timers.advance(5s);
    EXPECT_TRUE(s.writer.calls.empty()) << "an untouched view never saves";

    session->titleController().setText(QStringLiteral("Typed"));
    EXPECT_TRUE(session->dirty());
    // 1499 ms and then 1 ms pin the debounce at exactly 1500 ms: nothing is sent one millisecond
    // early, and nothing is late.
    s.rig.timers.advance(1499ms);
    EXPECT_TRUE(s.writer.calls.empty());
    s.rig.timers.advance(1ms);
    ASSERT_EQ(s.writer.calls.size(), 1u);
    EXPECT_EQ(s.writer.calls[0].request.title(), QStringLiteral("Typed"));
    EXPECT_TRUE(session->saving());

    // A refresh while the save runs keeps the typed title.
    session->readTask(panelSessionTask(QStringLiteral("Someone else's")));
    EXPECT_EQ(session->titleText(), QStringLiteral("Typed"));

    s.writer.calls[0].answer->resolve(panelSessionTask(QStringLiteral("Typed"), std::nullopt, 5));
    // The answer comes back through the event loop, so the session has to be waited for before its
    // state is checked.
    EXPECT_TRUE(panelSessionWaitFor([&] { return !session->saving(); }));
    EXPECT_FALSE(session->dirty());
    EXPECT_TRUE(session->lastSavedAt().has_value());

    // Nothing is pending any more, so this copy is taken, unlike the one read while the save was
    // running.
    session->readTask(panelSessionTask(QStringLiteral("Renamed elsewhere"), std::nullopt, 6));
    EXPECT_EQ(session->titleText(), QStringLiteral("Renamed elsewhere"));
    session->close();
}

TEST(TaskDetailPanelSession, LeavingTheTaskFlushesItsPendingSaveBeforeTheEditorGoes) {
    PanelSessionRig s;
    auto session = s.open(panelSessionTask(QStringLiteral("A")));
    typeInDescription(*session, QStringLiteral("half a wor"));
    // The raw and the weak pointer look at the session without keeping it alive. A shared pointer
    // here would hide whether the flush itself holds it.
    UnifiedEditorController* editorOfA = session->descriptionEditor();
    std::weak_ptr<TaskDetailPanelSession> weakA = session;

    // `close()` comes first because it starts the flush, which then holds the session. After the
    // reset the test has no share in it left. No timer is advanced, so the one call can only come
    // from the close.
    session->close();
    session.reset();
    ASSERT_EQ(s.writer.calls.size(), 1u) << "the switch saves at once, not after the debounce";
    EXPECT_EQ(s.writer.calls[0].request.description(), QStringLiteral("half a wor"));
    // This has to be an ASSERT: the next line follows the raw editor pointer, which is valid only
    // while the session lives.
    ASSERT_FALSE(weakA.expired()) << "the flush keeps the editor until the save has finished";
    EXPECT_FALSE(editorOfA->isDisposed());

    // An answer without a task ends the save too, and with it the last hold on the session.
    s.writer.calls[0].answer->resolve(std::nullopt);
    EXPECT_TRUE(panelSessionWaitFor([&] { return weakA.expired(); }));
}

TEST(TaskDetailPanelSession, AFailedSaveKeepsTheChangePendingAndTheNextChangeRetriesIt) {
    PanelSessionRig s;
    auto session = s.open(panelSessionTask(QStringLiteral("A")));
    session->titleController().setText(QStringLiteral("A1"));
    s.rig.timers.advance(1500ms);
    ASSERT_EQ(s.writer.calls.size(), 1u);
    s.writer.calls[0].answer->fail(std::runtime_error("offline"));
    EXPECT_TRUE(panelSessionWaitFor([&] { return !session->saving(); }));
    EXPECT_TRUE(session->dirty());

    // Version 5 is newer than the 4 the session opened with, yet the title stays: unsaved text
    // counts for more than a higher version.
    session->readTask(panelSessionTask(QStringLiteral("A"), std::nullopt, 5));
    EXPECT_EQ(session->titleText(), QStringLiteral("A1")) << "a failed save leaves the typed text in charge";

    session->titleController().setText(QStringLiteral("A12"));
    s.rig.timers.advance(1500ms);
    // Two calls in all: the one that failed and one for the next change, which carries the full
    // current title and not just the part added since.
    ASSERT_EQ(s.writer.calls.size(), 2u);
    EXPECT_EQ(s.writer.calls[1].request.title(), QStringLiteral("A12"));
    s.writer.calls[1].answer->resolve(std::nullopt);
    EXPECT_TRUE(panelSessionWaitFor([&] { return !session->dirty(); }));
    session->close();
}

TEST(TaskDetailPanelSession, EmptyingTitleAndDescriptionIsHeldUntilAFlushWhichSendsBothClears) {
    PanelSessionRig s;
    // The task has both a plain description and a document. The editor shows the document's text,
    // so "Body" never appears.
    Task::Fields f = panelSessionTask(QStringLiteral("A"), QStringLiteral("Body")).fields();
    f.descriptionDelta = QString::fromLatin1(panelSessionDraftDocument);
    auto session = s.open(Task(f));
    ASSERT_EQ(session->descriptionEditor()->toPlainText().trimmed(), QStringLiteral("From the draft"));

    session->titleController().setText(QString());
    session->descriptionEditor()->editorState().apply(Transaction().deleteText({0}, 0, 14));
    session->descriptionEdited();
    // Far beyond the 1500 ms debounce, so an empty call list means the save is held back and not
    // merely late.
    s.rig.timers.advance(10s);
    EXPECT_TRUE(s.writer.calls.empty()) << "a timed save never blanks a task";

    session->close();
    ASSERT_EQ(s.writer.calls.size(), 1u);
    const UpdateTaskRequest& sent = s.writer.calls[0].request;
    // The title is present and empty. A title left out of the request would not compare equal to
    // an empty string.
    EXPECT_EQ(sent.title(), QString());
    // An emptied description isn't sent as empty text. Both of its forms are left out and a clear
    // flag is set for each.
    EXPECT_FALSE(sent.description().has_value());
    EXPECT_FALSE(sent.descriptionDelta().has_value());
    EXPECT_TRUE(sent.clearDescription());
    EXPECT_TRUE(sent.clearDescriptionDelta());
    s.writer.calls[0].answer->resolve(std::nullopt);
}

TEST(TaskDetailPanelSession, EveryChangeWritesTheDraftWithTheTitleAndTheVersionItBuildsOn) {
    PanelSessionRig s;
    auto session = s.open(panelSessionTask(QStringLiteral("A"), std::nullopt, 4));
    int written = 0;
    session->onDraftWritten = [&](int, const QString&, const QString&) { ++written; };

    session->titleController().setText(QStringLiteral("A title"));
    typeInDescription(*session, QStringLiteral("first"));
    ASSERT_TRUE(panelSessionWaitFor([&] { return written >= 1; }));
    // The first draft written may hold only the title, so the store is polled until the typed text
    // has arrived there too.
    ASSERT_TRUE(panelSessionWaitFor([&] {
        auto draft = s.storedDraft();
        return draft && draft->contentDelta.contains(QStringLiteral("first"));
    }));
    auto draft = s.storedDraft();
    EXPECT_EQ(draft->version, 4);
    EXPECT_EQ(draft->title, QStringLiteral("A title"));

    s.rig.timers.advance(1500ms); // the save starts: the draft now builds on one more
    ASSERT_EQ(s.writer.calls.size(), 1u);
    typeInDescription(*session, QStringLiteral("second "));
    ASSERT_TRUE(panelSessionWaitFor([&] {
        auto d = s.storedDraft();
        return d && d->contentDelta.contains(QStringLiteral("second"));
    }));
    // The task was read at version 4 and the running save is expected to make the next one, so the
    // draft is stored with 4 + 1 = 5.
    EXPECT_EQ(s.storedDraft()->version, 5);

    // The save answers version 9; the text typed during it stays in the draft, on the version returned.
    s.writer.calls[0].answer->resolve(panelSessionTask(QStringLiteral("A"), std::nullopt, 9));
    ASSERT_TRUE(panelSessionWaitFor([&] { return !session->saving(); }));
    typeInDescription(*session, QStringLiteral("third "));
    ASSERT_TRUE(panelSessionWaitFor([&] {
        auto d = s.storedDraft();
        return d && d->contentDelta.contains(QStringLiteral("third"));
    }));
    // The version the server returned replaces the expected 5, so later drafts build on 9.
    EXPECT_EQ(s.storedDraft()->version, 9);

    // Saved with nothing typed since: the draft goes.
    s.rig.timers.advance(1500ms);
    // The second save takes the text typed during and after the first. Nothing is typed while it
    // runs, so its answer leaves nothing for the draft to keep.
    ASSERT_EQ(s.writer.calls.size(), 2u);
    s.writer.calls[1].answer->resolve(panelSessionTask(QStringLiteral("A"), std::nullopt, 10));
    EXPECT_TRUE(panelSessionWaitFor([&] { return !s.storedDraft().has_value(); }));
    session->close();
}

struct PanelDraftCase {
    const char* name;
    qint64 draftVersion;
    bool restored;
};

class TaskDetailPanelDraftRestore : public ::testing::TestWithParam<PanelDraftCase> {};

// The task is at version 4. Drafts at 4 and 5 are put back and one at 3 is deleted. All are
// stamped 9:00, before the task's 10:00, so only the version can tell them apart.
TEST_P(TaskDetailPanelDraftRestore, RestoresADraftNotOlderThanTheTaskAndDeletesAnOlderOne) {
    const PanelDraftCase& c = GetParam();
    PanelSessionRig s;
    s.putDraft(c.draftVersion);
    auto session = s.open(panelSessionTask(QStringLiteral("Server title"), QStringLiteral("Server text"), 4));
    if (c.restored) {
        EXPECT_EQ(session->descriptionEditor()->toPlainText().trimmed(), QStringLiteral("From the draft"));
        EXPECT_EQ(session->titleText(), QStringLiteral("Draft title"));
        EXPECT_TRUE(session->dirty());
        EXPECT_EQ(s.toastText(), QStringLiteral("Restored unsaved changes"));
        // A restored draft waits out the same 1500 ms as a typed change and is then saved without
        // any further edit.
        s.rig.timers.advance(1499ms);
        EXPECT_TRUE(s.writer.calls.empty());
        s.rig.timers.advance(1ms);
        ASSERT_EQ(s.writer.calls.size(), 1u);
        EXPECT_EQ(s.writer.calls[0].request.title(), QStringLiteral("Draft title"));
        s.writer.calls[0].answer->resolve(std::nullopt);
    } else {
        EXPECT_EQ(session->descriptionEditor()->toPlainText().trimmed(), QStringLiteral("Server text"));
        EXPECT_FALSE(session->dirty());
        EXPECT_FALSE(s.storedDraft().has_value());
        EXPECT_EQ(s.toastText(), QString());
    }
    session->close();
}

// The name becomes the end of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Versions, TaskDetailPanelDraftRestore,
                         ::testing::Values(PanelDraftCase{"same", 4, true}, PanelDraftCase{"newer", 5, true},
                                           PanelDraftCase{"older", 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvella
