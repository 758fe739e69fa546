/*
 * Checks how the model records behave as values: the text they print, equality and its hash,
 * copying with changes, and the emptiness rule for filter criteria. Records are read from JSON
 * text or built from named fields, then varied through copyWith, which returns a new record.
 * Printing and emptiness each run one parameterized test over a table, while equality and copying
 * use plain tests, where expectSame ties a match to an equal hash.
 */
#include "core/json/json.h"
#include "core/json/json_reader.h"
#include "data/models/favorite.h"
#include "data/models/goal.h"
#include "data/models/habit.h"
#include "data/models/note.h"
#include "data/models/person.h"
#include "data/models/pinned_filter.h"
#include "data/models/section.h"
#include "data/models/tag.h"
#include "unit/data/models/record_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace korvella {
namespace {

using namespace fixtures;

// One row of the printing table. The name becomes the suffix of the test name, so it must be
// unique and hold just letters, digits or underscores. The text is rendered while the table is
// built, before the test body runs.
struct TextCase {
    const char* name;
    QString text;
    const char* expected;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordText : public ::testing::TestWithParam<TextCase> {};

TEST_P(RecordText, PrintsMembersInDeclaredOrder) {
    EXPECT_EQ(GetParam().text.toStdString(), GetParam().expected);
}

// The rows pin the print rules. A null member prints as null and a nested record in its own form.
// Seconds carry three fraction digits, or six when microseconds are present (.000Z against
// .123456Z). A UTC time ends in Z, whereas the plain day 2024-03-05 becomes midnight without one.
// The whole number 3 in a real member prints as 3.0.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordText,
    ::testing::Values(
        TextCase{"Tag", Tag::fromJsonText(kTagMinimal).toString(),
                 "Tag(id: t1, name: Work, color: null, icon: null, sortOrder: 0, "
                 "createdAt: 2024-01-01 08:00:00.000Z, updatedAt: 2024-01-02 09:30:00.123456Z)"},
        TextCase{"ProgressEntryUsesItsMemberName", GoalProgressEntry::fromJsonText(kProgressEntryFull).toString(),
                 "GoalProgressEntry(id: gp1, goalId: g1, usrId: u1, value: 2.5, note: Good run, "
                 "recordedAt: 2024-02-01 07:00:00.000Z)"},
        TextCase{"FavoriteTypeAsEnumeration", Favorite::fromJsonText(kFavoriteMinimal).toString(),
                 "Favorite(id: null, entityId: p1, type: FavoriteType.project, sortOrder: 0, "
                 "createdAt: 2024-01-01 08:00:00.000Z)"},
        TextCase{"EmptyListsAndNestedRecords",
                 TagContents::fromJsonText(R"({"tag_id":"t1","tag_name":"Work","notes":[{"id":"n1","name":"Plan"}]})")
                     .toString(),
                 "TagContents(tagId: t1, tagName: Work, tasks: [], notes: [TagContentItem(id: n1, name: Plan, "
                 "subtitle: null)], people: [], organizations: [])"},
        TextCase{"WholeRealsKeepAFraction",
                 HabitDaySummary::fromJsonText(R"({"day":"2024-03-05","total":3})").toString(),
                 "HabitDaySummary(day: 2024-03-05 00:00:00.000, total: 3.0, complete: false)"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// Equal records have to hash equally, or a hash container would not find one by the other.
template <typename R> void expectSame(const R& a, const R& b) {
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
}

// Person and PersonWithOrg are read from the same text, and both argument orders are tried so that
// the type check cannot work from one side only.
TEST(RecordEquality, RecordsOfAnotherTypeAreNeverEqual) {
    const Person person = Person::fromJsonText(kPersonSparse);
    const PersonWithOrg withOrg = PersonWithOrg::fromJsonText(kPersonSparse);
    EXPECT_FALSE(recordsEqual(person, withOrg));
    EXPECT_FALSE(recordsEqual(withOrg, person));
    EXPECT_TRUE(recordsEqual(person, Person::fromJsonText(kPersonMinimal)));

    // Both records hold the texts s1, p1 and Next, so just their type sets them apart.
    const HabitReminder reminder({.id = "s1", .habitId = "p1", .remindAt = "Next"});
    const CreateSectionRequest section({.id = QStringLiteral("s1"), .name = "p1", .projectId = "Next"});
    EXPECT_FALSE(recordsEqual(reminder, section));
}

TEST(RecordEquality, RealsCompareByNumberAndNaNEqualsItsCopy) {
    const Habit habit = Habit::fromJsonText(kHabitMinimal);
    // 0.0 and -0.0 are equal numbers with different bits, so a hash taken straight from the bits
    // would break this.
    expectSame(habit.copyWith({.periodTarget = 0.0}), habit.copyWith({.periodTarget = -0.0}));
    EXPECT_NE(habit.copyWith({.periodTarget = 0.0}), habit.copyWith({.periodTarget = 0.5}));

    // NaN is unequal to itself in C++, so a plain == on the member would make a record differ from
    // its own copy. JSON has no NaN literal, hence the copyWith.
    const GoalProgressEntry entry = GoalProgressEntry::fromJsonText(kProgressEntryFull)
                                        .copyWith({.value = std::numeric_limits<double>::quiet_NaN()});
    expectSame(entry, entry.copyWith());
}

TEST(RecordEquality, ListsCompareInOrderAndNullIsNotEmpty) {
    const Habit habit = Habit::fromJsonText(kHabitMinimal);
    EXPECT_NE(habit, habit.copyWith({.scheduledWeekdays = QList<qint64>{}}));
    EXPECT_NE(habit.copyWith({.scheduledWeekdays = QList<qint64>{1, 3}}),
              habit.copyWith({.scheduledWeekdays = QList<qint64>{3, 1}}));
    expectSame(habit.copyWith({.scheduledWeekdays = QList<qint64>{1, 3}}),
               habit.copyWith({.scheduledWeekdays = QList<qint64>{1, 3}}));

    // The empty list a reader gives for a missing key equals a freshly made one.
    const TagContents read = TagContents::fromJsonText(kTagContentsMinimal);
    const TagContents made({.tagId = "t1", .tagName = "Work", .people = QList<TagContentItem>{}});
    expectSame(read, made);
}

TEST(RecordEquality, DateTimesCompareInstantAndFlag) {
    const Note note = Note::fromJsonText(kNoteMinimal);
    const DateTime utc = note.createdAt();
    // The microsecond count is the same and just the UTC flag is off, which is enough to make the
    // notes differ.
    const DateTime local = DateTime::fromMicrosecondsSinceEpoch(utc.microsecondsSinceEpoch(), false);
    EXPECT_NE(note, note.copyWith({.createdAt = local}));
    // 09:00 at +01:00 is 08:00 UTC, the instant the note holds, so the offset in the text plays no
    // part in equality.
    expectSame(note, note.copyWith({.createdAt = DateTime::parse(std::string_view("2024-01-01T09:00:00+01:00"))}));
}

TEST(RecordEquality, NestedRecordsCompareByTheirFields) {
    const PinnedFilter filter = PinnedFilter::fromJsonText(kFilterFull);
    const FilterCriteria other = filter.criteria().copyWith({.titleContains = QStringLiteral("memo")});
    EXPECT_NE(filter, filter.copyWith({.criteria = other}));
    expectSame(filter, PinnedFilter::fromJsonText(filter.toJsonText()));
}

// A field left out of copyWith keeps its value, a given one replaces it, and cleared sets it to
// null. A plain optional could not tell a field left out from one set to null.
TEST(RecordCopy, KeepsSetsAndClears) {
    const Favorite favorite = Favorite::fromJsonText(kFavoriteFull);
    expectSame(favorite, favorite.copyWith());
    const Favorite moved = favorite.copyWith({.sortOrder = 9});
    EXPECT_EQ(moved.sortOrder(), 9);
    EXPECT_EQ(moved.entityId(), favorite.entityId());
    EXPECT_FALSE(favorite.copyWith({.id = cleared}).id().has_value());

    const CreateNoteRequest draft({.title = QStringLiteral("Plan")});
    const CreateNoteRequest ready = draft.copyWith({.id = QStringLiteral("n-1")});
    EXPECT_EQ(ready.id(), std::optional<QString>(QStringLiteral("n-1")));
    EXPECT_EQ(ready.title(), draft.title());
}

struct EmptyCase {
    const char* json;
    bool empty;
};

class FilterCriteriaEmptiness : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(FilterCriteriaEmptiness, HoldsOnlyForCriteriaThatNarrowNothing) {
    EXPECT_EQ(isEmpty(FilterCriteria::fromJsonText(GetParam().json)), GetParam().empty) << GetParam().json;
}

// Empty lists and the status active narrow nothing, so they count the same as {}. The status all
// does not, nor does an empty title text: there, being set decides, not the content.
INSTANTIATE_TEST_SUITE_P(
    Criteria, FilterCriteriaEmptiness,
    ::testing::Values(EmptyCase{"{}", true}, EmptyCase{R"({"completion_status":"active","tag_ids":[]})", true},
                      EmptyCase{R"({"title_contains":""})", false}, EmptyCase{R"({"completion_status":"all"})", false},
                      EmptyCase{R"({"entity_types":["task"]})", false}, EmptyCase{R"({"area_ids":["a1"]})", false},
                      EmptyCase{R"({"project_ids":["p1"]})", false}, EmptyCase{R"({"tag_ids":["t1"]})", false},
                      EmptyCase{R"({"priorities":["low"]})", false},
                      EmptyCase{R"({"due_date_preset":"overdue"})", false},
                      EmptyCase{R"({"due_date_range":{"start":"2024-03-01","end":"2024-03-02"}})", false}));

} // namespace
} // namespace korvella
