/*
 * Defines the Favorite record from the field list in its header.
 */
#include "data/models/favorite.h"

#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(Favorite, KORVELLA_FAVORITE_FIELDS);

} // namespace korvella
