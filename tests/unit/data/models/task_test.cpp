#include "core/json/json.h"
#include "core/json/json_reader.h"
#include "data/models/task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvella {
namespace {

constexpr const char* kMinimalTask =
    R"({"id":"t1","title":"Write","created_at":"2024-01-15T10:30:00Z","updated_at":"2024-01-15T11:00:00Z"})";

std::vector<std::string> keysOf(const Json& j) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items())
        keys.push_back(k);
    return keys;
}

std::string readFailure(const std::string& text) {
    try {
        Task::fromJsonText(text);
    } catch (const ReadError& e) {
        return e.what();
    }
    return "read";
}

std::string withMember(const std::string& member) {
    std::string text(kMinimalTask);
    return text.insert(text.size() - 1, "," + member);
}

TEST(TaskRecord, MinimalObjectReadsDefaultsAndWritesAll33Keys) {
    const Task t = Task::fromJsonText(kMinimalTask);
    EXPECT_EQ(t.priority(), TaskPriority::none);
    EXPECT_FALSE(t.hasDueTime());
    EXPECT_EQ(t.sortOrder(), 0);
    EXPECT_TRUE(t.reminderOffsets().isEmpty());
    EXPECT_FALSE(t.isRecurring());
    EXPECT_EQ(t.recurrenceCompletedCount(), 0);
    EXPECT_EQ(t.recurrenceSkippedCount(), 0);
    EXPECT_EQ(t.version(), 1);
    EXPECT_FALSE(t.recurrenceWeekdays().has_value());
    EXPECT_FALSE(t.dueDate().has_value());

    const Json written = t.toJson();
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"id",
                                                         "title",
                                                         "description",
                                                         "description_delta",
                                                         "due_date",
                                                         "has_due_time",
                                                         "duration_minutes",
                                                         "start_date",
                                                         "priority",
                                                         "area_id",
                                                         "project_id",
                                                         "section_id",
                                                         "sort_order",
                                                         "created_at",
                                                         "updated_at",
                                                         "completed_at",
                                                         "reminder_offsets",
                                                         "is_recurring",
                                                         "recurrence_frequency",
                                                         "recurrence_interval",
                                                         "recurrence_schedule_type",
                                                         "recurrence_weekdays",
                                                         "recurrence_month_day",
                                                         "recurrence_end_date",
                                                         "recurrence_end_count",
                                                         "recurrence_completed_count",
                                                         "recurrence_skipped_count",
                                                         "original_due_date",
                                                         "recurring_parent_id",
                                                         "deadline",
                                                         "parent_id",
                                                         "goal_id",
                                                         "version"}));
    EXPECT_TRUE(written["description"].is_null());
    EXPECT_TRUE(written["recurrence_weekdays"].is_null());
    EXPECT_TRUE(written["reminder_offsets"].is_null()) << "no list of its own: the defaults";
    EXPECT_EQ(written["priority"], "none");
    EXPECT_EQ(written["created_at"], "2024-01-15T10:30:00.000Z");
    EXPECT_EQ(Task::fromJson(written), t);
}

TEST(TaskRecord, FullTaskRoundTrips) {
    const Task t = Task::fromJsonText(withMember(
        R"("description":"d","description_delta":"[]","due_date":"2024-02-01T00:00:00Z","has_due_time":false,)"
        R"("duration_minutes":30.0,"start_date":"2024-01-30T09:00:00Z","priority":"high","area_id":"a","project_id":"p",)"
        R"("section_id":"s","sort_order":4,"completed_at":"2024-02-02T08:00:00.123456Z","reminder_offsets":[0,60,1440],)"
        R"("is_recurring":true,"recurrence_frequency":"weekly","recurrence_interval":2,"recurrence_schedule_type":"relative",)"
        R"("recurrence_weekdays":[0,4],"recurrence_month_day":15,"recurrence_end_date":"2024-12-31T00:00:00Z",)"
        R"("recurrence_end_count":10,"recurrence_completed_count":3,"recurrence_skipped_count":1,)"
        R"("original_due_date":"2024-01-25T00:00:00Z","recurring_parent_id":"r","deadline":"2024-03-01T00:00:00Z",)"
        R"("parent_id":"pt","goal_id":"g","version":9)"));
    EXPECT_EQ(t.durationMinutes(), 30);
    EXPECT_EQ(t.recurrenceWeekdays(), (QList<qint64>{0, 4}));
    EXPECT_EQ(t.priority(), TaskPriority::high);
    EXPECT_EQ(Task::fromJsonText(t.toJsonText()), t);

    const auto rule = recurrenceOf(t);
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->interval(), 2);
    EXPECT_EQ(rule->scheduleType(), RecurrenceScheduleType::relative);
    const auto bare = recurrenceOf(t.copyWith({.recurrenceInterval = cleared, .recurrenceScheduleType = cleared}));
    EXPECT_EQ(bare->interval(), 1);
    EXPECT_EQ(bare->scheduleType(), RecurrenceScheduleType::fixed);
    EXPECT_FALSE(recurrenceOf(Task::fromJsonText(kMinimalTask)).has_value());
}

