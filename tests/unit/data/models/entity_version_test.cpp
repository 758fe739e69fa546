/*
 * Runs three version records through reading, writing, printing and comparing. Three JSON texts
 * serve as the base, and most cases swap one piece of a base text so that a single difference
 * explains the result. Where several record types share a check, opsFor wraps the type in a
 * RecordOps value, which lets one table or one call style serve them all. Exact error texts and
 * exact output texts are compared, so a change in wording, key order or time format shows up here.
 */
#include "data/models/entity_version.h"
#include "unit/data/models/record_cases.h"

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

using testing::opsFor;
using testing::RecordOps;

const std::string kVersionRow =
    R"({"id":"v1","version":3,"title":"Plan","change_source":"user","created_at":"2026-03-01T10:00:00.000Z"})";
// The content delta is a string that itself holds JSON, hence the backslashes. A swap has to spell
// these escaped quotes exactly as they stand here to find its place.
const std::string kNoteVersion = R"({"id":"v1","version":3,"title":"","content_delta":"{\"type\":\"page\"}",)"
                                 R"("change_source":"ai","created_at":"2026-03-01T10:00:00.000Z"})";
// The keys stand in the order in which the record writes them and the times carry milliseconds,
// because the write test expects this text back character for character.
const std::string kTaskVersion = R"({"id":"v1","version":3,"title":"Plan","description_delta":null,"priority":"high",)"
                                 R"("due_date":"2026-03-02T09:00:00.000Z","deadline":null,"change_source":"system",)"
                                 R"("created_at":"2026-03-01T10:00:00.000Z"})";

// A fixture with one member's text swapped; the fixture must hold `from`.
std::string versionJsonWith(std::string text, const std::string& from, const std::string& to) {
    // Only the first match is replaced. Taking out a whole member means including its comma in the
    // searched text, as with "title":"", replaced by nothing, or the remaining JSON would not
    // parse.
    const auto at = text.find(from);
    // Without this stop, a fixture edited later could leave the text unchanged, and the case would
    // then test the plain fixture under a misleading name.
    if (at == std::string::npos)
        throw std::invalid_argument("fixture lacks " + from);
    text.replace(at, from.size(), to);
    return text;
}

// One row of the strictness table. The record type is hidden in ops, so rows for different types
// can sit in the same parameter list.
struct VersionReadCase {
    const char* name;
    RecordOps ops;
    std::string json;
    std::string outcome; // "read", or the reader's error text
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const VersionReadCase& c, std::ostream* os) {
    *os << c.name;
}

class VersionRecordRead : public ::testing::TestWithParam<VersionReadCase> {};

TEST_P(VersionRecordRead, IsStrict) {
    // The whole outcome is compared, so a case passes only if the right member is named with the
    // right reason, not merely because the read failed.
    EXPECT_EQ(GetParam().ops.readError(GetParam().json), GetParam().outcome);
}

