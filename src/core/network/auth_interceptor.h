#pragma once

#include "core/async/single_flight.h"
#include "core/network/circuit_breaker.h"
#include "core/network/http_transport.h"
#include "core/network/interceptor.h"
#include "core/network/session_access.h"

#include <chrono>
#include <functional>
#include <memory>

namespace korvella {

// Records a crash-report breadcrumb (category, level, message).
using BreadcrumbSink = std::function<void(const QString& category, const QString& level, const QString& message)>;
BreadcrumbSink logBreadcrumbs();

// Puts the session's bearer token on requests, renews the token pair before it
// expires and after a 401, repeats the refused request once, and starts the
// sign-out when the server rejects the refresh token. One refresh at a time.
class AuthInterceptor final : public Interceptor {
public:
    // Refresh calls wait at most this long, so a silent server cannot hold every request.
    static constexpr std::chrono::milliseconds refreshTimeout{10'000};

    AuthInterceptor(std::shared_ptr<SessionAccess> session, std::shared_ptr<HttpTransport> transport,
                    std::function<QString()> baseUrl, NowMilliseconds now = systemNowMilliseconds(),
                    BreadcrumbSink breadcrumbs = logBreadcrumbs());

    unsigned stages() const override { return requestStage | errorStage; }
    QCoro::Task<RequestStep> onRequest(HttpRequest request) override;
    QCoro::Task<ErrorStep> onError(TransportFailure failure) override;

    static bool skipsAuthorization(const QString& path);

private:
    enum class RefreshCause { proactive, after401 };
    QCoro::Task<bool> refresh(QString refreshToken, RefreshCause cause);
    QCoro::Task<bool> sharedRefresh(QString refreshToken, RefreshCause cause);
    bool expiresSoon(const QString& token) const;

    std::shared_ptr<SessionAccess> m_session;
    std::shared_ptr<HttpTransport> m_transport;
    std::function<QString()> m_baseUrl;
    NowMilliseconds m_now;
    BreadcrumbSink m_breadcrumbs;
    SingleFlight<bool> m_refresh;
};

} // namespace korvella
