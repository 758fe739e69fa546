/*
 * Turns numbers into text without the locale: std::to_chars supplies the shortest digits, and
 * appendReal() only decides where the point, the zeros and the exponent go.
 */
#include "core/json/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace korvella {

void appendReal(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    // True for -0.0 as well, so the sign has to be read from the sign bit.
    if (value == 0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    // Shortest round-trip digits, then laid out by the decimal exponent.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = sci.find('e');
    std::string digits;
    bool negative = false;
    for (std::size_t i = 0; i < e; ++i) {
        if (sci[i] == '-')
            negative = true;
        else if (sci[i] != '.')
            digits += sci[i];
    }
    // The buffer is not NUL-terminated: read the exponent from the view.
    std::size_t at = e + 1;
    const bool negativeExponent = sci[at] == '-';
    // The sign is skipped by hand because std::from_chars does not accept a leading plus.
    if (sci[at] == '-' || sci[at] == '+')
        ++at;
    int exponent = 0;
    std::from_chars(sci.data() + at, sci.data() + sci.size(), exponent);
    if (negativeExponent)
        exponent = -exponent;
    if (negative)
        out += '-';
    const double magnitude = std::fabs(value);
    // Here the point stays after the first digit, and to_string drops the exponent's padding:
    // 1.5e-07 becomes 1.5e-7.
    if (magnitude >= 1e21 || magnitude < 1e-6) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        out += std::to_string(std::abs(exponent));
        return;
    }
    const int pointAt = exponent + 1; // digits before the point
    // For 0.00015 the digits are 15 and the exponent is -4, so pointAt is -3 and three zeros
    // follow the point.
    if (pointAt <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-pointAt), '0');
        out += digits;
    } else if (static_cast<std::size_t>(pointAt) >= digits.size()) {
        out += digits;
        // 1500 has digits 15 and pointAt 4, so two zeros are added before the final .0 that marks
        // it as a real.
        out.append(static_cast<std::size_t>(pointAt) - digits.size(), '0');
        out += ".0";
    } else {
        out.append(digits, 0, static_cast<std::size_t>(pointAt));
        out += '.';
        out.append(digits, static_cast<std::size_t>(pointAt));
    }
}

std::string realText(double value) {
    std::string out;
    appendReal(out, value);
    return out;
}

void appendInteger(std::string& out, std::int64_t value) {
    // The longest int64 text, the minimum value, takes 20 characters.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

} // namespace korvella
