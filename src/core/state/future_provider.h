/*
 * Loads values with coroutines and publishes their progress as AsyncValue state of a provider
 * element. A build publishes loading, starts the task and leaves it to a driver coroutine; the
 * outcome returns through a shared link and a build number, so a result that comes too late or for
 * a gone element is dropped. Function providers and notifier providers share this path and differ
 * in what they start and what they keep alive meanwhile. Code that awaits a provider queues on its
 * element and is released by the next settled state or by disposal.
 */
#pragma once

#include "core/state/async_value.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_family.h"
#include "core/state/provider_handle.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QPromise>

#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace korvella {

namespace detail {

// Awaits one build's task and hands its outcome back; never throws, so nothing
// reaches the event loop. `ref` and `keep` hold what the body refers to (its Ref,
// its declaration, its family key, its notifier) until it ends.
template <class T, class Done>
QCoro::Task<> driveBuild(QCoro::Task<T> task, Done done, std::shared_ptr<Ref> ref, std::shared_ptr<const void> keep,
                         std::shared_ptr<const void> keepArg) {
    // At the end either the value is filled or the error is set; the receiver tells success from
    // failure by the value alone.
    std::optional<T> value;
    std::exception_ptr error;
    try {
        // Awaiting rethrows what the body threw, so a failed load and a failed move of the result
        // both end in the catch below.
        value.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done(std::move(value), error);
    (void)ref;
    (void)keep;
    (void)keepArg;
}

// Element whose state follows one asynchronous build at a time. Drivers of older builds may still
// be running, because nothing here stops a coroutine; they only lose the right to report.
template <class T> class FutureElement : public ValueElement<AsyncValue<T>> {
public:
    // Someone awaiting the next settled state (ProviderContainer::future).
    struct Waiter {
        // Carries no data, only the wake-up; the outcome travels in the field below.
        QPromise<void> promise;
        std::optional<AsyncValue<T>> settled; // stays empty when the provider went first
    };

    using ValueElement<AsyncValue<T>>::ValueElement;
    // The link is cleared first, so a driver that ends later finds no element. Waiters share
    // ownership of their record and can still read it after this element is gone.
    ~FutureElement() override {
        m_link->element = nullptr;
        releaseWaiters();
    }

    // Meant for a provider that is loading now: a waiter is answered by a later change, not by a
    // state that has already settled.
    std::shared_ptr<Waiter> addWaiter() {
        auto waiter = std::make_shared<Waiter>();
        waiter->promise.start();
        m_waiters.push_back(waiter);
        return waiter;
    }
    // A loading state leaves the waiters queued, so a reload that restarts before the first load
    // ends does not wake them; they get the outcome of the newer run.
    void onChanged() override {
        const AsyncValue<T>* v = this->peek();
        if (!v || v->isLoading() || m_waiters.empty())
            return;
        // The list is emptied before anyone is woken, so a waiter added meanwhile waits for the
        // next settled state and does not disturb this loop.
        auto waiters = std::move(m_waiters);
        m_waiters.clear();
        // Awaiters resume from the event loop, never inside the container's own step.
        for (auto& w : waiters) {
            // Stored before finishing the promise, because the awaiting code reads it as soon as
            // it resumes and takes an empty one for a disposal.
            w->settled = *v;
            w->promise.finish();
        }
    }

    void build(Ref& ref) override {
        // The driver keeps this number by value and presents it with its result, to be compared
        // with the counter at that time.
        const std::uint64_t generation = ++m_generation;
        // A reload keeps showing the last data.
        const AsyncValue<T>* previous = this->peek();
        // Only data is carried over, not an earlier error: after a failed load without data the
        // state is plain loading again.
        this->setValue(previous ? AsyncValue<T>::loading().withPrevious(*previous) : AsyncValue<T>::loading());
        // A QCoro task starts running at once, so the body executes here up to its first
        // suspension. A body that never suspends is already finished when the driver awaits it,
        // and its result is then settled before this build returns.
        QCoro::Task<T> task = start(ref);
        auto link = m_link;
        driveBuild<T>(
            std::move(task),
            [link, generation](std::optional<T> value, std::exception_ptr error) {
                // Null once the element was disposed or destroyed; the outcome is then discarded.
                if (auto* e = link->element)
                    e->complete(generation, std::move(value), std::move(error));
            },
            ref.shared_from_this(), keepWhileRunning(), this->m_id.arg);
    }
    void fail(std::exception_ptr error) override { settle(AsyncValue<T>::error(std::move(error))); }
    // Outdates the running load at once rather than at the next build. For example build 1 runs
    // with number 1, invalidation makes the counter 2 and the rebuild 3; a late result carrying 1
    // matches neither.
    void invalidated() override { ++m_generation; }
    // Disposal can come well before destruction, so it cuts off the drivers and wakes the waiters
    // itself. The destructor repeating this is harmless, as the list is empty by then.
    void disposing() override {
        ++m_generation;
        m_link->element = nullptr;
        releaseWaiters();
    }

    // Entry point for a driver's result. Settling changes the state first; the container is told
    // afterwards, since the result normally arrives from the event loop and not during a step of
    // the container.
    void complete(std::uint64_t generation, std::optional<T> value, std::exception_ptr error) {
        // A result of an older build is dropped, never merged.
        if (generation != m_generation)
            return;
        if (value)
            settle(AsyncValue<T>::data(std::move(*value)));
        else
            settle(AsyncValue<T>::error(std::move(error)));
        if (this->m_container)
            this->m_container->afterExternalChange();
    }

protected:
    // Begins the load for one build; the returned task is handed to the driver.
    virtual QCoro::Task<T> start(Ref& ref) = 0;
    // The object that owns what the running coroutine refers to. The driver holds it until the
    // body ends, even if this element goes first.
    virtual std::shared_ptr<const void> keepWhileRunning() const = 0;

private:
    // An error takes over the last data, so after data 5 a failed reload has both hasError() and
    // hasValue() true and still yields 5. New data replaces the old entirely.
    void settle(AsyncValue<T> next) {
        const AsyncValue<T>* previous = this->peek();
        this->setValue(previous && !next.hasValue() ? next.withPrevious(*previous) : std::move(next));
    }

    // Wakes the waiters with their outcome left empty, which awaitSettled() turns into an
    // exception.
    void releaseWaiters() {
        auto waiters = std::move(m_waiters);
        m_waiters.clear();
        for (auto& w : waiters)
            w->promise.finish();
    }

    // Shared by the element and its drivers. The element sets the pointer to null when it goes,
    // which a driver could not learn from a raw pointer of its own.
    struct Link {
        FutureElement* element;
    };
    std::vector<std::shared_ptr<Waiter>> m_waiters;
    std::shared_ptr<Link> m_link = std::make_shared<Link>(Link{this});
    // Raised by each build, invalidation and disposal; only a result with the current number is
    // accepted.
    std::uint64_t m_generation = 0;
};

// The declaration behind a future provider. It holds how to load but no state; the state lives in
// the elements it creates.
template <class T> class FutureCore : public ProviderCore {
public:
    using ProviderCore::ProviderCore;
    virtual QCoro::Task<T> start(Ref& ref, const ProviderId& id) const = 0;
    std::unique_ptr<ElementBase> create(const ProviderId& id) const override;
};

template <class T, class F> class FutureCoreFn final : public FutureCore<T> {
public:
    FutureCoreFn(ProviderOptions o, F f)
        : FutureCore<T>(o)
        , m_fn(std::move(f)) {}
    // The call is const, so the stored function must be callable without changing itself.
    QCoro::Task<T> start(Ref& ref, const ProviderId& id) const override { return m_fn(ref, id); }

private:
    // A coroutine lambda reads its captures from this object while it runs, which is why the core
    // has to outlive the body.
    F m_fn;
};

template <class T> class FutureProviderElement final : public FutureElement<T> {
public:
    FutureProviderElement(bool autoDispose, std::shared_ptr<const FutureCore<T>> core)
        : FutureElement<T>(autoDispose)
        , m_core(std::move(core)) {}

protected:
    QCoro::Task<T> start(Ref& ref) override { return m_core->start(ref, this->m_id); }
    // Keeping the core keeps the stored function, and with it the captures of a suspended body.
    std::shared_ptr<const void> keepWhileRunning() const override { return m_core; }

private:
    std::shared_ptr<const FutureCore<T>> m_core;
};

template <class T> std::unique_ptr<ElementBase> FutureCore<T>::create(const ProviderId&) const {
    // Needs a core already owned by a shared_ptr, as makeFutureCore() provides.
    auto self = std::static_pointer_cast<const FutureCore<T>>(this->shared_from_this());
    return std::make_unique<FutureProviderElement<T>>(this->options.autoDispose, std::move(self));
}

template <class T, class F> std::shared_ptr<const ProviderCore> makeFutureCore(ProviderOptions o, F f) {
    return std::make_shared<FutureCoreFn<T, F>>(o, std::move(f));
}

} // namespace detail

// A value loaded asynchronously, held as AsyncValue<T>:
//   inline const auto projectsProvider = FutureProvider<QList<Project>>([](Ref& ref) -> QCoro::Task<QList<Project>> {
//       co_return co_await ref.read(projectRepositoryProvider).getProjects();
//   });
// Invalidation restarts it; the result of the earlier run is dropped and its
// Ref::onDispose callbacks run, which is where the body aborts its request.
template <class T> class FutureProvider : public detail::ProviderHandle<AsyncValue<T>> {
public:
    // The id is ignored here because a provider outside a family has no key; its argument is null.
    template <class F>
    requires std::invocable<F&, Ref&>
    explicit FutureProvider(F build, ProviderOptions options = {})
        : detail::ProviderHandle<AsyncValue<T>>(
              detail::makeFutureCore<T>(
                  options,
                  [f = std::move(build)](Ref& ref, const detail::ProviderId&) { return QCoro::Task<T>(f(ref)); }),
              nullptr) {}

    FutureProvider(std::shared_ptr<const detail::ProviderCore> core, std::shared_ptr<const detail::FamilyArgBase> arg)
        : detail::ProviderHandle<AsyncValue<T>>(std::move(core), std::move(arg)) {}

    // `build(Ref&, const Key&)`; the key stays alive until the body ends.
    template <class Key, class F>
    static ProviderFamily<FutureProvider, Key> family(F build, ProviderOptions options = {}) {
        return ProviderFamily<FutureProvider, Key>(familyCore<Key>(std::move(build), options));
    }
    template <class Key, class F>
    static std::shared_ptr<const detail::ProviderCore> familyCore(F build, ProviderOptions options) {
        // One core serves the whole family; the key is taken from the id on each build, not stored
        // in the core.
        return detail::makeFutureCore<T>(options, [f = std::move(build)](Ref& ref, const detail::ProviderId& id) {
            return QCoro::Task<T>(f(ref, detail::keyOf<Key>(id)));
        });
    }

    // A fixed state (loading, data or error) in one container.
    ProviderOverride overrideWithValue(AsyncValue<T> value) const {
        // Uses a computed core, so the element is not a FutureElement and starts no task. A fixed
        // loading state therefore never settles, which awaitSettled() detects.
        return this->makeOverride(detail::makeComputedCore<AsyncValue<T>>(
            this->m_core->options, [v = std::move(value)](Ref&, const detail::ProviderId&) { return v; }));
    }
    template <class F>
    requires std::invocable<F&, Ref&> ProviderOverride overrideWith(F build)
    const {
        // Still loads asynchronously and keeps the options of the provider it replaces. The
        // replacement gets no key, even for a family member.
        return this->makeOverride(detail::makeFutureCore<T>(
            this->m_core->options,
            [f = std::move(build)](Ref& ref, const detail::ProviderId&) { return QCoro::Task<T>(f(ref)); }));
    }
};

// A notifier whose build loads asynchronously; its state is an AsyncValue<T>.
// Keep operations that await short and check mounted() after every co_await.
template <class T> class AsyncNotifier : public detail::NotifierBase<AsyncValue<T>> {
public:
    using ValueType = T;
    // Runs again on the same notifier object after an invalidation, so member fields survive from
    // one build to the next and may need resetting.
    virtual QCoro::Task<T> build(Ref& ref) = 0;
};

namespace detail {

// Joins a notifier object to the loading path. The notifier points back to this element without
// owning it, so the element must detach itself before it goes.
template <class N> class AsyncNotifierElement final : public FutureElement<typename N::ValueType> {
public:
    AsyncNotifierElement(bool autoDispose, std::shared_ptr<N> notifier)
        : FutureElement<typename N::ValueType>(autoDispose)
        , m_notifier(std::move(notifier)) {
        m_notifier->attach(this);
    }
    ~AsyncNotifierElement() override { m_notifier->attach(nullptr); }
    void disposing() override {
        // The base outdates the running load and releases the waiters; detaching then makes
        // mounted() false for operations that are still suspended.
        FutureElement<typename N::ValueType>::disposing();
        m_notifier->attach(nullptr);
    }
    void cancelRequests() override { m_notifier->cancelRequests(); }
    N& notifier() { return *m_notifier; }

protected:
    QCoro::Task<typename N::ValueType> start(Ref& ref) override { return m_notifier->build(ref); }
    // A member coroutine needs its object alive until it ends.
    std::shared_ptr<const void> keepWhileRunning() const override { return m_notifier; }

private:
    // Shared with the driver of a running build, so the notifier may outlive this element.
    std::shared_ptr<N> m_notifier;
};

template <class N> class AsyncNotifierCore : public ProviderCore {
public:
    using ProviderCore::ProviderCore;
    virtual std::shared_ptr<N> make(const ProviderId& id) const = 0;
    std::unique_ptr<ElementBase> create(const ProviderId& id) const override {
        // Each element gets its own notifier from make(), so containers share no notifier unless
        // the factory hands out the same one.
        return std::make_unique<AsyncNotifierElement<N>>(this->options.autoDispose, make(id));
    }
};

template <class N, class F> class AsyncNotifierCoreFn final : public AsyncNotifierCore<N> {
public:
    AsyncNotifierCoreFn(ProviderOptions o, F f)
        : AsyncNotifierCore<N>(o)
        , m_make(std::move(f)) {}
    std::shared_ptr<N> make(const ProviderId& id) const override { return m_make(id); }

private:
    F m_make;
};

template <class N, class F> std::shared_ptr<const ProviderCore> makeAsyncNotifierCore(ProviderOptions o, F f) {
    return std::make_shared<AsyncNotifierCoreFn<N, F>>(o, std::move(f));
}

} // namespace detail

// A provider whose AsyncNotifier loads the state and offers the operations on it:
//   class TasksNotifier : public AsyncNotifier<QList<Task>> { QCoro::Task<QList<Task>> build(Ref&) override; };
//   inline const auto tasksProvider = AsyncNotifierProvider<TasksNotifier>();
template <class N> class AsyncNotifierProvider : public detail::ProviderHandle<AsyncValue<typename N::ValueType>> {
    using Base = detail::ProviderHandle<AsyncValue<typename N::ValueType>>;

public:
    using NotifierElement = detail::AsyncNotifierElement<N>;

    explicit AsyncNotifierProvider(ProviderOptions options = {}) requires std::default_initializable<N>
        : AsyncNotifierProvider([] { return std::make_shared<N>(); }, options) {}

    template <class F>
    requires std::invocable<F&>
    explicit AsyncNotifierProvider(F create, ProviderOptions options = {})
        : Base(detail::makeAsyncNotifierCore<N>(
                   options, [f = std::move(create)](const detail::ProviderId&) { return std::shared_ptr<N>(f()); }),
               nullptr) {}

    AsyncNotifierProvider(std::shared_ptr<const detail::ProviderCore> core,
                          std::shared_ptr<const detail::FamilyArgBase> arg)
        : Base(std::move(core), std::move(arg)) {}

    detail::NotifierHandle<N, NotifierElement> notifier() const { return {this->m_core, this->m_id}; }

    // Requires that N can be constructed from the key.
    template <class Key> static ProviderFamily<AsyncNotifierProvider, Key> family(ProviderOptions options = {}) {
        return family<Key>([](const Key& key) { return std::make_shared<N>(key); }, options);
    }
    template <class Key, class F>
    requires std::invocable<F&, const Key&>
    static ProviderFamily<AsyncNotifierProvider, Key> family(F create, ProviderOptions options = {}) {
        return ProviderFamily<AsyncNotifierProvider, Key>(familyCore<Key>(std::move(create), options));
    }
    template <class Key, class F>
    static std::shared_ptr<const detail::ProviderCore> familyCore(F create, ProviderOptions options) {
        // The key goes to the factory and not to build(), so a notifier has to keep what it needs
        // of it.
        return detail::makeAsyncNotifierCore<N>(options, [f = std::move(create)](const detail::ProviderId& id) {
            return std::shared_ptr<N>(f(detail::keyOf<Key>(id)));
        });
    }

    template <class F>
    requires std::invocable<F&> ProviderOverride overrideWith(F create)
    const {
        return this->makeOverride(
            detail::makeAsyncNotifierCore<N>(this->m_core->options, [f = std::move(create)](const detail::ProviderId&) {
                return std::shared_ptr<N>(f());
            }));
    }
};

// The data of an asynchronous provider once it has settled: at once when it is
// not loading, else its next data or error (thrown). Throws when the provider is
// disposed first, or when it is a fixed loading override that never settles.
template <class T, detail::ProviderLike P>
requires std::same_as<typename P::State, AsyncValue<T>> QCoro::Task<T> awaitSettled(ProviderContainer& container,
                                                                                    const P& provider) {
    auto* e = container.element(provider);
    // Brings a stale provider up to date first, so an outdated result is not returned as settled.
    container.ensureFresh(e);
    const AsyncValue<T>& now = e->current();
    if (!now.isLoading()) {
        // The error is checked before the data, because after a failed reload value() would return
        // the kept old data instead of throwing.
        if (now.hasError())
            std::rethrow_exception(now.error());
        co_return now.value();
    }
    // Only elements that run a task can take waiters; a fixed override has another element type
    // and gives null here.
    auto* loading = dynamic_cast<detail::FutureElement<T>*>(e);
    if (!loading)
        throw std::logic_error("provider is overridden with a state that never loads");
    auto waiter = loading->addWaiter();
    // After this suspension only the waiter is used. The container, the provider and the element
    // may be gone by then, so their references must not be touched below.
    co_await waiter->promise.future();
    if (!waiter->settled)
        throw std::runtime_error("provider was disposed before it loaded");
    if (waiter->settled->hasError())
        std::rethrow_exception(waiter->settled->error());
    co_return waiter->settled->value();
}

template <detail::ProviderLike P> auto ProviderContainer::future(const P& provider) {
    return awaitSettled<typename P::State::ValueType>(*this, provider);
}

// Watching first makes the provider a dependency of this build; future() alone reads the state
// without registering anything.
template <detail::ProviderLike P> auto Ref::watchFuture(const P& provider) {
    watch(provider);
    return m_container->future(provider);
}

} // namespace korvella
