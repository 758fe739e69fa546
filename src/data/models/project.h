/*
 * Declares the project records as field tables, from which KORVELLA_RECORD makes immutable classes
 * with getters, a Patch for copyWith and JSON functions. The stored project and its tree node
 * start with the same block of place fields, so a row added there changes both. Row order matters:
 * it sets the order of designated initialisers, written keys, printed text and hashing. Project
 * has to be declared before the tree node, whose list holds it. No record here sets omitNulls, so
 * an unset nullable member is written as an explicit null.
 */
#pragma once

#include "core/time/date_time.h"
#include "data/models/record.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

// A project's name, look and place in the tree: shared by the project record and its tree node.
#define KORVELLA_PROJECT_PLACE_FIELDS(F)                                                                               \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, name, "name", Required, )                                                                               \
    F(std::optional<QString>, color, "color", Nullable, )                                                              \
    F(std::optional<QString>, icon, "icon", Nullable, )                                                                \
    F(std::optional<QString>, areaId, "area_id", Nullable, )                                                           \
    F(std::optional<QString>, parentProjectId, "parent_project_id", Nullable, )

// Reading fails without id, name, created_at or updated_at. The other rows fall back when their
// key is missing or null: an object with just those four keys reads as viewMode "list", sortOrder
// 0, defaultTab "tasks" and version 1. viewMode and defaultTab are plain strings, so any text is
// accepted and kept.
#define KORVELLA_PROJECT_FIELDS(F)                                                                                     \
    KORVELLA_PROJECT_PLACE_FIELDS(F)                                                                                   \
    F(QString, viewMode, "view_mode", Defaulted, = QStringLiteral("list"))                                             \
    F(qint64, sortOrder, "sort_order", Defaulted, = 0)                                                                 \
    F(QString, defaultTab, "default_tab", Defaulted, = QStringLiteral("tasks"))                                        \
    F(std::optional<DateTime>, archivedAt, "archived_at", Nullable, )                                                  \
    F(DateTime, createdAt, "created_at", Required, )                                                                   \
    F(DateTime, updatedAt, "updated_at", Required, )                                                                   \
    F(qint64, version, "version", Defaulted, = 1)

// A container of tasks, optionally inside an area and under a parent project.
KORVELLA_RECORD(Project, KORVELLA_PROJECT_FIELDS);

// The reader skips keys that have no row here, so a full project object with created_at or version
// still reads as a node and those values are dropped. A missing or null subprojects reads as an
// empty list, which is written back as an empty array. Each child is read as a complete Project,
// so one child without created_at fails the whole node, and a subprojects key inside a child is
// skipped.
#define KORVELLA_PROJECT_WITH_SUBPROJECTS_FIELDS(F)                                                                    \
    KORVELLA_PROJECT_PLACE_FIELDS(F)                                                                                   \
    F(qint64, sortOrder, "sort_order", Defaulted, = 0)                                                                 \
    F(QString, defaultTab, "default_tab", Defaulted, = QStringLiteral("tasks"))                                        \
    F(QList<Project>, subprojects, "subprojects", Defaulted, )

// One node of the project tree: a project with its sub-projects, which have no children of their own.
KORVELLA_RECORD(ProjectWithSubprojects, KORVELLA_PROJECT_WITH_SUBPROJECTS_FIELDS);

// id is nullable so that a request can be built without one and completed later with copyWith; if
// it is still unset when written, it goes out as null. Required on name acts in the reader alone:
// a request built in code without a name holds an empty string and is written that way.
#define KORVELLA_CREATE_PROJECT_REQUEST_FIELDS(F)                                                                      \
    F(std::optional<QString>, id, "id", Nullable, )                                                                    \
    F(QString, name, "name", Required, )                                                                               \
    F(std::optional<QString>, color, "color", Nullable, )                                                              \
    F(std::optional<QString>, icon, "icon", Nullable, )                                                                \
    F(std::optional<QString>, areaId, "area_id", Nullable, )                                                           \
    F(std::optional<QString>, parentProjectId, "parent_project_id", Nullable, )

// The body that creates a project; the create operation fills in the id before sending.
KORVELLA_RECORD(CreateProjectRequest, KORVELLA_CREATE_PROJECT_REQUEST_FIELDS);

// icon, areaId, parentProjectId and sortOrder are set by no caller and go out as null.
#define KORVELLA_UPDATE_PROJECT_REQUEST_FIELDS(F)                                                                      \
    F(std::optional<QString>, name, "name", Nullable, )                                                                \
    F(std::optional<QString>, color, "color", Nullable, )                                                              \
    F(std::optional<QString>, icon, "icon", Nullable, )                                                                \
    F(std::optional<QString>, areaId, "area_id", Nullable, )                                                           \
    F(std::optional<QString>, parentProjectId, "parent_project_id", Nullable, )                                        \
    F(std::optional<QString>, viewMode, "view_mode", Nullable, )                                                       \
    F(std::optional<qint64>, sortOrder, "sort_order", Nullable, )                                                      \
    F(std::optional<QString>, defaultTab, "default_tab", Nullable, )                                                   \
    F(std::optional<bool>, archived, "archived", Nullable, )                                                           \
    F(std::optional<qint64>, expectedVersion, "expected_version", Nullable, )

// The body that changes a project; members left null are written as null.
KORVELLA_RECORD(UpdateProjectRequest, KORVELLA_UPDATE_PROJECT_REQUEST_FIELDS);

} // namespace korvella
