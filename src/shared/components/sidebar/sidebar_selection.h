#pragma once

#include "core/time/date.h"

#include <QString>

#include <optional>

namespace korvella {

// What the current location says a new item belongs to: today, a project or an area; at most one is set.
struct SidebarSelection {
    std::optional<Date> dueDate;
    std::optional<QString> projectId;
    std::optional<QString> areaId;
    friend bool operator==(const SidebarSelection&, const SidebarSelection&) = default;
};

// By the location's first two path segments: "tasks" then "today" gives `today`, "projects" or "areas" then a
// non-empty id gives that id; anything else, fewer segments or an unreadable location gives nothing.
SidebarSelection parseSidebarSelection(const QString& location, Date today);

} // namespace korvella
