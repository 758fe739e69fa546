/*
 * Checks the texts and values that the assistant's previews show for events, goals, notes, people
 * and attendees, and the lenient JSON readers. Most checks are tables: a small struct holds one
 * row, and a parameterised suite runs its body once per row, turning the row's literals into the
 * Qt, DateTime or Json values that the functions take. Goal rows pass through readGoalPreview
 * before formatGoalProgress, so a wrong text there can come from either step.
 */
#include "core/json/json.h"
#include "features/assistant/preview_formatters.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

Json previewJson(const char* text) {
    return Json::parse(text);
}

struct ClockCase {
    int hour;
    int minute;
    const char* expected;
};
class PreviewClockTime : public ::testing::TestWithParam<ClockCase> {};
TEST_P(PreviewClockTime, UsesATwelveHourClock) {
    const auto& c = GetParam();
    // The value is built in UTC and its hour must come back unchanged, so converting it to the
    // machine's zone would break these rows on a machine away from UTC.
    EXPECT_EQ(formatClockTime(DateTime::utc(2025, 3, 4, c.hour, c.minute)), QString::fromUtf8(c.expected));
}
// Hours 0 and 12 both print as 12, told apart by AM and PM, and 13 becomes 1. The hour has no
// leading zero but the minute keeps two digits, as in 1:09 AM.
INSTANTIATE_TEST_SUITE_P(Hours, PreviewClockTime,
                         ::testing::Values(ClockCase{0, 0, "12:00 AM"}, ClockCase{0, 5, "12:05 AM"},
                                           ClockCase{1, 9, "1:09 AM"}, ClockCase{11, 59, "11:59 AM"},
                                           ClockCase{12, 0, "12:00 PM"}, ClockCase{12, 30, "12:30 PM"},
                                           ClockCase{13, 0, "1:00 PM"}, ClockCase{23, 45, "11:45 PM"}));

struct EventWhenCase {
    const char* start; // "" for none
    const char* end;
    bool allDay;
    const char* expected;
};
class PreviewEventWhen : public ::testing::TestWithParam<EventWhenCase> {};
TEST_P(PreviewEventWhen, FollowsTheDayRules) {
    const auto& c = GetParam();
    // The return type is spelled out because the two returns have different types. Empty text
    // becomes an absent time.
    const auto at = [](const char* text) -> std::optional<DateTime> {
        if (!*text)
            return std::nullopt;
        return DateTime::parse(QString::fromUtf8(text));
    };
    EXPECT_EQ(formatEventWhen(at(c.start), at(c.end), c.allDay), QString::fromUtf8(c.expected));
}
// Without a start, the flag alone picks the text. With one, the end is shown only if it falls on
// the same day: 23:00 to 01:00 the next day prints just 11:00 PM, the same form as an event with
// no end. An all-day event shows its date and no clock time.
INSTANTIATE_TEST_SUITE_P(
    Events, PreviewEventWhen,
    ::testing::Values(
        EventWhenCase{"", "", false, "Time TBD"}, EventWhenCase{"", "", true, "All day"},
        EventWhenCase{"2025-03-04", "", true, "All day · Tue, Mar 4"},
        EventWhenCase{"2025-03-04T09:00:00", "2025-03-04T10:30:00", false, "Tue, Mar 4 · 9:00 AM – 10:30 AM"},
        EventWhenCase{"2025-03-04T23:00:00", "2025-03-05T01:00:00", false, "Tue, Mar 4 · 11:00 PM"},
        EventWhenCase{"2025-03-09T12:00:00", "", false, "Sun, Mar 9 · 12:00 PM"},
        EventWhenCase{"2025-12-29T00:00:00", "2025-12-29T00:30:00", false, "Mon, Dec 29 · 12:00 AM – 12:30 AM"}));

struct GoalCase {
    const char* json;
    const char* progress;
    bool completed;
    bool measurable;
};
class PreviewGoalProgress : public ::testing::TestWithParam<GoalCase> {};
TEST_P(PreviewGoalProgress, ReadsTheGoalAsItsCardShowsIt) {
    const auto& c = GetParam();
    const GoalPreviewData goal = readGoalPreview(previewJson(c.json));
    EXPECT_EQ(formatGoalProgress(goal), QString::fromUtf8(c.progress)) << c.json;
    EXPECT_EQ(goal.completed, c.completed) << c.json;
    EXPECT_EQ(goal.measurable, c.measurable) << c.json;
    // A fraction exists exactly when the goal is measurable, so one expected flag serves both
    // checks.
    EXPECT_EQ(goal.progress.has_value(), c.measurable) << c.json;
}
// A completion date that is not null completes a goal even while its status says active. Numeric,
// currency and percentage goals with a target above zero are measurable here; a target of 0 or the
// binary type falls back to the status text, where only the first letter changes, so not_started
// keeps its underscore. An absent current value counts as 0, and numbers round to one decimal:
// 3.33 and 7.26 print as 3.3 / 7.3.
INSTANTIATE_TEST_SUITE_P(
    Goals, PreviewGoalProgress,
    ::testing::Values(
        GoalCase{R"({"title":"Run"})", "Active", false, false},
        GoalCase{R"({"status":"completed"})", "Completed", true, false},
        GoalCase{R"({"completed_at":"2025-01-01T00:00:00Z","status":"active"})", "Completed", true, false},
        GoalCase{R"({"completed_at":null})", "Active", false, false},
        GoalCase{R"({"goal_type":"numeric","current_value":2.5,"target_value":10,"unit":"km"})", "2.5 / 10 km", false,
                 true},
        GoalCase{R"({"goal_type":"numeric","target_value":10,"unit":"km"})", "0 / 10 km", false, true},
        GoalCase{R"({"goal_type":"currency","current_value":3,"target_value":10,"unit":""})", "3 / 10", false, true},
        GoalCase{R"({"goal_type":"numeric","current_value":3,"target_value":0,"status":"paused"})", "Paused", false,
                 false},
        GoalCase{R"({"goal_type":"percentage","current_value":3.33,"target_value":7.26})", "3.3 / 7.3", false, true},
        GoalCase{R"({"goal_type":"binary","current_value":3,"target_value":10,"status":"not_started"})", "Not_started",
                 false, false},
        GoalCase{R"({"status":""})", "Active", false, false}));

