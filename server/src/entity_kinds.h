#pragma once

#include "entity_kind.h"

#include <vector>

namespace korvella::server {

// Every kind the change feed names, with what a null in its updates means.
const std::vector<EntityKind>& entityKinds();
const EntityKind* findEntityKind(const std::string& name);

}  // namespace korvella::server
