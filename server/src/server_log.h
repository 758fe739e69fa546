#pragma once

#include <string>

namespace korvella::server {

// One timestamped line on standard error. Never given tokens, passwords or bodies.
void logLine(const std::string& text);

} // namespace korvella::server
