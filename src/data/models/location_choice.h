#pragma once

#include <QString>

#include <optional>

namespace korvella {

// Where an item is moved to or created in: neither id (the Inbox), an area alone, or a project alone.
struct LocationChoice {
    std::optional<QString> areaId;
    std::optional<QString> projectId;

    static LocationChoice inbox() { return {}; }
    static LocationChoice area(QString id) { return {std::move(id), std::nullopt}; }
    static LocationChoice project(QString id) { return {std::nullopt, std::move(id)}; }
    bool isInbox() const { return !areaId && !projectId; }
    friend bool operator==(const LocationChoice&, const LocationChoice&) = default;
};

} // namespace korvella
