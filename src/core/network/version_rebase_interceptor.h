#pragma once

#include "core/network/http_transport.h"
#include "core/network/interceptor.h"
#include "core/network/offline_write_queue.h"

#include <memory>

namespace korvella {

// Tells the queue the version each accepted write gave its records. Every send of the main client goes
// through it, the retries and the repeats after a token refresh included.
class OwnVersionRecorder final : public HttpTransport {
public:
    OwnVersionRecorder(std::shared_ptr<HttpTransport> inner, std::shared_ptr<OfflineWriteQueue> queue)
        : m_inner(std::move(inner))
        , m_queue(std::move(queue)) {}

    QCoro::Task<HttpResponse> send(HttpRequest request) override;

private:
    std::shared_ptr<HttpTransport> m_inner;
    std::shared_ptr<OfflineWriteQueue> m_queue;
};

// The key of a write sent again on version `version`: derived from the first key, so a second try of the
// same rebase is recognised by the server as the same write.
QString rebasedIdempotencyKey(const QString& key, qint64 version);

// A write made on an older copy of a record than this client's own last accepted write of it (edits queued
// offline one after another, each on the copy the user saw) meets 409 although nobody else changed the
// record. When the server's copy in the 409 carries a version this client's own write produced, the write is
// sent again on that version; any other 409 is a conflict and goes on to the caller.
class VersionRebaseInterceptor final : public Interceptor {
public:
    VersionRebaseInterceptor(std::shared_ptr<OfflineWriteQueue> queue, std::shared_ptr<HttpTransport> transport)
        : m_queue(std::move(queue))
        , m_transport(std::move(transport)) {}

    unsigned stages() const override { return errorStage; }
    QCoro::Task<ErrorStep> onError(TransportFailure failure) override;

private:
    std::shared_ptr<OfflineWriteQueue> m_queue;
    std::shared_ptr<HttpTransport> m_transport;
};

} // namespace korvella
