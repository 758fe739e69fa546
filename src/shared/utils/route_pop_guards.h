#pragma once

#include "core/state/provider.h"
#include "shared/utils/location_guards.h"

#include <QString>

#include <functional>
#include <memory>

namespace korvella {

// Pages that must finish something before they are popped (unsaved edits). Before popping a location, the
// router asks the newest guard registered for it: a false answer keeps the page, which then pops itself once its
// work is done (its guard answers true by then).
class RoutePopGuards : public LocationGuards<std::function<bool()>> {
public:
    // True when no guard of `location` refuses (the newest one decides).
    bool allowsPop(const QString& location) const {
        const auto guard = newest(location);
        return !guard || guard();
    }
};

extern const Provider<std::shared_ptr<RoutePopGuards>> routePopGuardsProvider;

} // namespace korvella
