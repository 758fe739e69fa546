#pragma once

#include <cstdint>
#include <string>

namespace korvella {

// Appends a real in the shortest decimal form that reads back to the same value: a point and a
// digit when whole (1.0), exponent form from 1e21 up and below 1e-6 (1e+21, 1e-7), and
// NaN / Infinity / -Infinity for the values that have no number form.
void appendReal(std::string& out, double value);
std::string realText(double value);

void appendInteger(std::string& out, std::int64_t value);

} // namespace korvella
