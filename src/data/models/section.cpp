/*
 * Expands the header's section field lists through the codec macro, so members are listed only
 * there.
 */
#include "data/models/section.h"

#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(Section, KORVELLA_SECTION_FIELDS);
KORVELLA_RECORD_DEFINE(CreateSectionRequest, KORVELLA_CREATE_SECTION_REQUEST_FIELDS);
KORVELLA_RECORD_DEFINE(UpdateSectionRequest, KORVELLA_UPDATE_SECTION_REQUEST_FIELDS);

} // namespace korvella
