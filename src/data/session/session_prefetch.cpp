#include "data/session/session_prefetch.h"

#include "core/async/detached.h"

namespace korvella {

std::shared_ptr<SessionPrefetch> SessionPrefetch::start(std::shared_ptr<SecureStorage> storage) {
    auto prefetch = std::shared_ptr<SessionPrefetch>(new SessionPrefetch(std::move(storage)));
    detach(run(prefetch), QStringLiteral("[SessionPrefetch]"));
    return prefetch;
}

QCoro::Task<> SessionPrefetch::run(std::shared_ptr<SessionPrefetch> self) {
    try {
        self->m_result = co_await self->m_storage->loadSession();
    } catch (...) {
        self->m_error = std::current_exception();
    }
    self->m_done.open();
}

QCoro::Task<std::optional<SessionLoadResult>> SessionPrefetch::take() {
    const auto self = shared_from_this(); // the wait list lives in this object
    if (m_taken)
        co_return std::nullopt;
    m_taken = true;
    co_await m_done.wait();
    if (m_error)
        std::rethrow_exception(m_error);
    co_return m_result;
}

extern const Provider<std::shared_ptr<SessionPrefetch>> sessionPrefetchProvider =
    Provider<std::shared_ptr<SessionPrefetch>>([](Ref&) { return std::shared_ptr<SessionPrefetch>(); });

} // namespace korvella
