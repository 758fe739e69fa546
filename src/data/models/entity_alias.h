#pragma once

#include "data/models/record.h"

#include <QString>

namespace korvella {

// All five are required strings. A `source` of "derived" marks an alias the server took from the user's notes,
// which the user cannot remove; any other source is the user's own.
#define KORVELLA_ENTITY_ALIAS_FIELDS(F)                                                                                \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, entityType, "entity_type", Required, )                                                                  \
    F(QString, entityId, "entity_id", Required, )                                                                      \
    F(QString, alias, "alias", Required, )                                                                             \
    F(QString, source, "source", Required, )

// Another name of an item (a nickname, a short name) that the server links the item by.
KORVELLA_RECORD(EntityAlias, KORVELLA_ENTITY_ALIAS_FIELDS);

// Whether the server derived it (not removable).
bool isDerivedAlias(const EntityAlias& alias);

} // namespace korvella
