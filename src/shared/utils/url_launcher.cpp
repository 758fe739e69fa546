#include "shared/utils/url_launcher.h"

#include <QDesktopServices>

#include <stdexcept>

namespace korvella {

void checkOwnUrl(const QUrl& url) {
    if (!url.isValid() || url.isRelative())
        throw std::invalid_argument("not an absolute address");
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (url.host().isEmpty())
            throw std::invalid_argument("an address without a host");
        return;
    }
    if (scheme == QLatin1String("mailto")) {
        if (url.path().isEmpty())
            throw std::invalid_argument("a mail link without an address");
        return;
    }
    throw std::invalid_argument(QStringLiteral("refused scheme \"%1\"").arg(scheme.left(32)).toStdString());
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
