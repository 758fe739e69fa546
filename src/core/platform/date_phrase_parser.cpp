/*
 * Finds English date and time phrases in a text and turns each into an instant in the given zone.
 * The text is cut into tokens once; then, from left to right, PhraseReader offers the readings
 * that start at a token, and the longest one with a clean end wins. Dates travel as days since the
 * epoch and times as wall-clock fields, and the two are joined only in resolve. A matched phrase
 * is skipped whole, so results never overlap and come in text order. Token ends are exclusive
 * throughout: each is the index after what was read.
 */
#include "core/platform/date_phrase_parser.h"

#include "core/time/civil.h"

#include <QChar>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvella {
namespace {

enum class Kw : std::uint8_t {
    none,
    today,
    tomorrow,
    yesterday,
    tonight,
    this_,
    next,
    last,
    in,
    a,
    at,
    on,
    of,
    weekday, // value: 0 = Monday … 6 = Sunday
    month,   // value: 1 … 12
    unit,    // value: 0 day, 1 week, 2 month, 3 year
    am,
    pm,
    noon,
    midnight,
    part, // value: the implied hour
    ordinal,
};

struct Word {
    Kw kw = Kw::none;
    int value = 0;
    bool plural = false;
};

// Also the size of the buffer in lookUp: a longer word added to the table would not be found until
// this grows.
constexpr int kLongestWord = 9; // "wednesday", "september"

// The keys are views into string literals, which live as long as the program. emplace leaves an
// existing key alone, which lets "may" be added both as the full and as the short name.
const std::unordered_map<std::string_view, Word>& wordTable() {
    static const std::unordered_map<std::string_view, Word> table = [] {
        std::unordered_map<std::string_view, Word> t;
        const std::pair<std::string_view, Kw> plain[] = {
            {"today", Kw::today},
            {"tomorrow", Kw::tomorrow},
            {"yesterday", Kw::yesterday},
            {"this", Kw::this_},
            {"next", Kw::next},
            {"last", Kw::last},
            {"in", Kw::in},
            {"a", Kw::a},
            {"at", Kw::at},
            {"on", Kw::on},
            {"of", Kw::of},
            {"am", Kw::am},
            {"pm", Kw::pm},
            {"noon", Kw::noon},
            {"midnight", Kw::midnight},
            {"st", Kw::ordinal},
            {"nd", Kw::ordinal},
            {"rd", Kw::ordinal},
            {"th", Kw::ordinal},
        };
        for (const auto& [text, kw] : plain)
            t.emplace(text, Word{kw});
        // The numbers here are hours that stand in when no clock time follows: "tomorrow evening"
        // gives 18:00.
        t.emplace("tonight", Word{Kw::tonight, 20});
        t.emplace("morning", Word{Kw::part, 9});
        t.emplace("afternoon", Word{Kw::part, 15});
        t.emplace("evening", Word{Kw::part, 18});
        static constexpr std::string_view days[] = {"monday", "tuesday",  "wednesday", "thursday",
                                                    "friday", "saturday", "sunday"};
        for (int i = 0; i < 7; ++i) {
            t.emplace(days[i], Word{Kw::weekday, i});
            t.emplace(days[i].substr(0, 3), Word{Kw::weekday, i});
        }
        static constexpr std::string_view months[] = {"january",   "february", "march",    "april",
                                                      "may",       "june",     "july",     "august",
                                                      "september", "october",  "november", "december"};
        for (int i = 0; i < 12; ++i) {
            t.emplace(months[i], Word{Kw::month, i + 1});
            t.emplace(months[i].substr(0, 3), Word{Kw::month, i + 1});
        }
        t.emplace("sept", Word{Kw::month, 9});
        static constexpr std::string_view units[] = {"day", "week", "month", "year"};
        static constexpr std::string_view pluralUnits[] = {"days", "weeks", "months", "years"};
        for (int i = 0; i < 4; ++i) {
            t.emplace(units[i], Word{Kw::unit, i});
            t.emplace(pluralUnits[i], Word{Kw::unit, i, true});
        }
        return t;
    }();
    return table;
}

enum class TokKind : std::uint8_t { word, number, space, other };

// A run of the text: a word, a run of ASCII digits, a run of white space, or one other character.
struct Tok {
    TokKind kind = TokKind::other;
    int start = 0;
    int end = 0;
    Word word;
    int number = -1; // runs of at most nine digits
    // Tells "05" from "5", which number alone cannot; the date and clock patterns ask for fixed
    // widths.
    int digits = 0;
    char16_t ch = 0; // other: the code unit, 0 for a surrogate pair
};

// codePointAt joins valid pairs, so a surrogate that arrives here is a lone one.
bool isSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

bool isAsciiDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

// The code point at i and its length; a lone surrogate stands for itself.
char32_t codePointAt(const QString& s, int i, int* length) {
    const char16_t c = s[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
        *length = 2;
        return QChar::surrogateToUcs4(c, s[i + 1].unicode());
    }
    *length = 1;
    return c;
}

// Needs i to be at least 1; canStart returns for a token at 0 before it gets here.
char32_t codePointBefore(const QString& s, int i) {
    const char16_t c = s[i - 1].unicode();
    if (QChar::isLowSurrogate(c) && i >= 2 && QChar::isHighSurrogate(s[i - 2].unicode()))
        return QChar::surrogateToUcs4(s[i - 2].unicode(), c);
    return c;
}

bool isWordChar(char32_t c) {
    return c == '_' || (!isSurrogate(c) && (QChar::isLetterOrNumber(c) || QChar::isMark(c)));
}

// Folds ASCII capitals only. A word with any other character, such as an accented letter or an
// underscore, is no keyword and gives the default Word with Kw::none.
Word lookUp(const QString& text, int from, int to) {
    if (to - from > kLongestWord)
        return {};
    char buffer[kLongestWord];
    for (int i = from; i < to; ++i) {
        char16_t c = text[i].unicode();
        if (c >= 'A' && c <= 'Z')
            c = char16_t(c - 'A' + 'a');
        else if (c < 'a' || c > 'z')
            return {};
        buffer[i - from] = char(c);
    }
    const auto& table = wordTable();
    const auto it = table.find(std::string_view(buffer, std::size_t(to - from)));
    return it == table.end() ? Word{} : it->second;
}

std::vector<Tok> tokenize(const QString& text) {
    std::vector<Tok> toks;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        Tok t;
        t.start = i;
        int length = 1;
        const char32_t c = codePointAt(text, i, &length);
        // Digits are tested before word characters, since isWordChar accepts them too. That splits
        // "3pm" into 3 and "pm", and "5th" into 5 and "th".
        if (isAsciiDigit(c)) {
            int j = i;
            while (j < n && isAsciiDigit(text[j].unicode()))
                ++j;
            t.kind = TokKind::number;
            t.digits = j - i;
            // Nine digits reach at most 999,999,999 and fit an int; ten might not, so longer runs
            // keep -1.
            if (t.digits <= 9) {
                t.number = 0;
                for (int k = i; k < j; ++k)
                    t.number = t.number * 10 + (text[k].unicode() - '0');
            }
            i = j;
        } else if (isWordChar(c)) {
            int j = i + length;
            while (j < n) {
                const char32_t d = codePointAt(text, j, &length);
                if (!isWordChar(d) || isAsciiDigit(d))
                    break;
                j += length;
            }
            t.kind = TokKind::word;
            t.word = lookUp(text, i, j);
            i = j;
        } else if (!isSurrogate(c) && QChar::isSpace(c)) {
            int j = i + length;
            while (j < n) {
                const char32_t d = codePointAt(text, j, &length);
                if (isSurrogate(d) || !QChar::isSpace(d))
                    break;
                j += length;
            }
            t.kind = TokKind::space;
            i = j;
        } else {
            t.kind = TokKind::other;
            t.ch = length == 1 ? char16_t(c) : 0;
            i += length;
        }
        t.end = i;
        toks.push_back(t);
    }
    return toks;
}

