#pragma once

#include "core/network/interceptor.h"

#include <functional>

namespace korvella {

// A random version-4 UUID as 32 lower-case hex digits.
QString newIdempotencyKey();

// Gives every write outside the excluded paths an Idempotency-Key, so the server
// recognises a retry, a repeat after a token refresh or a queue replay.
class IdempotencyInterceptor final : public Interceptor {
public:
    explicit IdempotencyInterceptor(std::function<QString()> newKey = newIdempotencyKey)
        : m_newKey(std::move(newKey)) {}

    unsigned stages() const override { return requestStage; }
    QCoro::Task<RequestStep> onRequest(HttpRequest request) override;

private:
    std::function<QString()> m_newKey;
};

} // namespace korvella
