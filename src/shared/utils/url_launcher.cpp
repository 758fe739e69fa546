#include "shared/utils/url_launcher.h"

#include "core/log/log.h"

#include <QDesktopServices>

#include <stdexcept>

namespace korvella {

namespace {

bool isTelephoneNumber(const QString& number) {
    bool digit = false;
    for (const QChar c : number) {
        if (c.isDigit() && c.unicode() < 0x80)
            digit = true;
        else if (!QStringLiteral("+-(). ").contains(c))
            return false;
    }
    return digit;
}

QString launchRefusalReason(const QUrl& url) {
    if (!url.isValid() || url.isRelative())
        return QStringLiteral("not an absolute address");
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.host().isEmpty() ? QStringLiteral("an address without a host") : QString();
    if (scheme == QLatin1String("mailto"))
        return url.path().isEmpty() ? QStringLiteral("a mail link without an address") : QString();
    if (scheme == QLatin1String("tel"))
        return isTelephoneNumber(url.path()) ? QString() : QStringLiteral("a telephone link without a number");
    return QStringLiteral("refused scheme \"%1\"").arg(scheme.left(32));
}

} // namespace

bool isLaunchableUrl(const QUrl& url) {
    return launchRefusalReason(url).isEmpty();
}

void checkOwnUrl(const QUrl& url) {
    const QString reason = launchRefusalReason(url);
    if (!reason.isEmpty())
        throw std::invalid_argument(reason.toStdString());
}

bool launchLinkTarget(const QString& target, const UrlLauncher& launcher) {
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    const QString reason = launchRefusalReason(url);
    if (!reason.isEmpty()) {
        logLine(QStringLiteral("[UrlLauncher] refused a link: ") + reason);
        return false;
    }
    try {
        return launcher ? launcher(url) : launchOwnUrl(url);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[UrlLauncher] could not open a link: ") + QString::fromUtf8(error.what()));
        return false;
    }
}

bool launchOwnUrl(const QUrl& url) {
    checkOwnUrl(url);
    return QDesktopServices::openUrl(url);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<UrlLauncher> urlLauncherProvider =
    Provider<UrlLauncher>([](Ref&) { return UrlLauncher(&launchOwnUrl); });

} // namespace korvella
