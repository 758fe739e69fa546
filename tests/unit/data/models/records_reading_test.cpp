/*
 * Feeds altered JSON fixtures to the application's records and checks what the reader accepts and
 * how it words a refusal. The failure table pairs a record type with broken text and the exact
 * error expected, and runs through type-erased operations so that unlike records fit one table.
 * The remaining tests call the typed readers and look at single values: number conversion, free
 * text, enumerations, the two person shapes and dates without a time. Most inputs are made by
 * cutting or swapping a piece of a shared fixture, so the tests depend on the exact spelling of
 * those texts.
 */
#include "core/json/json.h"
#include "core/json/json_reader.h"
#include "data/models/area.h"
#include "data/models/favorite.h"
#include "data/models/goal.h"
#include "data/models/habit.h"
#include "data/models/note.h"
#include "data/models/organization.h"
#include "data/models/person.h"
#include "data/models/pinned_filter.h"
#include "data/models/project.h"
#include "data/models/section.h"
#include "data/models/tag.h"
#include "unit/data/models/record_cases.h"
#include "unit/data/models/record_fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace korvella {
namespace {

using namespace fixtures;
using testing::opsFor;
using testing::RecordOps;

// Replaces the first occurrence of from in text; the fixture must hold it (the tables are built
// before any test runs, so a missing piece stops the run).
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Only the first match is changed. Where a piece could occur more than once in a fixture, the
    // first occurrence has to be the one the case is about.
    const auto at = text.find(from);
    // Without this check, replace would throw an out-of-range error that does not say which piece
    // was absent.
    if (at == std::string::npos)
        throw std::invalid_argument("fixture lacks " + from);
    text.replace(at, from.size(), to);
    return text;
}

// One broken input and the error it must give. The record type is hidden behind ops, so areas,
// habits and goals can share the table.
struct ReadingFailureCase {
    const char* name;
    RecordOps ops;
    std::string json;
    std::string error; // the reader's full error text
};