TEST(TaskRecord, FailuresNameTheMember) {
    std::string noCreated(kMinimalTask);
    noCreated.replace(noCreated.find(R"("created_at":"2024-01-15T10:30:00Z",)"), 36, "");
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {noCreated, "created_at: expected date-time string, got null"},
        {withMember(R"("priority":"High")"),
         "priority: `High` is not one of the supported values: none, low, medium, high"},
        {withMember(R"("recurrence_frequency":"hourly")"),
         "recurrence_frequency: `hourly` is not one of the supported values: daily, weekly, monthly, yearly"},
        {withMember(R"("reminder_offsets":[15,"60"])"), "reminder_offsets[1]: expected number, got string"},
        {withMember(R"("sort_order":"2")"), "sort_order: expected number, got string"},
        {withMember(R"("title":null)"), "title: expected string, got null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readFailure(c.text), c.error) << c.text;
}

TEST(TaskRecord, DateOnlyCreatedAtReadsLocalMidnight) {
    std::string text(kMinimalTask);
    text.replace(text.find("2024-01-15T10:30:00Z"), 20, "2024-01-15");
    const Task t = Task::fromJsonText(text);
    EXPECT_FALSE(t.createdAt().isUtc());
    EXPECT_EQ(t.createdAt(), DateTime::local(2024, 1, 15));
}

TEST(TaskRecord, AnySingleChangedFieldMakesTasksUnequal) {
    const Task base = Task::fromJsonText(kMinimalTask);
    EXPECT_EQ(base, Task::fromJsonText(kMinimalTask));
    const std::vector<Task> changed = {
        base.copyWith({.id = "t2"}),
        base.copyWith({.title = "Other"}),
        base.copyWith({.description = ""}),
        base.copyWith({.dueDate = DateTime::utc(2024, 1, 1)}),
        base.copyWith({.hasDueTime = true}),
        base.copyWith({.priority = TaskPriority::low}),
        base.copyWith({.sortOrder = 1}),
        base.copyWith({.createdAt = base.createdAt().toLocal()}),
        base.copyWith({.reminderOffsets = QList<qint64>{15}}),
        base.copyWith({.recurrenceWeekdays = QList<qint64>{}}),
        base.copyWith({.goalId = "g"}),
        base.copyWith({.version = 2}),
    };
    for (const Task& t : changed)
        EXPECT_NE(t, base) << t.toString().toStdString();
    const Task a = base.copyWith({.reminderOffsets = QList<qint64>{15, 60}});
    const Task b = base.copyWith({.reminderOffsets = QList<qint64>{60, 15}});
    EXPECT_NE(a, b);
}

// No reminders (an empty list) and the defaults (null or missing) stay apart through a read, a write and the
// cache's text round trip, and the two tasks are unequal.
TEST(TaskRecord, AnEmptyReminderListIsKeptApartFromNone) {
    const Task off = Task::fromJsonText(withMember(R"("reminder_offsets":[])"));
    const Task null = Task::fromJsonText(withMember(R"("reminder_offsets":null)"));
    const Task missing = Task::fromJsonText(kMinimalTask);
    EXPECT_TRUE(off.reminderOffsets().isGiven());
    EXPECT_TRUE(off.reminderOffsets().isEmpty());
    EXPECT_FALSE(null.reminderOffsets().isGiven());
    EXPECT_EQ(null, missing);
    EXPECT_NE(off, null);
    EXPECT_EQ(off.toJson()["reminder_offsets"], Json::array());
    EXPECT_TRUE(null.toJson()["reminder_offsets"].is_null());
    for (const Task& t : {off, null}) {
        const Task again = Task::fromJsonText(t.toJsonText());
        EXPECT_EQ(again, t);
        EXPECT_EQ(again.reminderOffsets().isGiven(), t.reminderOffsets().isGiven());
    }
    EXPECT_NE(off.toString(), null.toString());
    EXPECT_NE(std::hash<Task>{}(off), std::hash<Task>{}(null));
    // A list given in code keeps following the defaults while it is empty, as a task made without reminders does.
    EXPECT_FALSE(missing.copyWith({.reminderOffsets = QList<qint64>{}}).reminderOffsets().isGiven());
    EXPECT_EQ(off.reminderOffsets().orDefaults({0}), QList<qint64>{});
    EXPECT_EQ(null.reminderOffsets().orDefaults({0}), QList<qint64>{0});
}

TEST(CreateTaskRequestRecord, WritesAll17KeysWithTheRecurrenceAsAnObject) {
    const CreateTaskRequest plain({.title = "Buy milk"});
    const Json j = plain.toJson();
    EXPECT_EQ(keysOf(j).size(), 17u);
    EXPECT_TRUE(j["recurrence"].is_null());
    EXPECT_TRUE(j["id"].is_null());
    EXPECT_EQ(j["priority"], "none");
    EXPECT_TRUE(j["reminder_offsets"].is_null());
    EXPECT_EQ(plain.copyWith({.reminderOffsets = ReminderOffsets::exactly({})}).toJson()["reminder_offsets"],
              Json::array());

    const CreateTaskRequest weekly =
        plain.copyWith({.id = "uuid-1",
                        .recurrence = SetRecurrenceRequest(
                            {.frequency = RecurrenceFrequency::weekly, .weekdays = QList<qint64>{0, 4}})});
    EXPECT_EQ(weekly.toJson()["recurrence"].dump(),
              R"({"frequency":"weekly","interval":1,"schedule_type":"fixed","weekdays":[0,4],"month_day":null,)"
              R"("end_date":null,"end_count":null})");
    EXPECT_EQ(weekly.toJson()["id"], "uuid-1");
}

struct UpdateCase {
    const char* name;
    UpdateTaskRequest request;
    const char* json;
};

class UpdateTaskRequestWriter : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(UpdateTaskRequestWriter, LeavesOutNullsAndClearFlags) {
    EXPECT_EQ(GetParam().request.toJsonText(), GetParam().json);
    EXPECT_EQ(GetParam().request.toJson().dump(), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, UpdateTaskRequestWriter,
    ::testing::Values(
        UpdateCase{"onlyTitle", UpdateTaskRequest({.title = "New"}), R"({"title":"New"})"},
        UpdateCase{"onlyClearFlag", UpdateTaskRequest({.clearDueDate = true}), "{}"},
        UpdateCase{"allClearFlags",
                   UpdateTaskRequest({.clearDueDate = true,
                                      .clearStartDate = true,
                                      .clearDescription = true,
                                      .clearDescriptionDelta = true,
                                      .clearAreaId = true,
                                      .clearProjectId = true,
                                      .clearSectionId = true,
                                      .clearDuration = true,
                                      .clearDeadline = true,
                                      .clearParentId = true,
                                      .clearGoalId = true}),
                   "{}"},
        UpdateCase{"falseAndZeroAreWritten",
                   UpdateTaskRequest({.hasDueTime = false, .reminderOffsets = QList<qint64>{}, .expectedVersion = 0}),
                   R"({"has_due_time":false,"reminder_offsets":[],"expected_version":0})"},
        // Members that the server must see rather than lose silently.
        UpdateCase{
            "keptMembers",
            UpdateTaskRequest(
                {.descriptionDelta = "[{}]", .startDate = DateTime::utc(2024, 5, 1), .sortOrder = 3, .parentId = "p1"}),
            R"({"description_delta":"[{}]","start_date":"2024-05-01T00:00:00.000Z","sort_order":3,"parent_id":"p1"})"},
        UpdateCase{"declaredOrder",
                   UpdateTaskRequest({.title = "T",
                                      .dueDate = DateTime::utc(2024, 2, 1),
                                      .hasDueTime = true,
                                      .priority = TaskPriority::medium,
                                      .projectId = "p",
                                      .deadline = DateTime::utc(2024, 3, 1),
                                      .goalId = "g",
                                      .expectedVersion = 4}),
                   R"({"title":"T","due_date":"2024-02-01T00:00:00.000Z","has_due_time":true,"priority":"medium",)"
                   R"("project_id":"p","deadline":"2024-03-01T00:00:00.000Z","goal_id":"g","expected_version":4})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateTaskRequestRecord, ClearFlagsStillCountForEquality) {
    EXPECT_NE(UpdateTaskRequest({.clearDueDate = true}), UpdateTaskRequest());
    EXPECT_TRUE(UpdateTaskRequest({.clearDueDate = true}).toString().contains(QStringLiteral("clearDueDate: true")));
}

} // namespace
} // namespace korvella
