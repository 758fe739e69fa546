#pragma once

#include "core/network/interceptor.h"
#include "core/network/offline_write_queue.h"

#include <functional>

namespace korvella {

// The failure a queued write reaches its caller with ("OFFLINE_QUEUED" once mapped).
TransportFailure offlineQueuedFailure(const HttpRequest& request);

// Puts a queueable write into `queue` and waits until it is stored; returns the
// queued failure, or nothing when storing failed (the write is then not queued).
QCoro::Task<std::optional<TransportFailure>> queueWrite(OfflineWriteQueue& queue, const HttpRequest& request);

// Stores writes in the offline queue instead of sending them while the device is
// not online, while an earlier write of the same record is still queued, or when
// sending failed for a network reason.
class OfflineQueueInterceptor final : public Interceptor {
public:
    // `isOnline` reports whether the connectivity status is online (unknown is not).
    OfflineQueueInterceptor(std::function<bool()> isOnline, std::shared_ptr<OfflineWriteQueue> queue);

    unsigned stages() const override { return requestStage | errorStage; }
    QCoro::Task<RequestStep> onRequest(HttpRequest request) override;
    QCoro::Task<ErrorStep> onError(TransportFailure failure) override;

private:
    std::function<bool()> m_isOnline;
    std::shared_ptr<OfflineWriteQueue> m_queue;
};

} // namespace korvella
