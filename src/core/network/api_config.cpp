#include "core/network/api_config.h"

#include "core/log/log.h"

#include <QUrl>

namespace korvella {

QString ApiConfig::defaultBaseUrl() {
#ifdef KORVELLA_DEFAULT_SERVER_URL
    return QStringLiteral(KORVELLA_DEFAULT_SERVER_URL);
#else
    return QStringLiteral("https://api.korvella.app");
#endif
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
    const bool local =
        host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
    if (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && local)) {
        return candidate;
    }
    return std::nullopt;
}

QString ApiConfig::baseUrlFromStored(const std::optional<QString>& stored) {
    if (!stored || stored->isEmpty()) {
        return defaultBaseUrl();
    }
    const auto allowed = normalizedServerUrl(*stored);
    if (!allowed) {
        logLine(QStringLiteral("[ApiConfig] Ignoring stored server_url: not https (http only for localhost)"));
        return defaultBaseUrl();
    }
    return *allowed;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<ApiBaseUrlNotifier> apiBaseUrlProvider =
    NotifierProvider<ApiBaseUrlNotifier>(ProviderOptions{.name = "apiBaseUrlProvider"});

} // namespace korvella
