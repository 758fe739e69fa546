#include "shared/utils/external_link.h"

#include "core/log/log.h"

#include <QDesktopServices>

namespace korvella {

bool isOpenableExternalLink(const QUrl& url) {
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return !url.host().isEmpty();
}

bool openExternalLink(const QString& link, const ExternalLinkOpener& opener) {
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!isOpenableExternalLink(url)) {
        const QString scheme = url.isValid() ? url.scheme() : QString();
        logLine(QStringLiteral("openExternalLink: refused a link with scheme \"%1\"").arg(scheme.left(32)));
        return false;
    }
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

} // namespace korvella
