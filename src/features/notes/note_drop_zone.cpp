/*
 * Connects a generic insertion gap to notes: the payload type decides what it accepts, and the
 * shared dragged-note state decides when it opens.
 */
#include "features/notes/note_drop_zone.h"

#include "core/state/watch.h"
#include "features/notes/note_row_state.h"

namespace korvella {

NoteDropZone::NoteDropZone(ProviderContainer& container, int index, DropFn onDrop, QWidget* parent)
    : InsertionGap(index,
                   {.accepts = [](const DragPayload& payload) { return payload.as<Note>() != nullptr; },
                    .onDrop =
                        [this](const DragPayload& payload, int at) {
                            // Read when the drop happens, so a handler replaced through setOnDrop
                            // takes effect; the dereference relies on `accepts` admitting only
                            // payloads that hold a Note.
                            if (m_onDrop)
                                m_onDrop(*payload.as<Note>(), at);
                        },
                    .lineRadius = 1.5},
                   parent)
    , m_onDrop(std::move(onDrop)) {
    setObjectName(QStringLiteral("noteDropZone"));
    m_dragged = watch(container, draggedNoteProvider, this,
                      [this](const std::optional<Note>& note) { setDragInProgress(note.has_value()); });
}

} // namespace korvella
