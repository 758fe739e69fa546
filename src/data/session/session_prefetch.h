#pragma once

#include "core/async/wait_list.h"
#include "core/state/provider.h"
#include "data/session/secure_storage.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace korvella {

// The stored session, read from the secure store as the first step of start-up, so its round trips to the
// keyring overlap the rest of the start instead of following it. The session's hydration takes the result
// once (`take`); a second reader, or a container without a prefetch, reads the store itself.
class SessionPrefetch : public std::enable_shared_from_this<SessionPrefetch> {
public:
    static std::shared_ptr<SessionPrefetch> start(std::shared_ptr<SecureStorage> storage);

    // The read's outcome (its error rethrown), or nothing when it was taken already.
    QCoro::Task<std::optional<SessionLoadResult>> take();

    const std::shared_ptr<SecureStorage>& storage() const { return m_storage; }

private:
    explicit SessionPrefetch(std::shared_ptr<SecureStorage> storage)
        : m_storage(std::move(storage)) {}
    static QCoro::Task<> run(std::shared_ptr<SessionPrefetch> self);

    std::shared_ptr<SecureStorage> m_storage;
    std::optional<SessionLoadResult> m_result;
    std::exception_ptr m_error;
    bool m_taken = false;
    WaitList m_done;
};

// Start-up's prefetch; none in a container that start-up did not make (tests, the session read as before).
extern const Provider<std::shared_ptr<SessionPrefetch>> sessionPrefetchProvider;

} // namespace korvella
