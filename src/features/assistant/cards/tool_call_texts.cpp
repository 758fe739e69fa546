/*
 * Turns tool names, call results and arguments into the short texts shown to the user. Titles and
 * progress lines come from one table keyed by tool name, with a general rule for names it lacks,
 * while summaries are chosen by the result's `result_type`. The ToolJson readers do the checking:
 * a missing or wrongly typed field comes back as nullopt, so callers choose a fallback instead of
 * handling exceptions. The functions keep no state apart from constant tables built on first use.
 */
#include "features/assistant/cards/tool_call_texts.h"

#include "core/json/json.h"

#include <QHash>
#include <QStringList>

#include <cmath>

namespace korvella {

namespace {

struct ToolTexts {
    const char* title; // nullptr: the default rule
    const char* progress;
};

const QHash<QString, ToolTexts>& toolTextTable() {
    // Built once, on the first call, and shared afterwards. A row with a null title still supplies
    // its progress text, while toolDisplayTitle derives the title from the name.
    static const QHash<QString, ToolTexts> table{
        {QStringLiteral("get_tasks"), {"Getting Tasks", "Fetching your tasks…"}},
        {QStringLiteral("create_task"), {"Creating Task", "Adding a new task…"}},
        {QStringLiteral("update_task"), {"Updating Task", "Modifying task details…"}},
        {QStringLiteral("complete_task"), {"Completing Task", "Marking task as done…"}},
        {QStringLiteral("get_notes"), {"Getting Notes", "Fetching your notes…"}},
        {QStringLiteral("create_note"), {"Creating Note", "Creating a new note…"}},
        {QStringLiteral("update_note"), {"Updating Note", "Updating note content…"}},
        {QStringLiteral("save_to_memory"), {"Saving to Memory", "Remembering this for later…"}},
        {QStringLiteral("get_calendar_events"), {nullptr, "Fetching your calendar events…"}},
        {QStringLiteral("create_calendar_event"), {nullptr, "Adding a new calendar event…"}},
        {QStringLiteral("update_calendar_event"), {nullptr, "Updating calendar event…"}},
        {QStringLiteral("delete_calendar_event"), {nullptr, "Removing calendar event…"}},
        {QStringLiteral("get_goals"), {"Getting Goals", "Fetching your goals…"}},
        {QStringLiteral("get_goal_detail"), {"Getting Goal", "Processing…"}},
        {QStringLiteral("create_goal"), {"Creating Goal", "Setting up a new goal…"}},
        {QStringLiteral("update_goal_progress"), {"Updating Goal", "Recording your progress…"}},
        {QStringLiteral("get_weather"), {"Checking Weather", "Looking up the forecast…"}},
    };
    return table;
}

QString defaultToolTitle(const QString& name) {
    // Works on a copy, as replace changes the string in place. "get_calendar_events" becomes "Get
    // Calendar Events". Doubled underscores give empty words, which are skipped below but still
    // joined, so the extra space remains.
    QStringList words = QString(name).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char(' '));
    for (QString& word : words) {
        if (word.isEmpty())
            continue;
        // A whole first character, so a surrogate pair is upper-cased as one.
        const int length = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
        word = word.left(length).toUpper() + word.mid(length);
    }
    return words.join(QLatin1Char(' '));
}

// "3 notes found", "1 event found".
QString countedLine(long long count, const char* noun) {
    // The noun brings its own leading space: 3 with " note" gives "3" + " note" + "s" + " found".
    // The plural is a plain "s", so a noun with an irregular plural would not fit here.
    return QString::number(count) + QLatin1String(noun) + (count == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" found");
}

// The text form of a scalar argument: strings as they are, numbers and booleans as written.
QString scalarText(const Json& value) {
    // Strings are handled before dump(), which would put them in JSON quotes and escape them.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromStdString(value.dump());
}

} // namespace

namespace ToolJson {

std::optional<QString> text(const Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    // An empty string counts as present and is returned as it is; callers that need visible text
    // have to check for that themselves.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Reads a whole number however it was written: 3 and 3.0 both give 3, while 3.5, "3" and a missing
// key give nullopt.
std::optional<long long> integer(const Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<long long>();
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // The limit lies just below 2^53, up to which a double holds every whole number exactly.
        // It also keeps the cast within the range of long long.
        if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9e15)
            return static_cast<long long>(value);
    }
    return std::nullopt;
}

// Accepts integers and fractions alike, but drops infinities and NaN so that callers can calculate
// with or format the value.
std::optional<double> number(const Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    const double value = it->get<double>();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

} // namespace ToolJson

QString toolDisplayTitle(const QString& toolName) {
    const auto it = toolTextTable().constFind(toolName);
    // A known tool can still have a null title, so finding the row is not enough; both cases end
    // in the default rule.
    if (it != toolTextTable().constEnd() && it->title)
        return QString::fromUtf8(it->title);
    return defaultToolTitle(toolName);
}

QString toolProgressText(const QString& toolName) {
    const auto it = toolTextTable().constFind(toolName);
    // The progress text is used without a null check, so each table row has to supply one.
    return it != toolTextTable().constEnd() ? QString::fromUtf8(it->progress) : QStringLiteral("Processing…");
}

