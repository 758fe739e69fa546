#include "features/favorites/favorite_providers.h"
#include "support/favorite_fixtures.h"
#include "support/note_fixtures.h"
#include "support/people_fixtures.h"
#include "support/project_fixtures.h"
#include "support/qt_printers.h"
#include "support/task_fixtures.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::makeFavorite;

PinnedFilter favoriteSavedFilter(const char* id, const char* name, std::optional<const char*> color) {
    Json filter = Json::object();
    filter["id"] = id;
    filter["name"] = name;
    filter["icon"] = "e8b6";
    filter["color"] = color ? Json(*color) : Json(nullptr);
    filter["is_default"] = false;
    filter["criteria"] = Json::object();
    filter["sort_order"] = 0;
    filter["created_at"] = "2026-01-01T00:00:00.000Z";
    filter["updated_at"] = "2026-01-01T00:00:00.000Z";
    return PinnedFilter::fromJson(filter);
}

Task favoriteCompletedTask(const char* id) {
    Task::Fields f = test::makeTask(QString::fromUtf8(id)).fields();
    f.completedAt = DateTime::utc(2026, 2, 2);
    return Task(std::move(f));
}

FavoriteSources favoriteEveryList() {
    FavoriteSources s;
    Json sub = test::projectJson("sub1", "Nested", "a2", "p2");
    sub["color"] = "#112233";
    sub["icon"] = "61453";
    s.areas = {test::makeAreaTree("a1", "Home"),
               test::makeAreaTree("a2", "Work",
                                  {test::projectNodeJson("p2", "Launch", "a2", {sub}),
                                   test::projectNodeJson("p3", "Shared id", "a2")}),
               test::makeAreaTree("a3", "Later", {test::projectNodeJson("p3", "Second copy", "a3")})};
    s.people = {PersonWithOrg::fromJson(test::personJson(QStringLiteral("u1"), QStringLiteral("Ada")))};
    s.organizations = {Organization::fromJson(test::organizationJson(QStringLiteral("o1"), QStringLiteral("Acme")))};
    s.filters = {favoriteSavedFilter("f1", "Urgent", "#D99C3B")};
    s.tasks = {test::makeTask(QStringLiteral("t1")), favoriteCompletedTask("t2")};
    s.notes = {test::makeNote(QStringLiteral("n1"), QString()), test::makeNote(QStringLiteral("n2"), "Ideas")};
    return s;
}

struct FavoriteResolveCase {
    const char* name;
    FavoriteType type;
    const char* id;
    // Expected row, or title nullptr when the favorite is left out.
    const char* title;
    std::optional<QString> color;
    std::optional<QString> icon;
    const char* route;
    bool completed;
};

class FavoriteResolution : public ::testing::TestWithParam<FavoriteResolveCase> {};

TEST_P(FavoriteResolution, JoinsEachKindWithItsItem) {
    const FavoriteResolveCase& c = GetParam();
    const QList<ResolvedFavorite> rows =
        resolveFavorites({makeFavorite(c.type, QString::fromUtf8(c.id), 1000)}, favoriteEveryList());
    if (!c.title) {
        EXPECT_TRUE(rows.isEmpty()) << c.name;
        return;
    }
    ASSERT_EQ(rows.size(), 1) << c.name;
    EXPECT_EQ(rows[0].title, QString::fromUtf8(c.title)) << c.name;
    EXPECT_EQ(rows[0].color, c.color) << c.name;
    EXPECT_EQ(rows[0].icon, c.icon) << c.name;
    EXPECT_EQ(rows[0].route, QString::fromUtf8(c.route)) << c.name;
    EXPECT_EQ(rows[0].isCompleted, c.completed) << c.name;
    EXPECT_EQ(rows[0].favorite.entityId(), QString::fromUtf8(c.id)) << c.name;
}

