/*
 * Reads and writes one text entry of the list preferences, the one that says how the goals list is
 * shown. The setter goes through the notifier of the same provider that the reader watches, so the
 * reader follows a stored change.
 */
#include "features/goals/goals_view_mode.h"

#include "core/state/provider_container.h"
#include "data/preferences/list_preferences.h"

#include <variant>

namespace korvella {

namespace {

const QString kGoalsViewModeKey = QStringLiteral("goals_view_mode");

} // namespace

bool isGoalsGridMode(const QString& mode) {
    return mode == QLatin1String("grid");
}

void setGoalsViewMode(ProviderContainer& container, const QString& mode) {
    container.read(listPreferencesProvider.notifier()).set(kGoalsViewModeKey, mode);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<QString> goalsViewModeProvider = Provider<QString>(
    [](Ref& ref) {
        const auto& prefs = ref.watch(listPreferencesProvider);
        const auto it = prefs.constFind(kGoalsViewModeKey);
        // std::get throws on a variant that holds another type, hence the test.
        if (it != prefs.cend() && std::holds_alternative<QString>(*it))
            return std::get<QString>(*it);
        return QStringLiteral("list");
    },
    {.name = "goalsViewModeProvider"});

} // namespace korvella
