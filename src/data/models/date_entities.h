#pragma once

#include "core/time/date_time.h"
#include "data/models/record.h"

#include <QList>
#include <QString>

namespace korvella {

// entity_type is "task", "task_completed", "note", "person", "organization", "project", "area" or any other kind
// the server sends; for "task_completed" the id is the task's and created_at the completion.
#define KORVELLA_DATE_ENTITY_FIELDS(F)                                                                                 \
    F(QString, entityType, "entity_type", Required, )                                                                  \
    F(QString, entityId, "entity_id", Required, )                                                                      \
    F(QString, title, "title", Required, )                                                                             \
    F(DateTime, createdAt, "created_at", Required, )

// One item of a date page.
KORVELLA_RECORD(DateEntity, KORVELLA_DATE_ENTITY_FIELDS);

// date is the server's echo of the asked date; entities keep the server's order.
#define KORVELLA_DATE_ENTITIES_RESPONSE_FIELDS(F)                                                                      \
    F(QString, date, "date", Required, )                                                                               \
    F(QList<DateEntity>, entities, "entities", Required, )                                                             \
    F(qint64, total, "total", Required, = 0)

// The answer of GET /dates/<date>/entities.
KORVELLA_RECORD(DateEntitiesResponse, KORVELLA_DATE_ENTITIES_RESPONSE_FIELDS);

} // namespace korvella