const auto kNoFavoriteLook = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Kinds, FavoriteResolution,
    ::testing::Values(FavoriteResolveCase{"a project of the second area", FavoriteType::project, "p2", "Launch",
                                          QStringLiteral("#AE5F4D"), QStringLiteral("58055"), "/projects/p2", false},
                      FavoriteResolveCase{"a sub-project", FavoriteType::project, "sub1", "Nested",
                                          QStringLiteral("#112233"), QStringLiteral("61453"), "/projects/sub1", false},
                      FavoriteResolveCase{"the first area holding the project wins", FavoriteType::project, "p3",
                                          "Shared id", QStringLiteral("#AE5F4D"), QStringLiteral("58055"),
                                          "/projects/p3", false},
                      FavoriteResolveCase{"an area", FavoriteType::area, "a2", "Work", kNoFavoriteLook, kNoFavoriteLook,
                                          "/areas/a2", false},
                      FavoriteResolveCase{"a person", FavoriteType::person, "u1", "Ada", kNoFavoriteLook,
                                          kNoFavoriteLook, "/people/u1", false},
                      FavoriteResolveCase{"an organization", FavoriteType::organization, "o1", "Acme", kNoFavoriteLook,
                                          kNoFavoriteLook, "/organizations/o1", false},
                      FavoriteResolveCase{"a saved filter: no icon, no route", FavoriteType::filter, "f1", "Urgent",
                                          QStringLiteral("#D99C3B"), kNoFavoriteLook, "", false},
                      FavoriteResolveCase{"an active task", FavoriteType::task, "t1", "Task t1", kNoFavoriteLook,
                                          kNoFavoriteLook, "/tasks/t1", false},
                      FavoriteResolveCase{"a task with a completion time", FavoriteType::task, "t2", "Task t2",
                                          kNoFavoriteLook, kNoFavoriteLook, "/tasks/t2", true},
                      FavoriteResolveCase{"a note without a title", FavoriteType::note, "n1", "Untitled",
                                          kNoFavoriteLook, kNoFavoriteLook, "/notes/n1", false},
                      FavoriteResolveCase{"a note with a title", FavoriteType::note, "n2", "Ideas", kNoFavoriteLook,
                                          kNoFavoriteLook, "/notes/n2", false},
                      FavoriteResolveCase{"an id of another kind", FavoriteType::person, "o1", nullptr, kNoFavoriteLook,
                                          kNoFavoriteLook, "", false},
                      FavoriteResolveCase{"a deleted item", FavoriteType::task, "gone", nullptr, kNoFavoriteLook,
                                          kNoFavoriteLook, "", false}));

TEST(FavoriteResolutionOrder, KeepsTheFavoritesOrderAndLeavesOutWhatIsNotLoadedYet) {
    const QList<Favorite> favorites{makeFavorite(FavoriteType::note, QStringLiteral("n2"), 5000),
                                    makeFavorite(FavoriteType::task, QStringLiteral("t1"), 0),
                                    makeFavorite(FavoriteType::note, QStringLiteral("n1"), 3000)};
    FavoriteSources loading = favoriteEveryList();
    loading.notes.clear();
    auto titles = [](const QList<ResolvedFavorite>& rows) {
        QStringList out;
        for (const auto& row : rows)
            out << row.title;
        return out;
    };
    EXPECT_EQ(titles(resolveFavorites(favorites, loading)), (QStringList{"Task t1"}));
    EXPECT_EQ(titles(resolveFavorites(favorites, favoriteEveryList())), (QStringList{"Ideas", "Task t1", "Untitled"}));
}

TEST(FavoritesInOrder, PlacesTheGivenOnesFirstAndKeepsTheRestAfterThem) {
    const QList<Favorite> current{makeFavorite(FavoriteType::task, QStringLiteral("a"), 0),
                                  makeFavorite(FavoriteType::task, QStringLiteral("b"), 1000),
                                  makeFavorite(FavoriteType::note, QStringLiteral("a"), 2000),
                                  makeFavorite(FavoriteType::task, QStringLiteral("c"), 7000)};
    const QList<Favorite> placed = favoritesInOrder({current[3], current[0], current[3]}, current);
    EXPECT_EQ(test::favoriteKeys(placed), (QStringList{"task:c", "task:a", "task:b", "note:a"}));
    QList<qint64> orders;
    for (const Favorite& f : placed)
        orders << f.sortOrder();
    EXPECT_EQ(orders, (QList<qint64>{0, 1000, 2000, 3000}));
}

} // namespace
} // namespace korvella
