/*
 * Defines the organization record and its request bodies; the detail fields they share are changed
 * once, in the header.
 */
#include "data/models/organization.h"

#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(Organization, KORVELLA_ORGANIZATION_FIELDS);
KORVELLA_RECORD_DEFINE(CreateOrganizationRequest, KORVELLA_CREATE_ORGANIZATION_REQUEST_FIELDS);
KORVELLA_RECORD_DEFINE(UpdateOrganizationRequest, KORVELLA_UPDATE_ORGANIZATION_REQUEST_FIELDS);

} // namespace korvella
