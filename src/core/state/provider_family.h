#pragma once

#include "core/state/provider_element.h"
#include "core/state/provider_handle.h"

#include <memory>
#include <utility>

namespace korvella {

// Providers of one kind told apart by an argument: `taskByIdProvider(id)` is the
// same provider for equal ids (operator==, hashed by qHash or std::hash) and
// nothing else. Made with `Kind<T>::family<Key>(...)`; `container.invalidate(family)`
// invalidates every member.
template <class P, class Key> class ProviderFamily {
public:
    using Member = P;

    explicit ProviderFamily(std::shared_ptr<const detail::ProviderCore> core)
        : m_core(std::move(core)) {}

    P operator()(Key key) const { return P(m_core, std::make_shared<const detail::FamilyArg<Key>>(std::move(key))); }
    const void* origin() const { return m_core.get(); }

    // Replaces every member in one container; `build` takes the same arguments as
    // the family's own (for notifier families: the creation function of the key).
    template <class F> ProviderOverride overrideWith(F build) const {
        return ProviderOverride{detail::ProviderId(m_core.get(), nullptr),
                                P::template familyCore<Key>(std::move(build), m_core->options)};
    }

private:
    std::shared_ptr<const detail::ProviderCore> m_core;
};

} // namespace korvella
