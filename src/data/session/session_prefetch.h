#pragma once

#include "core/async/wait_list.h"
#include "core/state/provider.h"
#include "data/session/secure_storage.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace korvella {

// The stored session, read from the secure store as the first step of start-up, so its round trips to the
// keyring overlap the rest of the start instead of following it. The session's hydration takes the result
// once (`take`); a second reader, or a container without a prefetch, reads the store itself.
class SessionPrefetch : public std::enable_shared_from_this<SessionPrefetch> {
public:
    // Reads through `storage` on this thread.
    static std::shared_ptr<SessionPrefetch> start(std::shared_ptr<SecureStorage> storage);
    // Reads on a thread of its own, through a store `makeStore` makes there: the keyring's replies are handled
    // there while this thread builds the interface, instead of waiting behind it. `storage`, the store the rest
    // of the run uses, learns from the read when no keyring answers.
    static std::shared_ptr<SessionPrefetch> startOnOwnThread(std::shared_ptr<SecureStorage> storage,
                                                             std::function<std::unique_ptr<SecureStore>()> makeStore);
    ~SessionPrefetch();

    // The read's outcome (its error rethrown), or nothing when it was taken already.
    QCoro::Task<std::optional<SessionLoadResult>> take();

    const std::shared_ptr<SecureStorage>& storage() const { return m_storage; }

private:
    explicit SessionPrefetch(std::shared_ptr<SecureStorage> storage)
        : m_storage(std::move(storage)) {}
    static QCoro::Task<> run(std::shared_ptr<SessionPrefetch> self);
    void finish(std::optional<SessionLoadResult> result, std::exception_ptr error);

    std::shared_ptr<SecureStorage> m_storage;
    std::optional<SessionLoadResult> m_result;
    std::exception_ptr m_error;
    bool m_taken = false;
    WaitList m_done;
    std::unique_ptr<QThread> m_thread;
};

// Start-up's prefetch; none in a container that start-up did not make (tests, the session read as before).
extern const Provider<std::shared_ptr<SessionPrefetch>> sessionPrefetchProvider;

} // namespace korvella