// The stated flags separate what was written from what was filled in: "morning" gives hour 9 with
// all three false, "at 5" sets only the first, "5:30" the first two.
struct PhraseClock {
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool hourStated = false;
    bool minuteStated = false;
    bool secondStated = false;
};

struct DateCand {
    int end; // token index after the phrase
    std::int64_t days;
};

struct TimeCand {
    int end;
    PhraseClock clock;
};

struct Found {
    int end;
    std::int64_t days;
    PhraseClock clock;
};

int daysInMonth(std::int64_t year, int month) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return lengths[month - 1];
}

bool isNumericJoiner(char32_t c) {
    return c == '/' || c == '-' || c == ':' || c == '.';
}

// Reads the phrases that start at one token; every alternative that fits is offered, the caller keeps the longest.
class PhraseReader {
public:
    PhraseReader(const QString& text, const std::vector<Tok>& toks, std::int64_t today)
        : m_text(text)
        , m_t(toks)
        , m_n(int(toks.size()))
        , m_today(today)
        , m_weekday(civil::weekdayFromDays(today))
        , m_year(civil::civilFromDays(today).year) {}

    // A cheap test before any reading. The character in front must not belong to a word, so
    // neither the "pm" in "3pm" nor the 5 in "jan5" can open a phrase.
    bool canStart(int p) const {
        const Tok& t = m_t[std::size_t(p)];
        if (t.kind == TokKind::word ? t.word.kw == Kw::none : t.kind != TokKind::number)
            return false;
        if (t.start == 0)
            return true;
        const char32_t before = codePointBefore(m_text, t.start);
        if (isWordChar(before))
            return false;
        // "1/3pm", "2.5 pm": the number belongs to something else.
        return !(t.kind == TokKind::number && isNumericJoiner(before) && t.start >= 2 &&
                 isAsciiDigit(m_text[t.start - 2].unicode()));
    }

