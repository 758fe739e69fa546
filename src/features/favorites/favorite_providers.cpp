/*
 * Keeps the user's list of favorites and joins it with the items it points at. FavoritesNotifier
 * loads the list through the repository, and its add, remove and reorder change the shown list
 * first, then send the write through runOptimisticWrite. The resolved provider watches that list
 * together with areas, people, organizations, filters, tasks and notes, and works out the rows
 * again when one of them changes. The notifier's methods do nothing useful before build has stored
 * the repository, and they check mounted() again after an await before they touch the state.
 */
#include "features/favorites/favorite_providers.h"

#include "core/async/cancelled_error.h"
#include "core/log/log.h"
#include "data/session/session_providers.h"
#include "data/writes/optimistic_write.h"
#include "features/notes/notes_notifier.h"
#include "features/people/organization_providers.h"
#include "features/people/people_providers.h"
#include "features/projects/project_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/utils/entity_kinds.h"

#include <QHash>

#include <algorithm>
#include <exception>

namespace korvella {
namespace {

const QString kFavoritesSource = QStringLiteral("[FavoritesNotifier]");
constexpr qint64 kSortOrderStep = 1000;

using FavoritesValue = AsyncValue<QList<Favorite>>;

// Gives back an equal favorite when the number already fits; otherwise it builds a new one from a
// copy of the fields, with only the sort order changed.
Favorite withSortOrder(const Favorite& favorite, qint64 sortOrder) {
    if (favorite.sortOrder() == sortOrder)
        return favorite;
    Favorite::Fields fields = favorite.fields();
    fields.sortOrder = sortOrder;
    return Favorite(std::move(fields));
}

// A list that has no value yet counts as empty, so favorites pointing into it are left out until
// it loads.
template <class T> QList<T> loadedOf(const AsyncValue<QList<T>>& value) {
    const QList<T>* items = value.valuePtr();
    return items ? *items : QList<T>{};
}

// A project anywhere in the areas' trees: the tops of each area first, then their sub-projects.
const ProjectWithSubprojects* findTopProject(const QList<AreaWithProjects>& areas, const QString& id) {
    for (const AreaWithProjects& area : areas)
        for (const ProjectWithSubprojects& project : area.projects())
            if (project.id() == id)
                return &project;
    return nullptr;
}

// Looks one level down, in the sub-projects of each top project. The pointer goes into `areas`, so
// it is valid only while that list lives unchanged.
const Project* findSubproject(const QList<AreaWithProjects>& areas, const QString& id) {
    for (const AreaWithProjects& area : areas)
        for (const ProjectWithSubprojects& project : area.projects())
            for (const Project& sub : project.subprojects())
                if (sub.id() == id)
                    return &sub;
    return nullptr;
}

// The first match wins. The return type only names front() without running it, so an empty list is
// fine and gives nullptr. The pointer goes into `items` and must not outlive it.
template <class List> auto findById(const List& items, const QString& id) -> decltype(&items.front()) {
    for (const auto& item : items)
        if (item.id() == id)
            return &item;
    return nullptr;
}

// Fills one row from the list that belongs to the favorite's kind. Returns nullopt when the item
// is not in that list, which is how resolveFavorites drops a favorite whose item is gone or not
// loaded.
std::optional<ResolvedFavorite> resolveOne(const Favorite& favorite, const FavoriteSources& sources) {
    const QString& id = favorite.entityId();
    ResolvedFavorite row;
    row.favorite = favorite;
    // Every kind but a saved filter has a page of its own; the filter's row opens through the filters feature.
    row.route = entityRoutePath(favoriteTypeWord(favorite.type()), id).value_or(QString());
    switch (favorite.type()) {
    case FavoriteType::project: {
        // The two levels have different types, so each needs its own search; a top project is
        // tried before the sub-projects.
        if (const auto* project = findTopProject(sources.areas, id)) {
            row.title = project->name();
            row.color = project->color();
            row.icon = project->icon();
        } else if (const auto* sub = findSubproject(sources.areas, id)) {
            row.title = sub->name();
            row.color = sub->color();
            row.icon = sub->icon();
        } else {
            return std::nullopt;
        }
        return row;
    }
    case FavoriteType::area: {
        const auto* area = findById(sources.areas, id);
        if (!area)
            return std::nullopt;
        row.title = area->name();
        row.color = area->color();
        row.icon = area->icon();
        return row;
    }
    case FavoriteType::person: {
        const auto* person = findById(sources.people, id);
        if (!person)
            return std::nullopt;
        row.title = person->name();
        return row;
    }
    case FavoriteType::organization: {
        const auto* organization = findById(sources.organizations, id);
        if (!organization)
            return std::nullopt;
        row.title = organization->name();
        return row;
    }
    case FavoriteType::filter: {
        const auto* filter = findById(sources.filters, id);
        if (!filter)
            return std::nullopt;
        row.title = filter->name();
        row.color = filter->color();
        return row;
    }
    case FavoriteType::task: {
        const auto* task = findById(sources.tasks, id);
        if (!task)
            return std::nullopt;
        row.title = task->title();
        // Completion is read from the presence of a completion time, not from a flag.
        row.isCompleted = task->completedAt().has_value();
        return row;
    }
    case FavoriteType::note: {
        const auto* note = findById(sources.notes, id);
        if (!note)
            return std::nullopt;
        row.title = note->title().isEmpty() ? QStringLiteral("Untitled") : note->title();
        return row;
    }
    }
    // Reached only by a value outside the enumerators handled above; it resolves to nothing.
    return std::nullopt;
}

} // namespace

// Both parts must match, because an id alone does not say which kind of item it belongs to.
bool isFavoriteOf(const Favorite& favorite, const QString& entityId, FavoriteType type) {
    return favorite.type() == type && favorite.entityId() == entityId;
}

// Puts `ordered` first without repeats, then what `current` has beyond it, and numbers the whole
// afresh. With ordered C, A, C and current A, B, C the result is C 0, A 1000, B 2000.
QList<Favorite> favoritesInOrder(const QList<Favorite>& ordered, const QList<Favorite>& current) {
    QList<Favorite> out;
    out.reserve(std::max(ordered.size(), current.size()));
    QSet<QPair<int, QString>> listed;
    for (const Favorite& favorite : ordered) {
        // The same pair that isFavoriteOf compares, so a task and a note with equal ids stay two
        // favorites. The first of two equal entries keeps its place.
        const QPair<int, QString> key{static_cast<int>(favorite.type()), favorite.entityId()};
        if (listed.contains(key))
            continue;
        listed.insert(key);
        out.append(favorite);
    }
    for (const Favorite& favorite : current)
        if (!listed.contains({static_cast<int>(favorite.type()), favorite.entityId()}))
            out.append(favorite);
    // Numbers follow the final position, so whatever sort orders came in are overwritten;
    // favorites that already have the right number pass through unchanged.
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = withSortOrder(out[i], i * kSortOrderStep);
    return out;
}

QList<ResolvedFavorite> resolveFavorites(const QList<Favorite>& favorites, const FavoriteSources& sources) {
    QList<ResolvedFavorite> rows;
    rows.reserve(favorites.size());
    for (const Favorite& favorite : favorites)
        if (auto row = resolveOne(favorite, sources))
            rows.append(std::move(*row));
    return rows;
}

QString FavoriteKey::toString() const {
    return QLatin1Char('(') + entityId + QStringLiteral(", ") + korvella::toString(type) + QLatin1Char(')');
}

// Mixes in the same two fields that the defaulted == compares, as equal keys must hash equally.
std::size_t qHash(const FavoriteKey& key, std::size_t seed) noexcept {
    return qHashMulti(seed, static_cast<int>(key.type), key.entityId);
}

QCoro::Task<QList<Favorite>> FavoritesNotifier::build(Ref& ref) {
    // Watching, not reading, makes the notifier build again with a new repository. The member is
    // stored for the other methods, which return early while it is null.
    m_repository = ref.watch(favoriteRepositoryProvider);
    // Held in the coroutine's frame, so the notifier cannot be destroyed while the request is
    // awaited.
    auto keep = shared_from_this();
    auto repository = m_repository;
    auto loading = repository->getFavorites(ref.cancelToken());
    QList<Favorite> favorites = co_await loading;
    co_return favorites;
}

// Hands out a copy, so callers can edit it and pass it back through setState. Unmounted, loading
// without a value and failed all look like an empty list here.
QList<Favorite> FavoritesNotifier::currentList() const {
    if (!mounted())
        return {};
    const QList<Favorite>* list = state().valuePtr();
    return list ? *list : QList<Favorite>{};
}

QCoro::Task<bool> FavoritesNotifier::silentRefresh() {
    auto keep = shared_from_this();
    // A local copy keeps this repository alive through the await even if build stores another one
    // meanwhile.
    auto repository = m_repository;
    if (!repository || !mounted())
        co_return false;
    QList<Favorite> fetched;
    try {
        auto loading = repository->getFavorites(requestToken());
        fetched = co_await loading;
    } catch (const CancelledError&) {
        co_return false;
    } catch (const std::exception& error) {
        logError(kFavoritesSource, QStringLiteral("Silent refresh failed"), error);
        co_return false;
    }
    // The notifier may have been unmounted during the await, and its state must not be set after
    // that.
    if (!mounted())
        co_return false;
    const QList<Favorite>* current = state().valuePtr();
    // An equal list is still stored when the state is loading or holds an error, since otherwise
    // that loading or error would stay on show.
    if (!current || *current != fetched || state().isLoading() || state().hasError())
        setState(FavoritesValue::data(std::move(fetched)));
    co_return true;
}

QCoro::Task<> FavoritesNotifier::refresh() {
    auto keep = shared_from_this();
    auto repository = m_repository;
    if (!repository || !mounted())
        co_return;
    // Set before the request starts, so that views can react at once.
    setState(FavoritesValue::loading());
    std::exception_ptr failure;
    QList<Favorite> fetched;
    try {
        auto loading = repository->getFavorites(requestToken());
        fetched = co_await loading;
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        // The error is kept until after the mounted check, and then becomes the state instead of
        // being thrown.
        failure = std::current_exception();
    }
    if (!mounted())
        co_return;
    if (failure)
        setState(FavoritesValue::error(failure));
    else
        setState(FavoritesValue::data(std::move(fetched)));
}

QCoro::Task<> FavoritesNotifier::toggleFavorite(QString entityId, FavoriteType type) {
    auto keep = shared_from_this();
    if (!mounted())
        co_return;
    // The choice rests on this one snapshot. addFavorite looks for the item again itself, so a
    // favorite that appeared in between is not added twice.
    const QList<Favorite> current = currentList();
    const bool listed =
        std::any_of(current.begin(), current.end(), [&](const Favorite& f) { return isFavoriteOf(f, entityId, type); });
    if (listed) {
        auto removing = removeFavorite(entityId, type);
        co_await removing;
    } else {
        auto adding = addFavorite(entityId, type);
        co_await adding;
    }
}

QCoro::Task<> FavoritesNotifier::addFavorite(QString entityId, FavoriteType type) {
    auto keep = shared_from_this();
    auto repository = m_repository;
    if (!repository || !mounted())
        co_return;
    const QList<Favorite> current = currentList();
    // Starting at 0 means an empty list gives the first favorite 1000. With sort orders 0, 1000
    // and 5000 the new one gets 6000, so it sorts last even where numbers have gaps.
    qint64 highest = 0;
    for (const Favorite& favorite : current) {
        // Already a favorite: nothing is shown and nothing is sent.
        if (isFavoriteOf(favorite, entityId, type))
            co_return;
        highest = std::max(highest, favorite.sortOrder());
    }
    Favorite::Fields fields;
    fields.entityId = entityId;
    fields.type = type;
    fields.sortOrder = (current.isEmpty() ? 0 : highest) + kSortOrderStep;
    fields.createdAt = ref().read(favoriteClockProvider)->nowLocal();
    const Favorite optimistic(std::move(fields));

    OptimisticWrite<Favorite> write;
    // Reads the list when it runs rather than using the snapshot above, so changes made in between
    // are kept.
    write.apply = [this, optimistic] {
        QList<Favorite> next = currentList();
        next.append(optimistic);
        setState(FavoritesValue::data(std::move(next)));
    };
    // Captures copies and the token instead of `this`, so sending the request does not depend on
    // the notifier's state.
    write.commit = [repository, entityId, type, token = requestToken()] {
        return repository->addFavorite(entityId, type, token);
    };
    write.onSuccess = [this, entityId, type](const Favorite& saved) {
        QList<Favorite> next = currentList();
        for (Favorite& favorite : next)
            if (isFavoriteOf(favorite, entityId, type))
                favorite = saved;
        setState(FavoritesValue::data(std::move(next)));
    };
    // A queued write has no answer from the server yet, so the optimistic favorite serves as its
    // result.
    write.onQueued = [optimistic] { return optimistic; };
    write.alive = [this] { return mounted(); };
    // The language forbids co_await inside a catch block, so the error is stored and the reload
    // happens after the handler.
    std::exception_ptr failure;
    try {
        auto writing = runOptimisticWrite(std::move(write));
        co_await writing;
    } catch (const CancelledError&) {
        // A cancelled write goes straight to the caller, with no log entry and no reload.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    logError(kFavoritesSource, QStringLiteral("Add favorite failed"), failure);
    // The list is not rolled back by hand: loading the server's list again replaces the optimistic
    // one. The error is thrown on only after that, so a caller that catches it already sees the
    // reloaded state.
    auto reloading = refresh();
    co_await reloading;
    std::rethrow_exception(failure);
}

// Works like addFavorite, but the answer carries no favorite, so there is nothing to merge on
// success. The request is sent even when the list does not hold the item.
QCoro::Task<> FavoritesNotifier::removeFavorite(QString entityId, FavoriteType type) {
    auto keep = shared_from_this();
    auto repository = m_repository;
    if (!repository || !mounted())
        co_return;
    OptimisticWrite<> write;
    write.apply = [this, entityId, type] {
        QList<Favorite> next = currentList();
        // Removes all entries that match, not just the first.
        next.removeIf([&](const Favorite& f) { return isFavoriteOf(f, entityId, type); });
        setState(FavoritesValue::data(std::move(next)));
    };
    write.commit = [repository, entityId, type, token = requestToken()] {
        return repository->removeFavorite(entityId, type, token);
    };
    write.alive = [this] { return mounted(); };
    std::exception_ptr failure;
    try {
        auto writing = runOptimisticWrite(std::move(write));
        co_await writing;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    logError(kFavoritesSource, QStringLiteral("Remove favorite failed"), failure);
    auto reloading = refresh();
    co_await reloading;
    std::rethrow_exception(failure);
}

QCoro::Task<> FavoritesNotifier::reorder(QList<Favorite> favorites) {
    auto keep = shared_from_this();
    auto repository = m_repository;
    if (!repository || !mounted())
        co_return;
    // The first pass drops repeats and numbers the caller's order, so that placed.size() is
    // exactly the count of leading entries in `next`. Say the list is A, B, C, D and B has no row:
    // placing D, A, C gives `next` as D 0, A 1000, C 2000, B 3000, and only D, A, C are sent.
    const QList<Favorite> placed = favoritesInOrder(favorites, {});
    const QList<Favorite> next = favoritesInOrder(placed, currentList());
    // Only what the caller placed is sent: the server keeps the others after them, as the list does.
    const QList<Favorite> sent = next.mid(0, placed.size());
    OptimisticWrite<QList<Favorite>> write;
    write.apply = [this, next] { setState(FavoritesValue::data(next)); };
    write.commit = [repository, sent, token = requestToken()] { return repository->reorder(sent, token); };
    // The answer replaces the whole list, including the favorites that were not sent.
    write.onSuccess = [this](const QList<Favorite>& answer) { setState(FavoritesValue::data(answer)); };
    write.onQueued = [next] { return next; };
    write.alive = [this] { return mounted(); };
    std::exception_ptr failure;
    try {
        auto writing = runOptimisticWrite(std::move(write));
        co_await writing;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Cancelled writes have left by the rethrow above, so what remains is success or a real
    // failure.
    if (!failure)
        co_return;
    logError(kFavoritesSource, QStringLiteral("Reorder favorites failed"), failure);
    auto reloading = refresh();
    co_await reloading;
    std::rethrow_exception(failure);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// Watches the client, so a new client gives a new repository, which in turn makes
// FavoritesNotifier build again.
extern const Provider<std::shared_ptr<FavoriteRepository>> favoriteRepositoryProvider =
    Provider<std::shared_ptr<FavoriteRepository>>(
        [](Ref& ref) { return std::make_shared<FavoriteRepository>(ref.watch(apiClientProvider)); },
        {.autoDispose = true, .name = "favoriteRepositoryProvider"});

// Clock::system() is handed out by address and not owned here. Being a provider, the clock can be
// replaced by an override.
extern const Provider<const Clock*> favoriteClockProvider =
    Provider<const Clock*>([](Ref&) { return &Clock::system(); });

// No autoDispose is set here, unlike on the two providers below that watch it.
extern const AsyncNotifierProvider<FavoritesNotifier> favoritesProvider =
    AsyncNotifierProvider<FavoritesNotifier>(ProviderOptions{.name = "favoritesProvider"});

// Each source is watched, so a renamed project or a finished task updates its row without the
// favorites being fetched again.
extern const Provider<QList<ResolvedFavorite>> resolvedFavoritesProvider = Provider<QList<ResolvedFavorite>>(
    [](Ref& ref) {
        const QList<Favorite> favorites = loadedOf(ref.watch(favoritesProvider));
        FavoriteSources sources;
        sources.areas = loadedOf(ref.watch(areasWithProjectsProvider));
        sources.people = loadedOf(ref.watch(peopleProvider));
        sources.organizations = loadedOf(ref.watch(organizationsProvider));
        sources.filters = loadedOf(ref.watch(pinnedFiltersProvider));
        sources.tasks = loadedOf(ref.watch(tasksProvider));
        sources.notes = loadedOf(ref.watch(notesProvider));
        return resolveFavorites(favorites, sources);
    },
    {.autoDispose = true, .name = "resolvedFavoritesProvider"});

extern const ProviderFamily<Provider<bool>, FavoriteKey> isFavoritedProvider = Provider<bool>::family<FavoriteKey>(
    [](Ref& ref, const FavoriteKey& key) {
        // Reads the plain list, not the resolved one, so the star is right even before the item
        // lists load. With no list yet the answer is false.
        const QList<Favorite>* favorites = ref.watch(favoritesProvider).valuePtr();
        if (!favorites)
            return false;
        return std::any_of(favorites->begin(), favorites->end(),
                           [&key](const Favorite& f) { return isFavoriteOf(f, key.entityId, key.type); });
    },
    {.autoDispose = true, .name = "isFavoritedProvider"});

} // namespace korvella
