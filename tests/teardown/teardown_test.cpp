// Each kind of asynchronous work of the state container, with its container destroyed while the work
// waits: whether the wait is cancelled at once or answered only after the container is freed, the work
// unwinds without touching freed memory (run under the address sanitizer).
#include "core/async/cancelled_error.h"
#include "core/state/state.h"
#include "unit/core/state/held_requests.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvella {
namespace {

using testing::HeldRequests;

HeldRequests* held = nullptr;
bool cancellable = true;
std::vector<std::string>* ends = nullptr;

const auto sourceProvider = StateProvider<int>([](Ref&) { return 1; });

// Awaits a held request, then reads the container again as a build would.
QCoro::Task<int> load(Ref& ref) {
    const int base = ref.watch(sourceProvider);
    int answer = 0;
    try {
        answer = co_await held->send(ref.cancelToken(), cancellable);
    } catch (const CancelledError&) {
        ends->push_back("cancelled");
        throw;
    }
    if (!ref.mounted()) {
        ends->push_back("unmounted");
        co_return 0;
    }
    ends->push_back("answered");
    co_return base + answer + ref.read(sourceProvider);
}

const auto futureProvider = FutureProvider<int>([](Ref& ref) { return load(ref); });
const auto familyProvider = FutureProvider<int>::family<QString>([](Ref& ref, const QString&) { return load(ref); });

class LoadingNotifier : public AsyncNotifier<int> {
public:
    QCoro::Task<int> build(Ref& ref) override { co_return co_await load(ref); }
};
const auto asyncNotifierProvider = AsyncNotifierProvider<LoadingNotifier>();

// An operation in the shape of a task write: awaits the server, then reads other providers and sets state.
class WritingNotifier : public Notifier<int> {
public:
    int build(Ref& ref) override { return ref.watch(sourceProvider); }
    QCoro::Task<> write() {
        auto self = shared_from_this();
        int answer = 0;
        try {
            answer = co_await held->send(requestToken(), cancellable);
        } catch (const CancelledError&) {
            ends->push_back("cancelled");
            co_return;
        }
        if (!mounted()) {
            ends->push_back("unmounted");
            co_return;
        }
        ends->push_back("answered");
        setState(answer + ref().container().read(sourceProvider));
    }
};
const auto writingProvider = NotifierProvider<WritingNotifier>();

// Awaits the settled value of a loading provider from outside the container.
QCoro::Task<> awaitSettled(ProviderContainer& c) {
    try {
        co_await c.future(futureProvider);
        ends->push_back("settled");
    } catch (const std::exception&) {
        ends->push_back("gone");
    }
}

struct Kind {
    const char* name;
    // Starts the work; returns what keeps it running (a task for a call).
    std::function<std::shared_ptr<void>(ProviderContainer&)> start;
    // The ends seen when cancelled at once / answered after the container went.
    std::vector<std::string> whenCancelled;
    std::vector<std::string> whenAnsweredLate;
};

std::shared_ptr<void> keepTask(QCoro::Task<> task) {
    return std::make_shared<QCoro::Task<>>(std::move(task));
}

class ContainerTeardown : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        held = &m_held;
        ends = &m_ends;
        cancellable = GetParam();
    }
    void TearDown() override {
        QCoreApplication::sendPostedEvents();
        held = nullptr;
        ends = nullptr;
    }
    HeldRequests m_held;
    std::vector<std::string> m_ends;
};

TEST_P(ContainerTeardown, WorkWaitingWhenTheContainerGoesUnwindsWithoutTouchingIt) {
    const std::vector<Kind> kinds{
        {"future provider",
         [](ProviderContainer& c) {
             c.read(futureProvider);
             return std::shared_ptr<void>();
         },
         {"cancelled"},
         {"unmounted"}},
        {"family member",
         [](ProviderContainer& c) {
             c.read(familyProvider(QStringLiteral("k")));
             return std::shared_ptr<void>();
         },
         {"cancelled"},
         {"unmounted"}},
        {"async notifier",
         [](ProviderContainer& c) {
             c.read(asyncNotifierProvider);
             return std::shared_ptr<void>();
         },
         {"cancelled"},
         {"unmounted"}},
        {"notifier call",
         [](ProviderContainer& c) { return keepTask(c.read(writingProvider.notifier()).write()); },
         {"cancelled"},
         {"unmounted"}},
        {"awaiting a provider's settled value",
         [](ProviderContainer& c) { return keepTask(awaitSettled(c)); },
         {"cancelled", "gone"},
         {"gone", "unmounted"}},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        m_held = {};
        m_ends.clear();
        auto container = std::make_unique<ProviderContainer>();
        auto running = kind.start(*container);
        ASSERT_EQ(m_held.size(), 1u);
        container.reset();
        QCoreApplication::sendPostedEvents(); // waiters resume from the event loop
        m_held.release(0, 5);                 // no-op once cancelled
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(m_held.at(0).cancelled, cancellable);
        EXPECT_EQ(m_ends, cancellable ? kind.whenCancelled : kind.whenAnsweredLate);
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, ContainerTeardown, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "CancelledAtOnce" : "AnsweredAfterTheContainerWent");
                         });

} // namespace
} // namespace korvella
