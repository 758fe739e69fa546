#pragma once

#include "core/async/timer.h"
#include "core/network/api_client.h"

#include <QString>

#include <deque>
#include <exception>
#include <memory>
#include <optional>

namespace korvella {

// Tells the server which links between items the user follows: clicks are queued in
// memory and sent in batches, retried with a doubling delay while the server may
// still take them, and lost when the logger is disposed.
class InteractionLogger {
public:
    static constexpr std::chrono::milliseconds flushDelay{5000};
    static constexpr int batchSize = 50;
    static constexpr int queueCapacity = 200;

    explicit InteractionLogger(std::shared_ptr<ApiClient> client, TimerFactory& timers = systemTimers());
    ~InteractionLogger();
    InteractionLogger(const InteractionLogger&) = delete;
    InteractionLogger& operator=(const InteractionLogger&) = delete;

    void recordClick(const QString& linkId);
    // Sends what is queued; callers that ask while a flush runs share it.
    QCoro::Task<> flushOnce();
    void dispose();

    std::chrono::milliseconds retryDelay() const;
    static bool isRetryable(const std::exception_ptr& error);

    int queued() const { return static_cast<int>(m_queue.size()); }
    int failures() const { return m_failures; }
    bool flushScheduled() const { return m_flushTimer && m_flushTimer->isActive(); }

private:
    struct Shared;
    void scheduleFlush(std::chrono::milliseconds delay);
    QCoro::Task<> flush();

    std::shared_ptr<ApiClient> m_client;
    TimerFactory& m_timers;
    std::deque<QString> m_queue;
    std::unique_ptr<Timer> m_flushTimer;
    int m_failures = 0;
    std::shared_ptr<Shared> m_shared;
};

} // namespace korvella
