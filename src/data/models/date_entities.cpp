/*
 * Defines the date-page records from the same field lists the header declares them with.
 */
#include "data/models/date_entities.h"

#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(DateEntity, KORVELLA_DATE_ENTITY_FIELDS);
KORVELLA_RECORD_DEFINE(DateEntitiesResponse, KORVELLA_DATE_ENTITIES_RESPONSE_FIELDS);

} // namespace korvella
