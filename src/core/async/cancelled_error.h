#pragma once

#include <stdexcept>
#include <string>

namespace korvella {

// Thrown into a suspended coroutine whose owner went away or cancelled it, so
// the coroutine unwinds instead of waiting forever. Not a failure to report.
class CancelledError : public std::runtime_error {
public:
    CancelledError()
        : std::runtime_error("cancelled") {}
    explicit CancelledError(const char* reason)
        : std::runtime_error(reason) {}
    explicit CancelledError(const std::string& reason)
        : std::runtime_error(reason) {}
};

} // namespace korvella
