#include "core/network/api_error.h"
#include "core/time/zone_provider.h"
#include "data/repositories/tag_repository.h"
#include "features/tags/entity_tags_cache.h"
#include "features/tags/tag_mutations.h"
#include "features/tags/tag_providers.h"
#include "features/task_detail/task_detail_field_actions.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_reminder_planner.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "support/manual_timers.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeTransport;

class FieldActionsPlanner final : public TaskReminderPlanner {
public:
    QCoro::Task<> scheduleReminders(Task, QList<qint64>, bool) override { co_return; }
    QCoro::Task<> cancelReminders(QString) override { co_return; }
};

template <class T> QCoro::Task<T> fieldActionsAnswer(T value) {
    co_return value;
}

// What the scripted pickers answer, and what each was opened with.
struct FieldActionsScript {
    std::optional<TaskPriority> priority;
    std::optional<DeadlineChoice> deadline;
    std::optional<std::optional<QString>> goal;
    std::optional<QStringList> tags;
    std::optional<LocationChoice> location;
    std::optional<QStringList> tagsOpenedWith;
    std::optional<PickerPlacement> placement;
};

std::shared_ptr<TaskDetailPickers> scriptedPickers(std::shared_ptr<FieldActionsScript> s) {
    auto pickers = std::make_shared<TaskDetailPickers>();
    pickers->priority = [s](QWidget*, ProviderContainer&, TaskPriority, PickerPlacement p) {
        s->placement = p;
        return fieldActionsAnswer(s->priority);
    };
    pickers->deadline = [s](QWidget*, ProviderContainer&, std::optional<Date>, PickerPlacement p) {
        s->placement = p;
        return fieldActionsAnswer(s->deadline);
    };
    pickers->goal = [s](QWidget*, ProviderContainer&, std::optional<QString>, PickerPlacement p) {
        s->placement = p;
        return fieldActionsAnswer(s->goal);
    };
    pickers->tags = [s](QWidget*, ProviderContainer&, QStringList current, PickerPlacement p) {
        s->placement = p;
        s->tagsOpenedWith = current;
        return fieldActionsAnswer(s->tags);
    };
    pickers->location = [s](QWidget*, ProviderContainer&, std::optional<QString>, std::optional<QString>,
                            PickerPlacement p) {
        s->placement = p;
        return fieldActionsAnswer(s->location);
    };
    return pickers;
}

QCoro::Task<> fieldActionsSchedule(std::vector<ScheduleResult> results, ScheduleChanged onChanged) {
    for (const ScheduleResult& r : results)
        onChanged(r);
    co_return;
}

