/*
 * Defines the version-list row and the note and task details from the field lists that declare
 * them.
 */
#include "data/models/entity_version.h"

#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(EntityVersion, KORVELLA_ENTITY_VERSION_FIELDS);
KORVELLA_RECORD_DEFINE(NoteVersionDetail, KORVELLA_NOTE_VERSION_DETAIL_FIELDS);
KORVELLA_RECORD_DEFINE(TaskVersionDetail, KORVELLA_TASK_VERSION_DETAIL_FIELDS);

} // namespace korvella
