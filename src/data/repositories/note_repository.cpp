#include "data/repositories/note_repository.h"

#include "core/json/json.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/response_readers.h"
#include "core/network/transport_failure.h"

namespace korvella {

QCoro::Task<Note> NoteRepository::createNote(CreateNoteRequest request, std::shared_ptr<CancelToken> cancel) {
    const auto client = m_client;
    RequestOptions options;
    options.cancelToken = std::move(cancel);
    HttpResponse response;
    try {
        auto post = client->post(QStringLiteral("/notes"), request.toJson(), std::move(options));
        response = co_await post;
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    co_return readResponseObject(
        response.data, [](const Json& json) { return Note::fromJson(json); },
        QStringLiteral("NoteRepository.createNote"));
}

} // namespace korvella
