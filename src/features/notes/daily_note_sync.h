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

// The version of today's daily note when the container holds its state and it is the note `noteId`; none
// otherwise. An update of a note the loaded list does not hold takes its expected version from here.
std::optional<qint64> dailyNoteVersionIfCurrent(ProviderContainer& container, const QString& noteId);

} // namespace korvella
