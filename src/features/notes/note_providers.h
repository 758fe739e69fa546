#pragma once

#include "core/state/provider.h"
#include "data/models/note.h"

#include <QHash>
#include <QList>
#include <QString>

namespace korvella {

// The notes that are neither archived nor in an archived project; empty until the notes feature loads them.
extern const Provider<QList<Note>> activeNotesProvider;

// How many active notes there are (the Notes destination's count).
extern const Provider<qsizetype> notesCountProvider;

// Project id → its active notes; notes without a project are not counted and ids without notes have no entry.
extern const Provider<QHash<QString, int>> projectNoteCountsProvider;

// Area id → its active notes, by the note's own area.
extern const Provider<QHash<QString, int>> areaNoteCountsProvider;

} // namespace korvella
