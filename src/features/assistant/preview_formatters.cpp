/*
 * Reads loosely typed JSON objects into preview values and turns those values into short English
 * text. The `PreviewJson` readers give nothing for a missing or mistyped member instead of
 * throwing, so the goal and attendee readers choose their own fallbacks. The text functions use
 * the wall fields a `DateTime` already holds and convert no time zone, so a caller must do that
 * first. No state is kept between calls.
 */
#include "features/assistant/preview_formatters.h"

#include "core/json/json.h"
#include "shared/utils/color_utils.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

const char* const kPreviewWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kPreviewMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The month must be 1 to 12, as it indexes the table directly: month 3 reads entry 2, "Mar".
QString previewMonthDay(const DateTime::Wall& wall) {
    return QString::fromLatin1(kPreviewMonths[wall.month - 1]) + QLatin1Char(' ') + QString::number(wall.day);
}

QString previewWeekdayDate(const DateTime& value) {
    const DateTime::Wall wall = value.wall();
    // `dayOfWeek` gives 0 for an invalid date. The clamp below turns that into 1, so the table is
    // read at "Mon" and not at index -1.
    const int weekday = QDate(int(wall.year), wall.month, wall.day).dayOfWeek(); // 1 = Monday
    return QString::fromLatin1(kPreviewWeekdays[std::clamp(weekday, 1, 7) - 1]) + QStringLiteral(", ") +
           previewMonthDay(wall);
}

} // namespace

