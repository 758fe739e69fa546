/*
 * Feeds fixed counts and lists into a provider container and checks the numbers derived from them:
 * what each navigation destination shows, and how notes and people are tallied per project, area
 * and organization. The items are built through fromJson, so one can lack a key or carry an empty
 * one.
 */
#include "app/shell/nav_actions.h"
#include "core/state/provider_container.h"
#include "features/notes/note_providers.h"
#include "features/people/people_providers.h"
#include "features/tasks/task_lists.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// A null argument leaves the key out of the JSON, while an empty string writes it with no content;
// the tally test needs both forms.
Note countedNote(const char* id, const char* project = nullptr, const char* area = nullptr) {
    Json json{{"id", id}, {"created_at", "2026-01-01T00:00:00Z"}, {"updated_at", "2026-01-01T00:00:00Z"}};
    if (project)
        json["project_id"] = project;
    if (area)
        json["area_id"] = area;
    return Note::fromJson(json);
}

// The id doubles as the name, and a null organization leaves its key out.
PersonWithOrg countedPerson(const char* id, const char* organization = nullptr) {
    Json json{{"id", id}, {"name", id}, {"created_at", "2026-01-01T00:00:00Z"}, {"updated_at", "2026-01-01T00:00:00Z"}};
    if (organization)
        json["organization_id"] = organization;
    return PersonWithOrg::fromJson(json);
}

// The six destination counts, each from its own list; a count below 1 is not shown.
TEST(NavCounts, TakeEachDestinationsCountAndHideZeros) {
    // Notes and people are given as lists and not as counts, so their 2 and 1 also pass through
    // the providers that count them.
    ProviderContainer container{
        inboxCountProvider.overrideWithValue(qsizetype(5)),
        todayCountProvider.overrideWithValue(qsizetype(0)),
        tomorrowCountProvider.overrideWithValue(qsizetype(1)),
        next7DaysCountProvider.overrideWithValue(qsizetype(250)),
        activeNotesProvider.overrideWithValue(QList<Note>{countedNote("n1"), countedNote("n2", "p1")}),
        activePeopleProvider.overrideWithValue(QList<PersonWithOrg>{countedPerson("ada")}),
    };
    const NavCounts counts = container.read(navCountsProvider);
    // Settings has no count of its own and shows nothing, just as the 0 of today does.
    const struct {
        NavDestinationId destination;
        std::optional<int> shown;
    } cases[] = {
        {NavDestinationId::inbox, 5},
        {NavDestinationId::today, std::nullopt},
        {NavDestinationId::tomorrow, 1},
        {NavDestinationId::next7Days, 250},
        {NavDestinationId::notes, 2},
        {NavDestinationId::people, 1},
        {NavDestinationId::settings, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(navCountFor(counts, c.destination), c.shown) << int(c.destination);
}

// Notes count for Notes even without a project or area; a tally counts only notes (people) that carry the key.
TEST(NavCounts, TalliesCountOnlyItemsThatCarryTheirKey) {
    ProviderContainer container{
        activeNotesProvider.overrideWithValue(QList<Note>{countedNote("n1"), countedNote("n2", "p1"),
                                                          countedNote("n3", "p1", "a1"), countedNote("n4", "", "")}),
        activePeopleProvider.overrideWithValue(
            QList<PersonWithOrg>{countedPerson("ada", "o1"), countedPerson("bo"), countedPerson("cy", "o1")}),
    };
    EXPECT_EQ(container.read(notesCountProvider), 4);
    // Project p1 comes from n2 and n3. The empty project and area of n4 make no entry, though n4
    // is among the 4 notes; an entry under an empty key would break the equality.
    EXPECT_EQ(container.read(projectNoteCountsProvider), (QHash<QString, int>{{"p1", 2}}));
    EXPECT_EQ(container.read(areaNoteCountsProvider), (QHash<QString, int>{{"a1", 1}}));
    EXPECT_EQ(container.read(peopleCountProvider), 3);
    EXPECT_EQ(container.read(peopleCountByOrganizationProvider), (QHash<QString, int>{{"o1", 2}}));
}

} // namespace
} // namespace korvella
