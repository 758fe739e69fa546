#pragma once

#include "core/state/provider_element.h"
#include "core/state/provider_handle.h"
#include "core/state/ref.h"
#include "core/state/subscription.h"

#include <QObject>

#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace korvella {

// Fine-tuning of a container-level listener.
struct ListenOptions {
    // Call the listener at once with the current value.
    bool fireImmediately = false;
};

// Owns one element per provider (per key for a family) and keeps derived values
// and listeners consistent. Lives on the UI thread; listeners are coalesced to one
// flush per event-loop turn.
class ProviderContainer : public QObject {
public:
    explicit ProviderContainer(std::vector<ProviderOverride> overrides = {}, QObject* parent = nullptr);
    ProviderContainer(std::initializer_list<ProviderOverride> overrides, QObject* parent = nullptr)
        : ProviderContainer(std::vector<ProviderOverride>(overrides), parent) {}
    ~ProviderContainer() override;

    // The current value (recomputed at once if stale). The reference stays valid
    // until the provider next changes; copy it to keep it.
    template <detail::ProviderLike P> const typename P::State& read(const P& provider) {
        auto* e = element(provider);
        ensureFresh(e);
        return e->current();
    }
    // `read(p.notifier())`: the notifier object of a notifier provider.
    template <detail::NotifierHandleLike H> typename H::Notifier& read(const H& handle) {
        auto* e = static_cast<typename H::Element*>(obtain(handle.id(), *handle.core()));
        ensureFresh(e);
        return e->notifier();
    }

    template <detail::SelectionLike P> typename P::Selected read(const P& selection) {
        return selection.selector()(read(sourceOf(selection)));
    }

    // Calls `callback(value)` once per event-loop turn in which the value changed,
    // after every derived provider has been recomputed.
    template <detail::ProviderLike P, class F>
    Subscription listen(const P& provider, F&& callback, ListenOptions options = {}) {
        return subscribe(provider, std::forward<F>(callback), false, options);
    }
    // Calls `callback(value)` within the step that changed the value, before
    // the change's caller goes on. For the few places that must react at once.
    template <detail::ProviderLike P, class F>
    Subscription listenSync(const P& provider, F&& callback, ListenOptions options = {}) {
        return subscribe(provider, std::forward<F>(callback), true, options);
    }

    // A selection's listener runs only when the selected part changes.
    template <detail::SelectionLike P, class F>
    Subscription listen(const P& selection, F&& callback, ListenOptions options = {}) {
        return subscribeSelection(selection, std::forward<F>(callback), false, options);
    }
    template <detail::SelectionLike P, class F>
    Subscription listenSync(const P& selection, F&& callback, ListenOptions options = {}) {
        return subscribeSelection(selection, std::forward<F>(callback), true, options);
    }

    // Marks the provider stale and aborts its pending work; the result of work
    // started before is dropped. It rebuilds on the next read, or in the next
    // flush when someone listens.
    template <detail::ProviderLike P> void invalidate(const P& provider) {
        if (auto* e = find(provider.id()))
            invalidateElement(e);
    }
    // Every member of a family.
    template <detail::FamilyLike F> void invalidate(const F& family) { invalidateOrigin(family.origin()); }
    // Invalidates and reads again.
    template <detail::ProviderLike P> const typename P::State& refresh(const P& provider) {
        invalidate(provider);
        return read(provider);
    }
    // Whether the provider has an element (it was read and not disposed).
    template <detail::ProviderLike P> bool exists(const P& provider) const {
        return m_elements.find(provider.id()) != m_elements.end();
    }

    // Awaits the settled data of an asynchronous provider (see awaitSettled in
    // future_provider.h): `QList<Note> notes = co_await container.future(notesProvider);`
    template <detail::ProviderLike P> auto future(const P& provider);

    // Runs the pending flush now instead of in the next turn (tests, benchmarks).
    void flush();

    // True while the container itself goes: a dispose callback then means the end of the run, not a reset.
    bool isBeingDestroyed() const { return m_destroying; }

    // Graph internals, used by Ref and the elements.
    detail::ElementBase* obtain(const detail::ProviderId& id, const detail::ProviderCore& core);
    detail::ElementBase* find(const detail::ProviderId& id) const;
    void ensureFresh(detail::ElementBase* e);
    void addDependency(detail::ElementBase* dependent, detail::ElementBase* dep,
                       std::shared_ptr<detail::SelectorBase> selector = nullptr);
    void elementChanged(detail::ElementBase* e);
    void listenerCountChanged(detail::ElementBase* e);
    void invalidateElement(detail::ElementBase* e);
    // After a change made outside any build: runs the synchronous listeners.
    void afterExternalChange();
    void maybeDispose(detail::ElementBase* e);

