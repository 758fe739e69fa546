// Quick add against a live stand-in server: one typed line becomes the task it describes, with its tags and links.
#include "core/time/device_timezone.h"
#include "data/repositories/due_date_wire.h"
#include "features/quick_add/quick_add_create.h"
#include "features/quick_add/quick_add_modal_state.h"
#include "features/quick_add/quick_add_providers.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "integration/live_session.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"

#include <QWidget>

namespace korvella::testing {
namespace {

// Puts a typed line through the quick-add parser, the modal state and task creation, then checks
// what came out on a running server and in the client's own providers. submit() is the shared
// path: it parses, adds links and edits, runs the create and returns its result. The online tests
// then read the task back over HTTP with the account's token, while the offline one looks at the
// local list and the queue. Locations the create asks to open are collected in a list instead of
// being shown.
class QuickAddFlows : public LiveServerTest {
protected:
    void SetUp() override {
        // The container of the session is used straight after this, so the base set-up has to come
        // first.
        LiveServerTest::SetUp();
        setProviderScope(&view, session->container());
        parse = quickAddParserFor(session->container());
    }

    // Posts straight to the server, past the client, and returns the id the server gave. The name
    // is pasted into the JSON unescaped, so it must hold no quotes or backslashes.
    QString createTag(const char* name) {
        const auto reply = server.request("POST", QStringLiteral("/tags"), QByteArray("{\"name\":\"") + name + "\"}",
                                          account.accessToken);
        EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
        return QString::fromStdString(Json::parse(reply.body.toStdString())["id"].get<std::string>());
    }
    Json stored(const QString& id) {
        const auto reply = server.request("GET", QStringLiteral("/tasks/") + id, {}, account.accessToken);
        EXPECT_EQ(reply.status, 200) << id.toStdString();
        return Json::parse(reply.body.toStdString());
    }
    Json onlyTask() {
        const auto reply = server.request("GET", QStringLiteral("/tasks"), {}, account.accessToken);
        const Json tasks = Json::parse(reply.body.toStdString())["tasks"];
        EXPECT_EQ(tasks.size(), 1u);
        // A wrong count is recorded above without ending the test, so the empty list needs its own
        // answer here; tasks[0] would not exist.
        return tasks.empty() ? Json::object() : tasks[0];
    }
    // Types the line into a fresh draft and submits it as the modal would.
    std::optional<QuickAddResult> submit(const QString& typed,
                                         const std::function<void(QuickAddModalState&)>& edit = {},
                                         QList<MentionToken> links = {}) {
        QuickAddModalState state;
        // The line is parsed before the links and the edit are applied, so an edit such as
        // dismissing the date acts on a draft that already holds the parse.
        state.onTitleChanged(parse(typed));
        state.setTitleMentions(std::move(links));
        if (edit)
            edit(state);
        auto run = session->run(
            QuickAddCreate::createTask(state.taskDraft(typed, {}), session->container(), &view,
                                       [this](ProviderContainer&, const QString& location) { opened << location; }));
        EXPECT_TRUE(run->done);
        // The result can only be taken from a finished run; an unfinished one has failed the check
        // above and yields no result.
        return run->done ? run->get() : std::nullopt;
    }
    std::optional<Toast> toast() { return session->container().read(toastProvider); }

    QWidget view;
    std::function<QuickAddParseResult(const QString&)> parse;
    QStringList opened;
};

TEST_F(QuickAddFlows, ALineWithDateRulePriorityTagsAndAMentionGivesThatTask) {
    const QString work = createTag("work");
    const QString home = createTag("home");
    const QString typed = QStringLiteral("Call tomorrow at 3pm @Ann every week p1");
    const MentionToken ann{QStringLiteral("u-ann"), QStringLiteral("person"), QStringLiteral("Ann"), 21, 25,
                           MentionTriggerType::At};
    // The link is given by offsets into the typed line, end exclusive: 21 to 25 covers the four
    // characters of @Ann. If the line is reworded, these numbers must change with it.
    ASSERT_EQ(typed.mid(ann.start, ann.end - ann.start), QStringLiteral("@Ann"));
    const auto result = submit(typed, [&](QuickAddModalState& s) { s.setTagIds({work, home}); }, {ann});
    ASSERT_TRUE(result);

    const Json task = onlyTask();
    // Removing "tomorrow at 3pm " takes out 16 characters before the mention, so its start has to
    // move from 21 to 5.
    EXPECT_EQ(task["title"], "Call [@Ann](person:u-ann)") << "the link follows its words past the removed phrase";
    const DateTime tomorrow3pm = DateTime::localMidnight(Clock::system().today().addDays(1)).addSeconds(15 * 3600);
    const DateTime wire = toDueDateWire(tomorrow3pm, true, *session->container().read(timezoneServiceProvider));
    EXPECT_EQ(DateTime::parse(QString::fromStdString(task["due_date"].get<std::string>())), wire);
    EXPECT_EQ(task["has_due_time"], true);
    EXPECT_EQ(task["priority"], "high");
    // The null default turns a missing field into a failed comparison with the task printed.
    EXPECT_EQ(task.value("recurrence_frequency", Json()), "weekly") << task.dump();
    EXPECT_EQ(task.value("recurrence_interval", Json()), 1);
    // JSON arrays compare in order, so the tags must come back as work, then home, as they were
    // set.
    EXPECT_EQ(stored(QString::fromStdString(task["id"].get<std::string>()))["tag_ids"],
              Json::array({work.toStdString(), home.toStdString()}));

    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->message(), QStringLiteral("Task added to Inbox"));
}

TEST_F(QuickAddFlows, ADismissedDateSetsNoneAndKeepsItsWords) {
    const auto result = submit(QStringLiteral("Read chapter tomorrow p2"),
                               [](QuickAddModalState& s) { s.dismissKind(NaturalLanguageTokenType::date); });
    ASSERT_TRUE(result);
    const Json task = onlyTask();
    EXPECT_TRUE(task["due_date"].is_null()) << task.dump();
    // Only the date was dismissed: its word stays in the title, while p2 is still taken out and
    // becomes the medium priority.
    EXPECT_EQ(task["title"], "Read chapter tomorrow");
    EXPECT_EQ(task["priority"], "medium");
}

TEST_F(QuickAddFlows, ACreateQueuedOfflineCountsAsSuccessWithItsToast) {
    // Going offline before the submit makes the create end up in the queue.
    session->setOnline(false);
    const auto result = submit(QStringLiteral("Pay rent tomorrow"));
    ASSERT_TRUE(result) << "a write waiting in the queue is a created task";
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->message(), QStringLiteral("Task added to Inbox"));
    ASSERT_EQ(toast()->action().kind(), ToastAction::Kind::view);
    // The task is looked up in the client's list, because the create is still waiting in the
    // queue.
    const QList<Task> shown = session->container().read(tasksProvider.notifier()).currentList();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().title(), QStringLiteral("Pay rent"));
    // Runs the toast's action after submit() has returned. The navigation callback made there
    // captured only the fixture, so the draft that is gone by now is not touched.
    toast()->action().callback()();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("/tasks/") + shown.first().id()}));
    // One operation in the queue: the create is there once, and opening the task added nothing.
    EXPECT_EQ(session->queue().operations().size(), 1);
}

} // namespace
} // namespace korvella::testing
