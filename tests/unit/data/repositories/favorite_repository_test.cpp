/*
 * Checks how the favorites repository turns calls into requests and answers into favorites, with a
 * scripted transport in the server's place. The answer shapes form one table that runs through
 * both the read and the reorder. Add and reorder are checked on method, path and body, and delete
 * on how an id is placed in the path. An answer that does not read raises ApiError, while an id
 * that cannot form a path raises std::invalid_argument before any request goes out.
 */
#include "core/network/api_error.h"
#include "data/repositories/favorite_repository.h"
#include "support/favorite_fixtures.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

using test::FakeTransport;
using test::favoriteJson;
using test::favoriteKeys;
using test::FavoriteRepositoryRig;

// The cases below expect the keys task:t1 and project:p1 in this order, so a change here must be
// made there too. The sort orders rise along with the list, so this data cannot show whether a
// read sorts by them.
Json twoFavoritesJson() {
    Json list = Json::array();
    list.push_back(favoriteJson(QStringLiteral("task"), QStringLiteral("t1"), 1000));
    list.push_back(favoriteJson(QStringLiteral("project"), QStringLiteral("p1"), 2000));
    return list;
}

// Takes one member out of an otherwise complete favorite, so a case shows the effect of that
// member alone.
Json favoriteJsonWithout(const char* member) {
    Json favorite = favoriteJson(QStringLiteral("note"), QStringLiteral("n1"));
    favorite.erase(member);
    Json list = Json::array();
    list.push_back(favorite);
    return list;
}

// One answer body and what both calls must make of it. The name appears only in failure messages.
struct FavoriteShapeCase {
    const char* name;
    Json answer;
    QStringList expected; // the favorites read; empty with `unreadable`
    bool unreadable;      // the read fails instead: never an empty list in place of the user's favorites
};

class FavoriteAnswerShapes : public ::testing::TestWithParam<FavoriteShapeCase> {};

// GET and PUT reorder answer the same shape and are read alike.
TEST_P(FavoriteAnswerShapes, AreReadAsAListOrFailAsUnreadable) {
    const FavoriteShapeCase& c = GetParam();
    // Each pass builds its own rig, so the reorder does not meet anything left over from the read.
    for (const bool viaReorder : {false, true}) {
        FavoriteRepositoryRig rig;
        rig.transport->script({FakeTransport::answer(200, c.answer)});
        // One of these two is filled by the call: the list if it returns, the error if it throws
        // ApiError. An exception of another type is not caught here and fails the test.
        std::optional<QList<Favorite>> read;
        std::optional<ApiError> error;
        try {
            // The reorder gets an empty list because only the reading of its answer is looked at
            // here.
            read = viaReorder ? runSync(rig.repository->reorder({})) : runSync(rig.repository->getFavorites());
        } catch (const ApiError& e) {
            error = e;
        }
        EXPECT_EQ(error.has_value(), c.unreadable) << c.name << (viaReorder ? " (reorder)" : " (get)");
        if (read) {
            EXPECT_EQ(favoriteKeys(*read), c.expected) << c.name;
        }
    }
}

// The body has to be a bare list: a wrapped list, an empty object and a null body fail instead of
// reading as no favorites. Within an item the kind is required and must be a known one, and a
// single bad item fails the read. A missing sort order or id is tolerated, and the favorite still
// appears as note:n1.
INSTANTIATE_TEST_SUITE_P(
    Cases, FavoriteAnswerShapes,
    ::testing::Values(FavoriteShapeCase{"a bare list", twoFavoritesJson(), {"task:t1", "project:p1"}, false},
                      FavoriteShapeCase{"an empty list", Json::array(), {}, false},
                      FavoriteShapeCase{"a list inside an object", Json{{"favorites", twoFavoritesJson()}}, {}, true},
                      FavoriteShapeCase{"an empty object", Json::object(), {}, true},
                      FavoriteShapeCase{"no body", Json(nullptr), {}, true},
                      FavoriteShapeCase{"an unknown kind", Json::array({favoriteJson("tag", "x")}), {}, true},
                      FavoriteShapeCase{"no kind", favoriteJsonWithout("entity_type"), {}, true},
                      FavoriteShapeCase{
                          "no sort order reads as 0", favoriteJsonWithout("sort_order"), {"note:n1"}, false},
                      FavoriteShapeCase{"no id", favoriteJsonWithout("id"), {"note:n1"}, false}));