    // The same test at the other end; e must be at least 1. In "5/6/20" the reading 5/6 is turned
    // down because a slash and a digit follow, so a two-digit year gives no date rather than a
    // wrong one. The full stop in "on 5/6." does no harm, as no digit follows it.
    bool endsCleanly(int e) const {
        const Tok& last = m_t[std::size_t(e - 1)];
        const int end = last.end;
        if (end >= m_text.size())
            return true;
        int length = 1;
        const char32_t after = codePointAt(m_text, end, &length);
        if (isWordChar(after))
            return false;
        return !(last.kind == TokKind::number && isNumericJoiner(after) && end + 1 < m_text.size() &&
                 isAsciiDigit(m_text[end + 1].unicode()));
    }

    // Offers a date, a date then a time, a time, and a time then a date. A date alone carries a
    // midnight clock with nothing stated; a time alone belongs to today, even if it has already
    // passed. Between date and time the comma is optional but the space is not.
    void phrases(int p, std::vector<Found>& out) const {
        std::vector<DateCand> dates;
        readDates(p, dates);
        for (const DateCand& d : dates) {
            out.push_back({d.end, d.days, PhraseClock{}});
            int q = d.end;
            if (punct(q, ','))
                ++q;
            if (space(q)) {
                std::vector<TimeCand> times;
                readTimes(q + 1, times);
                for (const TimeCand& t : times)
                    out.push_back({t.end, d.days, t.clock});
            }
        }
        std::vector<TimeCand> times;
        readTimes(p, times);
        for (const TimeCand& t : times) {
            out.push_back({t.end, m_today, t.clock});
            if (space(t.end)) {
                std::vector<DateCand> after;
                readDates(t.end + 1, after);
                for (const DateCand& d : after)
                    out.push_back({d.end, d.days, t.clock});
            }
        }
    }

private:
    // Null past the end, which lets word, space, punct and num look ahead freely. value and number
    // make no such check, so call them only after one of those tests has matched the token.
    const Tok* at(int p) const { return p < m_n ? &m_t[std::size_t(p)] : nullptr; }
    bool word(int p, Kw kw) const {
        const Tok* t = at(p);
        return t && t->kind == TokKind::word && t->word.kw == kw;
    }
    int value(int p) const { return m_t[std::size_t(p)].word.value; }
    bool space(int p) const {
        const Tok* t = at(p);
        return t && t->kind == TokKind::space;
    }
    bool punct(int p, char16_t c) const {
        const Tok* t = at(p);
        return t && t->kind == TokKind::other && t->ch == c;
    }
    bool num(int p, int minDigits, int maxDigits) const {
        const Tok* t = at(p);
        return t && t->kind == TokKind::number && t->digits >= minDigits && t->digits <= maxDigits;
    }
    int number(int p) const { return m_t[std::size_t(p)].number; }

