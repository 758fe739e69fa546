/*
 * Checks the code that the record macros generate, from JSON text in to values, error texts, JSON
 * text and equality out. Tests splice a few members into a fixed set of required ones, read the
 * result into a sample record and then look at its getters, its written form or the error it
 * raised. Tables of cases drive the number, failure and equality checks, while the remaining tests
 * state one behaviour directly. A second record with identical fields shows that the type itself
 * takes part in comparison, and a third holds a list of samples so that error paths gain an index.
 */
#include "core/json/json.h"
#include "data/models/enumerations.h"
#include "data/models/record.h"
#include "data/models/record_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace korvella {

// A record with one field of every kind and every decode mode, declared only for these tests.
#define KORVELLA_SAMPLE_FIELDS(F)                                                                                      \
    F(QString, id, "id", Required, )                                                                                   \
    F(std::optional<QString>, note, "note", Nullable, )                                                                \
    F(qint64, count, "count", Defaulted, = 7)                                                                          \
    F(std::optional<qint64>, limit, "limit", Nullable, )                                                               \
    F(double, ratio, "ratio", Defaulted, = 1.0)                                                                        \
    F(bool, flag, "flag", Defaulted, = true)                                                                           \
    F(std::optional<DateTime>, at, "at", Nullable, )                                                                   \
    F(CompletionStatus, status, "status", Defaulted, = CompletionStatus::active)                                       \
    F(MemoryTier, tier, "tier", Required | UnknownToDefault, = MemoryTier::monthsAgo)                                  \
    F(std::optional<MemoryFeedbackReason>, reason, "reason", UnknownToNull, )                                          \
    F(FavoriteType, kind, "entity_type", Required, = FavoriteType::project)                                            \
    F(QList<qint64>, numbers, "numbers", Defaulted, )                                                                  \
    F(std::optional<QList<QString>>, names, "names", Nullable, )                                                       \
    F(std::optional<Json>, attributes, "attributes", Nullable, )

// Both records expand the same field list, so they differ in nothing but their type.
// DifferentRecordTypesAreNeverEqual depends on that: a field added to one alone would make it pass
// for the wrong reason.
KORVELLA_RECORD(Sample, KORVELLA_SAMPLE_FIELDS);
KORVELLA_RECORD(SampleTwin, KORVELLA_SAMPLE_FIELDS);

#define KORVELLA_SAMPLE_LIST_FIELDS(F) F(QList<Sample>, items, "items", Defaulted, )
// Stands after Sample because its only field is a list of that type. The nesting gives the reader
// a path such as items[3].at to report.
KORVELLA_RECORD(SampleList, KORVELLA_SAMPLE_LIST_FIELDS);

// Each definition has to be given the same field list as its declaration above, since both
// expansions describe the same members.
KORVELLA_RECORD_DEFINE(Sample, KORVELLA_SAMPLE_FIELDS);
KORVELLA_RECORD_DEFINE(SampleTwin, KORVELLA_SAMPLE_FIELDS);
KORVELLA_RECORD_DEFINE(SampleList, KORVELLA_SAMPLE_LIST_FIELDS);