namespace PreviewJson {

std::optional<QString> string(const Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    // A string of blanks comes back as a present but empty text, so a caller's `value_or` does not
    // replace it.
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

std::optional<QString> id(const Json& object) {
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find("id");
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // A number such as 42 becomes "42". String ids return above because `dump` would put quotes
    // around them.
    return QString::fromStdString(it->dump());
}

std::optional<double> number(const Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

bool present(const Json& object, const char* key) {
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

bool isTrue(const Json& object, const char* key) {
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    // The type is tested before `get<bool>`, which throws on another type. The number 1 and the
    // string "true" both count as false.
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::optional<DateTime> dateTime(const Json& object, const char* key) {
    const auto text = string(object, key);
    if (!text || text->isEmpty())
        return std::nullopt;
    // `parse` reports unreadable text by throwing. Catching it here means a bad date costs the
    // card its date and not the whole preview.
    try {
        return DateTime::parse(*text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace PreviewJson

QString formatClockTime(const DateTime& time) {
    const DateTime::Wall wall = time.wall();
    // Hours 0 and 12 both leave remainder 0 and must read as 12; hour 13 gives 1.
    const int hour12 = wall.hour % 12 == 0 ? 12 : wall.hour % 12;
    return QString::number(hour12) + QLatin1Char(':') + QStringLiteral("%1").arg(wall.minute, 2, 10, QLatin1Char('0')) +
           (wall.hour < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

QString formatEventWhen(const std::optional<DateTime>& start, const std::optional<DateTime>& end, bool allDay) {
    // Without a start the end is ignored, even when it is known.
    if (!start)
        return allDay ? QStringLiteral("All day") : QStringLiteral("Time TBD");
    const QString date = previewWeekdayDate(*start);
    if (allDay)
        return QStringLiteral("All day · ") + date;
    const QString time = formatClockTime(*start);
    if (end) {
        const DateTime::Wall s = start->wall();
        const DateTime::Wall e = end->wall();
        // The dates are compared as wall dates. An event from 10 PM to 1 AM therefore shows its
        // start alone, since a bare "1:00 AM" would seem to belong to the first day.
        if (s.year == e.year && s.month == e.month && s.day == e.day)
            return date + QStringLiteral(" · ") + time + QStringLiteral(" – ") + formatClockTime(*end);
    }
    return date + QStringLiteral(" · ") + time;
}

GoalPreviewData readGoalPreview(const Json& object) {
    GoalPreviewData goal;
    goal.id = PreviewJson::id(object);
    goal.title = PreviewJson::string(object, "title").value_or(QString());
    // This test covers a missing title, one that is not a string and one made of blanks, which
    // trimming has emptied.
    if (goal.title.isEmpty())
        goal.title = QStringLiteral("Untitled goal");
    goal.description = PreviewJson::string(object, "description").value_or(QString());
    // These defaults replace missing or non-string members. An empty string stays empty, which is
    // why `formatGoalProgress` has a case for an empty status.
    goal.goalType = PreviewJson::string(object, "goal_type").value_or(QStringLiteral("binary"));
    goal.status = PreviewJson::string(object, "status").value_or(QStringLiteral("active"));
    goal.unit = PreviewJson::string(object, "unit").value_or(QString());
    goal.currentValue = PreviewJson::number(object, "current_value");
    goal.targetValue = PreviewJson::number(object, "target_value");
    // Either sign is enough: any non-null `completed_at`, whatever its type, or the status
    // "completed".
    goal.completed = PreviewJson::present(object, "completed_at") || goal.status == QLatin1String("completed");
    // Completion overrides the goal's own colour. Otherwise a missing or unreadable colour falls
    // back to rust.
    if (goal.completed)
        goal.color = PreviewColors::sage;
    else
        goal.color = parseHexColor(PreviewJson::string(object, "color")).value_or(PreviewColors::rust);
    const bool measurableType = goal.goalType == QLatin1String("numeric") ||
                                goal.goalType == QLatin1String("currency") ||
                                goal.goalType == QLatin1String("percentage");
    // Requiring a target above zero keeps the division below defined. `formatGoalProgress` also
    // relies on it when it dereferences `targetValue`.
    goal.measurable = measurableType && goal.targetValue && *goal.targetValue > 0;
    // A missing current value counts as 0. The clamp keeps the bar in range: 15 of 10 gives 1.0,
    // and -2 of 10 gives 0.0.
    if (goal.measurable)
        goal.progress = std::clamp(goal.currentValue.value_or(0) / *goal.targetValue, 0.0, 1.0);
    goal.targetDate = PreviewJson::dateTime(object, "target_date");
    return goal;
}

QString formatGoalNumber(double value) {
    // This must come first, because converting an infinity or NaN to an integer is undefined.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // The bound keeps the cast within `long long`. Whole numbers from 1e15 up take the last line
    // instead and show ".0".
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    return QString::number(value, 'f', 1);
}

QString formatGoalProgress(const GoalPreviewData& goal) {
    // Completion is tested first, so a finished goal at 4 of 10 reads "Completed" and not "4 /
    // 10".
    if (goal.completed)
        return QStringLiteral("Completed");
    if (goal.measurable) {
        QString text = formatGoalNumber(goal.currentValue.value_or(0)) + QStringLiteral(" / ") +
                       formatGoalNumber(*goal.targetValue);
        if (!goal.unit.isEmpty())
            text += QLatin1Char(' ') + goal.unit;
        return text;
    }
    if (goal.status.isEmpty())
        return QStringLiteral("Active");
    return goal.status.left(1).toUpper() + goal.status.mid(1);
}

QString formatGoalDeadline(const DateTime& localDate) {
    return QStringLiteral("By ") + previewMonthDay(localDate.wall());
}

QString formatNoteAge(const DateTime& updatedAt, const DateTime& now) {
    constexpr std::int64_t minute = 60LL * 1'000'000;
    constexpr std::int64_t hour = 60 * minute;
    constexpr std::int64_t day = 24 * hour;
    const std::int64_t d = now.microsecondsSinceEpoch() - updatedAt.microsecondsSinceEpoch();
    // Days are spans of 24 hours, not calendar days: 23 hours ago reads "23h ago" even across
    // midnight, and 47 hours ago gives 1, "Yesterday". A time less than a day ahead also gives 0
    // and, with `d` negative, reads "Just now"; one further ahead gives a negative count and falls
    // through to the date.
    const std::int64_t days = d / day; // truncated toward zero
    if (days == 0) {
        if (d >= hour)
            return QString::number(d / hour) + QStringLiteral("h ago");
        if (d >= minute)
            return QString::number(d / minute) + QStringLiteral("m ago");
        return QStringLiteral("Just now");
    }
    if (days == 1)
        return QStringLiteral("Yesterday");
    if (days >= 2 && days <= 6)
        return QString::number(days) + QStringLiteral("d ago");
    const DateTime::Wall wall = updatedAt.wall();
    return QStringLiteral("%1/%2/%3").arg(wall.day).arg(wall.month).arg(wall.year);
}

std::optional<QString> formatPersonLine(const QString& role, const QString& organization, const QString& email,
                                        const QString& phone) {
    // The role is joined to an organization when both exist; the e-mail and phone serve when
    // neither does.
    if (!organization.isEmpty())
        return role.isEmpty() ? organization : role + QStringLiteral(" at ") + organization;
    if (!role.isEmpty())
        return role;
    if (!email.isEmpty())
        return email;
    if (!phone.isEmpty())
        return phone;
    return std::nullopt;
}

PreviewAttendee attendeeFromJson(const Json& object) {
    PreviewAttendee attendee;
    // The name as given (a non-empty string), else the trimmed e-mail.
    if (object.is_object()) {
        // The name is read directly because `PreviewJson::string` would trim it.
        const auto name = object.find("name");
        if (name != object.end() && name->is_string() && !name->get<std::string>().empty())
            attendee.name = QString::fromStdString(name->get<std::string>());
    }
    if (attendee.name.isEmpty()) {
        if (const auto email = PreviewJson::string(object, "email"))
            attendee.name = *email;
    }
    // Reached with an empty name when the e-mail is missing, not a string or blank.
    if (attendee.name.isEmpty())
        attendee.name = QStringLiteral("Guest");
    if (object.is_object()) {
        const auto status = object.find("status");
        if (status != object.end() && status->is_string())
            attendee.status = QString::fromStdString(status->get<std::string>());
    }
    return attendee;
}

QString formatGuestCount(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" guest") : QStringLiteral(" guests"));
}

} // namespace korvella