    // Counts months from year 0, splits the sum again and cuts the day to the length of the new
    // month. For 31 January 2025 plus 1: 24300 + 0 + 1 = 24301 months, which is year 2025, month
    // 2, and the day becomes 28.
    std::int64_t addMonths(std::int64_t days, std::int64_t count) const {
        const auto ymd = civil::civilFromDays(days);
        const std::int64_t months = ymd.year * 12 + (ymd.month - 1) + count;
        const std::int64_t year = civil::floorDiv(months, 12);
        const int month = int(civil::floorMod(months, 12)) + 1;
        return civil::daysFromCivil(year, month, std::min(ymd.day, daysInMonth(year, month)));
    }

    // unit is the value stored in the word table; 3, the year, takes the default branch as twelve
    // months, so February 29 plus one year becomes February 28.
    std::int64_t shifted(int unit, std::int64_t count) const {
        switch (unit) {
        case 0:
            return m_today + count;
        case 1:
            return m_today + 7 * count;
        case 2:
            return addMonths(m_today, count);
        default:
            return addMonths(m_today, 12 * count);
        }
    }

    // The first day on or after today with this month and day (Feb 29 waits for a leap year).
    std::optional<std::int64_t> nextOccurrence(int month, int day) const {
        // Eight years ahead covers the longest gap between leap days: after February 2096 the next
        // one is in 2104. A day that never exists, such as February 30, runs out of years and
        // gives nothing.
        for (std::int64_t year = m_year; year <= m_year + 8; ++year) {
            if (day > daysInMonth(year, month))
                continue;
            const std::int64_t days = civil::daysFromCivil(year, month, day);
            if (days >= m_today)
                return days;
        }
        return std::nullopt;
    }

    // A day of the month with an optional ordinal ending; the index after it, or -1.
    int dayOfMonth(int p, int* day) const {
        // The ending must touch the number, and which of the four it is makes no difference: "3rd"
        // and "3th" both read as 3.
        if (!num(p, 1, 2) || number(p) < 1 || number(p) > 31)
            return -1;
        *day = number(p);
        return word(p + 1, Kw::ordinal) ? p + 2 : p + 1;
    }

    // A year after a day: [","] [space] YYYY. The index after it, or -1.
    int yearAfter(int q, int* year) const {
        int r = q;
        if (punct(r, ','))
            ++r;
        if (space(r))
            ++r;
        // r == q means that nothing separates the day from what follows, as in "5th2024", which is
        // not read as a day and a year.
        if (r == q || !num(r, 4, 4) || number(r) < 1)
            return -1;
        *year = number(r);
        return r + 1;
    }

