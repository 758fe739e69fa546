/*
 * Loads the alias list of one item, keyed by kind and id, and sends additions and removals through
 * an optimistic write. A write the server answered invalidates the list so that it is loaded
 * again, while a queued write edits the list already held, if there is one. The functions near the
 * end are plain helpers: one decides whether a typed alias may be sent, the others word the
 * duplicate message and order the chips.
 */
#include "features/connections/alias_providers.h"

#include "core/async/cancelled_error.h"
#include "core/network/app_failure.h"
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "data/writes/optimistic_write.h"

#include <algorithm>

namespace korvella {

namespace {

// Asks exists first, so read is reached only for a list the container already holds; otherwise the
// caller gets null and has nothing to edit.
EntityAliasesNotifier* aliveAliases(ProviderContainer& container, const QString& kind, const QString& id) {
    const auto member = entityAliasesProvider(EntityKey{kind, id});
    if (!container.exists(member))
        return nullptr;
    return &container.read(member.notifier());
}

} // namespace

// The key's first part is the kind and its second the id. The request carries the ref's own cancel
// token.
QCoro::Task<QList<EntityAlias>> EntityAliasesNotifier::build(Ref& ref) {
    std::shared_ptr<AliasRepository> repository = ref.watch(aliasRepositoryProvider);
    auto loading = repository->loadEntityAliases(m_key.first, m_key.second, ref.cancelToken());
    co_return co_await loading;
}

// Returns a copy the callers can change before handing it back through setState. No value means
// nothing is loaded, which differs from a loaded list that is empty.
std::optional<QList<EntityAlias>> EntityAliasesNotifier::currentList() const {
    if (const QList<EntityAlias>* list = state().valuePtr())
        return *list;
    return std::nullopt;
}

void EntityAliasesNotifier::appendLocal(const EntityAlias& alias) {
    std::optional<QList<EntityAlias>> list = currentList();
    // With no list loaded the alias is dropped here, since a list holding only this entry would
    // pass for the complete one.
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
    // State is set only when an id matched: three aliases in and three kept means nothing changed.
    if (kept.size() != list->size())
        setState(AsyncValue<QList<EntityAlias>>::data(std::move(kept)));
}

// shared_from_this yields a pointer to a base type, hence the cast. The write coroutines hold the
// result so that this object outlives their suspensions.
std::shared_ptr<AliasMutations> AliasMutations::keepAlive() {
    return std::static_pointer_cast<AliasMutations>(shared_from_this());
}

namespace {

// The commit of an alias write: its outcome once the server answered.
template <class Answer> QCoro::Task<ConnectionWriteOutcome> aliasWriteSent(QCoro::Task<Answer> sending) {
    // The answer's content is dropped. A failure thrown by the request leaves the coroutine here,
    // so sent is returned only after the request completed.
    co_await sending;
    co_return ConnectionWriteOutcome::sent;
}

} // namespace

// The strings are taken by value because the coroutine may resume after the caller's own are gone.
// The callbacks capture their own copies for the same reason.
QCoro::Task<ConnectionWriteOutcome> AliasMutations::addAlias(QString kind, QString id, QString text) {
    auto self = keepAlive();
    std::shared_ptr<AliasRepository> repository = ref().read(aliasRepositoryProvider);
    ProviderContainer& container = ref().container();
    OptimisticWrite<ConnectionWriteOutcome> write;
    write.commit = [repository, kind, id, text, token = requestToken()] {
        return aliasWriteSent(repository->addAlias(kind, id, text, token));
    };
    // Capturing self keeps the object valid for this check even after it has been unmounted.
    write.alive = [self] { return self->mounted(); };
    write.onSuccess = [&container, kind, id](ConnectionWriteOutcome) {
        container.invalidate(entityAliasesProvider(EntityKey{kind, id}));
    };
    // Shown under a stand-in id until the list reloads with the server's.
    write.onQueued = [&container, kind, id, text] {
        // The list may have gone while the write was pending, so it is looked up now rather than
        // captured earlier. Without one the outcome is still queued.
        if (EntityAliasesNotifier* aliases = aliveAliases(container, kind, id)) {
            aliases->appendLocal(EntityAlias({.id = QStringLiteral("queued-") + text,
                                              .entityType = kind,
                                              .entityId = id,
                                              .alias = text,
                                              .source = QStringLiteral("user")}));
        }
        return ConnectionWriteOutcome::queued;
    };
    auto writing = runOptimisticWrite(std::move(write));
    const ConnectionWriteOutcome outcome = co_await writing;
    co_return outcome;
}

// Follows the same path as addAlias, except that a queued removal takes the entry out of the held
// list by its id.
QCoro::Task<ConnectionWriteOutcome> AliasMutations::removeAlias(QString kind, QString id, QString aliasId) {
    auto self = keepAlive();
    std::shared_ptr<AliasRepository> repository = ref().read(aliasRepositoryProvider);
    ProviderContainer& container = ref().container();
    OptimisticWrite<ConnectionWriteOutcome> write;
    write.commit = [repository, kind, id, aliasId, token = requestToken()] {
        return aliasWriteSent(repository->removeAlias(kind, id, aliasId, token));
    };
    write.alive = [self] { return self->mounted(); };
    write.onSuccess = [&container, kind, id](ConnectionWriteOutcome) {
        container.invalidate(entityAliasesProvider(EntityKey{kind, id}));
    };
    write.onQueued = [&container, kind, id, aliasId] {
        if (EntityAliasesNotifier* aliases = aliveAliases(container, kind, id))
            aliases->removeLocal(aliasId);
        return ConnectionWriteOutcome::queued;
    };
    auto writing = runOptimisticWrite(std::move(write));
    const ConnectionWriteOutcome outcome = co_await writing;
    co_return outcome;
}

// Expects text that is already trimmed, as spaces alone would not count as empty. The order
// decides the answer: empty text wins over a running add, and that wins over a duplicate. While no
// list is loaded the duplicate check is skipped and the text may be sent.
AliasAddCheck checkAliasToAdd(const QString& trimmedText, bool adding,
                              const std::optional<QList<EntityAlias>>& loaded) {
    if (trimmedText.isEmpty())
        return AliasAddCheck::empty;
    if (adding)
        return AliasAddCheck::busy;
    if (loaded) {
        // Both sides are lowered, so "Bob" is a duplicate of a listed "BOB".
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

// Puts aliases that are not derived first and keeps the order within each group: derived A, manual
// B, derived C, manual D becomes B, D, A, C. The caller's list stays as it was.
QList<EntityAlias> aliasesInChipOrder(const QList<EntityAlias>& aliases) {
    QList<EntityAlias> ordered = aliases;
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const EntityAlias& alias) { return !isDerivedAlias(alias); });
    return ordered;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// A const at namespace scope is private to its source file by default; extern gives these
// definitions the external linkage other files need.
extern const Provider<std::shared_ptr<AliasRepository>> aliasRepositoryProvider =
    Provider<std::shared_ptr<AliasRepository>>(
        [](Ref& ref) { return std::make_shared<AliasRepository>(ref.watch(apiClientProvider)); },
        {.autoDispose = true, .name = "aliasRepositoryProvider"});

extern const ProviderFamily<AsyncNotifierProvider<EntityAliasesNotifier>, EntityKey> entityAliasesProvider =
    AsyncNotifierProvider<EntityAliasesNotifier>::family<EntityKey>(
        ProviderOptions{.autoDispose = true, .name = "entityAliasesProvider"});

// Unlike the two providers above, this one does not ask for autoDispose.
extern const NotifierProvider<AliasMutations> aliasMutationsProvider =
    NotifierProvider<AliasMutations>(ProviderOptions{.name = "aliasMutations"});

} // namespace korvella