TEST(PreviewGoal, ColourTitleAndProgressFallBackAsTheCardNeeds) {
    GoalPreviewData goal = readGoalPreview(previewJson(R"({"status":"completed","color":"#112233"})"));
    EXPECT_EQ(goal.color, PreviewColors::sage) << "a completed goal is sage whatever its colour";
    EXPECT_EQ(goal.title, QStringLiteral("Untitled goal"));
    // A title of spaces counts as absent, and a colour that cannot be read falls back to rust.
    goal = readGoalPreview(previewJson(R"({"title":"  ","color":"nonsense"})"));
    EXPECT_EQ(goal.color, PreviewColors::rust);
    EXPECT_EQ(goal.title, QStringLiteral("Untitled goal"));
    // 40 of 10 would be 4.0 and is held to 1.0; -5 of 10 further down is held to 0. The given
    // colour is used because this goal is not completed.
    goal = readGoalPreview(
        previewJson(R"({"color":"#112233","goal_type":"numeric","current_value":40,"target_value":10})"));
    EXPECT_EQ(goal.color, QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(goal.progress, 1.0) << "clamped";
    goal = readGoalPreview(previewJson(R"({"goal_type":"numeric","current_value":-5,"target_value":10})"));
    EXPECT_EQ(goal.progress, 0.0);
    goal = readGoalPreview(previewJson(R"({"target_date":"not a date"})"));
    EXPECT_FALSE(goal.targetDate);
}

TEST(PreviewGoal, NumbersAndDeadline) {
    EXPECT_EQ(formatGoalNumber(3), QStringLiteral("3"));
    EXPECT_EQ(formatGoalNumber(2.5), QStringLiteral("2.5"));
    EXPECT_EQ(formatGoalNumber(3.33), QStringLiteral("3.3"));
    EXPECT_EQ(formatGoalNumber(-4), QStringLiteral("-4"));
    // Late evening in local time exposes a stray conversion: on a machine west of UTC, 23:30
    // turned to UTC would already be Mar 8.
    EXPECT_EQ(formatGoalDeadline(DateTime::local(2025, 3, 7, 23, 30)), QStringLiteral("By Mar 7"));
}

struct NoteAgeCase {
    std::int64_t secondsAgo;
    const char* expected;
};
class PreviewNoteAge : public ::testing::TestWithParam<NoteAgeCase> {};
TEST_P(PreviewNoteAge, CountsWholeUnits) {
    const DateTime now = DateTime::utc(2025, 3, 12, 10, 0);
    EXPECT_EQ(formatNoteAge(now.addSeconds(-GetParam().secondsAgo), now), QString::fromUtf8(GetParam().expected));
}
// Ages come from elapsed time cut down to whole units: 3599 seconds is 59 minutes, and 90 minutes
// is 1 hour. Yesterday is not the calendar day either: 47 hours before this now is Mar 10. From
// seven days on the date is printed, day first and without leading zeros. A note dated in the
// future reads as just now.
INSTANTIATE_TEST_SUITE_P(Ages, PreviewNoteAge,
                         ::testing::Values(NoteAgeCase{30, "Just now"}, NoteAgeCase{60, "1m ago"},
                                           NoteAgeCase{59 * 60 + 59, "59m ago"}, NoteAgeCase{90 * 60, "1h ago"},
                                           NoteAgeCase{23 * 3600 + 59 * 60, "23h ago"},
                                           NoteAgeCase{24 * 3600, "Yesterday"}, NoteAgeCase{47 * 3600, "Yesterday"},
                                           NoteAgeCase{2 * 86400, "2d ago"}, NoteAgeCase{6 * 86400, "6d ago"},
                                           NoteAgeCase{7 * 86400, "5/3/2025"}, NoteAgeCase{-30, "Just now"}));

TEST(PreviewNoteAge, AnOldDateIsTheStoredOneWithoutConversion) {
    const DateTime now = DateTime::utc(2025, 3, 12, 10, 0);
    // This instant is already Jan 1 in zones an hour or more east of UTC, so the date must come
    // from the stored UTC fields.
    EXPECT_EQ(formatNoteAge(DateTime::utc(2024, 12, 31, 23, 30), now), QStringLiteral("31/12/2024"));
}

struct PersonLineCase {
    const char* role;
    const char* organization;
    const char* email;
    const char* phone;
    const char* expected; // nullptr: none
};
class PreviewPersonLine : public ::testing::TestWithParam<PersonLineCase> {};
TEST_P(PreviewPersonLine, PrefersRoleAndOrganization) {
    const auto& c = GetParam();
    const auto line = formatPersonLine(QString::fromUtf8(c.role), QString::fromUtf8(c.organization),
                                       QString::fromUtf8(c.email), QString::fromUtf8(c.phone));
    // An absent line is not an empty one: fromUtf8 on null gives a null QString, which would then
    // be compared as if a line were expected.
    if (!c.expected) {
        EXPECT_FALSE(line);
    } else {
        EXPECT_EQ(line, QString::fromUtf8(c.expected));
    }
}
// Role and organization win as soon as either is filled, then comes the email, and the phone is
// used only when the other three are empty.
INSTANTIATE_TEST_SUITE_P(People, PreviewPersonLine,
                         ::testing::Values(PersonLineCase{"CTO", "Acme", "a@b.c", "1", "CTO at Acme"},
                                           PersonLineCase{"", "Acme", "a@b.c", "", "Acme"},
                                           PersonLineCase{"CTO", "", "a@b.c", "", "CTO"},
                                           PersonLineCase{"", "", "a@b.c", "555", "a@b.c"},
                                           PersonLineCase{"", "", "", "555", "555"},
                                           PersonLineCase{"", "", "", "", nullptr}));

struct AttendeeCase {
    const char* json;
    const char* name;
    const char* status; // nullptr: none
};
class PreviewAttendeeJson : public ::testing::TestWithParam<AttendeeCase> {};
TEST_P(PreviewAttendeeJson, FallsBackToTheEmailThenGuest) {
    const auto& c = GetParam();
    const PreviewAttendee attendee = attendeeFromJson(previewJson(c.json));
    EXPECT_EQ(attendee.name, QString::fromUtf8(c.name));
    if (c.status) {
        EXPECT_EQ(attendee.status, QString::fromUtf8(c.status));
    } else {
        EXPECT_FALSE(attendee.status);
    }
}
// A name that is empty or not text, such as 7, gives way to the trimmed email. The status keeps
// its incoming spelling and stays unset when absent.
INSTANTIATE_TEST_SUITE_P(
    Guests, PreviewAttendeeJson,
    ::testing::Values(AttendeeCase{R"({"name":"Ann","email":"a@x","status":"accepted"})", "Ann", "accepted"},
                      AttendeeCase{R"({"name":"","email":"  b@x  ","status":"needsAction"})", "b@x", "needsAction"},
                      AttendeeCase{R"({"name":7,"email":"c@x"})", "c@x", nullptr},
                      AttendeeCase{R"({"status":"declined"})", "Guest", "declined"},
                      AttendeeCase{R"({})", "Guest", nullptr}));

TEST(PreviewJsonReaders, ReadEveryMemberLeniently) {
    const Json object = previewJson(R"({"id":42,"s":"  x  ","n":null,"num":3,"t":true,"f":"true","arr":[]})");
    // A numeric id is turned into text, unlike other numbers: string() refuses num below.
    EXPECT_EQ(PreviewJson::id(object), QStringLiteral("42"));
    EXPECT_EQ(PreviewJson::id(previewJson(R"({"id":"abc"})")), QStringLiteral("abc"));
    EXPECT_FALSE(PreviewJson::id(previewJson(R"({"id":null})")));
    EXPECT_FALSE(PreviewJson::id(previewJson(R"({})")));
    EXPECT_EQ(PreviewJson::string(object, "s"), QStringLiteral("x"));
    EXPECT_FALSE(PreviewJson::string(object, "n"));
    EXPECT_FALSE(PreviewJson::string(object, "num"));
    EXPECT_EQ(PreviewJson::number(object, "num"), 3.0);
    EXPECT_FALSE(PreviewJson::number(object, "s"));
    EXPECT_TRUE(PreviewJson::isTrue(object, "t"));
    EXPECT_FALSE(PreviewJson::isTrue(object, "f")) << "only exactly true";
    // Null counts as absent, but an empty array is present.
    EXPECT_FALSE(PreviewJson::present(object, "n"));
    EXPECT_TRUE(PreviewJson::present(object, "arr"));
    EXPECT_FALSE(PreviewJson::string(previewJson("[1,2]"), "s")) << "not an object";
    EXPECT_EQ(formatGuestCount(1), QStringLiteral("1 guest"));
    EXPECT_EQ(formatGuestCount(7), QStringLiteral("7 guests"));
}

} // namespace
} // namespace korvella
