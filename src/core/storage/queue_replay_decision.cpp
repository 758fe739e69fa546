#include "core/storage/queue_replay_decision.h"

#include "core/network/api_error.h"

namespace korvella {

QueueReplayDecision decideQueueReplay(const TransportFailure& failure) {
    using Action = QueueReplayDecision::Action;
    const auto status = failure.statusCode();
    if (isNetworkKind(failure.kind()) || failure.kind() == TransportFailureKind::cancelled) {
        return {Action::stop, QStringLiteral("network error"), std::nullopt, std::nullopt};
    }
    if (status == 401) {
        return {Action::stop, QStringLiteral("unauthorised"), status, std::nullopt};
    }
    if (status == 429) {
        return {Action::hold, QStringLiteral("rate limited"), status,
                ApiError::fromTransportFailure(failure).retryAfter()};
    }
    if (status && *status >= 400 && *status <= 499 && *status != 408) {
        const QString reason = *status == 409 ? QStringLiteral("conflict (server-side version is newer)")
                                              : QStringLiteral("server rejected (%1)").arg(*status);
        return {Action::markFailed, reason, status, std::nullopt};
    }
    const QString reason = QStringLiteral("server error (") +
                           (status ? QString::number(*status) : QStringLiteral("unknown")) + QLatin1Char(')');
    return {Action::recordFailure, reason, status, std::nullopt};
}

} // namespace korvella
