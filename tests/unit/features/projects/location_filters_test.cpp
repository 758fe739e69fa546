// The three location filters over one tree: the location picker's, the "/" suggestions' and the Move-to sheet's,
// with their colours, marks and the keyboard cursor of the suggestions.
#include "features/projects/location_picker.h"
#include "features/projects/location_search.h"
#include "features/projects/move_to_picker.h"
#include "shared/components/theme/app_colors.h"
#include "support/location_fixtures.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::locationAreas;
using test::locationStandaloneProjects;

QString dashes(int depth) {
    return QString(depth, QLatin1Char('-'));
}

QString describe(const QList<LocationPickerRow>& rows) {
    QStringList out;
    for (const auto& row : rows)
        out << dashes(row.level) + row.label;
    return out.join(QStringLiteral(", "));
}

QString describe(const QList<LocationSuggestion>& entries) {
    QStringList out;
    for (const auto& entry : entries)
        out << dashes(entry.depth) + entry.label;
    return out.join(QStringLiteral(", "));
}

QString describe(const QList<MoveToPickerEntry>& entries) {
    QStringList out;
    for (const auto& entry : entries) {
        QString line = (entry.indent > 0 ? QStringLiteral("-") : QString()) + entry.label;
        if (entry.count > 0)
            line += QStringLiteral(" (%1)").arg(entry.count);
        out << line;
    }
    return out.join(QStringLiteral(", "));
}

struct FilterCase {
    const char* query;
    const char* picker; // the location picker (search text as typed)
    const char* search; // the "/" suggestions
    const char* sheet;  // the Move-to sheet
};

class LocationFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(LocationFilters, ListWhatEachViewKeeps) {
    const FilterCase& c = GetParam();
    const QString query = QString::fromUtf8(c.query);
    const QHash<QString, int> counts{{QStringLiteral("web"), 2}, {QStringLiteral("side"), 1}};
    EXPECT_EQ(describe(locationPickerRows(locationAreas(), query, std::nullopt, std::nullopt)),
              QString::fromUtf8(c.picker));
    EXPECT_EQ(describe(LocationSearchList(locationAreas(), query)), QString::fromUtf8(c.search));
    EXPECT_EQ(describe(moveToPickerEntries(locationAreas(), locationStandaloneProjects(), counts, 3, query)),
              QString::fromUtf8(c.sheet));
}

INSTANTIATE_TEST_SUITE_P(
    Queries, LocationFilters,
    ::testing::Values(
        // Everything; the sheet lists no sub-projects and ends with the projects outside any area.
        FilterCase{"", "Inbox, Work, -Website, --Landing page, --Blog, -Hiring, Home, -Garden, --Vegetables, -Repairs",
                   "Inbox, Work, -Website, --Landing page, --Blog, -Hiring, Home, -Garden, --Vegetables, -Repairs",
                   "Inbox (3), Work, -Website (2), -Hiring, Home, -Garden, -Repairs, Other, Side project (1), Reading"},
        // A query of blanks matches everything.
        FilterCase{"   ",
                   "Inbox, Work, -Website, --Landing page, --Blog, -Hiring, Home, -Garden, --Vegetables, -Repairs",
                   "Inbox, Work, -Website, --Landing page, --Blog, -Hiring, Home, -Garden, --Vegetables, -Repairs",
                   "Inbox (3), Work, -Website (2), -Hiring, Home, -Garden, -Repairs, Other, Side project (1), Reading"},
        // Any part of "inbox", in any case and with blanks around it.
        FilterCase{" bOx ", "Inbox", "Inbox", "Inbox (3)"},
        // A matching area: all its tree in the picker and the suggestions, none of its projects in the sheet.
        FilterCase{"work", "Work, -Website, --Landing page, --Blog, -Hiring",
                   "Work, -Website, --Landing page, --Blog, -Hiring", "Work"},
        // Only a sub-project matches: its area and project come along; the sheet has no sub-projects.
        FilterCase{"landing", "Work, -Website, --Landing page", "Work, -Website, --Landing page", ""},
        // A matching project brings all its sub-projects.
        FilterCase{"website", "Work, -Website, --Landing page, --Blog", "Work, -Website, --Landing page, --Blog",
                   "Work, -Website (2)"},
        // A project outside any area is only in the sheet.
        FilterCase{"READ", "", "", "Other, Reading"}, FilterCase{"nothing like it", "", "", ""}));

