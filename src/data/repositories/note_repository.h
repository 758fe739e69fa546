#pragma once

#include "core/async/cancel_token.h"
#include "data/models/note.h"

#include <QCoroTask>

#include <memory>

namespace korvella {

class ApiClient;

// Notes on the server: for now only their creation, with the id the client chose.
class NoteRepository {
public:
    explicit NoteRepository(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}
    virtual ~NoteRepository() = default;

    // POST /notes; answers the stored note. Throws ApiError (an offline-queued one when the write waits in the
    // queue), or CancelledError once `cancel` is cancelled.
    virtual QCoro::Task<Note> createNote(CreateNoteRequest request, std::shared_ptr<CancelToken> cancel = nullptr);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace korvella