// A missing required member and one that is null give the same text, "got null". Numbers and
// strings are not converted into each other: a version of "7" and a title of 4 are both refused.
// An optional member may be null, but a present value must still have the right type and format,
// as the due date "soon" shows.
INSTANTIATE_TEST_SUITE_P(
    Versions, VersionRecordRead,
    ::testing::Values(VersionReadCase{"RowReads", opsFor<EntityVersion>(), kVersionRow, "read"},
                      VersionReadCase{"NullTitle", opsFor<EntityVersion>(),
                                      versionJsonWith(kVersionRow, R"("title":"Plan")", R"("title":null)"),
                                      "title: expected string, got null"},
                      VersionReadCase{"MissingTitle", opsFor<NoteVersionDetail>(),
                                      versionJsonWith(kNoteVersion, R"("title":"",)", ""),
                                      "title: expected string, got null"},
                      VersionReadCase{"NumberAsTitle", opsFor<TaskVersionDetail>(),
                                      versionJsonWith(kTaskVersion, R"("title":"Plan")", R"("title":4)"),
                                      "title: expected string, got number"},
                      VersionReadCase{"VersionAsText", opsFor<EntityVersion>(),
                                      versionJsonWith(kVersionRow, R"("version":3)", R"("version":"7")"),
                                      "version: expected number, got string"},
                      VersionReadCase{"MissingChangeSource", opsFor<EntityVersion>(),
                                      versionJsonWith(kVersionRow, R"("change_source":"user",)", ""),
                                      "change_source: expected string, got null"},
                      VersionReadCase{"CreatedAtNotADate", opsFor<NoteVersionDetail>(),
                                      versionJsonWith(kNoteVersion, R"("2026-03-01T10:00:00.000Z")", R"("yesterday")"),
                                      "created_at: Invalid date format"},
                      VersionReadCase{"CreatedAtAsNumber", opsFor<EntityVersion>(),
                                      versionJsonWith(kVersionRow, R"("2026-03-01T10:00:00.000Z")", "1700000000"),
                                      "created_at: expected date-time string, got number"},
                      VersionReadCase{"DueDateNotADate", opsFor<TaskVersionDetail>(),
                                      versionJsonWith(kTaskVersion, R"("2026-03-02T09:00:00.000Z")", R"("soon")"),
                                      "due_date: Invalid date format"},
                      VersionReadCase{"ContentDeltaAsObject", opsFor<NoteVersionDetail>(),
                                      versionJsonWith(kNoteVersion, R"("{\"type\":\"page\"}")", R"({"type":"page"})"),
                                      "content_delta: expected string, got object"},
                      VersionReadCase{"NotAnObject", opsFor<TaskVersionDetail>(), "[]", "expected object, got array"}));

TEST(VersionRecords, ReadTheLooseValuesAsTheyCame) {
    const EntityVersion row =
        EntityVersion::fromJsonText(versionJsonWith(kVersionRow, R"("version":3)", R"("version":7.9)"));
    // A fractional number is accepted for the version and cut toward zero, so 7.9 becomes 7 and is
    // not rounded to 8.
    EXPECT_EQ(row.version(), 7);

    const NoteVersionDetail note =
        NoteVersionDetail::fromJsonText(versionJsonWith(kNoteVersion, R"("{\"type\":\"page\"}")", "null"));
    // QString compares null and empty as equal, so this accepts either form of an empty title.
    EXPECT_EQ(note.title(), QString());
    EXPECT_FALSE(note.contentDelta().has_value());

    const TaskVersionDetail task = TaskVersionDetail::fromJsonText(
        R"({"id":"v1","version":1,"title":"","priority":"urgent","change_source":"mcp",)"
        R"("created_at":"2026-03-01T10:00:00+02:00"})");
    // The priority is kept as text, so a value outside the usual set does not fail the read.
    EXPECT_EQ(task.priority(), QStringLiteral("urgent"));
    EXPECT_FALSE(task.dueDate().has_value());
    EXPECT_FALSE(task.deadline().has_value());
    EXPECT_FALSE(task.descriptionDelta().has_value());
    // A time with a zone stays a UTC instant.
    EXPECT_TRUE(task.createdAt().isUtc());
    // The offset is subtracted: 10:00 at +02:00 is 08:00 UTC on the same day.
    EXPECT_EQ(task.createdAt(), DateTime::utc(2026, 3, 1, 8));
}

TEST(VersionRecords, WriteEveryKeyInOrderWithNulls) {
    EXPECT_EQ(opsFor<EntityVersion>().rewrite(kVersionRow), kVersionRow);
    EXPECT_EQ(opsFor<TaskVersionDetail>().rewrite(kTaskVersion), kTaskVersion);
    // The input lacks the content delta altogether, while the expected text has the key with null:
    // absent and null both end up written as null.
    EXPECT_EQ(opsFor<NoteVersionDetail>().rewrite(
                  versionJsonWith(kNoteVersion, R"("content_delta":"{\"type\":\"page\"}",)", "")),
              versionJsonWith(kNoteVersion, R"("{\"type\":\"page\"}")", "null"));
    // The creation time has no milliseconds on input and gains ".000" on output, so a rewrite
    // brings times into one format and need not repeat the input's characters.
    EXPECT_EQ(opsFor<TaskVersionDetail>().rewrite(
                  R"({"id":"v1","version":1,"title":"","change_source":"user","created_at":"2026-03-01T10:00:00Z"})"),
              R"({"id":"v1","version":1,"title":"","description_delta":null,"priority":null,"due_date":null,)"
              R"("deadline":null,"change_source":"user","created_at":"2026-03-01T10:00:00.000Z"})");
}

TEST(VersionRecords, PrintTheirFieldsInTableOrder) {
    EXPECT_EQ(EntityVersion::fromJsonText(kVersionRow).toString(),
              QStringLiteral("EntityVersion(id: v1, version: 3, title: Plan, changeSource: user, createdAt: "
                             "2026-03-01 10:00:00.000Z)"));
    // An empty title prints as nothing between the colon and the comma, whereas a member without a
    // value prints the word null, so the two can be told apart in the text.
    EXPECT_EQ(NoteVersionDetail::fromJsonText(kNoteVersion).toString(),
              QStringLiteral("NoteVersionDetail(id: v1, version: 3, title: , contentDelta: {\"type\":\"page\"}, "
                             "changeSource: ai, createdAt: 2026-03-01 10:00:00.000Z)"));
    EXPECT_EQ(TaskVersionDetail::fromJsonText(kTaskVersion).toString(),
              QStringLiteral("TaskVersionDetail(id: v1, version: 3, title: Plan, descriptionDelta: null, priority: "
                             "high, dueDate: 2026-03-02 09:00:00.000Z, deadline: null, changeSource: system, "
                             "createdAt: 2026-03-01 10:00:00.000Z)"));
    EXPECT_EQ(toString(VersionEntityType::note), QStringLiteral("VersionEntityType.note"));
    EXPECT_EQ(toString(VersionEntityType::task), QStringLiteral("VersionEntityType.task"));
}

TEST(VersionRecords, CompareByValue) {
    const RecordOps ops = opsFor<TaskVersionDetail>();
    // The same instant written another way is the same record.
    EXPECT_TRUE(ops.sameRecord(kTaskVersion,
                               versionJsonWith(kTaskVersion, "2026-03-02T09:00:00.000Z", "2026-03-02T10:00:00+01:00")));
    // Text members compare by exact case, so "High" and "high" make two different records.
    EXPECT_FALSE(
        ops.sameRecord(kTaskVersion, versionJsonWith(kTaskVersion, R"("priority":"high")", R"("priority":"High")")));
    // The same wall time without a zone is a local time, not the UTC instant.
    EXPECT_FALSE(ops.sameRecord(kTaskVersion,
                                versionJsonWith(kTaskVersion, "2026-03-01T10:00:00.000Z", "2026-03-01T10:00:00.000")));
    EXPECT_FALSE(recordsEqual(
        EntityVersion::fromJsonText(kVersionRow),
        NoteVersionDetail::fromJsonText(versionJsonWith(kNoteVersion, R"("title":"")", R"("title":"Plan")"))));
}

} // namespace
} // namespace korvella