// Found by googletest through the argument's namespace. It prints the case name where the default
// would be a dump of the struct's bytes.
void PrintTo(const ReadingFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordReadFailure : public ::testing::TestWithParam<ReadingFailureCase> {};

TEST_P(RecordReadFailure, NamesTheMember) {
    const ReadingFailureCase& c = GetParam();
    // Compares the complete text, so both the path to the member and the reason are pinned down.
    EXPECT_EQ(c.ops.readError(c.json), c.error);
}

// Shared by the four favorite type cases. The order matters, because it is the order in which the
// reader lists the values.
const std::string kFavoriteTypes = "project, area, person, organization, filter, task, note";

// A member is removed together with one neighbouring comma to keep the JSON valid; for remind_at
// that is the comma before it. Paths join names with dots and give list positions in brackets, as
// in projects[0].subprojects[0].created_at, which needs the first match of kCreated in the tree to
// be the subproject's. A missing nested object reads as null, hence "expected object, got null".
// The wire form this_week is accepted but the enumerator name thisWeek is not. When the record
// itself is no object there is no path, and the text starts with the reason.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordReadFailure,
    ::testing::Values(
        ReadingFailureCase{"AreaWithoutName", opsFor<Area>(), replaced(kAreaMinimal, R"("name":"Work",)", ""),
                           "name: expected string, got null"},
        ReadingFailureCase{"SectionWithoutProject", opsFor<Section>(),
                           replaced(kSectionMinimal, R"("project_id":"p1",)", ""),
                           "project_id: expected string, got null"},
        ReadingFailureCase{"SortOrderAsDigits", opsFor<Project>(),
                           replaced(kProjectFull, R"("sort_order":3)", R"("sort_order":"3")"),
                           "sort_order: expected number, got string"},
        ReadingFailureCase{"FlagAsNumber", opsFor<Section>(),
                           replaced(kSectionFull, R"("is_collapsed":true)", R"("is_collapsed":1)"),
                           "is_collapsed: expected boolean, got number"},
        ReadingFailureCase{"SubprojectDeepInTheTree", opsFor<AreaWithProjects>(),
                           replaced(kAreaTreeFull, kCreated + ",", ""),
                           "projects[0].subprojects[0].created_at: expected date-time string, got null"},
        ReadingFailureCase{"ProjectsNotAList", opsFor<AreaWithProjects>(), R"({"id":"a1","name":"Work","projects":{}})",
                           "projects: expected array, got object"},
        ReadingFailureCase{"NoteWithoutCreatedAt", opsFor<Note>(), R"({"id":"n1",)" + kUpdated + "}",
                           "created_at: expected date-time string, got null"},
        ReadingFailureCase{
            "NoteDateNotIso", opsFor<Note>(),
            replaced(kNoteFull, R"("daily_note_date":"2024-03-05T00:00:00.000Z")", R"("daily_note_date":"2024-3-5")"),
            "daily_note_date: Invalid date format"},
        ReadingFailureCase{"FavoriteWithoutType", opsFor<Favorite>(),
                           replaced(kFavoriteMinimal, R"("entity_type":"project",)", ""),
                           "entity_type: A value must be provided. Supported values: " + kFavoriteTypes},
        ReadingFailureCase{"FavoriteTypeNull", opsFor<Favorite>(),
                           replaced(kFavoriteMinimal, R"("entity_type":"project")", R"("entity_type":null)"),
                           "entity_type: A value must be provided. Supported values: " + kFavoriteTypes},
        ReadingFailureCase{"FavoriteTypeUnknown", opsFor<Favorite>(),
                           replaced(kFavoriteMinimal, R"("entity_type":"project")", R"("entity_type":"goal")"),
                           "entity_type: `goal` is not one of the supported values: " + kFavoriteTypes},
        ReadingFailureCase{"FavoriteTypeCapitalised", opsFor<Favorite>(),
                           replaced(kFavoriteMinimal, R"("entity_type":"project")", R"("entity_type":"Project")"),
                           "entity_type: `Project` is not one of the supported values: " + kFavoriteTypes},
        ReadingFailureCase{"FavoriteWithoutEntity", opsFor<Favorite>(),
                           replaced(kFavoriteMinimal, R"("entity_id":"p1",)", ""),
                           "entity_id: expected string, got null"},
        ReadingFailureCase{"TagItemWithoutName", opsFor<TagContents>(),
                           R"({"tag_id":"t1","tag_name":"Work","people":[{"id":"pe1"}]})",
                           "people[0].name: expected string, got null"},
        ReadingFailureCase{"TagItemNotAnObject", opsFor<TagContents>(),
                           R"({"tag_id":"t1","tag_name":"Work","notes":["n1"]})",
                           "notes[0]: expected object, got string"},
        ReadingFailureCase{"CriteriaIdAsNumber", opsFor<FilterCriteria>(), R"({"area_ids":["a1",7]})",
                           "area_ids[1]: expected string, got number"},
        ReadingFailureCase{"CriteriaStatusUnknown", opsFor<FilterCriteria>(), R"({"completion_status":"done"})",
                           "completion_status: `done` is not one of the supported values: active, completed, all"},
        ReadingFailureCase{
            "CriteriaPresetByValueName", opsFor<FilterCriteria>(), R"({"due_date_preset":"thisWeek"})",
            "due_date_preset: `thisWeek` is not one of the supported values: today, tomorrow, this_week, "
            "next_week, overdue, no_date"},
        ReadingFailureCase{"CriteriaRangeWithoutEnd", opsFor<FilterCriteria>(),
                           R"({"due_date_range":{"start":"2024-03-01T00:00:00Z"}})",
                           "due_date_range.end: expected date-time string, got null"},
        ReadingFailureCase{"FilterWithoutCriteria", opsFor<PinnedFilter>(),
                           replaced(kFilterMinimal, R"("criteria":{},)", ""), "criteria: expected object, got null"},
        ReadingFailureCase{"FilterWithBadCriteria", opsFor<PinnedFilter>(),
                           replaced(kFilterMinimal, R"("criteria":{})", R"("criteria":{"tag_ids":"t1"})"),
                           "criteria.tag_ids: expected array, got string"},
        ReadingFailureCase{"PersonWithoutName", opsFor<Person>(), replaced(kPersonMinimal, R"("name":"Ann",)", ""),
                           "name: expected string, got null"},
        ReadingFailureCase{"OrganizationVersionAsText", opsFor<Organization>(),
                           replaced(kOrganizationFull, R"("version":2)", R"("version":"2")"),
                           "version: expected number, got string"},
        ReadingFailureCase{"GoalWithoutUser", opsFor<Goal>(), replaced(kGoalMinimal, R"("user_id":"u1",)", ""),
                           "user_id: expected string, got null"},
        ReadingFailureCase{"GoalValueAsText", opsFor<Goal>(),
                           replaced(kGoalFull, R"("current_value":3.5)", R"("current_value":"3.5")"),
                           "current_value: expected number, got string"},
        ReadingFailureCase{"ProgressEntryWithoutValue", opsFor<GoalProgressEntry>(),
                           replaced(kProgressEntryMinimal, R"("value":2,)", ""), "value: expected number, got null"},
        ReadingFailureCase{"ProgressEntryValueNull", opsFor<GoalProgressEntry>(),
                           replaced(kProgressEntryMinimal, R"("value":2)", R"("value":null)"),
                           "value: expected number, got null"},
        ReadingFailureCase{"ProgressEntryWithoutUser", opsFor<GoalProgressEntry>(),
                           replaced(kProgressEntryMinimal, R"("user_id":"u1",)", ""),
                           "user_id: expected string, got null"},
        ReadingFailureCase{"GoalTasksWithoutProgress", opsFor<GoalTasksResponse>(), R"({"tasks":[]})",
                           "progress: expected object, got null"},
        ReadingFailureCase{"GoalTaskWithoutTitle", opsFor<GoalTasksResponse>(),
                           R"({"tasks":[{"id":"k1"}],"progress":{}})", "tasks[0].title: expected string, got null"},
        ReadingFailureCase{"HabitWeekdayAsText", opsFor<Habit>(),
                           replaced(kHabitFull, R"("scheduled_weekdays":[1,3,5])", R"("scheduled_weekdays":[1,"3",5])"),
                           "scheduled_weekdays[1]: expected number, got string"},
        ReadingFailureCase{"HabitReminderWithoutTime", opsFor<Habit>(),
                           replaced(kHabitFull, R"(,"remind_at":"08:00")", ""),
                           "reminders[0].remind_at: expected string, got null"},
        ReadingFailureCase{"CheckinWithoutLocalDate", opsFor<HabitCheckin>(),
                           replaced(kCheckinMinimal, R"("local_date":"2024-03-05",)", ""),
                           "local_date: expected date-time string, got null"},
        ReadingFailureCase{"CheckinAnswerWithoutHabit", opsFor<CheckinResponse>(),
                           R"({"checkin":)" + kCheckinMinimal + "}", "habit: expected object, got null"},
        ReadingFailureCase{"CheckinAnswerWithBadHabit", opsFor<CheckinResponse>(),
                           R"({"checkin":)" + kCheckinMinimal + R"(,"habit":{"id":"h1"}})",
                           "habit.user_id: expected string, got null"},
        ReadingFailureCase{"DaySummaryNotAnObject", opsFor<HabitHistoryResponse>(), R"({"days":[3]})",
                           "days[0]: expected object, got number"},
        ReadingFailureCase{"RecordNotAnObject", opsFor<Tag>(), R"(["t1"])", "expected object, got array"}),
    [](const ::testing::TestParamInfo<ReadingFailureCase>& info) { return std::string(info.param.name); });

