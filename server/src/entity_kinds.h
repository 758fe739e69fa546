#pragma once

#include "entity_kind.h"

#include <vector>

namespace korvella::server {

// Every kind the change feed names, with what a null in its updates means.
const std::vector<EntityKind>& entityKinds();
const EntityKind* findEntityKind(const std::string& name);
// The kind a record's singular type word names ("task", "person"), or null for words of no stored kind.
const EntityKind* findEntityKindBySingular(const std::string& singular);

} // namespace korvella::server
