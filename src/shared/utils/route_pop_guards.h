#pragma once

#include "core/state/provider.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace korvella {

// Pages that must finish something before they are popped (unsaved edits). Before popping a location, the
// router asks the newest guard registered for it: a false answer keeps the page, which then pops itself once its
// work is done (its guard answers true by then).
class RoutePopGuards {
    struct Guard {
        QString location;
        std::function<bool()> allowsPop;
    };
    struct State {
        std::map<quint64, Guard> guards;
        quint64 next = 1;
    };

public:
    // Unregisters its guard when destroyed.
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
                state->guards.erase(m_id);
        }

    private:
        friend class RoutePopGuards;
        Registration(std::weak_ptr<State> state, quint64 id)
            : m_state(std::move(state))
            , m_id(id) {}
        std::weak_ptr<State> m_state;
        quint64 m_id = 0;
    };

    [[nodiscard]] Registration add(QString location, std::function<bool()> allowsPop) {
        const quint64 id = m_state->next++;
        m_state->guards.emplace(id, Guard{std::move(location), std::move(allowsPop)});
        return Registration(m_state, id);
    }

    // True when no guard of `location` refuses (the newest one decides).
    bool allowsPop(const QString& location) const {
        for (auto it = m_state->guards.rbegin(); it != m_state->guards.rend(); ++it)
            if (it->second.location == location)
                return !it->second.allowsPop || it->second.allowsPop();
        return true;
    }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

extern const Provider<std::shared_ptr<RoutePopGuards>> routePopGuardsProvider;

} // namespace korvella
