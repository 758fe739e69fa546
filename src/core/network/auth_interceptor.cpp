#include "core/network/auth_interceptor.h"

#include "core/json/json_bridge.h"
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "core/network/token_expiry.h"

namespace korvella {

BreadcrumbSink logBreadcrumbs() {
    return [](const QString& category, const QString& level, const QString& message) {
        logLine(QStringLiteral("[AuthInterceptor] breadcrumb ") + category + QLatin1Char('/') + level +
                QStringLiteral(": ") + message);
    };
}

namespace {

const QString& authorizationHeader() {
    static const QString name = QStringLiteral("Authorization");
    return name;
}

QString errorTypeName(const std::exception& error) {
    if (dynamic_cast<const TransportFailure*>(&error)) {
        return QStringLiteral("TransportFailure");
    }
    return QStringLiteral("Exception");
}

} // namespace

AuthInterceptor::AuthInterceptor(std::shared_ptr<SessionAccess> session, std::shared_ptr<HttpTransport> transport,
                                 std::function<QString()> baseUrl, NowMilliseconds now, BreadcrumbSink breadcrumbs)
    : m_session(std::move(session))
    , m_transport(std::move(transport))
    , m_baseUrl(std::move(baseUrl))
    , m_now(std::move(now))
    , m_breadcrumbs(std::move(breadcrumbs)) {}

bool AuthInterceptor::skipsAuthorization(const QString& path) {
    static const QStringList paths = {QStringLiteral("/auth/login"), QStringLiteral("/auth/register"),
                                      QStringLiteral("/auth/refresh"), QStringLiteral("/auth/logout"),
                                      QStringLiteral("/auth/forgot-password")};
    for (const QString& entry : paths) {
        if (path.contains(entry)) {
            return true;
        }
    }
    return false;
}

bool AuthInterceptor::expiresSoon(const QString& token) const {
    const auto expiry = tokenExpiry(token);
    return !expiry || *expiry * 1000 < m_now() + 120'000;
}

QCoro::Task<RequestStep> AuthInterceptor::onRequest(HttpRequest request) {
    if (skipsAuthorization(request.path)) {
        co_return RequestStep::next(std::move(request));
    }
    try {
        const auto token = m_session->accessToken();
        if (token) {
            if (expiresSoon(*token)) {
                if (const auto refreshToken = m_session->refreshToken()) {
                    co_await sharedRefresh(*refreshToken, RefreshCause::proactive);
                }
                if (const auto renewed = m_session->accessToken()) {
                    request.headers.set(authorizationHeader(), QStringLiteral("Bearer ") + *renewed);
                }
            } else {
                request.headers.set(authorizationHeader(), QStringLiteral("Bearer ") + *token);
            }
        }
    } catch (...) {
        // A failure here never stops the request; it goes out without a fresh token.
    }
    co_return RequestStep::next(std::move(request));
}

QCoro::Task<bool> AuthInterceptor::sharedRefresh(QString refreshToken, RefreshCause cause) {
    return m_refresh.run([this, refreshToken, cause] { return refresh(refreshToken, cause); });
}

QCoro::Task<bool> AuthInterceptor::refresh(QString refreshToken, RefreshCause cause) {
    const auto session = m_session;
    const auto transport = m_transport;
    const BreadcrumbSink breadcrumbs = m_breadcrumbs;
    const QString baseUrl = m_baseUrl();
    // Held until this renewal has stored its pair, so another process renews only after reading it.
    RefreshLease lease;
    std::optional<StoredTokenPair> stored;
    try {
        lease = co_await session->holdRefreshLease();
        stored = co_await session->storedTokens();
    } catch (const std::exception& error) {
        logError(QStringLiteral("[AuthInterceptor]"), QStringLiteral("Reading the stored session failed"), error);
    }
    if (stored && isRenewedPair(stored->accessToken, stored->refreshToken, session->accessToken(), refreshToken)) {
        // The token this process holds is spent: sending it would end the session of every window.
        logLine(QStringLiteral("[AuthInterceptor] took the token pair another window renewed"));
        session->adoptTokens(stored->accessToken, stored->refreshToken);
        co_return true;
    }
    if (lease.heldElsewhere) {
        // Another window is renewing still: its renewal may spend the token this one holds. Failing for now (no
        // sign-out) lets a later request find the pair that renewal stores.
        logLine(QStringLiteral("[AuthInterceptor] another window is still renewing the session; not renewing here"));
        co_return false;
    }
    HttpRequest call;
    call.method = QStringLiteral("POST");
    call.path = QStringLiteral("/auth/refresh");
    call.baseUrl = baseUrl;
    call.headers.set(QStringLiteral("User-Agent"), korvellaUserAgent());
    call.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    call.data = Json{{"refresh_token", refreshToken.toStdString()}};
    call.connectTimeout = refreshTimeout;
    call.receiveTimeout = refreshTimeout;
    try {
        HttpResponse response = co_await sendChecked(*transport, std::move(call));
        if (response.statusCode != 200) {
            if (cause == RefreshCause::after401) {
                session->startSignOut();
            }
            co_return false;
        }
        const auto access = textMember(response.data, "access_token");
        const auto renewed = textMember(response.data, "refresh_token");
        if (!access || !renewed) {
            throw std::runtime_error("refresh answer without both tokens");
        }
        co_await session->updateTokens(*access, *renewed);
        co_return true;
    } catch (const TransportFailure& failure) {
        if (cause == RefreshCause::after401) {
            // Only a refusal of the refresh token signs out; a 5xx or a network failure does not.
            const auto status = failure.statusCode();
            if (status && (*status == 400 || *status == 401 || *status == 403)) {
                session->startSignOut();
            }
        } else {
            breadcrumbs(QStringLiteral("auth"), QStringLiteral("warning"),
                        QStringLiteral("proactive token refresh failed: ") + errorTypeName(failure));
        }
    } catch (const std::exception& error) {
        if (cause == RefreshCause::after401) {
            logError(QStringLiteral("[AuthInterceptor]"), QStringLiteral("Token refresh after 401 failed"), error);
        } else {
            breadcrumbs(QStringLiteral("auth"), QStringLiteral("warning"),
                        QStringLiteral("proactive token refresh failed: ") + errorTypeName(error));
        }
    }
    co_return false;
}

QCoro::Task<ErrorStep> AuthInterceptor::onError(TransportFailure failure) {
    if (failure.statusCode() != 401) {
        co_return ErrorStep::next(std::move(failure));
    }
    const auto session = m_session;
    const auto transport = m_transport;
    const auto refreshToken = session->refreshToken();
    if (!refreshToken) {
        session->startSignOut();
        co_return ErrorStep::next(std::move(failure));
    }
    // Sent with a token that has been renewed since (its 401 came back after the refresh ended):
    // repeat it with the current one instead of spending the new refresh token on a second refresh.
    const auto sentWith = failure.request().headers.value(authorizationHeader());
    const auto current = session->accessToken();
    bool renewed = false;
    if (!m_refresh.inFlight() && sentWith && current && *sentWith != QStringLiteral("Bearer ") + *current) {
        renewed = true;
    } else {
        renewed = co_await sharedRefresh(*refreshToken, RefreshCause::after401);
    }
    const auto token = session->accessToken();
    if (!renewed || !token) {
        co_return ErrorStep::next(std::move(failure));
    }
    HttpRequest again = failure.request();
    again.headers.set(authorizationHeader(), QStringLiteral("Bearer ") + *token);
    try {
        HttpResponse response = co_await sendChecked(*transport, std::move(again));
        co_return ErrorStep::resolve(std::move(response));
    } catch (TransportFailure& repeatFailure) {
        logError(QStringLiteral("[AuthInterceptor]"), QStringLiteral("Retry with refreshed token failed"),
                 repeatFailure);
        // The caller learns what really happened to its request, not the stale 401.
        co_return ErrorStep::next(std::move(repeatFailure));
    }
}

} // namespace korvella