TEST(LocationFilters, NoAreasLeaveTheInboxOrNothing) {
    EXPECT_EQ(describe(locationPickerRows({}, QString(), std::nullopt, std::nullopt)), QStringLiteral("Inbox"));
    EXPECT_EQ(describe(LocationSearchList({}, QStringLiteral("work"))), QString());
    EXPECT_EQ(describe(moveToPickerEntries({}, {}, {}, 0, QStringLiteral("work"))), QString());
}

struct MarkCase {
    const char* areaId;
    const char* projectId;
    const char* marked;
};

class LocationPickerMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(LocationPickerMarks, MarkTheCurrentPlaceOnly) {
    const MarkCase& c = GetParam();
    const auto opt = [](const char* s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; };
    QStringList marked;
    for (const auto& row : locationPickerRows(locationAreas(), QString(), opt(c.areaId), opt(c.projectId)))
        if (row.marked)
            marked << row.label;
    EXPECT_EQ(marked.join(QStringLiteral(", ")), QString::fromUtf8(c.marked));
}

INSTANTIATE_TEST_SUITE_P(Places, LocationPickerMarks,
                         ::testing::Values(MarkCase{nullptr, nullptr, "Inbox"}, MarkCase{"", "", "Inbox"},
                                           MarkCase{"work", nullptr, "Work"},
                                           // A project of an area: the project alone, not its area.
                                           MarkCase{"work", "web", "Website"},
                                           MarkCase{nullptr, "landing", "Landing page"},
                                           MarkCase{"gone", nullptr, ""}));

struct ColourCase {
    const char* label;
    QColor picker;                // the picker falls back to the accent
    std::optional<QColor> search; // the suggestions inherit, or have none
    std::optional<QColor> sheet;  // the sheet never inherits
};

class LocationColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(LocationColours, FollowEachViewsRule) {
    const ColourCase& c = GetParam();
    const QString label = QString::fromUtf8(c.label);
    const auto rows = locationPickerRows(locationAreas(), QString(), std::nullopt, std::nullopt);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.label == label; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->color, c.picker);
    const auto entries = LocationSearchList(locationAreas(), QString());
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.label == label; });
    ASSERT_NE(entry, entries.end());
    EXPECT_EQ(entry->color, c.search);
    const auto lines = moveToPickerEntries(locationAreas(), {}, {}, 0, QString());
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& e) { return e.label == label; });
    if (line != lines.end()) {
        EXPECT_EQ(line->color, c.sheet);
    }
}

const QColor kWork{0x33, 0x66, 0xCC};
const QColor kGarden{0x7A, 0x85, 0x60};

INSTANTIATE_TEST_SUITE_P(
    Rows, LocationColours,
    ::testing::Values(ColourCase{"Work", kWork, kWork, kWork},
                      // No colour of its own: the area's.
                      ColourCase{"Website", kWork, kWork, std::nullopt},
                      // An unreadable colour text: the accent in the picker, the project's in the suggestions.
                      ColourCase{"Landing page", accentColor, kWork, std::nullopt},
                      ColourCase{"Blog", QColor(0x22, 0xAA, 0x55), QColor(0x22, 0xAA, 0x55), std::nullopt},
                      ColourCase{"Home", accentColor, std::nullopt, std::nullopt},
                      ColourCase{"Vegetables", kGarden, kGarden, std::nullopt},
                      ColourCase{"Repairs", accentColor, std::nullopt, std::nullopt}));