// A stand-in server: GET /tasks lists the one task, PUT /tasks/<id> merges its body into the stored copy,
// the tag routes keep the task's tag ids; with `failWrites` every write answers 500.
class FieldActionsRig {
public:
    explicit FieldActionsRig(Task task, QStringList cachedTags = {})
        : m_stored(task.toJson()) {
        rig.transport->setHandler([this](const HttpRequest& r) { return serve(r); });
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            taskRepositoryProvider.overrideWithValue(rig.repository),
            taskClockProvider.overrideWithValue(static_cast<const Clock*>(&clock)),
            taskTimersProvider.overrideWithValue(&timers),
            taskReminderPlannerProvider.overrideWithValue(std::make_shared<FieldActionsPlanner>()),
            tagRepositoryProvider.overrideWithValue(std::make_shared<TagRepository>(rig.client)),
            taskDetailPickersProvider.overrideWithValue(scriptedPickers(script)),
            schedulingHooksProvider.overrideWithValue(hooks)});
        runSync(container->future(tasksProvider));
        runSync(container->future(completedTasksProvider));
        if (!cachedTags.isEmpty())
            container->read(entityTagsCacheProvider.notifier())
                .setEntry(entityTagKey(QStringLiteral("task"), task.id()), cachedTags);
        view = std::make_unique<QWidget>();
        view->resize(1000, 800);
        setProviderScope(view.get(), *container);
        actions = std::make_unique<TaskDetailFieldActions>(*container, view.get());
    }

    // "METHOD path body" of each write, without the version it carries.
    QStringList writeLines() const {
        QStringList lines;
        for (const HttpRequest& w : writes) {
            Json body = w.data.value_or(Json::object());
            if (body.is_object())
                body.erase("expected_version");
            lines << w.method + QLatin1Char(' ') + w.pathPart() + QLatin1Char(' ') +
                         QString::fromStdString(body.dump());
        }
        return lines;
    }
    Task shown() const { return *container->read(taskByIdProvider(QStringLiteral("t1"))); }
    std::optional<QString> toast() const {
        const auto& t = container->read(toastProvider);
        return t ? std::optional<QString>(t->message()) : std::nullopt;
    }
    // Lets detached writes run to their end.
    void settle() {
        QElapsedTimer clockTime;
        clockTime.start();
        qsizetype seen = -1;
        int quiet = 0;
        while (clockTime.elapsed() < 2000 && quiet < 20) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            quiet = writes.size() == seen ? quiet + 1 : 0;
            seen = writes.size();
        }
    }

    test::TaskRepositoryRig rig;
    ManualClock clock{DateTime::utc(2026, 3, 9, 12)};
    ManualTimers timers;
    std::shared_ptr<FieldActionsScript> script = std::make_shared<FieldActionsScript>();
    std::shared_ptr<SchedulingHooks> hooks = std::make_shared<SchedulingHooks>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> view;
    std::unique_ptr<TaskDetailFieldActions> actions;
    QList<HttpRequest> writes;
    QStringList serverTags;
    bool failWrites = false;

private:
    QCoro::Task<HttpResponse> serve(HttpRequest request) {
        const QString path = request.pathPart();
        if (request.method == QLatin1String("GET")) {
            if (path == QLatin1String("/tasks")) {
                if (request.pathWithQuery().contains(QStringLiteral("completed")))
                    co_return FakeTransport::answer(200, Json{{"tasks", Json::array()}, {"total", 0}});
                co_return FakeTransport::answer(200, Json{{"tasks", Json::array({m_stored})}});
            }
            if (path.startsWith(QLatin1String("/tags/task/"))) {
                Json ids = Json::array();
                for (const QString& id : serverTags)
                    ids.push_back(id.toStdString());
                co_return FakeTransport::answer(200, Json{{"tag_ids", ids}});
            }
            if (path == QLatin1String("/tasks/count"))
                co_return FakeTransport::answer(200, Json{{"completed", 0}, {"total", 0}});
            co_return FakeTransport::answer(200, m_stored);
        }
        writes.append(request);
        if (failWrites)
            co_return FakeTransport::answer(500, Json{{"message", "Server error"}});
        if (path == QLatin1String("/tags")) {
            Json tag = *request.data;
            tag["created_at"] = "2026-03-09T12:00:00Z";
            tag["updated_at"] = "2026-03-09T12:00:00Z";
            co_return FakeTransport::answer(201, tag);
        }
        if (path.startsWith(QLatin1String("/tags/task/")))
            co_return FakeTransport::answer(200, Json::object());
        if (request.method == QLatin1String("PUT") && path.startsWith(QLatin1String("/tasks/"))) {
            for (auto it = request.data->begin(); it != request.data->end(); ++it)
                if (it.key() != "expected_version")
                    m_stored[it.key()] = it.value();
            m_stored["version"] = m_stored.value("version", 1) + 1;
            co_return FakeTransport::answer(200, m_stored);
        }
        co_return FakeTransport::answer(200, Json::object());
    }

    Json m_stored;
};

Task fieldActionsTask(Task::Patch patch = {}) {
    return test::makeTask(QStringLiteral("t1")).copyWith(patch);
}

enum class Field { priority, deadline, goal, tags, location, inlinePriority, inlineTag, moveWrite };

struct ActionCase {
    const char* name;
    Task::Patch task;
    Field field;
    std::function<void(FieldActionsScript&)> choose; // the picker's answer; nothing set: closed
    std::vector<const char*> sent;                   // "METHOD path body"
    QStringList cachedTags = {};
    const char* inlineId = "";
    const char* inlineName = "";
};

