/*
 * Defines the record functions for areas, area trees and the two request bodies from the header's
 * field lists.
 */
#include "data/models/area.h"

#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(Area, KORVELLA_AREA_FIELDS);
KORVELLA_RECORD_DEFINE(AreaWithProjects, KORVELLA_AREA_WITH_PROJECTS_FIELDS);
KORVELLA_RECORD_DEFINE(CreateAreaRequest, KORVELLA_CREATE_AREA_REQUEST_FIELDS);
KORVELLA_RECORD_DEFINE(UpdateAreaRequest, KORVELLA_UPDATE_AREA_REQUEST_FIELDS);

} // namespace korvella