QString toolResultSummaryOf(const Json* result, const std::optional<QString>& failureText) {
    // A failure comes before everything else, whatever type the result claims to have.
    if (failureText)
        return QStringLiteral("Failed: ") + *failureText;
    if (!result || !result->is_object())
        return QStringLiteral("Done");
    const Json& map = *result;
    const QString type = ToolJson::text(map, "result_type").value_or(QString());
    // A missing or non-integral count reads as 0, so a list result without one is worded as "No …
    // found".
    const long long count = ToolJson::integer(map, "count").value_or(0);
    const auto messageOr = [&map](const char* fallback) {
        return ToolJson::text(map, "message").value_or(QString::fromUtf8(fallback));
    };
    const auto counted = [count](const char* none, const char* noun) {
        return count == 0 ? QString::fromUtf8(none) : countedLine(count, noun);
    };

    // Handled apart from the other lists because a filter word may stand between number and noun:
    // a count of 3 with the filter "overdue" gives "3 overdue tasks found", and without a filter
    // "3 tasks found".
    if (type == QLatin1String("task_list")) {
        if (count == 0)
            return QStringLiteral("No tasks found");
        const auto filter = ToolJson::text(map, "filter");
        return QString::number(count) + QLatin1Char(' ') + (filter ? *filter + QLatin1Char(' ') : QString()) +
               QStringLiteral("task") + (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" found");
    }
    // These texts are fallbacks: messageOr prefers the result's own `message` when it is a string.
    static const QHash<QString, const char*> messages{
        {QStringLiteral("task_created"), "Task created"},
        {QStringLiteral("task_updated"), "Task updated"},
        {QStringLiteral("task_completed"), "Task completed"},
        {QStringLiteral("note_created"), "Note created"},
        {QStringLiteral("note_updated"), "Note updated"},
        {QStringLiteral("memory_saved"), "Saved to memory"},
        {QStringLiteral("calendar_event_created"), "Event created"},
        {QStringLiteral("calendar_event_updated"), "Event updated"},
        {QStringLiteral("calendar_event_deleted"), "Event deleted"},
        {QStringLiteral("person_detail"), "Contact"},
        {QStringLiteral("project_created"), "Project created"},
        {QStringLiteral("project_updated"), "Project updated"},
        {QStringLiteral("goal_detail"), "Goal"},
        {QStringLiteral("goal_created"), "Goal created"},
        {QStringLiteral("goal_updated"), "Progress updated"},
    };
    if (const auto it = messages.constFind(type); it != messages.constEnd())
        return messageOr(*it);
    if (type == QLatin1String("note_list"))
        return counted("No notes found", " note");
    if (type == QLatin1String("calendar_events"))
        return counted("No events found", " event");
    if (type == QLatin1String("person_list"))
        return counted("No contacts found", " contact");
    if (type == QLatin1String("project_list"))
        return counted("No projects found", " project");
    if (type == QLatin1String("area_list"))
        return counted("No areas found", " area");
    if (type == QLatin1String("goal_list"))
        return counted("No goals found", " goal");
    if (type == QLatin1String("weather")) {
        const auto location = ToolJson::text(map, "location");
        return location ? QStringLiteral("Weather for ") + *location : QStringLiteral("Weather");
    }
    // Reached when the caller passed no failure text; the error then appears without the "Failed:
    // " prefix.
    if (type == QLatin1String("error"))
        return ToolJson::text(map, "error").value_or(QStringLiteral("Operation failed"));
    // Unknown and missing types end here, so a new result type still gets a usable line before it
    // has a case of its own.
    return messageOr("Done");
}

std::optional<QString> toolArgumentSummary(const Json& arguments) {
    if (!arguments.is_object() || arguments.empty())
        return std::nullopt;
    // A title with visible text stands for all the arguments and is quoted untrimmed. A blank one
    // falls through to the list below, where it counts as an ordinary entry.
    if (const auto title = ToolJson::text(arguments, "title"); title && !title->trimmed().isEmpty())
        return QLatin1Char('"') + *title + QLatin1Char('"');
    QStringList entries;
    // The limit counts accepted entries, so skipped nulls, objects and arrays use up none of the
    // three places. If nothing but those is present, the result is nullopt rather than an empty
    // string.
    for (auto it = arguments.begin(); it != arguments.end() && entries.size() < 3; ++it) {
        if (it->is_null() || it->is_object() || it->is_array())
            continue;
        entries << QString::fromStdString(it.key()) + QStringLiteral(": ") + scalarText(*it);
    }
    if (entries.isEmpty())
        return std::nullopt;
    return entries.join(QStringLiteral(" · "));
}

// Maps a weather code to a label and its icon. The ranges leave gaps, and codes in them, negative
// ones included, come out as "Cloudy": 2 gives "Partly cloudy", but 46 gives "Cloudy".
ToolWeatherCondition toolWeatherCondition(int code) {
    constexpr char32_t kClear = 0xF4BC;        // wb_sunny
    constexpr char32_t kPartlyCloudy = 0xE3C9; // filter_drama: the sun behind a cloud
    // This code point and the next do not fit in 16 bits, so the constants need char32_t.
    constexpr char32_t kFog = 0xF0505;         // foggy
    constexpr char32_t kRain = 0xF0695;        // umbrella, as the weather chip
    constexpr char32_t kSnow = 0xE037;         // ac_unit
    constexpr char32_t kStorm = 0xE293;        // thunderstorm
    constexpr char32_t kCloud = 0xE174;        // cloud
    if (code == 0)
        return {QStringLiteral("Clear"), kClear};
    if (code >= 1 && code <= 3)
        return {QStringLiteral("Partly cloudy"), kPartlyCloudy};
    if (code == 45 || code == 48)
        return {QStringLiteral("Fog"), kFog};
    if (code >= 51 && code <= 57)
        return {QStringLiteral("Drizzle"), kRain};
    if ((code >= 61 && code <= 67) || (code >= 80 && code <= 82))
        return {QStringLiteral("Rain"), kRain};
    if ((code >= 71 && code <= 77) || code == 85 || code == 86)
        return {QStringLiteral("Snow"), kSnow};
    if (code >= 95 && code <= 99)
        return {QStringLiteral("Thunderstorm"), kStorm};
    return {QStringLiteral("Cloudy"), kCloud};
}

} // namespace korvella
