#pragma once

#include "core/state/provider_element.h"

#include <memory>
#include <utility>

namespace korvella {

// A replacement for one provider (or a whole family) inside one container.
struct ProviderOverride {
    detail::ProviderId id;
    std::shared_ptr<const detail::ProviderCore> core;
};

namespace detail {

// What every provider value shares: its identity and how to make its element.
// Copies of a provider are the same provider.
template <class S>
class ProviderHandle {
public:
    using State = S;
    using Element = ValueElement<S>;

    const ProviderId& id() const { return m_id; }
    const std::shared_ptr<const ProviderCore>& core() const { return m_core; }

protected:
    ProviderHandle(std::shared_ptr<const ProviderCore> core, std::shared_ptr<const FamilyArgBase> arg)
        : m_core(std::move(core)), m_id(m_core.get(), std::move(arg)) {}
    ProviderOverride makeOverride(std::shared_ptr<const ProviderCore> replacement) const {
        return ProviderOverride{m_id, std::move(replacement)};
    }

    std::shared_ptr<const ProviderCore> m_core;
    ProviderId m_id;
};

// `provider.notifier()`: reads give the notifier object instead of its state.
template <class N, class E>
class NotifierHandle {
public:
    using Notifier = N;
    using Element = E;
    NotifierHandle(std::shared_ptr<const ProviderCore> core, ProviderId id)
        : m_core(std::move(core)), m_id(std::move(id)) {}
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
concept FamilyLike = requires(const P& p) {
    typename P::Member;
    { p.origin() } -> std::convertible_to<const void*>;
};

}  // namespace detail
}  // namespace korvella