class FieldActionWrites : public ::testing::TestWithParam<ActionCase> {};

TEST_P(FieldActionWrites, SendTheChoiceAndNothingElse) {
    ScopedLocalZone zone("UTC");
    const ActionCase& c = GetParam();
    FieldActionsRig rig(fieldActionsTask(c.task), c.cachedTags);
    if (c.choose)
        c.choose(*rig.script);
    const Task task = rig.shown();
    auto& a = *rig.actions;
    switch (c.field) {
    case Field::priority:
        runSync(a.openPriority(task, std::nullopt, false));
        break;
    case Field::deadline:
        runSync(a.openDeadline(task, std::nullopt, false));
        break;
    case Field::goal:
        runSync(a.openGoal(task, std::nullopt, false));
        break;
    case Field::tags:
        runSync(a.openTags(task, std::nullopt, false));
        break;
    case Field::location:
        runSync(a.openLocation(task, std::nullopt, false));
        break;
    case Field::inlinePriority:
        runSync(a.inlinePriority(task, TaskPriority::high));
        break;
    case Field::inlineTag:
        runSync(a.inlineTag(task, QString::fromLatin1(c.inlineId), QString::fromLatin1(c.inlineName)));
        break;
    case Field::moveWrite:
        runSync(a.moveWrite(task, *rig.script->location));
        break;
    }
    rig.settle();
    QStringList expected;
    for (const char* line : c.sent)
        expected << QString::fromUtf8(line);
    EXPECT_EQ(rig.writeLines(), expected);
    EXPECT_EQ(rig.toast(), std::nullopt);
}

