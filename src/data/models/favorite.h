#pragma once

#include "core/time/date_time.h"
#include "data/models/enumerations.h"
#include "data/models/record.h"

#include <QString>

#include <optional>

namespace korvella {

// The kind travels under "entity_type" and must be present and known.
#define KORVELLA_FAVORITE_FIELDS(F)                                                                                    \
    F(std::optional<QString>, id, "id", Nullable, )                                                                    \
    F(QString, entityId, "entity_id", Required, )                                                                      \
    F(FavoriteType, type, "entity_type", Required, )                                                                   \
    F(qint64, sortOrder, "sort_order", Defaulted, = 0)                                                                 \
    F(DateTime, createdAt, "created_at", Required, )

// An item pinned to the favorites list.
KORVELLA_RECORD(Favorite, KORVELLA_FAVORITE_FIELDS);

} // namespace korvella
