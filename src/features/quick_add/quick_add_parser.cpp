/*
 * Reads one line of typed text into a title, a date, a repeat rule and a priority, and turns the
 * last two into the types the task request uses. The parse runs in a fixed order: date phrases,
 * then the weekend, then the repeat rule, which may shift the date found before it, then the
 * priority marker. Each step records the span of text it used as a token, and the title is what
 * remains once those spans are cut out. Token offsets point into the text as typed, even where the
 * patterns run on a repaired copy of equal length. The compiled patterns are the one thing kept
 * between calls.
 */
#include "features/quick_add/quick_add_parser.h"

#include "core/platform/date_phrase_parser.h"
#include "core/time/civil.h"
#include "data/models/record_codec.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace korvella {

KORVELLA_RECORD_DEFINE(QuickAddToken, KORVELLA_QUICK_ADD_TOKEN_FIELDS);
KORVELLA_RECORD_DEFINE(RecurrenceHint, KORVELLA_RECURRENCE_HINT_FIELDS);
KORVELLA_RECORD_DEFINE(QuickAddParseResult, KORVELLA_QUICK_ADD_PARSE_RESULT_FIELDS);
namespace {

#define KORVELLA_DAY_NAMES                                                                                             \
    "(?:mondays?|tuesdays?|wednesdays?|thursdays?|fridays?|saturdays?|sundays?|mon|tues?|weds?|thurs?|thu|fri|sat|"    \
    "sun)"

// Every pattern of the parser, compiled once for the process. "\z" is the very end: PCRE's "$" would also
// match before a final newline.
struct Patterns {
    static constexpr auto kCase = QRegularExpression::CaseInsensitiveOption;
    // The phrase parser separates words by any white space, so the patterns that re-read its phrases do too.
    static constexpr auto kWords =
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
    // The three week patterns are anchored at the start because they are matched against a single
    // trimmed date phrase, not the whole text.
    QRegularExpression inWeeks{QStringLiteral(R"(^in\s+(\d+)\s+weeks?\b)"), kCase};
    QRegularExpression inAWeek{QStringLiteral(R"(^in\s+a\s+week\b)"), kCase};
    QRegularExpression nextWeek{QStringLiteral(R"(^next\s+week\b)"), kCase};
    // The optional "this" or "next" belongs to the match, so it leaves the title along with the
    // word and can be read back to choose the week.
    QRegularExpression weekend{QStringLiteral(R"(\b(?:this\s+|next\s+)?weekends?\b)"), kCase};
    QRegularExpression everyWeekday{QStringLiteral(R"(\b(?:every|each)\s+weekdays?\b)"), kCase};
    QRegularExpression everyWeekend{QStringLiteral(R"(\b(?:every|each)\s+(?:(?:(other)|(\d{1,3}))\s+)?weekends?\b)"),
                                    kCase};
    // Here the count is required: "other" is group 1 and digits are group 2, the same numbering as
    // in everyWeekend, so typedRepeatInterval can read both. The separator between days is
    // optional, so "mon wed" works as well as "mon and wed".
    QRegularExpression everyOtherDays{QStringLiteral(R"(\b(?:every|each)\s+(?:(other)|(\d{1,3}))\s+)" KORVELLA_DAY_NAMES
                                                     R"(\b(?:\s*(?:,|and|or)?\s*)" KORVELLA_DAY_NAMES R"(\b)*)"),
                                      kCase};
    QRegularExpression everyNamedDays{QStringLiteral(R"(\b(?:every|each)\s+)" KORVELLA_DAY_NAMES
                                                     R"(\b(?:\s*(?:,|and|or)?\s*)" KORVELLA_DAY_NAMES R"(\b)*)"),
                                      kCase};
    QRegularExpression dayName{QStringLiteral(KORVELLA_DAY_NAMES R"(\b)"), kCase};
    QRegularExpression monthDayOfEveryMonth{
        QStringLiteral(R"(\bon\s+the\s+(\d{1,2})(?:st|nd|rd|th)?\s+of\s+every\s+month\b)"), kCase};
    QRegularExpression everyMonthOnThe{QStringLiteral(R"(\bevery\s+month\s+on\s+the\s+(\d{1,2})(?:st|nd|rd|th)?\b)"),
                                       kCase};
    // Group 1 is "other", group 2 the digits, group 3 the unit. With neither count present it
    // still matches, so "every month" is taken here with an interval of one.
    QRegularExpression everyInterval{QStringLiteral(R"(\bevery\s+(?:(other)|(\d+))?\s*(day|week|month|year)s?\b)"),
                                     kCase};
    QRegularExpression onDay{QStringLiteral(R"(\bon\s+()" KORVELLA_DAY_NAMES R"(\b))"), kCase};
    QRegularExpression daily{QStringLiteral(R"(\bdaily\b)"), kCase};
    QRegularExpression weekly{QStringLiteral(R"(\bweekly\b|\bevery\s+week\b)"), kCase};
    QRegularExpression monthly{QStringLiteral(R"(\bmonthly\b|\bevery\s+month\b)"), kCase};
    QRegularExpression yearly{QStringLiteral(R"(\bannual(?:ly)?\b|\bevery\s+year\b)"), kCase};
    // The closing space is only looked at, not consumed, so in "p1 p2" it is still there to open
    // the second match.
    QRegularExpression priority{QStringLiteral(R"((?:^|\s)([!p][1-3])(?=\s|\z))"), kCase};
    // "day after" and "the day after" right before a "tomorrow" phrase.
    QRegularExpression dayAfter{QStringLiteral(R"((?:\bthe\s+)?\bday\s+after\s+\z)"), kWords};
    // A phrase that names a time of day and no day: a part of the day without "this", a clock, or both.
    QRegularExpression timeAlone{
        QStringLiteral(R"(^(?:(morning|afternoon|evening)(?:\s+|\z))?(?:at\s+)?)"
                       R"((?:(\d{1,2})(?::(\d{2}))?(?::(\d{2}))?(?:\s*([ap])m)?|(noon)|(midnight))?\z)"),
        kWords};
};

#undef KORVELLA_DAY_NAMES

// Built on the first call and shared from then on; a function-local static is constructed once
// even if several threads arrive together.
const Patterns& patterns() {
    static const Patterns compiled;
    return compiled;
}

// A lone surrogate would make the whole text unreadable to the patterns; U+FFFD takes its place one for one, so
// every offset still points into the text as typed.
QString readableCopy(const QString& text) {
    QString copy = text;
    const int n = int(copy.size());
    for (int i = 0; i < n; ++i) {
        const char16_t c = copy[i].unicode();
        // A complete pair is stepped over as one character, so only an unpaired half gets
        // replaced.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(copy[i + 1].unicode()))
            ++i;
        else if (QChar::isSurrogate(c))
            copy[i] = QChar(QChar::ReplacementCharacter);
    }
    return copy;
}

// The same walk as readableCopy but without writing, so ordinary text goes to the patterns
// unchanged.
bool hasLoneSurrogate(const QString& text) {
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        else if (QChar::isSurrogate(c))
            return true;
    }
    return false;
}

