#pragma once

#include "core/time/date_time.h"
#include "core/time/zone_provider.h"
#include "data/models/enum_traits.h"
#include "data/models/enumerations.h"
#include "data/models/record.h"
#include "data/models/task.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace korvella {

// What a recognised span of the quick-add title stands for.
enum class NaturalLanguageTokenType { date, recurrence, priority };
template <> struct EnumTraits<NaturalLanguageTokenType> {
    static constexpr std::string_view typeName = "NaturalLanguageTokenType";
    static constexpr std::array<std::string_view, 3> names{"date", "recurrence", "priority"};
    static constexpr std::array<std::string_view, 3> wire{"date", "recurrence", "priority"};
};

// A priority marker's level, highest first.
enum class PriorityHint { high, medium, low };
template <> struct EnumTraits<PriorityHint> {
    static constexpr std::string_view typeName = "PriorityHint";
    static constexpr std::array<std::string_view, 3> names{"high", "medium", "low"};
    static constexpr std::array<std::string_view, 3> wire{"high", "medium", "low"};
};

enum class RecurrenceFrequencyHint { daily, weekly, monthly, yearly };
template <> struct EnumTraits<RecurrenceFrequencyHint> {
    static constexpr std::string_view typeName = "RecurrenceFrequencyHint";
    static constexpr std::array<std::string_view, 4> names{"daily", "weekly", "monthly", "yearly"};
    static constexpr std::array<std::string_view, 4> wire{"daily", "weekly", "monthly", "yearly"};
};

// Typed rules always follow the calendar.
enum class RecurrenceScheduleHint { fixed };
template <> struct EnumTraits<RecurrenceScheduleHint> {
    static constexpr std::string_view typeName = "RecurrenceScheduleHint";
    static constexpr std::array<std::string_view, 1> names{"fixed"};
    static constexpr std::array<std::string_view, 1> wire{"fixed"};
};

#define KORVELLA_QUICK_ADD_TOKEN_FIELDS(F)                                                                             \
    F(QString, text, "text", Defaulted, )                                                                              \
    F(qint64, start, "start", Defaulted, = 0)                                                                          \
    F(qint64, end, "end", Defaulted, = 0)                                                                              \
    F(NaturalLanguageTokenType, kind, "kind", Defaulted, = NaturalLanguageTokenType::date)                             \
    F(std::optional<DateTime>, value, "value", Nullable, )

// One recognised span of the typed text: UTF-16 offsets into the text as typed, end exclusive; date spans carry
// the date they stand for.
KORVELLA_RECORD(QuickAddToken, KORVELLA_QUICK_ADD_TOKEN_FIELDS);

#define KORVELLA_RECURRENCE_HINT_FIELDS(F)                                                                             \
    F(RecurrenceFrequencyHint, frequency, "frequency", Defaulted, = RecurrenceFrequencyHint::daily)                    \
    F(qint64, interval, "interval", Defaulted, = 1)                                                                    \
    F(std::optional<QList<qint64>>, weekdays, "weekdays", Nullable, )                                                  \
    F(std::optional<qint64>, monthDay, "month_day", Nullable, )                                                        \
    F(RecurrenceScheduleHint, schedule, "schedule", Defaulted, = RecurrenceScheduleHint::fixed)                        \
    F(QString, text, "text", Defaulted, )

// A repeat rule found in the text: weekdays 0 = Monday … 6 = Sunday, ascending; `text` is the whole match.
KORVELLA_RECORD(RecurrenceHint, KORVELLA_RECURRENCE_HINT_FIELDS);

#define KORVELLA_QUICK_ADD_PARSE_RESULT_FIELDS(F)                                                                      \
    F(QString, title, "title", Defaulted, )                                                                            \
    F(std::optional<DateTime>, date, "date", Nullable, )                                                               \
    F(bool, hasTime, "has_time", Defaulted, = false)                                                                   \
    F(std::optional<RecurrenceHint>, recurrence, "recurrence", Nullable, )                                             \
    F(std::optional<PriorityHint>, priority, "priority", Nullable, )                                                   \
    F(QList<QuickAddToken>, tokens, "tokens", Defaulted, )

// What one line typed into quick add says: the cleaned title, a due date (local), a rule, a priority, and every
// recognised span (dates first, then rules, then the priority).
KORVELLA_RECORD(QuickAddParseResult, KORVELLA_QUICK_ADD_PARSE_RESULT_FIELDS);

// Reads the quick-add title. `now` is read once for "today"; `zone` is the zone local values are shown in (the
// one DateTime::wall uses), so the dates come back as that zone's wall times. Never fails.
QuickAddParseResult parseQuickAdd(const QString& text, const DateTime& now, const ZoneProvider& zone);

// The rule a task created from quick add is given.
SetRecurrenceRequest recurrenceHintToRequest(const RecurrenceHint& hint);

// The task priority a marker asks for.
TaskPriority taskPriorityOf(PriorityHint hint);

} // namespace korvella
