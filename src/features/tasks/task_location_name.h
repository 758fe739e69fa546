#pragma once

#include <QString>

#include <optional>

namespace korvella {

class ProviderContainer;

// The name of where a task lives: its project's, else its area's, else "Inbox". Never fails:
// a project not loaded falls back to the area, an area not loaded to "Inbox".
QString locationDisplayName(ProviderContainer& container, const std::optional<QString>& areaId,
                            const std::optional<QString>& projectId);

} // namespace korvella
