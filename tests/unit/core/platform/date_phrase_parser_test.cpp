/*
 * Checks that DatePhraseParser finds date and time wording in free text and turns it into an
 * instant of a given zone, with "now" handed in as a fixed clock. Tables of PhraseCase feed one
 * parameterised test, which expects a single phrase and compares its text, start, stated parts and
 * offset; a second one lists texts that must give nothing. The tests after them cover several
 * phrases in one text, broken UTF-16, the repeated autumn hour and the choice of the day. localAt
 * and wallIn translate between the tables' readable wall times and instants, using the provider
 * that zoneNamed hands out.
 */
#include "core/platform/date_phrase_parser.h"
#include "core/time/civil.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace korvella {
namespace {

// Each zone is built on first use and kept for the whole run. The map owns the provider through a
// unique_ptr, so a returned reference stays valid when later names are added.
const ZoneProvider& zoneNamed(const std::string& name) {
    static std::map<std::string, std::unique_ptr<ZoneProvider>> zones;
    auto& zone = zones[name];
    if (!zone)
        zone = std::make_unique<ZoneProvider>(QTimeZone(QByteArray::fromStdString(name)));
    return *zone;
}

// "2026-06-17 10:00" as a local value of the zone.
DateTime localAt(const ZoneProvider& zone, const char* wall) {
    // Index 10 is the space between date and time, so "2026-06-17 10:00" becomes
    // "2026-06-17T10:00:00Z". The text must have exactly this shape, without seconds. Reading it
    // as UTC gives the wall time as a plain count of seconds, which utcFromWall then turns into
    // the real instant: 08:00 UTC for Berlin in June.
    const DateTime asUtc = DateTime::parse(std::string(wall).replace(10, 1, "T") + ":00Z");
    return DateTime::fromMicrosecondsSinceEpoch(
        zone.utcFromWall(asUtc.microsecondsSinceEpoch() / 1'000'000) * 1'000'000, false);
}

// The wall time a value shows in the zone, "2026-06-17 10:00:00".
std::string wallIn(const ZoneProvider& zone, const DateTime& value) {
    // Rounds down rather than towards zero, so an instant before 1970 with a fraction of a second
    // still lands in the second it belongs to.
    const std::int64_t seconds = civil::floorDiv(value.microsecondsSinceEpoch(), 1'000'000);
    // Adds the zone's offset at that instant and marks the sum as UTC, so that wall() reads the
    // shifted fields as they stand. For Berlin in June, 08:00 UTC plus 7200 seconds reads as
    // 10:00.
    const auto w = DateTime::fromMicrosecondsSinceEpoch((seconds + zone.offsetAt(seconds)) * 1'000'000, true).wall();
    return QString::asprintf("%04lld-%02d-%02d %02d:%02d:%02d", static_cast<long long>(w.year), w.month, w.day, w.hour,
                             w.minute, w.second)
        .toStdString();
}

// Puts the three stated marks into one short text in the fixed order h, m, s, so a table row can
// compare them at once: "3:30 PM" gives "hm". The "-" keeps the case with nothing stated visible
// in a failure message.
std::string flagsOf(const DatePhrase& p) {
    std::string out;
    if (p.hourStated)
        out += 'h';
    if (p.minuteStated)
        out += 'm';
    if (p.secondStated)
        out += 's';
    return out.empty() ? "-" : out;
}

// Weekdays of the fixed clocks: 2026-06-15 is a Monday, 06-17 a Wednesday, 06-20 a Saturday, 06-21 a Sunday.
struct PhraseCase {
    const char* zone;
    const char* now;
    // UTF-8, turned into a QString by the test; offsets are counted in that QString, not in these
    // bytes.
    const char* text;
    const char* phrase; // the matched text
    const char* wall;   // its start in the zone
    const char* flags;  // h, m, s stated; "-" none
};

class DatePhraseForms : public ::testing::TestWithParam<PhraseCase> {};

TEST_P(DatePhraseForms, ReadOnePhrase) {
    const auto& c = GetParam();
    const ZoneProvider& zone = zoneNamed(c.zone);
    const auto phrases = DatePhraseParser::parse(QString::fromUtf8(c.text), localAt(zone, c.now), zone);
    // Must stop the test here, because front() needs a phrase to be there. It also catches one
    // phrase being split in two, such as "tomorrow" and "at 3pm" reported apart.
    ASSERT_EQ(phrases.size(), 1) << c.text;
    const DatePhrase& p = phrases.front();
    EXPECT_EQ(p.text.toStdString(), c.phrase) << c.text;
    EXPECT_EQ(wallIn(zone, p.start), c.wall) << c.text << " at " << c.now;
    EXPECT_EQ(flagsOf(p), c.flags) << c.text;
    // The start is a local value even when no time was stated; wallIn alone would not notice, as
    // it looks at the instant and not at this mark.
    EXPECT_FALSE(p.start.isUtc());
    // Offset and length must cut the matched words out of the original text again, in its own
    // letter case. This is what catches an offset counted in characters instead of UTF-16 units.
    EXPECT_EQ(QString::fromUtf8(c.text).mid(p.offset, p.text.size()), p.text);
}

constexpr const char* kBerlin = "Europe/Berlin";
constexpr const char* kNewYork = "America/New_York";
// The clocks stand at 10:00 and not at midnight, so a phrase without a time shows that the time of
// day is dropped: "today" starts at 00:00.
constexpr const char* kMon = "2026-06-15 10:00";
constexpr const char* kWed = "2026-06-17 10:00";
constexpr const char* kSat = "2026-06-20 10:00";
constexpr const char* kSun = "2026-06-21 10:00";

// The weekday rules differ most around today. On Wednesday the 17th, "wed" is today, "last
// wednesday" is the 10th, "friday" is the 19th and "next friday" is the 26th, since the next week
// starts on Monday the 22nd. Seen from Sunday the 21st, that same week begins tomorrow, so "next
// monday" is the 22nd while "next sunday" is the 28th. An emoji directly before a word does not
// hide the word.
INSTANTIATE_TEST_SUITE_P(
    DaysWeekdaysAndOffsets, DatePhraseForms,
    ::testing::Values(PhraseCase{kBerlin, kWed, "today", "today", "2026-06-17 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "Call mom TOMORROW", "TOMORROW", "2026-06-18 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "yesterday", "yesterday", "2026-06-16 00:00:00", "-"},
                      // Bare and "this": the nearest such day, today included.
                      PhraseCase{kBerlin, kWed, "friday", "friday", "2026-06-19 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "wed", "wed", "2026-06-17 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "Mon", "Mon", "2026-06-22 00:00:00", "-"},
                      PhraseCase{kBerlin, kSun, "sat", "sat", "2026-06-27 00:00:00", "-"},
                      PhraseCase{kBerlin, kSat, "This Sunday", "This Sunday", "2026-06-21 00:00:00", "-"},
                      // "next": that day of the next Monday-to-Sunday week.
                      PhraseCase{kBerlin, kWed, "next friday", "next friday", "2026-06-26 00:00:00", "-"},
                      PhraseCase{kBerlin, kMon, "next mon", "next mon", "2026-06-22 00:00:00", "-"},
                      PhraseCase{kBerlin, kSun, "next monday", "next monday", "2026-06-22 00:00:00", "-"},
                      PhraseCase{kBerlin, kSun, "next sunday", "next sunday", "2026-06-28 00:00:00", "-"},
                      // "last": the nearest before today.
                      PhraseCase{kBerlin, kWed, "last friday", "last friday", "2026-06-12 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "last wednesday", "last wednesday", "2026-06-10 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "on thu", "on thu", "2026-06-18 00:00:00", "-"},
                      // UTF-16 offsets after text outside the Basic Multilingual Plane.
                      PhraseCase{kBerlin, kWed, "\U0001F600\U0001F600 tomorrow", "tomorrow", "2026-06-18 00:00:00",
                                 "-"},
                      PhraseCase{kBerlin, kWed, "\U0001F600tomorrow", "tomorrow", "2026-06-18 00:00:00", "-"}));

// A date without a year takes its next occurrence, today included: on 2026-06-17, "jun 17" stays
// in 2026 while "jun 3" moves to 2027, and "Feb 29" asked in 2026 waits for 2028. Steps of months
// and years keep the day and fall back to the month's last one when it does not exist, so January
// 31 plus a month is February 28, or 29 in 2028. Slashed dates put the month first. The match
// leaves out a leading "the" and a closing full stop.
INSTANTIATE_TEST_SUITE_P(
    RelativeAndCalendar, DatePhraseForms,
    ::testing::Values(PhraseCase{kBerlin, kWed, "next week", "next week", "2026-06-24 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "next month", "next month", "2026-07-17 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "next year", "next year", "2027-06-17 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "in 3 days", "in 3 days", "2026-06-20 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "in 2 weeks", "in 2 weeks", "2026-07-01 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "in a week", "in a week", "2026-06-24 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "in 1 month", "in 1 month", "2026-07-17 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "in 2 years", "in 2 years", "2028-06-17 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "June 20", "June 20", "2026-06-20 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "jun 3", "jun 3", "2027-06-03 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "jun 17", "jun 17", "2026-06-17 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "20 June", "20 June", "2026-06-20 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "the 3rd of July", "3rd of July", "2026-07-03 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "July 4th, 2027", "July 4th, 2027", "2027-07-04 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "sept 9 2030", "sept 9 2030", "2030-09-09 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "6/20", "6/20", "2026-06-20 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "1/5", "1/5", "2027-01-05 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "6/20/2027", "6/20/2027", "2027-06-20 00:00:00", "-"},
                      PhraseCase{kBerlin, kWed, "due 2026-07-01.", "2026-07-01", "2026-07-01 00:00:00", "-"},
                      // The year's end, the month's end and February 29.
                      PhraseCase{kNewYork, "2026-12-31 22:00", "tomorrow", "tomorrow", "2027-01-01 00:00:00", "-"},
                      PhraseCase{kNewYork, "2026-12-31 22:00", "next week", "next week", "2027-01-07 00:00:00", "-"},
                      PhraseCase{kNewYork, "2026-12-31 22:00", "Jan 3", "Jan 3", "2027-01-03 00:00:00", "-"},
                      PhraseCase{kBerlin, "2026-01-31 09:00", "in 1 month", "in 1 month", "2026-02-28 00:00:00", "-"},
                      PhraseCase{kBerlin, "2028-01-31 09:00", "in 1 month", "in 1 month", "2028-02-29 00:00:00", "-"},
                      PhraseCase{kBerlin, "2028-02-29 09:00", "next year", "next year", "2029-02-28 00:00:00", "-"},
                      PhraseCase{kBerlin, "2028-02-10 09:00", "Feb 29", "Feb 29", "2028-02-29 00:00:00", "-"},
                      PhraseCase{kBerlin, "2026-02-10 09:00", "Feb 29", "Feb 29", "2028-02-29 00:00:00", "-"},
                      PhraseCase{kBerlin, "2026-02-10 09:00", "2/29", "2/29", "2028-02-29 00:00:00", "-"},
                      PhraseCase{kBerlin, "2026-02-10 09:00", "29 feb 2028", "29 feb 2028", "2028-02-29 00:00:00",
                                 "-"}));

// An hour without am or pm is read on the 24-hour clock, so "at 3" is 03:00, unless a part of the
// day points to the evening: "tonight at 8" is 20:00. A time alone stays on today's date even when
// it has passed, as 03:00 has at 10:00. Noon and midnight count as stating hour and minute, "3pm"
// only the hour. When the time after a date is spoilt, as in "3pmx", the date still counts by
// itself.
INSTANTIATE_TEST_SUITE_P(
    TimesAndCombinations, DatePhraseForms,
    ::testing::Values(
        PhraseCase{kBerlin, kWed, "3pm", "3pm", "2026-06-17 15:00:00", "h"},
        PhraseCase{kBerlin, kWed, "3:30 PM", "3:30 PM", "2026-06-17 15:30:00", "hm"},
        PhraseCase{kBerlin, kWed, "12am", "12am", "2026-06-17 00:00:00", "h"},
        PhraseCase{kBerlin, kWed, "12 pm", "12 pm", "2026-06-17 12:00:00", "h"},
        PhraseCase{kBerlin, kWed, "at 3", "at 3", "2026-06-17 03:00:00", "h"},
        PhraseCase{kBerlin, kWed, "15:00", "15:00", "2026-06-17 15:00:00", "hm"},
        PhraseCase{kBerlin, kWed, "7:05:09", "7:05:09", "2026-06-17 07:05:09", "hms"},
        PhraseCase{kBerlin, kWed, "noon", "noon", "2026-06-17 12:00:00", "hm"},
        PhraseCase{kBerlin, kWed, "at midnight", "at midnight", "2026-06-17 00:00:00", "hm"},
        // Parts of the day imply a time without stating it.
        PhraseCase{kBerlin, kWed, "morning", "morning", "2026-06-17 09:00:00", "-"},
        PhraseCase{kBerlin, kWed, "this afternoon", "this afternoon", "2026-06-17 15:00:00", "-"},
        PhraseCase{kBerlin, kWed, "evening", "evening", "2026-06-17 18:00:00", "-"},
        PhraseCase{kBerlin, kWed, "tonight", "tonight", "2026-06-17 20:00:00", "-"},
        PhraseCase{kBerlin, kWed, "tonight at 8", "tonight at 8", "2026-06-17 20:00:00", "h"},
        PhraseCase{kBerlin, kWed, "tomorrow morning", "tomorrow morning", "2026-06-18 09:00:00", "-"},
        PhraseCase{kBerlin, kWed, "tomorrow evening at 7:15", "tomorrow evening at 7:15", "2026-06-18 19:15:00", "hm"},
        // A time before or after a date.
        PhraseCase{kBerlin, kWed, "Plumber tomorrow at 3pm!", "tomorrow at 3pm", "2026-06-18 15:00:00", "h"},
        PhraseCase{kBerlin, kWed, "3pm tomorrow", "3pm tomorrow", "2026-06-18 15:00:00", "h"},
        PhraseCase{kBerlin, kWed, "at 9:30 on friday", "at 9:30 on friday", "2026-06-19 09:30:00", "hm"},
        PhraseCase{kBerlin, kWed, "friday, 8am", "friday, 8am", "2026-06-19 08:00:00", "h"},
        PhraseCase{kBerlin, kWed, "Jun 20, 2026 at noon", "Jun 20, 2026 at noon", "2026-06-20 12:00:00", "hm"},
        PhraseCase{kBerlin, kWed, "tomorrow at 3pmx", "tomorrow", "2026-06-18 00:00:00", "-"},
        // Wall times in the spring gap move on by the gap; the autumn overlap is checked below.
        PhraseCase{kBerlin, "2026-03-28 12:00", "tomorrow 2:30am", "tomorrow 2:30am", "2026-03-29 03:30:00", "hm"},
        PhraseCase{kNewYork, "2026-03-07 12:00", "tomorrow at 2:30", "tomorrow at 2:30", "2026-03-08 03:30:00", "hm"}));

// Words and forms outside the grammar: nothing is found.
class DatePhraseRefusals : public ::testing::TestWithParam<const char*> {};

// Each text is read against the Wednesday clock in Berlin; one phrase found is enough to fail.
TEST_P(DatePhraseRefusals, FindNothing) {
    const ZoneProvider& zone = zoneNamed(kBerlin);
    const auto phrases = DatePhraseParser::parse(QString::fromUtf8(GetParam()), localAt(zone, kWed), zone);
    // The streamed message is evaluated only when the check fails, and then the list has an
    // element, so front() is not reached on an empty list.
    EXPECT_TRUE(phrases.isEmpty()) << GetParam() << " gave " << phrases.front().text.toStdString();
}

// Days that do not exist are refused rather than moved to the month's end, unlike "in 1 month"
// above; "Feb 29 2027" fails because its year is stated and has no such day. A month name without
// a day is no date, and a refused form must not leave a smaller match behind: "v1.3pm" gives no
// "3pm" and "1/2/3" gives no "1/2".
INSTANTIATE_TEST_SUITE_P(Words, DatePhraseRefusals,
                         ::testing::Values("weekend", "this weekend", "next weekend", "buy 42 eggs", "3", "may",
                                           "March madness", "todays plan", "tomorrowland", "Monster", "saturnine",
                                           "next day", "last week", "in days", "in 12345 days", "at", "13pm", "0am",
                                           "25:00", "at 24", "feb 30", "13/1", "1/2/3", "3.5 pm", "v1.3pm",
                                           "2026-13-01", "2026-02-30", "Feb 29 2027", "2/29/2027", "x3pm",
                                           "\xF0\x9D\x90\x80tomorrow", "tomorrow_x", "weekly", "every day"));

TEST(DatePhraseParser, FindsEveryPhraseInOrderWithUtf16Offsets) {
    const ZoneProvider& zone = zoneNamed(kBerlin);
    // The leading emoji takes two UTF-16 units, so "tomorrow" begins at 2 + 1 + 5 = 8 and "friday"
    // at 8 + 8 + 7 = 23. The comma with "then" and the word "or" keep the three phrases from being
    // joined into one.
    const QString text = QStringLiteral("\U0001F4C5 Call tomorrow, then friday at 5pm or 6/20 \U0001F389");
    const auto phrases = DatePhraseParser::parse(text, localAt(zone, kWed), zone);
    ASSERT_EQ(phrases.size(), 3);
    EXPECT_EQ(phrases[0].offset, 8);
    EXPECT_EQ(phrases[0].text, QStringLiteral("tomorrow"));
    EXPECT_EQ(phrases[1].offset, 23);
    EXPECT_EQ(phrases[1].text, QStringLiteral("friday at 5pm"));
    EXPECT_EQ(phrases[2].text, QStringLiteral("6/20"));
    EXPECT_EQ(text.mid(phrases[2].offset, 4), QStringLiteral("6/20"));
}

TEST(DatePhraseParser, ReadsPastLoneSurrogates) {
    const ZoneProvider& zone = zoneNamed(kBerlin);
    QString text = QStringLiteral("x tomorrow ");
    // Puts half of a surrogate pair at each end, so neither has its partner. The first takes the
    // place of the "x" and still counts as one unit, which leaves "tomorrow" at offset 2.
    text[0] = QChar(char16_t(0xD800));
    text += QChar(char16_t(0xDC00));
    const auto phrases = DatePhraseParser::parse(text, localAt(zone, kWed), zone);
    ASSERT_EQ(phrases.size(), 1);
    EXPECT_EQ(phrases[0].offset, 2);
    EXPECT_EQ(phrases[0].text, QStringLiteral("tomorrow"));
}

// A wall time that occurs twice takes the earlier instant, in both zones.
TEST(DatePhraseParser, TakesTheEarlierInstantInTheAutumnOverlap) {
    // The expected value is in UTC because the wall time reads the same for both instants. In
    // Berlin 02:30 comes first at +2, which is 00:30 UTC, and again at +1, an hour later; in New
    // York 01:30 comes first at -4, which is 05:30 UTC.
    const struct {
        const char* zone;
        const char* now;
        const char* text;
        const char* utc;
    } cases[] = {
        {kBerlin, "2026-10-24 12:00", "tomorrow at 2:30am", "2026-10-25T00:30:00.000Z"},
        {kNewYork, "2026-10-31 12:00", "tomorrow at 1:30am", "2026-11-01T05:30:00.000Z"},
    };
    for (const auto& c : cases) {
        const ZoneProvider& zone = zoneNamed(c.zone);
        const auto phrases = DatePhraseParser::parse(QString::fromUtf8(c.text), localAt(zone, c.now), zone);
        ASSERT_EQ(phrases.size(), 1) << c.text;
        EXPECT_EQ(phrases[0].start.toUtc().toIso8601().toStdString(), c.utc) << c.zone;
    }
}

// "now" may come as a UTC value: its day is the zone's, not UTC's.
TEST(DatePhraseParser, CountsDaysFromTheZonesDate) {
    const ZoneProvider& zone = zoneNamed(kNewYork);
    const DateTime lateEvening = DateTime::parse(std::string_view("2026-06-18T02:00:00Z")); // 22:00 on the 17th
    const auto phrases = DatePhraseParser::parse(QStringLiteral("tomorrow"), lateEvening, zone);
    ASSERT_EQ(phrases.size(), 1);
    // Counted from the UTC date, the 18th, the answer would have been the 19th.
    EXPECT_EQ(wallIn(zone, phrases[0].start), "2026-06-18 00:00:00");
}

} // namespace
} // namespace korvella