// The call passes only an id and a kind, so the sort order of 3000 can come only from the answer.
TEST(FavoriteRequests, AddSendsThePairAndReadsTheAnswerObject) {
    FavoriteRepositoryRig rig;
    rig.transport->script(
        {FakeTransport::answer(201, favoriteJson(QStringLiteral("area"), QStringLiteral("a1"), 3000))});
    const Favorite saved = runSync(rig.repository->addFavorite(QStringLiteral("a1"), FavoriteType::area));
    EXPECT_EQ(saved.sortOrder(), 3000);
    ASSERT_EQ(rig.transport->sent.size(), 1);
    EXPECT_EQ(rig.transport->sent[0].method, QStringLiteral("POST"));
    EXPECT_EQ(rig.transport->sent[0].path, QStringLiteral("/favorites"));
    EXPECT_EQ(*rig.transport->sent[0].data, (Json{{"entity_id", "a1"}, {"entity_type", "area"}}));

    // Adding expects one object. A list is an error even though its items would read as favorites,
    // and even with a 201 status.
    rig.transport->script({FakeTransport::answer(201, twoFavoritesJson())});
    EXPECT_THROW(runSync(rig.repository->addFavorite(QStringLiteral("a1"), FavoriteType::area)), ApiError);
}

// The sort orders passed are 5000 and 0, so sorting by them would put t1 first. The body must keep
// n2 first, and because whole bodies are compared, a sort order sent along would fail too.
TEST(FavoriteRequests, ReorderSendsOnlyThePairsInTheOrderGiven) {
    FavoriteRepositoryRig rig;
    rig.transport->script({FakeTransport::answer(200, twoFavoritesJson())});
    runSync(rig.repository->reorder({test::makeFavorite(FavoriteType::note, QStringLiteral("n2"), 5000),
                                     test::makeFavorite(FavoriteType::task, QStringLiteral("t1"), 0)}));
    ASSERT_EQ(rig.transport->sent.size(), 1);
    EXPECT_EQ(rig.transport->sent[0].method, QStringLiteral("PUT"));
    EXPECT_EQ(rig.transport->sent[0].path, QStringLiteral("/favorites/reorder"));
    // Parsed before the comparison, so the spacing and line break of the literal play no part in
    // it.
    const Json expected = Json::parse(R"({"items": [{"entity_id": "n2", "entity_type": "note"},
                                                    {"entity_id": "t1", "entity_type": "task"}]})");
    EXPECT_EQ(*rig.transport->sent[0].data, expected);
}

struct FavoritePathCase {
    const char* id;
    const char* path; // nullptr: refused before any request
};

class FavoriteDeletePaths : public ::testing::TestWithParam<FavoritePathCase> {};

// A slash in an id must be escaped or it would start a new path segment, so a/b travels as a%2Fb.
// Escaping does not change dots, which is why a bare "." or ".." is refused. "../tasks" can be
// sent, since ..%2Ftasks is one segment and not a dot segment.
TEST_P(FavoriteDeletePaths, EscapeTheIdAsOneSegmentAndRefuseDotSegments) {
    const FavoritePathCase& c = GetParam();
    FavoriteRepositoryRig rig;
    // An answer is ready for the refused ids as well, so an empty record shows that the call was
    // refused and not that the transport had nothing to give.
    rig.transport->script({FakeTransport::answer(204)});
    if (!c.path) {
        EXPECT_THROW(runSync(rig.repository->removeFavorite(QString::fromUtf8(c.id), FavoriteType::task)),
                     std::invalid_argument)
            << c.id;
        EXPECT_TRUE(rig.transport->sent.isEmpty()) << c.id;
        return;
    }
    runSync(rig.repository->removeFavorite(QString::fromUtf8(c.id), FavoriteType::task));
    ASSERT_EQ(rig.transport->sent.size(), 1);
    EXPECT_EQ(rig.transport->sent[0].method, QStringLiteral("DELETE"));
    EXPECT_EQ(rig.transport->sent[0].path, QString::fromUtf8(c.path));
    // The kind and the id travel in the path alone, so the DELETE has no body.
    EXPECT_FALSE(rig.transport->sent[0].data.has_value());
}

// Escaping works on UTF-8 bytes: the accented letter is the two bytes c3 a9 and becomes %C3%A9,
// and the space becomes %20. An empty id is refused like the dot segments.
INSTANTIATE_TEST_SUITE_P(Cases, FavoriteDeletePaths,
                         ::testing::Values(FavoritePathCase{"t1", "/favorites/task/t1"},
                                           FavoritePathCase{"a/b", "/favorites/task/a%2Fb"},
                                           FavoritePathCase{"x?y#z", "/favorites/task/x%3Fy%23z"},
                                           FavoritePathCase{"../tasks", "/favorites/task/..%2Ftasks"},
                                           FavoritePathCase{"caf\xc3\xa9 1", "/favorites/task/caf%C3%A9%201"},
                                           FavoritePathCase{"", nullptr}, FavoritePathCase{".", nullptr},
                                           FavoritePathCase{"..", nullptr}));

} // namespace
} // namespace korvella
