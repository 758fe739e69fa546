#pragma once

#include <QString>

#include <map>
#include <memory>
#include <utility>

namespace korvella {

// Guards that screens register for the location they show; the newest guard of a location decides. A
// registration removes its guard when destroyed, so a screen that is gone is never asked.
template <class Guard> class LocationGuards {
    struct Entry {
        QString location;
        Guard guard;
    };
    struct State {
        std::map<quint64, Entry> entries;
        quint64 next = 1;
    };

public:
    // Owned by the screen that registered the guard.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept
            : m_state(std::exchange(other.m_state, {}))
            , m_id(other.m_id) {}
        Registration& operator=(Registration&& other) noexcept {
            if (this != &other) {
                reset();
                m_state = std::exchange(other.m_state, {});
                m_id = other.m_id;
            }
            return *this;
        }
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration() { reset(); }
        void reset() {
            if (auto state = std::exchange(m_state, {}).lock())
                state->entries.erase(m_id);
        }

    private:
        friend class LocationGuards;
        Registration(std::weak_ptr<State> state, quint64 id)
            : m_state(std::move(state))
            , m_id(id) {}
        std::weak_ptr<State> m_state;
        quint64 m_id = 0;
    };

    [[nodiscard]] Registration add(QString location, Guard guard) {
        const quint64 id = m_state->next++;
        m_state->entries.emplace(id, Entry{std::move(location), std::move(guard)});
        return Registration(m_state, id);
    }

    // The newest guard of `location`; empty when it has none.
    Guard newest(const QString& location) const {
        for (auto it = m_state->entries.rbegin(); it != m_state->entries.rend(); ++it)
            if (it->second.location == location)
                return it->second.guard;
        return {};
    }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace korvella
