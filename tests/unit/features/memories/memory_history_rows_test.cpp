/*
 * Checks how a list of memories becomes timeline rows, with month dividers between entries and
 * marks on the first and last row. Rows are turned into short strings, so a case can state a whole
 * timeline as a list of texts and a mismatch prints readably. The texts of dividers and entry
 * dates are checked separately at the end.
 */
#include "features/memories/memory_history_rows.h"
#include "support/memory_screens_rig.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// A row as text: "divider 3/2026 first", "entry a last".
QStringList timelineText(const QList<HistoryTimelineRow>& rows) {
    // The memory is dereferenced only for rows that are not dividers. A row that is both first and
    // last would read "first last", in that order.
    QStringList text;
    for (const HistoryTimelineRow& row : rows) {
        QString line = row.kind == HistoryTimelineRow::Kind::monthDivider
                           ? QStringLiteral("divider %1/%2").arg(row.month).arg(row.year)
                           : QStringLiteral("entry ") + row.memory->id();
        if (row.first)
            line += QStringLiteral(" first");
        if (row.last)
            line += QStringLiteral(" last");
        text << line;
    }
    return text;
}

// The name becomes part of the test's name, so it must be unique and consist of letters, digits or
// underscores.
struct TimelineCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> memories; // id, localDate
    QStringList rows;
};

class HistoryTimeline : public ::testing::TestWithParam<TimelineCase> {};

// The items are passed in the order given and are not sorted, because a divider depends on the
// memory just before.
TEST_P(HistoryTimeline, OpensAMonthForEveryRunOfItsMemories) {
    QList<Memory> items;
    for (const auto& [id, date] : GetParam().memories)
        items << test::screenMemory(QString::fromLatin1(id), QString::fromLatin1(date));
    EXPECT_EQ(timelineText(historyTimelineRows(items)), GetParam().rows);
}

// A month is compared with that of the previous memory, not with all months seen: March, February,
// March gives three dividers. The first mark goes to whatever row opens the timeline, normally a
// divider, but to the entry itself when its date is unreadable, as with "soon". An empty list
// gives no rows at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryTimeline,
    ::testing::Values(TimelineCase{"None", {}, {}},
                      TimelineCase{"OneMemory", {{"a", "2026-03-05"}}, {"divider 3/2026 first", "entry a last"}},
                      TimelineCase{"AMonthThatComesBackGetsASecondDivider",
                                   {{"a", "2026-03-20"}, {"b", "2026-03-02"}, {"c", "2026-02-14"}, {"d", "2026-03-01"}},
                                   {"divider 3/2026 first", "entry a", "entry b", "divider 2/2026", "entry c",
                                    "divider 3/2026", "entry d last"}},
                      TimelineCase{"TheSameMonthOfAnotherYearIsAnotherMonth",
                                   {{"a", "2026-03-05"}, {"b", "2025-03-05"}},
                                   {"divider 3/2026 first", "entry a", "divider 3/2025", "entry b last"}},
                      // The key is the first seven characters: a date that does not parse still names its month, so the
                      // next memory of that month opens none either.
                      TimelineCase{"AnUnreadableDateOpensNoDividerOfItsOwn",
                                   {{"a", "2026-03-05"}, {"b", "2026-02-30"}, {"c", "2026-02-10"}},
                                   {"divider 3/2026 first", "entry a", "entry b", "entry c last"}},
                      TimelineCase{"AnUnreadableFirstDateMakesTheEntryFirst",
                                   {{"a", "soon"}, {"b", "2026-01-09"}},
                                   {"entry a first", "divider 1/2026", "entry b last"}},
                      TimelineCase{"AShortTextIsItsOwnKey",
                                   {{"a", "2026"}, {"b", "2026"}, {"c", "2026-01-01"}},
                                   {"entry a first", "entry b", "divider 1/2026", "entry c last"}}),
    [](const ::testing::TestParamInfo<TimelineCase>& info) { return std::string(info.param.name); });

// A month outside 1 to 12 has no name, so its number is shown instead: 13 and 2026 give "13 2026".
TEST(HistoryTimelineTexts, DividerAndDateRows) {
    EXPECT_EQ(historyMonthDividerText(3, 2026), QStringLiteral("MARCH 2026"));
    EXPECT_EQ(historyMonthDividerText(13, 2026), QStringLiteral("13 2026"));
    EXPECT_EQ(historyEntryDateText(QStringLiteral("2026-02-30")), QStringLiteral("2026-02-30"))
        << "a date that does not parse shows as sent";
}

} // namespace
} // namespace korvella
