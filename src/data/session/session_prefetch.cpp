#include "data/session/session_prefetch.h"

#include "core/async/detached.h"

#include <QCoreApplication>
#include <QThread>

namespace korvella {

namespace {

struct PrefetchOutcome {
    std::optional<SessionLoadResult> result;
    std::exception_ptr error;
    bool noBackend = false;
    bool done = false;
};

// The read on the reading thread; ends that thread's event loop when it is over.
QCoro::Task<> readSessionOnThisThread(std::shared_ptr<SecureStorage> storage, PrefetchOutcome* out) {
    try {
        out->result = co_await storage->loadSession();
    } catch (...) {
        out->error = std::current_exception();
    }
    out->noBackend = storage->persistenceUnavailable();
    out->done = true;
    QThread::currentThread()->quit();
}

// A thread whose event loop runs one session read: the store is made, used and destroyed there (its keyring jobs
// run on the keyring thread); the outcome is handed to `deliver` on the application's thread.
class SessionReadThread final : public QThread {
public:
    SessionReadThread(std::function<std::unique_ptr<SecureStore>()> makeStore,
                      std::function<void(PrefetchOutcome)> deliver)
        : m_makeStore(std::move(makeStore))
        , m_deliver(std::move(deliver)) {
        setObjectName(QStringLiteral("SessionPrefetch"));
    }

protected:
    void run() override {
        PrefetchOutcome outcome;
        {
            auto storage = std::make_shared<SecureStorage>(std::shared_ptr<SecureStore>(m_makeStore()));
            // Runs until its first wait; the thread's loop carries it on and ends with it.
            QCoro::Task<> reading = readSessionOnThisThread(storage, &outcome);
            exec();
            // Stopped first (the application is going): a read still waiting for the keyring is left unfinished.
            if (!outcome.done)
                return;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [deliver = m_deliver, outcome] { deliver(outcome); }, Qt::QueuedConnection);
    }

private:
    std::function<std::unique_ptr<SecureStore>()> m_makeStore;
    std::function<void(PrefetchOutcome)> m_deliver;
};

} // namespace

std::shared_ptr<SessionPrefetch> SessionPrefetch::start(std::shared_ptr<SecureStorage> storage) {
    auto prefetch = std::shared_ptr<SessionPrefetch>(new SessionPrefetch(std::move(storage)));
    detach(run(prefetch), QStringLiteral("[SessionPrefetch]"));
    return prefetch;
}

std::shared_ptr<SessionPrefetch>
SessionPrefetch::startOnOwnThread(std::shared_ptr<SecureStorage> storage,
                                  std::function<std::unique_ptr<SecureStore>()> makeStore) {
    auto prefetch = std::shared_ptr<SessionPrefetch>(new SessionPrefetch(std::move(storage)));
    std::weak_ptr<SessionPrefetch> weak = prefetch;
    prefetch->m_thread = std::make_unique<SessionReadThread>(std::move(makeStore), [weak](PrefetchOutcome outcome) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (outcome.noBackend)
            self->m_storage->markPersistenceUnavailable();
        self->finish(std::move(outcome.result), outcome.error);
    });
    prefetch->m_thread->start();
    return prefetch;
}

SessionPrefetch::~SessionPrefetch() {
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

QCoro::Task<> SessionPrefetch::run(std::shared_ptr<SessionPrefetch> self) {
    std::optional<SessionLoadResult> result;
    std::exception_ptr error;
    try {
        result = co_await self->m_storage->loadSession();
    } catch (...) {
        error = std::current_exception();
    }
    self->finish(std::move(result), error);
}

void SessionPrefetch::finish(std::optional<SessionLoadResult> result, std::exception_ptr error) {
    m_result = std::move(result);
    m_error = error;
    m_done.open();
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