// A local value's wall-clock day and second of that day in the zone.
struct Wall {
    // Counted from 1970-01-01, negative before it.
    std::int64_t days;
    // From 0 to 86,399.
    std::int64_t secondOfDay;
};

// Floor division keeps moments before 1970 on the right day: one microsecond before the epoch at
// offset 0 is second -1, which gives day -1 and second 86,399, where plain division would give day
// 0. Fractions of a second are dropped.
Wall wallOf(const DateTime& value, const ZoneProvider& zone) {
    const std::int64_t seconds = civil::floorDiv(value.microsecondsSinceEpoch(), civil::kMicrosPerSecond);
    const std::int64_t wall = seconds + zone.offsetAt(seconds);
    const std::int64_t days = civil::floorDiv(wall, 86'400);
    return {days, wall - days * 86'400};
}

// The local value of a wall time in the zone; none beyond what DateTime holds.
std::optional<DateTime> atWall(std::int64_t days, std::int64_t secondOfDay, const ZoneProvider& zone) {
    // Keeps the products below within 64 bits: 99,000,000 days are about 8.55e18 microseconds, and
    // the type ends near 9.22e18. The exact DateTime range can then be tested on a value that has
    // not overflowed.
    constexpr std::int64_t kDayLimit = 99'000'000;
    if (days > kDayLimit || days < -kDayLimit)
        return std::nullopt;
    const std::int64_t micros = zone.utcFromWall(days * 86'400 + secondOfDay) * civil::kMicrosPerSecond;
    if (micros > DateTime::kMaxMicroseconds || micros < -DateTime::kMaxMicroseconds)
        return std::nullopt;
    return DateTime::fromMicrosecondsSinceEpoch(micros, false);
}

// More weeks than DateTime can hold; such a phrase keeps the parser's value.
constexpr qint64 kMaxWeeks = 10'000'000;

// The fallback covers both an empty string and digits too long for 64 bits.
qint64 integerOr(const QString& digits, qint64 fallback) {
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? value : fallback;
}

// Three letters are enough to tell the days apart, so "Thurs", "thu" and "Thursdays" all give 3.
// Monday is 0, and -1 means no day.
int dayNumber(const QString& name) {
    static const QString names[] = {QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"),
                                    QStringLiteral("thu"), QStringLiteral("fri"), QStringLiteral("sat"),
                                    QStringLiteral("sun")};
    const QString key = name.left(3).toLower();
    for (int i = 0; i < 7; ++i)
        if (key == names[i])
            return i;
    return -1;
}

// The end is exclusive. The token's text is cut from the typed text, so callers must pass offsets
// that are valid there.
QuickAddToken tokenOf(const QString& text, qsizetype start, qsizetype end, NaturalLanguageTokenType kind,
                      std::optional<DateTime> value = std::nullopt) {
    return QuickAddToken(
        {.text = text.mid(start, end - start), .start = start, .end = end, .kind = kind, .value = std::move(value)});
}

// Either both parts are empty, or the hint is set and the tokens hold the spans it was read from.
// There are two spans when the rule is split, as in "every 2 weeks" with "on friday" elsewhere in
// the text.
struct Found {
    std::optional<RecurrenceHint> hint;
    QList<QuickAddToken> tokens;
};

// The clamp turns "every 0 mondays" into every week and holds "every 999 mondays" at 365.
RecurrenceHint weeklyOn(QList<qint64> days, const QString& text, qint64 interval = 1) {
    return RecurrenceHint({.frequency = RecurrenceFrequencyHint::weekly,
                           .interval = std::clamp<qint64>(interval, 1, 365),
                           .weekdays = std::move(days),
                           .text = text});
}

// "every other …" is every second one, "every 3 …" every third; no count is every one.
qint64 typedRepeatInterval(const QRegularExpressionMatch& m, int otherGroup, int digitsGroup) {
    if (m.capturedLength(digitsGroup) > 0)
        return integerOr(m.captured(digitsGroup), 1);
    return m.capturedLength(otherGroup) > 0 ? 2 : 1;
}

// The day numbers named in a match, without repeats, ascending.
QList<qint64> namedDays(const QString& matched) {
    // The set both sorts and removes repeats: "fri, mon and friday" becomes 0, 4. The order
    // matters later, when parseQuickAdd dates an undated task by the first entry.
    std::set<qint64> days;
    auto names = patterns().dayName.globalMatch(matched);
    while (names.hasNext())
        if (const int day = dayNumber(names.next().captured(0)); day >= 0)
            days.insert(day);
    return QList<qint64>(days.begin(), days.end());
}

// Tries the wordings from the most specific to the most general and stops at the first that fits,
// so one text yields at most one rule. Moving a general pattern up would leave part of a longer
// phrase in the title. Matching runs on the readable subject, while the stored words come from the
// typed text at the same offsets.
Found findRecurrence(const QString& text, const QString& subject) {
    const Patterns& p = patterns();
    Found found;
    // Sets the hint together with its token, so a rule is never reported without the words to
    // highlight and cut.
    const auto take = [&](const QRegularExpressionMatch& m, RecurrenceHint hint) {
        found.tokens.push_back(
            tokenOf(text, m.capturedStart(0), m.capturedEnd(0), NaturalLanguageTokenType::recurrence));
        found.hint = std::move(hint);
    };
    const auto simple = [&](const QRegularExpressionMatch& m, RecurrenceFrequencyHint frequency) {
        take(m, RecurrenceHint({.frequency = frequency, .text = text.mid(m.capturedStart(0), m.capturedLength(0))}));
    };
    const auto matchedText = [&](const QRegularExpressionMatch& m) {
        return text.mid(m.capturedStart(0), m.capturedLength(0));
    };

    if (const auto m = p.everyWeekday.match(subject); m.hasMatch()) {
        take(m, weeklyOn({0, 1, 2, 3, 4}, matchedText(m)));
        return found;
    }
    // "every 2 weekends" becomes a weekly rule on days 5 and 6 with interval 2.
    if (const auto m = p.everyWeekend.match(subject); m.hasMatch()) {
        take(m, weeklyOn({5, 6}, matchedText(m), typedRepeatInterval(m, 1, 2)));
        return found;
    }
    // "every other tuesday" before "every tuesday", so the count is not left in the title.
    if (const auto m = p.everyOtherDays.match(subject); m.hasMatch()) {
        if (QList<qint64> days = namedDays(m.captured(0)); !days.isEmpty()) {
            take(m, weeklyOn(std::move(days), matchedText(m), typedRepeatInterval(m, 1, 2)));
            return found;
        }
    }
    if (const auto m = p.everyNamedDays.match(subject); m.hasMatch()) {
        if (QList<qint64> days = namedDays(m.captured(0)); !days.isEmpty()) {
            take(m, weeklyOn(std::move(days), matchedText(m)));
            return found;
        }
    }
    // Both wordings hold the day in group 1, so one branch serves them. They come before
    // everyInterval, which would take just "every month" and leave "on the 15th" behind.
    auto dayOfMonth = p.monthDayOfEveryMonth.match(subject);
    if (!dayOfMonth.hasMatch())
        dayOfMonth = p.everyMonthOnThe.match(subject);
    if (dayOfMonth.hasMatch()) {
        const qint64 day = integerOr(dayOfMonth.captured(1), 0);
        if (day < 1 || day > 31)
            return found; // a day no month has cancels the rule altogether
        take(dayOfMonth,
             RecurrenceHint(
                 {.frequency = RecurrenceFrequencyHint::monthly, .monthDay = day, .text = matchedText(dayOfMonth)}));
        return found;
    }
    if (const auto m = p.everyInterval.match(subject); m.hasMatch()) {
        const QString unit = m.captured(3).toLower();
        const auto frequency = unit == QLatin1String("day")     ? RecurrenceFrequencyHint::daily
                               : unit == QLatin1String("week")  ? RecurrenceFrequencyHint::weekly
                               : unit == QLatin1String("month") ? RecurrenceFrequencyHint::monthly
                                                                : RecurrenceFrequencyHint::yearly;
        qint64 interval = 1;
        // Digits too long for 64 bits count as 1, and the clamp below brings the rest into range:
        // "every 500 days" becomes 365.
        if (m.capturedLength(2) > 0)
            interval = integerOr(m.captured(2), 1);
        else if (m.capturedLength(1) > 0)
            interval = 2;
        interval = std::clamp<qint64>(interval, 1, 365);
        std::optional<QList<qint64>> weekdays;
        // Only a weekly rule looks for a named day, and it may stand anywhere in the text: "every
        // 3 weeks on friday" gives interval 3 on day 4. Other units leave "on friday" to the date
        // phrases.
        if (frequency == RecurrenceFrequencyHint::weekly) {
            if (const auto on = p.onDay.match(subject); on.hasMatch()) {
                if (const int day = dayNumber(on.captured(1)); day >= 0) {
                    weekdays = QList<qint64>{day};
                    found.tokens.push_back(
                        tokenOf(text, on.capturedStart(0), on.capturedEnd(0), NaturalLanguageTokenType::recurrence));
                }
            }
        }
        take(m, RecurrenceHint({.frequency = frequency,
                                .interval = interval,
                                .weekdays = std::move(weekdays),
                                .text = matchedText(m)}));
        return found;
    }
    // What is left are single words without a count, so the hint carries a frequency and its text,
    // and no weekdays.
    if (const auto m = p.daily.match(subject); m.hasMatch())
        simple(m, RecurrenceFrequencyHint::daily);
    else if (const auto w = p.weekly.match(subject); w.hasMatch())
        simple(w, RecurrenceFrequencyHint::weekly);
    else if (const auto mo = p.monthly.match(subject); mo.hasMatch())
        simple(mo, RecurrenceFrequencyHint::monthly);
    else if (const auto y = p.yearly.match(subject); y.hasMatch())
        simple(y, RecurrenceFrequencyHint::yearly);
    return found;
}

// Cuts the token spans out and joins what lies between them. For "Pay rent tomorrow p1" the spans
// are 9 to 17 and 18 to 20; the pieces kept are "Pay rent " and one space, which simplify to "Pay
// rent".
QString cleanedTitle(const QString& text, const QList<QuickAddToken>& tokens) {
    if (tokens.isEmpty())
        return text.trimmed();
    const qsizetype length = text.size();
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    spans.reserve(std::size_t(tokens.size()));
    for (const QuickAddToken& t : tokens)
        spans.emplace_back(std::clamp<qsizetype>(t.start(), 0, length), std::clamp<qsizetype>(t.end(), 0, length));
    // Tokens arrive grouped by kind, not by position, while the merge below needs ascending
    // starts.
    std::stable_sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QString kept;
    kept.reserve(length);
    qsizetype from = 0; // the end of the merged span before the open one
    qsizetype openStart = -1;
    qsizetype openEnd = -1;
    for (const auto& [start, end] : spans) {
        // Overlap is normal: "every weekend" can yield a date token for "weekend" inside the
        // rule's own span. Merging spans that overlap or touch keeps text from being cut twice or
        // copied back in.
        if (openStart >= 0 && start <= openEnd) {
            openEnd = std::max(openEnd, end);
            continue;
        }
        if (openStart >= 0) {
            kept += QStringView(text).mid(from, openStart - from);
            from = openEnd;
        }
        openStart = start;
        // A span whose end lies before its start is treated as empty.
        openEnd = std::max(start, end);
    }
    // The last span is still open after the loop, so the text before it and after it is added
    // here. At least one token exists, so openStart has been set.
    kept += QStringView(text).mid(from, openStart - from);
    kept += QStringView(text).mid(openEnd);
    const QString title = kept.simplified();
    // A text made up of nothing but tokens, such as "tomorrow", keeps its words as the title
    // rather than giving an empty one.
    return title.isEmpty() ? text.trimmed() : title;
}

// Gives the offset just past the last visible character, so a priority marker followed by spaces
// still counts as the last word.
qsizetype lengthWithoutTrailingSpace(const QString& text) {
    qsizetype n = text.size();
    while (n > 0 && text[n - 1].isSpace())
        --n;
    return n;
}

// The times of day a phrase that names no day may mean, in seconds after midnight, earliest first; none for a
// phrase that names a day. An hour of 1 to 12 written without am or pm and without a leading zero is read on a
// 12-hour clock, so it may be either half of the day.
std::vector<std::int64_t> timesOfDayAlone(const QString& said) {
    const QRegularExpressionMatch m = patterns().timeAlone.match(said);
    // Each piece of the pattern is optional, so it would match an empty phrase; that case is
    // turned away first.
    if (said.isEmpty() || !m.hasMatch())
        return {};
    const QString part = m.captured(1).toLower();
    const bool clock = m.capturedLength(2) > 0 || m.capturedLength(6) > 0 || m.capturedLength(7) > 0;
    if (part.isEmpty() && !clock)
        return {};
    if (m.capturedLength(6) > 0)
        return {12 * 3'600};
    if (m.capturedLength(7) > 0)
        return {0};
    // A part of the day stands for one hour, used as it is when no clock follows: 9:00, 15:00 or
    // 18:00.
    const std::int64_t partHour = part == QLatin1String("morning")     ? 9
                                  : part == QLatin1String("afternoon") ? 15
                                  : part == QLatin1String("evening")   ? 18
                                                                       : -1;
    if (!clock)
        return {partHour * 3'600};
    const QString digits = m.captured(2);
    const std::int64_t hour = digits.toInt();
    const std::int64_t rest = m.captured(3).toInt() * 60 + m.captured(4).toInt();
    // The remainder by 12 handles both twelves: 12 am becomes hour 0 and 12 pm hour 12, while 3 pm
    // becomes 15.
    if (m.capturedLength(5) > 0)
        return {(hour % 12 + (m.captured(5).toLower() == QLatin1String("p") ? 12 : 0)) * 3'600 + rest};
    // The part of the day settles which half is meant: "evening at 7:30" is 19:30, or 70,200
    // seconds. An hour of 12 or more is left as written.
    if (partHour >= 12 && hour >= 1 && hour <= 11)
        return {(hour + 12) * 3'600 + rest};
    // "3" gives 3:00 and 15:00, and "12" gives midnight and noon. "03" and "15" fall through to a
    // single reading on the 24-hour clock.
    if (partHour < 0 && hour >= 1 && hour <= 12 && digits[0] != u'0')
        return {hour % 12 * 3'600 + rest, (hour % 12 + 12) * 3'600 + rest};
    return {hour * 3'600 + rest};
}

// The first of the times of day, today or tomorrow, that has not passed yet.
std::optional<DateTime> nextTimeOfDay(const std::vector<std::int64_t>& times, std::int64_t today, const DateTime& now,
                                      const ZoneProvider& zone) {
    // Days and times both ascend, so the first hit is the earliest. For "at 3" typed at 10:00 it
    // is 15:00 today; typed at 16:00 it is 3:00 tomorrow. A time equal to now still counts.
    for (const std::int64_t day : {today, today + 1})
        for (const std::int64_t second : times)
            if (const auto value = atWall(day, second, zone);
                value && value->microsecondsSinceEpoch() >= now.microsecondsSinceEpoch())
                return value;
    return std::nullopt;
}

// The first day on or after `from` that falls on one of the weekdays (0 = Monday).
std::int64_t nextListedDay(std::int64_t from, const QList<qint64>& weekdays) {
    // Seven days in a row cover each weekday once, so the fallback is reached only when the list
    // holds no number from 0 to 6.
    for (std::int64_t day = from; day < from + 7; ++day)
        if (weekdays.contains(qint64(civil::weekdayFromDays(day))))
            return day;
    return from;
}

// Ends are exclusive, so tokens that merely touch do not overlap.
bool overlaps(const QuickAddToken& a, const QuickAddToken& b) {
    return a.start() < b.end() && b.start() < a.end();
}

} // namespace

// Blank text gives an empty result. Otherwise the words are judged against `now` as seen in
// `zone`, so the same text can give another date on another day or in another zone.
QuickAddParseResult parseQuickAdd(const QString& text, const DateTime& now, const ZoneProvider& zone) {
    if (text.trimmed().isEmpty())
        return QuickAddParseResult();
    const Patterns& p = patterns();
    const QString subject = hasLoneSurrogate(text) ? readableCopy(text) : text;
    const qsizetype length = text.size();
    const std::int64_t today = wallOf(now, zone).days;
    const int weekday = civil::weekdayFromDays(today) + 1; // 1 = Monday … 7 = Sunday

    std::optional<DateTime> date;
    bool hasTime = false;
    QList<QuickAddToken> dateTokens;

    // 1. The date phrases, with "in N weeks" and "next week" counted from today, "the day after tomorrow" a day
    // after "tomorrow", and a time of day named alone taken at its next coming.
    const QList<DatePhrase> phrases = DatePhraseParser::parse(text, now, zone);
    // This list and timeStated run parallel to dateTokens: whoever adds a date token must add to
    // both, since step 4 reads all three by one index.
    std::vector<bool> timeAlone;    // per date token: it names a time and no day
    std::vector<bool> timeStated;   // per date token: it states its hour, minute or second
    bool dateFromTimeAlone = false; // the date only a time of day gave
    for (const DatePhrase& phrase : phrases) {
        qsizetype start = std::clamp<qsizetype>(phrase.offset, 0, length);
        const qsizetype end = std::clamp<qsizetype>(start + phrase.text.size(), 0, length);
        DateTime value = phrase.start;
        const QString said = phrase.text.trimmed();
        std::optional<qint64> weeks;
        if (const auto m = p.inWeeks.match(said); m.hasMatch())
            weeks = integerOr(m.captured(1), 1);
        else if (p.inAWeek.match(said).hasMatch() || p.nextWeek.match(said).hasMatch())
            weeks = 1;
        // Only the day is replaced; the phrase's time of day stays. If today is day 20,000, "in 2
        // weeks" lands on day 20,014.
        if (weeks) {
            const Wall wall = wallOf(value, zone);
            if (*weeks <= kMaxWeeks)
                if (const auto moved = atWall(today + *weeks * 7, wall.secondOfDay, zone))
                    value = *moved;
        }
        if (said.startsWith(QLatin1String("tomorrow"), Qt::CaseInsensitive)) {
            // The pattern ends at the very end of the text before the phrase, so "day after"
            // counts only directly in front of "tomorrow". The token's start moves back over those
            // words, but only if the date could be moved, so that they leave the title too.
            if (const auto m = p.dayAfter.match(subject.left(start)); m.hasMatch()) {
                const Wall wall = wallOf(value, zone);
                if (const auto moved = atWall(wall.days + 1, wall.secondOfDay, zone)) {
                    value = *moved;
                    start = m.capturedStart(0);
                }
            }
        }
        const std::vector<std::int64_t> times = timesOfDayAlone(said);
        if (!times.empty())
            if (const auto next = nextTimeOfDay(times, today, now, zone))
                value = *next;
        dateTokens.push_back(tokenOf(text, start, end, NaturalLanguageTokenType::date, value));
        timeAlone.push_back(!times.empty());
        timeStated.push_back(phrase.timeStated());
        // The first phrase decides the date. Later ones still become tokens, so their words are
        // cut from the title as well, and step 4 may take a time from them.
        if (!date) {
            date = value;
            hasTime = phrase.timeStated();
            dateFromTimeAlone = !times.empty();
        }
    }

    // 2. The weekend, which the phrase parser leaves alone.
    if (phrases.isEmpty()) {
        if (const auto m = p.weekend.match(subject); m.hasMatch()) {
            const bool next = m.captured(0).toLower().startsWith(QLatin1String("next"));
            std::int64_t days = 0;
            // On a Wednesday (3) this weekend is 3 days off and the next one 10. On Saturday or
            // Sunday "this weekend" is today. "Next weekend" on a Sunday is the Saturday 6 days
            // ahead, where the general formula would give 13.
            if (!next)
                days = weekday >= 6 ? 0 : civil::floorMod(6 - weekday, 7);
            else
                days = weekday == 7 ? 6 : civil::floorMod(6 - weekday, 7) + 7;
            if (const auto value = atWall(today + days, 0, zone)) {
                dateTokens.push_back(
                    tokenOf(text, m.capturedStart(0), m.capturedEnd(0), NaturalLanguageTokenType::date, value));
                timeAlone.push_back(false);
                timeStated.push_back(false);
                date = value;
                hasTime = false;
            }
        }
    }

    // 3. The repeat rule.
    Found recurrence = findRecurrence(text, subject);

    // 4. A rule on named days dates an undated or past task on the next of its first day. A time stated among the
    // rule's words, or alone, is the series' time; a date only that time gave, or one already past, moves on to
    // the rule's next day.
    if (recurrence.hint && recurrence.hint->weekdays() && !recurrence.hint->weekdays()->isEmpty()) {
        const QList<qint64>& days = *recurrence.hint->weekdays();
        // The date found first may name only a day while a later token holds the hour, as in "9am"
        // written after the rule. The loop joins that time to the date's day and looks no further
        // than the first token that qualifies.
        if (date && !hasTime) {
            for (qsizetype i = 0; i < dateTokens.size(); ++i) {
                const QuickAddToken& token = dateTokens[i];
                const bool inRule = std::any_of(recurrence.tokens.begin(), recurrence.tokens.end(),
                                                [&](const QuickAddToken& rule) { return overlaps(token, rule); });
                // A stated time that belongs to some other dated phrase is not borrowed: it must
                // overlap the rule's words or stand without a day.
                if (!timeStated[std::size_t(i)] || !(inRule || timeAlone[std::size_t(i)]) || !token.value())
                    continue;
                if (const auto timed =
                        atWall(wallOf(*date, zone).days, wallOf(*token.value(), zone).secondOfDay, zone)) {
                    date = timed;
                    hasTime = true;
                }
                break;
            }
        }
        if (!date || wallOf(*date, zone).days < today) {
            const qint64 first = days.first();
            const std::int64_t secondOfDay = date ? wallOf(*date, zone).secondOfDay : 0;
            // Adding 1 brings the rule's day, where Monday is 0, onto the scale of `weekday`,
            // where Monday is 1. For a Monday rule typed on Wednesday, floorMod(0 + 1 - 3, 7) is 5
            // days ahead; if today is the rule's day the result is today.
            if (const auto moved = atWall(today + civil::floorMod(first + 1 - weekday, 7), secondOfDay, zone))
                date = moved;
        }
        if (date) {
            const Wall wall = wallOf(*date, zone);
            std::int64_t day = wall.days;
            // The next 9:00 may fall on a day the rule does not list. If it came out as Thursday
            // for a Friday rule, the date moves on to Friday; a day already listed stays.
            if (dateFromTimeAlone)
                day = nextListedDay(day, days);
            // Only a timed date is tested. An undated rule that starts today stands at midnight,
            // which has already passed, and must stay on today. The search starts a day later, so
            // a Monday 9:00 rule typed on Monday at 10:00 moves to the following Monday.
            if (hasTime && date->microsecondsSinceEpoch() < now.microsecondsSinceEpoch())
                day = nextListedDay(std::max(day, today) + 1, days);
            if (day != wall.days)
                if (const auto moved = atWall(day, wall.secondOfDay, zone))
                    date = moved;
        }
    }

    // 5. A priority marker as the first characters or the last word.
    std::optional<PriorityHint> priority;
    std::optional<QuickAddToken> priorityToken;
    const qsizetype contentEnd = lengthWithoutTrailingSpace(text);
    auto markers = p.priority.globalMatch(subject);
    std::optional<QRegularExpressionMatch> atEnd;
    std::optional<QRegularExpressionMatch> chosen;
    while (markers.hasNext()) {
        const auto m = markers.next();
        const qsizetype start = m.capturedStart(1);
        // A marker at offset 0 wins over one at the end: in "p1 call p3" the priority is high and
        // "p3" stays in the title. A marker in the middle, as in "buy p2 cable", is plain text.
        if (start == 0) {
            chosen = m;
            break;
        }
        if (start + m.capturedLength(1) == contentEnd)
            atEnd = m;
    }
    if (!chosen)
        chosen = atEnd;
    if (chosen) {
        const qsizetype start = chosen->capturedStart(1);
        const qsizetype end = start + chosen->capturedLength(1);
        // The pattern guarantees that the marker's last character is 1, 2 or 3, so the final case
        // can only be 3.
        const char16_t level = text[end - 1].unicode();
        priority = level == '1' ? PriorityHint::high : level == '2' ? PriorityHint::medium : PriorityHint::low;
        priorityToken = tokenOf(text, start, end, NaturalLanguageTokenType::priority);
    }

    // 6. The tokens in kind order, and the title without their spans.
    QList<QuickAddToken> tokens = dateTokens;
    tokens += recurrence.tokens;
    if (priorityToken)
        tokens.push_back(*priorityToken);
    return QuickAddParseResult({.title = cleanedTitle(text, tokens),
                                .date = date,
                                .hasTime = hasTime,
                                .recurrence = recurrence.hint,
                                .priority = priority,
                                .tokens = tokens});
}

// Carries over only what fits the frequency: weekdays for a weekly rule, a day of the month for a
// monthly one. The ranges are checked again here, so a hint that did not come from findRecurrence
// is held to the same limits.
SetRecurrenceRequest recurrenceHintToRequest(const RecurrenceHint& hint) {
    RecurrenceFrequency frequency = RecurrenceFrequency::daily;
    switch (hint.frequency()) {
    case RecurrenceFrequencyHint::daily:
        frequency = RecurrenceFrequency::daily;
        break;
    case RecurrenceFrequencyHint::weekly:
        frequency = RecurrenceFrequency::weekly;
        break;
    case RecurrenceFrequencyHint::monthly:
        frequency = RecurrenceFrequency::monthly;
        break;
    case RecurrenceFrequencyHint::yearly:
        frequency = RecurrenceFrequency::yearly;
        break;
    }
    std::optional<QList<qint64>> weekdays;
    if (frequency == RecurrenceFrequency::weekly && hint.weekdays()) {
        std::set<qint64> days;
        for (const qint64 d : *hint.weekdays())
            if (d >= 0 && d <= 6)
                days.insert(d);
        // If no valid day is left, the field stays absent instead of holding an empty list.
        if (!days.empty())
            weekdays = QList<qint64>(days.begin(), days.end());
    }
    std::optional<qint64> monthDay;
    if (frequency == RecurrenceFrequency::monthly && hint.monthDay() && *hint.monthDay() >= 1 && *hint.monthDay() <= 31)
        monthDay = hint.monthDay();
    return SetRecurrenceRequest({.frequency = frequency,
                                 .interval = std::clamp<qint64>(hint.interval(), 1, 365),
                                 .scheduleType = RecurrenceScheduleType::fixed,
                                 .weekdays = std::move(weekdays),
                                 .monthDay = monthDay});
}

// Low is also the answer for a value outside the enumeration, so the result is never "none"; a
// text without a marker has to be handled by the caller.
TaskPriority taskPriorityOf(PriorityHint hint) {
    switch (hint) {
    case PriorityHint::high:
        return TaskPriority::high;
    case PriorityHint::medium:
        return TaskPriority::medium;
    case PriorityHint::low:
        break;
    }
    return TaskPriority::low;
}

} // namespace korvella
