/*
 * Checks the text a number gets in each of three forms: whole, one decimal and percent. One table
 * carries all the rules: an exact half rounds away from zero, a result that rounds to zero has no
 * minus sign, and NaN or infinity reads as zero in the form asked for.
 */
#include "features/statistics/stats_number_forms.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <limits>

namespace korvella {
namespace {

TEST(StatsNumberForms, WholeOneDecimalAndPercentRoundHalfAwayFromZero) {
    using F = StatsNumberForm;
    // Percent multiplies by 100 before it rounds, so 0.755 becomes 75.5 and reads 76%. It has no
    // upper cap: 1.5 reads 150%.
    const struct {
        double value;
        F form;
        const char* text;
    } cases[] = {
        {0, F::whole, "0"},
        {1250, F::whole, "1250"}, // no separators
        {1234567, F::whole, "1234567"},
        {2.5, F::whole, "3"},
        {-2.5, F::whole, "-3"},
        {-0.4, F::whole, "0"}, // never "-0"
        {1.9375, F::oneDecimal, "1.9"},
        {3, F::oneDecimal, "3.0"},
        {2.25, F::oneDecimal, "2.3"},   // an exact half goes up
        {-2.25, F::oneDecimal, "-2.3"}, // and away from zero below it
        {0.15, F::oneDecimal, "0.1"},   // stored as 0.1499…, not a half
        {9.96, F::oneDecimal, "10.0"},
        {-0.04, F::oneDecimal, "0.0"},
        {0, F::percent, "0%"},
        {0.755, F::percent, "76%"},
        {0.125, F::percent, "13%"}, // 12.5 exactly
        {0.6, F::percent, "60%"},
        {1, F::percent, "100%"},
        {1.5, F::percent, "150%"},
        {0.004, F::percent, "0%"},
        {0.005, F::percent, "1%"},
        {std::numeric_limits<double>::quiet_NaN(), F::percent, "0%"},
        {std::numeric_limits<double>::infinity(), F::oneDecimal, "0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statsNumberText(c.value, c.form), QString::fromLatin1(c.text))
            << c.value << " form " << static_cast<int>(c.form);
}

} // namespace
} // namespace korvella