const std::optional<QString> kNoGoal = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    TaskDetail, FieldActionWrites,
    ::testing::Values(
        ActionCase{"PriorityChosen",
                   {},
                   Field::priority,
                   [](auto& s) { s.priority = TaskPriority::medium; },
                   {R"(PUT /tasks/t1 {"priority":"medium"})"}},
        ActionCase{"PriorityClosed", {}, Field::priority, {}, {}},
        ActionCase{"DeadlineDay",
                   {},
                   Field::deadline,
                   [](auto& s) {
                       s.deadline = DeadlineChoice{DeadlineChoice::Kind::selected, Date::fromYmd(2026, 3, 20)};
                   },
                   {R"(PUT /tasks/t1 {"deadline":"2026-03-20T00:00:00.000Z"})"}},
        ActionCase{"DeadlineCleared",
                   {.deadline = DateTime::utc(2026, 3, 20)},
                   Field::deadline,
                   [](auto& s) {
                       s.deadline = DeadlineChoice{DeadlineChoice::Kind::cleared, std::nullopt};
                   },
                   {R"(PUT /tasks/t1 {"deadline":null})"}},
        ActionCase{"NoGoalOnATaskWithAGoal",
                   {.goalId = QStringLiteral("g1")},
                   Field::goal,
                   [](auto& s) { s.goal = kNoGoal; },
                   {R"(PUT /tasks/t1 {"goal_id":null})"}},
        ActionCase{"NoGoalOnATaskWithoutOne",
                   {},
                   Field::goal,
                   [](auto& s) { s.goal = kNoGoal; },
                   {R"(PUT /tasks/t1 {"goal_id":null})"}},
        ActionCase{"AGoal",
                   {},
                   Field::goal,
                   [](auto& s) { s.goal = std::optional<QString>(QStringLiteral("g2")); },
                   {R"(PUT /tasks/t1 {"goal_id":"g2"})"}},
        ActionCase{"GoalClosed", {.goalId = QStringLiteral("g1")}, Field::goal, {}, {}},
        ActionCase{"InboxForATaskWithOnlyAProject",
                   {.projectId = QStringLiteral("p1")},
                   Field::location,
                   [](auto& s) { s.location = LocationChoice::inbox(); },
                   {R"(PUT /tasks/t1 {"project_id":null,"section_id":null})"}},
        ActionCase{"InboxForATaskWithBoth",
                   {.areaId = QStringLiteral("a1"), .projectId = QStringLiteral("p1")},
                   Field::location,
                   [](auto& s) { s.location = LocationChoice::inbox(); },
                   {R"(PUT /tasks/t1 {"area_id":null,"project_id":null,"section_id":null})"}},
        ActionCase{"AProjectForATaskInAnArea",
                   {.areaId = QStringLiteral("a1")},
                   Field::location,
                   [](auto& s) { s.location = LocationChoice::project(QStringLiteral("p2")); },
                   {R"(PUT /tasks/t1 {"area_id":null,"project_id":"p2","section_id":null})"}},
        ActionCase{"AnAreaForATaskInAProject",
                   {.projectId = QStringLiteral("p1")},
                   Field::location,
                   [](auto& s) { s.location = LocationChoice::area(QStringLiteral("a2")); },
                   {R"(PUT /tasks/t1 {"area_id":"a2","project_id":null,"section_id":null})"}},
        ActionCase{"LocationClosed", {.projectId = QStringLiteral("p1")}, Field::location, {}, {}},
        ActionCase{"MoveWriteToAnArea",
                   {},
                   Field::moveWrite,
                   [](auto& s) { s.location = LocationChoice::area(QStringLiteral("a2")); },
                   {R"(PUT /tasks/t1 {"area_id":"a2"})"}},
        ActionCase{"TagsChosen",
                   {},
                   Field::tags,
                   [](auto& s) {
                       s.tags = QStringList{QStringLiteral("x"), QStringLiteral("y")};
                   },
                   {R"(PUT /tags/task/t1 {"tag_ids":["x","y"]})"},
                   {QStringLiteral("x")}},
        ActionCase{"TagsClosed", {}, Field::tags, {}, {}, {QStringLiteral("x")}},
        ActionCase{"InlinePriority", {}, Field::inlinePriority, {}, {R"(PUT /tasks/t1 {"priority":"high"})"}},
        ActionCase{"InlineTagAlreadyThere",
                   {},
                   Field::inlineTag,
                   {},
                   {},
                   {QStringLiteral("x"), QStringLiteral("y")},
                   "y",
                   "y"},
        ActionCase{"InlineTagAdded",
                   {},
                   Field::inlineTag,
                   {},
                   {R"(PUT /tags/task/t1 {"tag_ids":["x","z"]})"},
                   {QStringLiteral("x")},
                   "z",
                   "z"}),
    [](const auto& info) { return std::string(info.param.name); });

// Inline tags, the tag selector's starting set and every write's failure.
TEST(TaskDetailFieldActions, AnInlineTagWithoutAnIdIsCreatedFirstThenAddedToTheLoadedIds) {
    ScopedLocalZone zone("UTC");
    FieldActionsRig rig(fieldActionsTask(), {QStringLiteral("x")});
    runSync(rig.actions->inlineTag(rig.shown(), QString(), QStringLiteral("errands")));
    rig.settle();
    const QStringList lines = rig.writeLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("POST /tags "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\"name\":\"errands\""))) << lines[0].toStdString();
    const QString created = QString::fromStdString((*rig.writes[0].data)["id"].get<std::string>());
    EXPECT_EQ(lines[1], QStringLiteral(R"(PUT /tags/task/t1 {"tag_ids":["x",")") + created + QStringLiteral("\"]}"));
}

TEST(TaskDetailFieldActions, AFailedTagCreationStopsTheInlineTagAndSaysSo) {
    ScopedLocalZone zone("UTC");
    FieldActionsRig rig(fieldActionsTask(), {QStringLiteral("x")});
    rig.failWrites = true;
    runSync(rig.actions->inlineTag(rig.shown(), QString(), QStringLiteral("errands")));
    rig.settle();
    ASSERT_EQ(rig.writeLines().size(), 1);
    EXPECT_TRUE(rig.writeLines()[0].startsWith(QStringLiteral("POST /tags ")));
    EXPECT_NE(rig.toast(), std::nullopt);
}

