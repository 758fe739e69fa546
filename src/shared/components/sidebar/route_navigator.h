#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace korvella {

// How a screen is being left: stepping back (pop), or to another location (go, push, replace).
enum class Leaving { back, elsewhere };

// What a screen runs before it is left: saves what it must and answers whether leaving may go on. False (or a
// throw) keeps the screen, and its edits, where they are.
using LeaveGuard = std::function<QCoro::Task<bool>(Leaving)>;

// The leave guards of the shown locations; the newest one of a location decides.
class LeaveGuards {
    struct Entry {
        QString location;
        LeaveGuard guard;
    };
    struct State {
        std::map<quint64, Entry> entries;
        quint64 next = 1;
    };

public:
    // Owned by the screen that installed the guard and removes it when destroyed, so a screen that is gone is
    // never awaited.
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
        friend class LeaveGuards;
        Registration(std::weak_ptr<State> state, quint64 id)
            : m_state(std::move(state))
            , m_id(id) {}
        std::weak_ptr<State> m_state;
        quint64 m_id = 0;
    };

    [[nodiscard]] Registration add(QString location, LeaveGuard guard) {
        const quint64 id = m_state->next++;
        m_state->entries.emplace(id, Entry{std::move(location), std::move(guard)});
        return Registration(m_state, id);
    }

    // The newest guard of `location`; empty when it has none.
    LeaveGuard guardFor(const QString& location) const {
        for (auto it = m_state->entries.rbegin(); it != m_state->entries.rend(); ++it)
            if (it->second.location == location)
                return it->second.guard;
        return {};
    }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// What shared views and features need of the router: go to a location (replacing the stack), push one on
// top of the current page, replace only the current page, step back when there is history, and read where
// it is. Every way away from a location that has a leave guard awaits that guard first.
class RouteNavigator {
public:
    virtual ~RouteNavigator() = default;
    virtual void go(const QString& location) = 0;
    virtual void push(const QString& location) = 0;
    virtual void replace(const QString& location) = 0;
    virtual bool canPop() const = 0;
    virtual void pop() = 0;
    virtual QString location() const = 0;

    // The screen at `location` keeps the returned registration for as long as it is shown.
    [[nodiscard]] LeaveGuards::Registration installLeaveGuard(QString location, LeaveGuard guard) {
        return m_leaveGuards.add(std::move(location), std::move(guard));
    }

protected:
    const LeaveGuards& leaveGuards() const { return m_leaveGuards; }

private:
    LeaveGuards m_leaveGuards;
};

} // namespace korvella
