#pragma once

#include <QString>

namespace korvella {

// The address of the Korvella MCP endpoint that outside assistants connect to: a build setting
// (KORVELLA_MCP_URL), the default server's "/mcp" unless set.
QString mcpEndpointUrl();

// The Korvella web site without a trailing slash: a build setting (KORVELLA_SITE_URL).
QString siteUrl();
// The site's privacy and terms pages.
QString privacyPolicyUrl();
QString termsOfServiceUrl();

// The support mailbox (KORVELLA_SUPPORT_EMAIL) and the "mailto:" link to it.
QString supportEmailAddress();
QString supportMailtoUrl();

} // namespace korvella