namespace {

// Holds the three members that cannot be left out: a string and two enumerations that reject a
// missing key. It has no braces, so that further members can be joined on. A test may name one of
// these keys again; the later member then wins, which is how the cases with another tier replace
// on_this_day.
constexpr const char* kBase = R"("id":"s1","tier":"on_this_day","entity_type":"task")";

Sample read(const std::string& members) {
    // The comma is added only when there is something to follow it, because a trailing comma
    // before the closing brace would not be valid JSON.
    return Sample::fromJsonText("{" + std::string(kBase) + (members.empty() ? "" : "," + members) + "}");
}

// Gives the reader's error text, or the word "read" if the text was accepted, so a case that
// wrongly succeeds shows up as a plain string mismatch. Only ReadError is caught; another
// exception leaves the helper and fails the test.
std::string failure(const std::string& text) {
    try {
        Sample::fromJsonText(text);
    } catch (const ReadError& e) {
        return e.what();
    }
    return "read";
}

// Unlike read, this joins with a comma unconditionally, so members must not be empty.
std::string failureWith(const std::string& members) {
    return failure("{" + std::string(kBase) + "," + members + "}");
}

TEST(RecordReader, MissingReadsExactlyAsNull) {
    const Sample missing = read("");
    // Names the eleven members outside kBase, each as null. A field added to the sample with a
    // default or an optional type belongs here too, or its null form goes untested.
    const Sample nulls = read(R"("note":null,"count":null,"limit":null,"ratio":null,"flag":null,"at":null,)"
                              R"("status":null,"reason":null,"numbers":null,"names":null,"attributes":null)");
    EXPECT_EQ(missing, nulls);
    // The expected values from here on are the initialisers in the field list: 7, 1.0, true and
    // active. Optional fields come out empty, while the plain list comes out as an empty list.
    EXPECT_EQ(missing.count(), 7);
    EXPECT_EQ(missing.ratio(), 1.0);
    EXPECT_TRUE(missing.flag());
    EXPECT_EQ(missing.status(), CompletionStatus::active);
    EXPECT_FALSE(missing.limit().has_value());
    EXPECT_TRUE(missing.numbers().isEmpty());
    EXPECT_FALSE(missing.names().has_value());
    // The shared empty list and a fresh one make equal records with equal hashes.
    const Sample fresh = missing.copyWith({.numbers = QList<qint64>()});
    EXPECT_EQ(fresh, missing);
    EXPECT_EQ(fresh.hashCode(), missing.hashCode());
}

// One JSON fragment with the values expected for both number fields. A fragment sets just one of
// them, so the other column holds that field's default, 7 or 1.0.
struct ValueCase {
    const char* members;
    qint64 count;
    double ratio;
};

class RecordNumbers : public ::testing::TestWithParam<ValueCase> {};

TEST_P(RecordNumbers, IntegersDropTheFractionAndRealsTakeIntegers) {
    const Sample s = read(GetParam().members);
    // The fragment is streamed into the message because the generated test name carries only an
    // index.
    EXPECT_EQ(s.count(), GetParam().count) << GetParam().members;
    EXPECT_EQ(s.ratio(), GetParam().ratio) << GetParam().members;
}

// Fractions are cut toward zero: 2.7 gives 2 and -2.7 gives -2, where rounding down would give -3.
// The value -9223372036854775808 is the lowest a qint64 can hold and has to be accepted. A real
// field takes the integer 3 as 3.0.
INSTANTIATE_TEST_SUITE_P(Reading, RecordNumbers,
                         ::testing::Values(ValueCase{R"("count":2.7)", 2, 1.0}, ValueCase{R"("count":-2.7)", -2, 1.0},
                                           ValueCase{R"("count":30.0)", 30, 1.0},
                                           ValueCase{R"("count":-9223372036854775808)",
                                                     std::numeric_limits<qint64>::min(), 1.0},
                                           ValueCase{R"("ratio":3)", 7, 3.0}, ValueCase{R"("ratio":-0.0)", 7, -0.0},
                                           ValueCase{R"("ratio":1e300)", 7, 1e300}));

struct FailureCase {
    const char* members;
    const char* error;
};

class RecordFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RecordFailures, NameTheMemberAndNeverQuoteAValue) {
    // The whole text is compared, so a change in wording, path or index breaks the case, as does a
    // member that is read without error.
    EXPECT_EQ(failureWith(GetParam().members), GetParam().error);
}

