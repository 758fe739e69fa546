#include "core/network/api_config.h"

#include "core/log/log.h"

#include <QUrl>

#include <mutex>

namespace korvella {

namespace {
std::mutex& urlMutex() {
    static std::mutex mutex;
    return mutex;
}
QString& currentUrl() {
    static QString url = ApiConfig::defaultBaseUrl();
    return url;
}
} // namespace

QString ApiConfig::defaultBaseUrl() {
#ifdef KORVELLA_DEFAULT_SERVER_URL
    return QStringLiteral(KORVELLA_DEFAULT_SERVER_URL);
#else
    return QStringLiteral("https://api.korvella.app");
#endif
}

QString ApiConfig::baseUrl() {
    std::lock_guard lock(urlMutex());
    return currentUrl();
}

std::optional<QString> ApiConfig::normalizedServerUrl(const QString& text) {
    QString candidate = text;
    if (candidate.endsWith(QLatin1Char('/'))) {
        candidate.chop(1);
    }
    const QUrl url(candidate, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    const bool local = host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
    if (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && local)) {
        return candidate;
    }
    return std::nullopt;
}

void ApiConfig::applyStoredServerUrl(const std::optional<QString>& stored) {
    if (!stored || stored->isEmpty()) {
        return;
    }
    const auto allowed = normalizedServerUrl(*stored);
    if (!allowed) {
        logLine(QStringLiteral("[ApiConfig] Ignoring stored server_url: not https (http only for localhost)"));
        return;
    }
    std::lock_guard lock(urlMutex());
    currentUrl() = *allowed;
}

QString ApiConfig::setBaseUrl(const QString& text) {
    const auto allowed = normalizedServerUrl(text);
    if (!allowed) {
        throw InvalidServerUrl();
    }
    std::lock_guard lock(urlMutex());
    currentUrl() = *allowed;
    return *allowed;
}

void ApiConfig::resetBaseUrl() {
    std::lock_guard lock(urlMutex());
    currentUrl() = defaultBaseUrl();
}

} // namespace korvella
