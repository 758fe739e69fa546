/*
 * Sends the application's records through the reader and writer and checks that nothing is lost or
 * reordered on the way. A case gives one record type three JSON texts, and the three parameterized
 * tests use them in turn: the full text must come back unchanged, the minimal one must gain its
 * defaults, and explicit nulls must act like missing keys. The record types stay behind
 * type-erased operations, so a new record needs only its fixtures and one row in the table.
 */
#include "core/json/json.h"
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

#include <string>

namespace korvella {
namespace {

using namespace fixtures;
using testing::opsFor;
using testing::RecordOps;

// The three texts must describe the same record type as ops. The full and sparse ones are compared
// as strings, so they need the writer's key order, spacing and number form.
struct RoundTripCase {
    const char* name;
    RecordOps ops;
    std::string full;    // every member set, in the writer's form
    std::string minimal; // only what the reader requires
    std::string sparse;  // what the writer gives for the minimal object
};

// Keeps failure output down to the case name; the fixture texts can be long.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RecordRoundTrip, FullObjectWritesBackUnchangedAndReadsEqual) {
    const RoundTripCase& c = GetParam();
    const std::string written = c.ops.rewrite(c.full);
    // Text equality is the stricter check, as it also catches a change in key order or number form
    // that reading back would hide.
    EXPECT_EQ(written, c.full);
    EXPECT_TRUE(c.ops.sameRecord(written, c.full));
}

TEST_P(RecordRoundTrip, MinimalObjectTakesTheDefaults) {
    const RoundTripCase& c = GetParam();
    EXPECT_EQ(c.ops.rewrite(c.minimal), c.sparse);
    // Reading the written defaults must give the same record as leaving them out, so writing a
    // record does not change its meaning.
    EXPECT_TRUE(c.ops.sameRecord(c.sparse, c.minimal));
}

// A missing key reads exactly as a key holding null.
TEST_P(RecordRoundTrip, NullKeysReadAsMissingOnes) {
    const RoundTripCase& c = GetParam();
    const Json minimal = Json::parse(c.minimal);
    const Json sparse = Json::parse(c.sparse);
    // Starts from a copy, so the loop can add keys while minimal still tells which ones were there
    // at first.
    Json withNulls = minimal;
    // The sparse text supplies the names of the keys the writer puts out. Those absent from the
    // minimal object are added as null; those present keep their values, since null could be
    // refused there. For HabitHistoryResponse, {} becomes {"days":null}, which must be written as
    // {"days":[]}.
    for (const auto& [key, value] : sparse.items())
        if (!minimal.contains(key))
            withNulls[key] = nullptr;
    EXPECT_EQ(c.ops.rewrite(withNulls.dump()), c.sparse);
}

// DateRange and HabitReminder repeat one text three times because it is at once their full,
// minimal and written form. A minimal text of {} marks a record that can be read with no members
// at all. PersonWithOrg borrows the plain person's minimal text but has its own sparse one, as its
// writer adds a key. The first column ends up in the test name, so it must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordRoundTrip,
    ::testing::Values(
        RoundTripCase{"Area", opsFor<Area>(), kAreaFull, kAreaMinimal, kAreaSparse},
        RoundTripCase{"Project", opsFor<Project>(), kProjectFull, kProjectMinimal, kProjectSparse},
        RoundTripCase{"ProjectWithSubprojects", opsFor<ProjectWithSubprojects>(), kProjectNodeFull, kProjectNodeMinimal,
                      kProjectNodeSparse},
        RoundTripCase{"AreaWithProjects", opsFor<AreaWithProjects>(), kAreaTreeFull, kAreaTreeMinimal, kAreaTreeSparse},
        RoundTripCase{"Section", opsFor<Section>(), kSectionFull, kSectionMinimal, kSectionSparse},
        RoundTripCase{"Note", opsFor<Note>(), kNoteFull, kNoteMinimal, kNoteSparse},
        RoundTripCase{"Tag", opsFor<Tag>(), kTagFull, kTagMinimal, kTagSparse},
        RoundTripCase{"TagContentItem", opsFor<TagContentItem>(), kTagItemFull, kTagItemMinimal, kTagItemSparse},
        RoundTripCase{"TagContents", opsFor<TagContents>(), kTagContentsFull, kTagContentsMinimal, kTagContentsSparse},
        RoundTripCase{"Favorite", opsFor<Favorite>(), kFavoriteFull, kFavoriteMinimal, kFavoriteSparse},
        RoundTripCase{"DateRange", opsFor<DateRange>(), kDateRange, kDateRange, kDateRange},
        RoundTripCase{"FilterCriteria", opsFor<FilterCriteria>(), kCriteriaFull, kCriteriaMinimal, kCriteriaSparse},
        RoundTripCase{"PinnedFilter", opsFor<PinnedFilter>(), kFilterFull, kFilterMinimal, kFilterSparse},
        RoundTripCase{"Person", opsFor<Person>(), kPersonFull, kPersonMinimal, kPersonSparse},
        RoundTripCase{"PersonWithOrg", opsFor<PersonWithOrg>(), kPersonWithOrgFull, kPersonMinimal,
                      kPersonWithOrgSparse},
        RoundTripCase{"Organization", opsFor<Organization>(), kOrganizationFull, kOrganizationMinimal,
                      kOrganizationSparse},
        RoundTripCase{"Goal", opsFor<Goal>(), kGoalFull, kGoalMinimal, kGoalSparse},
        RoundTripCase{"GoalProgressEntry", opsFor<GoalProgressEntry>(), kProgressEntryFull, kProgressEntryMinimal,
                      kProgressEntrySparse},
        RoundTripCase{"GoalTaskProgress", opsFor<GoalTaskProgress>(), kTaskProgressFull, "{}", kTaskProgressSparse},
        RoundTripCase{"GoalTaskSummary", opsFor<GoalTaskSummary>(), kGoalTaskFull, kGoalTaskMinimal, kGoalTaskSparse},
        RoundTripCase{"GoalTasksResponse", opsFor<GoalTasksResponse>(), kGoalTasksFull, kGoalTasksMinimal,
                      kGoalTasksSparse},
        RoundTripCase{"Habit", opsFor<Habit>(), kHabitFull, kHabitMinimal, kHabitSparse},
        RoundTripCase{"HabitReminder", opsFor<HabitReminder>(), kReminder, kReminder, kReminder},
        RoundTripCase{"HabitCheckin", opsFor<HabitCheckin>(), kCheckinFull, kCheckinMinimal, kCheckinSparse},
        RoundTripCase{"HabitDaySummary", opsFor<HabitDaySummary>(), kDayFull, kDayMinimal, kDaySparse},
        RoundTripCase{"HabitCheckinRecordsResponse", opsFor<HabitCheckinRecordsResponse>(), kCheckinRecordsFull, "{}",
                      R"({"checkins":[]})"},
        RoundTripCase{"HabitHistoryResponse", opsFor<HabitHistoryResponse>(), kHistoryFull, "{}", R"({"days":[]})"},
        RoundTripCase{"CheckinResponse", opsFor<CheckinResponse>(), kCheckinAnswerFull, kCheckinAnswerMinimal,
                      kCheckinAnswerSparse}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvella
