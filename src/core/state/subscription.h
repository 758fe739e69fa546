#pragma once

#include <QMetaObject>

#include <cstdint>
#include <memory>
#include <utility>

namespace korvella {

namespace detail {
class ElementBase;

// One listener registered on an element; outlives neither its element's
// bookkeeping nor its handle, whichever goes first detaches it.
class ListenerBase {
public:
    virtual ~ListenerBase() = default;
    void close();
    bool active() const { return m_element != nullptr; }

    ElementBase* m_element = nullptr;
    std::uint64_t m_seenVersion = 0;
    bool m_synchronous = false;
    // Ends the listener when a context object goes (see watch()).
    QMetaObject::Connection m_contextConnection;
};
} // namespace detail

// Keeps one listener registered until it is destroyed, closed or moved from.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<detail::ListenerBase> listener)
        : m_listener(std::move(listener)) {}
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& other) noexcept
        : m_listener(std::move(other.m_listener)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            close();
            m_listener = std::move(other.m_listener);
        }
        return *this;
    }
    ~Subscription() { close(); }

    void close() {
        if (auto listener = std::move(m_listener))
            listener->close();
    }
    bool active() const { return m_listener && m_listener->active(); }
    // Internals.
    std::weak_ptr<detail::ListenerBase> listener() const { return m_listener; }

private:
    std::shared_ptr<detail::ListenerBase> m_listener;
};

} // namespace korvella