TEST(TaskDetailFieldActions, TheTagSelectorOpensWithTheTasksLoadedIds) {
    ScopedLocalZone zone("UTC");
    FieldActionsRig rig(fieldActionsTask(), {QStringLiteral("x"), QStringLiteral("y")});
    rig.serverTags = {QStringLiteral("x"), QStringLiteral("y")};
    runSync(rig.actions->openTags(rig.shown(), std::nullopt, false));
    ASSERT_TRUE(rig.script->tagsOpenedWith.has_value());
    EXPECT_EQ(*rig.script->tagsOpenedWith, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_TRUE(rig.writeLines().isEmpty());
}

struct FailingCase {
    const char* name;
    Field field;
    std::function<void(FieldActionsScript&)> choose;
};

class FieldActionFailures : public ::testing::TestWithParam<FailingCase> {};

// Each write rolls its change back and the user is told, instead of the value quietly jumping back.
TEST_P(FieldActionFailures, ShowTheErrorToastAndRollBack) {
    ScopedLocalZone zone("UTC");
    const FailingCase& c = GetParam();
    FieldActionsRig rig(fieldActionsTask({.projectId = QStringLiteral("p1"), .goalId = QStringLiteral("g1")}),
                        {QStringLiteral("x")});
    rig.failWrites = true;
    c.choose(*rig.script);
    const Task before = rig.shown();
    auto& a = *rig.actions;
    switch (c.field) {
    case Field::priority:
        runSync(a.openPriority(before, std::nullopt, false));
        break;
    case Field::deadline:
        runSync(a.openDeadline(before, std::nullopt, false));
        break;
    case Field::goal:
        runSync(a.openGoal(before, std::nullopt, false));
        break;
    case Field::tags:
        runSync(a.openTags(before, std::nullopt, false));
        break;
    case Field::location:
        runSync(a.openLocation(before, std::nullopt, false));
        break;
    case Field::inlinePriority:
        runSync(a.inlinePriority(before, TaskPriority::high));
        break;
    case Field::inlineTag:
        runSync(a.inlineTag(before, QStringLiteral("z"), QStringLiteral("z")));
        break;
    case Field::moveWrite:
        runSync(a.moveWrite(before, LocationChoice::inbox()));
        break;
    }
    rig.settle();
    EXPECT_EQ(rig.writeLines().size(), 1);
    EXPECT_NE(rig.toast(), std::nullopt);
    EXPECT_EQ(rig.shown().priority(), before.priority());
    EXPECT_EQ(rig.shown().goalId(), before.goalId());
    EXPECT_EQ(rig.shown().projectId(), before.projectId());
    EXPECT_EQ(rig.container->read(cachedEntityTagIdsProvider({QStringLiteral("task"), QStringLiteral("t1")})),
              QStringList{QStringLiteral("x")});
}

INSTANTIATE_TEST_SUITE_P(
    TaskDetail, FieldActionFailures,
    ::testing::Values(FailingCase{"Priority", Field::priority, [](auto& s) { s.priority = TaskPriority::medium; }},
                      FailingCase{
                          "Deadline", Field::deadline,
                          [](auto& s) {
                              s.deadline = DeadlineChoice{DeadlineChoice::Kind::selected, Date::fromYmd(2026, 3, 20)};
                          }},
                      FailingCase{"Goal", Field::goal, [](auto& s) { s.goal = kNoGoal; }},
                      FailingCase{"Tags", Field::tags, [](auto& s) { s.tags = QStringList{QStringLiteral("y")}; }},
                      FailingCase{"Location", Field::location, [](auto& s) { s.location = LocationChoice::inbox(); }},
                      FailingCase{"InlinePriority", Field::inlinePriority, [](auto&) {}},
                      FailingCase{"InlineTag", Field::inlineTag, [](auto&) {}},
                      FailingCase{"MoveWrite", Field::moveWrite, [](auto&) {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TaskDetailFieldActions, WithToastsOffAFailureReachesTheCaller) {
    ScopedLocalZone zone("UTC");
    FieldActionsRig rig(fieldActionsTask());
    rig.failWrites = true;
    rig.actions->setErrorToasts(false);
    EXPECT_THROW(runSync(rig.actions->inlinePriority(rig.shown(), TaskPriority::high)), ApiError);
    EXPECT_EQ(rig.toast(), std::nullopt);
}

// Changing the date and back in one popover writes both steps, so the stored task ends where it began.
TEST(TaskDetailFieldActions, ScheduleResultsApplyToTheTaskAsItIsNow) {
    ScopedLocalZone zone("UTC");
    const DateTime original = DateTime::utc(2026, 3, 10);
    FieldActionsRig rig(fieldActionsTask({.dueDate = original, .hasDueTime = false}));
    ScheduleResult moved;
    moved.date = DateTime::utc(2026, 3, 12);
    ScheduleResult back;
    back.date = original;
    rig.hooks->showScheduleDialog = [moved, back](QWidget*, ScheduleDialogRequest, ScheduleChanged onChanged) {
        return fieldActionsSchedule({moved, back}, std::move(onChanged));
    };
    runSync(rig.actions->openSchedule(rig.shown(), QRect(10, 10, 100, 30)));
    rig.settle();
    const QStringList lines = rig.writeLines();
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("2026-03-12"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("2026-03-10"))) << lines[1].toStdString();
    EXPECT_EQ(rig.shown().dueDate(), original);
}

TEST(TaskDetailFieldActions, AFailedScheduleWriteShowsTheErrorToast) {
    ScopedLocalZone zone("UTC");
    FieldActionsRig rig(fieldActionsTask({.dueDate = DateTime::utc(2026, 3, 10)}));
    rig.failWrites = true;
    ScheduleResult moved;
    moved.date = DateTime::utc(2026, 3, 12);
    rig.hooks->showScheduleDialog = [moved](QWidget*, ScheduleDialogRequest, ScheduleChanged onChanged) {
        return fieldActionsSchedule({moved}, std::move(onChanged));
    };
    runSync(rig.actions->openSchedule(rig.shown(), QRect(10, 10, 100, 30)));
    rig.settle();
    EXPECT_NE(rig.toast(), std::nullopt);
    EXPECT_EQ(rig.shown().dueDate(), DateTime::utc(2026, 3, 10));
}

TEST(TaskDetailFieldActions, AChoiceMadeAfterTheViewClosedWritesNothing) {
    ScopedLocalZone zone("UTC");
    FieldActionsRig rig(fieldActionsTask());
    rig.container->read(taskDetailPickersProvider)->priority = [&rig](QWidget*, ProviderContainer&, TaskPriority,
                                                                      PickerPlacement) {
        rig.view.reset();
        return fieldActionsAnswer(std::optional<TaskPriority>(TaskPriority::medium));
    };
    runSync(rig.actions->openPriority(rig.shown(), std::nullopt, false));
    rig.settle();
    EXPECT_TRUE(rig.writeLines().isEmpty());
}

struct TaskDetailFieldActionsPlacementCase {
    const char* name;
    std::optional<QPoint> tap;
    bool compact;
    PickerPlacement expected;
};

class PickerPlacements : public ::testing::TestWithParam<TaskDetailFieldActionsPlacementCase> {};

TEST_P(PickerPlacements, FollowTheTapOnlyInTheWideLayout) {
    const TaskDetailFieldActionsPlacementCase& c = GetParam();
    EXPECT_EQ(pickerPlacement(c.tap, c.compact, QSize(400, 1000)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    TaskDetail, PickerPlacements,
    ::testing::Values(
        TaskDetailFieldActionsPlacementCase{"WideAtTheTap", QPoint(120, 300), false, {QPoint(120, 300), 280, false}},
        TaskDetailFieldActionsPlacementCase{
            "CompactIgnoresTheTap", QPoint(120, 300), true, {QPoint(16, 300), 368, true}},
        TaskDetailFieldActionsPlacementCase{"WideWithoutATap", std::nullopt, false, {QPoint(16, 300), 368, false}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvella
