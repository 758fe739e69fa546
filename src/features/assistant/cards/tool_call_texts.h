#pragma once

#include "core/json/json_fwd.h"

#include <QString>

#include <optional>

namespace korvella {

// The human title of a tool: its own where it has one, else the name with underscores as blanks and each
// word's first character upper-cased (doubled blanks survive).
QString toolDisplayTitle(const QString& toolName);

// The line a running call shows ("Fetching your tasks…"); "Processing…" for a tool without its own.
QString toolProgressText(const QString& toolName);

// The one-line summary of a finished call from its result (an object, or anything else for none) and, when
// it failed, its failure text.
QString toolResultSummaryOf(const Json* result, const std::optional<QString>& failureText);

// What an approval prompt says the call is about to do: a non-blank title in double quotes, else the first
// three scalar arguments as "key: value" joined by " · "; none without either.
std::optional<QString> toolArgumentSummary(const Json& arguments);

// The condition of a weather code (WMO): its label and its icon.
struct ToolWeatherCondition {
    QString label;
    char32_t icon = 0;
    friend bool operator==(const ToolWeatherCondition&, const ToolWeatherCondition&) = default;
};
ToolWeatherCondition toolWeatherCondition(int code);

// Reading a tool result's members, where any member may be missing or of another type.
namespace ToolJson {
// A string member as it is; nothing for a missing or non-string member.
std::optional<QString> text(const Json& object, const char* key);
// An integral member (a whole number written as a fraction counts); nothing otherwise.
std::optional<long long> integer(const Json& object, const char* key);
// Any number; nothing otherwise.
std::optional<double> number(const Json& object, const char* key);
} // namespace ToolJson

} // namespace korvella
