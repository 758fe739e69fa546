#pragma once

#include "data/models/favorite.h"

#include <QString>

#include <optional>

namespace korvella {

// A favorite joined with what it points at: the title, colour and icon to show and the route that opens it.
struct ResolvedFavorite {
    Favorite favorite;
    QString title;
    // Hex text of projects, areas and saved filters; none for the other kinds.
    std::optional<QString> color;
    // The stored icon code of projects and areas.
    std::optional<QString> icon;
    // Empty for saved filters, which open by their id.
    QString route;
    // Only a task whose completion time is set.
    bool isCompleted = false;
    friend bool operator==(const ResolvedFavorite&, const ResolvedFavorite&) = default;
};

} // namespace korvella