// The error texts never quote a member's value: only the enumeration messages name the received
// wire string, as their fixed wording requires.
TEST(RecordReadFailure, TypeErrorsLeaveTheValueOut) {
    const std::string secret = "s3cr3t-value";
    // A string in place of the number makes this a type error, the kind that may report only the
    // JSON types involved.
    const std::string text = replaced(kPersonFull, R"("version":3)", R"("version":")" + secret + R"(")");
    const std::string error = opsFor<Person>().readError(text);
    // The full error is streamed so that a failure shows where the value slipped in.
    EXPECT_EQ(error.find(secret), std::string::npos) << error;
}

// Replacing the first brace puts extra members at the front of the object. The inserted piece ends
// with a comma, so the fixture must have at least one member of its own to follow it.
TEST(RecordReading, NumbersAreTakenByTheFieldsKind) {
    // Integers drop the fraction toward zero; reals take integers as they are.
    const Project p = Project::fromJsonText(replaced(kProjectMinimal, "{", R"({"sort_order":3.0,"version":-2.7,)"));
    // 3.0 has no fraction to lose and gives 3, while -2.7 gives -2, not -3.
    EXPECT_EQ(p.sortOrder(), 3);
    EXPECT_EQ(p.version(), -2);
    const Section s = Section::fromJsonText(replaced(kSectionMinimal, "{", R"({"sort_order":2.7,)"));
    EXPECT_EQ(s.sortOrder(), 2);

    const Goal g = Goal::fromJsonText(replaced(kGoalMinimal, "{", R"({"current_value":3,)"));
    // An ASSERT and not an EXPECT, because the next line dereferences the optional and must not
    // run when it is empty.
    ASSERT_TRUE(g.currentValue().has_value());
    EXPECT_EQ(*g.currentValue(), 3.0);
    // The inserted member is current_value alone, so the target stays empty and is not filled with
    // zero.
    EXPECT_FALSE(g.targetValue().has_value());
    // The fixture writes the value as the integer 2, and the required real field takes it as 2.0.
    EXPECT_EQ(GoalProgressEntry::fromJsonText(kProgressEntryMinimal).value(), 2.0);

    const Habit h = Habit::fromJsonText(replaced(kHabitMinimal, "{", R"({"scheduled_weekdays":[1,3.9,5],)"));
    // The cut applies inside an optional list too: 3.9 becomes 3 and the order is kept.
    EXPECT_EQ(*h.scheduledWeekdays(), (QList<qint64>{1, 3, 5}));
}

