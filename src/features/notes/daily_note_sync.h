#pragma once

#include "data/models/note.h"

#include <QString>

#include <optional>

namespace korvella {

class ProviderContainer;

// How note writes made elsewhere reach today's daily note state. Both do nothing while the container holds no
// daily note state (they never create it) or while its note is another one.

// Reloads the daily note when `noteId` is today's (after a version conflict).
void refreshDailyNoteIfCurrent(ProviderContainer& container, const QString& noteId);

// Takes a saved edit into the daily note: the request's content delta and, when given, the saved note's version.
// `saved` is none when the write waits in the offline queue.
void applyEditToDailyNote(ProviderContainer& container, const QString& noteId, const UpdateNoteRequest& request,
                          const std::optional<Note>& saved);

} // namespace korvella
