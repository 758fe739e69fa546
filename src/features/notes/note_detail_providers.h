#pragma once

#include "core/state/future_provider.h"
#include "core/state/provider_family.h"
#include "data/models/note.h"

#include <QString>

#include <exception>

namespace korvella {

// The one loader of a full note by id, dropped when nothing watches it (every opening loads again). A note the
// loaded list holds is answered from there (a note made offline exists nowhere else); any other through
// NoteRepository::getNote, whose cached copy answers only when the server is out of reach. A note the server no
// longer has fails with its 404 ApiError (isNoteGoneError), after its cached copies and its editor draft went.
extern const ProviderFamily<FutureProvider<Note>, QString> noteDetailFullProvider;

// Whether a failure of noteDetailFullProvider says the note is gone (deleted, or never there): the view shows
// "deleted" rather than an error to retry.
bool isNoteGoneError(const std::exception_ptr& failure);

} // namespace korvella
