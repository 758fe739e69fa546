#pragma once

#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "core/time/clock.h"
#include "data/models/area.h"
#include "data/models/favorite.h"
#include "data/models/note.h"
#include "data/models/organization.h"
#include "data/models/person.h"
#include "data/models/pinned_filter.h"
#include "data/models/resolved_favorite.h"
#include "data/models/task.h"
#include "data/repositories/favorite_repository.h"
#include "features/filters/filter_providers.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <cstddef>
#include <memory>

namespace korvella {

// The favorite repository over the main client; rebuilt when the client changes.
extern const Provider<std::shared_ptr<FavoriteRepository>> favoriteRepositoryProvider;
// "Now" for the optimistic favorite an add shows before the server answers.
extern const Provider<const Clock*> favoriteClockProvider;

// The user's favorites in the server's order, changed optimistically. A write queued offline keeps its change;
// any other failure is logged, the list is loaded again from the server and the error goes to the caller.
class FavoritesNotifier : public AsyncNotifier<QList<Favorite>> {
public:
    QCoro::Task<QList<Favorite>> build(Ref& ref) override;

    // Fetches without a loading state; an equal list notifies nobody. False (logged, state kept) on failure.
    QCoro::Task<bool> silentRefresh();
    // Loading, then the server's list or the error state; never throws.
    QCoro::Task<> refresh();
    // Adds the item when it is no favorite yet, else removes it.
    QCoro::Task<> toggleFavorite(QString entityId, FavoriteType type);
    // Shows the favorite last at once (the highest sort order plus 1000); a favorite already there sends nothing.
    QCoro::Task<> addFavorite(QString entityId, FavoriteType type);
    QCoro::Task<> removeFavorite(QString entityId, FavoriteType type);
    // `favorites` in their new order, numbered 0, 1000, …; favorites of the list left out of it (ones no view
    // could show) keep their order after them and are not sent, as the server keeps them after too.
    QCoro::Task<> reorder(QList<Favorite> favorites);

    // The loaded list, or none while loading or failed.
    QList<Favorite> currentList() const;

private:
    std::shared_ptr<FavoriteRepository> m_repository;
};

extern const AsyncNotifierProvider<FavoritesNotifier> favoritesProvider;

// Whether a favorite is for this item.
bool isFavoriteOf(const Favorite& favorite, const QString& entityId, FavoriteType type);

// `ordered` renumbered 0, 1000, … followed by the favorites of `current` it does not hold, in their order.
QList<Favorite> favoritesInOrder(const QList<Favorite>& ordered, const QList<Favorite>& current);

// What a favorite points at: the lists it is looked up in.
struct FavoriteSources {
    QList<AreaWithProjects> areas;
    QList<PersonWithOrg> people;
    QList<Organization> organizations;
    QList<PinnedFilter> filters;
    QList<Task> tasks;
    QList<Note> notes;
};

// The favorites whose items the lists hold, in favorites order, with their titles, looks and routes. Projects are
// found at any depth of an area's tree, sub-projects included; a favorite whose item is missing is left out.
QList<ResolvedFavorite> resolveFavorites(const QList<Favorite>& favorites, const FavoriteSources& sources);

// The favorites in display order, joined with their items; empty until the lists load.
extern const Provider<QList<ResolvedFavorite>> resolvedFavoritesProvider;

// One item whose star is asked about.
struct FavoriteKey {
    QString entityId;
    FavoriteType type = FavoriteType::task;
    friend bool operator==(const FavoriteKey&, const FavoriteKey&) = default;
    // "(t1, FavoriteType.task)"
    QString toString() const;
};
std::size_t qHash(const FavoriteKey& key, std::size_t seed = 0) noexcept;

// Whether the item is a favorite, resolved or not.
extern const ProviderFamily<Provider<bool>, FavoriteKey> isFavoritedProvider;

} // namespace korvella
