#include "core/network/deployment_addresses.h"

// Compiled on its own with the build settings, so a change of them rebuilds this file only.
#ifndef KORVELLA_MCP_URL
#define KORVELLA_MCP_URL "https://api.korvella.app/mcp"
#endif
#ifndef KORVELLA_SITE_URL
#define KORVELLA_SITE_URL "https://korvella.app"
#endif
#ifndef KORVELLA_SUPPORT_EMAIL
#define KORVELLA_SUPPORT_EMAIL "support@korvella.app"
#endif

namespace korvella {

QString mcpEndpointUrl() {
    return QStringLiteral(KORVELLA_MCP_URL);
}

QString siteUrl() {
    QString site = QStringLiteral(KORVELLA_SITE_URL);
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

QString privacyPolicyUrl() {
    return siteUrl() + QStringLiteral("/privacy.html");
}

QString termsOfServiceUrl() {
    return siteUrl() + QStringLiteral("/terms.html");
}

QString supportEmailAddress() {
    return QStringLiteral(KORVELLA_SUPPORT_EMAIL);
}

QString supportMailtoUrl() {
    return QStringLiteral("mailto:") + supportEmailAddress();
}

} // namespace korvella
