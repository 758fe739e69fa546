#include "features/statistics/stats_number_forms.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace korvella {
namespace {

// The exact decimal expansion of a double's magnitude (glibc prints every digit), rounded half away from zero to
// `decimals` places on those digits, so 0.15 (stored as 0.1499…) stays 0.1 and 2.25 becomes 2.3.
std::string roundedMagnitude(double magnitude, int decimals) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals + 40, magnitude);
    std::string digits(buffer);
    const std::size_t point = digits.find('.');
    const bool up = digits[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
    digits.resize(decimals > 0 ? point + 1 + static_cast<std::size_t>(decimals) : point);
    if (up) {
        std::size_t i = digits.size();
        while (true) {
            if (i == 0) {
                digits.insert(digits.begin(), '1');
                break;
            }
            --i;
            if (digits[i] == '.')
                continue;
            if (digits[i] == '9') {
                digits[i] = '0';
                continue;
            }
            ++digits[i];
            break;
        }
    }
    return digits;
}

} // namespace

QString statsNumberText(double value, StatsNumberForm form) {
    if (!std::isfinite(value)) // a rate over nothing
        value = 0.0;
    const double scaled = form == StatsNumberForm::percent ? value * 100.0 : value;
    const int decimals = form == StatsNumberForm::oneDecimal ? 1 : 0;
    std::string text = roundedMagnitude(std::fabs(scaled), decimals);
    if (std::signbit(scaled) && text.find_first_not_of("0.") != std::string::npos)
        text.insert(text.begin(), '-');
    if (form == StatsNumberForm::percent)
        text += '%';
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace korvella