TEST(LocationFilters, ChoicesCarryOneIdOnly) {
    const auto entries = LocationSearchList(locationAreas(), QStringLiteral("landing"));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].location, LocationChoice::area(QStringLiteral("work")));
    EXPECT_EQ(entries[1].location, LocationChoice::project(QStringLiteral("web")));
    EXPECT_EQ(entries[2].location, LocationChoice::project(QStringLiteral("landing")));
    const auto rows = locationPickerRows(locationAreas(), QStringLiteral("hiring"), std::nullopt, std::nullopt);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].choice, LocationChoice::project(QStringLiteral("hiring")));
    const auto lines = moveToPickerEntries(locationAreas(), {}, {}, 0, QStringLiteral("hiring"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1].choice, LocationChoice::project(QStringLiteral("hiring")));
    EXPECT_TRUE(LocationSearchList(locationAreas(), QStringLiteral("inbox")).front().location.isInbox());
}

// Keys on the "/" suggestions: p = previous, n = next, then optionally a new query or a shorter list.
struct CursorCase {
    const char* note;
    const char* query;
    const char* keys;
    const char* thenQuery; // nullptr: unchanged
    bool shrink;           // then only the "Home" area is left
    const char* moreKeys;
    int index;
    const char* chosen; // label of the chosen entry; nullptr when choosing does nothing
};

class LocationSuggestionCursor : public ::testing::TestWithParam<CursorCase> {};

TEST_P(LocationSuggestionCursor, MovesWrapsAndResets) {
    const CursorCase& c = GetParam();
    LocationSuggestionList list(QString::fromUtf8(c.query));
    list.setAreas(locationAreas());
    const auto press = [&](const char* keys) {
        for (const char* k = keys; *k; ++k)
            *k == 'p' ? list.previous() : list.next();
    };
    press(c.keys);
    if (c.thenQuery)
        list.setQuery(QString::fromUtf8(c.thenQuery));
    if (c.shrink)
        list.setAreas({locationAreas()[1]});
    press(c.moreKeys);
    EXPECT_EQ(list.selectedIndex(), c.index) << c.note;
    const auto chosen = list.chosen();
    if (!c.chosen) {
        EXPECT_FALSE(chosen) << c.note;
        return;
    }
    ASSERT_TRUE(chosen) << c.note;
    const auto& entries = list.entries();
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.location == *chosen; });
    ASSERT_NE(it, entries.end());
    EXPECT_EQ(it->label, QString::fromUtf8(c.chosen)) << c.note;
}

TEST(LocationSuggestionCursor, OffersNothingUntilTheAreasHaveLoaded) {
    LocationSuggestionList list;
    list.setUnavailable();
    list.next();
    EXPECT_TRUE(list.entries().isEmpty());
    EXPECT_FALSE(list.chosen());
    list.setAreas({});
    EXPECT_EQ(describe(list.entries()), QStringLiteral("Inbox"));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LocationSuggestionCursor,
    ::testing::Values(CursorCase{"starts on the Inbox", "", "", nullptr, false, "", 0, "Inbox"},
                      CursorCase{"previous on the first goes to the last", "", "p", nullptr, false, "", 9, "Repairs"},
                      CursorCase{"next on the last goes to the first", "", "pn", nullptr, false, "", 0, "Inbox"},
                      // "we" is in no area's name: the project it starts is marked, not the area above it.
                      CursorCase{"another character marks its best match", "w", "nn", "we", false, "", 1, "Website"},
                      CursorCase{"the same query keeps it", "w", "nn", "w", false, "", 2, "Landing page"},
                      // New data alone keeps the position, past the end of the shorter list.
                      CursorCase{"a shorter list keeps the position", "", "nnnnnn", nullptr, true, "", 6, nullptr},
                      CursorCase{"then next wraps back into the list", "", "nnnnnn", nullptr, true, "n", 2, "Garden"},
                      CursorCase{"nothing matches: keys do nothing", "zzz", "npn", nullptr, false, "", 0, nullptr}));

} // namespace
} // namespace korvella
