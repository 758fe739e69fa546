/*
 * Checks in tables how a local date, or a separate month and day, becomes a label and a key. Input
 * that names no real day gets no key, and its label shows the input's own text or numbers.
 */
#include "features/memories/memory_texts.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(MemoryTexts, HideDateLabelOfALocalDate) {
    struct Case {
        const char* localDate;
        const char* label;
    };
    // 2025-02-29 is well formed but not a day of that year, so it comes back unchanged, unlike
    // 2024-02-29. 2025-3-5 comes back too, as its parts are not padded.
    const Case cases[] = {
        {"2025-03-05", "March 5"},
        {"2024-02-29", "February 29"},
        {"2025-12-31", "December 31"},
        {"2025-02-29", "2025-02-29"},
        {"2025-13-01", "2025-13-01"},
        {"2025-3-5", "2025-3-5"},
        {"", ""},
        {"yesterday", "yesterday"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hideDateLabel(QString::fromLatin1(c.localDate)), QString::fromLatin1(c.label)) << c.localDate;
}

TEST(MemoryTexts, HiddenDatesKeyAndLabelStayInsideTheMonthTable) {
    struct Case {
        qint64 month;
        qint64 day;
        std::optional<QString> key;
        const char* label;
    };
    // Keys use the leap year 2000, so February 29 has one. A valid month keeps its name beside a
    // bad day, as in "March 32"; a bad month leaves two numbers.
    const Case cases[] = {
        {3, 5, QStringLiteral("2000-03-05"), "March 5"},
        {2, 29, QStringLiteral("2000-02-29"), "February 29"},
        {12, 31, QStringLiteral("2000-12-31"), "December 31"},
        {13, 5, std::nullopt, "13 5"},
        {0, 5, std::nullopt, "0 5"},
        {-1, 5, std::nullopt, "-1 5"},
        {3, 0, std::nullopt, "March 0"},
        {3, 32, std::nullopt, "March 32"},
    };
    for (const auto& c : cases) {
        const HiddenDate date({.month = c.month, .day = c.day});
        EXPECT_EQ(hiddenDateKey(date), c.key) << c.month << "/" << c.day;
        EXPECT_EQ(hiddenDateLabel(date), QString::fromLatin1(c.label)) << c.month << "/" << c.day;
    }
    EXPECT_EQ(memoryMonthName(1), QStringLiteral("January"));
    EXPECT_TRUE(memoryMonthName(13).isEmpty());
}

} // namespace
} // namespace korvella
