#pragma once

#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "data/models/note.h"
#include "data/models/tag.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace korvella {

// The note a DraggableNoteRow is dragging, or none. Only that row writes it; the drop zones between note rows
// watch it to open while a note is on the move.
extern const StateProvider<std::optional<Note>> draggedNoteProvider;

// A note's tags as records, in the tags list's order (all of them: the chips show the first three and "+N");
// empty while the note has no cached tag ids or the tags are not loaded.
extern const ProviderFamily<Provider<QList<Tag>>, QString> noteTagsFromCacheProvider;

// The notes whose entrance a list has played: a recycled row plays it only for a note that has not had it. One
// per list, shared by its rows.
class NoteRowEntrances {
public:
    // True the first time for an id, false after.
    bool take(const QString& id) {
        if (m_played.contains(id))
            return false;
        m_played.insert(id);
        return true;
    }
    bool played(const QString& id) const { return m_played.contains(id); }

private:
    QSet<QString> m_played;
};

} // namespace korvella
