/*
 * Pins the exact JSON text that the request records write. Five tables of cases feed one
 * parameterized test; each row holds a function made by body, which builds the record from its
 * named fields and serializes it when the test calls it. Because whole strings are compared, key
 * order, nulls and the form of numbers are all part of the contract. The update of a note leaves
 * unset members out, while the other bodies here spell them out as null or a default.
 */
#include "core/json/json.h"
#include "core/json/json_reader.h"
#include "data/models/area.h"
#include "data/models/goal.h"
#include "data/models/habit.h"
#include "data/models/note.h"
#include "data/models/organization.h"
#include "data/models/person.h"
#include "data/models/pinned_filter.h"
#include "data/models/project.h"
#include "data/models/section.h"
#include "data/models/tag.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace korvella {
namespace {

// One row of a writer table. The std::function hides the record type, which lets requests of
// different types share a table and a test body. The name ends up in the test name, so it must be
// unique within its table and free of spaces and dashes.
struct WriterCase {
    const char* name;
    std::function<std::string()> write;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the name for a failing row; without
// it the struct would be dumped as raw bytes.
void PrintTo(const WriterCase& c, std::ostream* os) {
    *os << c.name;
}

class RequestWriter : public ::testing::TestWithParam<WriterCase> {};

// The bodies are compared as text rather than parsed again, since parsing could hide a changed key
// order or a real written as 10 in place of 10.0.
TEST_P(RequestWriter, WritesTheExactBody) {
    const WriterCase& c = GetParam();
    EXPECT_EQ(c.write(), c.expected);
}

// R appears only inside R::Fields, so it cannot be deduced and the caller has to name it. Naming
// it is also what lets a braced list such as {.title = ...} turn into the right Fields type.
template <typename R> std::function<std::string()> body(typename R::Fields fields) {
    // The fields are captured by value because the parameter is gone by the time the test calls
    // the function. A reference here would dangle.
    return [fields] { return R(fields).toJsonText(); };
}

const QString kId = QStringLiteral("id-1");
// Written as 2024-03-05T14:07:09.000Z in the goal table: UTC, with three fraction digits even when
// they are zero.
const DateTime kMarch = DateTime::utc(2024, 3, 5, 14, 7, 9);

// An update of a note carries only keys for members that are set, so nothing set gives {}, while
// false is a set value and is written. The clear flags, the pin and the sort order never become
// keys: of the ten fields in the row that sets them all, six are written, and area_id still holds
// a1 although clearAreaId is true. A content delta of {} goes out as a quoted string, not as a
// nested object. Creating a note, by contrast, writes its nulls and is_pinned as false.
INSTANTIATE_TEST_SUITE_P(
    Notes, RequestWriter,
    ::testing::Values(
        WriterCase{"UpdateNoteAllNull", body<UpdateNoteRequest>({}), "{}"},
        WriterCase{"UpdateNoteTitleOnly", body<UpdateNoteRequest>({.title = QStringLiteral("Plan")}),
                   R"({"title":"Plan"})"},
        WriterCase{"UpdateNoteDeltaAndVersion",
                   body<UpdateNoteRequest>({.contentDelta = QStringLiteral("{}"), .expectedVersion = 4}),
                   R"({"content_delta":"{}","expected_version":4})"},
        WriterCase{"UpdateNoteDailyFalseIsWritten", body<UpdateNoteRequest>({.isDailyNote = false}),
                   R"({"is_daily_note":false})"},
        WriterCase{"UpdateNoteClearFlagsAreNotKeys",
                   body<UpdateNoteRequest>({.clearAreaId = true, .clearProjectId = true}), "{}"},
        WriterCase{"UpdateNotePinAndOrderAreNotKeys", body<UpdateNoteRequest>({.isPinned = true, .sortOrder = 3}),
                   "{}"},
        WriterCase{"UpdateNoteEverySetKeyInOrder",
                   body<UpdateNoteRequest>({.title = QStringLiteral("T"),
                                            .contentDelta = QStringLiteral("D"),
                                            .areaId = QStringLiteral("a1"),
                                            .projectId = QStringLiteral("p1"),
                                            .isPinned = true,
                                            .sortOrder = 1,
                                            .isDailyNote = true,
                                            .expectedVersion = 2,
                                            .clearAreaId = true,
                                            .clearProjectId = true}),
                   R"({"title":"T","content_delta":"D","area_id":"a1","project_id":"p1","is_daily_note":true,)"
                   R"("expected_version":2})"},
        WriterCase{"CreateNoteWithoutArea", body<CreateNoteRequest>({.id = kId, .title = QStringLiteral("Plan")}),
                   R"({"id":"id-1","title":"Plan","content":null,"content_delta":null,"area_id":null,)"
                   R"("project_id":null,"is_pinned":false,"google_event_id":null})"}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

// These bodies keep a key for an unset member and give it null, so renaming an area also sends
// color, icon, sort_order, default_tab and archived as null. An id that was not given stays null;
// the writer makes none up. The collapse row shows that false and null remain distinct:
// is_collapsed is false while name and archived are null.
INSTANTIATE_TEST_SUITE_P(
    Organising, RequestWriter,
    ::testing::Values(
        WriterCase{"CreateArea", body<CreateAreaRequest>({.id = kId, .name = QStringLiteral("Work")}),
                   R"({"id":"id-1","name":"Work","color":null,"icon":null})"},
        WriterCase{"UpdateAreaRename", body<UpdateAreaRequest>({.name = QStringLiteral("Home")}),
                   R"({"name":"Home","color":null,"icon":null,"sort_order":null,"default_tab":null,"archived":null})"},
        WriterCase{"CreateProject",
                   body<CreateProjectRequest>({.name = QStringLiteral("Launch"), .areaId = QStringLiteral("a1")}),
                   R"({"id":null,"name":"Launch","color":null,"icon":null,"area_id":"a1","parent_project_id":null})"},
        WriterCase{"UpdateProjectViewAndVersion",
                   body<UpdateProjectRequest>({.viewMode = QStringLiteral("board"), .expectedVersion = 3}),
                   R"({"name":null,"color":null,"icon":null,"area_id":null,"parent_project_id":null,)"
                   R"("view_mode":"board","sort_order":null,"default_tab":null,"archived":null,"expected_version":3})"},
        WriterCase{
            "CreateSection",
            body<CreateSectionRequest>({.id = kId, .name = QStringLiteral("Next"), .projectId = QStringLiteral("p1")}),
            R"({"id":"id-1","name":"Next","project_id":"p1"})"},
        WriterCase{"UpdateSectionRename", body<UpdateSectionRequest>({.name = QStringLiteral("Later")}),
                   R"({"name":"Later","is_collapsed":null,"archived":null})"},
        WriterCase{"UpdateSectionCollapse", body<UpdateSectionRequest>({.isCollapsed = false}),
                   R"({"name":null,"is_collapsed":false,"archived":null})"}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

// Criteria are written as a nested object with its own nine keys, whichever of them were set.
// Unset lists become [] rather than null, and the completion status falls back to active.
// Enumerators take their wire spelling, so nextWeek becomes next_week. A date range is one more
// nested object with start and end in UTC. In the update body, sort_order comes after the
// criteria.
INSTANTIATE_TEST_SUITE_P(
    TagsAndFilters, RequestWriter,
    ::testing::Values(
        WriterCase{"CreateTag",
                   body<CreateTagRequest>({.name = QStringLiteral("Work"), .color = QStringLiteral("#aa0000")}),
                   R"({"id":null,"name":"Work","color":"#aa0000","icon":null})"},
        WriterCase{
            "CreateFilter",
            body<CreatePinnedFilterRequest>({.name = QStringLiteral("Soon"),
                                             .criteria = FilterCriteria({.tagIds = {QStringLiteral("t1")},
                                                                         .dueDatePreset = DueDatePreset::nextWeek})}),
            R"({"name":"Soon","icon":null,"color":null,"criteria":{"entity_types":[],"area_ids":[],)"
            R"("project_ids":[],"tag_ids":["t1"],"priorities":[],"due_date_preset":"next_week",)"
            R"("due_date_range":null,"completion_status":"active","title_contains":null}})"},
        WriterCase{"UpdateFilterWithRange",
                   body<UpdatePinnedFilterRequest>(
                       {.name = QStringLiteral("March"),
                        .color = QStringLiteral("#00ff00"),
                        .criteria = FilterCriteria({.dueDateRange = DateRange({.start = DateTime::utc(2024, 3, 1),
                                                                               .end = DateTime::utc(2024, 4, 1)}),
                                                    .completionStatus = CompletionStatus::completed})}),
                   R"({"name":"March","icon":null,"color":"#00ff00","criteria":{"entity_types":[],"area_ids":[],)"
                   R"("project_ids":[],"tag_ids":[],"priorities":[],"due_date_preset":null,"due_date_range":)"
                   R"({"start":"2024-03-01T00:00:00.000Z","end":"2024-04-01T00:00:00.000Z"},)"
                   R"("completion_status":"completed","title_contains":null},"sort_order":null})"}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

// In the update of an organization, expected_version stands before the two parent keys, while the
// person, project, goal and habit updates end with it. The flag clear_parent_organization is a
// real key here, written as true or false, unlike the clear flags of a note. Clearing the parent
// therefore sends a null parent id together with true, and moving to o9 sends that id together
// with false.
INSTANTIATE_TEST_SUITE_P(
    Contacts, RequestWriter,
    ::testing::Values(
        WriterCase{"CreatePerson",
                   body<CreatePersonRequest>({.id = kId, .name = QStringLiteral("Ann"), .role = QStringLiteral("CTO")}),
                   R"({"id":"id-1","name":"Ann","email":null,"phone":null,"avatar_url":null,"organization_id":null,)"
                   R"("role":"CTO","notes":null})"},
        WriterCase{"UpdatePersonRoleAndVersion",
                   body<UpdatePersonRequest>({.role = QStringLiteral("CEO"), .expectedVersion = 5}),
                   R"({"name":null,"email":null,"phone":null,"avatar_url":null,"organization_id":null,"role":"CEO",)"
                   R"("notes":null,"expected_version":5})"},
        WriterCase{"CreateOrganization",
                   body<CreateOrganizationRequest>({.name = QStringLiteral("Acme"),
                                                    .parentOrganizationId = QStringLiteral("o0")}),
                   R"({"id":null,"name":"Acme","domain":null,"logo_url":null,"color":null,"icon":null,"notes":null,)"
                   R"("parent_organization_id":"o0"})"},
        WriterCase{"UpdateOrganizationClearParent", body<UpdateOrganizationRequest>({.clearParentOrganization = true}),
                   R"({"name":null,"domain":null,"logo_url":null,"color":null,"icon":null,"notes":null,)"
                   R"("expected_version":null,"parent_organization_id":null,"clear_parent_organization":true})"},
        WriterCase{
            "UpdateOrganizationNewParent",
            body<UpdateOrganizationRequest>({.expectedVersion = 2, .parentOrganizationId = QStringLiteral("o9")}),
            R"({"name":null,"domain":null,"logo_url":null,"color":null,"icon":null,"notes":null,)"
            R"("expected_version":2,"parent_organization_id":"o9","clear_parent_organization":false})"}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

// Reals keep a fraction even when whole, so a target of 10 is written as 10.0, while integers such
// as expected_version stay bare. Weekdays that were not set are null, not the [] that filter lists
// use. The update bodies end with sort_order and expected_version, which the create bodies lack. A
// check-in with nothing set still writes both of its keys as null, where a note update would give
// {}.
INSTANTIATE_TEST_SUITE_P(
    GoalsAndHabits, RequestWriter,
    ::testing::Values(
        WriterCase{"CreateGoal",
                   body<CreateGoalRequest>({.id = kId,
                                            .title = QStringLiteral("Run"),
                                            .goalType = QStringLiteral("numeric"),
                                            .targetValue = 10.0,
                                            .targetDate = kMarch}),
                   R"({"id":"id-1","title":"Run","description":null,"goal_type":"numeric","status":null,)"
                   R"("current_value":null,"target_value":10.0,"unit":null,"target_date":"2024-03-05T14:07:09.000Z",)"
                   R"("start_date":null,"parent_goal_id":null,"color":null,"icon":null,"cover_image_url":null})"},
        WriterCase{"UpdateGoalTitleOnly",
                   body<UpdateGoalRequest>({.title = QStringLiteral("Run far"), .expectedVersion = 6}),
                   R"({"title":"Run far","description":null,"goal_type":null,"status":null,"current_value":null,)"
                   R"("target_value":null,"unit":null,"target_date":null,"start_date":null,"parent_goal_id":null,)"
                   R"("color":null,"icon":null,"cover_image_url":null,"sort_order":null,"expected_version":6})"},
        WriterCase{"GoalProgressWithoutNote", body<GoalProgressRequest>({.value = 2.0}),
                   R"({"value":2.0,"note":null})"},
        WriterCase{"CreateHabit",
                   body<CreateHabitRequest>({.id = kId,
                                             .title = QStringLiteral("Read"),
                                             .scheduleType = QStringLiteral("weekdays"),
                                             .scheduledWeekdays = QList<qint64>{1, 3},
                                             .periodTarget = 1.0,
                                             .allowMultiplePerDay = false}),
                   R"({"id":"id-1","title":"Read","description":null,"habit_kind":null,"schedule_type":"weekdays",)"
                   R"("schedule_interval":null,"scheduled_weekdays":[1,3],"period":null,"period_target":1.0,)"
                   R"("goal_direction":null,"allow_multiple_per_day":false,"unit":null,"week_start":null,)"
                   R"("color":null,"icon":null})"},
        WriterCase{
            "UpdateHabitTarget", body<UpdateHabitRequest>({.periodTarget = 3.0, .expectedVersion = 2}),
            R"({"title":null,"description":null,"habit_kind":null,"schedule_type":null,"schedule_interval":null,)"
            R"("scheduled_weekdays":null,"period":null,"period_target":3.0,"goal_direction":null,)"
            R"("allow_multiple_per_day":null,"unit":null,"week_start":null,"color":null,"icon":null,)"
            R"("sort_order":null,"expected_version":2})"},
        WriterCase{"CheckinWithoutValue", body<CheckinRequest>({}), R"({"value":null,"note":null})"},
        WriterCase{"CheckinWithValue", body<CheckinRequest>({.value = 2.5}), R"({"value":2.5,"note":null})"}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvella
