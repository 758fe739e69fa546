#pragma once

#include <QString>

namespace korvella {

// How a statistics figure is written.
enum class StatsNumberForm {
    whole,      // plain decimal without separators: "1250"
    oneDecimal, // exactly one decimal: "1.9", "3.0"
    percent,    // 100 × a fraction, whole, then "%": 0.755 -> "76%"
};

// The one writer of statistics figures. Every form rounds half away from zero on the value as given (2.25 ->
// "2.3", -2.5 -> "-3"); a result that rounds to zero never carries a minus sign. Texts around the figure are the
// caller's and are never pluralised ("1 tasks").
QString statsNumberText(double value, StatsNumberForm form);

} // namespace korvella
