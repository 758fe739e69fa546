/*
 * Queues link ids in memory and posts them in batches, when a timer runs out or as soon as a batch
 * is full. recordClick feeds the queue and picks between scheduleFlush and an immediate flushOnce,
 * which lets one flush run at a time. The failure count links the two sides: flush raises or
 * clears it, and recordClick reads it to hold back while the server is failing.
 */
#include "core/services/interaction_logger.h"

#include "core/async/single_flight.h"
#include "core/log/log.h"
#include "core/network/transport_failure.h"

#include <algorithm>

namespace korvella {

// Held by shared_ptr, so a flush waiting on the network can still read `disposed` after the logger
// is destroyed.
struct InteractionLogger::Shared {
    bool disposed = false;
    SingleFlight<void> inFlight;
};

InteractionLogger::InteractionLogger(std::shared_ptr<ApiClient> client, TimerFactory& timers)
    : m_client(std::move(client))
    , m_timers(timers)
    , m_shared(std::make_shared<Shared>()) {}

InteractionLogger::~InteractionLogger() {
    dispose();
}

std::chrono::milliseconds InteractionLogger::retryDelay() const {
    // Failure 1 gives 2000 ms, failure 2 gives 4000, failure 5 gives 32000, and failure 6 would
    // give 64000 but is cut to 60000. The clamp keeps the shift within 0 to 10 however long the
    // failures go on.
    const int n = std::clamp(m_failures - 1, 0, 10);
    return std::chrono::milliseconds(std::min<std::int64_t>(2000LL << n, 60'000));
}

bool InteractionLogger::isRetryable(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TransportFailure& failure) {
        // A status decides alone: 503 is retried, 404 is not. The kind counts only when there is
        // no status.
        if (const auto status = failure.statusCode()) {
            return *status == 408 || *status == 429 || *status >= 500;
        }
        switch (failure.kind()) {
        case TransportFailureKind::badCertificate:
        case TransportFailureKind::badResponse:
        case TransportFailureKind::cancelled:
        case TransportFailureKind::answerTooLarge:
            return false;
        default:
            return true;
        }
    } catch (...) {
        return false;
    }
}

namespace {
QString batchPath() {
    return QStringLiteral("/graph/clicks/batch");
}
Json batchBody(const std::vector<QString>& batch) {
    Json clicks = Json::array();
    for (const QString& id : batch) {
        clicks.push_back(Json{{"link_id", id.toStdString()}});
    }
    return Json{{"clicks", std::move(clicks)}};
}
void logFlushed(std::size_t count) {
    logLine(QStringLiteral("[interactions] Flushed %1 interaction(s)").arg(count));
}
void logFlushFailure(bool retryable, const std::exception_ptr& error) {
    const QString what = retryable ? QStringLiteral("Interaction flush failed; retrying: ")
                                   : QStringLiteral("Interaction batch rejected; dropping stale events: ");
    logLine(QStringLiteral("[interactions] ") + what + errorText(error));
}
} // namespace

void InteractionLogger::recordClick(const QString& linkId) {
    if (m_shared->disposed) {
        return;
    }
    // A full queue gives up its oldest click for the new one.
    if (static_cast<int>(m_queue.size()) >= queueCapacity) {
        m_queue.pop_front();
    }
    m_queue.push_back(linkId);
    // After a failure even a full batch waits for the retry delay.
    if (static_cast<int>(m_queue.size()) < batchSize || m_failures > 0) {
        scheduleFlush(m_failures > 0 ? retryDelay() : flushDelay);
    } else {
        m_flushTimer.reset();
        flushOnce(); // runs on by itself; its task frees itself when done
    }
}

void InteractionLogger::scheduleFlush(std::chrono::milliseconds delay) {
    // A running timer is left alone, so a steady stream of clicks cannot keep pushing the flush
    // back.
    if (m_shared->disposed || m_queue.empty() || (m_flushTimer && m_flushTimer->isActive())) {
        return;
    }
    m_flushTimer = m_timers.createTimer([this] { flushOnce(); });
    m_flushTimer->start(delay);
}

QCoro::Task<> InteractionLogger::flushOnce() {
    if (m_shared->disposed) {
        co_return;
    }
    const auto shared = m_shared;
    co_await shared->inFlight.run([this] { return flush(); });
}

QCoro::Task<> InteractionLogger::flush() {
    const auto shared = m_shared;
    const auto client = m_client;
    // Stopped and not destroyed, as the timer's own callback may be running this code.
    if (m_flushTimer) {
        m_flushTimer->stop();
    }
    while (!shared->disposed && !m_queue.empty()) {
        const auto count = std::min<std::size_t>(m_queue.size(), batchSize);
        std::vector<QString> batch(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(count));
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(count));
        std::exception_ptr error;
        try {
            co_await client->post(batchPath(), batchBody(batch));
        } catch (...) {
            error = std::current_exception();
        }
        // The logger may be gone after the wait, so no member is touched before this check.
        if (shared->disposed) {
            co_return;
        }
        if (!error) {
            m_failures = 0;
            logFlushed(count);
            continue;
        }
        const bool retryable = isRetryable(error);
        logFlushFailure(retryable, error);
        if (retryable) {
            // Put back in front to keep the click order. Clicks queued during the post can push
            // the total past the limit, and then the newest go: 180 queued plus 50 returned drops
            // the last 30.
            m_queue.insert(m_queue.begin(), batch.begin(), batch.end());
            while (static_cast<int>(m_queue.size()) > queueCapacity) {
                m_queue.pop_back();
            }
            ++m_failures;
            scheduleFlush(retryDelay());
            co_return;
        }
        // A rejected batch is not put back, so the loop goes on with the next one at once.
        m_failures = 0;
    }
}

void InteractionLogger::dispose() {
    if (m_shared->disposed) {
        return;
    }
    m_shared->disposed = true;
    m_flushTimer.reset();
    m_queue.clear();
}

} // namespace korvella
