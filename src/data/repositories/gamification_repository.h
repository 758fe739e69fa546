#pragma once

#include "core/async/cancel_token.h"
#include "data/models/gamification.h"

#include <QCoroTask>

#include <memory>

namespace korvella {

class ApiClient;

// The Orvane standing; nothing is cached. Failures as AnalyticsRepository's.
class GamificationRepository {
public:
    explicit GamificationRepository(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}
    virtual ~GamificationRepository() = default;

    // GET /gamification/progress.
    virtual QCoro::Task<GamificationProgress> getProgress(std::shared_ptr<CancelToken> cancel = nullptr);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace korvella
