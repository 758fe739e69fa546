/*
 * Computes values synchronously from other providers and puts notifier objects behind provider
 * handles. A declaration wraps its callable in a core, the core creates an element, and the
 * element calls back into the core or its notifier on each build and stores the result as its
 * state. Family members share one core and are told apart by the key in their id. An override is a
 * second core, made with the options of the first. Plain settable values are notifier providers
 * around a StateController.
 */
#pragma once

#include "core/state/notifier.h"
#include "core/state/provider_container.h"
#include "core/state/provider_family.h"
#include "core/state/provider_handle.h"

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace korvella {

namespace detail {

// The declaration side of a computed value: it knows how to compute but holds no result, so one
// core can serve several elements.
template <class T> class ComputedCore : public ProviderCore {
public:
    using ProviderCore::ProviderCore;
    // Called for each build; the id carries the family key, or a null argument outside a family.
    virtual T compute(Ref& ref, const ProviderId& id) const = 0;
    std::unique_ptr<ElementBase> create(const ProviderId& id) const override;
};

template <class T, class F> class ComputedCoreFn final : public ComputedCore<T> {
public:
    ComputedCoreFn(ProviderOptions o, F f)
        : ComputedCore<T>(o)
        , m_fn(std::move(f)) {}
    // A const call, so the stored function cannot keep changing state of its own between
    // computations.
    T compute(Ref& ref, const ProviderId& id) const override { return m_fn(ref, id); }

private:
    F m_fn;
};

// Holds the last computed result and shares ownership of the core, so the function stays valid as
// long as the element exists.
template <class T> class ComputedElement final : public ValueElement<T> {
public:
    ComputedElement(bool autoDispose, std::shared_ptr<const ComputedCore<T>> core)
        : ValueElement<T>(autoDispose)
        , m_core(std::move(core)) {}
    // The result is stored only after the computation returned; if it throws, setValue() is not
    // reached.
    void build(Ref& ref) override { this->setValue(m_core->compute(ref, this->m_id)); }

private:
    std::shared_ptr<const ComputedCore<T>> m_core;
};

template <class T> std::unique_ptr<ElementBase> ComputedCore<T>::create(const ProviderId&) const {
    // Works only for a core owned by a shared_ptr, as makeComputedCore() creates it.
    auto self = std::static_pointer_cast<const ComputedCore<T>>(this->shared_from_this());
    return std::make_unique<ComputedElement<T>>(this->options.autoDispose, std::move(self));
}

// Body taking (Ref&, const ProviderId&) from a declaration's (Ref&) or (Ref&, const Key&).
template <class T, class F> std::shared_ptr<const ProviderCore> makeComputedCore(ProviderOptions o, F f) {
    return std::make_shared<ComputedCoreFn<T, F>>(o, std::move(f));
}

} // namespace detail

// A value computed from other providers; recomputed when what it watches changes.
//   inline const auto doubledProvider = Provider<int>([](Ref& ref) { return 2 * ref.watch(countProvider); });
template <class T> class Provider : public detail::ProviderHandle<T> {
public:
    // The result is converted to T explicitly, so the body may return another type from which T
    // can be constructed.
    template <class F>
    requires std::invocable<F&, Ref&>
    explicit Provider(F build, ProviderOptions options = {})
        : detail::ProviderHandle<T>(
              detail::makeComputedCore<T>(
                  options, [f = std::move(build)](Ref& ref, const detail::ProviderId&) { return T(f(ref)); }),
              nullptr) {}

    // A member of a family (see ProviderFamily).
    Provider(std::shared_ptr<const detail::ProviderCore> core, std::shared_ptr<const detail::FamilyArgBase> arg)
        : detail::ProviderHandle<T>(std::move(core), std::move(arg)) {}

    //   inline const auto taskByIdProvider = Provider<Task>::family<QString>([](Ref& ref, const QString& id) {...});
    template <class Key, class F> static ProviderFamily<Provider, Key> family(F build, ProviderOptions options = {}) {
        return ProviderFamily<Provider, Key>(familyCore<Key>(std::move(build), options));
    }
    template <class Key, class F>
    static std::shared_ptr<const detail::ProviderCore> familyCore(F build, ProviderOptions options) {
        // The key is looked up from the id at each computation, which lets a single stored
        // function serve all keys.
        return detail::makeComputedCore<T>(options, [f = std::move(build)](Ref& ref, const detail::ProviderId& id) {
            return T(f(ref, detail::keyOf<Key>(id)));
        });
    }

    // The fixed value is copied out on each build and nothing is watched, so changes of other
    // providers do not alter it.
    ProviderOverride overrideWithValue(T value) const {
        return this->makeOverride(detail::makeComputedCore<T>(
            this->m_core->options, [v = std::move(value)](Ref&, const detail::ProviderId&) { return v; }));
    }
    // The replacement is computed like the original and may watch other providers, but it receives
    // no key, even when a family member is overridden.
    template <class F>
    requires std::invocable<F&, Ref&> ProviderOverride overrideWith(F build)
    const {
        return this->makeOverride(detail::makeComputedCore<T>(
            this->m_core->options, [f = std::move(build)](Ref& ref, const detail::ProviderId&) { return T(f(ref)); }));
    }
};

// A provider whose notifier object holds the state and the operations on it.
//   class Counter : public Notifier<int> { int build(Ref&) override { return 0; } void increment(); };
//   inline const auto counterProvider = NotifierProvider<Counter>();
//   container.read(counterProvider.notifier()).increment();
template <class N> class NotifierProvider : public detail::ProviderHandle<typename N::State> {
public:
    using Element = detail::ValueElement<typename N::State>;
    using NotifierElement = detail::NotifierElement<N>;

    // Delegates to the factory form, with a factory that default-constructs N.
    explicit NotifierProvider(ProviderOptions options = {}) requires std::default_initializable<N>
        : NotifierProvider([] { return std::make_shared<N>(); }, options) {}

    // `create` makes the notifier; called once per container.
    template <class F>
    requires std::invocable<F&>
    explicit NotifierProvider(F create, ProviderOptions options = {})
        : detail::ProviderHandle<typename N::State>(
              detail::makeNotifierCore<N>(
                  options, [f = std::move(create)](const detail::ProviderId&) { return std::shared_ptr<N>(f()); }),
              nullptr) {}

    // Joins a family's shared core with the key of one member.
    NotifierProvider(std::shared_ptr<const detail::ProviderCore> core, std::shared_ptr<const detail::FamilyArgBase> arg)
        : detail::ProviderHandle<typename N::State>(std::move(core), std::move(arg)) {}

    // Gives access to the notifier object and its operations, whereas the provider itself stands
    // for the state.
    detail::NotifierHandle<N, NotifierElement> notifier() const { return {this->m_core, this->m_id}; }

    // Members made with `create(key)`, by default `std::make_shared<N>(key)`.
    template <class Key> static ProviderFamily<NotifierProvider, Key> family(ProviderOptions options = {}) {
        // Calls the overload below with a factory that passes the key to the constructor of N.
        return family<Key>([](const Key& key) { return std::make_shared<N>(key); }, options);
    }
    template <class Key, class F>
    requires std::invocable<F&, const Key&>
    static ProviderFamily<NotifierProvider, Key> family(F create, ProviderOptions options = {}) {
        return ProviderFamily<NotifierProvider, Key>(familyCore<Key>(std::move(create), options));
    }
    template <class Key, class F>
    static std::shared_ptr<const detail::ProviderCore> familyCore(F create, ProviderOptions options) {
        // The key is given to the factory alone. Notifier::build() receives just a Ref, so a
        // notifier that depends on its key must store it.
        return detail::makeNotifierCore<N>(options, [f = std::move(create)](const detail::ProviderId& id) {
            return std::shared_ptr<N>(f(detail::keyOf<Key>(id)));
        });
    }

    // Replaces the notifier (e.g. with a fake derived from N) in one container.
    template <class F>
    requires std::invocable<F&> ProviderOverride overrideWith(F create)
    const {
        // The factory may return a type derived from N; the result is converted to a shared_ptr of
        // N, and callers keep using the interface of N.
        return this->makeOverride(
            detail::makeNotifierCore<N>(this->m_core->options, [f = std::move(create)](const detail::ProviderId&) {
                return std::shared_ptr<N>(f());
            }));
    }
};

// A plain value that anyone may replace:
//   inline const auto draggedTaskProvider = StateProvider<std::optional<Task>>([](Ref&) { return std::nullopt; });
//   container.read(draggedTaskProvider.notifier()).setState(task);
template <class T> class StateProvider : public NotifierProvider<StateController<T>> {
    using Base = NotifierProvider<StateController<T>>;

public:
    // The function is copied into each controller and must therefore be copyable. It runs at each
    // build, not just the first: with an initial 0 and a later setState(5), a rebuild puts the
    // state back to 0.
    template <class F>
    requires std::invocable<F&, Ref&>
    explicit StateProvider(F initial, ProviderOptions options = {})
        : Base([f = std::move(
                    initial)] { return std::make_shared<StateController<T>>([f](Ref& ref) { return T(f(ref)); }); },
               options) {}

    StateProvider(std::shared_ptr<const detail::ProviderCore> core, std::shared_ptr<const detail::FamilyArgBase> arg)
        : Base(std::move(core), std::move(arg)) {}

    template <class Key, class F>
    static ProviderFamily<StateProvider, Key> family(F initial, ProviderOptions options = {}) {
        return ProviderFamily<StateProvider, Key>(familyCore<Key>(std::move(initial), options));
    }
    template <class Key, class F>
    static std::shared_ptr<const detail::ProviderCore> familyCore(F initial, ProviderOptions options) {
        // Does not use the base's familyCore(), since the controller is made from a function of
        // Ref alone; the key has to be bound into that function here.
        return detail::makeNotifierCore<StateController<T>>(
            options, [f = std::move(initial)](const detail::ProviderId& id) {
                auto arg = id.arg; // keeps the key alive with the controller
                // The captured argument keeps the key reference valid for later rebuilds too. The
                // cast is unchecked, so Key must be the type the family's arguments were made
                // with.
                return std::make_shared<StateController<T>>(
                    [f, arg](Ref& ref) { return T(f(ref, static_cast<const detail::FamilyArg<Key>&>(*arg).key)); });
            });
    }

    // The initial value in one container.
    ProviderOverride overrideWithValue(T initial) const {
        // Replaces just the starting value: the controller is an ordinary one, so setState() still
        // works, and a rebuild returns to the given value.
        return this->overrideWith(
            [v = std::move(initial)] { return std::make_shared<StateController<T>>([v](Ref&) { return v; }); });
    }
};

} // namespace korvella
