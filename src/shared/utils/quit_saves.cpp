#include "shared/utils/quit_saves.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/async/shared_completion.h"
#include "core/log/log.h"

#include <vector>

namespace korvella {

QuitSaves::Registration::Registration(Registration&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(other.m_id) {
    other.m_state.reset();
}

QuitSaves::Registration& QuitSaves::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = other.m_id;
        other.m_state.reset();
    }
    return *this;
}

void QuitSaves::Registration::reset() {
    if (auto state = m_state.lock())
        state->flushes.erase(m_id);
    m_state.reset();
}

QuitSaves::Registration QuitSaves::add(std::function<QCoro::Task<>()> flush) {
    const quint64 id = m_state->next++;
    m_state->flushes.emplace(id, std::move(flush));
    return Registration(m_state, id);
}

namespace {

struct QuitRun {
    std::shared_ptr<SharedCompletion> done = SharedCompletion::create();
    int remaining = 0;
    std::unique_ptr<Timer> bound;
};

QCoro::Task<> runQuitFlush(std::shared_ptr<QuitRun> run, std::function<QCoro::Task<>()> flush) {
    try {
        co_await flush();
    } catch (const CancelledError&) {
        // Its owner went: nothing left to save there.
    } catch (const std::exception& error) {
        logLine(QStringLiteral("QuitSaves: a save before quitting failed: ") + errorText(error));
    }
    if (--run->remaining == 0)
        run->done->complete();
}

} // namespace

QCoro::Task<> QuitSaves::flushAll(std::chrono::milliseconds bound) {
    std::vector<std::function<QCoro::Task<>()>> flushes;
    for (const auto& [id, flush] : m_state->flushes)
        flushes.push_back(flush);
    if (flushes.empty())
        co_return;
    auto run = std::make_shared<QuitRun>();
    run->remaining = int(flushes.size());
    // The timer belongs to the run, so its callback never outlives what it completes.
    run->bound = m_timers.createTimer([done = run->done.get()] { done->complete(); });
    run->bound->start(bound);
    for (auto& flush : flushes)
        detach(runQuitFlush(run, std::move(flush)), QStringLiteral("QuitSaves"));
    co_await SharedCompletion::wait(run->done);
    run->bound->stop();
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<TimerFactory*> quitSavesTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

extern const Provider<std::shared_ptr<QuitSaves>> quitSavesProvider = Provider<std::shared_ptr<QuitSaves>>(
    [](Ref& ref) { return std::make_shared<QuitSaves>(*ref.watch(quitSavesTimersProvider)); },
    {.name = "quitSavesProvider"});

} // namespace korvella