    // A negative yearEnd means that no year was stated; year is then ignored and the next
    // occurrence is used.
    void calendarDay(int month, int day, int end, int yearEnd, int year, std::vector<DateCand>& out) const {
        if (yearEnd >= 0) {
            // A stated year the day does not exist in matches nothing, not even the day alone.
            if (day <= daysInMonth(year, month))
                out.push_back({yearEnd, civil::daysFromCivil(year, month, day)});
            return;
        }
        if (const auto days = nextOccurrence(month, day))
            out.push_back({end, *days});
    }

    void readDates(int p, std::vector<DateCand>& out) const {
        // "on" is taken only before the forms in readDays; in "on tomorrow" the phrase found is
        // "tomorrow" alone.
        if (word(p, Kw::on) && space(p + 1))
            readDays(p + 2, out);
        readDays(p, out);
        if (word(p, Kw::today))
            out.push_back({p + 1, m_today});
        if (word(p, Kw::tomorrow))
            out.push_back({p + 1, m_today + 1});
        if (word(p, Kw::yesterday))
            out.push_back({p + 1, m_today - 1});
        // The test for a value above 0 keeps out "next day". The unit is added to today itself:
        // "next month" on 10 May is 10 June.
        if (word(p, Kw::next) && space(p + 1) && word(p + 2, Kw::unit) && !m_t[std::size_t(p + 2)].word.plural &&
            value(p + 2) > 0)
            out.push_back({p + 3, shifted(value(p + 2), 1)});
        if (word(p, Kw::in) && space(p + 1)) {
            const int q = p + 2;
            const bool article = word(q, Kw::a);
            // "in a weeks" is refused below, while "in 1 weeks" and "in 2 week" pass, because a
            // number is not compared with the plural. "in 0 days" is today.
            if ((article || num(q, 1, 4)) && space(q + 1) && word(q + 2, Kw::unit)) {
                const bool plural = m_t[std::size_t(q + 2)].word.plural;
                if (!(article && plural))
                    out.push_back({q + 3, shifted(value(q + 2), article ? 1 : number(q))});
            }
        }
    }

    void readDays(int p, std::vector<DateCand>& out) const {
        // floorMod keeps the step between 0 and 6 even when the difference is negative. On a
        // Wednesday (2), "monday" (0) gives floorMod(-2, 7) = 5 days ahead, and "wednesday" is
        // today.
        if (word(p, Kw::weekday))
            out.push_back({p + 1, m_today + civil::floorMod(value(p) - m_weekday, 7)});
        if (space(p + 1) && word(p + 2, Kw::weekday)) {
            const int day = value(p + 2);
            if (word(p, Kw::this_))
                out.push_back({p + 3, m_today + civil::floorMod(day - m_weekday, 7)});
            // Goes back to this week's Monday, then one week on: on a Wednesday "next friday" is
            // -2 + 7 + 4 = 9 days ahead, where "this friday" is 2.
            if (word(p, Kw::next))
                out.push_back({p + 3, m_today - m_weekday + 7 + day});
            // Looks back 1 to 7 days. On a Wednesday "last friday" is floorMod(2 - 4, 7) = 5 days
            // back; the same weekday gives 0, which becomes 7 so that it never means today.
            if (word(p, Kw::last)) {
                const std::int64_t back = civil::floorMod(m_weekday - day, 7);
                out.push_back({p + 3, m_today - (back == 0 ? 7 : back)});
            }
        }
        int day = 0;
        int year = 0;
        // month D [[","] YYYY]
        if (word(p, Kw::month) && space(p + 1)) {
            const int end = dayOfMonth(p + 2, &day);
            if (end >= 0) {
                const int yearEnd = yearAfter(end, &year);
                calendarDay(value(p), day, end, yearEnd, year, out);
            }
        }
        // D ["of"] month [[","] YYYY]
        if (const int q = dayOfMonth(p, &day); q >= 0 && space(q)) {
            int r = q + 1;
            if (word(r, Kw::of) && space(r + 1))
                r += 2;
            if (word(r, Kw::month)) {
                const int yearEnd = yearAfter(r + 1, &year);
                calendarDay(value(r), day, r + 1, yearEnd, year, out);
            }
        }
        // M/D[/YYYY]
        if (num(p, 1, 2) && punct(p + 1, '/') && num(p + 2, 1, 2)) {
            const int month = number(p);
            day = number(p + 2);
            // The month comes first, so 13/5 is no date. Days are only held to 31 here;
            // calendarDay checks them against the month.
            if (month >= 1 && month <= 12 && day >= 1 && day <= 31) {
                if (punct(p + 3, '/') && num(p + 4, 4, 4) && number(p + 4) >= 1)
                    calendarDay(month, day, p + 3, p + 5, number(p + 4), out);
                else
                    calendarDay(month, day, p + 3, -1, 0, out);
            }
        }
        // YYYY-MM-DD
        if (num(p, 4, 4) && punct(p + 1, '-') && num(p + 2, 2, 2) && punct(p + 3, '-') && num(p + 4, 2, 2)) {
            const int month = number(p + 2);
            day = number(p + 4);
            if (number(p) >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(number(p), month))
                out.push_back({p + 5, civil::daysFromCivil(number(p), month, day)});
        }
    }

