#pragma once

#include "core/time/date_time.h"
#include "data/models/record.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

#define KORVELLA_TAG_FIELDS(F)                                                                                         \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, name, "name", Required, )                                                                               \
    F(std::optional<QString>, color, "color", Nullable, )                                                              \
    F(std::optional<QString>, icon, "icon", Nullable, )                                                                \
    F(qint64, sortOrder, "sort_order", Defaulted, = 0)                                                                 \
    F(DateTime, createdAt, "created_at", Required, )                                                                   \
    F(DateTime, updatedAt, "updated_at", Required, )

// A label that tasks, notes, people and organizations can carry.
KORVELLA_RECORD(Tag, KORVELLA_TAG_FIELDS);

#define KORVELLA_TAG_CONTENT_ITEM_FIELDS(F)                                                                            \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, name, "name", Required, )                                                                               \
    F(std::optional<QString>, subtitle, "subtitle", Nullable, )

// One tagged item in short form; the list that holds it tells its kind.
KORVELLA_RECORD(TagContentItem, KORVELLA_TAG_CONTENT_ITEM_FIELDS);

#define KORVELLA_TAG_CONTENTS_FIELDS(F)                                                                                \
    F(QString, tagId, "tag_id", Required, )                                                                            \
    F(QString, tagName, "tag_name", Required, )                                                                        \
    F(QList<TagContentItem>, tasks, "tasks", Defaulted, )                                                              \
    F(QList<TagContentItem>, notes, "notes", Defaulted, )                                                              \
    F(QList<TagContentItem>, people, "people", Defaulted, )                                                            \
    F(QList<TagContentItem>, organizations, "organizations", Defaulted, )

// Everything that carries one tag, grouped by kind.
KORVELLA_RECORD(TagContents, KORVELLA_TAG_CONTENTS_FIELDS);

// The id is the client's, so a create sent twice makes one tag; icon is set by no caller and always goes out as
// null.
#define KORVELLA_CREATE_TAG_REQUEST_FIELDS(F)                                                                          \
    F(std::optional<QString>, id, "id", Nullable, )                                                                    \
    F(QString, name, "name", Required, )                                                                               \
    F(std::optional<QString>, color, "color", Nullable, )                                                              \
    F(std::optional<QString>, icon, "icon", Nullable, )

// The body that creates a tag; the server gives it its id.
KORVELLA_RECORD(CreateTagRequest, KORVELLA_CREATE_TAG_REQUEST_FIELDS);

} // namespace korvella