// Two integers miss the range differently: 1e30 is far beyond it, while 18446744073709551615 is
// 2^64 - 1, which fits an unsigned 64-bit type but not a signed one. List indexes count from zero,
// so the bad second element is numbers[1]. Null inside a list is an error, although null for the
// whole list gives the default. Enumeration strings match by exact case, so Active is refused.
INSTANTIATE_TEST_SUITE_P(
    Reading, RecordFailures,
    ::testing::Values(FailureCase{R"("count":"3")", "count: expected number, got string"},
                      FailureCase{R"("count":1e30)", "count: expected number in the 64-bit integer range"},
                      FailureCase{R"("count":18446744073709551615)",
                                  "count: expected number in the 64-bit integer range"},
                      FailureCase{R"("flag":0)", "flag: expected boolean, got number"},
                      FailureCase{R"("note":42)", "note: expected string, got number"},
                      FailureCase{R"("note":{"secret":"x"})", "note: expected string, got object"},
                      FailureCase{R"("numbers":[1,"2"])", "numbers[1]: expected number, got string"},
                      FailureCase{R"("numbers":[1,null])", "numbers[1]: expected number, got null"},
                      FailureCase{R"("numbers":{})", "numbers: expected array, got object"},
                      FailureCase{R"("names":["a",3])", "names[1]: expected string, got number"},
                      FailureCase{R"("at":"soon")", "at: Invalid date format"},
                      FailureCase{R"("at":20240115)", "at: expected date-time string, got number"},
                      FailureCase{R"("at":"+275761-01-01")", "at: Time out of range"},
                      FailureCase{R"("attributes":[1])", "attributes: expected object, got array"},
                      // Enumerations keep the exact texts of their decode errors.
                      FailureCase{R"("status":"Active")",
                                  "status: `Active` is not one of the supported values: active, completed, all"},
                      FailureCase{R"("status":"thisWeek")",
                                  "status: `thisWeek` is not one of the supported values: active, completed, all"},
                      FailureCase{R"("status":1)", "status: expected string, got number"},
                      FailureCase{R"("tier":null)",
                                  "tier: A value must be provided. Supported values: on_this_day, around_this_time, "
                                  "this_week, months_ago"},
                      FailureCase{R"("entity_type":"folder")",
                                  "entity_type: `folder` is not one of the supported values: project, area, person, "
                                  "organization, filter, task, note"}));

// A field initialiser does not rescue a required enumeration: tier and entity_type both have one,
// yet a missing key still fails.
TEST(RecordReader, StrictEnumerationWithoutItsKeyFails) {
    EXPECT_EQ(failure(R"({"id":"s1","tier":"on_this_day"})"),
              "entity_type: A value must be provided. Supported values: project, area, person, organization, filter, "
              "task, note");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with this phrase. The list of supported values after it is covered in the
    // failure table.
    EXPECT_EQ(failure(R"({"id":"s1","entity_type":"task"})").rfind("tier: A value must be provided.", 0), 0u);
    // A required string reports a missing key as null, in the ordinary type error wording and not
    // the one used for enumerations.
    EXPECT_EQ(failure(R"({"tier":"on_this_day","entity_type":"task"})"), "id: expected string, got null");
}

TEST(RecordReader, LenientEnumerationModes) {
    // An unknown tier falls back to monthsAgo, the field's initialiser. The leniency covers
    // unknown strings only, since a null tier is still refused in the failure table.
    EXPECT_EQ(read(R"("tier":"someday")").tier(), MemoryTier::monthsAgo);
    EXPECT_EQ(read(R"("tier":"this_week")").tier(), MemoryTier::thisWeek);
    // The other lenient mode has no default to fall back on, so an unknown reason reads as no
    // value.
    EXPECT_FALSE(read(R"("reason":"boring")").reason().has_value());
    EXPECT_EQ(read(R"("reason":"not_meaningful")").reason(), MemoryFeedbackReason::notMeaningful);
}

TEST(RecordReader, IgnoresUnknownKeysAndReadsMembersInAnyOrder) {
    const Sample s = Sample::fromJsonText(
        R"({"extra":[1,2,{"x":null}],"entity_type":"note","numbers":[3,2.9],"id":"s9","tier":"months_ago","note":"n"})");
    EXPECT_EQ(s.id(), QStringLiteral("s9"));
    EXPECT_EQ(s.kind(), FavoriteType::note);
    // List elements follow the same rule as single integers, so 2.9 becomes 2.
    EXPECT_EQ(s.numbers(), (QList<qint64>{3, 2}));
    EXPECT_EQ(s.note(), QStringLiteral("n"));
}

TEST(RecordReader, ErrorsInNestedListsCarryTheWholePath) {
    const std::string item = "{" + std::string(kBase) + "}";
    try {
        // Three good items come first, so the faulty fourth has index 3. Its only fault is the
        // boolean under "at", which makes that the member to be named.
        SampleList::fromJsonText(R"({"items":[)" + item + "," + item + "," + item +
                                 R"(,{"id":"s4","tier":"on_this_day","entity_type":"task","at":true}]})");
        // Reached only if the read succeeds; without it a reader that accepted the bad item would
        // let the test pass.
        FAIL() << "read";
    } catch (const TypeError& e) {
        // The message is the path, a colon and the reason, while path() gives the first part
        // alone.
        EXPECT_STREQ(e.what(), "items[3].at: expected date-time string, got boolean");
        EXPECT_EQ(e.path(), "items[3].at");
    }
    EXPECT_EQ(SampleList::fromJsonText(R"({"items":[)" + item + "]}").items().size(), 1);
}

