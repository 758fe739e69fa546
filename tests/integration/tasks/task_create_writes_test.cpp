// Creates against a live stand-in: one made offline stays listed until the queue sends it, and one the user sends
// again after its answer was lost lands once.
#include "data/writes/create_attempt.h"
#include "features/notes/note_mutations.h"
#include "features/notes/notes_notifier.h"
#include "features/projects/section_mutations.h"
#include "features/projects/section_providers.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/tasks_notifier.h"
#include "integration/live_session.h"
#include "support/queue_replay.h"

#include <algorithm>

namespace korvella::testing {
namespace {

// Drives creates of tasks, notes and sections through their mutation notifiers against a live
// server. Each test brings the lists into memory, then disturbs the create with an injected fault
// or by going offline; a create made offline waits in the session's queue until the test goes
// online and replays it. Results are checked from two sides: the client's list is searched by
// record id, and, for tasks and notes, the server's records are counted by title. The session's
// container holds the notifiers, so the mutations and the lists under test share one state.
class CreateWrites : public LiveServerTest {
protected:
    ProviderContainer& c() { return session->container(); }
    TasksNotifier& tasks() { return c().read(tasksProvider.notifier()); }
    NotesNotifier& notes() { return c().read(notesProvider.notifier()); }
    // Counts matches instead of stopping at the first, so a record listed twice gives 2 and fails
    // a check for 1.
    template <class T> static int timesListed(const QList<T>& list, const QString& id) {
        return int(std::count_if(list.begin(), list.end(), [&id](const T& item) { return item.id() == id; }));
    }
    // How many of the account's records of `kind` ("tasks", "notes") the server holds with that title.
    int serverCount(const QString& kind, const QString& title) {
        // The count covers the records of this one answer; no further page is asked for.
        const auto reply =
            server.request("GET", QLatin1Char('/') + kind + QStringLiteral("?limit=10000"), {}, account.accessToken);
        // With exceptions turned off, an unreadable body gives a discarded value here instead of
        // throwing.
        const Json body = Json::parse(reply.body.toStdString(), nullptr, false);
        // `kind` serves both as the path and as the key: "tasks" asks for /tasks and unwraps the
        // "tasks" member. An answer that is a bare array is walked as it stands.
        const Json& list = body.is_object() ? body[kind.toStdString()] : body;
        int count = 0;
        for (const Json& record : list)
            if (record.value("title", "") == title.toStdString())
                ++count;
        return count;
    }
    // Both lists must be loaded before a test changes anything, so that a later count speaks of
    // the create and not of a list still on its way.
    void load() {
        ASSERT_TRUE(session->run(c().future(tasksProvider))->done);
        ASSERT_TRUE(session->run(c().future(notesProvider))->done);
    }
    // Hands the coroutine over to the session to drive. A failure is kept in the returned handle's
    // `error`, not thrown at the caller, so tests look at `done` and `error` before they use
    // `get()`.
    template <class T> std::shared_ptr<test::DrivenTask<T>> run(QCoro::Task<T> task) {
        return session->run(std::move(task));
    }
};

struct LostAnswerCase {
    const char* name;
    Json fault;
    bool editedBeforeRetry; // the user changed the title: a new key, the same id
};

TEST_F(CreateWrites, ACreateSentAgainAfterItsAnswerWasLostIsStoredAndShownOnce) {
    load();
    const LostAnswerCase cases[] = {
        {"unreadable answer", {{"path_prefix", "/tasks"}, {"method", "POST"}, {"action", "malformed"}}, false},
        {"unreadable answer, then the title edited",
         {{"path_prefix", "/tasks"}, {"method", "POST"}, {"action", "malformed"}},
         true},
    };
    for (const LostAnswerCase& lost : cases) {
        SCOPED_TRACE(lost.name);
        // Faults stay on the server between passes of the loop unless removed, so each case starts
        // by clearing them and meets only its own.
        server.request("DELETE", QStringLiteral("/__test/faults"));
        injectFault(lost.fault);
        // The case name doubles as the title, which keeps the server counts of the two cases
        // apart: titles are compared whole, so "unreadable answer" does not match the longer one.
        const QString title = QString::fromLatin1(lost.name);
        // The attempt outlives the first call and is passed to both sends. It carries the id from
        // one to the other, which is how the second send can be known as the same create.
        auto attempt = std::make_shared<CreateAttempt>();
        auto first =
            run(c().read(taskMutationsProvider.notifier()).createTask(CreateTaskRequest({.title = title}), attempt));
        ASSERT_TRUE(first->done);
        ASSERT_TRUE(first->error) << "the user sees the first send fail";
        ASSERT_TRUE(session->queue().operations().isEmpty()) << "an answer that came is not queued";
        ASSERT_EQ(serverCount(QStringLiteral("tasks"), title), 1) << "although the server stored it";
        // The failed create must not linger in the list, even though the server holds the record
        // by now.
        EXPECT_EQ(timesListed(tasks().currentList(), attempt->id()), 0);

        const QString retriedTitle = lost.editedBeforeRetry ? title + QStringLiteral(" (edited)") : title;
        // The id is copied before the second send because a create that succeeds leaves the
        // attempt with a new one; reading it afterwards would look for the wrong record.
        const QString id = attempt->id();
        auto again = run(
            c().read(taskMutationsProvider.notifier()).createTask(CreateTaskRequest({.title = retriedTitle}), attempt));
        ASSERT_TRUE(again->done);
        ASSERT_FALSE(again->error);
        ASSERT_TRUE(again->get().has_value());
        EXPECT_EQ(again->get()->id(), id);
        EXPECT_EQ(again->get()->title(), title) << "the record the first send stored";
        EXPECT_EQ(serverCount(QStringLiteral("tasks"), title), 1);
        // Without an edit both titles are the same text, so the one stored record is found again
        // and 1 is right. With the edit, the title ending in " (edited)" must have no record: the
        // second send neither adds one nor renames the first.
        EXPECT_EQ(serverCount(QStringLiteral("tasks"), retriedTitle), lost.editedBeforeRetry ? 0 : 1);
        EXPECT_EQ(timesListed(tasks().currentList(), id), 1);
        EXPECT_NE(attempt->id(), id) << "the next create of the dialog is another record";
    }
}

TEST_F(CreateWrites, ACreateQueuedOfflineStaysListedUntilTheQueueSendsIt) {
    load();
    session->setOnline(false);
    auto& taskWrites = c().read(taskMutationsProvider.notifier());
    auto madeTask = run(taskWrites.createTask(CreateTaskRequest({.title = QStringLiteral("offline task")})));
    // An offline create ends without an error and already has its record, so its id is known
    // before the server has heard of it.
    ASSERT_TRUE(madeTask->done && !madeTask->error);
    const QString taskId = madeTask->get()->id();
    auto madeNote = run(c().read(noteMutationsProvider.notifier())
                            .createNote(CreateNoteRequest({.title = QStringLiteral("offline note")})));
    ASSERT_TRUE(madeNote->done && !madeNote->error);
    const QString noteId = madeNote->get().id();
    // One operation for the task and one for the note; the replay below must report the same 2.
    ASSERT_EQ(session->queue().operations().size(), 2);

    // The Inbox opening (a silent refresh), a pull (a refresh) and a list built again all read the cache.
    ASSERT_TRUE(run(tasks().silentRefresh())->done);
    EXPECT_EQ(timesListed(tasks().currentList(), taskId), 1);
    ASSERT_TRUE(run(notes().refresh())->done);
    EXPECT_EQ(timesListed(notes().currentList(), noteId), 1);
    // Invalidating makes both providers build anew, so the counts after the two awaits can't be
    // met by the list the create itself was added to.
    c().invalidate(tasksProvider);
    c().invalidate(notesProvider);
    ASSERT_TRUE(run(c().future(tasksProvider))->done);
    ASSERT_TRUE(run(c().future(notesProvider))->done);
    EXPECT_EQ(timesListed(tasks().currentList(), taskId), 1);
    EXPECT_EQ(timesListed(notes().currentList(), noteId), 1);

    // Online before the queue is sent: the server's list lacks them, the lists still hold them.
    session->setOnline(true);
    ASSERT_TRUE(run(tasks().silentRefresh())->done);
    ASSERT_TRUE(run(notes().silentRefresh())->done);
    EXPECT_EQ(timesListed(tasks().currentList(), taskId), 1);
    EXPECT_EQ(timesListed(notes().currentList(), noteId), 1);

    // The replay comes after going online and after the checks above, which need the creates still
    // unsent.
    auto replay = run(test::replayQueue(*session->client(), session->queue()));
    ASSERT_TRUE(replay->done);
    EXPECT_EQ(replay->get().replayed, 2);
    // Lets refreshes already under way finish first, so the two below start anew and read a server
    // that holds both records.
    driveLiveUntil([&] { return !tasks().isRefreshing() && !notes().isRefreshing(); }, session->timers);
    ASSERT_TRUE(run(tasks().silentRefresh())->done);
    ASSERT_TRUE(run(notes().silentRefresh())->done);
    EXPECT_EQ(serverCount(QStringLiteral("tasks"), QStringLiteral("offline task")), 1);
    EXPECT_EQ(serverCount(QStringLiteral("notes"), QStringLiteral("offline note")), 1);
    // The local copy and the server's copy share an id, so the list must show one entry: 0 would
    // mean it was lost at the hand-over, 2 that both were kept.
    EXPECT_EQ(timesListed(tasks().currentList(), taskId), 1);
    EXPECT_EQ(timesListed(notes().currentList(), noteId), 1);
}

TEST_F(CreateWrites, ACreateTheQueueGivesUpOnLeavesTheList) {
    load();
    session->setOnline(false);
    auto made = run(c().read(taskMutationsProvider.notifier())
                        .createTask(CreateTaskRequest({.title = QStringLiteral("refused later")})));
    ASSERT_TRUE(made->done && !made->error);
    const QString id = made->get()->id();
    // Shows that the task survives a refresh while it is queued, so its absence at the end comes
    // from the refusal.
    ASSERT_TRUE(run(tasks().silentRefresh())->done);
    ASSERT_EQ(timesListed(tasks().currentList(), id), 1);

    session->setOnline(true);
    // The fault goes in after the offline create and before the replay, so the queued POST is the
    // request that meets the 422.
    injectFault({{"path_prefix", "/tasks"}, {"method", "POST"}, {"action", "status"}, {"status", 422}});
    auto replay = run(test::replayQueue(*session->client(), session->queue()));
    ASSERT_TRUE(replay->done);
    // A refused create is taken off the queue, not kept for another try.
    EXPECT_TRUE(session->queue().operations().isEmpty());
    // The entry may leave the list some time after the replay is done, so the test waits for it.
    // The expectation below repeats the condition so that the result does not rest on how the wait
    // ended.
    driveLiveUntil([&] { return timesListed(tasks().currentList(), id) == 0; }, session->timers);
    EXPECT_EQ(timesListed(tasks().currentList(), id), 0);
    EXPECT_EQ(serverCount(QStringLiteral("tasks"), QStringLiteral("refused later")), 0);
}

TEST_F(CreateWrites, ASectionMadeOfflineStaysInItsProjectUntilTheQueueSendsOrDropsIt) {
    // The project is made directly on the server, so the section is the only create that passes
    // through the queue.
    const auto made = server.request("POST", QStringLiteral("/projects"), R"({"name":"Garden"})", account.accessToken);
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    const QString projectId = QString::fromStdString(Json::parse(made.body.toStdString()).at("id").get<std::string>());
    // Looks the notifier up on each call, so a count taken after an invalidation reads the current
    // list.
    const auto sections = [&] { return c().read(projectSectionsProvider(projectId).notifier()).currentList(); };
    // Kept to the end of the test so that this project's provider has a listener through every
    // invalidation and replay.
    auto held = c().listen(projectSectionsProvider(projectId), [](const auto&) {});
    ASSERT_TRUE(run(c().future(projectSectionsProvider(projectId)))->done);

    struct Case {
        const char* name;
        bool refused; // the server refuses the queued create when it is sent
    };
    // Both cases use the same project. The section sent first stays in it while the second is
    // refused, which does no harm because counts go by id.
    for (const Case tc : {Case{"sent", false}, Case{"refused", true}}) {
        SCOPED_TRACE(tc.name);
        session->setOnline(false);
        auto create =
            run(c().read(sectionMutationsProvider.notifier()).createSection(QString::fromLatin1(tc.name), projectId));
        ASSERT_TRUE(create->done && !create->error);
        const QString id = create->get().id();
        // The change feed names sections: the project's list is read again, and the server does not have it yet.
        session->setOnline(true);
        c().invalidate(projectSectionsProvider(projectId));
        ASSERT_TRUE(run(c().future(projectSectionsProvider(projectId)))->done);
        EXPECT_EQ(timesListed(sections(), id), 1);

        server.request("DELETE", QStringLiteral("/__test/faults"));
        if (tc.refused)
            injectFault({{"path_prefix", "/sections"}, {"method", "POST"}, {"action", "status"}, {"status", 422}});
        auto replay = run(test::replayQueue(*session->client(), session->queue()));
        ASSERT_TRUE(replay->done);
        EXPECT_TRUE(session->queue().operations().isEmpty());
        const int expected = tc.refused ? 0 : 1;
        // For "sent" the count is 1 before and after, so the entry must simply stay; for "refused"
        // it has to fall from 1 to 0.
        driveLiveUntil([&] { return timesListed(sections(), id) == expected; }, session->timers);
        EXPECT_EQ(timesListed(sections(), id), expected);
    }
    server.request("DELETE", QStringLiteral("/__test/faults"));
}

} // namespace
} // namespace korvella::testing
