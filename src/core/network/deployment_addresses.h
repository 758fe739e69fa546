#pragma once

#include <QString>

namespace korvella {

// The address of the Korvella MCP endpoint that outside assistants connect to: a build setting
// (KORVELLA_MCP_URL), the default server's "/mcp" unless set.
QString mcpEndpointUrl();

} // namespace korvella