TEST(RecordWriter, WritesEveryKeyInOrderAndReadsBack) {
    const Sample s = read(R"("numbers":[1,2],"ratio":2,"attributes":{"b":1,"a":[true,null,2.5]})");
    // Defaults and nulls are written out as well, so the text shows all fourteen keys in field
    // list order. The ratio read from 2 is written as 2.0, and the free-form attributes keep b
    // before a, as they arrived.
    EXPECT_EQ(s.toJsonText(),
              R"({"id":"s1","note":null,"count":7,"limit":null,"ratio":2.0,"flag":true,"at":null,"status":"active",)"
              R"("tier":"on_this_day","reason":null,"entity_type":"task","numbers":[1,2],"names":null,)"
              R"("attributes":{"b":1,"a":[true,null,2.5]}})");
    // The direct text writer and the one that goes through a Json tree must agree byte for byte.
    EXPECT_EQ(s.toJson().dump(), s.toJsonText());
    EXPECT_EQ(Sample::fromJsonText(s.toJsonText()), s);
    EXPECT_EQ(Sample::fromJson(s.toJson()), s);
}

TEST(RecordText, PrintsEveryKindInItsTextForm) {
    const Sample s =
        read(R"("note":"hi","limit":3,"ratio":0.25,"at":"2024-03-05T14:07:09.000250Z","reason":"too_repetitive",)"
             R"("numbers":[],"names":["a","b"],"attributes":{"k":"v","n":[1,2.0]})");
    // The text form uses the field's C++ name, so "entity_type" appears as kind, and enumerations
    // print as type and enumerator, not as wire strings. Strings stand without quotes, dates have
    // a space in place of the T and keep their microseconds, and 2.0 keeps its fraction.
    EXPECT_EQ(
        s.toString().toStdString(),
        "Sample(id: s1, note: hi, count: 7, limit: 3, ratio: 0.25, flag: true, at: 2024-03-05 14:07:09.000250Z, "
        "status: CompletionStatus.active, tier: MemoryTier.onThisDay, reason: MemoryFeedbackReason.tooRepetitive, "
        "kind: FavoriteType.task, numbers: [], names: [a, b], attributes: {k: v, n: [1, 2.0]})");
    EXPECT_EQ(
        read("").toString().toStdString(),
        "Sample(id: s1, note: null, count: 7, limit: null, ratio: 1.0, flag: true, at: null, status: "
        "CompletionStatus.active, tier: MemoryTier.onThisDay, reason: null, kind: FavoriteType.task, numbers: [], "
        "names: null, attributes: null)");
}

TEST(RecordCopyWith, KeepsSetsAndClears) {
    const Sample s = read(R"("note":"hi","limit":3)");
    EXPECT_EQ(s.copyWith(), s);
    const Sample set = s.copyWith({.note = "other", .count = 1});
    EXPECT_EQ(set.note(), QStringLiteral("other"));
    EXPECT_EQ(set.count(), 1);
    EXPECT_EQ(set.limit(), 3); // not passed: kept
    // Both spellings empty an optional field. Leaving a field out is different and keeps its
    // value, as limit shows above.
    const Sample cleared1 = s.copyWith({.note = cleared, .limit = std::nullopt});
    EXPECT_FALSE(cleared1.note().has_value());
    EXPECT_FALSE(cleared1.limit().has_value());
    EXPECT_EQ(cleared1.id(), s.id());
}

TEST(RecordLists, GettersShareTheStoredListAndCannotChangeIt) {
    const Sample s = read(R"("numbers":[15,60])");
    // Fixes the getter's type at compile time: returning by value or by mutable reference would
    // stop the build.
    static_assert(std::is_same_v<decltype(s.numbers()), const QList<qint64>&>);
    EXPECT_EQ(s.numbers().constData(), s.numbers().constData());
    const Sample copy = s.copyWith({.count = 1});
    EXPECT_EQ(copy.numbers().constData(), s.numbers().constData()); // shared, not copied
    QList<qint64> taken = s.numbers();
    taken.append(5); // changes a detached copy only
    EXPECT_EQ(s.numbers(), (QList<qint64>{15, 60}));
}

