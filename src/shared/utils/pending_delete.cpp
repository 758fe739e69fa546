#include "shared/utils/pending_delete.h"

#include "core/async/failure_of.h"

#include <exception>

namespace korvella {

QSet<QString> PendingDeleteIds::build(Ref&) {
    m_holds.clear();
    return {};
}

QSet<QString> PendingDeleteIds::add(const QString& id) {
    ++m_holds[id];
    QSet<QString> next = state();
    next.insert(id);
    setState(next);
    return next;
}

void PendingDeleteIds::remove(const QString& id) {
    if (!state().contains(id))
        return;
    auto hold = m_holds.find(id);
    if (hold != m_holds.end() && --hold.value() > 0)
        return;
    m_holds.remove(id);
    QSet<QString> next = state();
    next.remove(id);
    setState(std::move(next));
}

QCoro::Task<> runWithPendingDelete(ProviderContainer& container, QString id,
                                   std::function<QCoro::Task<>()> deleteAction) {
    // The notifier, kept alive across the wait, answers whether its container is still there.
    auto ids = std::static_pointer_cast<PendingDeleteIds>(
        container.read(pendingDeleteIdsProvider.notifier()).shared_from_this());
    ids->add(id);
    auto action = failureOf([&] { return deleteAction(); });
    const std::exception_ptr failure = (co_await action).failure;
    if (ids->mounted())
        ids->remove(id);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> runWithPendingDelete(Ref& ref, QString id, std::function<QCoro::Task<>()> deleteAction) {
    return runWithPendingDelete(ref.container(), std::move(id), std::move(deleteAction));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<PendingDeleteIds> pendingDeleteIdsProvider =
    NotifierProvider<PendingDeleteIds>(ProviderOptions{.name = "pendingDeleteIds"});

} // namespace korvella
