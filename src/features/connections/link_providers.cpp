/*
 * Loads the link data of one entity, keyed by kind and id, and keeps it in providers that the
 * connections screens can edit locally. A load goes from a provider to the link repository with
 * the provider's cancel token, and the answer becomes the provider's state. Local edits do not
 * touch the server: they copy the current value, change the copy and publish it with setState. The
 * list rules behind the suggestion edits sit in two pure functions, withoutLinkedEntity and
 * withLinkedEntityRestored, which know nothing of providers.
 */
#include "features/connections/link_providers.h"

#include "data/session/session_providers.h"

#include <algorithm>

namespace korvella {

namespace {

// The key is taken by value so that the coroutine's frame owns it; the provider's reference need
// not outlive the first suspension.
QCoro::Task<QList<Backlink>> loadEntityBacklinks(std::shared_ptr<LinkRepository> repository, EntityKey key,
                                                 std::shared_ptr<CancelToken> cancel) {
    auto loading = repository->getBacklinks(key.first, key.second, std::move(cancel));
    co_return co_await loading;
}

QCoro::Task<qint64> loadEntitySuggestionsCount(std::shared_ptr<LinkRepository> repository, EntityKey key,
                                               std::shared_ptr<CancelToken> cancel) {
    auto loading = repository->getSuggestionsCount(key.first, key.second, std::move(cancel));
    co_return co_await loading;
}

} // namespace

QCoro::Task<LinksPage> EntityLinksNotifier::build(Ref& ref) {
    // The shared pointer lives in the coroutine's frame, which keeps the repository alive until
    // the answer has arrived.
    std::shared_ptr<LinkRepository> repository = ref.watch(linkRepositoryProvider);
    auto loading = repository->getEntityLinks(m_key.first, m_key.second, ref.cancelToken());
    co_return co_await loading;
}

std::optional<LinksPage> EntityLinksNotifier::currentPage() const {
    if (const LinksPage* page = state().valuePtr())
        return *page;
    return std::nullopt;
}

void EntityLinksNotifier::prependLocal(const LinkedEntity& row) {
    // currentPage hands out a copy, so `page` stays valid while setState replaces the state it was
    // read from.
    const std::optional<LinksPage> page = currentPage();
    if (!page)
        return;
    QList<LinkedEntity> links = page->links();
    links.prepend(row);
    setState(AsyncValue<LinksPage>::data(page->copyWith({.links = std::move(links)})));
}

void EntityLinksNotifier::removeLocal(const QString& linkId) {
    const std::optional<LinksPage> page = currentPage();
    if (!page)
        return;
    QList<LinkedEntity> links = withoutLinkedEntity(page->links(), linkId);
    // Filtering can only drop rows, so an equal size means that no row had this id. Returning here
    // avoids publishing a page that has not changed.
    if (links.size() == page->links().size())
        return;
    setState(AsyncValue<LinksPage>::data(page->copyWith({.links = std::move(links)})));
}

QCoro::Task<QList<LinkedEntity>> EntitySuggestionsNotifier::build(Ref& ref) {
    std::shared_ptr<LinkRepository> repository = ref.watch(linkRepositoryProvider);
    auto loading = repository->getSuggestions(m_key.first, m_key.second, ref.cancelToken());
    co_return co_await loading;
}

std::optional<QList<LinkedEntity>> EntitySuggestionsNotifier::currentList() const {
    if (const QList<LinkedEntity>* list = state().valuePtr())
        return *list;
    return std::nullopt;
}

// A result of 0 means either the first row or no such row. suggestionLocalSteps uses it as the
// place for a restore, where an unlisted suggestion simply goes to the front.
qsizetype EntitySuggestionsNotifier::indexOf(const QString& id) const {
    const std::optional<QList<LinkedEntity>> list = currentList();
    if (!list)
        return 0;
    for (qsizetype i = 0; i < list->size(); ++i) {
        if (list->at(i).id() == id)
            return i;
    }
    return 0;
}

void EntitySuggestionsNotifier::removeLocal(const QString& id) {
    const std::optional<QList<LinkedEntity>> list = currentList();
    if (!list)
        return;
    // This publishes a new list even when no row matched, unlike the removeLocal of the links
    // page.
    setState(AsyncValue<QList<LinkedEntity>>::data(withoutLinkedEntity(*list, id)));
}

void EntitySuggestionsNotifier::restoreLocal(const LinkedEntity& entity, qsizetype index) {
    // Without data the base is an empty list, so a restore at that moment publishes a list with
    // just this entity.
    const QList<LinkedEntity> list = currentList().value_or(QList<LinkedEntity>{});
    QList<LinkedEntity> restored = withLinkedEntityRestored(list, entity, index);
    // withLinkedEntityRestored adds one row or none; an equal size means the id was already listed
    // and there is nothing to publish.
    if (restored.size() == list.size())
        return;
    setState(AsyncValue<QList<LinkedEntity>>::data(std::move(restored)));
}

QList<LinkedEntity> withoutLinkedEntity(const QList<LinkedEntity>& list, const QString& id) {
    QList<LinkedEntity> kept;
    kept.reserve(list.size());
    for (const LinkedEntity& row : list) {
        if (row.id() != id)
            kept.append(row);
    }
    return kept;
}

QList<LinkedEntity> withLinkedEntityRestored(const QList<LinkedEntity>& list, const LinkedEntity& entity,
                                             qsizetype index) {
    // The check by id makes a repeated restore harmless: the second one finds the row and returns
    // the list as it was.
    const bool listed =
        std::any_of(list.begin(), list.end(), [&](const LinkedEntity& row) { return row.id() == entity.id(); });
    if (listed)
        return list;
    QList<LinkedEntity> restored = list;
    // The list may have shrunk since the index was taken. Index 1 in [a, c] gives [a, entity, c],
    // while index 4 in the same list is clamped to 2 and appends. The upper bound is the size
    // itself, as inserting there is valid.
    restored.insert(std::clamp<qsizetype>(index, 0, restored.size()), entity);
    return restored;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<LinkRepository>> linkRepositoryProvider =
    Provider<std::shared_ptr<LinkRepository>>(
        [](Ref& ref) { return std::make_shared<LinkRepository>(ref.watch(apiClientProvider)); },
        {.autoDispose = true, .name = "linkRepositoryProvider"});

extern const ProviderFamily<AsyncNotifierProvider<EntityLinksNotifier>, EntityKey> entityLinksProvider =
    AsyncNotifierProvider<EntityLinksNotifier>::family<EntityKey>(
        ProviderOptions{.autoDispose = true, .name = "entityLinksProvider"});

extern const ProviderFamily<AsyncNotifierProvider<EntitySuggestionsNotifier>, EntityKey> entitySuggestionsProvider =
    AsyncNotifierProvider<EntitySuggestionsNotifier>::family<EntityKey>(
        ProviderOptions{.autoDispose = true, .name = "entitySuggestionsProvider"});

extern const ProviderFamily<FutureProvider<QList<Backlink>>, EntityKey> entityBacklinksProvider =
    FutureProvider<QList<Backlink>>::family<EntityKey>(
        [](Ref& ref, const EntityKey& key) -> QCoro::Task<QList<Backlink>> {
            // The lambda is a plain function that returns the task, so its references are used
            // before it returns and the coroutine works on its own copies.
            return loadEntityBacklinks(ref.watch(linkRepositoryProvider), key, ref.cancelToken());
        },
        {.autoDispose = true, .name = "entityBacklinksProvider"});

extern const ProviderFamily<FutureProvider<qint64>, EntityKey> suggestionsCountProvider =
    FutureProvider<qint64>::family<EntityKey>(
        [](Ref& ref, const EntityKey& key) -> QCoro::Task<qint64> {
            return loadEntitySuggestionsCount(ref.watch(linkRepositoryProvider), key, ref.cancelToken());
        },
        {.autoDispose = true, .name = "suggestionsCountProvider"});

} // namespace korvella
