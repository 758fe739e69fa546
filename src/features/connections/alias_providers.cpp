#include "features/connections/alias_providers.h"

#include "core/network/app_failure.h"
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"

#include <algorithm>

namespace korvella {

namespace {

EntityAliasesNotifier* aliveAliases(ProviderContainer& container, const QString& kind, const QString& id) {
    const auto member = entityAliasesProvider(EntityKey{kind, id});
    if (!container.exists(member))
        return nullptr;
    return &container.read(member.notifier());
}

} // namespace

QCoro::Task<QList<EntityAlias>> EntityAliasesNotifier::build(Ref& ref) {
    std::shared_ptr<AliasRepository> repository = ref.watch(aliasRepositoryProvider);
    auto loading = repository->loadEntityAliases(m_key.first, m_key.second, ref.cancelToken());
    co_return co_await loading;
}

std::optional<QList<EntityAlias>> EntityAliasesNotifier::currentList() const {
    if (const QList<EntityAlias>* list = state().valuePtr())
        return *list;
    return std::nullopt;
}

void EntityAliasesNotifier::appendLocal(const EntityAlias& alias) {
    std::optional<QList<EntityAlias>> list = currentList();
    if (!list)
        return;
    list->append(alias);
    setState(AsyncValue<QList<EntityAlias>>::data(std::move(*list)));
}

void EntityAliasesNotifier::removeLocal(const QString& aliasId) {
    const std::optional<QList<EntityAlias>> list = currentList();
    if (!list)
        return;
    QList<EntityAlias> kept;
    for (const EntityAlias& alias : *list) {
        if (alias.id() != aliasId)
            kept.append(alias);
    }
    if (kept.size() != list->size())
        setState(AsyncValue<QList<EntityAlias>>::data(std::move(kept)));
}

std::shared_ptr<AliasMutations> AliasMutations::keepAlive() {
    return std::static_pointer_cast<AliasMutations>(shared_from_this());
}

QCoro::Task<ConnectionWriteOutcome> AliasMutations::addAlias(QString kind, QString id, QString text) {
    auto self = keepAlive();
    std::shared_ptr<AliasRepository> repository = ref().read(aliasRepositoryProvider);
    try {
        auto adding = repository->addAlias(kind, id, text, requestToken());
        co_await adding;
    } catch (...) {
        if (!isOfflineQueuedError(std::current_exception()) || !self->mounted())
            throw;
        // Shown under a stand-in id until the list reloads with the server's.
        if (EntityAliasesNotifier* aliases = aliveAliases(ref().container(), kind, id)) {
            aliases->appendLocal(EntityAlias({.id = QStringLiteral("queued-") + text,
                                              .entityType = kind,
                                              .entityId = id,
                                              .alias = text,
                                              .source = QStringLiteral("user")}));
        }
        co_return ConnectionWriteOutcome::queued;
    }
    if (self->mounted())
        ref().container().invalidate(entityAliasesProvider(EntityKey{kind, id}));
    co_return ConnectionWriteOutcome::sent;
}

QCoro::Task<ConnectionWriteOutcome> AliasMutations::removeAlias(QString kind, QString id, QString aliasId) {
    auto self = keepAlive();
    std::shared_ptr<AliasRepository> repository = ref().read(aliasRepositoryProvider);
    try {
        auto removing = repository->removeAlias(kind, id, aliasId, requestToken());
        co_await removing;
    } catch (...) {
        if (!isOfflineQueuedError(std::current_exception()) || !self->mounted())
            throw;
        if (EntityAliasesNotifier* aliases = aliveAliases(ref().container(), kind, id))
            aliases->removeLocal(aliasId);
        co_return ConnectionWriteOutcome::queued;
    }
    if (self->mounted())
        ref().container().invalidate(entityAliasesProvider(EntityKey{kind, id}));
    co_return ConnectionWriteOutcome::sent;
}

AliasAddCheck checkAliasToAdd(const QString& trimmedText, bool adding,
                              const std::optional<QList<EntityAlias>>& loaded) {
    if (trimmedText.isEmpty())
        return AliasAddCheck::empty;
    if (adding)
        return AliasAddCheck::busy;
    if (loaded) {
        const QString lowered = trimmedText.toLower();
        for (const EntityAlias& alias : *loaded) {
            if (alias.alias().toLower() == lowered)
                return AliasAddCheck::duplicate;
        }
    }
    return AliasAddCheck::send;
}

QString aliasAlreadyListedMessage(const QString& text) {
    return QLatin1Char('"') + text + QStringLiteral("\" is already listed");
}

QList<EntityAlias> aliasesInChipOrder(const QList<EntityAlias>& aliases) {
    QList<EntityAlias> ordered = aliases;
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const EntityAlias& alias) { return !isDerivedAlias(alias); });
    return ordered;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<AliasRepository>> aliasRepositoryProvider =
    Provider<std::shared_ptr<AliasRepository>>(
        [](Ref& ref) { return std::make_shared<AliasRepository>(ref.watch(apiClientProvider)); },
        {.autoDispose = true, .name = "aliasRepositoryProvider"});

extern const ProviderFamily<AsyncNotifierProvider<EntityAliasesNotifier>, EntityKey> entityAliasesProvider =
    AsyncNotifierProvider<EntityAliasesNotifier>::family<EntityKey>(
        ProviderOptions{.autoDispose = true, .name = "entityAliasesProvider"});

extern const NotifierProvider<AliasMutations> aliasMutationsProvider =
    NotifierProvider<AliasMutations>(ProviderOptions{.name = "aliasMutations"});

} // namespace korvella
