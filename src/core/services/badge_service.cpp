#include "core/services/badge_service.h"

#include "core/log/log.h"

#include <algorithm>

namespace korvella {

BadgeService::BadgeService(std::shared_ptr<BadgeBackend> backend)
    : m_backend(std::move(backend)) {}

QCoro::Task<> BadgeService::setBadge(int count) {
    const int clamped = std::clamp(count, 0, 9999);
    if (clamped == m_lastCount) {
        co_return;
    }
    // Stored first, so a failed send is not retried by an equal count.
    m_lastCount = clamped;
    if (!m_backend) {
        co_return;
    }
    const NotificationCallResult result = co_await m_backend->setCount(clamped);
    if (!result.ok) {
        logLine(QStringLiteral("[BadgeService] setBadge(") + QString::number(clamped) + QStringLiteral(") failed: ") +
                result.error);
    }
}

} // namespace korvella
