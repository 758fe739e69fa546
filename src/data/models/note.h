#pragma once

#include "core/time/date_time.h"
#include "data/models/record.h"

#include <QString>

#include <optional>

namespace korvella {

#define KORVELLA_NOTE_FIELDS(F)                                                                                        \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, title, "title", Defaulted, )                                                                            \
    F(std::optional<QString>, content, "content", Nullable, )                                                          \
    F(std::optional<QString>, contentDelta, "content_delta", Nullable, )                                               \
    F(std::optional<QString>, areaId, "area_id", Nullable, )                                                           \
    F(std::optional<QString>, projectId, "project_id", Nullable, )                                                     \
    F(bool, isPinned, "is_pinned", Defaulted, = false)                                                                 \
    F(qint64, sortOrder, "sort_order", Defaulted, = 0)                                                                 \
    F(DateTime, createdAt, "created_at", Required, )                                                                   \
    F(DateTime, updatedAt, "updated_at", Required, )                                                                   \
    F(std::optional<DateTime>, archivedAt, "archived_at", Nullable, )                                                  \
    F(bool, isDailyNote, "is_daily_note", Defaulted, = false)                                                          \
    F(std::optional<DateTime>, dailyNoteDate, "daily_note_date", Nullable, )                                           \
    F(bool, isScratchPad, "is_scratch_pad", Defaulted, = false)                                                        \
    F(qint64, version, "version", Defaulted, = 1)                                                                      \
    F(std::optional<QString>, googleEventId, "google_event_id", Nullable, )                                            \
    F(std::optional<QList<QString>>, tagIds, "tag_ids", Nullable | NotWritten, )

// One note: an ordinary note, the daily note of a date or the scratch pad. Its title is never
// null (absent reads as empty). `tagIds` as the task's: read, never sent.
KORVELLA_RECORD(Note, KORVELLA_NOTE_FIELDS);

#define KORVELLA_CREATE_NOTE_REQUEST_FIELDS(F)                                                                         \
    F(std::optional<QString>, id, "id", Nullable, )                                                                    \
    F(std::optional<QString>, title, "title", Nullable, )                                                              \
    F(std::optional<QString>, content, "content", Nullable, )                                                          \
    F(std::optional<QString>, contentDelta, "content_delta", Nullable, )                                               \
    F(std::optional<QString>, areaId, "area_id", Nullable, )                                                           \
    F(std::optional<QString>, projectId, "project_id", Nullable, )                                                     \
    F(bool, isPinned, "is_pinned", Defaulted, = false)                                                                 \
    F(std::optional<QString>, googleEventId, "google_event_id", Nullable, )

// The body that creates a note; the create operation fills in the id before sending.
KORVELLA_RECORD(CreateNoteRequest, KORVELLA_CREATE_NOTE_REQUEST_FIELDS);

// Only six keys travel, each only when set. Pinning and reordering have requests of their own,
// and the two clear flags are instructions to the note repository, which sends the key as null.
#define KORVELLA_UPDATE_NOTE_REQUEST_FIELDS(F)                                                                         \
    F(std::optional<QString>, title, "title", Nullable, )                                                              \
    F(std::optional<QString>, contentDelta, "content_delta", Nullable, )                                               \
    F(std::optional<QString>, areaId, "area_id", Nullable, )                                                           \
    F(std::optional<QString>, projectId, "project_id", Nullable, )                                                     \
    F(std::optional<bool>, isPinned, "is_pinned", NotWritten, )                                                        \
    F(std::optional<qint64>, sortOrder, "sort_order", NotWritten, )                                                    \
    F(std::optional<bool>, isDailyNote, "is_daily_note", Nullable, )                                                   \
    F(std::optional<qint64>, expectedVersion, "expected_version", Nullable, )                                          \
    F(bool, clearAreaId, "clear_area_id", NotWritten, = false)                                                         \
    F(bool, clearProjectId, "clear_project_id", NotWritten, = false)

// A change to some of a note's fields; the writer leaves out every member that is null.
KORVELLA_RECORD(UpdateNoteRequest, KORVELLA_UPDATE_NOTE_REQUEST_FIELDS, .omitNulls = true);

} // namespace korvella
