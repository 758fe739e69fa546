#pragma once

#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "data/models/note.h"
#include "data/repositories/note_repository.h"
#include "features/projects/cached_list_notifier.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace korvella {

// The note repository over the main client, the entity cache and the connectivity service.
extern const Provider<std::shared_ptr<NoteRepository>> noteRepositoryProvider;

// Every note the server holds, in the server's order: archived notes, daily notes and the scratch pad too. The
// list edits are the note writes' optimistic steps; none touches the server or the cache.
class NotesNotifier : public CachedListNotifier<Note> {
public:
    QCoro::Task<QList<Note>> build(Ref& ref) override;

    // Fetches again without a loading state, one at a time: while one runs, another call answers false at once
    // and sends nothing. An equal list notifies nobody; a list that did not come from the server never replaces
    // one already held. False when the fetch failed (logged, state untouched).
    QCoro::Task<bool> silentRefresh();
    bool isRefreshing() const { return m_refreshing; }

    // Every note with that id becomes `note`, in its place; a note the list does not hold is not added.
    void replaceNote(const Note& note) { replaceLocal(note); }
    void removeNote(const QString& noteId) { removeLocal(noteId); }
    // `note` at the top (a copy the list already holds goes first, so it is there once).
    void prependNote(const Note& note) { insertLocalAt(0, note); }
    void setNotes(QList<Note> notes) { setList(std::move(notes)); }

    // The loaded note with that id, or none.
    std::optional<Note> noteById(const QString& noteId) const;

protected:
    QCoro::Task<CachedListRead<Note>> fetch(std::shared_ptr<CancelToken> cancel) override;
    QString logTag() const override { return QStringLiteral("[NotesNotifier]"); }
    QString createPath() const override { return QStringLiteral("/notes"); }
    QList<Note> withoutTaken(QList<Note> items, const QSet<QString>& taken) const override;

private:
    bool m_refreshing = false;
};

extern const AsyncNotifierProvider<NotesNotifier> notesProvider;

// The notes of a list value: none while it is loading or failed, so another user's notes never show while a
// sign-in loads the list again.
QList<Note> loadedNotesOf(const AsyncValue<QList<Note>>& value);

} // namespace korvella
