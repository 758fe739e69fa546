/*
 * Holds the compile-time tables that turn enumeration values into log names and JSON strings and
 * back. The helpers of enum_traits.h index `names` and `wire` by a value's number, and fromWire
 * casts the matching index back to a value. The enumerators must therefore count from 0 without
 * gaps, in the order of both arrays. The compiler does not check that order, so two swapped
 * strings would decode to each other's values. Having a `wire` member is what lets toWire,
 * fromWire and decodeEnum accept an enumeration.
 */
#pragma once
// The enumerations that travel in JSON, each with its wire map (value order = wire order).

#include "data/models/enum_traits.h"

#include <array>
#include <string_view>

namespace korvella {

// How urgent a task is.
enum class TaskPriority { none, low, medium, high };
template <> struct EnumTraits<TaskPriority> {
    // Appears only in text forms, as in "TaskPriority.high"; the wire strings never carry it.
    static constexpr std::string_view typeName = "TaskPriority";
    // A new value needs a string in both arrays and a larger size in each. With the size still 4,
    // a fifth value would index past the end; with the size raised but no string added, the last
    // entry is an empty string, which fromWire would match for "".
    static constexpr std::array<std::string_view, 4> names{"none", "low", "medium", "high"};
    // "none" is a value of its own at index 0, not an absent one: a JSON null reaches decodeEnum
    // as nullopt and never gets to this table.
    static constexpr std::array<std::string_view, 4> wire{"none", "low", "medium", "high"};
};

// The period of a recurrence rule.
enum class RecurrenceFrequency { daily, weekly, monthly, yearly };
template <> struct EnumTraits<RecurrenceFrequency> {
    static constexpr std::string_view typeName = "RecurrenceFrequency";
    static constexpr std::array<std::string_view, 4> names{"daily", "weekly", "monthly", "yearly"};
    // Matching is case-sensitive, so "Daily" finds no entry.
    static constexpr std::array<std::string_view, 4> wire{"daily", "weekly", "monthly", "yearly"};
};

// Whether occurrences follow the calendar or the previous completion.
enum class RecurrenceScheduleType { fixed, relative };
template <> struct EnumTraits<RecurrenceScheduleType> {
    static constexpr std::string_view typeName = "RecurrenceScheduleType";
    static constexpr std::array<std::string_view, 2> names{"fixed", "relative"};
    static constexpr std::array<std::string_view, 2> wire{"fixed", "relative"};
};

// The kind of item a favorite points at.
enum class FavoriteType { project, area, person, organization, filter, task, note };
template <> struct EnumTraits<FavoriteType> {
    static constexpr std::string_view typeName = "FavoriteType";
    static constexpr std::array<std::string_view, 7> names{"project", "area", "person", "organization",
                                                           "filter",  "task", "note"};
    static constexpr std::array<std::string_view, 7> wire{"project", "area", "person", "organization",
                                                          "filter",  "task", "note"};
};

// A due-date choice of a saved filter.
enum class DueDatePreset { today, tomorrow, thisWeek, nextWeek, overdue, noDate };
template <> struct EnumTraits<DueDatePreset> {
    static constexpr std::string_view typeName = "DueDatePreset";
    static constexpr std::array<std::string_view, 6> names{"today",    "tomorrow", "thisWeek",
                                                           "nextWeek", "overdue",  "noDate"};
    // The two arrays differ here: thisWeek is index 2, so toString gives "DueDatePreset.thisWeek"
    // and toWire gives "this_week". Reading "thisWeek" from JSON finds no match.
    static constexpr std::array<std::string_view, 6> wire{"today",     "tomorrow", "this_week",
                                                          "next_week", "overdue",  "no_date"};
};

// Which tasks a saved filter shows by completion.
enum class CompletionStatus { active, completed, all };
template <> struct EnumTraits<CompletionStatus> {
    static constexpr std::string_view typeName = "CompletionStatus";
    static constexpr std::array<std::string_view, 3> names{"active", "completed", "all"};
    static constexpr std::array<std::string_view, 3> wire{"active", "completed", "all"};
};

// Who wrote a chat message.
enum class ChatRole { user, assistant, system, tool };
template <> struct EnumTraits<ChatRole> {
    static constexpr std::string_view typeName = "ChatRole";
    static constexpr std::array<std::string_view, 4> names{"user", "assistant", "system", "tool"};
    // ChatMessage's `role` field starts as `user`, and chat.h takes its wire strings from here.
    static constexpr std::array<std::string_view, 4> wire{"user", "assistant", "system", "tool"};
};

// The category of a knowledge entry.
enum class KnowledgeCategory { personal, preferences, work, people, projects, interests, schedule, context };
template <> struct EnumTraits<KnowledgeCategory> {
    static constexpr std::string_view typeName = "KnowledgeCategory";
    static constexpr std::array<std::string_view, 8> names{"personal", "preferences", "work",     "people",
                                                           "projects", "interests",   "schedule", "context"};
    static constexpr std::array<std::string_view, 8> wire{"personal", "preferences", "work",     "people",
                                                          "projects", "interests",   "schedule", "context"};
};

// The review state of a knowledge patch.
enum class PatchStatus { pending, approved, rejected };
template <> struct EnumTraits<PatchStatus> {
    static constexpr std::string_view typeName = "PatchStatus";
    static constexpr std::array<std::string_view, 3> names{"pending", "approved", "rejected"};
    // `pending` is 0, so a value-initialised PatchStatus is pending; keep that in mind before
    // reordering.
    static constexpr std::array<std::string_view, 3> wire{"pending", "approved", "rejected"};
};

// How far back a memory reaches.
enum class MemoryTier { onThisDay, aroundThisTime, thisWeek, monthsAgo };
template <> struct EnumTraits<MemoryTier> {
    static constexpr std::string_view typeName = "MemoryTier";
    static constexpr std::array<std::string_view, 4> names{"onThisDay", "aroundThisTime", "thisWeek", "monthsAgo"};
    // "this_week" is also a DueDatePreset string; the enumeration given to fromWire picks the
    // table, so the two never mix.
    static constexpr std::array<std::string_view, 4> wire{"on_this_day", "around_this_time", "this_week", "months_ago"};
};

// Whether a memory was welcome.
enum class MemoryFeedbackValue { positive, negative };
template <> struct EnumTraits<MemoryFeedbackValue> {
    static constexpr std::string_view typeName = "MemoryFeedbackValue";
    static constexpr std::array<std::string_view, 2> names{"positive", "negative"};
    static constexpr std::array<std::string_view, 2> wire{"positive", "negative"};
};

// Why a memory was not welcome.
enum class MemoryFeedbackReason { tooRepetitive, notMeaningful, dontShowTopic };
template <> struct EnumTraits<MemoryFeedbackReason> {
    static constexpr std::string_view typeName = "MemoryFeedbackReason";
    static constexpr std::array<std::string_view, 3> names{"tooRepetitive", "notMeaningful", "dontShowTopic"};
    // The order also shows in decode errors: for "other" the message ends "supported values:
    // too_repetitive, not_meaningful, dont_show_topic".
    static constexpr std::array<std::string_view, 3> wire{"too_repetitive", "not_meaningful", "dont_show_topic"};
};

} // namespace korvella
