/*
 * Defines the note record and its request bodies from the header's field lists, where fields are
 * changed.
 */
#include "data/models/note.h"

#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(Note, KORVELLA_NOTE_FIELDS);
KORVELLA_RECORD_DEFINE(CreateNoteRequest, KORVELLA_CREATE_NOTE_REQUEST_FIELDS);
KORVELLA_RECORD_DEFINE(UpdateNoteRequest, KORVELLA_UPDATE_NOTE_REQUEST_FIELDS);

} // namespace korvella
