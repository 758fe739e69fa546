#pragma once

#include "core/time/date_time.h"
#include "data/models/project.h"
#include "data/models/record.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

// An area's name, look and order: shared by the area record and its tree.
#define KORVELLA_AREA_HEAD_FIELDS(F)                                                                                   \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, name, "name", Required, )                                                                               \
    F(std::optional<QString>, color, "color", Nullable, )                                                              \
    F(std::optional<QString>, icon, "icon", Nullable, )                                                                \
    F(qint64, sortOrder, "sort_order", Defaulted, = 0)                                                                 \
    F(QString, defaultTab, "default_tab", Defaulted, = QStringLiteral("tasks"))

// An area carries no version; a "version" key in its object is ignored.
#define KORVELLA_AREA_FIELDS(F)                                                                                        \
    KORVELLA_AREA_HEAD_FIELDS(F)                                                                                       \
    F(std::optional<DateTime>, archivedAt, "archived_at", Nullable, )                                                  \
    F(DateTime, createdAt, "created_at", Required, )                                                                   \
    F(DateTime, updatedAt, "updated_at", Required, )

// A top-level grouping of projects and tasks.
KORVELLA_RECORD(Area, KORVELLA_AREA_FIELDS);

#define KORVELLA_AREA_WITH_PROJECTS_FIELDS(F)                                                                          \
    KORVELLA_AREA_HEAD_FIELDS(F)                                                                                       \
    F(QList<ProjectWithSubprojects>, projects, "projects", Defaulted, )

// An area with its project trees, as the area hierarchy is delivered in one answer.
KORVELLA_RECORD(AreaWithProjects, KORVELLA_AREA_WITH_PROJECTS_FIELDS);

#define KORVELLA_CREATE_AREA_REQUEST_FIELDS(F)                                                                         \
    F(std::optional<QString>, id, "id", Nullable, )                                                                    \
    F(QString, name, "name", Required, )                                                                               \
    F(std::optional<QString>, color, "color", Nullable, )                                                              \
    F(std::optional<QString>, icon, "icon", Nullable, )

// The body that creates an area; the create operation fills in the id before sending.
KORVELLA_RECORD(CreateAreaRequest, KORVELLA_CREATE_AREA_REQUEST_FIELDS);

// sortOrder and archived are set by no caller and go out as null.
#define KORVELLA_UPDATE_AREA_REQUEST_FIELDS(F)                                                                         \
    F(std::optional<QString>, name, "name", Nullable, )                                                                \
    F(std::optional<QString>, color, "color", Nullable, )                                                              \
    F(std::optional<QString>, icon, "icon", Nullable, )                                                                \
    F(std::optional<qint64>, sortOrder, "sort_order", Nullable, )                                                      \
    F(std::optional<QString>, defaultTab, "default_tab", Nullable, )                                                   \
    F(std::optional<bool>, archived, "archived", Nullable, )

// The body that changes an area; members left null are written as null.
KORVELLA_RECORD(UpdateAreaRequest, KORVELLA_UPDATE_AREA_REQUEST_FIELDS);

} // namespace korvella