    // A part of the day counts by itself and may also lead into a clock: "this evening at 7"
    // offers 18:00 and, as the longer reading, 19:00. "this" goes with the parts but not with
    // "tonight", hence the q == p test.
    void readTimes(int p, std::vector<TimeCand>& out) const {
        readClocks(p, false, out);
        int q = p;
        if (word(p, Kw::this_) && space(p + 1) && word(p + 2, Kw::part))
            q = p + 2;
        if (word(q, Kw::part) || (q == p && word(q, Kw::tonight))) {
            const int hour = value(q);
            out.push_back({q + 1, PhraseClock{hour, 0, 0, false, false, false}});
            // hour >= 12 holds for afternoon, evening and tonight (15, 18, 20) but not for morning
            // (9), so "morning at 7" stays 7:00.
            if (space(q + 1))
                readClocks(q + 2, hour >= 12, out);
        }
    }

    void readClocks(int p, bool afternoon, std::vector<TimeCand>& out) const {
        if (word(p, Kw::at) && space(p + 1))
            readClock(p + 2, true, afternoon, out);
        readClock(p, false, afternoon, out);
    }

    // afterAt lets a bare hour count: "at 5" is a time, a lone 5 is not. afternoon says that a
    // part of the day already places the hour after noon, which matters only when neither am nor
    // pm is written.
    void readClock(int p, bool afterAt, bool afternoon, std::vector<TimeCand>& out) const {
        if (word(p, Kw::noon))
            out.push_back({p + 1, PhraseClock{12, 0, 0, true, true, false}});
        if (word(p, Kw::midnight))
            out.push_back({p + 1, PhraseClock{0, 0, 0, true, true, false}});
        if (!num(p, 1, 2))
            return;
        const int hour = number(p);
        PhraseClock clock{hour, 0, 0, true, false, false};
        int q = p + 1;
        if (punct(q, ':') && num(q + 1, 2, 2)) {
            // Returning drops the whole reading, so "at 5:75" is not cut down to an hour.
            if (number(q + 1) > 59)
                return;
            clock.minute = number(q + 1);
            clock.minuteStated = true;
            q += 2;
            if (punct(q, ':') && num(q + 1, 2, 2)) {
                if (number(q + 1) > 59)
                    return;
                clock.second = number(q + 1);
                clock.secondStated = true;
                q += 2;
            }
        }
        // The space is used up only when am or pm comes after it. Otherwise the end stays at q,
        // where phrases looks for the space before a date, as in "at 5 tomorrow".
        const int r = space(q) ? q + 1 : q;
        if (word(r, Kw::am) || word(r, Kw::pm)) {
            // 12 am is 12 % 12 = 0, and 12 pm is 0 + 12 = 12. Other hours than 1 to 12 give
            // nothing, and the return below keeps "at 13 pm" from passing as 13:00.
            if (hour >= 1 && hour <= 12) {
                PhraseClock c = clock;
                c.hour = hour % 12 + (word(r, Kw::pm) ? 12 : 0);
                out.push_back({r + 1, c});
            }
            return;
        }
        if ((clock.minuteStated || afterAt) && hour <= 23) {
            // "tonight at 8" becomes 8 + 12 = 20. Hours 0 and 12 to 23 stay as written.
            if (afternoon && hour >= 1 && hour <= 11)
                clock.hour = hour + 12;
            out.push_back({q, clock});
        }
    }

