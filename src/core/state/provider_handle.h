#pragma once

#include "core/state/provider_element.h"

#include <memory>
#include <string>
#include <utility>

namespace korvella {

// A replacement for one provider (or a whole family) inside one container.
struct ProviderOverride {
    detail::ProviderId id;
    std::shared_ptr<const detail::ProviderCore> core;
};

namespace detail {

template <class S, class F> class Selection;

// What every provider value shares: its identity and how to make its element.
// Copies of a provider are the same provider.
template <class S> class ProviderHandle {
public:
    using State = S;
    using Element = ValueElement<S>;

    const ProviderId& id() const { return m_id; }
    const std::shared_ptr<const ProviderCore>& core() const { return m_core; }
    // The name log lines give it (its declared name, then a family member's key).
    std::string diagnosticName() const { return providerDiagnosticName(m_core->options.name, m_id); }

    // The part of this provider's value that `selector` picks; watchers and
    // listeners of it react only when that part changes (by operator==).
    //   ref.watch(selectionsProvider.select([](const auto& m) { return !m.isEmpty(); }))
    template <class F> Selection<S, F> select(F selector) const {
        return Selection<S, F>(m_core, m_id, std::move(selector));
    }

protected:
    ProviderHandle(std::shared_ptr<const ProviderCore> core, std::shared_ptr<const FamilyArgBase> arg)
        : m_core(std::move(core))
        , m_id(m_core.get(), std::move(arg)) {}
    ProviderOverride makeOverride(std::shared_ptr<const ProviderCore> replacement) const {
        return ProviderOverride{m_id, std::move(replacement)};
    }

    std::shared_ptr<const ProviderCore> m_core;
    ProviderId m_id;
};

// `provider.select(fn)`: a view of one part of a provider's value.
template <class S, class F> class Selection {
public:
    using Source = S;
    using Selected = SelectedType<S, F>;
    Selection(std::shared_ptr<const ProviderCore> core, ProviderId id, F fn)
        : m_core(std::move(core))
        , m_id(std::move(id))
        , m_fn(std::move(fn)) {}
    const ProviderId& sourceId() const { return m_id; }
    const std::shared_ptr<const ProviderCore>& core() const { return m_core; }
    const F& selector() const { return m_fn; }

private:
    std::shared_ptr<const ProviderCore> m_core;
    ProviderId m_id;
    F m_fn;
};

// `provider.notifier()`: reads give the notifier object instead of its state.
template <class N, class E> class NotifierHandle {
public:
    using Notifier = N;
    using Element = E;
    NotifierHandle(std::shared_ptr<const ProviderCore> core, ProviderId id)
        : m_core(std::move(core))
        , m_id(std::move(id)) {}
    const ProviderId& id() const { return m_id; }
    const std::shared_ptr<const ProviderCore>& core() const { return m_core; }

private:
    std::shared_ptr<const ProviderCore> m_core;
    ProviderId m_id;
};

template <class P>
concept ProviderLike = requires(const P& p) {
    typename P::State;
    { p.id() } -> std::convertible_to<const ProviderId&>;
};
template <class P>
concept NotifierHandleLike = requires(const P& p) {
    typename P::Notifier;
    { p.id() } -> std::convertible_to<const ProviderId&>;
};
template <class P>
concept SelectionLike = requires(const P& p) {
    typename P::Selected;
    { p.sourceId() } -> std::convertible_to<const ProviderId&>;
};
template <class P>
concept FamilyLike = requires(const P& p) {
    typename P::Member;
    { p.origin() } -> std::convertible_to<const void*>;
};

} // namespace detail
} // namespace korvella