// These members look like enumerations but are stored as strings, so a word the application does
// not know passes through unchanged. Turning one into a strict enumeration would make such input
// fail to read.
TEST(RecordReading, PlainTextMembersTakeAnyText) {
    const Goal g = Goal::fromJsonText(replaced(kGoalMinimal, "{", R"({"goal_type":"streak","status":"dreaming",)"));
    EXPECT_EQ(g.goalType(), QStringLiteral("streak"));
    EXPECT_EQ(g.status(), QStringLiteral("dreaming"));
    // Besides the priority under test, only id and title are given, which is enough for this
    // record to be read.
    const GoalTaskSummary t = GoalTaskSummary::fromJsonText(R"({"id":"k1","title":"x","priority":"urgent"})");
    EXPECT_EQ(t.priority(), QStringLiteral("urgent"));
    const Habit h = Habit::fromJsonText(replaced(kHabitMinimal, "{", R"({"habit_kind":"counter",)"));
    EXPECT_EQ(h.habitKind(), QStringLiteral("counter"));
}

TEST(RecordReading, EnumerationsDecodeByWireString) {
    const Favorite f = Favorite::fromJsonText(kFavoriteFull);
    // The wire key is entity_type, although the getter is called type.
    EXPECT_EQ(f.type(), FavoriteType::filter);
    EXPECT_EQ(f.id(), std::optional<QString>(QStringLiteral("f1")));
    // A favorite may arrive without an id, and the getter then gives an empty optional, not an
    // empty string.
    EXPECT_FALSE(Favorite::fromJsonText(kFavoriteMinimal).id().has_value());

    const FilterCriteria full = FilterCriteria::fromJsonText(kCriteriaFull);
    // The wire string this_week maps to the enumerator thisWeek; the failure table shows that the
    // enumerator's own name is refused on the wire.
    EXPECT_EQ(full.dueDatePreset(), std::optional(DueDatePreset::thisWeek));
    EXPECT_EQ(full.completionStatus(), CompletionStatus::all);
    // Null falls back to active here, unlike a favorite's entity_type, where null is an error. The
    // mode belongs to the field, not to enumerations in general.
    EXPECT_EQ(FilterCriteria::fromJsonText(R"({"completion_status":null})").completionStatus(),
              CompletionStatus::active);
    EXPECT_EQ(FilterCriteria::fromJsonText(R"({"completion_status":"completed"})").completionStatus(),
              CompletionStatus::completed);
}

// People travel in two shapes; each reader takes the other's object.
TEST(RecordReading, PersonShapesReadEachOther) {
    const Person p = Person::fromJsonText(kPersonWithOrgFull);
    // The plain person ignores the organization's name as an unknown key and does not write it
    // back. The comparison is exact, so the two full fixtures must agree in their other members
    // and in key order.
    EXPECT_EQ(p.toJsonText(), kPersonFull);
    const PersonWithOrg w = PersonWithOrg::fromJsonText(kPersonFull);
    // The wider shape treats the missing name as no value and still reads the organization's id,
    // which both shapes carry.
    EXPECT_FALSE(w.organizationName().has_value());
    EXPECT_EQ(w.organizationId(), std::optional<QString>(QStringLiteral("o1")));
}

TEST(RecordReading, BareCheckinDateIsLocalMidnight) {
    const HabitCheckin c = HabitCheckin::fromJsonText(kCheckinMinimal);
    // The fixture holds just "2024-03-05". With no time and no zone, it becomes 00:00 local time
    // on that day, so the calendar date stays the same in whatever zone the tests run.
    EXPECT_EQ(c.localDate(), DateTime::local(2024, 3, 5));
    EXPECT_FALSE(c.localDate().isUtc());
    // The same object also carries a UTC time, which shows that the choice between local and UTC
    // is made for each value and not once for the record.
    EXPECT_TRUE(c.checkedAt().isUtc());
}

} // namespace
} // namespace korvella