    // References, not copies: the text and the tokens must outlive the reader, as they do in
    // parse.
    const QString& m_text;
    const std::vector<Tok>& m_t;
    int m_n;
    std::int64_t m_today;
    int m_weekday; // 0 = Monday
    std::int64_t m_year;
};

// Days beyond this reach past what DateTime holds once a zone offset is applied.
constexpr std::int64_t kDayLimit = 99'000'000;

std::optional<DateTime> resolve(std::int64_t days, const PhraseClock& clock, const ZoneProvider& zone) {
    // Tested before the multiplications: 99,000,000 days are about 8.55e18 microseconds, still
    // inside the 9.22e18 of a signed 64-bit number. The check on micros then holds the result to
    // DateTime's own range once the zone has been applied.
    if (days > kDayLimit || days < -kDayLimit)
        return std::nullopt;
    const std::int64_t wall = days * 86'400 + clock.hour * 3'600 + clock.minute * 60 + clock.second;
    const std::int64_t micros = zone.utcFromWall(wall) * civil::kMicrosPerSecond;
    if (micros > DateTime::kMaxMicroseconds || micros < -DateTime::kMaxMicroseconds)
        return std::nullopt;
    return DateTime::fromMicrosecondsSinceEpoch(micros, false);
}

} // namespace

QList<DatePhrase> DatePhraseParser::parse(const QString& text, const DateTime& now, const ZoneProvider& zone) {
    QList<DatePhrase> phrases;
    if (text.isEmpty())
        return phrases;
    const std::vector<Tok> toks = tokenize(text);
    const std::int64_t nowSeconds = civil::floorDiv(now.microsecondsSinceEpoch(), civil::kMicrosPerSecond);
    // Today is the date on the zone's wall clock, not in UTC: at 23:30 UTC with an offset of 3600
    // seconds it is already the next day. floorDiv rounds down, so moments before the epoch land
    // on the right day too.
    const std::int64_t today = civil::floorDiv(nowSeconds + zone.offsetAt(nowSeconds), 86'400);
    const PhraseReader reader(text, toks, today);
    std::vector<Found> found;
    const int n = int(toks.size());
    for (int p = 0; p < n;) {
        if (!reader.canStart(p)) {
            ++p;
            continue;
        }
        found.clear();
        reader.phrases(p, found);
        const Found* best = nullptr;
        // The strict comparison keeps the first offered among equally long readings. A longer
        // reading with a bad end gives way to a shorter clean one: "tomorrow 5:30x" yields only
        // "tomorrow".
        for (const Found& f : found)
            if ((!best || f.end > best->end) && reader.endsCleanly(f.end))
                best = &f;
        if (!best) {
            ++p;
            continue;
        }
        // A phrase out of range adds no entry, but p still moves past it, so its later words are
        // not read as a phrase of their own.
        if (const auto start = resolve(best->days, best->clock, zone)) {
            // Offsets count UTF-16 units, as QString does, so a caller can use them on the same
            // text directly.
            const int from = toks[std::size_t(p)].start;
            const int to = toks[std::size_t(best->end - 1)].end;
            phrases.push_back(DatePhrase{from, text.mid(from, to - from), *start, best->clock.hourStated,
                                         best->clock.minuteStated, best->clock.secondStated});
        }
        p = best->end;
    }
    return phrases;
}

} // namespace korvella
