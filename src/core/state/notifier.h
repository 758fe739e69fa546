#pragma once

#include "core/async/request_scope.h"
#include "core/state/provider_container.h"
#include "core/state/provider_element.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace korvella {

namespace detail {

// State access shared by Notifier and AsyncNotifier. An operation that awaits
// takes `auto self = shared_from_this();` first, so the object outlives a
// disposal while it is suspended (its setState is then ignored), passes
// `requestToken()` to the requests it makes, and checks `mounted()` after every
// co_await. Disposing the provider or destroying the container cancels those
// requests, so the operation resumes with a CancelledError and unwinds.
template <class S> class NotifierBase : public std::enable_shared_from_this<NotifierBase<S>> {
public:
    using State = S;
    virtual ~NotifierBase() = default;

    // The current state (rebuilt first if stale).
    const S& state() const {
        auto* e = attached();
        if (!e->m_building)
            e->m_container->ensureFresh(e);
        return e->current();
    }
    // A state equal to the current one notifies nobody. Ignored once disposed,
    // so an operation finishing late cannot write into a dead provider.
    void setState(S value) {
        auto* e = m_element;
        if (!e || !e->m_container)
            return;
        if (!e->hasValueOrError() && !e->m_building)
            e->m_container->ensureFresh(e);
        e->setValue(std::move(value));
        e->m_container->afterExternalChange();
    }
    template <class F> void update(F&& change) { setState(change(state())); }
    // Lets `edit` change the state in place (S&) when nothing else holds it, or a copy when something
    // does, so a small change to a large value costs no copy of it; it always counts as a change.
    template <class F> void editState(F&& edit) {
        auto* e = m_element;
        if (!e || !e->m_container)
            return;
        // Starts from the current state, as state() would read it (throwing its error).
        if (!e->m_building)
            e->m_container->ensureFresh(e);
        (void)e->current();
        std::optional<S> value = e->takeValue();
        try {
            edit(*value);
        } catch (...) {
            e->setValue(std::move(*value));
            throw;
        }
        e->setValue(std::move(*value));
        e->m_container->afterExternalChange();
    }
    // The Ref of the current build.
    Ref& ref() const {
        auto* e = attached();
        if (!e->m_ref)
            throw std::logic_error("notifier used before its first build");
        return *e->m_ref;
    }
    // False once the provider was disposed (or its container destroyed), and while an invalidated provider waits
    // for its next build: work resumed then must not reach the retired Ref.
    bool mounted() const {
        return m_element && m_element->m_container && (!m_element->m_ref || m_element->m_ref->mounted());
    }
    // Goes up by one with every change of the state; 0 before the first.
    std::uint64_t stateVersion() const { return m_element ? m_element->m_version : 0; }
    // The token for this notifier's requests (RequestOptions::cancelToken); cancelled
    // when the provider is disposed or its container destroyed, and already
    // cancelled when asked for after that. A rebuild leaves it alone.
    std::shared_ptr<CancelToken> requestToken() {
        if (m_requestsCancelled) {
            auto token = CancelToken::create();
            token->cancel(cancelReason());
            return token;
        }
        if (!m_requests)
            m_requests = std::make_unique<RequestScope>(cancelReason());
        return m_requests->token();
    }

    // Internals.
    void attach(ValueElement<S>* element) { m_element = element; }
    // After detaching: aborts every request made with requestToken().
    void cancelRequests() {
        m_requestsCancelled = true;
        if (m_requests)
            m_requests->cancelAll();
    }

protected:
    // In a build: the state the last build made, or none before the first.
    const S* lastState() const { return m_element ? m_element->peek() : nullptr; }
    // In a build that patches that state: the state handed over (moved when nothing else holds it);
    // the build returns it changed.
    std::optional<S> takeLastState() { return m_element ? m_element->takeValue() : std::nullopt; }

    // Runs `step` with this notifier as a Self once the running build has returned (a build cannot await or set
    // its own state); skipped when the notifier is gone by then.
    template <class Self, class F> void afterBuild(Ref& ref, F step) {
        std::weak_ptr<NotifierBase> weak = this->shared_from_this();
        QTimer::singleShot(0, &ref.container(), [weak, step = std::move(step)] {
            if (auto self = std::static_pointer_cast<Self>(weak.lock()))
                step(*self);
        });
    }

private:
    ValueElement<S>* attached() const {
        if (!m_element || !m_element->m_container)
            throw std::logic_error("notifier used after its provider was disposed");
        return m_element;
    }
    static QString cancelReason() { return QStringLiteral("the notifier was disposed"); }

    ValueElement<S>* m_element = nullptr;
    std::unique_ptr<RequestScope> m_requests; // made by the first requestToken()
    bool m_requestsCancelled = false;
};

} // namespace detail

// Holds one provider's state and the operations that change it. Created once
// per container (per argument for a family); `build` runs on first read and
// again after every invalidation or change of what it watches.
template <class T> class Notifier : public detail::NotifierBase<T> {
public:
    virtual T build(Ref& ref) = 0;
};

// The notifier behind a StateProvider: a plain value anyone may set.
template <class T> class StateController final : public Notifier<T> {
public:
    explicit StateController(std::function<T(Ref&)> initial)
        : m_initial(std::move(initial)) {}
    T build(Ref& ref) override { return m_initial(ref); }

private:
    std::function<T(Ref&)> m_initial;
};

namespace detail {

template <class N> class NotifierCore : public ProviderCore {
public:
    using ProviderCore::ProviderCore;
    virtual std::shared_ptr<N> make(const ProviderId& id) const = 0;
    std::unique_ptr<ElementBase> create(const ProviderId& id) const override;
};

template <class N, class F> class NotifierCoreFn final : public NotifierCore<N> {
public:
    NotifierCoreFn(ProviderOptions o, F f)
        : NotifierCore<N>(o)
        , m_make(std::move(f)) {}
    std::shared_ptr<N> make(const ProviderId& id) const override { return m_make(id); }

private:
    F m_make;
};

template <class N, class F> std::shared_ptr<const ProviderCore> makeNotifierCore(ProviderOptions o, F f) {
    return std::make_shared<NotifierCoreFn<N, F>>(o, std::move(f));
}

// The element of a NotifierProvider: owns the notifier object.
template <class N> class NotifierElement final : public ValueElement<typename N::State> {
public:
    NotifierElement(bool autoDispose, std::shared_ptr<N> notifier)
        : ValueElement<typename N::State>(autoDispose)
        , m_notifier(std::move(notifier)) {
        m_notifier->attach(this);
    }
    ~NotifierElement() override { m_notifier->attach(nullptr); }
    void build(Ref& ref) override { this->setValue(m_notifier->build(ref)); }
    void disposing() override { m_notifier->attach(nullptr); }
    void cancelRequests() override { m_notifier->cancelRequests(); }
    N& notifier() { return *m_notifier; }

private:
    std::shared_ptr<N> m_notifier;
};

template <class N> std::unique_ptr<ElementBase> NotifierCore<N>::create(const ProviderId& id) const {
    return std::make_unique<NotifierElement<N>>(this->options.autoDispose, make(id));
}

} // namespace detail
} // namespace korvella
