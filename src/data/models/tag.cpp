/*
 * Defines the tag records from the same field lists that declare them, so both sides stay in step.
 */
#include "data/models/tag.h"

#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(Tag, KORVELLA_TAG_FIELDS);
KORVELLA_RECORD_DEFINE(TagContentItem, KORVELLA_TAG_CONTENT_ITEM_FIELDS);
KORVELLA_RECORD_DEFINE(TagContents, KORVELLA_TAG_CONTENTS_FIELDS);
KORVELLA_RECORD_DEFINE(CreateTagRequest, KORVELLA_CREATE_TAG_REQUEST_FIELDS);

} // namespace korvella