// Pairs of records that must compare equal (with equal hashes) or unequal.
struct EqualityCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    const char* a;
    const char* b;
    bool equal;
};

class RecordEquality : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(RecordEquality, FollowsTheFieldRules) {
    const Sample a = read(GetParam().a);
    const Sample b = read(GetParam().b);
    EXPECT_EQ(a == b, GetParam().equal);
    // Checked both ways round, so that a comparison depending on the order of its operands is
    // caught.
    EXPECT_EQ(b == a, GetParam().equal);
    // Equal records must hash alike, but unequal ones may collide, so nothing is asked of their
    // hashes.
    if (GetParam().equal) {
        EXPECT_EQ(a.hashCode(), b.hashCode());
    }
}

// In sameInstant, 11:30 at +01:00 is 10:30 UTC, so the two dates match. In utcLocal the clock
// digits agree but one date is local, and the pair must differ even on a machine whose zone is
// UTC. Attributes ignore key order but not array order. An attribute holding null differs from an
// absent one, unlike a declared field, where both read the same.
INSTANTIATE_TEST_SUITE_P(
    Fields, RecordEquality,
    ::testing::Values(
        EqualityCase{"zeroes", R"("ratio":0.0)", R"("ratio":-0.0)", true},
        EqualityCase{"integerReal", R"("ratio":3)", R"("ratio":3.0)", true},
        EqualityCase{"reals", R"("ratio":0.1)", R"("ratio":0.2)", false},
        EqualityCase{"utcLocal", R"("at":"2024-01-15T10:30:00Z")", R"("at":"2024-01-15T10:30:00")", false},
        EqualityCase{"sameInstant", R"("at":"2024-01-15T10:30:00Z")", R"("at":"2024-01-15T11:30:00+01:00")", true},
        EqualityCase{"listOrder", R"("numbers":[15,60])", R"("numbers":[60,15])", false},
        EqualityCase{"nullVersusEmptyList", R"("names":null)", R"("names":[])", false},
        EqualityCase{"mapOrder", R"("attributes":{"a":1,"b":[1,2]})", R"("attributes":{"b":[1,2],"a":1})", true},
        EqualityCase{"mapNumbers", R"("attributes":{"a":3})", R"("attributes":{"a":3.0})", true},
        EqualityCase{"mapNestedArrayOrder", R"("attributes":{"a":[1,2]})", R"("attributes":{"a":[2,1]})", false},
        EqualityCase{"mapExtraKey", R"("attributes":{"a":1})", R"("attributes":{"a":1,"b":null})", false},
        EqualityCase{"mapNullVersusEmpty", R"("attributes":null)", R"("attributes":{})", false},
        EqualityCase{"nullVersusValue", R"("limit":null)", R"("limit":0)", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordEquality, NotANumberEqualsItselfAndHashesAlike) {
    // Set through copyWith because JSON has no way to write this value. Plain double comparison
    // says it differs from itself, so the record's equality has to treat it specially.
    const Sample nan = read("").copyWith({.ratio = std::numeric_limits<double>::quiet_NaN()});
    const Sample copy = nan.copyWith();
    EXPECT_EQ(nan, nan);
    EXPECT_EQ(nan, copy);
    EXPECT_EQ(nan.hashCode(), copy.hashCode());
    EXPECT_NE(nan, read(""));
}

TEST(RecordEquality, DifferentRecordTypesAreNeverEqual) {
    const Sample s = read("");
    // Only the members without a usable default are passed; the others take the same initialisers
    // as in s, which is why the JSON texts match.
    const SampleTwin twin(SampleTwin::Fields{.id = s.id(), .tier = s.tier(), .kind = s.kind()});
    EXPECT_EQ(twin.toJsonText(), s.toJsonText());
    EXPECT_FALSE(recordsEqual(s, twin));
    EXPECT_TRUE(recordsEqual(s, s));
    // With all field values equal, the hashes can differ only if the record type is mixed in.
    EXPECT_NE(twin.hashCode(), s.hashCode());
}

} // namespace
} // namespace korvella
