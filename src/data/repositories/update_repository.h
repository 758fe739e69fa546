#pragma once

#include "core/async/cancel_token.h"
#include "data/models/app_version_info.h"

#include <QCoroTask>

#include <memory>

namespace korvella {

class ApiClient;

// The update check's one call, through the API client (its base address, credentials and interceptors).
class UpdateRepository {
public:
    static constexpr const char* platform = "linux";

    explicit UpdateRepository(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}
    virtual ~UpdateRepository() = default;

    // GET /api/v1/app/version?platform=linux&channel=<the build's>&cohort=<cohort>. A transport or status failure
    // arrives as its ApiError; an answer that does not read throws its read error.
    virtual QCoro::Task<AppVersionInfo> getVersionInfo(int cohort, std::shared_ptr<CancelToken> cancel = nullptr);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace korvella
