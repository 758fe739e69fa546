#pragma once

#include "core/time/date_time.h"
#include "core/time/zone_provider.h"

#include <QList>
#include <QString>

namespace korvella {

// One date phrase found in a text.
struct DatePhrase {
    int offset = 0; // UTF-16 code units from the start of the text
    QString text;   // the phrase as typed
    DateTime start; // a local value: the phrase's wall time resolved through the zone
    bool hourStated = false;
    bool minuteStated = false;
    bool secondStated = false;

    bool timeStated() const { return hourStated || minuteStated || secondStated; }
    friend bool operator==(const DatePhrase&, const DatePhrase&) = default;
};

// Finds English date and time phrases in free text, relative to a given "now" and zone.
//
// The grammar is closed: what is not listed here is not matched. Words match in any case, only as whole words
// (a letter, digit or "_" on either side stops a match), and words are separated by white space.
//
//   phrase  := date | date [","] time | time | time date
//   date    := ["on"] day
//            | "today" | "tomorrow" | "yesterday"
//            | "next" ("week" | "month" | "year")
//            | "in" (N | "a") ("day" | "days" | "week" | "weeks" | "month" | "months" | "year" | "years")
//   day     := weekday                          the nearest such day, today included
//            | "this" weekday                   the same
//            | "next" weekday                   that day of the next Monday-to-Sunday week
//            | "last" weekday                   the nearest such day before today
//            | month D [[","] YYYY]             | D ["of"] month [[","] YYYY]
//            | M "/" D ["/" YYYY]               US order
//            | YYYY "-" MM "-" DD               ISO
//   weekday := monday … sunday, or their first three letters
//   month   := january … december, their first three letters, or "sept"
//   time    := clock | part [clock]
//   clock   := ["at"] (H ("am" | "pm") | H ":" MM [":" SS] ["am" | "pm"] | "noon" | "midnight") | "at" H
//   part    := ["this"] ("morning" | "afternoon" | "evening") | "tonight"
//
// D is a day of the month with an optional "st", "nd", "rd" or "th"; N has at most four digits; YYYY has four.
// "am"/"pm" may follow the hour after one space. "at H" reads H on the 24-hour clock, except after "afternoon",
// "evening" or "tonight", where 1 to 11 are afternoon hours.
//
// Values: a date without a year is this year's, or the next year's that has it once the day has passed (Feb 29
// waits for a leap year); a stated year with a day it lacks matches nothing. Adding months or years keeps the
// day of the month, cut to the month's last day (Jan 31 + 1 month = Feb 28 or 29). A date without a time starts
// at 00:00; a time alone is today's. The clock forms and "noon" (12:00), "midnight" (00:00 of that day) state
// their hour, and their minute when written with a colon (noon and midnight state both); the parts imply 09:00,
// 15:00, 18:00 and 20:00 ("tonight" also means today) without stating anything.
//
// Never matched: a bare number, a month word without a day ("may", "march"), "weekend", a day that does not
// exist ("feb 30", "13/1"), numbers joined to more digits by "/", "-", ":" or "." ("1/2/3", "3.5 pm").
//
// Wall times resolve through the zone as records do: a time in a spring-forward gap moves on by the gap's length,
// a time that occurs twice takes the earlier instant. The text is read in one pass over its words; the word table
// is built once per process.
class DatePhraseParser {
public:
    // The phrases of `text` in order of position; none overlap. `now` may be a UTC or a local value.
    static QList<DatePhrase> parse(const QString& text, const DateTime& now, const ZoneProvider& zone);
};

} // namespace korvella
