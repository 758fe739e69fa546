/*
 * Checks two helpers that read and refresh state through a ProviderContainer: the display name of
 * a task's location, and the invalidation of the link providers of one entity. The name cases
 * override the project and area lists with fixed or still loading values and compare the text that
 * comes back. The invalidation test replaces the link providers with builds that log themselves
 * through the shared pointer g_builds, so the pointer has to be set before the container builds a
 * provider and stays valid until the last flush.
 */
#include "features/connections/link_providers.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_link_refresh.h"
#include "features/tasks/task_location_name.h"
#include "support/project_overrides.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvella {
namespace {

Project project(const char* id, const char* name) {
    Project::Fields f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(name);
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = f.createdAt;
    return Project(std::move(f));
}

AreaWithProjects area(const char* id, const char* name) {
    AreaWithProjects::Fields f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(name);
    return AreaWithProjects(std::move(f));
}

struct LocationCase {
    const char* name;
    const char* areaId;    // nullptr: none
    const char* projectId; // nullptr: none
    bool loaded;           // false: both lists still loading
    const char* expected;
};

class LocationDisplayName : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LocationDisplayName, NamesTheProjectThenTheAreaThenTheInbox) {
    const LocationCase& c = GetParam();
    // Both lists switch together: a case has projects and areas loaded, or neither. Loading is a
    // different state from an empty list, and the two loading cases expect the same fallback,
    // "Inbox", although they ask for ids that exist in the loaded lists.
    const auto projects = c.loaded ? AsyncValue<QList<Project>>::data({project("p1", "Garden"), project("p2", "House")})
                                   : AsyncValue<QList<Project>>::loading();
    const auto areas = c.loaded ? AsyncValue<QList<AreaWithProjects>>::data({area("a1", "Home"), area("a2", "Work")})
                                : AsyncValue<QList<AreaWithProjects>>::loading();
    ProviderContainer container{test::projectsOverride(projects), test::areasWithProjectsOverride(areas)};
    // Keeps "no id" apart from an id that matches nothing: nullptr becomes nullopt, while "gone"
    // stays a real id that the lookup has to miss.
    const auto opt = [](const char* s) { return s ? std::optional<QString>(QString::fromLatin1(s)) : std::nullopt; };
    EXPECT_EQ(locationDisplayName(container, opt(c.areaId), opt(c.projectId)), QString::fromLatin1(c.expected));
}

// Traced for "unknownProjectFallsBackToArea": "gone" matches neither p1 nor p2, so area a2 decides
// and the name is "Work". Without an area the same miss ends at "Inbox".
INSTANTIATE_TEST_SUITE_P(Locations, LocationDisplayName,
                         ::testing::Values(LocationCase{"project", nullptr, "p2", true, "House"},
                                           LocationCase{"projectWinsOverArea", "a1", "p1", true, "Garden"},
                                           LocationCase{"unknownProjectFallsBackToArea", "a2", "gone", true, "Work"},
                                           LocationCase{"unknownProjectWithoutArea", nullptr, "gone", true, "Inbox"},
                                           LocationCase{"area", "a1", nullptr, true, "Home"},
                                           LocationCase{"unknownArea", "gone", nullptr, true, "Inbox"},
                                           LocationCase{"neither", nullptr, nullptr, true, "Inbox"},
                                           LocationCase{"areaNotLoaded", "a1", nullptr, false, "Inbox"},
                                           LocationCase{"projectNotLoaded", nullptr, "p1", false, "Inbox"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Which link providers were built, as "provider kind:id".
QStringList* g_builds = nullptr;

// The key is taken by value because this is a coroutine and its frame then owns the copy. A QCoro
// task starts running when it is called, so the entry is logged at the call and not when somebody
// awaits the result.
template <class T> QCoro::Task<T> countBuild(const char* provider, T empty, EntityKey key) {
    g_builds->append(QString::fromLatin1(provider) + QLatin1Char(' ') + key.first + QLatin1Char(':') + key.second);
    co_return empty;
}

// The returned lambda outlives this call, so it captures the label and the empty answer by copy.
template <class T> auto countingFamily(const char* provider, T empty) {
    return [provider, empty](Ref&, const EntityKey& key) { return countBuild(provider, empty, key); };
}

class CountingLinksNotifier final : public EntityLinksNotifier {
public:
    using EntityLinksNotifier::EntityLinksNotifier;
    QCoro::Task<LinksPage> build(Ref&) override { return countBuild("links", LinksPage(), key()); }
};

class CountingSuggestionsNotifier final : public EntitySuggestionsNotifier {
public:
    using EntitySuggestionsNotifier::EntitySuggestionsNotifier;
    QCoro::Task<QList<LinkedEntity>> build(Ref&) override {
        return countBuild("suggestions", QList<LinkedEntity>(), key());
    }
};

TEST(InvalidateEntityLinkProviders, ReloadsTheFiveProvidersOfThatEntityOnly) {
    // Declared before the container, so the list is destroyed after it and a build during teardown
    // would still have somewhere to log.
    QStringList builds;
    g_builds = &builds;
    ProviderContainer container{entityLinksProvider.overrideWith(
                                    [](const EntityKey& key) { return std::make_shared<CountingLinksNotifier>(key); }),
                                entitySuggestionsProvider.overrideWith([](const EntityKey& key) {
                                    return std::make_shared<CountingSuggestionsNotifier>(key);
                                }),
                                entityBacklinksProvider.overrideWith(countingFamily("backlinks", QList<Backlink>())),
                                suggestionsCountProvider.overrideWith(countingFamily("count", qint64{0})),
                                graphDataProvider.overrideWith([](Ref&) -> QCoro::Task<GraphData> {
                                    g_builds->append(QStringLiteral("graph"));
                                    co_return GraphData();
                                })};
    std::vector<Subscription> keep;
    // The second entity t2 is the control: an invalidation that reached too far would add "...
    // task:t2" entries to the log.
    for (const EntityKey& key : {EntityKey{"task", "t1"}, EntityKey{"task", "t2"}}) {
        keep.push_back(container.listen(entityLinksProvider(key), [](const auto&) {}));
        keep.push_back(container.listen(entitySuggestionsProvider(key), [](const auto&) {}));
        keep.push_back(container.listen(entityBacklinksProvider(key), [](const auto&) {}));
        keep.push_back(container.listen(suggestionsCountProvider(key), [](const auto&) {}));
    }
    // The graph provider takes no entity key, so it is listened to once and logs the bare word
    // "graph".
    keep.push_back(container.listen(graphDataProvider, [](const auto&) {}));
    container.flush();
    // Forgets the first builds, so that the log below holds rebuilds alone.
    builds.clear();

    invalidateEntityLinkProviders(container, QStringLiteral("task"), QStringLiteral("t1"));
    container.flush();

    // The order of the rebuilds is not part of the check, but their number is: a provider built
    // twice would leave a duplicate entry and fail the comparison.
    builds.sort();
    EXPECT_EQ(builds,
              (QStringList{"backlinks task:t1", "count task:t1", "graph", "links task:t1", "suggestions task:t1"}));
    // The list is local to this test, so the global pointer must not keep its address afterwards.
    g_builds = nullptr;
}

} // namespace
} // namespace korvella
