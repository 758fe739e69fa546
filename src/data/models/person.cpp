/*
 * Defines both person records and their request bodies; a shared field added to the header's
 * common lists reaches all four.
 */
#include "data/models/person.h"

#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(Person, KORVELLA_PERSON_FIELDS);
KORVELLA_RECORD_DEFINE(PersonWithOrg, KORVELLA_PERSON_WITH_ORG_FIELDS);
KORVELLA_RECORD_DEFINE(CreatePersonRequest, KORVELLA_CREATE_PERSON_REQUEST_FIELDS);
KORVELLA_RECORD_DEFINE(UpdatePersonRequest, KORVELLA_UPDATE_PERSON_REQUEST_FIELDS);

} // namespace korvella
