/*
 * Checks the texts and icons of a memory card, mostly through tables that pair a memory's fields
 * with the exact expected string. The visible label and the spoken summary both depend on the tier
 * and the optional year and month counts, so the rows concentrate on missing counts, singular
 * against plural, and dates that do not parse.
 */
#include "features/memories/memory_card_texts.h"
#include "support/memory_fixtures.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(MemoryCardTexts, TierLabels) {
    struct Case {
        MemoryTier tier;
        std::optional<qint64> yearsAgo;
        std::optional<qint64> monthsAgo;
        const char* label;
    };
    // A missing year count drops the suffix for onThisDay but counts as 1 for the other two year
    // tiers. Even then it reads "1 YEAR AGO", because "LAST YEAR" needs an explicit 1. The
    // monthsAgo tier falls back to 6, ignores yearsAgo and has no singular form, hence "1 MONTHS
    // AGO".
    const Case cases[] = {
        {MemoryTier::onThisDay, std::nullopt, std::nullopt, "ON THIS DAY"},
        {MemoryTier::onThisDay, 1, std::nullopt, "ON THIS DAY · 1 YEAR AGO"},
        {MemoryTier::onThisDay, 3, std::nullopt, "ON THIS DAY · 3 YEARS AGO"},
        {MemoryTier::aroundThisTime, 1, std::nullopt, "AROUND THIS TIME LAST YEAR"},
        {MemoryTier::aroundThisTime, 2, std::nullopt, "AROUND THIS TIME · 2 YEARS AGO"},
        {MemoryTier::aroundThisTime, std::nullopt, std::nullopt, "AROUND THIS TIME · 1 YEAR AGO"},
        {MemoryTier::thisWeek, 1, std::nullopt, "THIS WEEK LAST YEAR"},
        {MemoryTier::thisWeek, 4, std::nullopt, "THIS WEEK · 4 YEARS AGO"},
        {MemoryTier::thisWeek, std::nullopt, std::nullopt, "THIS WEEK · 1 YEAR AGO"},
        {MemoryTier::monthsAgo, std::nullopt, std::nullopt, "6 MONTHS AGO"},
        {MemoryTier::monthsAgo, std::nullopt, 1, "1 MONTHS AGO"},
        {MemoryTier::monthsAgo, 2, 9, "9 MONTHS AGO"},
    };
    for (const Case& c : cases) {
        const Memory memory =
            test::sampleMemory(QStringLiteral("m"), c.tier, c.yearsAgo).copyWith({.monthsAgo = c.monthsAgo});
        // The labels contain a middle dot, which is not ASCII, so the expected text is read as
        // UTF-8.
        EXPECT_EQ(memoryTierLabel(memory), QString::fromUtf8(c.label)) << c.label;
    }
    // Zero takes the plural.
    EXPECT_EQ(yearsAgoLabel(0), QStringLiteral("0 YEARS AGO"));
}

TEST(MemoryCardTexts, SpokenSummaryNamesTheDateOnlyWhenItParses) {
    struct Case {
        const char* localDate;
        MemoryTier tier;
        std::optional<qint64> yearsAgo;
        const char* spoken;
    };
    // Where the label has a dot between spaces, the spoken text has a comma that keeps the space
    // before it. 2025 is not a leap year, so 2025-02-29 does not parse, and the date is left out
    // just as it is for an empty string.
    const Case cases[] = {
        {"2025-03-05", MemoryTier::onThisDay, 2,
         "Looking Back, Wed, Mar 5, 2025: on this day , 2 years ago. A year of morning pages"},
        {"2026-03-09", MemoryTier::aroundThisTime, 1,
         "Looking Back, Mon, Mar 9, 2026: around this time last year. A year of morning pages"},
        {"2026-03-15", MemoryTier::thisWeek, std::nullopt,
         "Looking Back, Sun, Mar 15, 2026: this week , 1 year ago. A year of morning pages"},
        {"2025-02-29", MemoryTier::monthsAgo, std::nullopt, "Looking Back: 6 months ago. A year of morning pages"},
        {"", MemoryTier::onThisDay, std::nullopt, "Looking Back: on this day. A year of morning pages"},
    };
    for (const Case& c : cases) {
        const Memory memory = test::sampleMemory(QStringLiteral("m"), c.tier, c.yearsAgo)
                                  .copyWith({.localDate = QString::fromLatin1(c.localDate)});
        EXPECT_EQ(memorySpokenSummary(memory), QString::fromUtf8(c.spoken)) << c.localDate;
        EXPECT_FALSE(memorySpokenSummary(memory).contains(memory.body())) << "the body is not read out";
    }
}

TEST(MemoryCardTexts, WeekdaysKindsAndReasons) {
    // Weekdays run from 1 for Monday to 7 for Sunday; the numbers just outside, 0 and 8, give an
    // empty string.
    EXPECT_EQ(memoryWeekdayAbbreviation(1), QStringLiteral("Mon"));
    EXPECT_EQ(memoryWeekdayAbbreviation(7), QStringLiteral("Sun"));
    EXPECT_EQ(memoryWeekdayAbbreviation(0), QString());
    EXPECT_EQ(memoryWeekdayAbbreviation(8), QString());

    EXPECT_EQ(memoryKindIcon(QStringLiteral("note")), char32_t(62000));
    EXPECT_EQ(memoryKindIcon(QStringLiteral("task")), char32_t(57690));
    EXPECT_EQ(memoryKindIcon(QStringLiteral("goal")), char32_t(61563));
    EXPECT_EQ(memoryKindIcon(QStringLiteral("habit")), char32_t(63471));
    EXPECT_TRUE(memoryKindIconMirrored(QStringLiteral("note")));
    EXPECT_FALSE(memoryKindIconMirrored(QStringLiteral("task")));

    // Collected in the order of the list, so the comparison fixes the order of the reasons as well
    // as their wording.
    QStringList labels;
    for (MemoryFeedbackReason reason : memoryFeedbackReasonsInOrder())
        labels << memoryFeedbackReasonLabel(reason);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Too repetitive"), QStringLiteral("Not meaningful to me"),
                                   QStringLiteral("Don't show this topic")}));
}

} // namespace
} // namespace korvella
