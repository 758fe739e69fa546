/*
 * Defines the alias record from its field list and tests an alias's source by exact,
 * case-sensitive match.
 */
#include "data/models/entity_alias.h"

#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(EntityAlias, KORVELLA_ENTITY_ALIAS_FIELDS);

bool isDerivedAlias(const EntityAlias& alias) {
    return alias.source() == QLatin1String("derived");
}

} // namespace korvella
