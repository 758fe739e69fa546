#pragma once

#include "core/json/json_fwd.h"
#include "core/time/date_time.h"

#include <QColor>
#include <QString>

#include <optional>

namespace korvella {

class TimezoneService;

// The colours of the preview cards.
namespace PreviewColors {
inline const QColor terracotta{0xE2, 0x72, 0x5B};
inline const QColor slate{0x3E, 0x57, 0x66};
inline const QColor amber{0xD9, 0x9C, 0x3B};
inline const QColor sage{0x7A, 0x85, 0x60};
inline const QColor rust{0xB0, 0x43, 0x2A};
inline const QColor clay{0xC7, 0x94, 0x72};
} // namespace PreviewColors

// Reading a tool result's object, where any member may be missing or of another type.
namespace PreviewJson {
// A string, trimmed; nothing for a missing, null or non-string member.
std::optional<QString> string(const Json& object, const char* key);
// The text form of whatever "id" holds; nothing when it is missing or null.
std::optional<QString> id(const Json& object);
// Any number, as a double; nothing otherwise.
std::optional<double> number(const Json& object, const char* key);
// The member is there and is not null.
bool present(const Json& object, const char* key);
// The member is exactly true.
bool isTrue(const Json& object, const char* key);
// An ISO 8601 date-time; nothing when missing or unreadable.
std::optional<DateTime> dateTime(const Json& object, const char* key);
} // namespace PreviewJson

// 12:05 AM, 12:30 PM, 1:00 PM: the wall time the value holds on a 12-hour clock.
QString formatClockTime(const DateTime& time);

// "Tue, Mar 4 · 9:00 AM – 10:30 PM", "All day · Tue, Mar 4", "All day" or "Time TBD"; start and end are wall
// times already in the user's zone. The end shows only when it falls on the start's day.
QString formatEventWhen(const std::optional<DateTime>& start, const std::optional<DateTime>& end, bool allDay);

// A goal as its card reads it.
struct GoalPreviewData {
    std::optional<QString> id;
    QString title;
    QString description;
    QString goalType;
    QString status;
    QString unit;
    std::optional<double> currentValue;
    std::optional<double> targetValue;
    bool completed = false;
    bool measurable = false;
    std::optional<double> progress; // 0..1, only when measurable
    std::optional<DateTime> targetDate;
    QColor color;
};
GoalPreviewData readGoalPreview(const Json& object);

// 3 for a whole number, else one decimal (2.5; 3.3 for 3.33).
QString formatGoalNumber(double value);
// "Completed"; "2.5 / 10 km" when measurable; else the status with a capital first letter ("Active" when empty).
QString formatGoalProgress(const GoalPreviewData& goal);
// "By Mar 7", of the date as the user's wall time.
QString formatGoalDeadline(const DateTime& localDate);

// "1h ago", "5m ago", "Just now", "Yesterday", "3d ago", else d/m/yyyy of the value as stored.
QString formatNoteAge(const DateTime& updatedAt, const DateTime& now);

// "CTO at Acme", "Acme", the role, the e-mail or the phone, in that order of preference; nothing at all.
std::optional<QString> formatPersonLine(const QString& role, const QString& organization, const QString& email,
                                        const QString& phone);

// One guest of an event.
struct PreviewAttendee {
    QString name;
    std::optional<QString> status;
    friend bool operator==(const PreviewAttendee&, const PreviewAttendee&) = default;
};
// The name when it is a non-empty string, else the trimmed e-mail, else "Guest"; the status as it is.
PreviewAttendee attendeeFromJson(const Json& object);

// "1 guest", "7 guests".
QString formatGuestCount(int count);

} // namespace korvella
