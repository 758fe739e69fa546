#include "core/network/deployment_addresses.h"

// Compiled on its own with the build setting, so a change of it rebuilds this file only.
#ifndef KORVELLA_MCP_URL
#define KORVELLA_MCP_URL "https://api.korvella.app/mcp"
#endif

namespace korvella {

QString mcpEndpointUrl() {
    return QStringLiteral(KORVELLA_MCP_URL);
}

} // namespace korvella
