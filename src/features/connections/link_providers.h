#pragma once

#include "core/json/json.h"
#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "data/models/link.h"
#include "data/repositories/link_repository.h"
#include "features/graph/graph_data_provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

namespace korvella {

// An entity as the link providers key it: (kind name, id).
using EntityKey = std::pair<QString, QString>;

// The link repository over the main client; rebuilt when the client changes.
extern const Provider<std::shared_ptr<LinkRepository>> linkRepositoryProvider;

// One item's link page. The link mutations rewrite it (an optimistic row first, its rollback).
class EntityLinksNotifier : public AsyncNotifier<LinksPage> {
public:
    explicit EntityLinksNotifier(EntityKey key)
        : m_key(std::move(key)) {}
    QCoro::Task<LinksPage> build(Ref& ref) override;

    // The loaded page, or none while loading or failed.
    std::optional<LinksPage> currentPage() const;
    // `row` before the page's links; nothing without a page.
    void prependLocal(const LinkedEntity& row);
    // Every row of that id out of the page (`hasMore` kept); nothing without a page.
    void removeLocal(const QString& linkId);

    const EntityKey& key() const { return m_key; }

private:
    EntityKey m_key;
};

// One item's possible connections. The connections panel takes a suggestion out at once and puts it back
// where it was (removeLocal, restoreLocal).
class EntitySuggestionsNotifier : public AsyncNotifier<QList<LinkedEntity>> {
public:
    explicit EntitySuggestionsNotifier(EntityKey key)
        : m_key(std::move(key)) {}
    QCoro::Task<QList<LinkedEntity>> build(Ref& ref) override;

    // The loaded list, or none while loading or failed.
    std::optional<QList<LinkedEntity>> currentList() const;
    // The place of the first row of that id, 0 when it is not listed.
    qsizetype indexOf(const QString& id) const;
    // The list without every row of that id; nothing without data.
    void removeLocal(const QString& id);
    // `entity` back at `index` (clamped to the list) unless a row of its id is listed already.
    void restoreLocal(const LinkedEntity& entity, qsizetype index);

    const EntityKey& key() const { return m_key; }

private:
    EntityKey m_key;
};

// The link data of one entity, each family keyed by (kind, id) and disposed when nothing watches it; writers
// elsewhere only mark them stale (invalidateEntityLinkProviders).
extern const ProviderFamily<AsyncNotifierProvider<EntityLinksNotifier>, EntityKey> entityLinksProvider;
extern const ProviderFamily<AsyncNotifierProvider<EntitySuggestionsNotifier>, EntityKey> entitySuggestionsProvider;
// At most 20, in the server's order.
extern const ProviderFamily<FutureProvider<QList<Backlink>>, EntityKey> entityBacklinksProvider;
extern const ProviderFamily<FutureProvider<qint64>, EntityKey> suggestionsCountProvider;

// The pure forms of the suggestion notifier's local edits.
QList<LinkedEntity> withoutLinkedEntity(const QList<LinkedEntity>& list, const QString& id);
QList<LinkedEntity> withLinkedEntityRestored(const QList<LinkedEntity>& list, const LinkedEntity& entity,
                                             qsizetype index);

} // namespace korvella
