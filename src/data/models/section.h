#pragma once

#include "core/time/date_time.h"
#include "data/models/record.h"

#include <QString>

#include <optional>

namespace korvella {

#define KORVELLA_SECTION_FIELDS(F)                                                                                     \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, projectId, "project_id", Required, )                                                                    \
    F(QString, name, "name", Required, )                                                                               \
    F(qint64, sortOrder, "sort_order", Defaulted, = 0)                                                                 \
    F(bool, isCollapsed, "is_collapsed", Defaulted, = false)                                                           \
    F(std::optional<DateTime>, archivedAt, "archived_at", Nullable, )                                                  \
    F(DateTime, createdAt, "created_at", Required, )                                                                   \
    F(DateTime, updatedAt, "updated_at", Required, )

// An ordered, collapsible group of tasks inside one project.
KORVELLA_RECORD(Section, KORVELLA_SECTION_FIELDS);

#define KORVELLA_CREATE_SECTION_REQUEST_FIELDS(F)                                                                      \
    F(std::optional<QString>, id, "id", Nullable, )                                                                    \
    F(QString, name, "name", Required, )                                                                               \
    F(QString, projectId, "project_id", Required, )

// The body that creates a section; the create operation fills in the id before sending.
KORVELLA_RECORD(CreateSectionRequest, KORVELLA_CREATE_SECTION_REQUEST_FIELDS);

// archived is set by no caller and always goes out as null.
#define KORVELLA_UPDATE_SECTION_REQUEST_FIELDS(F)                                                                      \
    F(std::optional<QString>, name, "name", Nullable, )                                                                \
    F(std::optional<bool>, isCollapsed, "is_collapsed", Nullable, )                                                    \
    F(std::optional<bool>, archived, "archived", Nullable, )

// The body that renames or collapses a section; members left null are written as null.
KORVELLA_RECORD(UpdateSectionRequest, KORVELLA_UPDATE_SECTION_REQUEST_FIELDS);

} // namespace korvella
