#pragma once

#include "core/time/date_time.h"
#include "data/models/enum_traits.h"
#include "data/models/record.h"

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace korvella {

// The kinds of record the server keeps earlier states of. Never sent: it picks the path ("/notes/" or "/tasks/")
// and the detail record.
enum class VersionEntityType { note, task };
template <> struct EnumTraits<VersionEntityType> {
    static constexpr std::string_view typeName = "VersionEntityType";
    static constexpr std::array<std::string_view, 2> names{"note", "task"};
};

// The fields below are read strictly: a required text that is missing, null or not text fails the whole record
// (an untitled record arrives as ""), and `version` must be a number (its fraction dropped).
#define KORVELLA_ENTITY_VERSION_FIELDS(F)                                                                              \
    F(QString, id, "id", Required, )                                                                                   \
    F(qint64, version, "version", Required, = 0)                                                                       \
    F(QString, title, "title", Required, )                                                                             \
    F(QString, changeSource, "change_source", Required, )                                                              \
    F(DateTime, createdAt, "created_at", Required, )

// One row of a record's version list.
KORVELLA_RECORD(EntityVersion, KORVELLA_ENTITY_VERSION_FIELDS);

#define KORVELLA_NOTE_VERSION_DETAIL_FIELDS(F)                                                                         \
    F(QString, id, "id", Required, )                                                                                   \
    F(qint64, version, "version", Required, = 0)                                                                       \
    F(QString, title, "title", Required, )                                                                             \
    F(std::optional<QString>, contentDelta, "content_delta", Nullable, )                                               \
    F(QString, changeSource, "change_source", Required, )                                                              \
    F(DateTime, createdAt, "created_at", Required, )

// One earlier state of a note; `contentDelta` is the stored content exactly as the server keeps it.
KORVELLA_RECORD(NoteVersionDetail, KORVELLA_NOTE_VERSION_DETAIL_FIELDS);

#define KORVELLA_TASK_VERSION_DETAIL_FIELDS(F)                                                                         \
    F(QString, id, "id", Required, )                                                                                   \
    F(qint64, version, "version", Required, = 0)                                                                       \
    F(QString, title, "title", Required, )                                                                             \
    F(std::optional<QString>, descriptionDelta, "description_delta", Nullable, )                                       \
    F(std::optional<QString>, priority, "priority", Nullable, )                                                        \
    F(std::optional<DateTime>, dueDate, "due_date", Nullable, )                                                        \
    F(std::optional<DateTime>, deadline, "deadline", Nullable, )                                                       \
    F(QString, changeSource, "change_source", Required, )                                                              \
    F(DateTime, createdAt, "created_at", Required, )

// One earlier state of a task. `priority` is the wire name as it came (not checked against TaskPriority).
KORVELLA_RECORD(TaskVersionDetail, KORVELLA_TASK_VERSION_DETAIL_FIELDS);

} // namespace korvella
