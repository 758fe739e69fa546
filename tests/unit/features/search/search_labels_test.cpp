/*
 * Checks the text, icons and colours of search results, all computed from plain values with a
 * fixed clock. Label lookups take the kind as a string and fall back to general words for a kind
 * they do not know. The detail line is optional: a result with nothing to show yields no line at
 * all, and callers must test for that before reading its parts.
 */
#include "core/time/clock.h"
#include "data/models/search_result.h"
#include "features/search/search_labels.h"
#include "features/tasks/due_labels.h"
#include "shared/utils/entity_kinds.h"
#include "support/machine_zone.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(SearchKindLabels, EachKindHasItsPluralSingularAndShortLabelAndOtherWordsFallBack) {
    const struct {
        const char* kind;
        const char* plural;
        const char* singular;
        const char* shortLabel;
    } cases[] = {
        {"task", "Tasks", "Task", "Task"},
        {"person", "People", "Person", "Person"},
        {"organization", "Organizations", "Organization", "Org"},
        {"habit", "Habits", "Habit", "Habit"},
        {"tag", "Tags", "Tag", "Tag"},
        {"widget", "Other", "Link", "Link"},
        {"Task", "Other", "Link", "Link"}, // the kind word is compared exactly
    };
    for (const auto& c : cases) {
        const QString kind = QString::fromLatin1(c.kind);
        EXPECT_EQ(entityTypePluralLabel(kind), QString::fromLatin1(c.plural)) << c.kind;
        EXPECT_EQ(entityTypeLabel(kind), QString::fromLatin1(c.singular)) << c.kind;
        EXPECT_EQ(entityTypeShortLabel(kind), QString::fromLatin1(c.shortLabel)) << c.kind;
    }
    // Completion changes a task's icon, so the record carries a completion date; the kind without
    // an entry still has to get an icon.
    const SearchResult done({.id = "t", .entityType = "task", .name = "x", .completedAt = DateTime::utc(2026, 3, 1)});
    EXPECT_EQ(searchResultIcon(done), char32_t(0xF635));
    EXPECT_EQ(searchResultIcon(SearchResult({.id = "w", .entityType = "widget", .name = "x"})), char32_t(0xF85A));
}

TEST(SearchMetaLines, ATaskShowsDuePriorityAndDoneWhileOtherKindsAndBareTasksShowNone) {
    const ManualClock clock(DateTime::utc(2026, 3, 9, 12));
    const QColor muted(0x60, 0x60, 0x60);
    // The rows separate "no line" from "a line with one part missing". A priority of "none" counts
    // as no priority, and an unknown word is still shown, capitalised but without a dot. The note
    // shows that due date and priority are ignored for other kinds.
    const struct {
        const char* name;
        const char* kind;
        std::optional<DateTime> due;
        std::optional<QString> priority;
        bool done;
        bool shown;
        const char* word; // the priority word, "" for none
        bool dot;
    } cases[] = {
        {"bare task", "task", std::nullopt, std::nullopt, false, false, "", false},
        {"priority none", "task", std::nullopt, QStringLiteral("none"), false, false, "", false},
        {"a note with a due date", "note", DateTime::utc(2026, 3, 9), QStringLiteral("high"), false, false, "", false},
        {"high", "task", std::nullopt, QStringLiteral("high"), false, true, "High", true},
        {"an unknown word", "task", std::nullopt, QStringLiteral("urgent"), false, true, "Urgent", false},
        {"done only", "task", std::nullopt, std::nullopt, true, true, "", false},
        {"due", "task", DateTime::utc(2026, 3, 9), QStringLiteral("none"), false, true, "", false},
    };
    for (const auto& c : cases) {
        SearchResult::Fields f;
        f.id = QStringLiteral("r");
        f.entityType = QString::fromLatin1(c.kind);
        f.name = QStringLiteral("x");
        f.dueDate = c.due;
        f.priority = c.priority;
        if (c.done)
            f.completedAt = DateTime::utc(2026, 3, 8);
        const auto line = searchResultMetaLine(SearchResult(std::move(f)), muted, clock, test::machineZone());
        ASSERT_EQ(line.has_value(), c.shown) << c.name;
        // Rows that expect no line end here, because the checks below read through the optional.
        if (!line)
            continue;
        EXPECT_EQ(line->done, c.done) << c.name;
        EXPECT_EQ(line->due.has_value(), c.due.has_value()) << c.name;
        EXPECT_EQ(line->priority ? line->priority->word : QString(), QString::fromLatin1(c.word)) << c.name;
        EXPECT_EQ(line->priority && line->priority->dot, c.dot) << c.name;
    }
}

TEST(SearchMetaLines, AnOverdueOpenTaskIsRedAndACompletedOneIsMuted) {
    const ManualClock clock(DateTime::utc(2026, 3, 9, 12));
    const QColor muted(0x60, 0x60, 0x60);
    // Eight days before the clock's date, so it is overdue for as long as it stays open.
    const SearchResult open({.id = "a", .entityType = "task", .name = "x", .dueDate = DateTime::utc(2026, 3, 1)});
    const auto late = searchResultMetaLine(open, muted, clock, test::machineZone());
    ASSERT_TRUE(late && late->due);
    EXPECT_EQ(*late->due, QStringLiteral("Overdue"));
    EXPECT_EQ(late->dueColor, kOverdueRed);
    // Same task and same past due date, with only a completion date added, so the changed colour
    // can come from nothing else.
    const auto closed = searchResultMetaLine(open.copyWith({.completedAt = DateTime::utc(2026, 3, 2)}), muted, clock,
                                             test::machineZone());
    ASSERT_TRUE(closed);
    EXPECT_NE(closed->dueColor, kOverdueRed);
    // Compared with a tolerance because QColor stores alpha as an integer, which cannot hold 0.4
    // exactly.
    EXPECT_NEAR(closed->dueColor.alphaF(), 0.4, 0.01);
}

} // namespace
} // namespace korvella
