#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/models/note.h"
#include "data/repositories/note_repository.h"
#include "data/session/session_providers.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <variant>

namespace korvella {

// The note repository over the main client.
extern const Provider<std::shared_ptr<NoteRepository>> noteRepositoryProvider;

// Note writes. Only creation exists until the notes screens come; there is no notes list to show it in yet.
// Owned by the container: a write that resumes after its container went unwinds with a CancelledError.
class NoteMutations : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // Creates the note under an id chosen here, so a retry or a queued replay cannot make a second one. Gives the
    // server's note, or the local copy when the write was queued offline; throws on any other failure.
    QCoro::Task<std::optional<Note>> createNote(CreateNoteRequest request);
};

extern const NotifierProvider<NoteMutations> noteMutationsProvider;

} // namespace korvella
