#pragma once

#include "core/state/future_provider.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/models/entity_alias.h"
#include "data/repositories/alias_repository.h"
#include "features/connections/link_mutations.h"
#include "features/connections/link_providers.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace korvella {

// The alias repository over the main client; rebuilt when the client changes.
extern const Provider<std::shared_ptr<AliasRepository>> aliasRepositoryProvider;

// One item's aliases in the server's order. A write queued offline shows its change here until the list reloads.
class EntityAliasesNotifier : public AsyncNotifier<QList<EntityAlias>> {
public:
    explicit EntityAliasesNotifier(EntityKey key)
        : m_key(std::move(key)) {}
    QCoro::Task<QList<EntityAlias>> build(Ref& ref) override;

    std::optional<QList<EntityAlias>> currentList() const;
    void appendLocal(const EntityAlias& alias);
    void removeLocal(const QString& aliasId);

private:
    EntityKey m_key;
};

// (kind, id) → the item's aliases; disposed when nothing watches it.
extern const ProviderFamily<AsyncNotifierProvider<EntityAliasesNotifier>, EntityKey> entityAliasesProvider;

// The alias writes. Accepted, they reload the item's list; queued offline they count as done (the list shows
// the change at once); any other failure reaches the caller before anything changed.
class AliasMutations : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // The text as given (the editor trims it).
    QCoro::Task<ConnectionWriteOutcome> addAlias(QString kind, QString id, QString text);
    QCoro::Task<ConnectionWriteOutcome> removeAlias(QString kind, QString id, QString aliasId);

private:
    std::shared_ptr<AliasMutations> keepAlive();
};

// Kept for the life of the container.
extern const NotifierProvider<AliasMutations> aliasMutationsProvider;

// What the editor does with a typed alias before anything is sent.
enum class AliasAddCheck {
    empty,     // nothing but white space: nothing happens
    busy,      // an add is in flight: nothing happens
    duplicate, // listed already (own or derived, ignoring case): "\"<text>\" is already listed", field cleared
    send,      // send the trimmed text
};
// `loaded` is none while the list loads or failed: then nothing can be a duplicate.
AliasAddCheck checkAliasToAdd(const QString& trimmedText, bool adding, const std::optional<QList<EntityAlias>>& loaded);
// "\"<text>\" is already listed".
QString aliasAlreadyListedMessage(const QString& text);
// Own aliases first, then the derived ones, each group in server order.
QList<EntityAlias> aliasesInChipOrder(const QList<EntityAlias>& aliases);

} // namespace korvella
