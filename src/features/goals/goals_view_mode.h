#pragma once

#include "core/state/provider.h"

#include <QString>

namespace korvella {

class ProviderContainer;

// The goals list's view, "list" or "grid", from the list preferences ("goals_view_mode"); "list" when the stored
// value is absent or no text.
extern const Provider<QString> goalsViewModeProvider;
// Only "grid" shows the grid; any other stored value shows the list.
bool isGoalsGridMode(const QString& mode);
// Stores the view (through ListPreferences: at once, then to the server).
void setGoalsViewMode(ProviderContainer& container, const QString& mode);

} // namespace korvella
