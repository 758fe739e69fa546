/*
 * Pins the fixed tables and small helpers behind the goal list: icons and badges, status labels
 * and dots, the sort menu, the order after a drop, and the stored view mode. Most tests run
 * literal cases through free functions and name the failing row in the message. The view mode test
 * alone needs state, so it builds a container over a preferences store in a temporary folder and
 * flushes after a write before it reads the mode again.
 */
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "data/preferences/list_preferences.h"
#include "features/goals/goal_drag.h"
#include "features/goals/goal_progress.h"
#include "features/goals/goal_sort_menu.h"
#include "features/goals/goals_view_mode.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The icon is a char32_t because a glyph may lie above 0xFFFF: the percentage one, 0xF0547, would
// not fit in 16 bits.
struct GoalKindCase {
    const char* kind;
    char32_t icon;
    const char* label;
};

TEST(GoalKindTable, GivesEachKindItsIconAndBadgeAndAnUnknownOneItsOwnName) {
    const GoalKindCase cases[] = {
        {"binary", 0xE15A, "Y/N"},
        {"currency", 0xE0B2, "Amount"},
        {"numeric", 0xE640, "Count"},
        {"percentage", 0xF0547, "Percent"},
        {"deadline", 0xE23E, "Date"},
        {"habit", 0xF07B, "habit"},
        {"", 0xF07B, ""},
    };
    for (const GoalKindCase& c : cases) {
        const QString kind = QString::fromLatin1(c.kind);
        EXPECT_EQ(goalKindIcon(kind), c.icon) << c.kind;
        EXPECT_EQ(goalKindShortLabel(kind), QString::fromLatin1(c.label)) << c.kind;
    }
}

TEST(GoalStatusTable, NamesTheStatusAndColoursOnlyActiveAndOnHold) {
    struct Case {
        const char* status;
        const char* label;
        std::optional<QRgb> dot; // none: the muted colour
    };
    const Case cases[] = {
        {"not_started", "Not started", std::nullopt}, {"active", "Active", 0xFF3E5766},
        {"on_hold", "On hold", 0xFFD99C3B},           {"abandoned", "Abandoned", std::nullopt},
        {"paused", "paused", std::nullopt},
    };
    for (const Case& c : cases) {
        const QString status = QString::fromLatin1(c.status);
        EXPECT_EQ(goalStatusLabel(status), QString::fromLatin1(c.label)) << c.status;
        const std::optional<QColor> dot = goalStatusDotColor(status);
        // Presence is compared first, so a missing dot and an unwanted one both fail here. The
        // colours are compared only when both sides hold one, which keeps an empty optional from
        // being read.
        EXPECT_EQ(dot.has_value(), c.dot.has_value()) << c.status;
        if (dot && c.dot) {
            EXPECT_EQ(dot->rgba(), *c.dot) << c.status;
        }
    }
}

TEST(GoalSortMenuEntries, ListEveryOptionInMenuOrderWithDividersBetweenGroups) {
    const QList<GoalSortMenuEntry> entries = goalSortMenuEntries(GoalSortOption::targetDateDesc);
    QStringList lines;
    // Turns each entry into one line, so a single comparison covers order, texts, dividers and the
    // mark of the current option. An entry without an option is a divider; the option passed in
    // above gets the star, as in "Target Date / Latest first *".
    for (const GoalSortMenuEntry& e : entries)
        lines << (e.option
                      ? e.label + QStringLiteral(" / ") + e.description + (e.current ? QStringLiteral(" *") : QString())
                      : QStringLiteral("---"));
    EXPECT_EQ(lines, (QStringList{"Manual / Custom order", "---", "Progress / Most progress",
                                  "Progress / Least progress", "---", "Target Date / Earliest first",
                                  "Target Date / Latest first *", "---", "Name / A to Z", "Name / Z to A", "---",
                                  "Created / Newest first", "Created / Oldest first"}));
    EXPECT_EQ(goalSortIcon(GoalSortOption::manual), 0xE207u);
    EXPECT_EQ(goalSortIcon(GoalSortOption::progressAsc), 0xE67Fu);
    EXPECT_EQ(goalSortIcon(GoalSortOption::targetDate), 0xE23Eu);
    EXPECT_EQ(goalSortIcon(GoalSortOption::alphabeticalDesc), 0xE5D3u);
    EXPECT_EQ(goalSortIcon(GoalSortOption::dateCreatedAsc), 0xE050u);
    EXPECT_TRUE(goalSortIconMirrored(GoalSortOption::progress));
    EXPECT_FALSE(goalSortIconMirrored(GoalSortOption::alphabetical));
}

TEST(GoalIdsAfterDrop, FollowTheSlotRuleWithinTheSectionOnly) {
    const auto goal = [](const char* id) {
        return Goal(Goal::Fields{.id = QString::fromLatin1(id), .title = QString::fromLatin1(id)});
    };
    // Slots are the gaps of the section as it stands before the move: 0 lies above a, 3 below c.
    // Moving a to slot 3 gives b, c, a. For b, slots 1 and 2 are the gaps on either side of
    // itself, so nothing moves and the answer is none.
    const QList<Goal> section{goal("a"), goal("b"), goal("c")};
    struct Case {
        const char* moved;
        qsizetype slot;
        std::optional<QStringList> ids;
    };
    const Case cases[] = {
        {"a", 3, QStringList{"b", "c", "a"}}, // the first of three to the end
        {"c", 0, QStringList{"c", "a", "b"}},
        {"b", 1, std::nullopt}, // just above itself
        {"b", 2, std::nullopt}, // just below itself
        {"z", 0, std::nullopt}, // a goal of the other section
    };
    for (const Case& c : cases)
        EXPECT_EQ(goalIdsAfterDrop(section, QString::fromLatin1(c.moved), c.slot), c.ids) << c.moved << " " << c.slot;
}

TEST(GoalsViewMode, ReadsTheStoredTextAndFallsBackToTheList) {
    // The declaration order matters: the container holds a bare pointer to the store, so it has to
    // be destroyed before the store, and the store before its folder.
    QTemporaryDir dir;
    PreferencesStore store(dir.path());
    ProviderContainer container({listPreferencesStoreProvider.overrideWithValue(&store)});
    EXPECT_EQ(container.read(goalsViewModeProvider), QStringLiteral("list"));
    auto& prefs = container.read(listPreferencesProvider.notifier());
    // A bool under the key the view mode is read from: the reader has to fall back to the list
    // instead of turning the value into text.
    prefs.set(QStringLiteral("goals_view_mode"), true);
    container.flush();
    EXPECT_EQ(container.read(goalsViewModeProvider), QStringLiteral("list")) << "a value that is no text";
    setGoalsViewMode(container, QStringLiteral("grid"));
    container.flush();
    EXPECT_EQ(container.read(goalsViewModeProvider), QStringLiteral("grid"));
    EXPECT_TRUE(isGoalsGridMode(container.read(goalsViewModeProvider)));
    // The match is exact, so "Grid" with a capital counts as no grid, just like an unknown or
    // empty text.
    for (const char* other : {"list", "Grid", "tiles", ""})
        EXPECT_FALSE(isGoalsGridMode(QString::fromLatin1(other))) << other;
}

} // namespace
} // namespace korvella
