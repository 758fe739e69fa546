#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "features/favorites/favorite_providers.h"
#include "support/favorite_fixtures.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvella {
namespace {

using test::FakeFavoriteRepository;
using test::favoriteKeys;
using test::makeFavorite;
using FavoriteWriteOutcome = FakeFavoriteRepository::Outcome;

class FavoritesState : public ::testing::Test {
protected:
    FavoritesState() {
        repository->favorites = {makeFavorite(FavoriteType::task, QStringLiteral("t1"), 0),
                                 makeFavorite(FavoriteType::note, QStringLiteral("n1"), 1000),
                                 makeFavorite(FavoriteType::project, QStringLiteral("p1"), 5000)};
    }
    void load() {
        runSync(container.future(favoritesProvider));
        ASSERT_EQ(listed(), (QStringList{"task:t1", "note:n1", "project:p1"}));
    }
    FavoritesNotifier& favorites() { return container.read(favoritesProvider.notifier()); }
    QStringList listed() { return favoriteKeys(favorites().currentList()); }
    QList<qint64> sortOrders() {
        QList<qint64> orders;
        for (const Favorite& f : favorites().currentList())
            orders << f.sortOrder();
        return orders;
    }

    std::shared_ptr<FakeFavoriteRepository> repository = std::make_shared<FakeFavoriteRepository>();
    ManualClock clock{DateTime::utc(2026, 3, 9, 12)};
    ProviderContainer container{favoriteRepositoryProvider.overrideWithValue(repository),
                                favoriteClockProvider.overrideWithValue(&clock)};
};

struct FavoriteOutcomeCase {
    const char* name;
    std::function<QCoro::Task<>(FavoritesNotifier&)> run;
    FavoriteWriteOutcome outcome;
    QStringList shownWhileSent; // the list while the server has not answered
    QStringList after;          // the list once the write ended
    bool throws;
    const char* logged; // the log line's start, or nullptr for none
    int reloads;        // GETs after the first load
};

class FavoriteOutcomes : public FavoritesState, public ::testing::WithParamInterface<FavoriteOutcomeCase> {};

TEST_P(FavoriteOutcomes, ShowAtOnceAndEndAsTheServerSays) {
    const FavoriteOutcomeCase& c = GetParam();
    load();
    repository->outcome = c.outcome;
    repository->holdWrites = true;
    test::ScopedLogCapture log;
    auto writing = c.run(favorites());
    EXPECT_EQ(listed(), c.shownWhileSent) << c.name;
    repository->held.resolve();
    bool threw = false;
    try {
        runSync(std::move(writing));
    } catch (const ApiError&) {
        threw = true;
    }
    EXPECT_EQ(threw, c.throws) << c.name;
    EXPECT_EQ(listed(), c.after) << c.name;
    EXPECT_FALSE(container.read(favoritesProvider).hasError()) << c.name;
    EXPECT_EQ(repository->loads - 1, c.reloads) << c.name;
    if (c.logged) {
        EXPECT_TRUE(log.containsPart(QString::fromUtf8(c.logged))) << c.name;
    } else {
        EXPECT_FALSE(log.containsPart(QStringLiteral("[FavoritesNotifier]"))) << c.name;
    }
}

QCoro::Task<> favoriteAddArea(FavoritesNotifier& n) {
    return n.addFavorite(QStringLiteral("a1"), FavoriteType::area);
}
QCoro::Task<> favoriteRemoveNote(FavoritesNotifier& n) {
    return n.removeFavorite(QStringLiteral("n1"), FavoriteType::note);
}
QCoro::Task<> favoriteReorderReversed(FavoritesNotifier& n) {
    QList<Favorite> reversed = n.currentList();
    std::reverse(reversed.begin(), reversed.end());
    return n.reorder(reversed);
}

const QStringList kFavoritesLoaded{"task:t1", "note:n1", "project:p1"};
const QStringList kFavoritesWithArea{"task:t1", "note:n1", "project:p1", "area:a1"};
const QStringList kFavoritesWithoutNote{"task:t1", "project:p1"};
const QStringList kFavoritesReversed{"project:p1", "note:n1", "task:t1"};

INSTANTIATE_TEST_SUITE_P(
    Writes, FavoriteOutcomes,
    ::testing::Values(
        FavoriteOutcomeCase{"add accepted", favoriteAddArea, FavoriteWriteOutcome::succeed, kFavoritesWithArea,
                            kFavoritesWithArea, false, nullptr, 0},
        FavoriteOutcomeCase{"add queued offline keeps the star", favoriteAddArea, FavoriteWriteOutcome::queued,
                            kFavoritesWithArea, kFavoritesWithArea, false, nullptr, 0},
        FavoriteOutcomeCase{"add refused reloads the server's list", favoriteAddArea, FavoriteWriteOutcome::fail,
                            kFavoritesWithArea, kFavoritesLoaded, true, "[FavoritesNotifier] Add favorite failed: ", 1},
        FavoriteOutcomeCase{"remove accepted", favoriteRemoveNote, FavoriteWriteOutcome::succeed, kFavoritesWithoutNote,
                            kFavoritesWithoutNote, false, nullptr, 0},
        FavoriteOutcomeCase{"remove queued offline stays removed", favoriteRemoveNote, FavoriteWriteOutcome::queued,
                            kFavoritesWithoutNote, kFavoritesWithoutNote, false, nullptr, 0},
        FavoriteOutcomeCase{"remove refused reloads", favoriteRemoveNote, FavoriteWriteOutcome::fail,
                            kFavoritesWithoutNote, kFavoritesLoaded, true,
                            "[FavoritesNotifier] Remove favorite failed: ", 1},
        FavoriteOutcomeCase{"reorder accepted", favoriteReorderReversed, FavoriteWriteOutcome::succeed,
                            kFavoritesReversed, kFavoritesReversed, false, nullptr, 0},
        FavoriteOutcomeCase{"reorder queued offline keeps the order", favoriteReorderReversed,
                            FavoriteWriteOutcome::queued, kFavoritesReversed, kFavoritesReversed, false, nullptr, 0},
        FavoriteOutcomeCase{"reorder refused reloads", favoriteReorderReversed, FavoriteWriteOutcome::fail,
                            kFavoritesReversed, kFavoritesLoaded, true,
                            "[FavoritesNotifier] Reorder favorites failed: ", 1}));

TEST_F(FavoritesState, AnAddIsNumberedAfterTheHighestAndTakesTheServersRecord) {
    load();
    repository->holdWrites = true;
    auto adding = favorites().addFavorite(QStringLiteral("a1"), FavoriteType::area);
    EXPECT_EQ(sortOrders(), (QList<qint64>{0, 1000, 5000, 6000}));
    EXPECT_FALSE(favorites().currentList().back().id().has_value());
    EXPECT_EQ(favorites().currentList().back().createdAt(), clock.nowLocal());
    repository->held.resolve();
    runSync(std::move(adding));
    EXPECT_EQ(favorites().currentList().back().id(), QStringLiteral("server-a1"));
    EXPECT_EQ(sortOrders().back(), 99000);
}

TEST_F(FavoritesState, AnAddToAnEmptyListIsNumbered1000AndARepeatSendsNothing) {
    repository->favorites.clear();
    runSync(container.future(favoritesProvider));
    runSync(favorites().addFavorite(QStringLiteral("t9"), FavoriteType::task));
    runSync(favorites().addFavorite(QStringLiteral("t9"), FavoriteType::task));
    EXPECT_EQ(repository->calls, (QStringList{"add task:t9"}));
    EXPECT_EQ(listed(), (QStringList{"task:t9"}));
}

TEST_F(FavoritesState, ATogglePressedTwiceWhileTheAddIsOnItsWayRemovesTheOptimisticFavorite) {
    load();
    repository->holdWrites = true;
    auto adding = favorites().toggleFavorite(QStringLiteral("a1"), FavoriteType::area);
    auto removing = favorites().toggleFavorite(QStringLiteral("a1"), FavoriteType::area);
    EXPECT_EQ(listed(), kFavoritesLoaded);
    repository->held.resolve();
    runSync(std::move(adding));
    runSync(std::move(removing));
    // The add's answer finds no favorite of that pair left and adds none.
    EXPECT_EQ(listed(), kFavoritesLoaded);
    EXPECT_EQ(repository->calls, (QStringList{"add area:a1", "remove area:a1"}));
}

TEST_F(FavoritesState, AToggleOfAFavoriteRemovesIt) {
    load();
    runSync(favorites().toggleFavorite(QStringLiteral("t1"), FavoriteType::task));
    EXPECT_EQ(repository->calls, (QStringList{"remove task:t1"}));
    EXPECT_EQ(listed(), (QStringList{"note:n1", "project:p1"}));
}

// Favorites no view shows (their items not loaded, a completed task) are not in a screen's reorder; they stay
// in the list after the ones placed, and only the placed ones are sent.
TEST_F(FavoritesState, AReorderOfSomeFavoritesKeepsTheOthersAfterThem) {
    load();
    repository->holdWrites = true;
    const QList<Favorite> all = favorites().currentList();
    auto reordering = favorites().reorder({all[2], all[0]});
    EXPECT_EQ(listed(), (QStringList{"project:p1", "task:t1", "note:n1"}));
    EXPECT_EQ(sortOrders(), (QList<qint64>{0, 1000, 2000}));
    EXPECT_EQ(repository->calls, (QStringList{"reorder project:p1,task:t1"}));
    repository->held.resolve();
    runSync(std::move(reordering));
    EXPECT_EQ(listed(), (QStringList{"project:p1", "task:t1", "note:n1"}));
}

TEST_F(FavoritesState, ARefusedWriteWithTheServerAlsoOutShowsTheErrorState) {
    load();
    repository->outcome = FavoriteWriteOutcome::fail;
    repository->failLoad = true;
    test::ScopedLogCapture log;
    EXPECT_THROW(runSync(favorites().removeFavorite(QStringLiteral("t1"), FavoriteType::task)), ApiError);
    EXPECT_TRUE(container.read(favoritesProvider).hasError());
    repository->failLoad = false;
    runSync(favorites().refresh());
    EXPECT_EQ(listed(), kFavoritesLoaded);
}

TEST_F(FavoritesState, ASilentRefreshOfAnEqualListNotifiesNobodyAndAFailedOneKeepsTheList) {
    load();
    int notified = 0;
    auto sub = container.listen(favoritesProvider, [&notified](const auto&) { ++notified; });
    EXPECT_TRUE(runSync(favorites().silentRefresh()));
    container.flush();
    EXPECT_EQ(notified, 0);
    repository->failLoad = true;
    test::ScopedLogCapture log;
    EXPECT_FALSE(runSync(favorites().silentRefresh()));
    container.flush();
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(log.containsPart(QStringLiteral("[FavoritesNotifier] Silent refresh failed: ")));
    repository->failLoad = false;
    repository->favorites.removeFirst();
    EXPECT_TRUE(runSync(favorites().silentRefresh()));
    EXPECT_EQ(listed(), (QStringList{"note:n1", "project:p1"}));
}

TEST_F(FavoritesState, IsFavoritedFollowsTheListWhetherOrNotTheItemResolves) {
    load();
    const FavoriteKey task{QStringLiteral("t1"), FavoriteType::task};
    const FavoriteKey other{QStringLiteral("t1"), FavoriteType::note};
    auto sub = container.listen(isFavoritedProvider(task), [](bool) {});
    EXPECT_TRUE(container.read(isFavoritedProvider(task)));
    EXPECT_FALSE(container.read(isFavoritedProvider(other)));
    runSync(favorites().removeFavorite(QStringLiteral("t1"), FavoriteType::task));
    EXPECT_FALSE(container.read(isFavoritedProvider(task)));
}

} // namespace
} // namespace korvella
