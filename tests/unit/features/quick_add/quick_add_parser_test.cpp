#include "core/time/civil.h"
#include "features/quick_add/quick_add_parser.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace korvella {
namespace {

const ZoneProvider& berlin() {
    static const ZoneProvider zone(QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    return zone;
}

// 10:00 in Berlin on a day of June 2026: the 15th is a Monday, the 17th a Wednesday, the 20th a Saturday and
// the 21st a Sunday.
DateTime juneMorning(int day) {
    const std::int64_t wall = civil::daysFromCivil(2026, 6, day) * 86'400 + 10 * 3'600;
    return DateTime::fromMicrosecondsSinceEpoch(berlin().utcFromWall(wall) * 1'000'000, false);
}

std::string wallOf(const std::optional<DateTime>& value) {
    if (!value)
        return "-";
    const std::int64_t seconds = civil::floorDiv(value->microsecondsSinceEpoch(), 1'000'000);
    const auto w =
        DateTime::fromMicrosecondsSinceEpoch((seconds + berlin().offsetAt(seconds)) * 1'000'000, true).wall();
    return QString::asprintf("%02d-%02d %02d:%02d", w.month, w.day, w.hour, w.minute).toStdString();
}

// "weekly/2 [4]" or "monthly/1 day 15"; "-" for no rule.
std::string ruleOf(const std::optional<RecurrenceHint>& hint) {
    if (!hint)
        return "-";
    std::string out(enumValueName(hint->frequency()));
    out += "/" + std::to_string(hint->interval());
    if (hint->weekdays()) {
        out += " [";
        for (qsizetype i = 0; i < hint->weekdays()->size(); ++i)
            out += (i ? "," : "") + std::to_string(hint->weekdays()->at(i));
        out += "]";
    }
    if (hint->monthDay())
        out += " day " + std::to_string(*hint->monthDay());
    return out;
}

// "date[tomorrow at 3pm] recurrence[every week] priority[p1]", in the result's order.
std::string tokensOf(const QuickAddParseResult& r) {
    std::string out;
    for (const QuickAddToken& t : r.tokens()) {
        if (!out.empty())
            out += ' ';
        out += std::string(enumValueName(t.kind())) + "[" + t.text().toStdString() + "]";
    }
    return out;
}

struct QuickAddCase {
    int day; // of June 2026, see juneMorning
    const char* text;
    const char* title;
    const char* date; // "06-18 15:00" in Berlin, "-" none
    bool hasTime;
    const char* rule;
    const char* priority; // "high", "medium", "low", "-"
    const char* tokens;
};

class QuickAddEdgeCases : public ::testing::TestWithParam<QuickAddCase> {};

TEST_P(QuickAddEdgeCases, ParseAsTheRulesSay) {
    const auto& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    const QuickAddParseResult r = parseQuickAdd(text, juneMorning(c.day), berlin());
    EXPECT_EQ(r.title().toStdString(), c.title) << c.text;
    EXPECT_EQ(wallOf(r.date()), c.date) << c.text;
    EXPECT_EQ(r.hasTime(), c.hasTime) << c.text;
    EXPECT_EQ(ruleOf(r.recurrence()), c.rule) << c.text;
    EXPECT_EQ(r.priority() ? std::string(enumValueName(*r.priority())) : "-", c.priority) << c.text;
    EXPECT_EQ(tokensOf(r), c.tokens) << c.text;
    for (const QuickAddToken& t : r.tokens())
        EXPECT_EQ(text.mid(t.start(), t.end() - t.start()), t.text()) << c.text;
}

constexpr int kMon = 15;
constexpr int kWed = 17;
constexpr int kSat = 20;
constexpr int kSun = 21;

INSTANTIATE_TEST_SUITE_P(
    Lines, QuickAddEdgeCases,
    ::testing::Values(
        QuickAddCase{kWed, "   \t ", "", "-", false, "-", "-", ""},
        QuickAddCase{kWed, "Call the plumber tomorrow at 3pm every week p1", "Call the plumber", "06-18 15:00", true,
                     "weekly/1", "high", "date[tomorrow at 3pm] recurrence[every week] priority[p1]"},
        QuickAddCase{kWed, "Buy milk", "Buy milk", "-", false, "-", "-", ""},
        // Without tokens the text is only trimmed; with them, white space runs become one space.
        QuickAddCase{kWed, "  Buy   milk  ", "Buy   milk", "-", false, "-", "-", ""},
        QuickAddCase{kWed, "  Buy   milk  p1", "Buy milk", "-", false, "-", "high", "priority[p1]"},
        // Priority markers count as the first characters or the last word, in either case.
        QuickAddCase{kWed, "p1 Buy milk", "Buy milk", "-", false, "-", "high", "priority[p1]"},
        QuickAddCase{kWed, "Buy milk !2", "Buy milk", "-", false, "-", "medium", "priority[!2]"},
        QuickAddCase{kWed, "Buy milk P3   ", "Buy milk", "-", false, "-", "low", "priority[P3]"},
        QuickAddCase{kWed, "Buy p1 milk", "Buy p1 milk", "-", false, "-", "-", ""},
        QuickAddCase{kWed, " p1 Buy milk", "p1 Buy milk", "-", false, "-", "-", ""},
        QuickAddCase{kWed, "!1 Buy milk p3", "Buy milk p3", "-", false, "-", "high", "priority[!1]"},
        QuickAddCase{kWed, "Buy milk p4", "Buy milk p4", "-", false, "-", "-", ""},
        QuickAddCase{kWed, "p2", "p2", "-", false, "-", "medium", "priority[p2]"},
        // Intervals are clamped; "other" is two.
        QuickAddCase{kWed, "Water plants every 500 days", "Water plants", "-", false, "daily/365", "-",
                     "recurrence[every 500 days]"},
        QuickAddCase{kWed, "Water plants every 0 days", "Water plants", "-", false, "daily/1", "-",
                     "recurrence[every 0 days]"},
        QuickAddCase{kWed, "Bins every other week", "Bins", "-", false, "weekly/2", "-",
                     "recurrence[every other week]"},
        QuickAddCase{kWed, "Report every 3 months", "Report", "-", false, "monthly/3", "-",
                     "recurrence[every 3 months]"},
        // A weekly interval and "on <day>" anywhere: one weekday, the "on" token first.
        QuickAddCase{kWed, "Team sync every 2 weeks on fri", "Team sync", "06-19 00:00", false, "weekly/2 [4]", "-",
                     "date[on fri] recurrence[on fri] recurrence[every 2 weeks]"},
        // Every weekday dates the task on the Monday on or after today.
        QuickAddCase{kWed, "Standup every weekday", "Standup", "06-22 00:00", false, "weekly/1 [0,1,2,3,4]", "-",
                     "recurrence[every weekday]"},
        QuickAddCase{kMon, "Standup every weekday", "Standup", "06-15 00:00", false, "weekly/1 [0,1,2,3,4]", "-",
                     "recurrence[every weekday]"},
        // A time alone is its next coming: 9am has passed at 10:00, so the series starts tomorrow.
        QuickAddCase{kWed, "Standup every weekday at 9am", "Standup", "06-18 09:00", true, "weekly/1 [0,1,2,3,4]", "-",
                     "date[at 9am] recurrence[every weekday]"},
        QuickAddCase{kWed, "Gym every tue and thu", "Gym", "06-23 00:00", false, "weekly/1 [1,3]", "-",
                     "date[tue] date[thu] recurrence[every tue and thu]"},
        // Every weekend: a date from the weekend words and a rule on days 5 and 6.
        QuickAddCase{kWed, "Chores every weekend", "Chores", "06-20 00:00", false, "weekly/1 [5,6]", "-",
                     "date[weekend] recurrence[every weekend]"},
        // An impossible day of the month cancels every rule.
        QuickAddCase{kWed, "Rent on the 32nd of every month and every month",
                     "Rent on the 32nd of every month and every month", "-", false, "-", "-", ""},
        QuickAddCase{kWed, "Rent every month on the 15th", "Rent", "-", false, "monthly/1 day 15", "-",
                     "recurrence[every month on the 15th]"},
        QuickAddCase{kWed, "Rent on the 1st of every month p2", "Rent", "-", false, "monthly/1 day 1", "medium",
                     "recurrence[on the 1st of every month] priority[p2]"},
        QuickAddCase{kWed, "Review daily", "Review", "-", false, "daily/1", "-", "recurrence[daily]"},
        QuickAddCase{kWed, "Taxes annually", "Taxes", "-", false, "yearly/1", "-", "recurrence[annually]"},
        // The weekend fallback.
        QuickAddCase{kSun, "Hike next weekend", "Hike", "06-27 00:00", false, "-", "-", "date[next weekend]"},
        QuickAddCase{kSat, "Hike next weekend", "Hike", "06-27 00:00", false, "-", "-", "date[next weekend]"},
        QuickAddCase{kWed, "Hike next weekend", "Hike", "06-27 00:00", false, "-", "-", "date[next weekend]"},
        QuickAddCase{kSat, "Hike this weekend", "Hike", "06-20 00:00", false, "-", "-", "date[this weekend]"},
        QuickAddCase{kSun, "Hike this weekend", "Hike", "06-21 00:00", false, "-", "-", "date[this weekend]"},
        QuickAddCase{kWed, "Hike weekends", "Hike", "06-20 00:00", false, "-", "-", "date[weekends]"},
        // A date inside a rule: spans merge, and when every word was recognised the title is the whole text.
        QuickAddCase{kWed, "every monday", "every monday", "06-22 00:00", false, "weekly/1 [0]", "-",
                     "date[monday] recurrence[every monday]"},
        QuickAddCase{kWed, "tomorrow p1", "tomorrow p1", "06-18 00:00", false, "-", "high",
                     "date[tomorrow] priority[p1]"},
        // Two dates: both leave the title, the first dates the task.
        QuickAddCase{kWed, "Call tomorrow or friday", "Call or", "06-18 00:00", false, "-", "-",
                     "date[tomorrow] date[friday]"},
        // "in N weeks" and "next week" count whole weeks from today and keep the stated time.
        QuickAddCase{kWed, "Dentist in 2 weeks at 8:30", "Dentist", "07-01 08:30", true, "-", "-",
                     "date[in 2 weeks at 8:30]"},
        QuickAddCase{kSun, "Plan next week", "Plan", "06-28 00:00", false, "-", "-", "date[next week]"},
        // A past date on named days moves to the next first day; a later one stays.
        QuickAddCase{kWed, "Yoga yesterday every sat", "Yoga", "06-20 00:00", false, "weekly/1 [5]", "-",
                     "date[yesterday] date[sat] recurrence[every sat]"},
        QuickAddCase{kWed, "Yoga 3pm yesterday every mon", "Yoga", "06-22 15:00", true, "weekly/1 [0]", "-",
                     "date[3pm yesterday] date[mon] recurrence[every mon]"},
        QuickAddCase{kSat, "Yoga next friday every monday", "Yoga", "06-26 00:00", false, "weekly/1 [0]", "-",
                     "date[next friday] date[monday] recurrence[every monday]"},
        // Non-BMP text before the phrases keeps the offsets in UTF-16 units.
        QuickAddCase{kWed, "\U0001F6BF Fix shower tomorrow \U0001F527 p2", "\U0001F6BF Fix shower \U0001F527",
                     "06-18 00:00", false, "-", "medium", "date[tomorrow] priority[p2]"}));

// Zones west and east of UTC, a half-hour zone, and zones whose clocks change on some of the days below: Berlin
// on 29 March, Auckland on 5 April, New York on 1 November.
constexpr const char* kDay31Zones[] = {"America/Los_Angeles", "Asia/Kolkata", "Pacific/Auckland", "Europe/Berlin",
                                       "America/New_York"};

const ZoneProvider& day31Zone(const char* name) {
    static std::map<std::string, std::unique_ptr<ZoneProvider>> zones;
    auto& zone = zones[name];
    if (!zone)
        zone = std::make_unique<ZoneProvider>(QTimeZone(QByteArray(name)));
    return *zone;
}

// "2026-01-31 23:30" on the zone's wall clock.
DateTime day31Now(const ZoneProvider& zone, const char* wall) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    std::sscanf(wall, "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi);
    const std::int64_t seconds = civil::daysFromCivil(y, mo, d) * 86'400 + h * 3'600 + mi * 60;
    return DateTime::fromMicrosecondsSinceEpoch(zone.utcFromWall(seconds) * 1'000'000, false);
}

// The zone's wall time of a value, "2026-01-31 00:00"; "-" for none.
std::string day31Wall(const ZoneProvider& zone, const std::optional<DateTime>& value) {
    if (!value)
        return "-";
    const std::int64_t seconds = civil::floorDiv(value->microsecondsSinceEpoch(), 1'000'000);
    const auto w = DateTime::fromMicrosecondsSinceEpoch((seconds + zone.offsetAt(seconds)) * 1'000'000, true).wall();
    return QString::asprintf("%04lld-%02d-%02d %02d:%02d", static_cast<long long>(w.year), w.month, w.day, w.hour,
                             w.minute)
        .toStdString();
}

// Day 31 in each written form, with "now" on either side of a month's end; "now" and the date found are wall
// times of the zone, the same in every zone.
struct Day31Case {
    const char* now;
    const char* text;
    const char* title;
    const char* date; // "-" for none
    bool hasTime;
    const char* rule; // as ruleOf
};

void PrintTo(const Day31Case& c, std::ostream* os) {
    *os << '"' << c.text << "\" at " << c.now;
}

class QuickAddDay31 : public ::testing::TestWithParam<Day31Case> {};

TEST_P(QuickAddDay31, ReadsTheDayInEveryZone) {
    const auto& c = GetParam();
    for (const char* name : kDay31Zones) {
        const ZoneProvider& zone = day31Zone(name);
        const QuickAddParseResult r = parseQuickAdd(QString::fromUtf8(c.text), day31Now(zone, c.now), zone);
        EXPECT_EQ(r.title().toStdString(), c.title) << c.text << " in " << name;
        EXPECT_EQ(day31Wall(zone, r.date()), c.date) << c.text << " at " << c.now << " in " << name;
        EXPECT_EQ(r.hasTime(), c.hasTime) << c.text << " in " << name;
        EXPECT_EQ(ruleOf(r.recurrence()), c.rule) << c.text << " in " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    MonthEnds, QuickAddDay31,
    ::testing::Values(
        // The months with 31 days, in every form of a calendar day.
        Day31Case{"2026-01-15 10:00", "Pay rent Jan 31", "Pay rent", "2026-01-31 00:00", false, "-"},
        Day31Case{"2026-01-30 23:30", "Report January 31st", "Report", "2026-01-31 00:00", false, "-"},
        Day31Case{"2026-01-31 00:30", "Gym 31 Jan", "Gym", "2026-01-31 00:00", false, "-"},
        Day31Case{"2026-03-29 23:30", "Taxes 31st of March", "Taxes", "2026-03-31 00:00", false, "-"},
        Day31Case{"2026-05-31 23:30", "Call on May 31", "Call", "2026-05-31 00:00", false, "-"},
        Day31Case{"2026-07-31 10:00", "Trip Jul 31, 2027", "Trip", "2027-07-31 00:00", false, "-"},
        Day31Case{"2026-08-01 10:00", "Dentist August 31st 9:30am", "Dentist", "2026-08-31 09:30", true, "-"},
        Day31Case{"2026-08-30 23:30", "Bills 8/31", "Bills", "2026-08-31 00:00", false, "-"},
        Day31Case{"2026-10-30 00:30", "Party 10/31/2026", "Party", "2026-10-31 00:00", false, "-"},
        Day31Case{"2026-12-30 23:30", "Close books 2026-12-31", "Close books", "2026-12-31 00:00", false, "-"},
        Day31Case{"2026-12-31 22:00", "Party Dec 31 at 5pm", "Party", "2026-12-31 17:00", true, "-"},
        // The 31st is today until the zone's midnight, then next year's.
        Day31Case{"2026-01-31 23:30", "Pay rent Jan 31", "Pay rent", "2026-01-31 00:00", false, "-"},
        Day31Case{"2026-02-01 00:30", "Pay rent Jan 31", "Pay rent", "2027-01-31 00:00", false, "-"},
        Day31Case{"2026-04-05 00:30", "Plan Mar 31", "Plan", "2027-03-31 00:00", false, "-"},
        Day31Case{"2026-11-01 00:30", "Costume Oct 31", "Costume", "2027-10-31 00:00", false, "-"},
        Day31Case{"2027-01-01 00:30", "Plan Dec 31", "Plan", "2027-12-31 00:00", false, "-"},
        // A month later keeps the 31st where the month has one.
        Day31Case{"2026-07-31 10:00", "Review next month", "Review", "2026-08-31 00:00", false, "-"},
        Day31Case{"2026-12-31 23:30", "Review next month", "Review", "2027-01-31 00:00", false, "-"},
        Day31Case{"2026-03-31 10:00", "Review in 1 month", "Review", "2026-04-30 00:00", false, "-"},
        // A month without a 31st: no date, and the words stay in the title; its last day still reads.
        Day31Case{"2026-02-10 10:00", "Pay Feb 31", "Pay Feb 31", "-", false, "-"},
        Day31Case{"2026-04-10 10:00", "Pay Apr 31", "Pay Apr 31", "-", false, "-"},
        Day31Case{"2026-06-30 23:30", "Trip 31 June", "Trip 31 June", "-", false, "-"},
        Day31Case{"2026-09-01 10:00", "Bills 9/31", "Bills 9/31", "-", false, "-"},
        Day31Case{"2026-11-01 10:00", "Fair 31st of November", "Fair 31st of November", "-", false, "-"},
        Day31Case{"2026-11-01 10:00", "Close 2026-11-31", "Close 2026-11-31", "-", false, "-"},
        Day31Case{"2026-02-10 10:00", "Pay Feb 31 2028", "Pay Feb 31 2028", "-", false, "-"},
        Day31Case{"2026-04-30 23:30", "Pay Apr 30", "Pay", "2026-04-30 00:00", false, "-"},
        // The 31st of every month is a monthly rule on day 31.
        Day31Case{"2026-01-15 10:00", "Rent on the 31st of every month", "Rent", "-", false, "monthly/1 day 31"},
        Day31Case{"2026-01-15 10:00", "Rent every month on the 31st", "Rent", "-", false, "monthly/1 day 31"}));

TEST(QuickAdd, OffsetsCountUtf16UnitsAsTyped) {
    const QString text = QStringLiteral("  \U0001F600 tomorrow every week !1");
    const auto r = parseQuickAdd(text, juneMorning(kWed), berlin());
    ASSERT_EQ(r.tokens().size(), 3);
    EXPECT_EQ(r.tokens()[0].start(), 5);
    EXPECT_EQ(r.tokens()[0].end(), 13);
    EXPECT_EQ(r.tokens()[1].start(), 14);
    EXPECT_EQ(r.tokens()[1].end(), 24);
    EXPECT_EQ(r.tokens()[2].start(), 25);
    EXPECT_EQ(r.tokens()[2].end(), 27);
    EXPECT_EQ(r.title(), QStringLiteral("\U0001F600"));
}

TEST(QuickAdd, DateTokensCarryTheirOwnValue) {
    const auto r = parseQuickAdd(QStringLiteral("Yoga yesterday every sat"), juneMorning(kWed), berlin());
    ASSERT_EQ(r.tokens().size(), 3);
    EXPECT_EQ(wallOf(r.tokens()[0].value()), "06-16 00:00"); // the date moved, its token did not
    EXPECT_EQ(wallOf(r.date()), "06-20 00:00");
    EXPECT_FALSE(r.tokens()[2].value());
}

TEST(QuickAdd, PrintsItsRecords) {
    EXPECT_EQ(toString(PriorityHint::high), QStringLiteral("PriorityHint.high"));
    EXPECT_EQ(toString(NaturalLanguageTokenType::recurrence), QStringLiteral("NaturalLanguageTokenType.recurrence"));
    EXPECT_EQ(toString(RecurrenceFrequencyHint::monthly), QStringLiteral("RecurrenceFrequencyHint.monthly"));
    EXPECT_EQ(toString(RecurrenceScheduleHint::fixed), QStringLiteral("RecurrenceScheduleHint.fixed"));
    const auto r = parseQuickAdd(QStringLiteral("Run daily p3"), juneMorning(kWed), berlin());
    EXPECT_TRUE(r.toString().contains(QStringLiteral("PriorityHint.low"))) << r.toString().toStdString();
    EXPECT_TRUE(r.toString().contains(QStringLiteral("RecurrenceFrequencyHint.daily")));
}

TEST(QuickAdd, SameTextSameResult) {
    const QString text = QStringLiteral("Call tomorrow at 3pm every other week on tue !2");
    EXPECT_EQ(parseQuickAdd(text, juneMorning(kWed), berlin()), parseQuickAdd(text, juneMorning(kWed), berlin()));
}

TEST(QuickAdd, LoneSurrogatesKeepEveryPatternWorking) {
    QString text = QStringLiteral("? Gym tomorrow every week p1");
    text[0] = QChar(char16_t(0xDC00));
    const auto r = parseQuickAdd(text, juneMorning(kWed), berlin());
    EXPECT_EQ(tokensOf(r), "date[tomorrow] recurrence[every week] priority[p1]");
    ASSERT_EQ(r.title().size(), 5);
    EXPECT_EQ(r.title()[0].unicode(), 0xDC00);
}

struct RequestCase {
    RecurrenceHint hint;
    const char* expected; // frequency/interval weekdays month day
};

std::string requestText(const SetRecurrenceRequest& r) {
    std::string out(toWire(r.frequency()));
    out += "/" + std::to_string(r.interval()) + " " + std::string(toWire(r.scheduleType()));
    out += " weekdays=";
    if (r.weekdays()) {
        for (qsizetype i = 0; i < r.weekdays()->size(); ++i)
            out += (i ? "," : "") + std::to_string(r.weekdays()->at(i));
    } else {
        out += "none";
    }
    out += " day=" + (r.monthDay() ? std::to_string(*r.monthDay()) : std::string("none"));
    if (r.endDate() || r.endCount())
        out += " ends";
    return out;
}

TEST(RecurrenceHintToRequest, KeepsOnlyWhatTheFrequencyUses) {
    using F = RecurrenceFrequencyHint;
    const RequestCase cases[] = {
        {RecurrenceHint({.frequency = F::daily, .interval = 3}), "daily/3 fixed weekdays=none day=none"},
        {RecurrenceHint({.frequency = F::weekly, .interval = 0, .weekdays = QList<qint64>{4, 1, 4, 9, -1}}),
         "weekly/1 fixed weekdays=1,4 day=none"},
        {RecurrenceHint({.frequency = F::weekly, .interval = 2, .monthDay = 15}),
         "weekly/2 fixed weekdays=none day=none"},
        {RecurrenceHint({.frequency = F::monthly, .interval = 900, .weekdays = QList<qint64>{0}, .monthDay = 15}),
         "monthly/365 fixed weekdays=none day=15"},
        {RecurrenceHint({.frequency = F::monthly, .monthDay = 31}), "monthly/1 fixed weekdays=none day=31"},
        {RecurrenceHint({.frequency = F::monthly, .monthDay = 32}), "monthly/1 fixed weekdays=none day=none"},
        {RecurrenceHint({.frequency = F::yearly}), "yearly/1 fixed weekdays=none day=none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(requestText(recurrenceHintToRequest(c.hint)), c.expected) << c.hint.toString().toStdString();
}

TEST(RecurrenceHintToRequest, ThePriorityMarkersMapToTaskPriorities) {
    EXPECT_EQ(taskPriorityOf(PriorityHint::high), TaskPriority::high);
    EXPECT_EQ(taskPriorityOf(PriorityHint::medium), TaskPriority::medium);
    EXPECT_EQ(taskPriorityOf(PriorityHint::low), TaskPriority::low);
}

} // namespace
} // namespace korvella
