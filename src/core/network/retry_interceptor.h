#pragma once

#include "core/async/timer.h"
#include "core/network/http_transport.h"
#include "core/network/interceptor.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace korvella {

struct RetryOptions {
    int maxRetries = 3;
    std::chrono::milliseconds baseDelay{500};
    double multiplier = 2.0;
    std::chrono::milliseconds maxDelay{30'000};
};

// A uniform random number in [0, 1); injected so tests fix it.
using UniformRandom = std::function<double()>;
UniformRandom systemUniformRandom();

// Repeats reads, and writes that carry an idempotency key, after time-outs,
// connection errors and 5xx answers, with a growing randomised wait.
class RetryInterceptor final : public Interceptor {
public:
    RetryInterceptor(std::shared_ptr<HttpTransport> transport, RetryOptions options = {},
                     UniformRandom random = systemUniformRandom(), TimerFactory& timers = systemTimers());
    ~RetryInterceptor() override;

    unsigned stages() const override { return errorStage; }
    QCoro::Task<ErrorStep> onError(TransportFailure failure) override;

    // The wait before retry n+1: base × multiplier^n × a factor in [0.75, 1.25), capped, in whole ms.
    static std::chrono::milliseconds backoff(int previousRetries, double random, const RetryOptions& options = {});
    static bool isRetryable(const TransportFailure& failure);

private:
    std::shared_ptr<HttpTransport> m_transport;
    RetryOptions m_options;
    UniformRandom m_random;
    TimerFactory& m_timers;
    std::unique_ptr<QObject> m_context; // ends pending waits when the interceptor goes
};

} // namespace korvella
