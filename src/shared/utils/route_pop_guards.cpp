#include "shared/utils/route_pop_guards.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<RoutePopGuards>> routePopGuardsProvider =
    Provider<std::shared_ptr<RoutePopGuards>>([](Ref&) { return std::make_shared<RoutePopGuards>(); },
                                              {.name = "routePopGuardsProvider"});

} // namespace korvella