    template <detail::ProviderLike P> typename P::Element* element(const P& provider) {
        return static_cast<typename P::Element*>(obtain(provider.id(), *provider.core()));
    }

    template <detail::SelectionLike P> static auto sourceOf(const P& selection) {
        struct Source {
            using State = typename P::Source;
            // Used through element() and read(); GCC sees only this local class and calls it unused.
            using Element [[maybe_unused]] = detail::ValueElement<State>;
            const detail::ProviderId& id() const { return m_id; }
            const std::shared_ptr<const detail::ProviderCore>& core() const { return m_core; }
            std::shared_ptr<const detail::ProviderCore> m_core;
            detail::ProviderId m_id;
        };
        return Source{selection.core(), selection.sourceId()};
    }

private:
    template <class P, class F>
    Subscription subscribeSelection(const P& selection, F&& callback, bool synchronous, ListenOptions options) {
        using R = typename P::Selected;
        using S = typename P::Source;
        auto* e = element(sourceOf(selection));
        ensureFresh(e);
        std::optional<R> last;
        if (const S* v = e->peek(); v && !e->hasError())
            last = selection.selector()(*v);
        if (options.fireImmediately && last)
            callback(*last);
        auto listener =
            e->addListener(std::function<void(const S&)>([fn = selection.selector(), last = std::move(last),
                                                          cb = std::forward<F>(callback)](const S& value) mutable {
                               R next = fn(value);
                               if (last && *last == next)
                                   return;
                               last = std::move(next);
                               cb(*last);
                           }),
                           synchronous);
        return Subscription(std::move(listener));
    }

    template <class P, class F>
    Subscription subscribe(const P& provider, F&& callback, bool synchronous, ListenOptions options) {
        using S = typename P::State;
        auto* e = element(provider);
        ensureFresh(e);
        auto listener = e->addListener(std::function<void(const S&)>(std::forward<F>(callback)), synchronous);
        if (options.fireImmediately) {
            if (const S* value = e->peek(); value && !e->hasError()) {
                const auto keep = e->snapshot();
                listener->callback(*keep);
            }
        }
        return Subscription(std::move(listener));
    }

    void rebuild(detail::ElementBase* e);
    void markDirty(detail::ElementBase* e);
    void markCheck(detail::ElementBase* e);
    void queueFlush(detail::ElementBase* e);
    void queueSync(detail::ElementBase* e);
    void removeDependency(detail::ElementBase* e, std::size_t index);
    void scheduleTurn();
    void runTurn();
    void processDisposals();
    void dispose(detail::ElementBase* e);
    void invalidateOrigin(const void* origin);
    bool canDispose(const detail::ElementBase* e) const;

    std::unordered_map<detail::ProviderId, std::unique_ptr<detail::ElementBase>, detail::ProviderIdHash> m_elements;
    std::unordered_map<detail::ProviderId, std::shared_ptr<const detail::ProviderCore>, detail::ProviderIdHash>
        m_overrides;
    std::vector<detail::ElementBase*> m_flushQueue;
    std::vector<detail::ElementBase*> m_syncQueue;
    std::vector<detail::ElementBase*> m_disposeQueue;
    std::uint64_t m_epochCounter = 0;
    int m_buildDepth = 0;
    bool m_turnScheduled = false;
    bool m_flushing = false;
    bool m_draining = false;
    bool m_destroying = false;
};

// Ref's templates need the container.
template <detail::ProviderLike P> const typename P::State& Ref::watch(const P& provider) {
    auto* self = checkedElement();
    auto* e = m_container->element(provider);
    m_container->ensureFresh(e);
    m_container->addDependency(self, e);
    return e->current();
}

template <detail::SelectionLike P> typename P::Selected Ref::watch(const P& selection) {
    using S = typename P::Source;
    using R = typename P::Selected;
    auto* self = checkedElement();
    auto* e = m_container->element(ProviderContainer::sourceOf(selection));
    m_container->ensureFresh(e);
    R value = selection.selector()(e->current());
    using Sel = detail::TypedSelector<S, std::decay_t<decltype(selection.selector())>>;
    m_container->addDependency(self, e, std::make_shared<Sel>(selection.selector(), value));
    return value;
}

template <class P> decltype(auto) Ref::read(const P& provider) {
    checkedElement();
    return m_container->read(provider);
}

template <class P, class F> void Ref::listen(const P& provider, F&& callback) {
    checkedElement();
    m_subscriptions.push_back(m_container->listen(provider, std::forward<F>(callback)));
}

template <class P> void Ref::invalidate(const P& provider) {
    checkedElement();
    m_container->invalidate(provider);
}

} // namespace korvella
