#pragma once

// Internals of the state container: provider identity and the element that
// holds one provider's value inside one container. Features use the public
// headers (state.h); nothing here is meant to be called directly.

#include "core/state/subscription.h"

#include <QHashFunctions>
#include <QString>

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvella {

class ProviderContainer;
class Ref;

// How a provider behaves in a container; given once where the provider is declared.
struct ProviderOptions {
    // Dispose the element one event-loop turn after its last listener goes.
    bool autoDispose = false;
    // Shown in log lines about this provider.
    const char* name = nullptr;
};

namespace detail {

// The argument of a family member, compared by value.
class FamilyArgBase {
public:
    virtual ~FamilyArgBase() = default;
    virtual bool equals(const FamilyArgBase& other) const = 0;
    // The key as diagnostics show it after the family's name; empty for a key without a text form.
    virtual std::string text() const = 0;
    std::size_t hash = 0;
};

template <class Key>
concept KeyWithText = requires(const Key& key) {
    { key.toString() } -> std::convertible_to<QString>;
};

template <class Key> std::size_t hashKey(const Key& key) {
    if constexpr (requires {
                      { qHash(key) } -> std::convertible_to<std::size_t>;
                  })
        return qHash(key);
    else
        return std::hash<Key>{}(key);
}

template <class Key> class FamilyArg final : public FamilyArgBase {
public:
    explicit FamilyArg(Key k)
        : key(std::move(k)) {
        hash = hashKey(key);
    }
    // Only members of one family are ever compared, so the dynamic type is known.
    bool equals(const FamilyArgBase& other) const override { return key == static_cast<const FamilyArg&>(other).key; }
    std::string text() const override {
        if constexpr (KeyWithText<Key>)
            return QString(key.toString()).toStdString();
        else
            return {};
    }
    const Key key;
};

// Identity of a provider: its declaration, plus the argument for a family member.
struct ProviderId {
    const void* origin = nullptr;
    std::shared_ptr<const FamilyArgBase> arg;
    std::size_t hash = 0;

    ProviderId() = default;
    ProviderId(const void* o, std::shared_ptr<const FamilyArgBase> a)
        : origin(o)
        , arg(std::move(a)) {
        hash = std::hash<const void*>{}(origin);
        if (arg)
            hash ^= arg->hash + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    }
    bool operator==(const ProviderId& o) const {
        return origin == o.origin && (arg == o.arg || (arg && o.arg && arg->equals(*o.arg)));
    }
};

// A provider's name in log lines: its declared name, then the key's text for a family member
// ("taskByIdProvider(t1)" when the key prints "(t1)"). Empty when it has neither.
std::string providerDiagnosticName(const char* name, const ProviderId& id);

struct ProviderIdHash {
    std::size_t operator()(const ProviderId& id) const { return id.hash; }
};

template <class Key> const Key& keyOf(const ProviderId& id) {
    return static_cast<const FamilyArg<Key>&>(*id.arg).key;
}

class ElementBase;

// The part of a dependency a `select` watch cares about: the dependent rebuilds
// only when this part changes.
class SelectorBase {
public:
    virtual ~SelectorBase() = default;
    // Re-selects from the dependency's current value; true when the part changed.
    virtual bool changed(ElementBase& dep) = 0;
};

// What a provider declaration (or an override) knows: how to make its element.
class ProviderCore : public std::enable_shared_from_this<ProviderCore> {
public:
    explicit ProviderCore(ProviderOptions o)
        : options(o) {}
    virtual ~ProviderCore() = default;
    virtual std::unique_ptr<ElementBase> create(const ProviderId& id) const = 0;
    ProviderOptions options;
};

// One provider's node in a container's dependency graph.
class ElementBase {
public:
    enum class Freshness : std::uint8_t { Clean, Check, Dirty };

    explicit ElementBase(bool autoDispose)
        : m_autoDispose(autoDispose) {}
    virtual ~ElementBase() = default;
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;

    // Computes the value through `ref`; a throw becomes the element's error.
    virtual void build(Ref& ref) = 0;
    virtual void fail(std::exception_ptr error) = 0;
    // Calls the listeners that have not yet seen the current version.
    virtual void notify(bool synchronousOnly) = 0;
    virtual void removeListener(ListenerBase* listener) = 0;
    virtual void detachListeners() = 0;
    // The current build is going stale (invalidated) or the element goes away.
    virtual void invalidated() {}
    virtual void disposing() {}
    // After disposing(): aborts the requests of the element's notifier.
    virtual void cancelRequests() {}
    // After every change of the value or error.
    virtual void onChanged() {}

    bool hasValueOrError() const { return m_hasValueOrError; }
    // Records a change: bumps the version and marks the dependents.
    void changed();
    // A listener was removed; may start auto-dispose.
    void listenerGone(bool synchronous);
    void listenerAdded(bool synchronous);

    ProviderContainer* m_container = nullptr;
    ProviderId m_id;
    const char* m_name = nullptr;
    Freshness m_freshness = Freshness::Dirty;
    bool m_autoDispose = false;
    bool m_building = false;
    bool m_queued = false;
    bool m_syncQueued = false;
    bool m_disposeQueued = false;
    bool m_hasValueOrError = false;
    std::uint64_t m_version = 0;
    std::uint64_t m_buildEpoch = 0;
    std::uint64_t m_markEpoch = 0;
    std::size_t m_depCursor = 0;
    int m_listenerCount = 0;
    int m_syncListenerCount = 0;
    bool m_selectsInBuild = false;

    struct Edge {
        ElementBase* dep;
        std::uint32_t slot; // index in dep->m_dependents
        std::uint64_t epoch;
        std::shared_ptr<SelectorBase> selector; // null: any change of dep counts
    };
    struct BackEdge {
        ElementBase* dependent;
        std::uint32_t edge; // index in dependent->m_deps
    };
    std::vector<Edge> m_deps;
    std::vector<BackEdge> m_dependents;
    std::shared_ptr<Ref> m_ref;
};

template <class T> class Listener final : public ListenerBase {
public:
    std::function<void(const T&)> callback;
};

void logStateFailure(const char* what, const char* providerName, std::exception_ptr error);

// An element holding an immutable value of type T (or the error its build threw).
template <class T> class ValueElement : public ElementBase {
public:
    using ElementBase::ElementBase;
    ~ValueElement() override { detachListeners(); }

    // The current value; throws the build's error. The reference stays valid
    // until the value next changes.
    const T& current() const {
        if (m_error)
            std::rethrow_exception(m_error);
        if (!m_value)
            throw std::logic_error("provider read while it has no value");
        return *m_value;
    }
    const T* peek() const { return m_value.get(); }
    bool hasError() const { return static_cast<bool>(m_error); }
    std::shared_ptr<const T> snapshot() const { return m_value; }
    // The value moved out when nothing else holds it (a copy otherwise), none without one; for a
    // writer that edits it and sets it again without copying what it does not change. Until then
    // the element holds no value.
    std::optional<T> takeValue() {
        if (!m_value)
            return std::nullopt;
        std::shared_ptr<const T> held = std::move(m_value);
        if (held.use_count() == 1)
            return std::optional<T>(std::move(const_cast<T&>(*held)));
        return std::optional<T>(*held);
    }

    // A value equal to the current one changes nothing and notifies nobody.
    void setValue(T value) {
        if constexpr (std::equality_comparable<T>) {
            if (m_value && !m_error && *m_value == value)
                return;
        }
        // Not made const, so that takeValue may hand a sole owner's value over for an edit in place.
        m_value = std::make_shared<T>(std::move(value));
        m_error = nullptr;
        m_hasValueOrError = true;
        changed();
    }
    void fail(std::exception_ptr error) override {
        m_error = std::move(error);
        m_hasValueOrError = true;
        changed();
    }

    std::shared_ptr<Listener<T>> addListener(std::function<void(const T&)> callback, bool synchronous) {
        auto listener = std::make_shared<Listener<T>>();
        listener->callback = std::move(callback);
        listener->m_element = this;
        listener->m_synchronous = synchronous;
        listener->m_seenVersion = m_version;
        m_listeners.push_back(listener);
        listenerAdded(synchronous);
        return listener;
    }

    void notify(bool synchronousOnly) override {
        if (m_error || !m_value)
            return;
        // Hold the value so a listener that changes it does not pull it from under the others.
        const std::shared_ptr<const T> value = m_value;
        const std::uint64_t version = m_version;
        ++m_notifying;
        const std::size_t count = m_listeners.size();
        for (std::size_t i = 0; i < count; ++i) {
            Listener<T>* l = m_listeners[i].get();
            if (!l->m_element || l->m_seenVersion >= version)
                continue;
            if (synchronousOnly && !l->m_synchronous)
                continue;
            l->m_seenVersion = version;
            try {
                l->callback(*value);
            } catch (...) {
                logStateFailure("listener failed", providerDiagnosticName(m_name, m_id).c_str(),
                                std::current_exception());
            }
            if (m_version != version)
                break; // changed again: the next pass delivers the newer value
        }
        --m_notifying;
        compactListeners();
    }

    void removeListener(ListenerBase* listener) override {
        listener->m_element = nullptr;
        ++m_deadListeners;
        compactListeners();
        listenerGone(listener->m_synchronous);
    }

    void detachListeners() override {
        for (auto& l : m_listeners)
            l->m_element = nullptr;
        m_listeners.clear();
        m_deadListeners = 0;
    }

protected:
    std::shared_ptr<const T> m_value;
    std::exception_ptr m_error;

private:
    void compactListeners() {
        if (m_notifying || m_deadListeners == 0)
            return;
        if (m_deadListeners * 2 < m_listeners.size() && m_listeners.size() > 8)
            return;
        std::erase_if(m_listeners, [](const auto& l) { return l->m_element == nullptr; });
        m_deadListeners = 0;
    }

    std::vector<std::shared_ptr<Listener<T>>> m_listeners;
    std::size_t m_deadListeners = 0;
    int m_notifying = 0;
};

template <class S, class F> using SelectedType = std::decay_t<std::invoke_result_t<const F&, const S&>>;

template <class S, class F> class TypedSelector final : public SelectorBase {
public:
    using R = SelectedType<S, F>;
    TypedSelector(F fn, R last)
        : m_fn(std::move(fn))
        , m_last(std::move(last)) {}
    bool changed(ElementBase& dep) override {
        try {
            R next = m_fn(static_cast<ValueElement<S>&>(dep).current());
            if (next == m_last)
                return false;
            m_last = std::move(next);
        } catch (...) {
            // A failing dependency is a change: the rebuild surfaces its error.
        }
        return true;
    }

private:
    F m_fn;
    R m_last;
};

} // namespace detail
} // namespace korvella
